// The still time-out in each phase and the capture progress, on a manual clock.
#include <gtest/gtest.h>

#include <vector>

#include "StillSupport.h"
#include "platform/Clock.h"

namespace zq::driver::still {
namespace {

using zq::platform::ManualClock;

class StillTimeTest : public StillCaptureTest {
 protected:
  int32_t Percent() {
    int32_t percent = -1;
    int32_t done = 0;
    int32_t total = 0;
    EXPECT_EQ(camera_->GetSIACaptureProgress(1, &percent, &done, &total), 1);
    return percent;
  }
};

// The time-out ends the capture in any phase with callback 3 and error 102; the value is 1 only
// while a pre-capture image is transferred.
TEST_F(StillTimeTest, TimeOutEndsTheCaptureInEachPhase) {
  struct Case {
    const char* what;
    int32_t width;
    int32_t height;
    int preCapture;
    std::vector<int> steps;  // exposure completion messages; 0: one transfer
    int32_t phase;
    int32_t instruction;
    uint64_t value;
  };
  const Case cases[] = {
      {"exposing", 680, 512, 0, {}, 2, 17, 0},
      {"single transfer", 680, 512, 0, {VRELMSG_SINGLE_EXPOSURE_DONE}, 3, 20, 0},
      {"pre-capture transfer", 2040, 1536, 1, {VRELMSG_SINGLE_EXPOSURE_DONE, 0}, 3, 20, 1},
      {"waiting for continue", 2040, 1536, 1, {VRELMSG_SINGLE_EXPOSURE_DONE, 0, 0}, 5, 20, 0},
      {"shift transfer", 2040, 1536, 0, {VRELMSG_SHIFT_EXPOSURE_DONE, 0}, 4, 20, 0},
  };
  ASSERT_EQ(camera_->SetTimeout(1, 1000), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(2040, 1536));
  size_t reported = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(camera_->SetSIAImageSize(1, c.width, c.height), 1) << c.what;
    ASSERT_EQ(camera_->SetSIAPreCaptureMode(1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(c.preCapture)), 1);
    ManualClock clock;
    ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1) << c.what;
    for (int step : c.steps) {
      if (step == 0) {
        ASSERT_EQ(Transfer(nullptr), VREL_OK) << c.what;
      } else {
        ASSERT_EQ(ExposureDone(static_cast<tagVREL_MESSAGE>(step)), VREL_OK) << c.what;
      }
    }
    ASSERT_EQ(camera_->SIAPhase(), c.phase) << c.what;
    Settle();
    reported = reports_.Of(kStill).size();
    board_->ClearInstructions();
    clock.Advance(999);
    EXPECT_EQ(camera_->SIAPhase(), c.phase) << c.what << ": not yet";
    clock.Advance(1);
    EXPECT_EQ(camera_->SIAPhase(), 1) << c.what;
    EXPECT_EQ(camera_->State(), kCamStateIdle) << c.what;
    EXPECT_EQ(board_->Instructions(), std::vector<int32_t>{c.instruction}) << c.what;
    EXPECT_EQ(PairOf(), ErrorPair(kCAM_SIA_CAPTURE_TIMEOUT)) << c.what;
    ASSERT_TRUE(reports_.WaitFor(kStill, reported + 1)) << c.what;
    const Report report = reports_.Of(kStill).back();
    EXPECT_EQ(report.error, kCAM_SIA_CAPTURE_TIMEOUT) << c.what;
    EXPECT_EQ(report.value, c.value) << c.what;
  }
}

// A completion that comes after the time-out ended the capture reports nothing more.
TEST_F(StillTimeTest, CompletionAfterTheTimeOutIsDropped) {
  ASSERT_EQ(camera_->SetTimeout(1, 500), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  ManualClock clock;
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  ASSERT_EQ(ExposureDone(), VREL_OK);
  clock.Advance(500);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  ASSERT_EQ(Transfer(nullptr), VREL_OK);
  Settle();
  ASSERT_EQ(reports_.Of(kStill).size(), 1u);
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_SIA_CAPTURE_TIMEOUT);
}

