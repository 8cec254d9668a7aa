// The CIF3 generation's function-enable table and version items. The table is kept as the
// groups of ids that share the same allowed states, expanded once into the 238 x 11 lookup.
// Constant data; thread-safe.
#include "cif3/Cif3Tables.h"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "driver/FunctionEnable.h"

namespace zq::cif3 {
namespace {

// Every id in ids is allowed in every state in states. An id that appears in several groups gets
// the union of their states.
struct EnableGroup {
  std::initializer_list<int> states;
  std::initializer_list<int> ids;
};

// Ids not listed are refused in every state.
const EnableGroup kEnableGroups[] = {
    {{4, 5, 6, 10},
     {49,  51,  53,  55,  57,  61,  72,  73,  75,  76,  77,  78,  79,  80,  81,  82,  83,  85,  86,  87,  88,  89,
      90,  91,  92,  93,  94,  97,  98,  99,  100, 101, 102, 103, 126, 127, 128, 129, 131, 132, 133, 134, 135, 136,
      137, 146, 147, 149, 150, 164, 165, 181, 182, 197, 198, 203, 204, 205, 206, 210, 212, 213, 229, 230, 231, 237}},
    {{4, 5, 6},
     {23,  25,  27,  31,  37,  40,  41,  42,  43,  46,  47,  48,  104, 105, 106, 107, 108, 109, 111, 112, 113,
      114, 115, 116, 117, 119, 120, 121, 122, 123, 124, 125, 162, 163, 166, 167, 169, 173, 174, 196, 200, 201}},
    {{4, 5, 6, 7, 10}, {176, 177, 178, 179, 180, 183, 184, 185, 186, 187, 214, 215, 216}},
    {{1, 2, 4, 10}, {4, 5, 7, 10, 15, 74, 138, 139, 140, 141, 142, 143}},
    {{4, 10}, {66, 148, 223, 224, 225, 226, 227, 228, 232, 233, 234}},
    {{1, 2, 4, 5, 6, 10}, {8, 13, 14, 16, 70, 144, 145, 157, 158}},
    {{4, 5}, {22, 24, 26, 36, 39, 44, 168, 195, 199}},
    {{4, 5, 10}, {59, 63, 130, 209, 211, 217, 221, 236}},
    {{2, 4, 5, 6, 10}, {17, 18, 19, 20, 95, 96, 159}},
    {{4, 5, 6, 7, 8, 10}, {50, 52, 54, 56, 58, 62, 64}},
    {{4}, {28, 207, 208, 218}},
    {{2, 4, 10}, {151, 152, 153, 154}},
    {{1, 2, 4}, {6, 9, 32}},
    {{5, 6}, {84, 110, 118}},
    {{1, 2, 4, 5, 6, 7, 10}, {2, 161}},
    {{5}, {29, 30}},
    {{1, 2, 4, 6}, {34, 35}},
    {{6}, {38, 45}},
    {{4, 5, 7, 8, 10}, {60, 222}},
    {{7}, {67, 68}},
    {{1, 2, 3, 4, 5, 6, 7, 10}, {155, 156}},
    {{1}, {170, 171}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 10}, {172, 175}},
    {{1, 2, 4, 9, 10}, {1}},
    {{1, 2, 4, 5, 6, 7, 8, 10}, {3}},
    {{0, 1, 2, 4, 5, 6, 10}, {21}},
    {{1, 2, 4, 5, 6}, {33}},
    {{4, 5, 6, 8, 10}, {65}},
    {{4, 7, 10}, {69}},
    {{1, 2, 4, 7, 8, 10}, {71}},
    {{2, 4, 5, 6, 7, 10}, {160}},
    {{4, 5, 6, 8}, {202}},
    {{4, 8}, {219}},
    {{4, 7, 8}, {220}},
    {{10}, {235}},
};

using Table = std::array<std::array<unsigned char, kCameraStateCount>, kFunctionIdCount>;

Table BuildTable() {
  // The table starts all zero, so any id absent from the groups is refused in every state.
  Table table{};
  for (const EnableGroup& group : kEnableGroups) {
    for (int id : group.ids) {
      // operator[] on std::array does not check bounds, so each id must be below kFunctionIdCount
      // and each state below kCameraStateCount. For example, the group {4, 10} sets table[66][4]
      // and table[66][10].
      for (int state : group.states) table[static_cast<size_t>(id)][static_cast<size_t>(state)] = 1;
    }
  }
  return table;
}

// Device ids 0 to 17 (tagCAM_DEVICE_ID). Items 7, 8 and 10 are answered by the base's
// GetVersion; their rows are kept for completeness.
// clang-format off
constexpr VersionItem kVersionItems[kVersionItemCount] = {
    {E_PRMID_HEAD_VERSION, 2, 0, 0, VersionFormat::Decimal, false},
    {E_PRMID_BOARD_VERSION, 2, 0, 0, VersionFormat::Decimal, false},
    {E_PRMID_IMAGE_PROCESSOR_VERSIONS, 2, 0, 0, VersionFormat::Decimal, true},
    {E_PRMID_IMAGE_PROCESSOR_VERSIONS, 2, 0, 0, VersionFormat::Decimal, true},
    {E_PRMID_IMAGE_PROCESSOR_VERSIONS, 2, 0, 0, VersionFormat::Decimal, false},
    {E_PRMID_BOARD_CPU_VERSIONS, 2, 0, 0, VersionFormat::Decimal, true},
    {E_PRMID_BOARD_IDENTIFICATION, 6, 0, 5, VersionFormat::Text, false},  // the board's interface name ("PCIF3")
    {E_PRMID_BOARD_IDENTIFICATION, 4, 0, 4, VersionFormat::Text, false},
    {E_PRMID_BOARD_IDENTIFICATION, 4, 0, 4, VersionFormat::Text, false},
    {E_PRMID_BOARD_CPU_VERSIONS, 4, 1, 0, VersionFormat::Decimal, true},
    {E_PRMID_BOARD_IDENTIFICATION, 4, 0, 4, VersionFormat::Text, false},
    {E_PRMID_EXTENDED_IP_VARIANT, 4, 0, 3, VersionFormat::Text, false},  // the extended image processor's variant ("PWD")
    {E_PRMID_EXTENDED_IP_VERSION, 2, 0, 0, VersionFormat::Decimal, false},
    {E_PRMID_HEAD_MODEL, 6, 0, 6, VersionFormat::Text, false},  // the head model code
    {E_PRMID_DEVICE14_VERSION, 2, 0, 0, VersionFormat::Decimal, false},
    {E_PRMID_TIMING_GENERATOR_VERSION, 2, 0, 0, VersionFormat::Decimal, false},
    {E_PRMID_DEVICE16_VERSION, 2, 0, 0, VersionFormat::Decimal, false},
    {E_PRMID_HEAD_MICROCONTROLLER_VERSION, 2, 0, 0, VersionFormat::Decimal, false},
};
// clang-format on

}  // namespace

int FuncEnableTableCIF3(int32_t function, int32_t state) {
  // The function-local static builds the table once, on the first call, with initialisation the
  // language makes thread-safe. Later calls only read it.
  static const Table table = BuildTable();
  // A function or state out of range gives 0, the same answer as a refused pair. For example,
  // function 235 gives 1 in state 10 and 0 in state 4.
  if (function < 0 || function >= kFunctionIdCount || state < 0 || state >= kCameraStateCount) return 0;
  return table[static_cast<size_t>(function)][static_cast<size_t>(state)];
}

const VersionItem* FindVersionItem(int32_t device) {
  // The device number indexes the rows directly, so device 13 gets the E_PRMID_HEAD_MODEL row. Any
  // number outside 0 to kVersionItemCount - 1 gives nullptr.
  return device >= 0 && device < kVersionItemCount ? &kVersionItems[device] : nullptr;
}

}  // namespace zq::cif3
