// The ZQ10's still-capture steps: transfer types, the copy of each part into the capture
// buffer, the resampling of 340 x 256 without binning, masks, progress times and the patch
// processes around a capture.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>

#include "../camera/PartErrors.h"
#include "driver/CameraZQ10.h"
#include "driver/PixelRoutines.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureController.h"
#include "platform/Clock.h"
#include "services/Plugin.h"

namespace {

// Image types of the ZQ10 (transfer table in CameraZQ10.cpp).
constexpr int32_t kType340x256 = 1;
constexpr int32_t kType680x512 = 2;
constexpr int32_t kType1360x512 = 3;
constexpr int32_t kTypeShift2040 = 4;
constexpr int32_t kTypeShift4080 = 5;
// Type 29 is the raw single frame and type 30 the raw pixel-shift frame; the shift selection below
// returns only 4, 5 or 30.
constexpr int32_t kTypeRaw = 29;
constexpr int32_t kTypeRawShift = 30;

// Processing time (ms) a capture adds beyond its exposures, by hardware flag and still binning,
// for the image types of kCorrectTimeTypes. Combinations not listed take 0.
constexpr int32_t kCorrectTimeTypes[7] = {1, 2, 3, 4, 5, 29, 30};
// One row for each pair of hardware flag and still binning. ms[i] is the time for the image type
// kCorrectTimeTypes[i], so both arrays must keep the same order and length.
struct CorrectTimeRow {
  int32_t hardwareFlag;
  int32_t binning;
  int32_t ms[7];
};
// Example: hardware flag 1, binning 0, type 3 gives index 2 of kCorrectTimeTypes and so 400 ms. A
// 0 in a row reads the same as a pair that is not listed.
constexpr CorrectTimeRow kSiaCorrectTimes[] = {
    {0, 0, {0, 360, 450, 1500, 2310, 490, 2710}}, {0, 1, {0, 230, 0, 0, 0, 490, 2710}},
    {0, 2, {150, 0, 0, 0, 0, 490, 2710}},         {1, 0, {0, 270, 400, 1430, 2250, 420, 2640}},
    {1, 1, {0, 190, 0, 0, 0, 420, 2640}},         {1, 2, {120, 0, 0, 0, 0, 420, 2640}},
};

// LUT mode (0 hardware, 1 software) of a still capture: [hardware flag][still binning].
constexpr int8_t kLutModeForSIA[2][4] = {{0, 1, 1, 1}, {0, 0, 0, 0}};

// Shortest exposure the progress estimate assumes, and the frame time added to each (ms).
constexpr double kFrameMs = 1000.0 / 15.0;

// Counts the pixels from one edge to the other, both edges included, whatever their order: (10, 3)
// and (3, 10) both give 8.
int32_t RegionExtent(int32_t a, int32_t b) { return (a >= b ? a - b : b - a) + 1; }

}  // namespace

// --- Transfer types -------------------------------------------------------------------------

int CCameraZQ10::SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) {
  if (type == nullptr) return 0;
  int32_t chosen = 0;
  // CCD type 1 is always raw. CCD type 0 goes by size id: 1 gives 680 x 512; 2, or pre-capture
  // mode 1, gives 1360 x 512; 0 gives 340 x 256 only at binning 2 and 680 x 512 otherwise. Size id
  // 1 is tested first, so it stays 680 x 512 even in pre-capture mode.
  if (m_siaCcdType == 1) {
    chosen = kTypeRaw;
  } else if (m_siaCcdType == 0) {
    if (m_siaSizeId == 1) {
      chosen = kType680x512;
    } else if (m_siaSizeId == 2 || GetSIAPreCaptureModeValue() == 1) {
      chosen = kType1360x512;
    } else if (m_siaSizeId == 0) {
      chosen = m_siaBinning == 2 ? kType340x256 : kType680x512;
    }
  }
  // Any other CCD type or size id leaves the output untouched and returns 0.
  if (chosen == 0) return 0;
  *type = static_cast<tagE_IMAGETYPE>(chosen);
  return 1;
}

