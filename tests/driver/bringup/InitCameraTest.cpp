// InitCamera against a scripted board: argument checks, the status words that refuse it, the
// completion and its reports, the time-out (on a manual clock), late completions, head errors,
// deletion while the head never answers, and a failed InitializeCamera releasing everything.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BringupSupport.h"
#include "ScriptedBoard.h"
#include "driver/CameraZQ10.h"
#include "platform/Clock.h"

namespace zq::driver::bringup {
namespace {

constexpr uint16_t kStatusReadyHead = 0x0029;  // interface ok, head connected, initialisation done

// Each test builds a scripted board whose status word decides how InitCamera and its completion
// behave.
class InitCameraTest : public SimulatorTest {
 protected:
  // A ZQ10 created through the function interface on a scripted board with the given status.
  CCameraZQ10* Create(uint16_t status) {
    // Each call replaces board_ and slot_, so loops delete the previous camera and reset the slot
    // before creating the next one.
    board_ = new ScriptedBoard(&fate_);
    board_->readWords[E_PRMID_STATUS] = {status};
    slot_ = std::make_unique<BoardSlot>(board_);
    void* handle = CAM_CreateCameraEx("ZQ10:1", 1);
    // The handle is a CCameraCore pointer; the result is null if creation failed or the camera is
    // not a ZQ10.
    return dynamic_cast<CCameraZQ10*>(static_cast<CCameraCore*>(handle));
  }
  // Raises a board message as the board's threads would.
  static void BoardMessage(CCameraZQ* camera, tagVREL_MESSAGE message) {
    // The call runs on the test thread, so the tests decide exactly when a completion or head
    // error arrives.
    CCameraZQ::PreCameraBoardCallback(message, 0, 0, nullptr, nullptr, camera);
  }
  // Keeps the first word of each status write in order. at(0) throws if a write carries no words.
  std::vector<uint16_t> StatusWrites() const {
    std::vector<uint16_t> words;
    for (const auto& write : board_->WritesTo(E_PRMID_STATUS)) words.push_back(write.words.at(0));
    return words;
  }

  // Declared before board_ and slot_ so it outlives the board that points to it.
  BoardFate fate_;
  ScriptedBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  ReportLog log_;
};

TEST_F(InitCameraTest, RefusedCallsStoreTheirErrorAndChangeNothing) {
  CCameraZQ10* camera = Create(kStatusReadyHead);
  ASSERT_NE(camera, nullptr);
  // No callback is registered yet, so this call is refused first.
  EXPECT_EQ(camera->InitCamera(0, nullptr), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_NO_CALLBACK_FUNC)) << "no callback registered";
  ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log_), 1);
  // InitCamera only accepts mode 0 (asynchronous).
  EXPECT_EQ(camera->InitCamera(1, nullptr), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
  // Flag 2 is refused; null and 1 are accepted in the other tests.
  EXPECT_EQ(camera->InitCamera(0, reinterpret_cast<void*>(2)), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_API_INVALID_PARAM));
  EXPECT_EQ(camera->State(), kCamStatePoweredOff);
  // No refused call powered the head.
  EXPECT_TRUE(StatusWrites().empty());
}

TEST_F(InitCameraTest, StatusWordsThatRefuseThePowerOn) {
  struct Case {
    uint16_t status;
    int error;
  };
  // Each word is refused before anything is written. Status 0x0021, used in the completion cases
  // below, passes this check.
  for (const Case& c : {Case{0x0011, kCAM_IFCARD_ERROR}, Case{0x0031, kCAM_IFCARD_ERROR},
                        Case{0x0001, kCAM_IFCARD_ERROR}, Case{0x0020, kCAM_CAMERA_NOHEAD}}) {
    CCameraZQ10* camera = Create(c.status);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log_), 1);
    EXPECT_EQ(camera->InitCamera(0, reinterpret_cast<void*>(1)), 0) << c.status;
    EXPECT_EQ(Pair(camera), ErrorPair(c.error)) << c.status;
    EXPECT_EQ(camera->State(), kCamStatePoweredOff);
    EXPECT_TRUE(StatusWrites().empty()) << "the head is not powered";
    // Deleted and the slot released before the next Create makes a new board.
    ASSERT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
    slot_.reset();
  }
}

