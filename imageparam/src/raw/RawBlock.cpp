// Geometry of the raw still-image block and the image each colour mode makes.
#include "raw/RawBlock.h"

#include <array>

#include "ipcommon/QelImage.h"

namespace lumbrel {
namespace {

// Little-endian: the byte at offset is the low half and the next byte the high half, so bytes 0x98
// and 0x06 give 0x0698 = 1688. Both bytes must lie inside the header.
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

RawGeometry ReadGeometry(const uint8_t* header) {
  namespace layout = Lumbrel::rawblock;
  RawGeometry geometry;
  geometry.width = U16At(header, layout::kWidth);
  geometry.height = U16At(header, layout::kHeight);
  geometry.colourMode = header[layout::kColourMode];
  geometry.validBits = header[layout::kValidBits];
  geometry.cameraType = header[layout::kCameraType];
  geometry.rowBytes = layout::RowBytes(geometry.width, geometry.colourMode, geometry.validBits);
  // Computed in 64 bits because rowBytes is 64-bit. With R = 3376 and H = 1248 the rows take
  // 4213248 bytes, so the trailer starts at 4217344 and blockBytes comes to 4225536.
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
  // Dividing the room left above offset by height tests the product without forming it. Height 0
  // skips the division and gives offset. A saturated all-ones answer fails any size check against
  // a real buffer.
  if (height != 0 && lineBytes > (kAll - offset) / height) return kAll;
  return offset + lineBytes * height;
}

}  // namespace lumbrel
