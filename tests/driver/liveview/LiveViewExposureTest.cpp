// A one-time automatic exposure on live frames from the board simulator. The simulated head
// answers the AE value from the exposure time it holds (key "ExposureRange" of [Simulator]):
// under-exposed (10) below the range, over-exposed (200) above it. The step must follow that
// answer frame by frame, end (the simulator never answers "appropriate", so through the one-time
// time-out), report callback 6 and leave the camera in manual exposure with the time it reached
// before the application hears of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "LiveViewSupport.h"

namespace zq::driver::liveview {
namespace {

constexpr int32_t kWidth = 680;
constexpr int32_t kHeight = 512;
constexpr tagCAM_EXP_MODE kManual = static_cast<tagCAM_EXP_MODE>(0);
constexpr tagCAM_EXP_MODE kNormalOneTime = static_cast<tagCAM_EXP_MODE>(7);
// Generous for a slow machine: the step only needs a few dozen frames before it.
constexpr int32_t kOneTimeTimeoutMs = 10000;

double Seconds(const tagCAM_RATIONAL& time) {
  return time.denominator == 0 ? 0.0 : static_cast<double>(time.numerator) / time.denominator;
}

// The application's reports, and what the camera said of its exposure while callback 6 ran
// (delivery thread).
class ExposureReports {
 public:
  static void Callback(void* camera, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error,
                       void* user) {
    auto* self = static_cast<ExposureReports*>(user);
    if (id == kCAM_CALLBACK_AE_ONE_TIME_DONE) {
      auto* zq = static_cast<CCameraZQ*>(camera);
      tagCAM_EXP_MODE mode = kNormalOneTime;
      tagCAM_RATIONAL manual{0, 0};
      const int modeRead = zq->GetEXPMode(1, &mode);
      const int timeRead = zq->GetEXPManualShutterSpeed(1, &manual);
      std::lock_guard lock(self->mutex_);
      self->modeRead_ = modeRead;
      self->modeAtDone_ = mode;
      self->timeRead_ = timeRead;
      self->manualAtDone_ = manual;
    }
    LiveReportLog::Callback(camera, id, value, value2, error, &self->log);
  }
  // The mode and the manual time read inside callback 6 (0 when the reads failed).
  std::pair<int, tagCAM_EXP_MODE> ModeAtDone() {
    std::lock_guard lock(mutex_);
    return {modeRead_, modeAtDone_};
  }
  std::pair<int, tagCAM_RATIONAL> ManualAtDone() {
    std::lock_guard lock(mutex_);
    return {timeRead_, manualAtDone_};
  }

  LiveReportLog log;

 private:
  std::mutex mutex_;
  int modeRead_ = 0;
  tagCAM_EXP_MODE modeAtDone_ = kNormalOneTime;
  int timeRead_ = 0;
  tagCAM_RATIONAL manualAtDone_{0, 0};
};

// The simulator's answer by exposure time: under-exposed below underSeconds, over-exposed above
// overSeconds, and in between a value that follows the clock (with which the step may settle).
struct RangeCase {
  const char* name;
  const char* range;  // the ini's "ExposureRange"
  double underSeconds;
  double overSeconds;
  tagCAM_RATIONAL start;
  bool answersEveryTime;  // no time falls in between: the step can only end by its time-out
};

// Names the case in test names and messages.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class LiveViewExposureTest : public bringup::SimulatorTest, public ::testing::WithParamInterface<RangeCase> {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    WriteIni(
        std::string("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ10\n[Simulator]\nExposureRange=") +
        GetParam().range + "\n");
    camera_ = std::make_unique<LiveCamera>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    ASSERT_EQ(camera_->Board()->GetVirtualLevel(), E_VIRTUAL_LEVEL_SIMULATOR);
    ASSERT_EQ(camera_->RegisterCallback(&ExposureReports::Callback, &reports_), 1);
    ASSERT_EQ(camera_->InitCamera(0, reinterpret_cast<void*>(1)), 1);
    ASSERT_TRUE(reports_.log.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(reports_.log.Of(kCAM_CALLBACK_INIT_COMPLETE)[0].error, kCAM_NO_ERROR);
    ASSERT_EQ(camera_->State(), kCamStateIdle);
  }
  void TearDown() override {
    if (camera_ && camera_->State() == kCamStateLiveView) camera_->StopLVMovie(1);
    camera_.reset();
    SimulatorTest::TearDown();
  }
  // The exposure time the head holds (denominator, numerator), in seconds.
  double HeadSeconds() {
    uint16_t words[2] = {0, 0};
    int32_t bytes = sizeof(words);
    EXPECT_EQ(camera_->Board()->GetCameraParam(E_PRMID_SHUTTER, words, &bytes), VREL_OK);
    return words[0] == 0 ? 0.0 : static_cast<double>(words[1]) / words[0];
  }

  std::unique_ptr<LiveCamera> camera_;
  ExposureReports reports_;
};