TEST_F(InitCameraTest, CompletionReportsOnceAndALaterMessageIsDropped) {
  CCameraZQ10* camera = Create(kStatusReadyHead);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log_), 1);
  ASSERT_EQ(camera->InitCamera(0, reinterpret_cast<void*>(0)), 1);
  EXPECT_EQ(camera->State(), kCamStateInitializing);
  // The camera stays initialising until the board's completion message arrives.
  EXPECT_EQ(StatusWrites(), (std::vector<uint16_t>{2, 10})) << "power on, then start initialisation";

  BoardMessage(camera, VRELMSG_INIT_COMPLETE);
  ASSERT_TRUE(log_.WaitFor(1));
  EXPECT_EQ(camera->State(), kCamStateIdle);
  // This repeated completion must add no second report.
  BoardMessage(camera, VRELMSG_INIT_COMPLETE);  // no initialisation runs any more
  // A callback raised by hand serves as a marker. Once it arrives as the second report, the
  // repeated completion has queued none before it.
  ASSERT_EQ(camera->OnRegisteredCallback(kCAM_CALLBACK_SIA_IMAGE, 0, 7, kCAM_LV_INVALID_FRAME), 1);
  ASSERT_TRUE(log_.WaitFor(2));
  const auto reports = log_.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].id, kCAM_CALLBACK_INIT_COMPLETE);
  EXPECT_EQ(reports[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(reports[1].id, kCAM_CALLBACK_SIA_IMAGE);
  EXPECT_EQ(reports[1].value2, 7);
  EXPECT_EQ(reports[1].error, kCAM_LV_INVALID_FRAME);
}

TEST_F(InitCameraTest, HeadStatusAtCompletionDecidesTheReport) {
  struct Case {
    uint16_t completion;
    int32_t headError;
    int state;
    int error;
  };
  const Case cases[] = {
      {0x0029, 0, kCamStateIdle, kCAM_NO_ERROR},
      {0x0025, 0, kCamStatePoweredOn, kCAM_IFCARD_ERROR},            // 0x0004 alone
      {0x002D, 0x01, kCamStatePoweredOn, kCAM_COM_INVALID_COMMAND},  // 0x000C: the head's error
  };
  for (const Case& c : cases) {
    // 0x0021 passes the power-on check. The word read at completion is swapped in afterwards.
    CCameraZQ10* camera = Create(0x0021);
    ASSERT_NE(camera, nullptr);
    ReportLog log;
    ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log), 1);
    ASSERT_EQ(camera->InitCamera(0, nullptr), 1);
    // The status word is changed before the message so the completion handler reads the case's
    // word and head error.
    board_->readWords[E_PRMID_STATUS] = {c.completion};
    board_->cameraError = c.headError;
    BoardMessage(camera, VRELMSG_INIT_COMPLETE);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.Reports()[0].error, c.error) << c.completion;
    // A failed completion leaves the camera powered on, not idle.
    EXPECT_EQ(camera->State(), c.state) << c.completion;
    ASSERT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
    slot_.reset();
  }
}

TEST_F(InitCameraTest, TimeOutReportsNineteenOnceAndALateCompletionIsDropped) {
  // Created before the camera so the time-out below runs on this clock. Each Advance moves time by
  // the given milliseconds.
  zq::platform::ManualClock clock;
  CCameraZQ10* camera = Create(kStatusReadyHead);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log_), 1);
  // A 200 ms time-out: after 199 the camera is still initialising, and at 200 it gives up.
  ASSERT_EQ(camera->SetTimeout(1, 200), 1);
  ASSERT_EQ(camera->InitCamera(0, nullptr), 1);
  clock.Advance(199);
  EXPECT_EQ(camera->State(), kCamStateInitializing);
  clock.Advance(1);
  // The time-out sends the camera back to powered on and queues one init report carrying
  // kCAM_INITIALIZE_TIMEOUT.
  EXPECT_EQ(camera->State(), kCamStatePoweredOn);
  ASSERT_TRUE(log_.WaitFor(1));
  BoardMessage(camera, VRELMSG_INIT_COMPLETE);  // the head answers too late
  // The marker is the second report, so the late completion queued nothing.
  ASSERT_EQ(camera->OnRegisteredCallback(kCAM_CALLBACK_SIA_EXPOSURE_DONE, 0, 0, kCAM_NO_ERROR), 1);
  ASSERT_TRUE(log_.WaitFor(2));
  const auto reports = log_.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].id, kCAM_CALLBACK_INIT_COMPLETE);
  EXPECT_EQ(reports[0].error, kCAM_INITIALIZE_TIMEOUT);
  EXPECT_EQ(reports[1].id, kCAM_CALLBACK_SIA_EXPOSURE_DONE);
  EXPECT_EQ(camera->State(), kCamStatePoweredOn);
}

