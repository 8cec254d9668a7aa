#pragma once
// The frame format of the header-carrying camera heads, and the frame reader.
//
// A frame in the DMA buffer is a 4096-byte header ("HEAD" block), the pixels (width x height x
// bytes per pixel), then a 4096-byte footer ("FOOT" block). The header tells how the frame was
// taken; the footer carries the sums of the head's evaluation circuits and the frame and transfer
// counters. All multi-byte fields are little-endian.
//
// The offsets, magic words, version, block lengths, field bits and bytes per pixel are the board
// library's (board/FrameBlockLayout.h), the same the simulator writes frames with; the fields below
// only say how the reader takes each one. Each field is a value of `bytes` bytes at `offset`,
// shifted right by `shift` and masked with `mask`.
//
// Thread-safe: the layout is constant; the reader keeps no state (see CImageInfo).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/FrameBlockLayout.h"
#include "driver/CamTypes.h"
#include "platform/Export.h"

namespace zq::driver::frame {

namespace layout = zq::board::frame;

struct Field {
  uint16_t offset;
  uint8_t bytes;
  uint8_t shift;
  uint32_t mask;
};

using layout::kFooterBytes;    // FOOTL
using layout::kFootMagic;      // the bytes 'T' 'O' 'O' 'F'
using layout::kFormatVersion;  // '1'
using layout::kHeaderBytes;    // HEADL
using layout::kHeadMagic;      // the bytes 'D' 'A' 'E' 'H'

namespace detail {
// A whole field of `bytes` bytes whose bits from bit 0 are `mask`.
constexpr Field Whole(uint32_t offset, uint8_t bytes, uint32_t mask) {
  return {static_cast<uint16_t>(offset), bytes, 0, mask};
}
// The one bit `bit` of the byte at offset.
constexpr Field Flag(uint32_t offset, uint8_t bit) {
  return {static_cast<uint16_t>(offset), 1, static_cast<uint8_t>(std::countr_zero(bit)), 0x1u};
}
// One u32 of a block of four sums.
constexpr Field Sum(uint32_t sums, uint32_t index) { return Whole(sums + 4 * index, 4, 0xFFFFFFFFu); }
// The reader keeps bits 0-10 of each area value (the sensor's coordinates).
constexpr uint32_t kAreaMask = 0x7FFu;
constexpr Field AreaPart(uint32_t area, uint32_t part) { return Whole(area + part, 2, kAreaMask); }
}  // namespace detail

// Header fields (offsets from the start of the frame).
namespace head {
namespace h = layout::head;
inline constexpr Field kId = detail::Whole(h::kMagic, 4, 0xFFFFFFFFu);   // HEADID
inline constexpr Field kLength = detail::Whole(h::kLength, 2, 0xFFFFu);  // HEADL
inline constexpr Field kVersion = detail::Whole(h::kVersion, 1, 0xFFu);  // VER
// LV and ST: exactly one of them is set.
inline constexpr Field kLive = detail::Flag(h::kKind, h::kKindLive);                        // LV
inline constexpr Field kStill = detail::Flag(h::kKind, h::kKindStill);                      // ST
inline constexpr Field kBinning = detail::Whole(h::kBinning, 1, h::kBinningMask);           // BINMD
inline constexpr Field kColor = detail::Whole(h::kFormat, 1, h::kFormatMask);               // COL
inline constexpr Field kDirection = detail::Whole(h::kDirection, 1, h::kDirectionMask);     // DIR
inline constexpr Field kDefect = detail::Flag(h::kDirection, h::kDefectBit);                // DEF
inline constexpr Field kSampleSize = detail::Whole(h::kSampleSize, 1, h::kSampleSizeMask);  // BIT: 0 one byte, 1 two
inline constexpr Field kCs = detail::Whole(h::kCs, 1, h::kCsMask);                          // CS
inline constexpr Field kWidth = detail::Whole(h::kWidth, 2, 0xFFFFu);                       // SZW
inline constexpr Field kHeight = detail::Whole(h::kHeight, 2, 0xFFFFu);                     // SZH
inline constexpr Field kExposure1 = detail::Whole(h::kExposure1, 2, 0xFFFFu);               // MEEXP1
inline constexpr Field kExposure2 = detail::Whole(h::kExposure2, 2, 0xFFFFu);               // MEEXP2
}  // namespace head

// Footer fields (offsets from the start of the footer). Areas are 11-bit values stored top, left,
// height, width.
namespace foot {
namespace f = layout::foot;
inline constexpr Field kId = detail::Whole(f::kMagic, 4, 0xFFFFFFFFu);           // FOOTID
inline constexpr Field kLength = detail::Whole(f::kLength, 2, 0xFFFFu);          // FOOTL
inline constexpr Field kRedFactor = detail::Whole(f::kRedFactor, 2, 0xFFFFu);    // white-balance red, 1/128
inline constexpr Field kBlueFactor = detail::Whole(f::kBlueFactor, 2, 0xFFFFu);  // white-balance blue, 1/128
inline constexpr Field kFocusScale = detail::Whole(f::kFocusScale, 4, f::kFocusScaleMask);
inline constexpr Field kAeSum[4] = {detail::Sum(f::kAeSums, 0),   // AER
                                    detail::Sum(f::kAeSums, 1),   // AEGR
                                    detail::Sum(f::kAeSums, 2),   // AEGB
                                    detail::Sum(f::kAeSums, 3)};  // AEB
inline constexpr Field kAeY = detail::AreaPart(f::kAeArea, f::kAreaTop);
inline constexpr Field kAeX = detail::AreaPart(f::kAeArea, f::kAreaLeft);
inline constexpr Field kAeH = detail::AreaPart(f::kAeArea, f::kAreaHeight);
inline constexpr Field kAeW = detail::AreaPart(f::kAeArea, f::kAreaWidth);
inline constexpr Field kWbSum[4] = {detail::Sum(f::kWbSums, 0),   // WBR
                                    detail::Sum(f::kWbSums, 1),   // WBGR
                                    detail::Sum(f::kWbSums, 2),   // WBGB
                                    detail::Sum(f::kWbSums, 3)};  // WBB
inline constexpr Field kWbY = detail::AreaPart(f::kWbArea, f::kAreaTop);
inline constexpr Field kWbX = detail::AreaPart(f::kWbArea, f::kAreaLeft);
inline constexpr Field kWbH = detail::AreaPart(f::kWbArea, f::kAreaHeight);
inline constexpr Field kWbW = detail::AreaPart(f::kWbArea, f::kAreaWidth);
inline constexpr Field kFocusSum = detail::Whole(f::kFocusSum, 4, 0xFFFFFFFFu);  // FCS
inline constexpr Field kFocusY = detail::AreaPart(f::kFocusArea, f::kAreaTop);
inline constexpr Field kFocusX = detail::AreaPart(f::kFocusArea, f::kAreaLeft);
inline constexpr Field kFocusH = detail::AreaPart(f::kFocusArea, f::kAreaHeight);
inline constexpr Field kFocusW = detail::AreaPart(f::kFocusArea, f::kAreaWidth);
inline constexpr Field kExtraSum[4] = {detail::Sum(f::kExtraSums, 0), detail::Sum(f::kExtraSums, 1),
                                       detail::Sum(f::kExtraSums, 2), detail::Sum(f::kExtraSums, 3)};
inline constexpr Field kExtraY = detail::AreaPart(f::kExtraArea, f::kAreaTop);
inline constexpr Field kExtraX = detail::AreaPart(f::kExtraArea, f::kAreaLeft);
inline constexpr Field kExtraH = detail::AreaPart(f::kExtraArea, f::kAreaHeight);
inline constexpr Field kExtraW = detail::AreaPart(f::kExtraArea, f::kAreaWidth);
inline constexpr Field kFrameCount = detail::Whole(f::kFrameCounter, 4, f::kFrameCounterMask);  // FRMCNT
inline constexpr Field kTransferSecond = detail::Whole(f::kShotCount, 1, 0xFFu);                // TRSCNT second number
inline constexpr Field kTransferFirst = detail::Whole(f::kShotNumber, 1, 0xFFu);                // TRSCNT first number
inline constexpr Field kMc = detail::Whole(f::kMc, 1, f::kMcMask);                              // MC (live frames)
inline constexpr Field kExposureScale = detail::Whole(f::kExposureScale, 4, f::kExposureScaleMask);
}  // namespace foot

// Every field must lie inside its block.
static_assert(head::kExposure2.offset + head::kExposure2.bytes <= kHeaderBytes);
static_assert(foot::kExposureScale.offset + foot::kExposureScale.bytes <= kFooterBytes);

// The field's value in a block (little-endian).
inline uint32_t ReadFrameField(const uint8_t* block, Field f) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < f.bytes; ++i) v |= static_cast<uint32_t>(block[f.offset + i]) << (8 * i);
  return (v >> f.shift) & f.mask;
}

