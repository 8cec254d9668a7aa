#pragma once
// The module's built-in tables, kept as data: the default gamma and tone curves (given by their
// telling rows and filled in between), the six knot tables and the default asymmetry curves of
// the halation rejection. Threads: read-only after the first use, which builds the curves once.
#include <array>
#include <cstddef>
#include <cstdint>

namespace lumbrel {

inline constexpr uint32_t kCurveEntries = 16384;  // one entry per 14-bit input level
inline constexpr uint32_t kKnotEntries = 8;       // four (position, value) pairs
inline constexpr uint32_t kAsymmetryEntries = 15;

struct CurveRow {
  uint16_t index;
  uint16_t value;
};

// The rows that the curves pass through, first and last entry included.
inline constexpr std::array<CurveRow, 11> kGammaRows = {{{0, 0},
                                                         {1, 4},
                                                         {10, 37},
                                                         {100, 364},
                                                         {500, 1763},
                                                         {1000, 3387},
                                                         {2000, 6201},
                                                         {4096, 10349},
                                                         {8192, 13910},
                                                         {12288, 15471},
                                                         {16383, 16383}}};
inline constexpr std::array<CurveRow, 11> kToneRows = {{{0, 0},
                                                        {1, 3},
                                                        {10, 27},
                                                        {100, 273},
                                                        {500, 1490},
                                                        {1000, 3035},
                                                        {2000, 5414},
                                                        {4096, 7864},
                                                        {8192, 11833},
                                                        {12288, 13557},
                                                        {16383, 14403}}};

// Knot tables 1 to 6 (operations 67 to 72).
inline constexpr std::array<std::array<uint16_t, kKnotEntries>, 6> kKnotTables = {{
    {0, 127, 20, 127, 50, 127, 63, 0},
    {0, 127, 20, 0, 50, 0, 63, 0},
    {0, 0, 20, 0, 50, 127, 63, 127},
    {0, 127, 9, 123, 45, 36, 63, 9},
    {0, 0, 32, 0, 74, 80, 127, 80},
    {0, 0, 40, 0, 64, 127, 127, 127},
}};

// The asymmetry curves that an object without a set curve answers (In, Slp, Out).
inline constexpr std::array<uint32_t, kAsymmetryEntries> kAsymmetryInDefault = {0,   15,  28,  42,  56,  70,  84, 99,
                                                                                114, 131, 148, 166, 186, 207, 230};
inline constexpr std::array<uint32_t, kAsymmetryEntries> kAsymmetrySlpDefault = {
    3884, 3499, 3126, 2895, 2646, 2426, 2192, 2047, 1882, 1728, 1561, 1447, 1318, 1186, 1093};
inline constexpr std::array<uint32_t, kAsymmetryEntries> kAsymmetryOutDefault = {
    0, 910, 1621, 2317, 2950, 3529, 4060, 4582, 5062, 5532, 5991, 6437, 6889, 7321, 7752};

// The default curves, 16384 entries each, linear between the rows above (so they never fall).
const std::array<uint16_t, kCurveEntries>& DefaultGammaCurve();
const std::array<uint16_t, kCurveEntries>& DefaultToneCurve();

}  // namespace lumbrel
