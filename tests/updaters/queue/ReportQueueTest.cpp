// The report queue: order kept across threads, nothing lost when reports come together, the
// wait's time-out on the platform clock and its pump.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "driver/CamEnums.h"
#include "platform/Clock.h"
#include "updaters/ReportQueue.h"

namespace {

using zq::updaters::Report;
using zq::updaters::ReportQueue;

// A second thread pushes 2000 reports whose value is their index while this thread pops them. Each
// must arrive in index order, and the final TryPop finding nothing shows that none came twice.
TEST(ReportQueue, ReportsFromAnotherThreadArriveAllAndInOrder) {
  ReportQueue queue;
  constexpr int kReports = 2000;
  std::thread sender([&] {
    for (int i = 0; i < kReports; ++i)
      queue.Push(Report{kCAM_CALLBACK_UPDATE_PROGRESS, static_cast<uint64_t>(i), 0, kCAM_NO_ERROR});
  });
  int pumps = 0;
  for (int i = 0; i < kReports; ++i) {
    Report report;
    ASSERT_TRUE(queue.WaitPop(report, 60000, [&] { ++pumps; }));
    ASSERT_EQ(report.value, static_cast<uint64_t>(i));
  }
  sender.join();
  Report extra;
  EXPECT_FALSE(queue.TryPop(extra));
}

TEST(ReportQueue, ReportsThatComeTogetherAreEachTaken) {
  ReportQueue queue;
  queue.Push(Report{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR});
  queue.Push(Report{kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR});
  queue.Push(Report{kCAM_CALLBACK_UPDATE_FAILED, 0, 0, kCAM_CAMERA_ROM_WRITE_ERROR});
  Report report;
  for (int32_t id : {kCAM_CALLBACK_UPDATE_PREPARED, kCAM_CALLBACK_UPDATE_WRITING, kCAM_CALLBACK_UPDATE_FAILED}) {
    // A time-out of 0 and no pump still take the reports already queued.
    ASSERT_TRUE(queue.WaitPop(report, 0, nullptr));
    EXPECT_EQ(report.id, id);
  }
  EXPECT_EQ(report.error, kCAM_CAMERA_ROM_WRITE_ERROR);
  queue.Push(Report{kCAM_CALLBACK_UPDATE_PROGRESS, 0, 0, kCAM_NO_ERROR});
  // Clear drops the report still waiting and leaves the size at 0.
  queue.Clear();
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(ReportQueue, TheWaitEndsAtItsTimeOutOnThePlatformClockAndPumpsMeanwhile) {
  ReportQueue queue;
  zq::platform::ManualClock clock;
  const uint64_t started = clock.NowMs();
  std::atomic<bool> done{false};
  // The clock moves 10 ms only while some wait is timed, so the 100 ms limit passes on the
  // platform clock alone, after at least ten steps. The wait must end false, having pumped at
  // least once.
  std::thread advancer([&] {
    while (!done.load()) {
      if (zq::platform::detail::TimedWaiterCount() > 0) clock.Advance(10);
      std::this_thread::yield();
    }
  });
  int pumps = 0;
  Report report;
  EXPECT_FALSE(queue.WaitPop(
      report, 100, [&] { ++pumps; }, 10));
  done.store(true);
  advancer.join();
  EXPECT_GE(clock.NowMs() - started, 100u);
  EXPECT_GE(pumps, 1);
}

}  // namespace
