// Fuzz target of the S-record loader: any bytes as a file; a load stays inside its buffer and a
// successful one reports no more than its capacity, with the rest of the buffer erased.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "updaters/SRecordLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint32_t capacity : {0x0u, 0x100u, 0x11000u}) {
    std::vector<uint8_t> buffer(capacity);
    uint32_t imageSize = 0;
    if (!CSRecordLoader().Parse({data, size}, buffer.data(), capacity, &imageSize)) continue;
    if (imageSize > capacity) std::abort();
    for (size_t i = imageSize; i < capacity; ++i) {
      if (buffer[i] != 0xFF) std::abort();
    }
  }
  return 0;
}
