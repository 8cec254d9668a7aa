#pragma once
// The one sign extension of the module's signed fields (s5 to s15 of the block's header, the
// colour matrices of the EEPROM). Threads: any.
#include <cstdint>

namespace lumbrel {

// value holds a two's-complement number in its low bits; the result carries its sign into all
// 64 bits, and the bits above the number are dropped.
constexpr uint64_t SignExtend(uint64_t value, uint8_t bits) {
  const uint64_t low = (uint64_t{1} << bits) - 1;
  value &= low;
  return (value >> (bits - 1)) != 0 ? (value | ~low) : value;
}

}  // namespace lumbrel
