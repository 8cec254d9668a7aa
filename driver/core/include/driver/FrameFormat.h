#pragma once
// The frame format of the header-carrying camera heads, and the frame reader.
//
// A frame in the DMA buffer is a 4096-byte header ("HEAD" block), the pixels (width x height x
// bytes per pixel), then a 4096-byte footer ("FOOT" block). The header tells how the frame was
// taken; the footer carries the sums of the head's evaluation circuits and the frame and transfer
// counters. All multi-byte fields are little-endian.
//
// The layout below is the one description of the blocks: the reader takes every field from it and
// a writer of simulated frames lays its fields out with WriteFrameField. Each field is a value of
// `bytes` bytes at `offset`, shifted right by `shift` and masked with `mask`.
//
// Thread-safe: the layout is constant; the reader keeps no state (see CImageInfo).
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/CamTypes.h"
#include "platform/Export.h"

namespace zq::driver::frame {

struct Field {
  uint16_t offset;
  uint8_t bytes;
  uint8_t shift;
  uint32_t mask;
};

constexpr size_t kBlockBytes = 4096;  // header and footer, each
constexpr uint32_t kHeadMagic = 0x48454144u;  // the bytes 'D' 'A' 'E' 'H'
constexpr uint32_t kFootMagic = 0x464F4F54u;  // the bytes 'T' 'O' 'O' 'F'
constexpr uint32_t kBlockLength = 4096;       // HEADL and FOOTL
constexpr uint32_t kFormatVersion = 49;       // '1'

// Header fields (offsets from the start of the frame).
namespace head {
inline constexpr Field kId{0, 4, 0, 0xFFFFFFFFu};      // HEADID
inline constexpr Field kLength{4, 2, 0, 0xFFFFu};      // HEADL
inline constexpr Field kVersion{6, 1, 0, 0xFFu};       // VER
inline constexpr Field kLive{8, 1, 0, 0x1u};           // LV
inline constexpr Field kStill{8, 1, 1, 0x1u};          // ST (exactly one of LV and ST is set)
inline constexpr Field kBinning{9, 1, 0, 0x3u};        // BINMD
inline constexpr Field kColor{10, 1, 0, 0x7u};         // COL
inline constexpr Field kDirection{11, 1, 0, 0x3u};     // DIR
inline constexpr Field kDefect{11, 1, 2, 0x1u};        // DEF
inline constexpr Field kSampleSize{12, 1, 0, 0x1u};    // BIT: 0 one byte, 1 two bytes
inline constexpr Field kCs{13, 1, 0, 0x1u};            // CS
inline constexpr Field kWidth{16, 2, 0, 0xFFFFu};      // SZW
inline constexpr Field kHeight{20, 2, 0, 0xFFFFu};     // SZH
inline constexpr Field kExposure1{36, 2, 0, 0xFFFFu};  // MEEXP1
inline constexpr Field kExposure2{40, 2, 0, 0xFFFFu};  // MEEXP2
}  // namespace head

// Footer fields (offsets from the start of the footer). Areas are 11-bit values stored top, left,
// height, width.
namespace foot {
inline constexpr Field kId{0, 4, 0, 0xFFFFFFFFu};            // FOOTID
inline constexpr Field kLength{4, 2, 0, 0xFFFFu};            // FOOTL
inline constexpr Field kRedFactor{8, 2, 0, 0xFFFFu};         // white-balance red factor, 1/128
inline constexpr Field kBlueFactor{10, 2, 0, 0xFFFFu};       // white-balance blue factor, 1/128
inline constexpr Field kFocusScale{12, 4, 0, 0x1FFFFFu};     // bits 0-20
inline constexpr Field kAeSum[4] = {{16, 4, 0, 0xFFFFFFFFu},  // AER
                                    {20, 4, 0, 0xFFFFFFFFu},  // AEGR
                                    {24, 4, 0, 0xFFFFFFFFu},  // AEGB
                                    {28, 4, 0, 0xFFFFFFFFu}}; // AEB
inline constexpr Field kAeY{32, 2, 0, 0x7FFu};
inline constexpr Field kAeX{34, 2, 0, 0x7FFu};
inline constexpr Field kAeH{36, 2, 0, 0x7FFu};
inline constexpr Field kAeW{38, 2, 0, 0x7FFu};
inline constexpr Field kWbSum[4] = {{40, 4, 0, 0xFFFFFFFFu},  // WBR
                                    {44, 4, 0, 0xFFFFFFFFu},  // WBGR
                                    {48, 4, 0, 0xFFFFFFFFu},  // WBGB
                                    {52, 4, 0, 0xFFFFFFFFu}}; // WBB
inline constexpr Field kWbY{56, 2, 0, 0x7FFu};
inline constexpr Field kWbX{58, 2, 0, 0x7FFu};
inline constexpr Field kWbH{60, 2, 0, 0x7FFu};
inline constexpr Field kWbW{62, 2, 0, 0x7FFu};
inline constexpr Field kFocusSum{64, 4, 0, 0xFFFFFFFFu};     // FCS
inline constexpr Field kFocusY{68, 2, 0, 0x7FFu};
inline constexpr Field kFocusX{70, 2, 0, 0x7FFu};
inline constexpr Field kFocusH{72, 2, 0, 0x7FFu};
inline constexpr Field kFocusW{74, 2, 0, 0x7FFu};
inline constexpr Field kExtraSum[4] = {{76, 4, 0, 0xFFFFFFFFu},
                                       {80, 4, 0, 0xFFFFFFFFu},
                                       {84, 4, 0, 0xFFFFFFFFu},
                                       {88, 4, 0, 0xFFFFFFFFu}};
inline constexpr Field kExtraY{92, 2, 0, 0x7FFu};
inline constexpr Field kExtraX{94, 2, 0, 0x7FFu};
inline constexpr Field kExtraH{96, 2, 0, 0x7FFu};
inline constexpr Field kExtraW{98, 2, 0, 0x7FFu};
inline constexpr Field kFrameCount{100, 4, 0, 0x7FFFFu};     // FRMCNT, bits 0-18
inline constexpr Field kTransferSecond{104, 1, 0, 0xFFu};    // TRSCNT second number
inline constexpr Field kTransferFirst{106, 1, 0, 0xFFu};     // TRSCNT first number
inline constexpr Field kMc{108, 1, 0, 0x1u};                 // MC (live frames)
inline constexpr Field kExposureScale{112, 4, 0, 0x3FFFFFu}; // bits 0-21
}  // namespace foot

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
inline constexpr FrameSize kStillSizes[] = {{340, 256},  {680, 512},  {1360, 512}, {690, 1548},
                                            {1380, 774}, {1434, 525}, {1434, 630}, {1360, 1024},
                                            {1380, 3096}, {690, 1548}, {1380, 1548}};

// Bytes per pixel by COL (0 to 7) and BIT (0, 1); 0 means the combination gives no pixel size.
inline constexpr uint8_t kBytesPerPixel[8][2] = {{4, 4}, {1, 2}, {0, 0}, {0, 0},
                                                 {2, 2}, {1, 2}, {0, 0}, {0, 0}};

inline uint32_t BytesPerPixel(uint32_t color, uint32_t sampleSize) {
  return color < 8 && sampleSize < 2 ? kBytesPerPixel[color][sampleSize] : 0;
}

// The largest frame (header, pixels and footer) of a valid size.
constexpr size_t kLargestFrameBytes = kBlockBytes + 1380u * 3096u * 4u + kBlockBytes;

// Result bits of the reader, with the texts of the table log (in the order of this table).
enum : int32_t {
  kFrameHeadMagic = 1,        // header magic wrong
  kFrameVersion = 2,          // version wrong
  kFramePixelSize = 4,        // colour mode and sample size give no pixel size
  kFrameFootMagic = 8,        // footer magic wrong
  kFrameSizeNotListed = 16,   // size not in the list
  kFrameHeadLength = 32,      // header length wrong
  kFrameFootLength = 64,      // footer length wrong
  kFrameLiveStill = 128,      // live and still flags both set or both clear
  kFrameBeyondBuffer = 256,   // the frame the header describes does not fit in the buffer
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
  static std::string FormatFrameCsvLine(const CAM_IMAGE_INFO& info, int errorBits, double timeMs,
                                        double intervalMs);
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