int CCameraZQ10::SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) {
  // The pending flag is cleared on every call, even with a null output. It is set again only when
  // a non-raw shift type is chosen, and ConvertSIACopyTrimming reads it to pick the pre-capture
  // conversion.
  m_siaPreCapturePending.store(0);
  if (type == nullptr) return 0;
  if (m_siaCcdType == 2) {
    *type = static_cast<tagE_IMAGETYPE>(kTypeRawShift);
    return 1;
  }
  if (m_siaCcdType == 0 && (m_siaSizeId == 3 || m_siaSizeId == 4)) {
    *type = static_cast<tagE_IMAGETYPE>(m_siaSizeId == 3 ? kTypeShift2040 : kTypeShift4080);
    m_siaPreCapturePending.store(1);
    return 1;
  }
  return 0;
}

int CCameraZQ10::IsSIAShiftImage(tagCAM_SIA_IMAGE_SIZE size, tagCAM_SIA_CCD_IMAGE_TYPE type) {
  // Only CCD type 1 and CCD type 0 with sizes 0 to 2 are single images. Every other pair, CCD type
  // 2 and sizes 3 and 4 among them, counts as a shift image.
  if (type == 1) return 0;
  if (type == 0 && size >= 0 && size <= 2) return 0;
  return 1;
}

// --- Copy, resampling, masks ------------------------------------------------------------------

int CCameraZQ10::DescribeSIACopyFrame(tagE_IMAGETYPE, SIACopyFrame* frame) {
  const unsigned char* dma = SIADMABuffer();
  if (frame == nullptr || dma == nullptr) return 0;
  frame->pixels = dma;
  // The byte count is the smaller of the first frame buffer's size and m_frameBufferBytes. The
  // size check in CopySIAImageData then holds for both.
  frame->bytes = std::min(m_frameBuffers[0].size(), static_cast<size_t>(m_frameBufferBytes));
  frame->part = m_siaPartCounter.load();
  // The tile height is the capture buffer's height, so a column of parts ends where the buffer
  // does. strict stays false, so parts at the right or bottom edge are cut to fit instead of being
  // rejected.
  frame->tileHeight = m_siaDestHeight.load();
  frame->capturedWidth = m_siaWidth;
  frame->capturedHeight = m_siaHeight;
  frame->trim = m_siaTrimming != 0;
  frame->strict = false;
  return 1;
}

// Every transfer type arrives as 4 bytes a pixel.
int32_t CCameraZQ10::SIASourceBytesPerPixel(tagE_IMAGETYPE) { return 4; }

int CCameraZQ10::ConvertSIACopyTrimming(const SIACopyFrame&, tagCAM_RECTANGLE_EX* region) {
  if (m_pCoordinatesConverter == nullptr || region == nullptr) return 0;
  // The pre-capture conversion applies only when pre-capture mode is on and the shift selection
  // has set the pending flag.
  const bool preCaptureImage = GetSIAPreCaptureModeValue() == 1 && m_siaPreCapturePending.load() != 0;
  return preCaptureImage
             ? m_pCoordinatesConverter->ConvertTrimmingRegionForPreCaptureImage(&m_siaTrimmingRegion, region)
             : m_pCoordinatesConverter->ConvertTrimmingRegion(&m_siaTrimmingRegion, region, 0);
}

int CCameraZQ10::CopySIAPixels(tagE_IMAGETYPE, const SIAPixelCopy& c) {
  // One byte a channel copies BGRA32 into RGB24. Otherwise packed 30-bit pixels go into RGB48,
  // moved by m_siaShiftBits.
  if (m_siaBytesAChannel == 1) {
    return CopyTrimmedBGRA32ToRGB24(c.destination, c.pitch, c.x, c.y, c.source, c.sourceWidth, c.sourceX, c.sourceY,
                                    c.width, c.height, c.operation, c.count);
  }
  return CopyTrimmedPacked30ToRGB48(c.destination, c.pitch, c.x, c.y, c.source, c.sourceWidth, c.sourceX, c.sourceY,
                                    c.width, c.height, c.operation, m_siaShiftBits, c.count);
}

