#pragma once
// The sizes of the software output tables: one list for the family class, the models and the
// software LUT path. (The image processors' head parameters are named in board/HeadProtocol.h.)
#include <cstdint>

namespace zq::parts::ip {

// Entries of each channel of the 8-bit and of the 12-bit-index output tables.
constexpr int32_t kTable8Entries = 256;
constexpr int32_t kTable12Entries = 4096;

}  // namespace zq::parts::ip
