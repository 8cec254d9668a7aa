// Progress of a still development: strip count and step total, the percentage by steps and by
// command progress, its limits, and the strip plan of the pixel-shift development.
#include <gtest/gtest.h>

#include "services/RawProcMgr.h"

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

struct InitCase {
  uint16_t steps;
  uint32_t bytes;
  uint16_t shiftType;
  uint16_t strips;
  uint32_t stepTotal;
};

// The cases keep step total = steps + strips - 1, so 4 steps and 3 strips give 6. At 20 MiB, shift
// type 1 plans 3 strips, types 2 to 4 plan 2, and types 0 and 5 plan 1. With shift type 1, 8 MiB
// is the first size that plans 2 strips.
TEST(RawProcProgressTest, InitProgressPlansStripsAndSteps) {
  const InitCase cases[] = {
      {4, 0, 1, 1, 4},         {4, 20 * kMiB, 1, 3, 6},       {4, 20 * kMiB, 2, 2, 5}, {4, 20 * kMiB, 3, 2, 5},
      {4, 20 * kMiB, 4, 2, 5}, {4, 20 * kMiB, 0, 1, 4},       {4, 20 * kMiB, 5, 1, 4}, {2, 8 * kMiB - 1, 1, 1, 2},
      {2, 8 * kMiB, 1, 2, 3},  {1, 0xFFFFFFFFu, 1, 512, 512},
  };
  for (const InitCase& c : cases) {
    CRawProcMgr manager;
    // This report is made before InitProgress, so the checks below show that InitProgress puts
    // steps done and the percentage back to 0.
    manager.UpdateProgress(1, 1, TRUE);
    manager.InitProgress(c.steps, c.bytes, c.shiftType);
    EXPECT_EQ(manager.GetStripCount(), c.strips) << c.steps << " " << c.bytes << " " << c.shiftType;
    EXPECT_EQ(manager.GetStepTotal(), c.stepTotal) << c.steps << " " << c.bytes << " " << c.shiftType;
    EXPECT_EQ(manager.GetStepsDone(), 0u);
    EXPECT_EQ(manager.GetPercent(), 0u);
  }
}

// With 3 steps the percentage is 100 x done / 3 rounded down: 33, then 66, then 100, and later
// steps stay at 100.
TEST(RawProcProgressTest, StepsReachExactlyOneHundredAndNeverPassIt) {
  CRawProcMgr manager;
  manager.InitProgress(3, 0, 0);
  const uint32_t expected[] = {33, 66, 100, 100, 100};
  for (uint32_t percent : expected) {
    manager.UpdateProgress(0, 0, TRUE);
    EXPECT_EQ(manager.GetPercent(), percent);
  }
}

TEST(RawProcProgressTest, CommandProgressAddsToTheFinishedSteps) {
  CRawProcMgr manager;
  manager.InitProgress(3, 0, 0);
  manager.UpdateProgress(1, 1, TRUE);
  // After 1 of 3 steps, a command at 4 of 13 gives (1 + 4/13) / 3 = 17/39 = 43.6%, kept as 43. A
  // finished command makes it 2/3, that is 66.
  manager.UpdateProgress(4, 13, FALSE);
  EXPECT_EQ(manager.GetPercent(), 43u);
  manager.UpdateProgress(13, 13, FALSE);
  EXPECT_EQ(manager.GetPercent(), 66u);
  // A command reporting more than its total is held at 100.
  manager.UpdateProgress(1000, 1, FALSE);
  EXPECT_EQ(manager.GetPercent(), 100u);
}

