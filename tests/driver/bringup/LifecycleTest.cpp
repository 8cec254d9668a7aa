// The camera's lifecycle on the board simulator: creation through the function interface, board
// binding by "Veltrane.ini", initialisation with its completion on the delivery thread, deletion.
#include <gtest/gtest.h>

#include <thread>

#include "BringupSupport.h"
#include "ModelCameraSupport.h"
#include "ScriptedBoard.h"
#include "driver/CameraZQ10.h"
#include "driver/CameraZQ11.h"
#include "board/VirtualCamera.h"
#include "platform/Ini.h"
#include "services/Plugin.h"
#include <stdlib.h>

namespace zq::driver::bringup {
namespace {

using LifecycleTest = SimulatorTest;

TEST_F(LifecycleTest, ZQ10InitialisesOnTheSimulatorAndReportsOnceOnTheDeliveryThread) {
  void* camera = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(camera, nullptr);
  // The handle is a CCameraCore pointer, checked down to the ZQ10 class.
  auto* zq = dynamic_cast<CCameraZQ10*>(static_cast<CCameraCore*>(camera));
  ASSERT_NE(zq, nullptr);
  EXPECT_EQ(zq->State(), kCamStatePoweredOff);
  ASSERT_NE(zq->Board(), nullptr);
  // With no ini file written, the camera binds the simulator board.
  EXPECT_EQ(zq->Board()->GetVirtualLevel(), E_VIRTUAL_LEVEL_SIMULATOR);

  ReportLog log;
  ASSERT_EQ(CAM_RegisterCallbackEx(camera, &ReportLog::Callback, &log), 1);
  ASSERT_EQ(CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(1)), 1) << Pair(camera).first;
  ASSERT_TRUE(log.WaitFor(1));
  const std::vector<Report> reports = log.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].id, kCAM_CALLBACK_INIT_COMPLETE);
  EXPECT_EQ(reports[0].error, kCAM_NO_ERROR);
  // The report arrives on another thread than the one that called InitCamera.
  EXPECT_NE(reports[0].thread, std::this_thread::get_id());
  EXPECT_EQ(zq->State(), kCamStateIdle);

  EXPECT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
  // Deletion clears the current camera.
  EXPECT_EQ(CurrentCamera(), nullptr);
}

TEST_F(LifecycleTest, BoardNameWithoutKeyTakesTheDefaultAndWritesItBack) {
  WriteIni("[VirtualCamera]\nEnumMode=2\n");
  CCameraZQ10 camera;
  // The argument picks the ini key: board 0 reads Name0.
  ASSERT_EQ(camera.CreateCameraBoard(0), 1);
  // Name0 was missing, so the default class and head are written back, and the head is also stored
  // under Simulator/Board.
  EXPECT_EQ(zq::platform::ReadIniString(IniPath(), "VirtualCamera", "Name0"), "CCameraBoardZQSimulator:ZQ11");
  EXPECT_EQ(zq::platform::ReadIniString(IniPath(), "Simulator", "Board"), "ZQ11");
  EXPECT_EQ(camera.Board()->GetVirtualLevel(), E_VIRTUAL_LEVEL_SIMULATOR);
  camera.DeleteCameraBoard();
}

TEST_F(LifecycleTest, AnUnknownBoardClassGivesTheEmulator) {
  WriteIni("[VirtualCamera]\nEnumMode=2\nName3=Glimhorn:ZQ10\n");
  CCameraZQ10 camera;
  // Board 3 reads Name3. Its unknown class falls back to the emulator, while the head after the
  // colon is still written to Simulator/Board.
  ASSERT_EQ(camera.CreateCameraBoard(3), 1);
  EXPECT_EQ(camera.Board()->GetVirtualLevel(), E_VIRTUAL_LEVEL_EMULATOR);
  EXPECT_EQ(zq::platform::ReadIniString(IniPath(), "Simulator", "Board"), "ZQ10");
  camera.DeleteCameraBoard();
}

}  // namespace
}  // namespace zq::driver::bringup

namespace zq::driver::bringup {
namespace {

TEST_F(LifecycleTest, InitialisationLoadsTheExposureDefaults) {
  void* camera = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(camera, nullptr);
  // A static cast is enough here, since only the base-class getters are used.
  auto* zq = static_cast<CCameraZQ*>(static_cast<CCameraCore*>(camera));
  ReportLog log;
  ASSERT_EQ(CAM_RegisterCallbackEx(camera, &ReportLog::Callback, &log), 1);
  // Flag 1 loads the defaults. The next test shows that a null flag loads none.
  ASSERT_EQ(CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(1)), 1);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_EQ(log.Reports()[0].error, kCAM_NO_ERROR);

