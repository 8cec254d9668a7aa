// The synchronous one-push calibrations: the caller gets the calibration's own outcome, and is
// woken when the calibration is stopped, when its time-out expires and by a quit; messages of
// other owners stay queued. The camera's part (signalling the event after a frame's calibration)
// is played by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "../PartsRig.h"
#include "parts/BlackBalancer.h"
#include "parts/WhiteBalancer.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace zq::parts::test {
namespace {

// Runs a synchronous calibration on its own thread.
struct SyncCall {
  // Set by the worker once CalibrateBalance returns; the test thread polls it, hence atomic.
  std::atomic<bool> finished{false};
  // Starts at -1, which is neither expected outcome (0 or 1), so a result read too early cannot
  // pass.
  std::atomic<int> result{-1};
  std::atomic<uint32_t> threadId{0};
  std::thread thread;

  template <typename Part>
  explicit SyncCall(Part& part) {
    // The lambda holds part by reference, so the part must be declared before the SyncCall and be
    // destroyed only after the join.
    thread = std::thread([this, &part] {
      threadId = zq::platform::CurrentThreadId();
      // The queue is made before the blocking call because the wait also reacts to thread
      // messages, as the quit test shows.
      zq::platform::EnsureMessageQueue();
      result = part.CalibrateBalance(1);
      finished = true;
    });
  }
  // Destroying a joinable std::thread calls std::terminate, so the worker is joined here even when
  // a test returns early; this blocks until the call returns.
  ~SyncCall() {
    if (thread.joinable()) thread.join();
  }
};

// Polls until the worker's call has started the calibration, so no frame or stop is sent before
// anyone waits.
template <typename Part>
void WaitUntilCalibrating(Part& part) {
  while (!part.IsCalibrating()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void WaitUntilFinished(SyncCall& call) {
  while (!call.finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One live frame as the camera runs it: the calibration step, then the event when done.
template <typename Part>
int RunFrame(Part& part) {
  // The request is accepted first; only when ExecCalibrationProcess reports done does setting the
  // event wake the synchronous caller.
  part.NotifyCalibrationRequestAcceptance();
  int done = 0;
  const int result = part.ExecCalibrationProcess(&done);
  if (done != 0) part.GetCalibrationEvent()->Set();
  return result;
}

TEST(CalibrationWait, ASynchronousCalibrationReturnsItsOwnResult) {
  const struct {
    const char* what;
    uint8_t red;
    int result;
    int error;
  } cases[] = {{"success", 100, 1, kCAM_NO_ERROR}, {"red 0 fails", 0, 0, kCAM_WB_CALIBRATE_ERROR}};
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ10> rig;
    // The first word carries red in its low byte and 100 in its high byte: 100 | 100 << 8 = 0x6464
    // for the success case, 0x6400 for the failing one.
    rig.board.readWords[E_PRMID_WB_AVERAGES] = {static_cast<uint16_t>(c.red | (100 << 8)), 100};
    CWhiteBalancerZQ10 wb(&rig.context, 1);
    SyncCall call(wb);
    WaitUntilCalibrating(wb);
    RunFrame(wb);
    WaitUntilFinished(call);
    EXPECT_EQ(call.result, c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(Pair(wb), Error(c.error)) << c.what;
    }
    // Gains reach the board once on success and never on failure.
    EXPECT_EQ(rig.board.WritesTo(E_PRMID_WB_GAINS).size(), c.result == 1 ? 1u : 0u);
  }
}

TEST(CalibrationWait, StoppingTheCalibrationWakesTheWaiter) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CWhiteBalancerZQ10 wb(&rig.context, 2);
  CBlackBalancerZQ bb(&rig.context, 2);
  SyncCall white(wb);
  SyncCall black(bb);
  WaitUntilCalibrating(wb);
  WaitUntilCalibrating(bb);
  wb.StopCalibration();
  bb.StopCalibration();
  WaitUntilFinished(white);
  WaitUntilFinished(black);
  EXPECT_EQ(white.result, 0);
  EXPECT_EQ(Pair(wb), Error(kCAM_WB_CALIBRATE_TIMEOUT));
  EXPECT_EQ(black.result, 0);
  EXPECT_EQ(Pair(bb), Error(kCAM_BB_CALIBRATE_TIMEOUT));
  // Stopping also clears the calibrating state, unlike the expired time-out below.
  EXPECT_FALSE(wb.IsCalibrating());
}

TEST(CalibrationWait, AnExpiredTimeOutWakesTheWaiterAndFailsTheNextFrame) {
  zq::platform::ManualClock clock;
  PartsRig<CCoordinatesConverterZQ10> rig;
  CBlackBalancerZQ bb(&rig.context, 2);
  bb.SetTimeout(1000);
  SyncCall call(bb);
  WaitUntilCalibrating(bb);
  // Each pass moves the manual clock 100, so the 1000 time-out needs at least ten passes; the cap
  // of 100000 keeps the loop finite if the waiter never wakes.
  for (int i = 0; i < 100000 && !call.finished; ++i) {
    clock.Advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  WaitUntilFinished(call);
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(Pair(bb), Error(kCAM_BB_CALIBRATE_TIMEOUT));
  // The expiry wakes the waiter but leaves the calibration running until a frame sees it.
  EXPECT_TRUE(bb.IsCalibrating());
  // The camera reports the expiry on the next frame.
  EXPECT_EQ(RunFrame(bb), 0);
  EXPECT_FALSE(bb.IsCalibrating());
  EXPECT_TRUE(rig.board.writes.empty());
}

TEST(CalibrationWait, AQuitEndsTheWaitAndOtherMessagesStayQueued) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CBlackBalancerZQ bb(&rig.context, 2);
  std::atomic<bool> stillQueued{false};
  std::atomic<bool> finished{false};
  std::atomic<int> result{-1};
  std::atomic<uint32_t> id{0};
  std::thread waiter([&] {
    zq::platform::EnsureMessageQueue();
    id = zq::platform::CurrentThreadId();
    result = bb.CalibrateBalance(1);
    zq::platform::ThreadMessage message;
    stillQueued = zq::platform::PeekMessage(message, true) && message.message == 2000;
    zq::platform::DestroyMessageQueue();
    finished = true;
  });
  WaitUntilCalibrating(bb);
  while (id == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(zq::platform::PostThreadMessage(id, 100, 0, 0));
  // Message 100 goes first, 2000 second and the quit last; after the call returns, 2000 must be
  // the first message the worker peeks.
  ASSERT_TRUE(zq::platform::PostThreadMessage(id, 2000, 0, 0));
  ASSERT_TRUE(zq::platform::PostQuit(id));
  waiter.join();
  // A quit makes the call return 1, unlike a stop or an expired time-out, which return 0.
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(stillQueued);
  // bb is stopped before it is destroyed, whatever state the quit left it in.
  bb.StopCalibration();
}

}  // namespace
}  // namespace zq::parts::test
