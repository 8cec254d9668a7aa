// The counting kind of Event: every Set is kept until a wait consumes it, also through WaitForAny.
#include <gtest/gtest.h>

#include <thread>

#include "platform/Event.h"

namespace zq::platform {
namespace {

TEST(SyncCountingEvent, EverySetIsConsumedByOneWait) {
  Event event(kCountingEvent, 1);
  EXPECT_TRUE(event.IsCounting());
  EXPECT_FALSE(event.IsManualReset());
  event.Set();
  event.Set();
  EXPECT_EQ(event.SignalCount(), 3u);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0)) << "three signals, three waits";
  event.Set();
  event.Set();
  event.Reset();
  EXPECT_EQ(event.SignalCount(), 0u);
  EXPECT_FALSE(event.Wait(0));
}

TEST(SyncCountingEvent, WaitForAnyConsumesOneSignalOfTheLowestIndex) {
  Event autoReset(false, false);
  Event counting(kCountingEvent, 0);
  Event* events[] = {&autoReset, &counting, &counting};  // listed twice: the lowest index answers
  counting.Set();
  counting.Set();
  EXPECT_EQ(WaitForAny(events, 3, 0), 1u);
  EXPECT_EQ(WaitForAny(events, 3, 0), 1u);
  EXPECT_EQ(WaitForAny(events, 3, 0), kWaitTimeout);
  autoReset.Set();
  counting.Set();
  EXPECT_EQ(WaitForAny(events, 3, 0), 0u);
  EXPECT_EQ(counting.SignalCount(), 1u);
}

TEST(SyncCountingEvent, ASetReleasesABlockedWaiterWithoutKeepingTheSignal) {
  Event counting(kCountingEvent, 0);
  std::thread waiter([&] { EXPECT_TRUE(counting.Wait(kInfinite)); });
  counting.Set();  // released at once, or kept and consumed when the waiter arrives
  waiter.join();
  EXPECT_EQ(counting.SignalCount(), 0u);
}

TEST(SyncCountingEvent, WaitForAllTakesOneSignalOfACountingEvent) {
  Event counting(kCountingEvent, 2);
  Event manual(true, true);
  Event* events[] = {&counting, &manual};
  EXPECT_EQ(WaitForAll(events, 2, 0), 0u);
  EXPECT_EQ(counting.SignalCount(), 1u);
  EXPECT_TRUE(manual.IsSignaled());
}

}  // namespace
}  // namespace zq::platform
