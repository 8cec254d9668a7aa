// The command-permission table (checked against its patterns), the recording exceptions, the
// exposure-command table and the shutter lookup.
#include <gtest/gtest.h>

#include <set>

#include "firewire/CommandTables.h"

namespace {

// A command listed in none of the rows must carry the five flags {0,0,1,1,0}. A listed command
// carries its row's flags instead, so command 68 gets {0,0,1,1,1}. Every index below
// kFwCommandCount is checked against the table.
TEST(PermissionTableTest, EveryRowFollowsItsPattern) {
  struct Row {
    std::set<int> commands;
    std::array<uint8_t, 5> allowed;
  };
  const Row rows[] = {
      {{0, 1, 4, 5, 6, 7, 8}, {1, 0, 1, 0, 0}},
      {{2, 3}, {1, 0, 1, 1, 1}},
      {{70, 71}, {1, 0, 1, 1, 0}},
      {{68}, {0, 0, 1, 1, 1}},
      {{39, 51, 65}, {0, 0, 1, 0, 0}},
      {{36, 49, 52, 57, 60}, {0, 0, 0, 1, 0}},
  };
  for (int command = 0; command < kFwCommandCount; ++command) {
    std::array<uint8_t, 5> expected{0, 0, 1, 1, 0};
    for (const Row& row : rows) {
      if (row.commands.count(command) != 0) expected = row.allowed;
    }
    EXPECT_EQ(FwCommandPermissions()[static_cast<size_t>(command)], expected) << "command " << command;
  }
}

// Only SET_LASTERROR, GET_LASTERROR and GET_IMAGE_PIXELSIZE pass in kFwStateStill, and no command
// passes in kFwStateInitialising. Indices of -1 and kFwCommandCount are refused even in the idle
// state, so the lookup is bounds-checked on both sides.
TEST(PermissionTableTest, StillStateAllowsOnlyErrorsAndPixelSize) {
  for (int command = 0; command < kFwCommandCount; ++command) {
    const bool allowed = command == SET_LASTERROR || command == GET_LASTERROR || command == GET_IMAGE_PIXELSIZE;
    EXPECT_EQ(FwCommandAllowed(command, kFwStateStill, false), allowed ? TRUE : FALSE) << command;
    EXPECT_FALSE(FwCommandAllowed(command, kFwStateInitialising, false)) << command;
  }
  EXPECT_FALSE(FwCommandAllowed(kFwCommandCount, kFwStateIdle, false));
  EXPECT_FALSE(FwCommandAllowed(-1, kFwStateIdle, false));
}

// In kFwStateMovie, the third argument decides the outcome. When it is false, the live and record
// image-size and binning setters and START_REC pass, while CONTINUE_REC and STOP_REC are refused.
// When it is true, the two groups swap.
TEST(PermissionTableTest, RecordingExceptions) {
  for (int command : {SET_LV_IMAGESIZE, SET_LV_BINNINGMODE, SET_REC_IMAGESIZE, SET_REC_BINNINGMODE, START_REC}) {
    EXPECT_TRUE(FwCommandAllowed(command, kFwStateMovie, false)) << command;
    EXPECT_FALSE(FwCommandAllowed(command, kFwStateMovie, true)) << command;
  }
  for (int command : {CONTINUE_REC, STOP_REC}) {
    EXPECT_FALSE(FwCommandAllowed(command, kFwStateMovie, false)) << command;
    EXPECT_TRUE(FwCommandAllowed(command, kFwStateMovie, true)) << command;
  }
}

// The three flags are FwExposureCommandAllowed's result for states 0, 1 and 2. AE shutter and AE
// lock pass only in states 1 and 2, and the manual shutter only in 0. Exposure and AE mode setters
// pass in 0 and 1. ISO, AE region and the mode getter pass in all three, and a white-balance
// command passes in none.
TEST(ExposureTableTest, Cases) {
  struct Case {
    int command;
    std::array<BOOL, 3> allowed;
  };
  const Case cases[] = {
      {SET_EXP_AESHUTTERSPEED, {0, 1, 1}},
      {GET_EXP_AESHUTTERSPEED, {0, 1, 1}},
      {SET_AE_LOCK, {0, 1, 1}},
      {GET_AE_LOCK, {0, 1, 1}},
      {SET_EXP_MANUALSHUTTERSPEED, {1, 0, 0}},
      {GET_EXP_MANUALSHUTTERSPEED, {1, 0, 0}},
      {SET_EXP_MODE, {1, 1, 0}},
      {SET_AE_MODE, {1, 1, 0}},
      {SET_EXP_ISO, {1, 1, 1}},
      {GET_AE_REGION, {1, 1, 1}},
      {SET_AE_REGION, {1, 1, 1}},
      {GET_EXP_MODE, {1, 1, 1}},
      {SET_WB_MODE, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int state = 0; state < 3; ++state) {
      EXPECT_EQ(FwExposureCommandAllowed(c.command, state), c.allowed[static_cast<size_t>(state)])
          << "command " << c.command << " state " << state;
    }
  }
}

TEST(ShutterTableTest, FiftyThreeAscendingUnreducedEntries) {
  const auto& table = FwShutterTable();
  ASSERT_EQ(table.size(), 53u);
  // The entries are kept unreduced: 0.08 s looks up as {10,125}, not 2/25.
  EXPECT_EQ(table.front(), (FwFraction{1, 20000}));
  EXPECT_EQ(table.back(), (FwFraction{8, 1}));
  for (size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(static_cast<double>(table[i - 1].numerator) / table[i - 1].denominator,
              static_cast<double>(table[i].numerator) / table[i].denominator);
  }
}

TEST(ShutterTableTest, LookupCases) {
  struct Case {
    double seconds;
    FwFraction expected;
  };
  // The lookup picks the nearest entry. For 0.0185, 1/50 is 0.0015 away and 1/60 is 0.00183 away,
  // so the result is 1/50. For 0.0183 the distances are 0.0017 and 0.00163, so it is 1/60. Values
  // outside the table clamp to its ends: 1e-6 gives 1/20000 and 100 gives 8/1.
  const Case cases[] = {
      {0.0185, {1, 50}}, {0.0183, {1, 60}},  {7.0, {8, 1}}, {1e-6, {1, 20000}}, {100, {8, 1}},
      {0.08, {10, 125}}, {0.0025, {1, 400}}, {1.0, {1, 1}}, {0.4, {10, 25}},    {5e-5, {1, 20000}},
  };
  for (const Case& c : cases) {
    FwFraction out{};
    LookupShutterSpeed(c.seconds, &out);
    EXPECT_EQ(out, c.expected) << c.seconds;
  }
}

TEST(ShutterTableTest, LookupGivesTheNearestEntryEverywhere) {
  const auto& table = FwShutterTable();
  // The sweep steps geometrically by 1.3 % across the table's range. The chosen entry's distance
  // must equal the smallest distance to any entry, so either side passes on a tie.
  for (double x = 6e-5; x < 8.0; x *= 1.013) {
    FwFraction out{};
    LookupShutterSpeed(x, &out);
    double best = 1e9;
    for (const FwFraction& f : table)
      best = std::min(best, std::abs(static_cast<double>(f.numerator) / f.denominator - x));
    EXPECT_DOUBLE_EQ(std::abs(static_cast<double>(out.numerator) / out.denominator - x), best) << x;
  }
}

}  // namespace
