// The live-view settings around a running live view: the pause during the change and the
// restart after it, refused values that change nothing, the start stamp after a new width, the
// size reported while frames flow, the getters while a recording runs, and the LUT mode that
// follows binning and exposure mode.
#include <gtest/gtest.h>

#include "LiveViewSupport.h"
#include "parts/ExposureController.h"
#include "parts/ImageProcessor.h"

namespace zq::driver::liveview {
namespace {

class LiveSettingsTest : public ScriptedLiveTest {
 protected:
  // Records the live-view sub-state at each write of a head parameter.
  void WatchParam(int32_t id) {
    // Only parameter writes with the watched id are recorded. A write that happens during a pause
    // shows the paused sub-state.
    board_->SetHook([this, id](const BoardCall& call) {
      if (call.what == "param" && call.a == id) statesAtWrite_.push_back(camera_->GetLVState());
    });
  }
  // Delivers one frame (the clock is real here: transfers wait past the start's window).
  void DeliverFrame(size_t frames) {
    // Transfer runs only after a real 5 ms delay, so it falls outside the start's window. The
    // frame count is cumulative.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    camera_->Transfer();
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, frames));
    ASSERT_TRUE(WaitUntil([&] { return camera_->GetLVState() == E_CAMSTATE_LV_DELIVERED; }));
  }
  std::vector<int32_t> statesAtWrite_;
};

// The binning write happens while paused, and live view is running again when the setter returns.
// The calls show the stop, and the restart ends with an LV_START instruction.
TEST_F(LiveSettingsTest, ASettingPausesRunningLiveViewAndRestartsIt) {
  auto buffer = Buffer();
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  WatchParam(E_PRMID_LV_BINNING);
  // Clearing the log first makes the call list begin at the pause.
  board_->Clear();
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(2)), 1);
  board_->SetHook(nullptr);
  ASSERT_EQ(statesAtWrite_.size(), 1u);
  EXPECT_EQ(statesAtWrite_[0], E_CAMSTATE_LV_PAUSED_RUNNING);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_RUNNING);
  // Paused: the head's live view and the transfer stopped; restarted: type 1 armed anew.
  const auto calls = board_->Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].what, "instruct");
  EXPECT_EQ(calls[0].a, E_INSID_LV_STOP);
  EXPECT_EQ(calls[1].what, "stop");
  std::vector<std::string> tail;
  for (size_t i = calls.size() - 6; i < calls.size(); ++i) tail.push_back(calls[i].what);
  EXPECT_EQ(tail, (std::vector<std::string>{"extent", "extent", "prepare", "read", "start", "instruct"}));
  // The first extent call carries 340, and the prepare call carries 340 * 256 * 4 = 348160.
  EXPECT_EQ(calls[calls.size() - 6].b, 340);
  EXPECT_EQ(calls[calls.size() - 4].b, 340 * 256 * 4);
  EXPECT_EQ(calls.back().a, E_INSID_LV_START);
  EXPECT_EQ(board_->ParamWrites(E_PRMID_LV_DMA_LINE_SIZE).back().words.at(0), 256);
}

// A setting made while the application holds a frame pauses from, and returns to, the delivered
// sub-state. No frame is added.
TEST_F(LiveSettingsTest, ASettingWhileTheApplicationHoldsItsFrameKeepsItHeld) {
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  DeliverFrame(1);
  WatchParam(E_PRMID_LV_FULL_SIZE);
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  board_->SetHook(nullptr);
  ASSERT_EQ(statesAtWrite_.size(), 1u);
  EXPECT_EQ(statesAtWrite_[0], E_CAMSTATE_LV_PAUSED_DELIVERED);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_DELIVERED);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_LV_FRAME), 1u);
  // Until the next frame the size of the delivered one is reported.
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(camera_->GetLVImageSize(1, &width, &height), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(680, 512));
  auto large = Buffer();
  ASSERT_EQ(camera_->ContinueLVMovie(0, large.data()), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  camera_->Transfer();
  camera_->Transfer();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 2));
  ASSERT_EQ(camera_->GetLVImageSize(1, &width, &height), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(1360, 1024));
}

