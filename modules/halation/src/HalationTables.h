#pragma once
// The halation-rejection module's constant tables, each held once: the three tone-curve sets
// (8-bit, 10-bit, 14-bit; 11 levels of 15 knots), the custom command's defaults, the default
// 33 x 33 filter and the reciprocal table of the engine's fixed-point divisions.
//
// The 10-bit and 14-bit sets are given for levels 0, 50 and 100 (inputs and slopes; their outputs
// follow from them by the output rule below). The rows of levels 10 to 40 and 60 to 90 are made
// here at compile time from their two given neighbours:
//   1. each knot's input and output is interpolated linearly in level and rounded;
//   2. slopes 0 to 13 are round((Out[k+1] - Out[k]) x 2^q / (In[k+1] - In[k]));
//   3. slope 14 (beyond the last knot) is interpolated linearly and rounded;
//   4. the outputs are recomputed from inputs and slopes by the output rule.
// This keeps every property of the sets: knot 0 at (0, 0), inputs rising along a row, inputs
// falling and outputs rising from level to level, outputs following exactly from inputs and
// slopes, values inside the set's ranges. Interpolating the slopes themselves would not: the
// outputs built from them overshoot the next given row and the 14-bit outputs' limit.
//
// Threads: constant data, read from any thread.
#include <array>
#include <cstdint>

namespace pavvick {

inline constexpr int kCurveKnots = 15;
inline constexpr int kCurveLevels = 11;  // levels 0, 10, ..., 100; row = level / 10

using CurveRow = std::array<int32_t, kCurveKnots>;
using CurveRows = std::array<CurveRow, kCurveLevels>;

// One tone-curve set: AsymmetryIn, AsymmetrySlp, AsymmetryOut by level row.
struct CurveSet {
  CurveRows in;
  CurveRows slp;
  CurveRows out;
};

enum class CurveDepth : uint8_t { k8bit, k10bit, k14bit };

// The set of a depth.
const CurveSet& CurveTables(CurveDepth depth);

// Slope fraction bits of the 10-bit (11) and 14-bit (12) sets, and their output rule:
// Out[k+1] = Out[k] + (((In[k+1] - In[k]) x Slp[k] + 2^(q-1)) >> q).
inline constexpr int kSlopeBits10 = 11;
inline constexpr int kSlopeBits14 = 12;
constexpr CurveRow OutputsByRule(const CurveRow& in, const CurveRow& slp, int q) {
  CurveRow out{};
  for (int k = 0; k + 1 < kCurveKnots; ++k) {
    const int64_t step = (static_cast<int64_t>(in[k + 1] - in[k]) * slp[k] + (int64_t{1} << (q - 1))) >> q;
    out[k + 1] = static_cast<int32_t>(out[k] + step);
  }
  return out;
}

// Custom-command defaults.
inline constexpr int32_t kDefaultAsymMode = 1;
inline constexpr int32_t kDefaultBlendMode = 1;
inline constexpr int32_t kDefaultExecSwitch = 1;
inline constexpr int32_t kDefaultLpfCoefSum = 2001;
inline constexpr int32_t kDefaultLpfCoefSumDiv = 131;
inline constexpr int32_t kDefaultLpfCoefSumDivBit = 18;
inline constexpr int32_t kDefaultStrength = 20;
inline constexpr int32_t kDefaultSaturation = 64;
inline constexpr int32_t kDefaultLevel = 50;
inline constexpr std::array<int32_t, 8> kDefaultNoiseSupSlp1 = {25, 20, 15, 12, 8, 5, 3, 1};
inline constexpr std::array<int32_t, 8> kDefaultNoiseSupSlp2 = {163, 204, 265, 356, 505, 772, 1326, 2811};
inline constexpr std::array<int32_t, 8> kDefaultNoiseSupBin = {26, 33, 42, 57, 81, 123, 212, 450};
inline constexpr std::array<int32_t, 7> kDefaultNoiseSupTanhIn = {0, 1755, 3510, 5266, 7021, 8777, 10532};
inline constexpr std::array<int32_t, 7> kDefaultNoiseSupTanhSlp = {60, 43, 24, 12, 5, 2, 1};
inline constexpr std::array<int32_t, 7> kDefaultNoiseSupTanhOut = {0, 1655, 2845, 3514, 3838, 3984, 4048};
// 3 x 3 matrices with 10 fraction bits: rows Y, Cb, Cr (columns R, G, B) and R, G, B (columns Y,
// Cb, Cr).
inline constexpr std::array<int32_t, 9> kDefaultRgb2YCbCr = {218, 732, 74, -117, -395, 512, 512, -465, -47};
inline constexpr std::array<int32_t, 9> kDefaultYCbCr2Rgb = {1024, 0, 1613, 1024, -191, -479, 1024, 1901, 0};

// The default 33 x 33 filter (row-major, weights 1 to 5, sum 2001): rows 0 to 16 as digits, row
// 32 - r equal to row r.
inline constexpr int kFilterSide = 33;
inline constexpr int kFilterCoefs = kFilterSide * kFilterSide;
extern const std::array<int32_t, kFilterCoefs> kDefaultFilterCoef;

// T[i], the nearest integer to 2^32 / (8192 + 64 i), i = 0 ... 128.
inline constexpr int kReciprocalEntries = 129;
constexpr std::array<uint32_t, kReciprocalEntries> MakeReciprocalTable() {
  std::array<uint32_t, kReciprocalEntries> table{};
  for (int i = 0; i < kReciprocalEntries; ++i) {
    const uint64_t divisor = 8192 + 64 * static_cast<uint64_t>(i);
    table[i] = static_cast<uint32_t>(((uint64_t{1} << 32) + divisor / 2) / divisor);
  }
  return table;
}
inline constexpr std::array<uint32_t, kReciprocalEntries> kReciprocalTable = MakeReciprocalTable();

}  // namespace pavvick