  uint32_t target = 0;
  int32_t iso = 0;
  int32_t count = 0;
  int32_t timeout = 0;
  tagCAM_EXP_MODE mode = static_cast<tagCAM_EXP_MODE>(9);
  tagCAM_AE_LOCK_STATE lock = static_cast<tagCAM_AE_LOCK_STATE>(0);
  tagCAM_RECTANGLE_EX region{};
  ASSERT_EQ(zq->GetEXPTargetValue(1, &target), 1);
  ASSERT_EQ(zq->GetEXPIso(1, &iso), 1);
  ASSERT_EQ(zq->GetEXPOneTimeAEConditions(1, &count, &timeout), 1);
  ASSERT_EQ(zq->GetEXPMode(1, &mode), 1);
  ASSERT_EQ(zq->GetEXPAeLock(1, &lock), 1);
  ASSERT_EQ(zq->GetEXPAeRegion(1, &region), 1);
  EXPECT_EQ(target, 87u);
  EXPECT_EQ(iso, 200);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(timeout, 10000);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(lock, 1);
  // The region spans the whole 680 by 512 image with inclusive edges, so right is 680 - 1 = 679
  // and bottom is 512 - 1 = 511.
  EXPECT_EQ(region.left, 0);
  EXPECT_EQ(region.top, 0);
  EXPECT_EQ(region.right, 679);
  EXPECT_EQ(region.bottom, 511);
  tagCAM_SIA_PRECAPTUREMODE preCapture = static_cast<tagCAM_SIA_PRECAPTUREMODE>(1);
  ASSERT_EQ(zq->GetSIAPreCaptureMode(1, &preCapture), 1);
  EXPECT_EQ(preCapture, 0);

  // Live-view, still and recording settings.
  int32_t width = 0;
  int32_t height = 0;
  int32_t value = 0;
  ASSERT_EQ(zq->GetLVImageSize(1, &width, &height), 1);
  // Live view, still and recording images all default to 680 by 512.
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(680, 512));
  ASSERT_EQ(zq->GetLVBitAPixel(1, &value), 1);
  EXPECT_EQ(value, 8);
  tagCAM_LV_BINNING_MODE lvBinning = static_cast<tagCAM_LV_BINNING_MODE>(9);
  ASSERT_EQ(zq->GetLVBinningMode(1, &lvBinning), 1);
  EXPECT_EQ(lvBinning, 0);
  int32_t x = -1;
  int32_t y = -1;
  double rate = 0.0;
  ASSERT_EQ(zq->GetLVZoom(1, &x, &y, &rate), 1);
  EXPECT_EQ(rate, 1.0);
  ASSERT_EQ(zq->GetSIAShiftBitsFor16(1, &value), 1);
  EXPECT_EQ(value, 6);
  ASSERT_EQ(zq->GetSIAAccumulateTimes(1, &value), 1);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(zq->GetSIABytesAChannel(1, &value), 1);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(zq->GetSIAImageSize(1, &width, &height), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(680, 512));
  ASSERT_EQ(zq->GetRECImageSize(1, &width, &height), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(680, 512));
  ASSERT_EQ(zq->GetRECTrimmingRegion(1, 1, &region), 1);
  EXPECT_EQ(region.right, 679) << "no trimming: the whole image";
  EXPECT_EQ(region.bottom, 511);

  // Balance and focus.
  tagCAM_WB_MODE wbMode{};
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  ASSERT_EQ(zq->GetWBMode(1, &wbMode), 1);
  EXPECT_EQ(wbMode, 2);
  ASSERT_EQ(zq->GetWBRGBGain(1, &red, &green, &blue), 1);
  EXPECT_EQ(red, 1.0);
  EXPECT_EQ(green, 1.0);
  EXPECT_EQ(blue, 1.0);
  tagCAM_BB_MODE bbMode = static_cast<tagCAM_BB_MODE>(9);
  ASSERT_EQ(zq->GetBBMode(1, &bbMode), 1);
  EXPECT_EQ(bbMode, 0);
  int16_t offsets[3] = {9, 9, 9};
  ASSERT_EQ(zq->GetBBRGBOffset(1, &offsets[0], &offsets[1], &offsets[2]), 1);
  EXPECT_EQ(offsets[0], 0);
  EXPECT_EQ(offsets[2], 0);
  ASSERT_EQ(zq->GetFCSRegion(1, &region), 1);
  EXPECT_EQ(region.right, 679);
  EXPECT_EQ(region.bottom, 511);
}

