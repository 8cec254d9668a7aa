// The function-enable tables of the PCI-board families, written as the sets of states in which
// each group of function ids is allowed, and expanded at compile time into one int per
// (id, state). The ZQ40 table is the ZQ1X table with a few rows replaced.
#include <array>
#include <cstddef>
#include <initializer_list>

#include "driver/FunctionEnable.h"

namespace {

// Inclusive span of function ids. CoversEveryIdOnce rejects a span whose first is above its last
// or that lies outside 0..kFunctionIdCount-1.
struct IdRange {
  int first;
  int last;
};

// Allowed states as a bit mask (bit n = state n).
constexpr uint32_t States(std::initializer_list<int> states) {
  uint32_t mask = 0;
  // Each listed state sets its bit, so States({2, 4}) is 0b10100 (0x14). A state of 32 or more
  // would shift past the mask's width.
  for (int s : states) mask |= 1u << s;
  return mask;
}
// A row with this mask disables its ids in every state.
constexpr uint32_t kNoState = 0;
constexpr uint32_t kStates0To7 = 0xFF;

// One allowed-state mask shared by every id range in the row.
struct EnableRow {
  uint32_t states;
  std::initializer_list<IdRange> ids;
};

// Must name each function id exactly once; the static_assert below fails the build otherwise. Row
// order does not matter here because no id repeats.
constexpr std::initializer_list<EnableRow> kRowsZQ1X = {
    {kNoState, {{0, 0}, {11, 12}, {188, 235}}},
    {States({1}), {{170, 171}}},
    {States({4}), {{28, 28}, {66, 66}, {148, 148}}},
    {States({5}), {{29, 30}}},
    {States({6}), {{38, 38}, {45, 45}}},
    {States({7}), {{67, 68}}},
    {States({2, 4}), {{151, 154}}},
    {States({4, 5}),
     {{22, 22}, {24, 24}, {26, 26}, {36, 36}, {39, 39}, {44, 44}, {59, 60}, {63, 63}, {130, 130}, {168, 168}}},
    {States({4, 7}), {{69, 69}}},
    {States({5, 6}), {{84, 84}, {110, 110}, {118, 118}}},
    {States({1, 2, 4}), {{1, 1}, {4, 7}, {9, 10}, {15, 15}, {32, 33}, {71, 71}, {74, 74}, {138, 143}}},
    {States({4, 5, 6}), {{23, 23},   {25, 25},   {27, 27},   {31, 31},   {37, 37},   {40, 43},   {46, 58},   {61, 62},
                         {64, 65},   {72, 73},   {75, 83},   {85, 94},   {97, 109},  {111, 117}, {119, 129}, {131, 137},
                         {146, 147}, {149, 150}, {162, 167}, {169, 169}, {173, 174}, {181, 182}}},
    {States({4, 5, 10}), {{236, 236}}},
    {States({1, 2, 4, 6}), {{34, 35}}},
    {States({2, 4, 5, 6}), {{17, 20}, {95, 96}, {159, 159}}},
    {States({4, 5, 6, 7}), {{176, 180}, {183, 187}}},
    {States({4, 5, 6, 10}), {{237, 237}}},
    {States({1, 2, 4, 5, 6}), {{8, 8}, {13, 14}, {16, 16}, {70, 70}, {144, 145}, {157, 158}}},
    {States({2, 4, 5, 6, 7}), {{160, 160}}},
    {States({0, 1, 2, 4, 5, 6}), {{21, 21}}},
    {States({1, 2, 4, 5, 6, 7}), {{2, 3}, {161, 161}}},
    {States({1, 2, 3, 4, 5, 6, 7}), {{155, 156}}},
    {kStates0To7, {{172, 172}, {175, 175}}},
};

// Rows of the ZQ40 table that differ from ZQ1X.
constexpr std::initializer_list<EnableRow> kOverridesZQ40 = {
    {States({2, 4, 5, 6, 7}), {{11, 11}}},
    {States({1, 2, 4, 5, 6, 7}), {{12, 12}}},
    {States({2, 4, 5, 6}), {{162, 163}, {173, 174}}},
    {kNoState, {{170, 172}}},
};

using Table = std::array<int32_t, kFunctionIdCount * kCameraStateCount>;

// Rewrites every state of each named id, so a later row replaces an earlier one. Ids that no row
// names keep their current values, which lets the ZQ40 overrides patch a copy of ZQ1X.
constexpr void Apply(Table& table, std::initializer_list<EnableRow> rows) {
  for (const EnableRow& row : rows) {
    for (const IdRange& range : row.ids) {
      for (int id = range.first; id <= range.last; ++id) {
        for (int state = 0; state < kCameraStateCount; ++state) {
          // Bit `state` of the mask becomes 0 or 1. For ids 151..154 (mask 0x14), state 4 gives 1
          // and state 3 gives 0. Mask bits at or above kCameraStateCount are never read.
          table[id * kCameraStateCount + state] = (row.states >> state) & 1u;
        }
      }
    }
  }
}

// True when the rows name every id exactly once.
constexpr bool CoversEveryIdOnce(std::initializer_list<EnableRow> rows) {
  // Counts how many times the rows name each id.
  std::array<int, kFunctionIdCount> seen{};
  for (const EnableRow& row : rows) {
    for (const IdRange& range : row.ids) {
      // An out-of-range or reversed span fails before it can index `seen`.
      if (range.first < 0 || range.last >= kFunctionIdCount || range.first > range.last) {
        return false;
      }
      for (int id = range.first; id <= range.last; ++id) ++seen[id];
    }
  }
  // A count of 0 means an id was left out; 2 or more means it was named twice.
  for (int count : seen) {
    if (count != 1) return false;
  }
  return true;
}
static_assert(CoversEveryIdOnce(kRowsZQ1X));

// The table starts zero-filled, and the checked ZQ1X rows then set every entry.
constexpr Table BuildZQ1X() {
  Table table{};
  Apply(table, kRowsZQ1X);
  return table;
}

// A copy of ZQ1X in which only the override ids change. For example, 170..172 become disabled in
// all states, and 11 becomes enabled in states 2, 4, 5, 6 and 7.
constexpr Table BuildZQ40() {
  Table table = BuildZQ1X();
  Apply(table, kOverridesZQ40);
  return table;
}

constexpr Table kTableZQ1X = BuildZQ1X();
constexpr Table kTableZQ40 = BuildZQ40();

// Reads entry id * kCameraStateCount + state. An id or state out of range yields 0, the same as a
// disabled function.
int Lookup(const Table& table, int32_t function, int32_t state) {
  if (function < 0 || function >= kFunctionIdCount || state < 0 || state >= kCameraStateCount) {
    return 0;
  }
  return table[static_cast<size_t>(function) * kCameraStateCount + static_cast<size_t>(state)];
}

}  // namespace

// Returns 1 when the function is allowed in that state, else 0.
int FuncEnableZQ1X(int32_t function, int32_t state) { return Lookup(kTableZQ1X, function, state); }
int FuncEnableZQ40(int32_t function, int32_t state) { return Lookup(kTableZQ40, function, state); }
// The table is in static storage, so the pointer stays valid. It holds kFunctionIdCount *
// kCameraStateCount ints, laid out id by id with the states of each id in order.
const int32_t* FuncEnableTableZQ1X() { return kTableZQ1X.data(); }
const int32_t* FuncEnableTableZQ40() { return kTableZQ40.data(); }