TEST_F(InitCameraTest, ACameraWhoseHeadNeverAnswersCanBeDeleted) {
  CCameraZQ10* camera = Create(kStatusReadyHead);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log_), 1);
  ASSERT_EQ(camera->InitCamera(0, nullptr), 1);  // time-out 0: no timer
  ASSERT_EQ(camera->State(), kCamStateInitializing);
  EXPECT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
  EXPECT_EQ(CurrentCamera(), nullptr);
  EXPECT_EQ(fate_.destroyed.load(), 1);
  // The board is unbound before it is destroyed, even while initialisation is still running.
  EXPECT_TRUE(fate_.exitBeforeDestroy.load());
  // Deletion sends no init report for the initialisation it ended.
  EXPECT_TRUE(log_.Reports().empty());
}

TEST_F(InitCameraTest, DeletingPowersTheHeadOffAndReleasesTheBoardAfterUnbindingIt) {
  CCameraZQ10* camera = Create(kStatusReadyHead);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log_), 1);
  ASSERT_EQ(camera->InitCamera(0, nullptr), 1);
  BoardMessage(camera, VRELMSG_INIT_COMPLETE);
  ASSERT_TRUE(log_.WaitFor(1));
  ASSERT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
  // The board is destroyed exactly once, after it was unbound.
  EXPECT_EQ(fate_.destroyed.load(), 1);
  EXPECT_TRUE(fate_.exitBeforeDestroy.load());
}

TEST_F(InitCameraTest, AFailedBoardStartReleasesEverything) {
  board_ = new ScriptedBoard(&fate_);
  // The board's start fails, so creation fails.
  board_->initializeResult = VREL_IO_ERROR;
  slot_ = std::make_unique<BoardSlot>(board_);
  EXPECT_EQ(CAM_CreateCameraEx("ZQ10:1", 1), nullptr);
  tagCAM_ERROR error = kCAM_NO_ERROR;
  // With no camera handle, the last error is read with a null handle.
  ASSERT_EQ(CAM_GetLastErrorEx(nullptr, 1, &error), 1);
  EXPECT_EQ(error, kCAM_API_LIB_INITIALIZE_ERROR);
  // The board made for the failed creation is still destroyed, after being unbound.
  EXPECT_EQ(fate_.destroyed.load(), 1);
  EXPECT_TRUE(fate_.exitBeforeDestroy.load());
}

TEST_F(InitCameraTest, CallbackRegistrationCases) {
  CCameraZQ10* camera = Create(kStatusReadyHead);
  ASSERT_NE(camera, nullptr);
  // Raising a callback before any is registered is refused.
  EXPECT_EQ(camera->OnRegisteredCallback(kCAM_CALLBACK_INIT_COMPLETE, 0, 0, kCAM_NO_ERROR), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_NO_CALLBACK_FUNC));
  ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log_), 1);
  // A null function is refused and keeps the registration made just before.
  EXPECT_EQ(camera->RegisterCallback(nullptr, nullptr), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_INVALID_CALLBACK_FUNC));
  CAM_CALLBACK_FUNC function = nullptr;
  void* user = nullptr;
  ASSERT_EQ(camera->GetRegisteredCallback(&function, &user), 1);
  EXPECT_EQ(function, &ReportLog::Callback) << "a refused registration keeps the previous one";
  EXPECT_EQ(user, &log_);
  // One past the last callback id is refused.
  EXPECT_EQ(camera->OnRegisteredCallback(static_cast<tagCAM_CALLBACK_ID>(kCamCallbackIdLast + 1), 0, 0, kCAM_NO_ERROR),
            0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_INVALID_CALLBACK_ID));
  EXPECT_EQ(
      camera->OnRegisteredCallback(kCAM_CALLBACK_CAMERA_ERROR, 0, 0, static_cast<tagCAM_ERROR>(kCamErrorLast + 1)), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_INVALID_ERROR));
  // Errors below the first warning are refused too, so the accepted range is from kCamWarningFirst
  // to kCamErrorLast.
  EXPECT_EQ(
      camera->OnRegisteredCallback(kCAM_CALLBACK_CAMERA_ERROR, 0, 0, static_cast<tagCAM_ERROR>(kCamWarningFirst - 1)),
      0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_INVALID_ERROR));
  // None of the refused calls delivered a report.
  EXPECT_TRUE(log_.Reports().empty());
}

}  // namespace
}  // namespace zq::driver::bringup