// Same as above, but initialised with a null flag.
TEST_F(LifecycleTest, WithTheFlagZeroNoSettingIsLoaded) {
  void* camera = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(camera, nullptr);
  auto* zq = static_cast<CCameraZQ*>(static_cast<CCameraCore*>(camera));
  ReportLog log;
  ASSERT_EQ(CAM_RegisterCallbackEx(camera, &ReportLog::Callback, &log), 1);
  ASSERT_EQ(CAM_InitCameraEx(camera, 0, nullptr), 1);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_EQ(log.Reports()[0].error, kCAM_NO_ERROR);
  uint32_t target = 0;
  ASSERT_EQ(zq->GetEXPTargetValue(1, &target), 1);
  EXPECT_NE(target, 87u) << "the controller's own default stays";
}

// The second argument is the width the region was drawn for, and the first is the target width.
// Both axes scale by the same factor.
TEST(RecordRect, ScalesBetweenLiveViewWidths) {
  tagCAM_RECTANGLE_EX region{10, 10, 109, 49};
  // Doubling: left and top go from 10 to 20. Inclusive ends scale through the edge past them: (109
  // + 1) * 2 - 1 = 219 and (49 + 1) * 2 - 1 = 99.
  CCameraZQ::ScaleRecordRect(&region, 1360, 680);
  EXPECT_EQ(region.left, 20);
  EXPECT_EQ(region.top, 20);
  EXPECT_EQ(region.right, 219);
  EXPECT_EQ(region.bottom, 99);
  region = {10, 10, 109, 49};
  // Halving: 10 becomes 5, and the right edge becomes (109 + 1) / 2 - 1 = 54, the bottom (49 + 1)
  // / 2 - 1 = 24.
  CCameraZQ::ScaleRecordRect(&region, 680, 1360);
  EXPECT_EQ(region.left, 5);
  EXPECT_EQ(region.top, 5);
  EXPECT_EQ(region.right, 54);
  EXPECT_EQ(region.bottom, 24);
  region = {10, 10, 109, 49};
  // Equal widths leave the region unchanged.
  CCameraZQ::ScaleRecordRect(&region, 680, 680);
  EXPECT_EQ(region.right, 109);
}

}  // namespace
}  // namespace zq::driver::bringup

namespace zq::driver::bringup {
namespace {

TEST_F(LifecycleTest, TheCameraLoadsThePluginManagerOnceAndFreesItWhenDeleted) {
  ::setenv("YARRICK_CALL_LOG", dir_.File("calls.txt").c_str(), 1);
  // The variable is set before creation, because the log shows the plugin's init call is made
  // during creation.
  CCameraZQ::SetPluginPathForTests(ZQ_YARRICK_FULL);
  void* camera = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(camera, nullptr);
  auto* zq = static_cast<CCameraZQ*>(static_cast<CCameraCore*>(camera));
  ASSERT_NE(zq->Plugin(), nullptr);
  EXPECT_TRUE(zq->Plugin()->IsLoaded());
  // The -1 is logged as 18446744073709551615, the unsigned 64-bit form of -1.
  zq->PluginSetCall(1, -1, 2, 3);
  EXPECT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
  ::unsetenv("YARRICK_CALL_LOG");
  // Exactly one init at creation, the one set call, and one exit at deletion.
  EXPECT_EQ(zq::test::ReadTextFile(dir_.File("calls.txt")),
            "PluginInit 0 0 0 0\nPluginSet 1 18446744073709551615 2 3\nPluginExit 0 0 0 0\n");
}

TEST_F(LifecycleTest, WithoutAPluginFileTheCameraWorksUnchanged) {
  void* camera = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(camera, nullptr);
  auto* zq = static_cast<CCameraZQ*>(static_cast<CCameraCore*>(camera));
  ASSERT_NE(zq->Plugin(), nullptr);
  EXPECT_FALSE(zq->Plugin()->IsLoaded());
  // With no plugin loaded, every hook reports that it did nothing.
  EXPECT_FALSE(zq->Plugin()->Hook(CPlugin::kHookLiveFrame, nullptr, 0, 0));
  EXPECT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
}

TEST_F(LifecycleTest, EnumerationFindsTheSimulatedHeads) {
  // Only Name0 is configured; the second board has no name.
  WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ10\n");
  for (int count : {2, 10}) {
    // Zero-filled buffers of 33 characters, so each name is terminated.
    std::vector<std::vector<char>> storage(static_cast<size_t>(count), std::vector<char>(33, '\0'));
    std::vector<char*> names;
    for (auto& name : storage) names.push_back(name.data());
    // Both 2 and 10 buffers give the same first two names.
    ASSERT_EQ(CAM_EnumCameraEx(1, names.data(), count, 33), 1) << count;
    // The number after the colon is the board's position counting from 1: Name0 gives ":1" and
    // Name1 gives ":2".
    EXPECT_STREQ(names[0], "ZQ10:1") << count;
    // Boards without a name of their own get the default simulated head.
    EXPECT_STREQ(names[1], "ZQ11:2") << count;
  }
  // The default name found for the second board is written back under Name1.
  EXPECT_EQ(zq::platform::ReadIniString(IniPath(), "VirtualCamera", "Name1"), "CCameraBoardZQSimulator:ZQ11");
}

}  // namespace
}  // namespace zq::driver::bringup