// Stores value (masked) into the field, keeping the other bits of its bytes.
inline void WriteFrameField(uint8_t* block, Field f, uint32_t value) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < f.bytes; ++i) v |= static_cast<uint32_t>(block[f.offset + i]) << (8 * i);
  v = (v & ~(f.mask << f.shift)) | ((value & f.mask) << f.shift);
  for (uint32_t i = 0; i < f.bytes; ++i) block[f.offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A frame size (width x height in pixels).
struct FrameSize {
  uint16_t width;
  uint16_t height;
};

// The sizes a live frame may have.
inline constexpr FrameSize kLiveSizes[] = {{340, 256}, {680, 512}, {1360, 1024}};
// The sizes a still frame may have (690 x 1548 is listed twice, as the head's list has it).
inline constexpr FrameSize kStillSizes[] = {{340, 256},   {680, 512},  {1360, 512}, {690, 1548},
                                            {1380, 774},  {1434, 525}, {1434, 630}, {1360, 1024},
                                            {1380, 3096}, {690, 1548}, {1380, 1548}};

// Bytes per pixel by COL and BIT (the board's GetFrameBytesPerPixel); 0 when the pair gives no
// pixel size. BIT is one bit: a larger value gives no pixel size either.
inline uint32_t BytesPerPixel(uint32_t color, uint32_t sampleSize) {
  if (color > head::kColor.mask || sampleSize > head::kSampleSize.mask) return 0;
  return static_cast<uint32_t>(GetFrameBytesPerPixel(static_cast<int32_t>(color), static_cast<int32_t>(sampleSize)));
}

// The largest frame (header, pixels and footer) of a valid size.
constexpr size_t kLargestFrameBytes =
    kHeaderBytes + 1380u * 3096u * static_cast<size_t>(layout::kMaxFrameBytesPerPixel) + kFooterBytes;

// Result bits of the reader, with the texts of the table log (in the order of this table).
enum : int32_t {
  kFrameHeadMagic = 1,       // header magic wrong
  kFrameVersion = 2,         // version wrong
  kFramePixelSize = 4,       // colour mode and sample size give no pixel size
  kFrameFootMagic = 8,       // footer magic wrong
  kFrameSizeNotListed = 16,  // size not in the list
  kFrameHeadLength = 32,     // header length wrong
  kFrameFootLength = 64,     // footer length wrong
  kFrameLiveStill = 128,     // live and still flags both set or both clear
  kFrameBeyondBuffer = 256,  // the frame the header describes does not fit in the buffer
};

struct ErrorText {
  int32_t bit;
  const char* text;
};
extern ZQ_EXPORT const ErrorText kFrameErrorTexts[9];

}  // namespace zq::driver::frame

