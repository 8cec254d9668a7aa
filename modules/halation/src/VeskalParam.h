#pragma once
// VeskalParam: the 1207-value parameter record of the dynamic-range correction, with its fields
// by name. The commands fill it; the engine only reads it.
// Threads: one command's record is used by that command's caller only.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pavvick {

// First index of each field.
namespace veskal {
inline constexpr int kWidth = 0;
inline constexpr int kHeight = 1;
inline constexpr int kStrength = 2;
inline constexpr int kSaturation = 3;
inline constexpr int kBlendMode = 4;
inline constexpr int kAsymMode = 5;
inline constexpr int kLpfCoefSum = 6;
inline constexpr int kLpfCoefSumDiv = 7;
inline constexpr int kLpfCoefSumDivBit = 8;
inline constexpr int kFilterCoef = 9;          // 1089: 33 rows of 33 weights
inline constexpr int kAsymmetryIn = 1098;      // 15
inline constexpr int kAsymmetrySlp = 1113;     // 15
inline constexpr int kAsymmetryOut = 1128;     // 15
inline constexpr int kNoiseSupSlp1 = 1143;     // 8
inline constexpr int kNoiseSupSlp2 = 1151;     // 8
inline constexpr int kNoiseSupBin = 1159;      // 8
inline constexpr int kNoiseSupTanhIn = 1167;   // 7
inline constexpr int kNoiseSupTanhSlp = 1174;  // 7
inline constexpr int kNoiseSupTanhOut = 1181;  // 7
inline constexpr int kRgb2YCbCr = 1188;        // 9: rows Y, Cb, Cr; columns R, G, B
inline constexpr int kYCbCr2Rgb = 1197;        // 9: rows R, G, B; columns Y, Cb, Cr
inline constexpr int kExecSwitch = 1206;
inline constexpr int kValues = 1207;
}  // namespace veskal

struct VeskalParam {
  std::array<int32_t, veskal::kValues> value{};

  int32_t& operator[](int index) { return value[static_cast<size_t>(index)]; }
  int32_t operator[](int index) const { return value[static_cast<size_t>(index)]; }
  const int32_t* Field(int first) const { return value.data() + first; }
  int32_t* Field(int first) { return value.data() + first; }
};
static_assert(sizeof(VeskalParam) == 4 * 1207, "1207 signed 32-bit values");

}  // namespace pavvick
