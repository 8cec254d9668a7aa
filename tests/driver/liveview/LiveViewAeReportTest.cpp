// Callback 6 at the end of a one-time automatic exposure on live frames: exactly one report,
// carrying the exposure mode the run ended from and the run's error, whether the run completes
// (the head's averages judged appropriate often enough) or times out (manual clock); a
// continuous automatic exposure that changes the shutter reports nothing.
#include <gtest/gtest.h>

#include "LiveViewSupport.h"

namespace zq::driver::liveview {
namespace {

constexpr tagCAM_EXP_MODE kManual = static_cast<tagCAM_EXP_MODE>(0);
constexpr tagCAM_EXP_MODE kNormalAuto = static_cast<tagCAM_EXP_MODE>(1);
constexpr tagCAM_EXP_MODE kNormalOneTime = static_cast<tagCAM_EXP_MODE>(7);
constexpr int32_t kOneTimeTimeoutMs = 1000;
constexpr int kFrames = 40;

class AeReportTest : public ScriptedLiveTest {
 protected:
  // The head answers every average with this level.
  void AnswerAverages(uint8_t level) {
    board_->readWords[E_PRMID_AE_AVERAGES] = {static_cast<uint16_t>(level | level << 8), level};
  }
  // Runs live view for up to `frames` frames, moving the clock `stepMs` before each, until
  // callback 6 comes; returns the frames delivered.
  size_t RunFrames(zq::platform::ManualClock& clock, int frames, uint32_t stepMs) {
    auto buffer = Buffer(680, 512);
    EXPECT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
    size_t delivered = 0;
    for (int n = 1; n <= frames; ++n) {
      if (n > 1) {
        EXPECT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
      }
      clock.Advance(stepMs);
      camera_->Transfer();
      if (!log_.WaitFor(kCAM_CALLBACK_LV_FRAME, static_cast<size_t>(n))) break;
      delivered = static_cast<size_t>(n);
      if (log_.Count(kCAM_CALLBACK_AE_ONE_TIME_DONE) != 0) break;
    }
    EXPECT_EQ(RunAdvancing(clock, [&] { return camera_->StopLVMovie(1); }), 1);
    return delivered;
  }
  tagCAM_EXP_MODE Mode() {
    tagCAM_EXP_MODE mode = kNormalAuto;
    EXPECT_EQ(camera_->GetEXPMode(1, &mode), 1);
    return mode;
  }
};

TEST_F(AeReportTest, AOneTimeRunThatTimesOutReportsItsModeOnce) {
  zq::platform::ManualClock clock;
  AnswerAverages(250);  // far over the target: never appropriate
  ASSERT_EQ(camera_->SetEXPOneTimeAEConditions(1, 3, kOneTimeTimeoutMs), 1);
  ASSERT_EQ(camera_->SetEXPMode(0, kNormalOneTime), 1);
  RunFrames(clock, kFrames, kOneTimeTimeoutMs / 4);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_AE_ONE_TIME_DONE, 1));
  const auto reports = log_.Of(kCAM_CALLBACK_AE_ONE_TIME_DONE);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].value, static_cast<uint64_t>(kNormalOneTime));
  EXPECT_EQ(reports[0].error, kCAM_EXP_AE_NORMAL_ONETIME_TIMEOUT);
  EXPECT_EQ(Mode(), kManual);
}

TEST_F(AeReportTest, AOneTimeRunThatCompletesReportsItsModeOnce) {
  zq::platform::ManualClock clock;
  // Just under the target at the shortest time: one step longer would overshoot, so the run is
  // judged appropriate on its first step. The clock moves past the start window only: no time-out.
  AnswerAverages(150);
  ASSERT_EQ(camera_->SetEXPOneTimeAEConditions(1, 1, kOneTimeTimeoutMs), 1);
  ASSERT_EQ(camera_->SetEXPMode(0, kNormalOneTime), 1);
  RunFrames(clock, kFrames, 10);  // 40 frames stay well inside the time-out
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_AE_ONE_TIME_DONE, 1));
  const auto reports = log_.Of(kCAM_CALLBACK_AE_ONE_TIME_DONE);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].value, static_cast<uint64_t>(kNormalOneTime));
  EXPECT_EQ(reports[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(Mode(), kManual);
}

TEST_F(AeReportTest, ContinuousAutomaticExposureReportsNothing) {
  zq::platform::ManualClock clock;
  AnswerAverages(10);  // far under the target: the shutter is lengthened
  ASSERT_EQ(camera_->SetEXPMode(1, kNormalAuto), 1);
  const auto shutterWrites = board_->ParamWrites(E_PRMID_SHUTTER).size();
  EXPECT_EQ(RunFrames(clock, 12, 100), 12u);
  EXPECT_GT(board_->ParamWrites(E_PRMID_SHUTTER).size(), shutterWrites) << "the step changed the shutter";
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_AE_ONE_TIME_DONE), 0u);
  EXPECT_EQ(Mode(), kNormalAuto);
}

}  // namespace
}  // namespace zq::driver::liveview
