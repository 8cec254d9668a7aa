// Fuzz target of the Intel HEX reader: any bytes as a file; a read stays inside its buffer and a
// successful one reports no more than its capacity.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "updaters/IntelHexReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint32_t capacity : {0x0u, 0x100u, 0x11000u}) {
    std::vector<uint8_t> buffer(capacity);
    uint32_t imageSize = 0;
    if (ParseIntelHex({data, size}, buffer.data(), capacity, &imageSize) == 0) continue;
    if (imageSize > capacity) std::abort();
  }
  return 0;
}
