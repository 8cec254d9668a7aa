// Profiling of regions by id.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "drallow/Drallow.h"

namespace {

void ShortRegion() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

TEST(DrallowProfiling, CountsCompletedPairsAndAccumulatesTheirTimePerId) {
  constexpr int32_t kOuter = std::numeric_limits<int32_t>::min();
  constexpr int32_t kInner = std::numeric_limits<int32_t>::max();
  constexpr int32_t kOther = -7;

  EXPECT_EQ(GetCallCount(kOuter), 0);
  EXPECT_EQ(GetCycleTimeSpan(kOuter), 0.0);

  // An end without a start is ignored, also for an id that has never been seen.
  CycleEnd(kOther);
  EXPECT_EQ(GetCallCount(kOther), 0);

  CycleStart(kOuter);
  CycleStart(kInner);
  ShortRegion();
  CycleEnd(kInner);
  ShortRegion();
  CycleEnd(kOuter);
  CycleEnd(kOuter);  // no start before it: ignored

  EXPECT_EQ(GetCallCount(kOuter), 1);
  EXPECT_EQ(GetCallCount(kInner), 1);
  const double firstInner = GetCycleTimeSpan(kInner);
  EXPECT_GE(firstInner, 0.0);
  EXPECT_GE(GetCycleTimeSpan(kOuter), firstInner);  // the outer region contains the inner one

  // A second start while the region is open starts it again; the pair still counts once.
  CycleStart(kInner);
  CycleStart(kInner);
  ShortRegion();
  CycleEnd(kInner);
  EXPECT_EQ(GetCallCount(kInner), 2);
  EXPECT_GE(GetCycleTimeSpan(kInner), firstInner);
  EXPECT_EQ(GetCallCount(kOther), 0);

  DrallowResetCounters();
  EXPECT_EQ(GetCallCount(kOuter), 0);
  EXPECT_EQ(GetCallCount(kInner), 0);
  EXPECT_EQ(GetCycleTimeSpan(kInner), 0.0);

  // After a reset, an id counts again from nothing.
  CycleStart(kInner);
  CycleEnd(kInner);
  EXPECT_EQ(GetCallCount(kInner), 1);
  EXPECT_GE(GetCycleTimeSpan(kInner), 0.0);
}

TEST(DrallowProfiling, ThreadsMeasureTheirOwnIdsAtTheSameTime) {
  constexpr int kThreads = 8;
  constexpr int kPairs = 400;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([thread] {
      const int32_t id = 1000 + thread;
      double lastSpan = 0.0;
      for (int pair = 0; pair < kPairs; ++pair) {
        CycleStart(id);
        CycleEnd(id);
        // Reading other ids while they change is allowed too.
        (void)GetCallCount(1000 + (thread + 1) % kThreads);
        const double span = GetCycleTimeSpan(id);
        EXPECT_GE(span, lastSpan);
        lastSpan = span;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int thread = 0; thread < kThreads; ++thread) {
    EXPECT_EQ(GetCallCount(1000 + thread), kPairs) << "thread " << thread;
    EXPECT_GE(GetCycleTimeSpan(1000 + thread), 0.0);
  }
}

}  // namespace
