#pragma once
// Small helpers of the updater tests: bytes of a text and recognisable byte patterns.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"

namespace zq::updaters::test {

inline std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// count bytes that differ from their neighbours and from one seed to the next.
inline std::vector<uint8_t> Pattern(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = seed * 2654435761u + 12345u;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

}  // namespace zq::updaters::test