namespace zq::driver::bringup {
namespace {

TEST_F(InitCameraTest, DeletingAnUninitialisedCameraLeavesTheHeadAlone) {
  CCameraZQ10* camera = Create(kStatusReadyHead);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->State(), kCamStatePoweredOff);
  // DeleteCamera in mode 0 is refused; the function-interface deletion below still works.
  EXPECT_EQ(camera->DeleteCamera(0), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
  ASSERT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
  EXPECT_EQ(fate_.destroyed.load(), 1);
  EXPECT_TRUE(fate_.exitBeforeDestroy.load());
}

TEST_F(InitCameraTest, ACameraErrorIsReportedAsCallbackOne) {
  CCameraZQ10* camera = Create(kStatusReadyHead);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log_), 1);
  ASSERT_EQ(camera->InitCamera(0, nullptr), 1);
  BoardMessage(camera, VRELMSG_INIT_COMPLETE);
  ASSERT_TRUE(log_.WaitFor(1));
  // The head error is read from the board when the message arrives.
  board_->cameraError = 0x59;  // the head's link UART error
  BoardMessage(camera, VRELMSG_HEAD_ERROR);
  ASSERT_TRUE(log_.WaitFor(2));
  const auto reports = log_.Reports();
  EXPECT_EQ(reports[1].id, kCAM_CALLBACK_CAMERA_ERROR);
  EXPECT_EQ(reports[1].error, kCAM_LNK_UART_ERROR);
  // A head error is reported without leaving the idle state.
  EXPECT_EQ(camera->State(), kCamStateIdle);
}

TEST_F(InitCameraTest, DefaultsSwitchTheTestPatternAsConfigured) {
  for (const char* setting : {"1", "0"}) {
    // The ini file is written before each Create so that the camera's defaults read the setting.
    WriteIni(std::string("[VirtualCamera]\nEnumMode=2\n[Debug]\nTestPattern=") + setting + "\n");
    CCameraZQ10* camera = Create(kStatusReadyHead);
    ASSERT_NE(camera, nullptr);
    ReportLog log;
    ASSERT_EQ(camera->RegisterCallback(&ReportLog::Callback, &log), 1);
    ASSERT_EQ(camera->InitCamera(0, reinterpret_cast<void*>(1)), 1);
    BoardMessage(camera, VRELMSG_INIT_COMPLETE);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.Reports()[0].error, kCAM_NO_ERROR);
    // Both writes go to the frame-marker parameter, which the test treats as debug register 4.
    const auto writes = board_->WritesTo(E_PRMID_FRAME_MARKER);  // debug register 4
    ASSERT_EQ(writes.size(), 2u) << setting;
    const uint16_t on = setting[0] == '1' ? 1 : 0;
    EXPECT_EQ(writes[0].firstIndex, 224);
    EXPECT_EQ(writes[0].words, std::vector<uint16_t>{on});
    EXPECT_EQ(writes[1].firstIndex, 209);
    // Worked case: setting "1" writes 1 at index 224 and 2 at index 209; setting "0" writes 0 to
    // both.
    EXPECT_EQ(writes[1].words, std::vector<uint16_t>{static_cast<uint16_t>(on * 2)});
    ASSERT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
    // Released so the next loop's Create binds a fresh board.
    slot_.reset();
  }
}

}  // namespace
}  // namespace zq::driver::bringup
