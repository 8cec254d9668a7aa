// Geometry of the raw still-image block and the image each colour mode makes.
#include "raw/RawBlock.h"

#include <array>

#include "ipcommon/QelImage.h"

namespace lumbrel {
namespace {

uint16_t U16At(const uint8_t* bytes, uint32_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

struct ColourModeRow {
  uint32_t colourMode;
  ImageShape shape;
};

// Colour modes 0 to 6; any other mode makes a one-channel B-G-R image.
constexpr std::array<ColourModeRow, 7> kColourModes = {{
    {0, {QEL_SIGNAL_RAW, 1}},
    {1, {QEL_SIGNAL_BGR, 3}},
    {2, {QEL_SIGNAL_BGR, 4}},
    {3, {QEL_SIGNAL_RGB, 3}},
    {4, {QEL_SIGNAL_RGB, 4}},
    {5, {QEL_SIGNAL_YCBCR, 3}},
    {6, {QEL_SIGNAL_MONO, 1}},
}};
constexpr ImageShape kOtherColourMode = {QEL_SIGNAL_BGR, 1};

}  // namespace

uint64_t RowBytes(uint32_t width, uint32_t colourMode, uint32_t validBits) {
  const uint64_t w = width;
  if (colourMode == 0) return 2 * w;
  if (colourMode == 6) return validBits == 8 ? w : 2 * w;
  return 4 * w;
}

RawGeometry ReadGeometry(const uint8_t* header) {
  RawGeometry geometry;
  geometry.width = U16At(header, kWidthOffset);
  geometry.height = U16At(header, kHeightOffset);
  geometry.colourMode = header[kColourModeOffset];
  geometry.validBits = header[kValidBitsOffset];
  geometry.cameraType = header[kCameraTypeOffset];
  geometry.rowBytes = RowBytes(geometry.width, geometry.colourMode, geometry.validBits);
  geometry.trailerOffset = kHeaderBytes + geometry.rowBytes * geometry.height;
  geometry.blockBytes = geometry.trailerOffset + kTrailerBytes;
  return geometry;
}

ImageShape ShapeOfColourMode(uint32_t colourMode) {
  for (const auto& row : kColourModes) {
    if (row.colourMode == colourMode) return row.shape;
  }
  return kOtherColourMode;
}

uint64_t BytesNeeded(uint64_t offset, uint64_t lineBytes, uint64_t height) {
  constexpr uint64_t kAll = ~uint64_t{0};
  if (height != 0 && lineBytes > (kAll - offset) / height) return kAll;
  return offset + lineBytes * height;
}

}  // namespace lumbrel
