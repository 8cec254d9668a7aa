// The function-enable tables of the PCI-board families, entry by entry.
#include "driver/FunctionEnable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// ZQ10, ZQ11 and ZQ12: for each function id, the states 0 to 10 in which it is allowed.
const char* const kExpectedZQ1X[kFunctionIdCount] = {
    "00000000000", "01101000000", "01101111000", "01101111000", "01101000000", "01101000000",  // 0
    "01101000000", "01101000000", "01101110000", "01101000000", "01101000000", "00000000000",  // 6
    "00000000000", "01101110000", "01101110000", "01101000000", "01101110000", "00101110000",  // 12
    "00101110000", "00101110000", "00101110000", "11101110000", "00001100000", "00001110000",  // 18
    "00001100000", "00001110000", "00001100000", "00001110000", "00001000000", "00000100000",  // 24
    "00000100000", "00001110000", "01101000000", "01101000000", "01101010000", "01101010000",  // 30
    "00001100000", "00001110000", "00000010000", "00001100000", "00001110000", "00001110000",  // 36
    "00001110000", "00001110000", "00001100000", "00000010000", "00001110000", "00001110000",  // 42
    "00001110000", "00001110000", "00001110000", "00001110000", "00001110000", "00001110000",  // 48
    "00001110000", "00001110000", "00001110000", "00001110000", "00001110000", "00001100000",  // 54
    "00001100000", "00001110000", "00001110000", "00001100000", "00001110000", "00001110000",  // 60
    "00001000000", "00000001000", "00000001000", "00001001000", "01101110000", "01101000000",  // 66
    "00001110000", "00001110000", "01101000000", "00001110000", "00001110000", "00001110000",  // 72
    "00001110000", "00001110000", "00001110000", "00001110000", "00001110000", "00001110000",  // 78
    "00000110000", "00001110000", "00001110000", "00001110000", "00001110000", "00001110000",  // 84
    "00001110000", "00001110000", "00001110000", "00001110000", "00001110000", "00101110000",  // 90
    "00101110000", "00001110000", "00001110000", "00001110000", "00001110000", "00001110000",  // 96
    "00001110000", "00001110000", "00001110000", "00001110000", "00001110000", "00001110000",  // 102
    "00001110000", "00001110000", "00000110000", "00001110000", "00001110000", "00001110000",  // 108
    "00001110000", "00001110000", "00001110000", "00001110000", "00000110000", "00001110000",  // 114
    "00001110000", "00001110000", "00001110000", "00001110000", "00001110000", "00001110000",  // 120
    "00001110000", "00001110000", "00001110000", "00001110000", "00001100000", "00001110000",  // 126
    "00001110000", "00001110000", "00001110000", "00001110000", "00001110000", "00001110000",  // 132
    "01101000000", "01101000000", "01101000000", "01101000000", "01101000000", "01101000000",  // 138
    "01101110000", "01101110000", "00001110000", "00001110000", "00001000000", "00001110000",  // 144
    "00001110000", "00101000000", "00101000000", "00101000000", "00101000000", "01111111000",  // 150
    "01111111000", "01101110000", "01101110000", "00101110000", "00101111000", "01101111000",  // 156
    "00001110000", "00001110000", "00001110000", "00001110000", "00001110000", "00001110000",  // 162
    "00001100000", "00001110000", "01000000000", "01000000000", "11111111000", "00001110000",  // 168
    "00001110000", "11111111000", "00001111000", "00001111000", "00001111000", "00001111000",  // 174
    "00001111000", "00001110000", "00001110000", "00001111000", "00001111000", "00001111000",  // 180
    "00001111000", "00001111000", "00000000000", "00000000000", "00000000000", "00000000000",  // 186
    "00000000000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000000",  // 192
    "00000000000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000000",  // 198
    "00000000000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000000",  // 204
    "00000000000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000000",  // 210
    "00000000000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000000",  // 216
    "00000000000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000000",  // 222
    "00000000000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000000",  // 228
    "00000000000", "00000000000", "00001100001", "00001110001",                                // 234
};

// Builds an eleven-character row, one character per state. Any nonzero lookup gives '1', so
// "01101000000" means allowed in states 1, 2 and 4.
std::string Row(int (*lookup)(int32_t, int32_t), int32_t id) {
  std::string row;
  for (int32_t state = 0; state < kCameraStateCount; ++state) row += lookup(id, state) ? '1' : '0';
  return row;
}

// All 238 rows of the table are checked against the strings, so any change to one entry names the
// function id it affects.
TEST(FunctionEnable, EveryEntryOfTheZQ1XTable) {
  for (int32_t id = 0; id < kFunctionIdCount; ++id) {
    EXPECT_EQ(Row(&FuncEnableZQ1X, id), kExpectedZQ1X[id]) << "function id " << id;
  }
}

