#pragma once
// The header and footer blocks that the header-carrying camera heads put around every frame, as the
// board simulator writes them, and the bytes per pixel of a frame format.
//
// ZQ12 frame: a 4096-byte header ("HEAD" block), width x height x P bytes of pixels, a 4096-byte
// footer ("FOOT" block). The CIF3 generation (ZQ13, ZQ20) uses the same header size and an
// 8192-byte footer (the raw still-image block's trailer). Multi-byte fields are little-endian.
// Offsets of the header are from the start of the frame, those of the footer from the start of
// the footer.
//
// The camera driver reads these blocks (its frame reader); the offsets here are the ones both
// sides use, so the driver's reader can take them from this header.
//
// Thread-safe: constants and a pure function.
#include <cstdint>

#include "platform/Export.h"

namespace zq::board::frame {

constexpr uint32_t kHeaderBytes = 4096;
constexpr uint32_t kFooterBytes = 4096;         // ZQ12
constexpr uint32_t kPendrixFooterBytes = 8192;  // CIF3 generation
// The magic words as read little-endian (the bytes 44 41 45 48 and 54 4F 4F 46).
constexpr uint32_t kHeadMagic = 0x48454144u;
constexpr uint32_t kFootMagic = 0x464F4F54u;
constexpr uint8_t kFormatVersion = 0x31;  // '1'
// The frame counter of the footer runs 1 to kFrameCounterLimit, then 0.
constexpr uint32_t kFrameCounterLimit = 0x80000;
// The most bytes per pixel any format takes (format 0; see GetFrameBytesPerPixel), for sizing a
// buffer that holds the largest frame.
constexpr int32_t kMaxFrameBytesPerPixel = 4;

// ZQ12 header.
namespace head {
constexpr uint32_t kMagic = 0;        // u32
constexpr uint32_t kLength = 4;       // u16, kHeaderBytes
constexpr uint32_t kVersion = 6;      // u8, kFormatVersion
constexpr uint32_t kKind = 8;         // bit 0 live frame, bit 1 still frame
constexpr uint32_t kBinning = 9;      // bits 0-1
constexpr uint32_t kFormat = 10;      // bits 0-2: the colour mode (frame format)
constexpr uint32_t kDirection = 11;   // bits 0-1 orientation, bit 2 defect flag
constexpr uint32_t kSampleSize = 12;  // bit 0: two bytes per sample
constexpr uint32_t kCs = 13;          // bit 0
constexpr uint32_t kWidth = 16;       // u16
constexpr uint32_t kHeight = 20;      // u16
constexpr uint32_t kExposure1 = 36;   // u16
constexpr uint32_t kExposure2 = 40;   // u16
constexpr uint8_t kKindLive = 0x01;
constexpr uint8_t kKindStill = 0x02;
constexpr uint8_t kDefectBit = 0x04;
// The bits each field uses (at bit 0 of its offset).
constexpr uint8_t kBinningMask = 0x03;
constexpr uint8_t kFormatMask = 0x07;
constexpr uint8_t kDirectionMask = 0x03;
constexpr uint8_t kSampleSizeMask = 0x01;
constexpr uint8_t kCsMask = 0x01;
}  // namespace head

// ZQ12 footer. Areas are four u16: top, left, height, width.
namespace foot {
constexpr uint32_t kMagic = 0;        // u32
constexpr uint32_t kLength = 4;       // u16, kFooterBytes
constexpr uint32_t kRedFactor = 8;    // u16, 1/128
constexpr uint32_t kBlueFactor = 10;  // u16, 1/128
constexpr uint32_t kFocusScale = 12;  // u32, bits 0-20
constexpr uint32_t kAeSums = 16;      // 4 x u32: red, green in red rows, green in blue rows, blue
constexpr uint32_t kAeArea = 32;
constexpr uint32_t kWbSums = 40;  // 4 x u32, same phases
constexpr uint32_t kWbArea = 56;
constexpr uint32_t kFocusSum = 64;  // u32
constexpr uint32_t kFocusArea = 68;
constexpr uint32_t kExtraSums = 76;  // 4 x u32
constexpr uint32_t kExtraArea = 92;
constexpr uint32_t kFrameCounter = 100;   // u32, bits 0-18
constexpr uint32_t kShotCount = 104;      // u8: transfer counter, second number
constexpr uint32_t kShotNumber = 106;     // u8: transfer counter, first number
constexpr uint32_t kMc = 108;             // bit 0 (live frames)
constexpr uint32_t kExposureScale = 112;  // u32, bits 0-21
// The bits each field uses (at bit 0 of its offset).
constexpr uint32_t kFocusScaleMask = 0x1FFFFFu;
constexpr uint32_t kFrameCounterMask = 0x7FFFFu;
constexpr uint32_t kExposureScaleMask = 0x3FFFFFu;
constexpr uint8_t kMcMask = 0x01;
// An area's four u16, in this order from its offset.
constexpr uint32_t kAreaTop = 0;
constexpr uint32_t kAreaLeft = 2;
constexpr uint32_t kAreaHeight = 4;
constexpr uint32_t kAreaWidth = 6;
}  // namespace foot

// CIF3 generation header.
namespace pendrix_head {
constexpr uint32_t kMagic = 0;
constexpr uint32_t kLength = 4;  // u16, kHeaderBytes
constexpr uint32_t kVersion = 6;
constexpr uint32_t kWord8 = 8;         // u16 1
constexpr uint32_t kWord10 = 10;       // u16 1
constexpr uint32_t kExposure = 12;     // 4 bytes: the frame's exposure entry, high word first
constexpr uint32_t kDword16 = 16;      // u32 1
constexpr uint32_t kFrameNumber = 20;  // u8: frame number within the cycle
constexpr uint32_t kDword24 = 24;      // u32 1
}  // namespace pendrix_head

// CIF3 generation footer (the trailer). Areas are 8 bytes: b3, b2, b1, b0, b7, b6, b5, b4 of the
// region register.
namespace pendrix_foot {
constexpr uint32_t kMagic = 0;
constexpr uint32_t kLength = 4;  // u16, kPendrixFooterBytes
constexpr uint32_t kAeSums = 8;  // 4 x u64: R, G, G, B
constexpr uint32_t kAeArea = 40;
constexpr uint32_t kWbSums = 48;
constexpr uint32_t kWbArea = 80;
constexpr uint32_t kBbSums = 88;
constexpr uint32_t kBbArea = 120;
constexpr uint32_t kFocusSum = 128;  // u64
constexpr uint32_t kFocusArea = 136;
constexpr uint32_t kFrameCounter = 144;  // u32; bit 0 of byte 146: settings changed
constexpr uint32_t kSettingsChanged = 146;
constexpr uint32_t kLiveBlocksEnd = 148;  // bytes 8 up to here are 0 on still frames
constexpr uint32_t kTableBlocks = 256;    // five blocks of kTableBlockBytes
constexpr uint32_t kTableBlockBytes = 1024;
constexpr uint32_t kTableBlockCount = 5;
constexpr uint8_t kTableBlockFill[kTableBlockCount] = {0x00, 0x80, 0x64, 0x64, 0x80};
}  // namespace pendrix_foot

}  // namespace zq::board::frame

// Bytes per pixel of a frame format: 4 for format 0; 1 or 2 (bit 0 of flag) for formats 1 and 5;
// 2 for format 4; 0 for any other format (such a frame carries no header or footer).
ZQ_EXPORT int32_t GetFrameBytesPerPixel(int32_t format, int32_t flag);