int CCameraZQ10::CopySIAImageData(tagE_IMAGETYPE type) {
  auto* buffer = static_cast<unsigned char*>(m_siaCaptureBuffer.load());
  SIACopyFrame frame;
  if (buffer == nullptr || DescribeSIACopyFrame(type, &frame) == 0) return 0;
  const unsigned char* source = frame.pixels;
  const int32_t part = frame.part;
  const int32_t w = GetSIATransSizeXPixel(type);
  const int32_t h = GetSIATransSizeYPixel(type);
  const int32_t destWidth = m_siaDestWidth.load();
  const int32_t destHeight = m_siaDestHeight.load();
  const int32_t sourceBytes = m_siaCcdType != 0 ? 4 : SIASourceBytesPerPixel(type);
  // Parts are numbered from 1. A part whose w x h x bytes-per-pixel exceeds the described frame
  // bytes is refused before any copy.
  if (source == nullptr || part < 1 || w <= 0 || h <= 0 || destWidth <= 0 || destHeight <= 0 || frame.tileHeight <= 0 ||
      sourceBytes <= 0 ||
      static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(sourceBytes) > frame.bytes) {
    return 0;
  }
  // Parts fill the image from top to bottom, then the next column of parts to the right.
  const int64_t offset = static_cast<int64_t>(part - 1) * h;
  // Example: tile height 1024 and h 512. Part 2 has offset 512, so it lands at left 0, top 512.
  // Part 3 has offset 1024, so it lands at left w, top 0.
  const int64_t left = static_cast<int64_t>(w) * (offset / frame.tileHeight);
  const int64_t top = offset % frame.tileHeight;

  if (m_siaCcdType != 0) {
    // Raw parts: 12-bit samples, row by row, cut to the capture buffer.
    const int64_t width = std::min<int64_t>(w, destWidth - left);
    const int64_t height = std::min<int64_t>(h, destHeight - top);
    if (width <= 0 || height <= 0) return 0;
    if (frame.strict && (width < w || height < h)) return 0;
    // Source rows are w x 4 bytes apart, even when width has been cut. Each call converts one row.
    for (int32_t row = 0; row < height; ++row) {
      CopyMono12From32(buffer, static_cast<int32_t>(left), static_cast<int32_t>(top) + row, destWidth,
                       source + static_cast<size_t>(row) * static_cast<size_t>(w) * 4, static_cast<int32_t>(width), 1);
    }
    return 1;
  }

  int32_t op = 0;
  int32_t count = 0;
  // The copy operation and its count come from the accumulate mode and times, the pre-capture mode
  // and the bytes a channel. If none can be chosen, nothing is copied.
  if (DetermineMMXOperationForSIACopy(&op, &count, m_siaAccumulateMode, m_siaAccumulateTimes,
                                      GetSIAPreCaptureModeValue(), m_siaBytesAChannel) == 0) {
    return 0;
  }
  // Without trimming, the whole part goes to its place in the full buffer, whose pitch is the
  // buffer width.
  int32_t srcX = 0;
  int32_t srcY = 0;
  int32_t width = w;
  int32_t height = h;
  int64_t dstX = left;
  int64_t dstY = top;
  int32_t pitch = destWidth;
  int32_t limitWidth = destWidth;
  int32_t limitHeight = destHeight;
  if (frame.trim) {
    tagCAM_RECTANGLE_EX region{};
    if (ConvertSIACopyTrimming(frame, &region) == 0) return 0;
    // The part's rectangle in buffer coordinates. The trimming step narrows the source offset and
    // size to its overlap with the converted region, and a 0 from it ends the copy.
    const tagCAM_RECTANGLE_EX image{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                    static_cast<int32_t>(left + w - 1), static_cast<int32_t>(top + h - 1)};
    if (DetermineCopyRegionForTrimming(&region, &image, &srcX, &srcY, &width, &height) == 0) return 0;
    const int32_t regionWidth = RegionExtent(region.right, region.left);
    const int32_t regionHeight = RegionExtent(region.bottom, region.top);
    // The parts arrive down a column first, so the cursor is driven with the axes swapped: it
    // moves down by each part's height and on to the next column at the region's height.
    int32_t x = 0;
    int32_t y = 0;
    DetermineCopyPositionForTrimming(part, width, height, regionWidth, regionHeight, &x, &y);
    dstX = x;
    dstY = y;
    // With trimming, the destination is a buffer of the region's size: its width is both the pitch
    // and the column limit.
    pitch = limitWidth = regionWidth;
    limitHeight = regionHeight;
  }
  // Never past the capture buffer, never past the part.
  const int64_t copyWidth = std::min<int64_t>({width, limitWidth - dstX, static_cast<int64_t>(w) - srcX});
  const int64_t copyHeight = std::min<int64_t>({height, limitHeight - dstY, static_cast<int64_t>(h) - srcY});
  // A negative position from either step also refuses the copy.
  if (copyWidth <= 0 || copyHeight <= 0 || dstX < 0 || dstY < 0 || srcX < 0 || srcY < 0) return 0;
  if (frame.strict && (copyWidth < width || copyHeight < height)) return 0;
  const SIAPixelCopy copy{
      buffer, pitch, static_cast<int32_t>(dstX),      static_cast<int32_t>(dstY),       source, w,
      srcX,   srcY,  static_cast<int32_t>(copyWidth), static_cast<int32_t>(copyHeight), op,     count};
  return CopySIAPixels(type, copy);
}

