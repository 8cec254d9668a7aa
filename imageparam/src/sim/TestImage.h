#pragma once
// The built-in test image of simulator mode: 1434 x 1050 samples of 16 bits with 12 valid bits
// (0 to 4095), row after row. Generated in code (a diagonal ramp under soft rings) so that the
// library carries no data file. Threads: any; built once at first use.
#include <cstdint>
#include <vector>

namespace lumbrel {

inline constexpr uint32_t kTestImageWidth = 1434;
inline constexpr uint32_t kTestImageHeight = 1050;
inline constexpr uint32_t kTestImageValidBits = 12;

// The samples, kTestImageWidth x kTestImageHeight of them.
const std::vector<uint16_t>& TestImageSamples();

}  // namespace lumbrel
