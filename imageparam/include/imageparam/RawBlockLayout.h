#pragma once
// The layout of the raw still-image block: a 4096-byte header, H rows of R bytes without padding
// and an 8192-byte trailer, all integers little-endian. The driver writes such blocks unchanged
// as dump files, so this is also a file format; the module reads it and the example writes it,
// both from these names.
#include <cstdint>

namespace Lumbrel::rawblock {

inline constexpr uint64_t kHeaderBytes = 4096;
inline constexpr uint64_t kTrailerBytes = 8192;

// Header fields (byte offsets).
inline constexpr uint16_t kEepWBGain5000K = 8;      // R, B: u16 each
inline constexpr uint16_t kManualShutterSpeed = 12; // two u16
inline constexpr uint16_t kParam18 = 20;            // u8
inline constexpr uint16_t kParam16 = 24;            // u32, 25 bits
inline constexpr uint16_t kLExpGain = 28;           // u32, 22 bits
inline constexpr uint16_t kParam28 = 32;            // u8
inline constexpr uint16_t kOutputArea = 240;        // x, y, width, height: u16 each
inline constexpr uint16_t kWidth = 248;             // u16
inline constexpr uint16_t kHeight = 250;            // u16
inline constexpr uint16_t kColourMode = 252;        // u8
inline constexpr uint16_t kValidBits = 253;         // u8
inline constexpr uint16_t kCameraType = 254;        // u8
inline constexpr uint16_t kWBGain = 436;            // R, Gr, Gb, B: u16 each, 10 bits
inline constexpr uint16_t kExpGain = 444;           // u32, 20 bits
inline constexpr uint16_t kWBColorMatrix = 448;     // 12 x u16, signed 10 bits
inline constexpr uint16_t kWBKSat = 472;            // 6 x (saturation u16, hue u16), signed 10 bits
inline constexpr uint16_t kWBKHue = 474;

// Trailer fields (byte offsets from the trailer's start). Sums are R, Gr, Gb, B as u64 with 34
// bits; each area is stored as y, x, height, width (u16 each).
inline constexpr uint16_t kAESum = 8;
inline constexpr uint16_t kAESumArea = 40;
inline constexpr uint16_t kWBSum = 48;
inline constexpr uint16_t kWBSumArea = 80;
inline constexpr uint16_t kBBSum = 88;
inline constexpr uint16_t kBBSumArea = 120;
inline constexpr uint16_t kFCSSum = 128;            // one u64, 34 bits
inline constexpr uint16_t kFCSSumArea = 136;
inline constexpr uint16_t kParam29 = 144;           // u32
inline constexpr uint16_t kParam30 = 148;           // u8
inline constexpr uint16_t kTrailerTable = 256;      // 256 x u32, 19 bits
inline constexpr uint32_t kTrailerTableEntries = 256;

// Row size R of the block: 2W for colour mode 0; for mode 6 W at exactly 8 valid bits, else 2W;
// 4W for every other mode.
constexpr uint64_t RowBytes(uint32_t width, uint32_t colourMode, uint32_t validBits) {
  const uint64_t w = width;
  if (colourMode == 0) return 2 * w;
  if (colourMode == 6) return validBits == 8 ? w : 2 * w;
  return 4 * w;
}

// Where the trailer starts, and the whole block's size.
constexpr uint64_t TrailerOffset(uint32_t width, uint32_t height, uint32_t colourMode, uint32_t validBits) {
  return kHeaderBytes + RowBytes(width, colourMode, validBits) * height;
}
constexpr uint64_t BlockBytes(uint32_t width, uint32_t height, uint32_t colourMode, uint32_t validBits) {
  return TrailerOffset(width, height, colourMode, validBits) + kTrailerBytes;
}

}  // namespace Lumbrel::rawblock