// The frame reader: a stateless helper; a caller makes one (or keeps one on its stack) for a frame.
// Thread-safe: any thread may call it; the table log's previous time is the only state, process-
// wide (board thread for live frames, the still completion's thread for still frames).
class ZQ_EXPORT CImageInfo {
 public:
  // Reads and checks the header and footer of the frame at `frame`, of which `frameBytes` bytes
  // are readable, into *info; *errorBits gets the result bits (zq::driver::frame). Returns 1 when
  // the frame is valid (error bits 0) and the averages are computed, else 0 with the fields read so
  // far kept. Nothing outside the frame's two blocks is read, and nothing beyond frameBytes: a
  // header whose size puts the footer past the buffer fails with kFrameBeyondBuffer.
  static int ParseFrameHeaderFooter(const void* frame, size_t frameBytes, CAM_IMAGE_INFO* info, int* errorBits);

  // The white-balance and exposure averages from the footer sums (live frames only; for still
  // frames the averages keep what they held).
  static void CalcFrameAreaAverages(CAM_IMAGE_INFO* info);

  // The two debug logs, written to the current directory while [DEBUG] ImageInfoLog of
  // Veltrane.ini beside the driver library is "DMP" (dump log) or "TEXT" (table log). A file that
  // cannot be opened skips the frame's line silently.
  static void WriteFrameDumpLog(const void* frame, size_t frameBytes);
  static void WriteFrameCsvLog(const void* frame, size_t frameBytes);

  // The first pixel: frame + 4096 when the frame starts with the header magic, else frame.
  static const void* SkipFrameHeader(const void* frame);
  static void* SkipFrameHeader(void* frame);

  // Fill the live (1272 bytes, written whole) or recording (120 bytes) frame-information record
  // from a read CAM_IMAGE_INFO and its delivered size (deliveredWidth, deliveredHeight). Returns
  // false and leaves the record unchanged when BINMD is above 3, COL is not 0, 1, 4 or 5, DIR is
  // above 3, CS is above 1 or BIT is above 1.
  static bool FillLvFrameInfo(const CAM_IMAGE_INFO& info, CAM_LV_FRAME_INFO* record);
  static bool FillRecFrameInfo(const CAM_IMAGE_INFO& info, CAM_FRAME_INFO* record);

  // The texts of the two logs, without the files (what the writers append).
  // Dump text of one frame.
  static std::string FormatFrameDump(const void* frame, size_t frameBytes);
  // One table line (and the error line when a bit is set) for a frame read into info with
  // errorBits; time and interval in milliseconds.
  static std::string FormatFrameCsvLine(const CAM_IMAGE_INFO& info, int errorBits, double timeMs, double intervalMs);
  // The heading line of a new table log.
  static const char* CsvHeading();
};

// Free form of CImageInfo::SkipFrameHeader for pixel code.
ZQ_EXPORT const void* SkipFrameHeader(const void* frame);
ZQ_EXPORT void* SkipFrameHeader(void* frame);

namespace zq::driver::testing {
// Reads the image-information log setting from `iniPath` instead of Veltrane.ini beside the
// driver library; "" restores it. Tests only.
ZQ_EXPORT void SetImageInfoIniPath(const std::string& iniPath);
// Forgets the table log's previous time. Tests only.
ZQ_EXPORT void ResetImageInfoLogClock();
}  // namespace zq::driver::testing