// ZQ40 enables ids 11 and 12, which are empty for ZQ1X. It adds state 2 to 162, 163, 173 and 174.
// It clears 170 to 172 completely.
TEST(FunctionEnable, EveryEntryOfTheZQ40Table) {
  // The ZQ40 table is the ZQ1X table except these rows.
  const std::pair<int32_t, const char*> differences[] = {
      {11, "00101111000"},  {12, "01101111000"},  {162, "00101110000"}, {163, "00101110000"}, {173, "00101110000"},
      {174, "00101110000"}, {170, "00000000000"}, {171, "00000000000"}, {172, "00000000000"},
  };
  // The changed ids are collected so the second loop compares only the rows the two families
  // share.
  std::set<int32_t> changed;
  for (const auto& [id, row] : differences) {
    EXPECT_EQ(Row(&FuncEnableZQ40, id), row) << "function id " << id;
    changed.insert(id);
  }
  for (int32_t id = 0; id < kFunctionIdCount; ++id) {
    if (changed.count(id) == 0) {
      EXPECT_EQ(Row(&FuncEnableZQ40, id), kExpectedZQ1X[id]) << "function id " << id;
    }
  }
}

// Both tables are flat arrays with stride 11: id 2 in state 5 sits at index 2 * 11 + 5 = 27. The
// lookup functions must agree with a raw read at every index.
TEST(FunctionEnable, TheTablesAreLaidOutByIdTimesElevenPlusState) {
  const int32_t* zq1x = FuncEnableTableZQ1X();
  const int32_t* zq40 = FuncEnableTableZQ40();
  for (int32_t id = 0; id < kFunctionIdCount; ++id) {
    for (int32_t state = 0; state < kCameraStateCount; ++state) {
      ASSERT_EQ(zq1x[id * 11 + state], FuncEnableZQ1X(id, state));
      ASSERT_EQ(zq40[id * 11 + state], FuncEnableZQ40(id, state));
    }
  }
}

TEST(FunctionEnable, SpotChecks) {
  EXPECT_EQ(FuncEnableZQ1X(kFuncGetVersion, kCamStatePoweredOff), 1);
  EXPECT_EQ(FuncEnableZQ1X(kFuncStartLVMovie, kCamStatePoweredOff), 0);
  EXPECT_EQ(FuncEnableZQ1X(kFuncStartLVMovie, kCamStateIdle), 1);
  EXPECT_EQ(FuncEnableZQ1X(kFuncUpdate, kCamStatePoweredOff), 1);
  EXPECT_EQ(FuncEnableZQ40(kFuncUpdate, kCamStatePoweredOff), 0);
  // The colour-space setter and getter must share their enablement in live view.
  EXPECT_EQ(FuncEnableZQ1X(kFuncSetIPColorSpace, kCamStateLiveView),
            FuncEnableZQ1X(kFuncGetIPColorSpace, kCamStateLiveView));
}

// Only ids allowed in the initialising state are collected. ZQ40 lacks 172 because its whole row
// is cleared. kFuncGetLastError is refused there, which matches the error operations refusing
// while initialising.
TEST(FunctionEnable, WhileInitialisingOnlyMemoryAndTheVirtualNameAreAllowed) {
  std::set<int32_t> zq1x;
  std::set<int32_t> zq40;
  for (int32_t id = 0; id < kFunctionIdCount; ++id) {
    if (FuncEnableZQ1X(id, kCamStateInitializing)) zq1x.insert(id);
    if (FuncEnableZQ40(id, kCamStateInitializing)) zq40.insert(id);
  }
  EXPECT_EQ(zq1x, (std::set<int32_t>{kFuncSetMemoryData, kFuncGetMemoryData, 172, kFuncGetVirtualCameraName}));
  EXPECT_EQ(zq40, (std::set<int32_t>{kFuncSetMemoryData, kFuncGetMemoryData, kFuncGetVirtualCameraName}));
  EXPECT_EQ(FuncEnableZQ1X(kFuncGetLastError, kCamStateInitializing), 0);
}

// Ids -1 and 238 fall just outside the 238 rows, and states -1 and 11 just outside the eleven
// states. 1 << 30 for both gives an index of 1073741824 * 11 + 1073741824, well past the int32
// range; the lookup must still answer 0 for these inputs.
TEST(FunctionEnable, AnIdOrStateOutsideTheTableIsRefused) {
  for (auto [id, state] :
       {std::pair{-1, 4}, std::pair{238, 4}, std::pair{8, -1}, std::pair{8, 11}, std::pair{1 << 30, 1 << 30}}) {
    EXPECT_EQ(FuncEnableZQ1X(id, state), 0);
    EXPECT_EQ(FuncEnableZQ40(id, state), 0);
  }
}

}  // namespace