tagE_IMAGETYPE CCameraZQ10::ResizeSIAImage(tagE_IMAGETYPE type) {
  // Only size id 0 with a 680 x 512 single transfer is resampled, the case of 340 x 256 without
  // binning 2. Any other case returns the given type unchanged.
  if (m_siaSizeId != 0 || m_siaSingleType.load() != kType680x512) return type;
  unsigned char* frame = SIADMABuffer();
  const int32_t fromWidth = GetSIATransSizeXPixel(static_cast<tagE_IMAGETYPE>(kType680x512));
  const int32_t fromHeight = GetSIATransSizeYPixel(static_cast<tagE_IMAGETYPE>(kType680x512));
  const int32_t toWidth = GetSIATransSizeXPixel(static_cast<tagE_IMAGETYPE>(kType340x256));
  const int32_t toHeight = GetSIATransSizeYPixel(static_cast<tagE_IMAGETYPE>(kType340x256));
  // The DMA buffer must hold the whole 680 x 512 x 4 source. Otherwise the type is returned
  // unresampled.
  if (frame == nullptr || !SIADMABufferHolds(0, static_cast<size_t>(fromWidth) * static_cast<size_t>(fromHeight) * 4)) {
    return type;
  }
  // Shrinking without a change of orientation may work in place.
  ResizeOrient32(frame, toWidth, toHeight, frame, fromWidth, fromHeight, kPixelOrientNone);
  // The returned type makes the later steps use the 340 x 256 geometry.
  return static_cast<tagE_IMAGETYPE>(kType340x256);
}

int CCameraZQ10::MaskTopAndBottomOfSIAImageData(void* pixels, int32_t width, int32_t height, int32_t lines) {
  // Bad arguments still return 1, leaving the pixels as they are.
  if (pixels == nullptr || width <= 0 || height <= 0 || lines <= 0) return 1;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // Lines are capped at the height, so the two bands overlap when lines exceed half the height.
  // Example: width 680 and 4 lines clear 2720 x 4 = 10880 bytes at each end.
  const int32_t masked = std::min(lines, height);
  auto* image = static_cast<unsigned char*>(pixels);
  std::fill_n(image, rowBytes * static_cast<size_t>(masked), 0);
  std::fill_n(image + rowBytes * static_cast<size_t>(height - masked), rowBytes * static_cast<size_t>(masked), 0);
  return 1;
}

// --- Progress ---------------------------------------------------------------------------------

int32_t CCameraZQ10::GetSIACorrectTime(int32_t hardwareFlag, int32_t binning, int32_t imageType) {
  // The first row matching the flag and binning decides the time. A type not in kCorrectTimeTypes,
  // or no matching row, gives 0.
  for (const CorrectTimeRow& row : kSiaCorrectTimes) {
    if (row.hardwareFlag != hardwareFlag || row.binning != binning) continue;
    for (size_t i = 0; i < std::size(kCorrectTimeTypes); ++i) {
      if (kCorrectTimeTypes[i] == imageType) return row.ms[i];
    }
  }
  return 0;
}

tagE_IP_LUT_MODE CCameraZQ10::GetIPLUTModeForSIA(int32_t hardwareFlag, int32_t binning) {
  // A flag outside 0 to 1 or a binning outside 0 to 3 falls back to LUT mode 0, keeping the table
  // index in range.
  if (hardwareFlag < 0 || hardwareFlag > 1 || binning < 0 || binning > 3) return static_cast<tagE_IP_LUT_MODE>(0);
  return static_cast<tagE_IP_LUT_MODE>(kLutModeForSIA[hardwareFlag][binning]);
}

