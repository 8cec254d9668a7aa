#pragma once
// The head parameters of the PCI-board image processors and the sizes of the software output
// tables: one list for the family class, the models and the software LUT path.
#include <cstdint>

namespace zq::parts::ip {

constexpr int32_t kMatrixParam = 52;
constexpr int32_t kChromaKeyParam = 53;
constexpr int32_t kSharpnessParam = 54;
constexpr int32_t kFirstLutParam = 55;  // R; 56 G, 57 B
constexpr int32_t kBayerLutParam = 58;
constexpr int32_t kContrastParam = 59;
constexpr int32_t kNoiseReductionParam = 61;
constexpr int32_t kDarkImageTimesParam = 62;
constexpr int32_t kOBClampParam = 63;
constexpr int32_t kIPSwitchParam = 70;
constexpr int32_t kLiveColorParam = 73;
constexpr int32_t kStillColorParam = 83;
constexpr int32_t kOrientationParam = 85;
constexpr int32_t kProcessParam = 107;
constexpr int32_t kBWCoefficientParam = 117;
constexpr int32_t kColorSpaceParam = 134;

// Entries of each channel of the 8-bit and of the 12-bit-index output tables.
constexpr int32_t kTable8Entries = 256;
constexpr int32_t kTable12Entries = 4096;

}  // namespace zq::parts::ip