// Outside live view nothing is stopped or read. The getter then reports the requested size.
TEST_F(LiveSettingsTest, SettingsOutsideLiveViewChangeNoSubState) {
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_STOPPED);
  EXPECT_EQ(board_->Count("stop"), 0u);
  EXPECT_EQ(board_->Count("read"), 0u);
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(camera_->GetLVImageSize(1, &width, &height), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(1360, 1024)) << "the requested size when idle";
}

// Refused values: each check fails before the pause, so nothing is written and nothing moves.
struct RefusedCase {
  const char* name;
  // Runs the setter under test and returns its result. error is the code ErrorCode must then hold.
  std::function<int(CCameraZQ&)> call;
  int error;
};

TEST_F(LiveSettingsTest, RefusedValuesLeaveSettingsAndLiveViewAsTheyWere) {
  auto buffer = Buffer();
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  // Each case fails a different check. Every check runs before the pause, so a refusal leaves the
  // live view running.
  const RefusedCase cases[] = {
      {"size 640 x 480", [](CCameraZQ& c) { return c.SetLVImageSize(1, 640, 480); }, kCAM_LV_INVALID_IMAGE_SIZE},
      {"size 340 x 256 unbinned", [](CCameraZQ& c) { return c.SetLVImageSize(1, 340, 256); },
       kCAM_LV_INVALID_IMAGE_SIZE},
      {"size, mode 0", [](CCameraZQ& c) { return c.SetLVImageSize(0, 1360, 1024); }, kCAM_WRONG_SYNCHRONIZED_MODE},
      {"binning 3", [](CCameraZQ& c) { return c.SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(3)); },
       kCAM_LV_INVALID_BINNING_MODE},
      {"binning -1", [](CCameraZQ& c) { return c.SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(-1)); },
       kCAM_LV_INVALID_BINNING_MODE},
      {"zoom rate 3.0", [](CCameraZQ& c) { return c.SetLVZoom(1, 0, 0, 3.0); }, kCAM_LV_INVALID_ZOOM},
      {"zoom x 681 at x2", [](CCameraZQ& c) { return c.SetLVZoom(1, 681, 0, 2.0); }, kCAM_LV_INVALID_ZOOM_REGION},
      {"zoom y -1 at x2", [](CCameraZQ& c) { return c.SetLVZoom(1, 0, -1, 2.0); }, kCAM_LV_INVALID_ZOOM_REGION},
      {"zoom y 897 at x8", [](CCameraZQ& c) { return c.SetLVZoom(1, 0, 897, 8.0); }, kCAM_LV_INVALID_ZOOM_REGION},
  };
  for (const RefusedCase& c : cases) {
    board_->Clear();
    // The write count is taken after Clear, so any write by the refused call would show as a
    // difference.
    const size_t writes = board_->WriteCount();
    EXPECT_EQ(c.call(*camera_), 0) << c.name;
    EXPECT_EQ(camera_->ErrorCode(), c.error) << c.name;
    // An empty call list means the head's live view was never paused.
    EXPECT_TRUE(board_->Calls().empty()) << c.name << ": no pause";
    EXPECT_EQ(board_->WriteCount(), writes) << c.name;
    EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_RUNNING) << c.name;
  }
  int32_t width = 0;
  int32_t height = 0;
  double rate = 0.0;
  int32_t x = -1;
  int32_t y = -1;
  tagCAM_LV_BINNING_MODE binning = static_cast<tagCAM_LV_BINNING_MODE>(9);
  // In idle the getter reports the requested size. After a refused 1360 x 1024 that is still 680 x
  // 512, with rate 1.0 and no soft zoom. The state is returned to live view at the end.
  camera_->SetState(kCamStateIdle);  // the requested size
  ASSERT_EQ(camera_->GetLVImageSize(1, &width, &height), 1);
  ASSERT_EQ(camera_->GetLVZoom(1, &x, &y, &rate), 1);
  board_->SetReadWords(E_PRMID_LV_BINNING, {0});
  ASSERT_EQ(camera_->GetLVBinningMode(1, &binning), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(680, 512));
  EXPECT_EQ(rate, 1.0);
  EXPECT_EQ(camera_->m_softZoomX, 0);
  camera_->SetState(kCamStateLiveView);
}