int CCameraZQ10::StartSIACaptureProgressTime() {
  // The exposure is at least one frame time (about 66.7 ms), and one frame time is then added. A
  // 1/2 s shutter gives 500 + 66.7 = 566.7 ms.
  double exposure = kFrameMs;
  tagCAM_RATIONAL shutter{};
  if (m_pExposureController != nullptr && m_pExposureController->GetShutterSpeed(&shutter) != 0 &&
      shutter.denominator != 0) {
    exposure = std::max(exposure, static_cast<double>(shutter.numerator) / shutter.denominator * 1000.0);
  }
  exposure += kFrameMs;
  double delay = 0.0;
  if (GetSIAProgressDelayMs(&delay) == 0) return 0;
  const int32_t shots = m_siaAccumulateMode != 0 ? m_siaAccumulateTimes : 1;
  double expected = 0.0;
  if (IsSIAShiftImage(static_cast<tagCAM_SIA_IMAGE_SIZE>(m_siaSizeId),
                      static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(m_siaCcdType)) != 0) {
    // A shift capture counts nine exposures and two more frame times, using the binning-0 row and
    // the shift type. Every capture is multiplied by the number of accumulated shots.
    expected =
        (GetSIACorrectTime(m_hardwareFlag, 0, m_siaShiftType.load()) + 9.0 * exposure + 2.0 * kFrameMs + delay) * shots;
  } else {
    // Example: hardware flag 0, binning 0, type 2, a 1/2 s shutter and one shot give 360 + 566.7 =
    // 926.7, rounded to 927 ms.
    expected = (GetSIACorrectTime(m_hardwareFlag, m_siaBinning, m_siaSingleType.load()) + exposure + delay) * shots;
  }
  zq::platform::MutexLock lock(m_siaProgressMutex);
  m_siaProgress.expected = std::llround(expected);
  m_siaProgress.shots = shots;
  m_siaProgress.highest = 0;
  // Start and end take the same tick, and the highest progress is reset, under the progress mutex.
  m_siaProgress.start = m_siaProgress.end = zq::platform::GetTickCount();
  return 1;
}

int CCameraZQ10::GetSIAProgressDelayMs(double* ms) {
  // This model adds no delay: the output is set to 0 and the call always succeeds.
  if (ms != nullptr) *ms = 0.0;
  return 1;
}

// --- Patch processes, plug-in record, stop wait ----------------------------------------------

int CCameraZQ10::ExecSIAPatchProcessInCaptureStart() {
  // The LUT mode is changed before the exposure adjustment mode is read.
  if (ChangeIPLUTMode(GetIPLUTModeForSIA(m_hardwareFlag, m_siaBinning), 0) == 0) return 0;
  if (m_pExposureController == nullptr) return CopyExposureError();
  tagE_EXP_ADJUSTMENT_MODE adjustment{};
  if (m_pExposureController->GetAdjustmentMode(&adjustment) == 0) return CopyExposureError();
  // The adjustment mode is stored before it is changed. Mode 2 is then switched to mode 1 for the
  // capture.
  m_siaExpAdjustmentState.store(adjustment);
  if (adjustment == 2 && ChangeEXPAdjustmentState(static_cast<tagE_EXP_ADJUSTMENT_MODE>(1), 1) == 0) return 0;
  // A missing black balancer takes the same error path as a failed correction.
  if (m_pBlackBalancer == nullptr ||
      m_pBlackBalancer->CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(1)) == 0) {
    return CopyPartError(*this, m_pBlackBalancer.get());
  }
  return 1;
}

// Waits a fixed 50 ms.
void CCameraZQ10::SIAStopWait() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

int CCameraZQ10::PluginGetSIAImageInfo(PLUGIN_IMAGE& image) {
  // When the size cannot be filled, the call still returns 1 and leaves the rest of the image
  // record unset.
  if (!FillPluginSIAImageSize(image)) return 1;
  const int32_t width = static_cast<int32_t>(image.width);
  image.channels = 3;
  if (m_siaCcdType == 0 && m_siaBytesAChannel != 1) {
    image.bytesPerChannel = 2;
    image.bits = 16;
    // Three 16-bit channels give 6 bytes a pixel, and the stride is rounded up to a multiple of 4:
    // width 1361 gives 8166, then 8168.
    image.stride = static_cast<uint32_t>((6 * static_cast<int64_t>(width) + 3) / 4 * 4);
  } else {
    image.bytesPerChannel = 1;
    image.bits = 8;
    // Three 8-bit channels give 3 bytes a pixel: width 1361 gives 4083, rounded up to 4084.
    image.stride = static_cast<uint32_t>((3 * static_cast<int64_t>(width) + 3) / 4 * 4);
  }
  return 1;
}
