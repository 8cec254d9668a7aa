#pragma once
// The ZQ20's live and recorded frames as plain arithmetic: the grey value of a monochrome sample,
// the mask lines of a live frame, the four copies of a transferred frame into the application's
// buffer, the frame-information records, and the recording's bit rate, frame rate and rectangle
// scaling. The camera (CameraZQ20LiveView.cpp, CameraZQ20Recording.cpp) gathers the inputs from
// its active sensor channel and calls these; tests and benchmarks call them with crafted frames.
//
// Threads: no state and no locks. The frame copy runs on the board's event thread; the records
// on the task and delivery threads; the caller owns every buffer it hands over.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/CamTypes.h"
#include "platform/Export.h"
#include "platform/Types.h"

namespace zq::cif3 {

// --- Grey value of a monochrome sample ---
// The monochrome sensor delivers 14 significant bits scaled to 16 (grey g arrives as g x 64): the
// 8-bit grey value is v >> 6, and every sample from 16320 on is white. The live view and the
// monochrome still copy share this kernel.
constexpr uint32_t kGreyWhiteFrom = 16320;
// (v >> 6 reaches 255 exactly from 16320 on: the limit is a minimum, which vectorises.)
constexpr uint8_t GreyOfSample(uint16_t v) {
  const uint32_t g = static_cast<uint32_t>(v) >> 6;
  return static_cast<uint8_t>(g < 255u ? g : 255u);
}

// count samples to count 32-bit pixels (g, g, g, 0).
inline void GreySamplesToBGRA32(const uint16_t* samples, uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t g = GreyOfSample(samples[i]);
    const uint32_t pixel = g * 0x010101u;
    std::memcpy(pixels + 4 * i, &pixel, 4);
  }
}

// --- Mask lines ---
// Lines masked at the top and at the bottom of a live frame for the live-view and still binnings
// (0 for a pair outside 0..2).
ZQ_EXPORT int32_t Zq20MaskLineCount(int32_t lvBinning, int32_t stillBinning);
// The nominal line count of a live transfer type for the ROI rule (0 for a type without one).
ZQ_EXPORT int32_t Zq20MaskFrameLines(int32_t imageType);

struct Zq20MaskRows {
  int32_t top = 0;
  int32_t bottom = 0;
};
// The rows to blank of an image of imageHeight rows: m at both ends; with a ROI (top line y,
// height h) only the part of each band the ROI reaches. Top and bottom together never exceed the
// image height.
ZQ_EXPORT Zq20MaskRows Zq20LiveMaskRows(int32_t m, bool roi, int32_t roiTop, int32_t roiHeight, int32_t imageType,
                                        int32_t imageHeight);

// --- Frame copy ---
// A source rectangle as position and size.
struct Zq20SourceRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct Zq20LiveFrame {
  uint8_t* pixels = nullptr;  // the transferred pixels (after the header); reordered in place
  int32_t transferWidth = 0;  // pixels (colour) or samples (monochrome) a row
  int32_t transferHeight = 0;
  Zq20SourceRect source;
  bool colourSensor = true;
  int32_t bytesAChannel = 1;
  int32_t shiftBits = 0;    // 16-bit output: left by s when positive, right by -s otherwise
  int32_t orientation = 0;  // pixel-routine code (0, 10, 11, 12)
  Zq20MaskRows mask;
};

// Images a copy needs beside the frame, kept from frame to frame (they grow, never shrink).
struct Zq20CopyScratch {
  std::vector<uint8_t> image;    // the grey w x h image in 32-bit pixels
  std::vector<uint8_t> resized;  // colour 16-bit: the 32-bit image at the destination size
};

enum class Zq20CopyResult { kCopied, kOutsideTransfer, kFailed };

// Whether the rectangle lies in a transfer of width x height.
ZQ_EXPORT bool Zq20SourceInsideTransfer(const Zq20SourceRect& source, int32_t width, int32_t height);

// The four copies into a destination of destWidth x destHeight (32-bit pixels for 1 byte a
// channel; RGB48 for colour and 16-bit samples for monochrome at 2 bytes): the source rectangle,
// its mask rows blanked, resized and oriented. A rectangle outside the transfer reads nothing.
// kFailed for a bytes-a-channel other than 1 and 2, a scratch image that cannot grow, or a
// routine that refuses (an orientation it does not know).
ZQ_EXPORT Zq20CopyResult Zq20CopyLiveFrame(const Zq20LiveFrame& frame, uint8_t* destination, int32_t destWidth,
                                           int32_t destHeight, Zq20CopyScratch& scratch);

// --- Frame-information records ---
// The ZQ13's records take the same fields from its image information.
// The fields a live and a recorded frame's record take alike from the frame's image information:
// size (0, 4), colour mode (12), shutter (24, 28), exposure averages and area (32-56), white-balance
// area (72-84), focus area (92-104), byte 28 (116).
ZQ_EXPORT void Zq20FillCommonRecord(CAM_FRAME_INFO& record, const CAM_IMAGE_INFO_V2& info, int32_t colourMode);
// The live record's own fields from the image information: white-balance averages (60-68), focus
// value (88; rounded, 0 without an area), frame count (108), 120, the trailer table (124) and the
// black-balance averages, area and the three sums (1148-1271).
ZQ_EXPORT void Zq20FillLiveRecord(CAM_LV_FRAME_INFO& record, const CAM_IMAGE_INFO_V2& info);
// The focus value of the live record: sum x gain / (w x h x 128), rounded up from half the
// divisor; 0 for a zero divisor.
ZQ_EXPORT int32_t Zq20FocusValue(const CAM_IMAGE_INFO_V2& info);

// --- Recording arithmetic ---
// The frame rate of a recording binning (0, 1, 2: 15, 29, 57); false for another binning.
ZQ_EXPORT bool Zq20RecordFrameRate(int32_t binning, uint32_t* rate);
// A configured MPEG bit rate scaled from 1360 x 1024 to the recording size and held to
// 100,000 .. 30,000,000; 0 stays 0.
ZQ_EXPORT uint32_t Zq20RecordBitRate(uint32_t configured, int32_t width, int32_t height);
// An inclusive rectangle scaled from a width to another by their integer ratio (unchanged for
// equal or non-positive widths).
ZQ_EXPORT void Zq20ScaleRecordRect(tagRECT& rect, int32_t fromWidth, int32_t toWidth);

}  // namespace zq::cif3
