// The shutter-time tables and their searches: the lists' shape and invariants, the firmware and
// application pairs, the adjustment times, and the exact, nearest and from-below searches.
#include "parts/ExposureTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "parts/ExposureTimeSearch.h"

namespace zq::parts::test {
namespace {

// One table per model, with the entry count and the longest time in seconds that its list must
// have; GetMaxIndex is expected to be entries - 1.
struct Model {
  const char* name;
  std::shared_ptr<CExposureTime> table;
  int32_t entries;
  double longest;
};

// Builds new tables on each call, so no test shares table state with another; the shared_ptr holds
// each derived table through its CExposureTime base.
std::vector<Model> Models() {
  return {
      {"ZQ40BW", std::make_shared<CExposureTimeZQ40BW>(), 711, 600.0},
      {"ZQ10", std::make_shared<CExposureTimeZQ10>(), 401, 60.0},
      {"ZQ13", std::make_shared<CExposureTimeZQ13>(), 408, 60.0},
      {"ZQ20", std::make_shared<CExposureTimeZQ20>(), 408, 60.0},
  };
}

// Prints the rational as stored, without reducing it, so string comparisons also check that the
// table hands out the reduced form (for example "4/39" rather than "100/975").
std::string Str(const tagCAM_RATIONAL& r) { return std::to_string(r.numerator) + "/" + std::to_string(r.denominator); }

// Euclid's algorithm, used to reduce the firmware pairs: Gcd(975, 100) goes to Gcd(100, 75), then
// Gcd(75, 25), then Gcd(25, 0), which gives 25, so 100/975 reduces to 4/39.
uint32_t Gcd(uint32_t a, uint32_t b) { return b == 0 ? a : Gcd(b, a % b); }

// Converts a time to its reference value and records a non-fatal failure if ReferenceOf rejects
// it; in that case the result is 0.
int32_t Reference(uint32_t numerator, uint32_t denominator) {
  int32_t reference = 0;
  EXPECT_TRUE(CExposureTime::ReferenceOf(numerator, denominator, &reference));
  return reference;
}

TEST(ExposureTime, EveryListIsIncreasingWithConsistentPairs) {
  for (const Model& m : Models()) {
    const CExposureTime& t = *m.table;
    ASSERT_EQ(t.GetMinIndex(), 0) << m.name;
    ASSERT_EQ(t.GetMaxIndex(), m.entries - 1) << m.name;
    EXPECT_EQ(Str(t.GetAppRational(0)), "1/44000") << m.name;
    EXPECT_DOUBLE_EQ(t.GetApp(t.GetMaxIndex()), m.longest) << m.name;
    uint32_t largestNumerator = 0;
    uint32_t largestDenominator = 0;
    // For each index, the application pair must be the firmware pair divided by their common
    // divisor, and the reference must be the one ReferenceOf computes from the firmware pair. Both
    // the seconds and the references must rise strictly from one entry to the next.
    for (int32_t i = 0; i <= t.GetMaxIndex(); ++i) {
      const uint32_t fwN = t.GetFWNumerator(i);
      const uint32_t fwD = t.GetFWDenominator(i);
      const uint32_t g = Gcd(fwD, fwN);
      EXPECT_EQ(t.GetAppNumerator(i), fwN / g) << m.name << " index " << i;
      EXPECT_EQ(t.GetAppDenominator(i), fwD / g) << m.name << " index " << i;
      EXPECT_EQ(t.GetReference(i), Reference(fwN, fwD)) << m.name << " index " << i;
      largestNumerator = std::max(largestNumerator, fwN);
      largestDenominator = std::max(largestDenominator, fwD);
      if (i > 0) {
        EXPECT_LT(t.GetApp(i - 1), t.GetApp(i)) << m.name << " index " << i;
        EXPECT_LT(t.GetReference(i - 1), t.GetReference(i)) << m.name << " index " << i;
      }
    }
    // The head takes both values as 16-bit words.
    EXPECT_LE(largestNumerator, 975u) << m.name;
    // Exactly 44000 because entry 0 is 1/44000 (checked above) and no entry may have a larger
    // denominator.
    EXPECT_EQ(largestDenominator, 44000u) << m.name;
  }
}

TEST(ExposureTime, FirmwarePairsByModel) {
  const CExposureTimeZQ40BW zq40;
  const CExposureTimeZQ10 zq10;
  const CExposureTimeZQ13 zq13;
  // 100/975 goes to the ZQ40 head reduced and to the others as listed.
  const int32_t zq40Index = GetSpeedIndex(zq40, {100, 975});
  const int32_t zq10Index = GetSpeedIndex(zq10, {100, 975});
  const int32_t zq13Index = GetSpeedIndex(zq13, {100, 975});
  ASSERT_GE(zq40Index, 0);
  ASSERT_GE(zq10Index, 0);
  ASSERT_GE(zq13Index, 0);
  EXPECT_EQ(zq40.GetFWNumerator(zq40Index), 4u);
  EXPECT_EQ(zq40.GetFWDenominator(zq40Index), 39u);
  EXPECT_EQ(zq10.GetFWNumerator(zq10Index), 100u);
  EXPECT_EQ(zq10.GetFWDenominator(zq10Index), 975u);
  EXPECT_EQ(zq13.GetFWNumerator(zq13Index), 100u);
  EXPECT_EQ(Str(zq10.GetAppRational(zq10Index)), "4/39");

  // 10/160 only on the CIF3 list: the head gets it as listed, the application reduced.
  const int32_t sixteenth = GetSpeedIndex(zq13, {1, 16});
  ASSERT_GE(sixteenth, 0);
  EXPECT_EQ(zq13.GetFWNumerator(sixteenth), 10u);
  EXPECT_EQ(zq13.GetFWDenominator(sixteenth), 160u);
  EXPECT_EQ(Str(zq13.GetAppRational(sixteenth)), "1/16");
}

TEST(ExposureTime, CIF3ListAnchors) {
  const CExposureTimeZQ13 zq13;
  const CExposureTimeZQ20 zq20;
  const struct {
    int32_t index;
    const char* time;
  } anchors[] = {{0, "1/44000"}, {1, "1/32768"}, {31, "1/1000"}, {168, "1/100"},
                 {247, "1/10"},  {294, "1/1"},   {342, "10/1"},  {407, "60/1"}};
  // ZQ13 and ZQ20 are checked against the same anchors; both lists have 408 entries, so index 407
  // is the last entry of each.
  for (const auto& a : anchors) {
    EXPECT_EQ(Str(zq13.GetAppRational(a.index)), a.time) << a.index;
    EXPECT_EQ(Str(zq20.GetAppRational(a.index)), a.time) << a.index;
  }
  // The ZQ10 list without 1/30000, 1/18000 and 1/15000 (a time is found by its reference, so
  // 1/30000 finds the entry 1/32768 it rounds to).
  for (int32_t i = 0; i <= zq13.GetMaxIndex(); ++i) {
    const std::string time = Str(zq13.GetAppRational(i));
    EXPECT_TRUE(time != "1/30000" && time != "1/18000" && time != "1/15000") << i;
  }
  // 1/30000 is not listed, yet the exact search still finds an entry, because it matches on the
  // reference value and 1/30000 shares its reference with 1/32768.
  EXPECT_EQ(Str(zq13.GetAppRational(GetSpeedIndex(zq13, {1, 30000}))), "1/32768");
}

TEST(ExposureTime, TheGivenZQ10AdjustmentRowsAreReproduced) {
  const CExposureTimeZQ10 zq10;
  const struct {
    int32_t index;
    const char* time;
    // Indexed by step + 6, so steps[0] is step -6 and steps[6] is step 0, which is the row's own
    // time.
    const char* steps[13];  // -6 .. +6
  } rows[] = {
      {0,
       "1/44000",
       {"1/15000", "1/18000", "1/27000", "1/27000", "1/44000", "1/44000", "1/44000", "1/44000", "1/44000", "1/44000",
        "1/44000", "1/44000", "1/44000"}},
      {1,
       "1/30000",
       {"1/8000", "1/12000", "1/15000", "1/18000", "1/27000", "1/27000", "1/30000", "1/44000", "1/44000", "1/44000",
        "1/44000", "1/44000", "1/44000"}},
      {28,
       "1/1000",
       {"1/250", "1/320", "1/400", "1/500", "1/650", "1/800", "1/1000", "1/1300", "1/1600", "1/2000", "1/2700",
        "1/3200", "1/4000"}},
      {100,
       "1/179",
       {"1/45", "1/58", "1/72", "1/90", "1/114", "1/144", "1/179", "1/230", "1/290", "1/360", "1/460", "1/590",
        "1/750"}},
      {200,
       "5/131",
       {"4/27", "2/17", "2/21", "5/67", "10/167", "10/213", "5/131", "1/34", "1/44", "1/53", "1/72", "1/85", "1/105"}},
      {320,
       "25/4",
       {"25/1", "193/10", "153/10", "123/10", "39/4", "31/4", "25/4", "19/4", "15/4", "3/1", "12/5", "19/10", "3/2"}},
      {400,
       "60/1",
       {"60/1", "60/1", "60/1", "60/1", "60/1", "60/1", "60/1", "47/1", "37/1", "30/1", "23/1", "187/10", "15/1"}},
  };
  // Each row is checked at every step, so a row that saturates (0 at short times, 400 at 60/1)
  // must repeat its end time exactly.
  for (const auto& row : rows) {
    EXPECT_EQ(Str(zq10.GetAppRational(row.index)), row.time) << row.index;
    for (int32_t step = -6; step <= 6; ++step) {
      EXPECT_EQ(Str(zq10.GetAdjustmentRational(row.index, step)), row.steps[step + 6])
          << "row " << row.index << " step " << step;
    }
  }
}

TEST(ExposureTime, ZQ10AdjustmentColumnsStayOnTheList) {
  const CExposureTimeZQ10 zq10;
  for (int32_t i = 0; i <= zq10.GetMaxIndex(); ++i) {
    EXPECT_EQ(Str(zq10.GetAdjustmentRational(i, 0)), Str(zq10.GetAppRational(i))) << i;
    // Starts high so that the first step always passes the non-increasing check below.
    double previous = 1e9;
    for (int32_t step = -6; step <= 6; ++step) {
      const tagCAM_RATIONAL time = zq10.GetAdjustmentRational(i, step);
      EXPECT_GE(GetSpeedIndex(zq10, time), 0) << "row " << i << " step " << step << " " << Str(time);
      const double seconds = zq10.GetAdjustment(i, step);
      // Longer for negative steps, shorter for positive ones.
      EXPECT_LE(seconds, previous) << "row " << i << " step " << step;
      previous = seconds;
      // A neighbour of the exact time on the list (the rows the head chose itself excepted).
      const bool headRow = i == 0 || i == 1 || i == 28 || i == 100;
      // A step is a third of a stop: for 1/1000, step -3 gives 1/1000 x 2 = 1/500, which matches
      // row 28 in the previous test.
      const double exact = zq10.GetApp(i) * std::pow(2.0, -step / 3.0);
      const int32_t at = GetSpeedIndex(zq10, time);
      if (!headRow) {
        // The exact time must lie between the chosen entry's two neighbours, so the choice is at
        // most one list step away. The bounds open to 0 and 1e9 at the list ends, and the 1e-9
        // factor absorbs floating-point rounding from pow.
        EXPECT_GE(exact * (1 + 1e-9), at > 0 ? zq10.GetApp(at - 1) : 0.0) << "row " << i << " step " << step;
        EXPECT_LE(exact, at < zq10.GetMaxIndex() ? zq10.GetApp(at + 1) : 1e9) << "row " << i << " step " << step;
      }
    }
  }
  // Steps beyond +-6 are taken as +-6.
  EXPECT_EQ(Str(zq10.GetAdjustmentRational(28, -9)), "1/250");
  // A step of 40 clamps to +6, so row 28 gives the same 1/4000 as in its table row.
  EXPECT_EQ(Str(zq10.GetAdjustmentRational(28, 40)), "1/4000");
}

TEST(ExposureTime, ComputedAdjustmentStaysWithinTheList) {
  for (const Model& m : Models()) {
    const CExposureTime& t = *m.table;
    // At both list ends the computed adjustment is clamped to the list's range instead of running
    // past it.
    EXPECT_DOUBLE_EQ(t.GetAdjustment(0, 6), 1.0 / 44000) << m.name;
    EXPECT_DOUBLE_EQ(t.GetAdjustment(t.GetMaxIndex(), -6), m.longest) << m.name;
  }
  const CExposureTimeZQ40BW zq40;
  const int32_t millisecond = GetSpeedIndex(zq40, {1, 1000});
  // The same 1/1000 sits at index 33 here and at index 28 on the ZQ10 list, because the ZQ40 list
  // has more short entries.
  ASSERT_EQ(millisecond, 33);
  // Not snapped to a listed time.
  EXPECT_NEAR(zq40.GetAdjustment(millisecond, -1), 0.0012599, 1e-7);
  // Adjacent steps differ by exactly the cube root of 2.
  EXPECT_DOUBLE_EQ(zq40.GetAdjustment(millisecond, -1), zq40.GetAdjustment(millisecond, -2) / std::pow(2.0, 1.0 / 3.0));
}

TEST(ExposureTime, IndexesOutsideTheListAreTakenAsItsEnds) {
  for (const Model& m : Models()) {
    const CExposureTime& t = *m.table;
    // Out-of-range indexes clamp to the nearest end, for every accessor and even at INT32_MIN and
    // INT32_MAX.
    EXPECT_EQ(Str(t.GetAppRational(-5)), Str(t.GetAppRational(0))) << m.name;
    EXPECT_EQ(Str(t.GetAppRational(100000)), Str(t.GetAppRational(t.GetMaxIndex()))) << m.name;
    EXPECT_EQ(t.GetFWNumerator(INT32_MIN), t.GetFWNumerator(0)) << m.name;
    EXPECT_EQ(t.GetReference(INT32_MAX), t.GetReference(t.GetMaxIndex())) << m.name;
  }
}

TEST(ExposureTimeSearch, ExactSearch) {
  const CExposureTimeZQ10 zq10;
  EXPECT_EQ(GetSpeedIndex(zq10, {1, 44000}), 0);
  // 2/88000 finds index 0, so the exact search compares values and does not need reduced input.
  EXPECT_EQ(GetSpeedIndex(zq10, {2, 88000}), 0);
  EXPECT_EQ(GetSpeedIndex(zq10, {1, 1000}), 28);
  EXPECT_EQ(GetSpeedIndex(zq10, {60, 1}), 400);
  // A time between two entries gives -1, as do times off either end, a zero denominator and the
  // largest numerator.
  EXPECT_EQ(GetSpeedIndex(zq10, {1, 1020}), -1);    // between 1/1050 and 1/1000
  EXPECT_EQ(GetSpeedIndex(zq10, {61, 1}), -1);      // past the list
  EXPECT_EQ(GetSpeedIndex(zq10, {1, 100000}), -1);  // before it
  EXPECT_EQ(GetSpeedIndex(zq10, {1, 0}), -1);       // no time at all
  EXPECT_EQ(GetSpeedIndex(zq10, {0xFFFFFFFFu, 1}), -1);
}

TEST(ExposureTimeSearch, NearestSearch) {
  const CExposureTimeZQ10 zq10;
  int32_t index = -1;
  // The nearest search sets the index and returns true: 1/1049 is closest to 1/1050 at index 27.
  ASSERT_TRUE(ContinuityBinarySearch(zq10, Reference(1, 1049), &index));
  EXPECT_EQ(index, 27);  // 1/1050
  EXPECT_FALSE(ContinuityBinarySearch(zq10, Reference(61, 1), &index));
  // A reference outside the list's range returns false.
  EXPECT_FALSE(ContinuityBinarySearch(zq10, 1, &index));
  // Exactly halfway between two neighbours: the later (longer) one.
  bool found = false;
  // Finds the first pair of neighbours whose reference gap is even and at least 2, so that its
  // midpoint is an integer.
  for (int32_t i = 0; i < zq10.GetMaxIndex() && !found; ++i) {
    const int32_t low = zq10.GetReference(i);
    const int32_t high = zq10.GetReference(i + 1);
    if ((high - low) % 2 != 0 || high - low < 2) continue;
    found = true;
    // A tie at the midpoint goes to the longer time, and one below the midpoint goes to the
    // shorter one.
    ASSERT_TRUE(ContinuityBinarySearch(zq10, (low + high) / 2, &index));
    EXPECT_EQ(index, i + 1);
    ASSERT_TRUE(ContinuityBinarySearch(zq10, (low + high) / 2 - 1, &index));
    EXPECT_EQ(index, i);
  }
  EXPECT_TRUE(found);
}

TEST(ExposureTimeSearch, SearchFromBelow) {
  const CExposureTimeZQ10 zq10;
  const CExposureTimeZQ40BW zq40;
  const struct {
    const CExposureTime* table;
    double seconds;
    int32_t index;
    const char* time;
    const char* next;
  } cases[] = {
      {&zq10, 0.00153, 35, "1/680", "1/650"},  // not the nearer 1/650
      {&zq10, 0.0, 0, "1/44000", "1/44000"},      {&zq10, -1.0, 0, "1/44000", "1/44000"},
      {&zq10, 100.0, 400, "60/1", "60/1"},        {&zq40, 100.0, 660, "100/1", "110/1"},  // listed exactly
      {&zq10, 0.001, 28, "1/1000", "1/950"},                                              // listed exactly
      {&zq10, 0.1 / 245, 17, "1/2500", "1/2300"},
  };
  for (const auto& c : cases) {
    int32_t index = -1;
    tagCAM_RATIONAL time{};
    tagCAM_RATIONAL next{};
    // The search takes the entry at or below the given seconds, not the nearest one: 0.00153 gives
    // 1/680 (about 0.00147), even though 1/650 (about 0.00154) is closer. next is the following
    // entry, or the same entry at the end of the list; zero and negative inputs give index 0.
    BinarySearchNearestShutterSpeed(*c.table, c.seconds, &index, &time, &next);
    EXPECT_EQ(index, c.index) << c.seconds;
    EXPECT_EQ(Str(time), c.time) << c.seconds;
    EXPECT_EQ(Str(next), c.next) << c.seconds;
  }
  int32_t index = -1;
  // NaN gives index 0, and null time and next pointers are accepted.
  BinarySearchNearestShutterSpeed(zq10, std::nan(""), &index, nullptr, nullptr);
  EXPECT_EQ(index, 0);
}

}  // namespace
}  // namespace zq::parts::test
