// The balancers' calibration time-out on the CIF3 cameras, through the function interface on the
// board simulator: the ZQ13 and both sensors of the ZQ20 alike. A white or black one-push
// calibration asked for while live view waits for the application's continue is never accepted
// (the head is asked for no frame, and no live-view timer runs), so only the time-out the
// application set can end it: a synchronous call returns the time-out error, and the next frame
// reports the calibration's callback with it. With time-out 0 the calibration starts no timer.
// The monochrome sensor has no white balance: its white calibration answers not supported.
//
// Threads: the test's thread plays the application and moves the manual clock; a synchronous
// calibration waits on a thread of its own while the clock moves; the camera's board, task,
// delivery and timer threads run as in an application.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Cif3Support.h"
#include "cif3/CameraZQCIF3.h"
#include "driver/CamApi.h"
#include "driver/CamError.h"
#include "platform/Clock.h"
#include "platform/Timer.h"

namespace zq::driver::cif3test {
namespace {

using namespace std::chrono_literals;

// One sensor of a model: the camera's colour mode selects it on a ZQ20.
struct Sensor {
  const char* name;
  const char* model;
  int colourMode;
  bool hasWhiteBalance;
};
void PrintTo(const Sensor& sensor, std::ostream* out) { *out << sensor.name; }
const Sensor kSensors[] = {
    {"ZQ13", "ZQ13", 0, true},
    {"ZQ20Colour", "ZQ20", 0, true},
    {"ZQ20Monochrome", "ZQ20", 1, false},
};

// One balancer as the application reaches it.
struct Balance {
  const char* name;
  int (*calibrate)(void* camera, int mode);
  tagCAM_CALLBACK_ID report;
  tagCAM_ERROR timeoutError;
  bool white;
};
const Balance kBalances[] = {
    {"white", &CAM_WB_CalibrateBalanceEx, kCAM_CALLBACK_WB_CALIBRATED, kCAM_WB_CALIBRATE_TIMEOUT, true},
    {"black", &CAM_BB_CalibrateBalanceEx, kCAM_CALLBACK_BB_CALIBRATED, kCAM_BB_CALIBRATE_TIMEOUT, false},
};

constexpr uint32_t kTimeoutMs = 500;
// A sensor switch polls the simulated head, which answers at once: briefly.
constexpr int kSwitchPollMs = 20;

class CalibrationTimeOutTest : public SimulatorCameraTest<CCameraZQCIF3>, public ::testing::WithParamInterface<Sensor> {
 protected:
  std::string Model() const override { return GetParam().model; }

