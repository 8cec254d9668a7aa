#pragma once
// The FireWire heads keep shutter times as the bit pattern of a 32-bit float in their advanced
// registers: the conversions both ways. Any thread.
#include <bit>
#include <cstdint>

namespace fwfloat {

inline uint32_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }
inline float BitsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace fwfloat
