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
inline constexpr uint16_t kEepWBGain5000K = 8;       // R, B: u16 each
inline constexpr uint16_t kManualShutterSpeed = 12;  // two u16
inline constexpr uint16_t kParam18 = 20;             // u8
inline constexpr uint16_t kParam16 = 24;             // u32, 25 bits
inline constexpr uint16_t kLExpGain = 28;            // u32, 22 bits
inline constexpr uint16_t kParam28 = 32;             // u8
inline constexpr uint16_t kOutputArea = 240;         // x, y, width, height: u16 each
inline constexpr uint16_t kWidth = 248;              // u16
inline constexpr uint16_t kHeight = 250;             // u16
inline constexpr uint16_t kColourMode = 252;         // u8
inline constexpr uint16_t kValidBits = 253;          // u8
inline constexpr uint16_t kCameraType = 254;         // u8
inline constexpr uint16_t kWBGain = 436;             // R, Gr, Gb, B: u16 each, 10 bits
inline constexpr uint16_t kExpGain = 444;            // u32, 20 bits
inline constexpr uint16_t kWBColorMatrix = 448;      // 12 x u16, signed 10 bits
inline constexpr uint16_t kWBKSat = 472;             // 6 x (saturation u16, hue u16), signed 10 bits
inline constexpr uint16_t kWBKHue = 474;

// Development fields of the header (byte offsets; widths and masks are the reader's).
inline constexpr uint16_t kLumaWeights = 232;        // R, G, B: u16 each
inline constexpr uint16_t kGGapCorrectValue = 256;   // u16, 11 bits
inline constexpr uint16_t kYCLPF = 260;              // 6 x s8
inline constexpr uint16_t kFCSLMT = 268;             // u16, 11 bits
inline constexpr uint16_t kFCSCA = 272;              // 2 x s6, stride 4
inline constexpr uint16_t kFCSCB = 274;              // 2 x s13 in u16, stride 4
inline constexpr uint16_t kFCSSA = 280;              // s8
inline constexpr uint16_t kFCSSB = 282;              // s15 in u16
inline constexpr uint16_t kGGapDetectLPFCoef = 284;  // 11 x u8
inline constexpr uint16_t kGGapLimit = 296;          // u8
inline constexpr uint16_t kHomoLPFCoef = 300;        // 6 x u8, 6 bits
inline constexpr uint16_t kGNP = 308;                // u16, 14 bits
inline constexpr uint16_t kNyquistBPF_CoefH = 312;   // 6 x s8
inline constexpr uint16_t kNyquistBPF_CoefV = 320;   // 9 x s8
inline constexpr uint16_t kNyquist0BPF_CoefH = 332;  // 13 x s10 in u16
inline constexpr uint16_t kNyquist0BPF_CoefV = 360;  // 16 x s10 in u16
inline constexpr uint16_t kEdgeHGain = 392;          // u16, 10 bits
inline constexpr uint16_t kEdgeVGain = 394;          // u16, 10 bits
inline constexpr uint16_t kEdgeHVGain = 396;         // u16, 10 bits
inline constexpr uint16_t kEdgeDGain = 401;          // u8
inline constexpr uint16_t kYNP = 404;                // u16, 12 bits
inline constexpr uint16_t kYEdgeBPFCoef1 = 408;      // 6 x s5 in u8
inline constexpr uint16_t kYEdgeBPFCoef2 = 416;      // 8 x s5 in u8
inline constexpr uint16_t kBNP = 424;                // u16, 15 bits
inline constexpr uint16_t kOBOffset = 516;           // u16, 10 bits (all four colours)
inline constexpr uint16_t kYCKCoring = 548;          // u16, 9 bits
inline constexpr uint16_t kYCKEdge = 550;            // u16, 14 bits
inline constexpr uint16_t kYCEdgeTH = 552;           // upper, lower: u16 each, 10 bits
inline constexpr uint16_t kYCCSK = 556;              // u8, u16 (10 bits at 558), u8 (6 bits at 560), u8 (4 bits at 562)
inline constexpr uint16_t kColorAdjustSwitch = 590;  // bit 0 clear: the eight-axis adjustment runs
inline constexpr uint16_t kColorAdjustHue = 592;     // 8 x s8
inline constexpr uint16_t kColorAdjustSat = 600;     // 8 x s8
inline constexpr uint16_t kColorAdjustAngle = 608;   // 8 x s10 in u16

// Trailer fields (byte offsets from the trailer's start). Sums are R, Gr, Gb, B as u64 with 34
// bits; each area is stored as y, x, height, width (u16 each).
inline constexpr uint16_t kAESum = 8;
inline constexpr uint16_t kAESumArea = 40;
inline constexpr uint16_t kWBSum = 48;
inline constexpr uint16_t kWBSumArea = 80;
inline constexpr uint16_t kBBSum = 88;
inline constexpr uint16_t kBBSumArea = 120;
inline constexpr uint16_t kFCSSum = 128;  // one u64, 34 bits
inline constexpr uint16_t kFCSSumArea = 136;
inline constexpr uint16_t kParam29 = 144;       // u32
inline constexpr uint16_t kParam30 = 148;       // u8
inline constexpr uint16_t kTrailerTable = 256;  // 256 x u32, 19 bits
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