// The refusal runs both ways: zoom x2 is refused under binning 2, and binning 1 is refused once
// zoom x2 is set. The write count still grows from the accepted settings.
TEST_F(LiveSettingsTest, ZoomAndBinningThatDoNotGoTogetherAreRefused) {
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(2)), 1);
  const size_t writes = board_->WriteCount();
  EXPECT_EQ(camera_->SetLVZoom(1, 0, 0, 2.0), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_LV_CANNOT_SET_SPECIFIED_ZOOM);
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(0)), 1);
  ASSERT_EQ(camera_->SetLVZoom(1, 100, 100, 2.0), 1);
  EXPECT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(1)), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE);
  EXPECT_GT(board_->WriteCount(), writes);
}

TEST_F(LiveSettingsTest, APositionBeyondTheHeadsReachGoesToTheSoftZoom) {
  // The head position is capped at 680, 512, and the remainder goes to the soft zoom: 900 - 680 =
  // 220 and 600 - 512 = 88.
  ASSERT_EQ(camera_->SetLVZoom(1, 900, 600, 4.0), 1);
  const auto position = board_->ParamWrites(E_PRMID_LV_ZOOM_POSITION).back().words;
  ASSERT_EQ(position.size(), 2u);
  // ZQ10's sensor axes are the user's: x' = 900, y' = 600.
  EXPECT_EQ(position[0], 680);
  EXPECT_EQ(position[1], 512);
  EXPECT_EQ(camera_->m_softZoomX, 220);
  EXPECT_EQ(camera_->m_softZoomY, 88);
  double rate = 0.0;
  int32_t x = 0;
  int32_t y = 0;
  // The written position is scripted back as the head's answer, and the rate comes back as 4.0.
  board_->SetReadWords(E_PRMID_LV_ZOOM_POSITION, position);
  ASSERT_EQ(camera_->GetLVZoom(1, &x, &y, &rate), 1);
  EXPECT_EQ(rate, 4.0);
}

// Setting the width already in use leaves the stamp at 0. A new width sets a nonzero stamp with
// its low bit set.
TEST_F(LiveSettingsTest, ANewWidthSetsTheStartStampTheSameWidthClearsIt) {
  auto buffer = Buffer();
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  ASSERT_EQ(camera_->SetLVImageSize(1, 680, 512), 1);
  EXPECT_EQ(camera_->m_lvStartStamp.load(), 0);
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  EXPECT_NE(camera_->m_lvStartStamp.load(), 0);
  EXPECT_EQ(camera_->m_lvStartStamp.load() & 1, 1);
}

// Setting 1360 x 1024 twice writes the full-size flag only once, with the value 1.
TEST_F(LiveSettingsTest, TheFullSizeFlagIsWrittenOnceForTheFullSize) {
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  const auto writes = board_->ParamWrites(E_PRMID_LV_FULL_SIZE);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].words.at(0), 1);
}

// While recording, the getters answer from the saved condition and ignore the new setting. Binning
// 2 and 340 x 256 are reported even after a binning 1 is set. Once recording stops, the head's
// answer is used.
TEST_F(LiveSettingsTest, GettersReportTheSavedConditionWhileRecording) {
  camera_->m_savedLvCondition = tagCAM_LV_CONDITION{340, 256, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  camera_->m_recording.store(1);
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(1)), 1);
  tagCAM_LV_BINNING_MODE binning = static_cast<tagCAM_LV_BINNING_MODE>(9);
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(camera_->GetLVBinningMode(1, &binning), 1);
  ASSERT_EQ(camera_->GetLVImageSize(1, &width, &height), 1);
  EXPECT_EQ(binning, 2);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(340, 256));
  camera_->m_recording.store(0);
  board_->SetReadWords(E_PRMID_LV_BINNING, {1});
  ASSERT_EQ(camera_->GetLVBinningMode(1, &binning), 1);
  EXPECT_EQ(binning, 1);
}