namespace zq::driver::bringup {
namespace {

// A ZQ11 on a scripted board whose common parts or parts step fails once, after the step has
// made everything it makes. What the failed initialisation made must all be released (the
// sanitizer build's leak check sees anything left) and the camera must start again from nothing.
class PartsFailingModel : public OpenModel<CCameraZQ11> {
 public:
  // The step whose creation is made to fail.
  enum class Step { kCommonParts, kParts };
  explicit PartsFailingModel(Step step) : step_(step) {}
  using CCameraZQ::m_partsContext;
  using CCameraZQ::m_pCoordinatesConverter;
  using CCameraZQ::m_pExposureController;
  using CCameraZQ::m_pImageProcessor;
  using CCameraZQ::m_pTaskCore;
  using CCameraZQ::m_pVideoRecorder;

  // The base step runs in full first, so a failure still leaves everything it made for the
  // initialisation to release.
  int CreateCameraCommonParts() override {
    const int made = CCameraZQ11::CreateCameraCommonParts();
    return FailOnce(Step::kCommonParts) ? 0 : made;
  }
  int CreateCameraParts() override {
    const int made = CCameraZQ11::CreateCameraParts();
    return FailOnce(Step::kParts) ? 0 : made;
  }
  // True only when the board, the error converter and every part pointer are null.
  bool NothingHeld() const {
    return Board() == nullptr && ErrorConverter() == nullptr && m_partsContext == nullptr &&
           m_pCoordinatesConverter == nullptr && m_pExposureController == nullptr && m_pImageProcessor == nullptr &&
           m_pTaskCore == nullptr && m_pVideoRecorder == nullptr;
  }

 private:
  // Fails only the chosen step and only on its first call, so the second InitializeCamera on the
  // same object succeeds.
  bool FailOnce(Step step) {
    if (step != step_ || failed_) return false;
    failed_ = true;
    return true;
  }
  Step step_;
  bool failed_ = false;
};

TEST_F(LifecycleTest, AnInitialisationFailingInItsPartsReleasesAllItMadeAndTheNextOneStarts) {
  for (const PartsFailingModel::Step step : {PartsFailingModel::Step::kCommonParts, PartsFailingModel::Step::kParts}) {
    // Tags any failure with step 0 (common parts) or 1 (parts).
    SCOPED_TRACE(static_cast<int>(step));
    PartsFailingModel camera(step);
    BoardFate first;
    {
      // The slot lives only for the InitializeCamera call in its scope; the checks after it see
      // what the camera released.
      BoardSlot slot(new LockedBoard(&first));
      EXPECT_EQ(camera.InitializeCamera(0, nullptr, 0), 0);
    }
    // Both steps fail with the same error pair.
    EXPECT_EQ(camera.ErrorCode(), kCAM_API_LIB_INITIALIZE_ERROR);
    EXPECT_EQ(camera.DetailCode(), kCAM_API_CANNOT_CREATE_CAMERA_PARTS);
    EXPECT_TRUE(camera.NothingHeld());
    // The first board is destroyed once, having been unbound first.
    EXPECT_EQ(first.destroyed.load(), 1);
    EXPECT_TRUE(first.exitBeforeDestroy.load()) << "the board is unbound before it goes";

    BoardFate second;
    {
      BoardSlot slot(new LockedBoard(&second));
      // The same object initialises again on a fresh board, so nothing from the failed attempt
      // blocks it.
      ASSERT_EQ(camera.InitializeCamera(0, nullptr, 0), 1) << camera.ErrorCode();
    }
    EXPECT_NE(camera.m_pExposureController, nullptr);
    EXPECT_NE(camera.m_pTaskCore, nullptr);
    // Exit releases everything the successful initialisation made, including the second board.
    camera.Exit();
    EXPECT_TRUE(camera.NothingHeld());
    EXPECT_EQ(second.destroyed.load(), 1);
    EXPECT_TRUE(second.exitBeforeDestroy.load());
  }
}

}  // namespace
}  // namespace zq::driver::bringup