  // The camera initialised with its defaults, the sensor selected, the time-out set.
  void Prepare(uint32_t timeoutMs) {
    WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:" + Model() +
             "\n[DEBUG]\nWaitTimeForCCDChange=" + std::to_string(kSwitchPollMs) + "\n");
    Init(1);
    if (GetParam().colourMode != 0) {
      ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(GetParam().colourMode)), 1) << Error();
    }
    ASSERT_EQ(CAM_SetTimeoutEx(handle_, 1, timeoutMs), 1) << Error();
    uint32_t stored = 0;
    ASSERT_EQ(CAM_GetTimeoutEx(handle_, 1, &stored), 1) << Error();
    ASSERT_EQ(stored, timeoutMs);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(CAM_LV_GetImageSizeEx(handle_, 1, &width, &height), 1) << Error();
    dest_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + 64, 0);
  }
  // Starts live view and waits for its first frame: live view then waits for the continue.
  void StartAndTakeOneFrame() {
    const size_t before = log_.Count(kCAM_CALLBACK_LV_FRAME);
    ASSERT_EQ(CAM_LV_StartMovieEx(handle_, 0, dest_.data()), 1) << Error();
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, before + 1));
    ASSERT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_NO_ERROR);
  }
  // Continues live view and waits for the next frame's callback 2.
  void ContinueAndTakeOneFrame() {
    const size_t before = log_.Count(kCAM_CALLBACK_LV_FRAME);
    ASSERT_EQ(CAM_LV_ContinueMovieEx(handle_, 0, dest_.data()), 1) << Error();
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, before + 1));
  }
  // Moves the manual clock on in 10 ms steps until done() holds, five seconds of real time at
  // most; whether it holds.
  static bool AdvanceUntil(zq::platform::ManualClock& clock, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < limit) {
      clock.Advance(10);
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }
  // Stops live view under the manual clock: the stop ends with a short drain sleep on the process
  // clock, so it runs on a thread of its own while this thread moves the clock.
  void StopAdvancing(zq::platform::ManualClock& clock) {
    std::future<int> stop = std::async(std::launch::async, [this] { return CAM_LV_StopMovieEx(handle_, 1); });
    ASSERT_TRUE(AdvanceUntil(clock, [&] { return stop.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(stop.get(), 1) << Error();
  }
  tagCAM_ERROR LastError() {
    tagCAM_ERROR error = kCAM_NO_ERROR;
    CAM_GetLastErrorEx(handle_, 1, &error);
    return error;
  }

  std::vector<uint8_t> dest_;
};

// Each calibration, synchronous and asynchronous, ends by the time-out: the synchronous call
// returns the time-out error once the time-out has passed, and the next frame reports the
// calibration's callback with that error.
TEST_P(CalibrationTimeOutTest, ACalibrationThatIsNeverAcceptedEndsByTheTimeOut) {
  Prepare(kTimeoutMs);
  zq::platform::ManualClock clock;
  for (const Balance& balance : kBalances) {
    for (const bool synchronous : {true, false}) {
      SCOPED_TRACE(std::string(balance.name) + (synchronous ? ", synchronous" : ", asynchronous"));
      StartAndTakeOneFrame();
      if (HasFatalFailure()) return;
      const size_t reportsBefore = log_.Count(balance.report);
      if (balance.white && !GetParam().hasWhiteBalance) {
        EXPECT_EQ(balance.calibrate(handle_, synchronous ? 1 : 0), 0);
        EXPECT_EQ(LastError(), kCAM_NOT_SUPPORTED);
      } else if (synchronous) {
        std::future<std::pair<int, tagCAM_ERROR>> call = std::async(std::launch::async, [&] {
          const int result = balance.calibrate(handle_, 1);
          return std::make_pair(result, LastError());
        });
        const bool ended = AdvanceUntil(clock, [&] { return call.wait_for(0s) == std::future_status::ready; });
        EXPECT_TRUE(ended) << "the synchronous calibration outlasted its time-out";
        if (!ended) StopAdvancing(clock);  // stopping live view ends the waiting calibration
        const auto [result, error] = call.get();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, balance.timeoutError);
        if (!ended) return;
      } else {
        ASSERT_EQ(balance.calibrate(handle_, 0), 1) << Error();
        clock.Advance(kTimeoutMs);  // returns once the due timers have run
      }
      ContinueAndTakeOneFrame();
      if (HasFatalFailure()) return;
      // The calibration's report is queued before the frame's.
      const std::vector<bringup::Report> reports = log_.Of(balance.report);
      if (balance.white && !GetParam().hasWhiteBalance) {
        EXPECT_EQ(reports.size(), reportsBefore);
      } else {
        ASSERT_EQ(reports.size(), reportsBefore + 1);
        EXPECT_EQ(reports.back().error, balance.timeoutError);
      }
      StopAdvancing(clock);
      if (HasFatalFailure()) return;
    }
  }
}

// With time-out 0 a calibration starts no timer: it starts even while the system refuses every
// timer, which a calibration with a time-out cannot.
TEST_P(CalibrationTimeOutTest, TimeOutZeroStartsNoTimer) {
  struct Case {
    uint32_t timeoutMs;
    tagCAM_ERROR error;  // of an asynchronous calibration while timers are refused
  };
  // Long enough that no live-view time-out of the real clock ends a frame of a slow build.
  constexpr uint32_t kLongTimeoutMs = 60'000;
  const Case cases[] = {{0, kCAM_NO_ERROR}, {kLongTimeoutMs, kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER}};
  Prepare(0);
  for (const Case& c : cases) {
    ASSERT_EQ(CAM_SetTimeoutEx(handle_, 1, c.timeoutMs), 1) << Error();
    for (const Balance& balance : kBalances) {
      SCOPED_TRACE(std::string(balance.name) + ", time-out " + std::to_string(c.timeoutMs));
      StartAndTakeOneFrame();
      if (HasFatalFailure()) return;
      zq::platform::SetTimerStartRefused(true);
      const int result = balance.calibrate(handle_, 0);
      zq::platform::SetTimerStartRefused(false);
      const tagCAM_ERROR expected = balance.white && !GetParam().hasWhiteBalance ? kCAM_NOT_SUPPORTED : c.error;
      EXPECT_EQ(result, expected == kCAM_NO_ERROR ? 1 : 0);
      if (expected != kCAM_NO_ERROR) {
        EXPECT_EQ(LastError(), expected);
      }
      ASSERT_EQ(CAM_LV_StopMovieEx(handle_, 1), 1) << Error();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sensors, CalibrationTimeOutTest, ::testing::ValuesIn(kSensors),
                         [](const ::testing::TestParamInfo<Sensor>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::driver::cif3test