// The software LUT (mode 1) is chosen in live view for binning 0 with exposure mode 2, and for
// binning 1 with exposure mode 0. Binning 0 with exposure mode 0, any setting outside live view,
// and stopping live view all give the hardware LUT (0).
TEST_F(LiveSettingsTest, TheLutModeFollowsBinningAndExposureModeInLiveView) {
  auto* processor = static_cast<CImageProcesserZQ*>(camera_->m_pImageProcessor.get());
  ASSERT_EQ(camera_->SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(2)), 1);
  EXPECT_EQ(processor->LutMode(), 0) << "not switched outside live view";
  auto buffer = Buffer();
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  EXPECT_EQ(processor->LutMode(), 1) << "hardware flag 0, binning 0, mode 2: software";
  ASSERT_EQ(camera_->SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)), 1);
  EXPECT_EQ(processor->LutMode(), 0);
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(1)), 1);
  EXPECT_EQ(processor->LutMode(), 1) << "binning 1, mode 0: software";
  ASSERT_EQ(camera_->StopLVMovie(1), 1);
  EXPECT_EQ(processor->LutMode(), 0) << "back to the hardware LUT";
}

// The exposure adjustment follows the exposure mode (the mode table: 0 -> 0, 1 -> 1, 2 -> 2).
TEST_F(LiveSettingsTest, TheExposureAdjustmentFollowsTheExposureMode) {
  auto* controller = camera_->m_pExposureController.get();
  // Each exposure mode should yield the adjustment mode of the same number.
  for (const auto& [mode, adjustment] : {std::pair{2, 2}, std::pair{1, 1}, std::pair{0, 0}}) {
    ASSERT_EQ(camera_->SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(mode)), 1) << mode;
    tagE_EXP_ADJUSTMENT_MODE current{};
    ASSERT_EQ(controller->GetAdjustmentMode(&current), 1);
    EXPECT_EQ(current, adjustment) << "exposure mode " << mode;
  }
}

TEST_F(LiveSettingsTest, TheStillTrimmingRegionFollowsTheLiveViewSize) {
  // A null region is accepted. The region is then set directly to 100, 50, 339, 255 for 340 x 256.
  ASSERT_EQ(camera_->SetSIATrimmingRegion(1, nullptr), 1);
  camera_->m_siaTrimmingRegion = tagCAM_RECTANGLE_EX{100, 50, 339, 255};
  // Doubling the size maps left and top to 2x and right and bottom to 2x + 1: 339 becomes 679 and
  // 255 becomes 511.
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  const tagCAM_RECTANGLE_EX region = camera_->m_siaTrimmingRegion;
  EXPECT_EQ(region.left, 200);
  EXPECT_EQ(region.top, 100);
  EXPECT_EQ(region.right, 679);
  EXPECT_EQ(region.bottom, 511);
  // Back to 680 x 512: the region returns.
  ASSERT_EQ(camera_->SetLVImageSize(1, 680, 512), 1);
  EXPECT_EQ(camera_->m_siaTrimmingRegion.left, 100);
  EXPECT_EQ(camera_->m_siaTrimmingRegion.right, 339);
}

}  // namespace
}  // namespace zq::driver::liveview

namespace zq::driver::liveview {
namespace {

// A size change while a frame is in flight that makes the frame larger than the buffer the
// application handed over: the frame is not copied (the buffer is exactly the old size, so an
// overrun would be caught), the application hears of it as a failed frame and goes on with a
// buffer of the new size.
TEST_F(LiveSettingsTest, AFrameLargerThanTheHandedOverBufferIsReportedNotCopied) {
  // The buffer is exactly 680 x 512.
  auto small = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, small.data()), 1);
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  // No Transfer is called before this point: the size change alone brings the failed-frame
  // callback.
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_LV_MOVIE_ERROR);
  // Delivered still, so ContinueLVMovie with the larger buffer is accepted.
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_DELIVERED);
  auto large = Buffer(1360, 1024);
  ASSERT_EQ(camera_->ContinueLVMovie(0, large.data()), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  camera_->Transfer();
  camera_->Transfer();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 2));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_NO_ERROR);
}

}  // namespace
}  // namespace zq::driver::liveview
