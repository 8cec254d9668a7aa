// InitCamera of the CIF3 base on a scripted board, with the image-processing modules bound from a
// module folder of fixtures: its refusals, the parameter written first, the power-on in state 1,
// a refused init instruction, and a manager that cannot bind.
#include <gtest/gtest.h>

#include "Cif3Support.h"
#include "services/ModuleLoader.h"
#include "services/RawProcMgr.h"

namespace zq::driver::cif3test {
namespace {

class Cif3InitTest : public Cif3BoardTest {
 protected:
  // The module folder is set before the base SetUp, so that what the base builds finds the fixture
  // modules.
  void SetUp() override {
    CModuleLoader::SetFolderForTests(ZQ_MODULE_FOLDER_CIF3_FIXTURE_MODULES);
    Cif3BoardTest::SetUp();
  }
  void TearDown() override {
    // The folder is cleared after the base teardown, so that later tests do not inherit the
    // fixture folder.
    Cif3BoardTest::TearDown();
    CModuleLoader::SetFolderForTests("");
  }
  // InitCamera takes its option as a pointer. The tests pass small integers through it: 0, 1 or 2.
  void* Option(intptr_t value) { return reinterpret_cast<void*>(value); }
};

// The missing callback is reported even for valid arguments. Then call mode 1, option 2 and the
// live-view state are refused in turn, each with no detail error.
TEST_F(Cif3InitTest, Refusals) {
  EXPECT_EQ(camera_->InitCamera(0, Option(0)), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_NO_CALLBACK_FUNC, kCAM_NO_DETAIL_ERROR}));
  ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
  EXPECT_EQ(camera_->InitCamera(1, Option(0)), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->InitCamera(0, Option(2)), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR}));
  camera_->SetState(kCamStateLiveView);
  EXPECT_EQ(camera_->InitCamera(0, Option(0)), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}));
  // No refusal reaches the board, neither a parameter write nor an instruction.
  EXPECT_TRUE(board_->writes.empty());
  EXPECT_TRUE(board_->Instructions().empty());
}

TEST_F(Cif3InitTest, StateOnePowersTheHeadOnFirst) {
  ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
  // From the fresh state, option 1 first writes word 0 to the init-mode parameter, then sends
  // power-on before the init instruction.
  ASSERT_EQ(camera_->InitCamera(0, Option(1)), 1);
  EXPECT_EQ(camera_->State(), kCamStateInitializing);
  ASSERT_FALSE(board_->writes.empty());
  EXPECT_EQ(board_->writes.front().id, E_PRMID_CAMERA_ERROR_OR_INIT_MODE);
  EXPECT_EQ(board_->writes.front().words, std::vector<uint16_t>({0}));
  EXPECT_EQ(board_->Instructions(), std::vector<int32_t>({E_INSID_POWER_ON, E_INSID_INIT_CAMERA}));
  EXPECT_TRUE(camera_->RawProcManager()->IsBound());
}

TEST_F(Cif3InitTest, StateTwoSendsNoPowerInstruction) {
  ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
  // With the head already on and the camera in the powered-on state, option 0 sends only the init
  // instruction.
  board_->SetStatus(kHeadOn);
  camera_->SetState(kCamStatePoweredOn);
  ASSERT_EQ(camera_->InitCamera(0, Option(0)), 1);
  EXPECT_EQ(board_->Instructions(), std::vector<int32_t>({E_INSID_INIT_CAMERA}));
}

TEST_F(Cif3InitTest, ARefusedInitInstructionKeepsTheState) {
  ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
  board_->SetStatus(kHeadOn);
  camera_->SetState(kCamStatePoweredOn);
  // The board answers the init instruction with an error. The state stays powered-on and an error
  // is recorded.
  board_->instructionResults[E_INSID_INIT_CAMERA] = VREL_INVALID_ARG;
  EXPECT_EQ(camera_->InitCamera(0, Option(0)), 0);
  EXPECT_EQ(camera_->State(), kCamStatePoweredOn);
  EXPECT_NE(camera_->ErrorCode(), kCAM_NO_ERROR);
}

TEST_F(Cif3InitTest, WithoutTheModulesOrABoardTheErrorIsFresh) {
  ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
  // A stale error is set first, so the expected internal error shows the failure records a fresh
  // code rather than leaving the old one.
  camera_->SetError(kCAM_COM_TIMEOUT);
  // A folder without modules fails the init before any instruction is sent.
  CModuleLoader::SetFolderForTests(dir_.File("no-modules/"));
  EXPECT_EQ(camera_->InitCamera(0, Option(0)), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}));
  EXPECT_TRUE(board_->Instructions().empty());
  CModuleLoader::SetFolderForTests(ZQ_MODULE_FOLDER_CIF3_FIXTURE_MODULES);
  // A camera built without a board fails with the invalid-object error.
  OpenCIF3 unbound;
  ASSERT_EQ(unbound.RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
  EXPECT_EQ(unbound.InitCamera(0, Option(0)), 0);
  EXPECT_EQ(unbound.ErrorCode(), kCAM_API_INVALID_OBJECT);
}

}  // namespace
}  // namespace zq::driver::cif3test