TEST(RawProcProgressTest, ZeroTotalsLeaveThePercentage) {
  CRawProcMgr manager;
  manager.InitProgress(4, 0, 0);
  // With 4 steps and half a command done, 0.5 / 4 = 12.5%, kept as 12. A command total of 0 then
  // changes nothing.
  manager.UpdateProgress(1, 2, FALSE);
  EXPECT_EQ(manager.GetPercent(), 12u);
  manager.UpdateProgress(5, 0, FALSE);
  EXPECT_EQ(manager.GetPercent(), 12u);
  // After ClearProgress, neither a command report nor a finished step moves the percentage off 0.
  manager.ClearProgress();
  manager.UpdateProgress(1, 2, FALSE);
  manager.UpdateProgress(0, 0, TRUE);
  EXPECT_EQ(manager.GetPercent(), 0u);
}

TEST(RawProcProgressTest, LargeCountsDoNotWrap) {
  CRawProcMgr manager;
  manager.InitProgress(2, 0, 0);
  // done x 100 and total x step total pass 32 bits.
  manager.UpdateProgress(0x80000000u, 0xFFFFFFFFu, FALSE);
  // 0x80000000 of 0xFFFFFFFF is half of one of 2 steps, so 25%. The full count gives a whole step,
  // 50%.
  EXPECT_EQ(manager.GetPercent(), 25u);
  manager.UpdateProgress(0xFFFFFFFFu, 0xFFFFFFFFu, FALSE);
  EXPECT_EQ(manager.GetPercent(), 50u);
}

struct StripCase {
  uint32_t height;
  uint16_t count;
  std::vector<std::pair<uint32_t, uint32_t>> strips;  // top, rows
};

// The cases expect each strip to take height / count rounded to the nearest row, with the last
// strip taking the rows left over. For 1000 / 6 = 166.7 each strip gets 167 rows, so the sixth
// starts at 835 with 165.
TEST(RawProcProgressTest, StripPlans) {
  const StripCase cases[] = {
      {1000, 3, {{0, 333}, {333, 333}, {666, 334}}},
      {1000, 6, {{0, 167}, {167, 167}, {334, 167}, {501, 167}, {668, 167}, {835, 165}}},
      // Rounding up would start the last strip at row 10 of 9: the strips are shortened.
      {9, 6, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 4}}},
      {6, 6, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {7, 2, {{0, 4}, {4, 3}}},
  };
  for (const StripCase& c : cases) {
    for (uint16_t i = 1; i <= c.count; ++i) {
      uint32_t x = 99, y = 99, w = 99, h = 99;
      ASSERT_TRUE(CRawProcMgr::GetStripRect(&x, &y, &w, &h, 40, c.height, i, c.count));
      EXPECT_EQ(x, 0u);
      EXPECT_EQ(w, 40u);
      EXPECT_EQ(y, c.strips[i - 1].first) << c.height << "/" << c.count << " strip " << i;
      EXPECT_EQ(h, c.strips[i - 1].second) << c.height << "/" << c.count << " strip " << i;
    }
  }
}

TEST(RawProcProgressTest, StripPlanRefusals) {
  uint32_t x = 7, y = 7, w = 7, h = 7;
  EXPECT_FALSE(CRawProcMgr::GetStripRect(nullptr, &y, &w, &h, 40, 100, 1, 2));
  EXPECT_FALSE(CRawProcMgr::GetStripRect(&x, &y, &w, &h, 0, 100, 1, 2));
  EXPECT_FALSE(CRawProcMgr::GetStripRect(&x, &y, &w, &h, 40, 0, 1, 2));
  EXPECT_FALSE(CRawProcMgr::GetStripRect(&x, &y, &w, &h, 40, 100, 0, 2));
  EXPECT_FALSE(CRawProcMgr::GetStripRect(&x, &y, &w, &h, 40, 100, 1, 0));
  EXPECT_FALSE(CRawProcMgr::GetStripRect(&x, &y, &w, &h, 40, 100, 3, 2));
  EXPECT_FALSE(CRawProcMgr::GetStripRect(&x, &y, &w, &h, 40, 5, 1, 6));  // fewer rows than strips
  // Each output started at 7, so a sum of 28 shows that no refused call wrote any of them.
  EXPECT_EQ(x + y + w + h, 28u);
}

}  // namespace