// A capture that ends in time stops its timer: no late time-out.
TEST_F(StillTimeTest, CaptureEndingInTimeLeavesNoTimeOut) {
  ASSERT_EQ(camera_->SetTimeout(1, 500), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  ManualClock clock;
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  ASSERT_EQ(ExposureDone(), VREL_OK);
  ASSERT_EQ(Transfer(nullptr), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  clock.Advance(2000);
  Settle();
  ASSERT_EQ(reports_.Of(kStill).size(), 1u);
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
}

// Destroying the camera during a capture takes its time-out with it: the timer never runs on
// the freed object.
TEST_F(StillTimeTest, DestroyingTheCameraMidCaptureLeavesNoTimeOutBehind) {
  ASSERT_EQ(camera_->SetTimeout(1, 1000), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  ManualClock clock;
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  ASSERT_EQ(ExposureDone(), VREL_OK);
  ResetCameraApiForTests();
  delete camera_;
  camera_ = nullptr;
  clock.Advance(5000);
  EXPECT_TRUE(reports_.Of(kStill).empty());
}

// Progress rises with time, stays at most 99 while capturing, never falls when the estimate
// grows, and is 100 at the end.
TEST_F(StillTimeTest, ProgressNeverFallsAndEndsAtHundred) {
  ASSERT_EQ(camera_->SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(1)), 1);
  ASSERT_EQ(camera_->SetSIAAccumulateTimes(1, 2), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  ManualClock clock;
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  EXPECT_EQ(Percent(), 0);
  // Past the estimate (whatever the shutter speed makes it) the percentage holds at 99.
  int32_t previous = 0;
  for (int step = 0; step < 600 && previous < 99; ++step) {
    clock.Advance(100);
    const int32_t now = Percent();
    EXPECT_GE(now, previous) << step;
    EXPECT_LE(now, 99) << step;
    previous = now;
  }
  ASSERT_EQ(previous, 99);
  clock.Advance(5000);
  EXPECT_EQ(Percent(), 99);
  // The first shot is done: the estimate doubles the time taken (50 %), the report stays at 99.
  ASSERT_EQ(ExposureDone(), VREL_OK);
  ASSERT_EQ(Transfer(nullptr), VREL_OK);
  EXPECT_EQ(Percent(), 99);
  ASSERT_EQ(ExposureDone(), VREL_OK);
  ASSERT_EQ(Transfer(nullptr), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(Percent(), 100);
  int32_t percent = 0, done = 0, total = 0;
  ASSERT_EQ(camera_->GetSIACaptureProgress(1, &percent, &done, &total), 1);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(total, 2);
}

// With four shots and the first done after 1 s, the estimate becomes 4 s.
TEST_F(StillTimeTest, CorrectedEstimateFollowsTheShotsDone) {
  ASSERT_EQ(camera_->SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(1)), 1);
  ASSERT_EQ(camera_->SetSIAAccumulateTimes(1, 4), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  ManualClock clock;
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  clock.Advance(1000);
  EXPECT_EQ(camera_->CorrectSIACaptureCompleteTime(0), 0);
  ASSERT_EQ(camera_->CorrectSIACaptureCompleteTime(1), 1);
  EXPECT_EQ(Percent(), 25);
  clock.Advance(1000);
  EXPECT_EQ(Percent(), 50);
  clock.Advance(1990);
  EXPECT_EQ(Percent(), 99) << "3990 of 4000 rounds to 100, held at 99 while capturing";
  ASSERT_EQ(camera_->StopSIA(1), 1);
  EXPECT_EQ(Percent(), 100);
}

TEST_F(StillTimeTest, ProgressChecksItsArguments) {
  int32_t percent = 0, done = 0, total = 0;
  EXPECT_EQ(camera_->GetSIACaptureProgress(0, &percent, &done, &total), 0);
  EXPECT_EQ(PairOf(), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
  EXPECT_EQ(camera_->GetSIACaptureProgress(1, nullptr, &done, &total), 0);
  EXPECT_EQ(PairOf(), ErrorPair(kCAM_API_INVALID_PARAM));
  ASSERT_EQ(camera_->GetSIACaptureProgress(1, &percent, &done, &total), 1);
  EXPECT_EQ(percent, 0) << "no capture yet";
}

}  // namespace
}  // namespace zq::driver::still