TEST_P(LiveViewExposureTest, OneTimeAeFollowsTheHeadsValueAndEndsInManualExposure) {
  const RangeCase& range = GetParam();
  ASSERT_EQ(camera_->SetEXPMode(1, kManual), 1);
  tagCAM_RATIONAL start = range.start;
  ASSERT_EQ(camera_->SetEXPManualShutterSpeed(1, &start), 1);
  ASSERT_EQ(camera_->SetEXPOneTimeAEConditions(1, 5, kOneTimeTimeoutMs), 1);
  ASSERT_EQ(camera_->SetEXPMode(0, kNormalOneTime), 1);
  tagCAM_RATIONAL time{0, 0};
  ASSERT_EQ(camera_->GetEXPAeShutterSpeed(1, &time), 1);
  const double startSeconds = Seconds(time);
  const double headAtStart = HeadSeconds();

  // Frames one a handshake; the AE time read after each (the step runs only on the next frame,
  // so every time it chooses is seen). Callback 6 comes before the frame it was found on, so
  // that frame is the last one held here.
  std::vector<double> times{startSeconds};
  std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (size_t n = 1;; ++n) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no end of the one-time AE after " << n << " frames";
    ASSERT_TRUE(reports_.log.WaitFor(kCAM_CALLBACK_LV_FRAME, n)) << "frame " << n;
    tagCAM_EXP_MODE mode{};
    ASSERT_EQ(camera_->GetEXPMode(1, &mode), 1);
    // Once the delivery thread has switched to manual, the AE time is the manual time.
    const int read =
        mode == kManual ? camera_->GetEXPManualShutterSpeed(1, &time) : camera_->GetEXPAeShutterSpeed(1, &time);
    ASSERT_EQ(read, 1) << "frame " << n;
    if (Seconds(time) != times.back()) times.push_back(Seconds(time));
    if (reports_.log.Count(kCAM_CALLBACK_AE_ONE_TIME_DONE) != 0) break;
    ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
  }

  // The step went by the head's answer: longer from an under-exposed time, shorter from an
  // over-exposed one.
  std::string seen;
  for (double t : times) seen += std::to_string(t) + " ";
  size_t longer = 0;
  size_t shorter = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    if (times[i - 1] < range.underSeconds) {
      EXPECT_GT(times[i], times[i - 1]) << "under-exposed at step " << i << ": " << seen;
      ++longer;
    } else if (times[i - 1] > range.overSeconds) {
      EXPECT_LT(times[i], times[i - 1]) << "over-exposed at step " << i << ": " << seen;
      ++shorter;
    }
  }
  EXPECT_GE(longer + shorter, 1u) << seen;
  if (range.answersEveryTime) {
    // From below the range the step climbs past it and comes back.
    EXPECT_GE(longer, 1u) << seen;
    EXPECT_GE(shorter, 1u) << seen;
  }

  // Callback 6 came once, after the camera had returned to manual exposure with the time the
  // step reached; where every answer is off target, through the one-time time-out.
  const std::vector<LiveReport> done = reports_.log.Of(kCAM_CALLBACK_AE_ONE_TIME_DONE);
  ASSERT_EQ(done.size(), 1u);
  if (range.answersEveryTime) {
    EXPECT_EQ(done[0].error, kCAM_EXP_AE_NORMAL_ONETIME_TIMEOUT);
  } else {
    EXPECT_TRUE(done[0].error == kCAM_NO_ERROR || done[0].error == kCAM_EXP_AE_NORMAL_ONETIME_TIMEOUT) << done[0].error;
  }
  const auto [modeRead, modeAtDone] = reports_.ModeAtDone();
  EXPECT_EQ(modeRead, 1);
  EXPECT_EQ(modeAtDone, kManual) << "the application heard of the end before the mode was manual";
  const auto [timeRead, manualAtDone] = reports_.ManualAtDone();
  EXPECT_EQ(timeRead, 1);
  EXPECT_DOUBLE_EQ(Seconds(manualAtDone), times.back()) << seen;

  // Live view goes on in manual exposure: the time stays and no second report comes.
  const size_t frames = reports_.log.Count(kCAM_CALLBACK_LV_FRAME);
  for (size_t n = frames + 1; n <= frames + 8; ++n) {
    ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
    ASSERT_TRUE(reports_.log.WaitFor(kCAM_CALLBACK_LV_FRAME, n)) << "frame " << n;
  }
  ASSERT_EQ(camera_->StopLVMovie(1), 1);
  tagCAM_EXP_MODE mode{};
  ASSERT_EQ(camera_->GetEXPMode(1, &mode), 1);
  EXPECT_EQ(mode, kManual);
  ASSERT_EQ(camera_->GetEXPManualShutterSpeed(1, &time), 1);
  EXPECT_DOUBLE_EQ(Seconds(time), Seconds(manualAtDone));
  EXPECT_EQ(reports_.log.Count(kCAM_CALLBACK_AE_ONE_TIME_DONE), 1u);
  // The head holds the time the step reached (in the clock-driven middle of a range it may have
  // come back to the start).
  const double head = HeadSeconds();
  if (range.answersEveryTime) {
    EXPECT_NE(head, headAtStart);
  }
  EXPECT_NEAR(head, Seconds(manualAtDone), Seconds(manualAtDone) * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Ranges, LiveViewExposureTest,
                         ::testing::Values(RangeCase{"Narrow", "Narrow", 0.0199, 0.0201, {1, 15000}, true},
                                           RangeCase{"Wide", "Wide", 0.0, 3.01, {10, 1}, false}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::driver::liveview
