#pragma once
// The raw still-image block: a 4096-byte header, H rows of R bytes and an 8192-byte trailer,
// all integers little-endian. The driver writes such blocks unchanged as dump files, so this is
// also a file format. Here: the geometry fields of the header, the row size, where the trailer
// lies, and what each colour mode makes of the image. Sizes are computed in 64 bits, so a wide
// row or a large block never wraps. Threads: any; pure functions over constant tables.
#include <cstdint>

#include "imageparam/RawBlockLayout.h"

namespace lumbrel {

using Lumbrel::rawblock::kHeaderBytes;
using Lumbrel::rawblock::kTrailerBytes;

struct RawGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t colourMode = 0;
  uint8_t validBits = 0;
  uint8_t cameraType = 0;
  uint64_t rowBytes = 0;       // R
  uint64_t trailerOffset = 0;  // 4096 + R x H
  uint64_t blockBytes = 0;     // header, rows and trailer
};

// The geometry from a header of at least 4096 bytes.
RawGeometry ReadGeometry(const uint8_t* header);

// What QelGetImage makes of a colour mode.
struct ImageShape {
  uint32_t signalType;
  uint32_t channels;
};
ImageShape ShapeOfColourMode(uint32_t colourMode);

// The image's sample container: 8 bits up to 8 valid bits, else 16.
inline uint32_t ContainerBits(uint32_t validBits) { return validBits <= 8 ? 8 : 16; }

// Bytes that copying height rows of lineBytes each from byte offset needs; saturates instead of
// wrapping.
uint64_t BytesNeeded(uint64_t offset, uint64_t lineBytes, uint64_t height);

}  // namespace lumbrel
