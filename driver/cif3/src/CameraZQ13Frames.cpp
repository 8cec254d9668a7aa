// CCameraZQ13: the image types and their transfer geometry, the choice of image type and copy
// size, the LUT-mode and timing tables, the live decode and 16-bit copy, the live-view start
// hook, the information records of live and recorded frames, and the resampling of a still.
//
// Threads: the geometry and choices on whichever thread starts or continues a transfer (under
// the live-view or still mutex); the decode and copy on the board event thread inside the live
// copy; the records on the task and delivery threads.
#include <algorithm>
#include <cstring>
#include <new>

#include "Cif3Internal.h"
#include "cif3/CameraZQ13.h"
#include "cif3/Zq20LiveFrames.h"
#include "driver/PixelRoutines.h"
#include "parts/BlackBalancer.h"
#include "parts/ExposureController.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/ROIController.h"
#include "parts/WhiteBalancer.h"

namespace {

// Image types: 32-bit transfer words a line, lines, pixels one word carries.
struct ImageTypeRow {
  int32_t type;
  int32_t words;
  int32_t lines;
  int32_t pixelsPerWord;
};
constexpr ImageTypeRow kImageTypes[] = {
    {1, 800, 600, 1},    // colour, binned, one byte a channel
    {2, 1600, 1200, 1},  // colour, full size, one byte a channel
    {7, 800, 600, 1},    // colour, binned, two bytes a channel
    {8, 1600, 1200, 1},  // colour, full size, two bytes a channel
    {18, 200, 600, 4},   // grey 8-bit, binned
    {19, 400, 1200, 4},  // grey 8-bit, full size
    {24, 400, 600, 2},   // grey 16-bit, binned
    {25, 800, 1200, 2},  // grey 16-bit, full size
    {31, 844, 1248, 2},  // raw sensor frame, full
    {32, 422, 624, 2},   // raw sensor frame, binned
    {33, 844, 624, 2},   // raw sensor frame with binned lines
};

const ImageTypeRow* FindImageType(int32_t type) {
  for (const ImageTypeRow& row : kImageTypes) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

bool IsRawType(int32_t type) { return type >= 31 && type <= 33; }

// Still correction times (ms) by still binning for image types 2, 19 and 25, and for 29.
constexpr double kCorrectTimeColour[2] = {270.0, 190.0};
constexpr double kCorrectTime29 = 420.0;

// Development buffer bytes by shift mode (binning 0; a binned single shot has its own size).
constexpr uint32_t kDevelopSingle = 1688u * 1248u * 2u;
constexpr uint32_t kDevelopSingleBinned = 844u * 624u * 2u;
constexpr uint32_t kDevelopNine = 5064u * 3744u * 2u;
constexpr uint32_t kDevelopFour = 1688u * 3744u * 2u;
constexpr uint32_t kDevelopThirtySix = 5064u * 11232u * 2u;

// Live-view exposure modes that take LUT mode 1 on the generation's hardware (version 1).
bool LutModeOneForLV(int32_t expMode) { return expMode == 2 || expMode == 5 || expMode == 6 || expMode == 8; }

}  // namespace

// --- Geometry -----------------------------------------------------------------------------------

int CCameraZQ13::GetImageTypeGeometry(int32_t imageType, TransData* data) {
  const ImageTypeRow* row = FindImageType(imageType);
  if (row == nullptr || data == nullptr) return 0;
  data->words = row->words;
  data->lines = row->lines;
  data->packetBytes = static_cast<uint32_t>(row->words) * static_cast<uint32_t>(row->lines) * 4u + kBlockBytes;
  data->transfers = 1;
  return 1;
}

int32_t CCameraZQ13::GetTransPixelsPerWord(int32_t imageType) {
  const ImageTypeRow* row = FindImageType(imageType);
  return row != nullptr ? row->pixelsPerWord : 0;
}

CCameraZQCIF3::TransData CCameraZQ13::GetSIATransData(int32_t imageType) {
  TransData data;
  GetImageTypeGeometry(imageType, &data);
  return data;
}

CCameraZQCIF3::TransData CCameraZQ13::GetLvTransData(int32_t imageType) {
  TransData data;
  if (GetImageTypeGeometry(imageType, &data) == 0 || IsRawType(imageType)) return data;
  if (m_roiController == nullptr || m_roiController->IsROIActive() == 0) return data;
  // With an ROI the head sends only the lines of its window.
  tagCAM_RECTANGLE_EX window{};
  if (m_roiController->GetROIForImageType(&window, imageType) == 0) return data;
  const int32_t lines = std::abs((window.bottom + 1) - window.top);
  if (lines <= 0 || lines > data.lines) return data;
  data.lines = lines;
  data.packetBytes = static_cast<uint32_t>(data.words) * static_cast<uint32_t>(lines) * 4u + kBlockBytes;
  return data;
}

tagE_IP_LUT_MODE CCameraZQ13::GetIPLUTModeForLV(int32_t hardwareFlag, int32_t binning, int32_t expMode) {
  if (hardwareFlag == 0 && binning >= 1 && binning <= 3) {
    return static_cast<tagE_IP_LUT_MODE>(expMode >= 0 && expMode <= 8 ? 1 : 0);
  }
  return static_cast<tagE_IP_LUT_MODE>(LutModeOneForLV(expMode) ? 1 : 0);
}

tagE_IP_LUT_MODE CCameraZQ13::GetIPLUTModeForSIA(int32_t hardwareFlag, int32_t binning) {
  return static_cast<tagE_IP_LUT_MODE>(hardwareFlag == 0 && binning >= 1 && binning <= 3 ? 1 : 0);
}

int32_t CCameraZQ13::GetSIACorrectTime(int32_t, int32_t binning, int32_t imageType) {
  if (binning != 0 && binning != 1) return 0;
  if (imageType == 2 || imageType == 19 || imageType == 25) return static_cast<int32_t>(kCorrectTimeColour[binning]);
  if (imageType == 29) return static_cast<int32_t>(kCorrectTime29);
  return 0;
}

uint32_t CCameraZQ13::GetSIADevelopBufferSize() {
  switch (m_siaShiftMode) {
    case 0:
      return m_siaBinning == 0 ? kDevelopSingle : (m_siaBinning == 1 ? kDevelopSingleBinned : 0);
    case 1:
      return kDevelopNine;
    case 2:
    case 4:
      return kDevelopFour;
    case 3:
      return kDevelopThirtySix;
    default:
      return 0;
  }
}

// --- Image-type choice and copy sizes -----------------------------------------------------------

int CCameraZQ13::SelectLVImageTypeID(tagE_IMAGETYPE* type) {
  if (type == nullptr) return 0;
  if (m_lvCcdType == 1) {
    *type = static_cast<tagE_IMAGETYPE>(m_lvBinning == 1 ? 32 : 31);
    return 1;
  }
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  int32_t colour = m_colorMode;
  if ((colour == 1 || colour == 5) && (halation != 0 || noiseReduction != 0)) colour = 0;
  if (m_lvBinning != 0 && m_lvBinning != 1) return 0;
  const bool two = m_lvBytesAChannel == 2;
  const bool binned = m_lvBinning == 1;
  if (colour == 0) {
    *type = static_cast<tagE_IMAGETYPE>(binned ? (two ? 7 : 1) : (two ? 8 : 2));
  } else if (colour == 1 || colour == 5) {
    *type = static_cast<tagE_IMAGETYPE>(binned ? (two ? 24 : 18) : (two ? 25 : 19));
  }
  return 1;
}

int CCameraZQ13::SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) {
  if (type == nullptr) return 0;
  const int32_t ccd = m_siaCcdType;
  if (ccd == 1 || ccd == 7 || ccd == 8) {
    *type = static_cast<tagE_IMAGETYPE>(m_siaBinning == 0 ? 31 : (ccd == 1 ? 32 : 33));
    return 1;
  }
  if (ccd != 0 || (m_siaBinning != 0 && m_siaBinning != 1)) return 0;
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  int32_t colour = m_colorMode;
  if ((colour == 1 || colour == 5) && (halation != 0 || noiseReduction != 0) && m_siaBytesAChannel == 1) colour = 0;
  const bool two = m_siaBytesAChannel == 2;
  const bool binned = m_siaBinning == 1;
  if (colour == 0) {
    *type = static_cast<tagE_IMAGETYPE>(binned ? (two ? 32 : 1) : (two ? 31 : 2));
  } else if (colour == 1 || colour == 5) {
    *type = static_cast<tagE_IMAGETYPE>(binned ? (two ? 32 : 18) : (two ? 31 : 19));
  } else {
    return 0;
  }
  return 1;
}

int CCameraZQ13::SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) {
  if (type == nullptr || m_siaShiftMode < 1 || m_siaShiftMode > 4) return 0;
  *type = static_cast<tagE_IMAGETYPE>(31);
  return 1;
}

int CCameraZQ13::DetermineLVDestinationSizeForCopy(int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return 0;
  if (m_lvCcdType == 1) {
    *width = m_lvBinning != 0 ? kRawWidth / 2 : kRawWidth;
    *height = m_lvBinning != 0 ? kRawHeight / 2 : kRawHeight;
    return 1;
  }
  tagCAM_RECTANGLE_EX roi{};
  if (m_roiController != nullptr && m_roiController->IsROIActive() != 0 &&
      m_roiController->GetROI(1, &roi, nullptr) != 0) {
    *width = roi.right - roi.left + 1;
    *height = roi.bottom - roi.top + 1;
    return 1;
  }
  *width = m_lvWidth;
  *height = m_lvHeight;
  return 1;
}

int CCameraZQ13::DetermineSIADestinationSizeForCopyZQ13(int32_t* width, int32_t* height) const {
  if (width == nullptr || height == nullptr) return 0;
  const int32_t ccd = m_siaCcdType;
  if (ccd == 0) {
    *width = m_siaWidth;
    *height = m_siaHeight;
    return 1;
  }
  switch (m_siaShiftMode) {
    case 0:
      *width = m_siaBinning != 0 ? (ccd == 1 ? kRawWidth / 2 : kRawWidth) : kRawWidth;
      *height = m_siaBinning != 0 ? kRawHeight / 2 : kRawHeight;
      return 1;
    case 1:
      *width = 5064;
      *height = 3744;
      return 1;
    case 2:
    case 4:
      *width = 1688;
      *height = ccd == 8 ? 4992 : 3744;
      return 1;
    case 3:
      *width = 5064;
      *height = ccd == 8 ? 14976 : 11232;
      return 1;
    default:
      return 0;
  }
}

void CCameraZQ13::GetSIAStillDestinationSize(int32_t* width, int32_t* height) {
  if (DetermineSIADestinationSizeForCopyZQ13(width, height) == 0)
    CCameraZQCIF3::GetSIAStillDestinationSize(width, height);
}

// --- Live frames --------------------------------------------------------------------------------

int CCameraZQ13::DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height) {
  if (buffer == nullptr || width <= 0 || height <= 0) return 0;
  const int32_t type = m_lvImageType;
  if (type == 18 || type == 19) return ExpandGray8ToBGRA32(buffer, width, height);
  if ((type == 24 || type == 25) && m_color8 == 0) {
    // The shift is applied as the samples are copied out (CopyLVSubImage): one pass, not two.
    m_pendingShift16 = m_lvShiftBits16 & 31;
  }
  return 1;
}

namespace {

// Not under ThreadSanitizer: the clone resolver of a library-local function runs while the
// library is relocated, before the sanitizer's runtime is ready, and crashes there.
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__)) && !defined(__SANITIZE_THREAD__)
#define ZQ13_SHIFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZQ13_SHIFT_CLONES
#endif

// Shifts count 16-bit samples left by shift bits (modulo 16 bits), from source into destination
// (which may be the source). Every live frame of 16-bit grey goes through here: the samples are
// shifted as 16-bit lanes (the plain loop widens each to 32 bits and back), built for the
// baseline and for AVX2.
ZQ13_SHIFT_CLONES void ShiftSamples(uint16_t* destination, const uint16_t* source, size_t count, int32_t shift) {
  if (shift >= 16) {
    std::fill(destination, destination + count, uint16_t{0});
    return;
  }
  using Lanes = uint16_t __attribute__((vector_size(32)));
  constexpr size_t kLanes = sizeof(Lanes) / sizeof(uint16_t);
  const auto bits = static_cast<uint16_t>(shift);
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    Lanes lanes;
    std::memcpy(&lanes, source + i, sizeof(lanes));
    lanes = lanes << bits;
    std::memcpy(destination + i, &lanes, sizeof(lanes));
  }
  for (; i < count; ++i) destination[i] = static_cast<uint16_t>(source[i] << shift);
}

#undef ZQ13_SHIFT_CLONES

}  // namespace

int CCameraZQ13::CopyLVSubImage(uint16_t* destination, int32_t destWidth, int32_t destHeight, const uint16_t* source,
                                int32_t sourceWidth, int32_t sourceHeight, int32_t roiLeft, int32_t roiTop,
                                int32_t roiWidth, int32_t roiHeight, int32_t orientation, int32_t shift) {
  if (m_color8 == 0) {
    const int32_t pending = m_pendingShift16;
    m_pendingShift16 = 0;
    // The samples to resample: the whole frame, the ROI's whole lines in place, or the ROI's
    // rows copied out as they are.
    const uint16_t* from = source;
    int32_t fromWidth = sourceWidth;
    int32_t fromHeight = sourceHeight;
    if (roiWidth != 0 && roiHeight != 0) {
      fromWidth = roiWidth;
      fromHeight = roiHeight;
      if (roiLeft == 0 && roiWidth == sourceWidth) {
        from = source + static_cast<size_t>(roiTop) * static_cast<size_t>(sourceWidth);
      } else {
        const size_t bytes = static_cast<size_t>(roiWidth) * static_cast<size_t>(roiHeight) * 2;
        try {
          if (m_lvRoiBlock.size() < bytes) m_lvRoiBlock.resize(bytes);
        } catch (const std::bad_alloc&) {
          return 0;
        }
        CopyTrimmedBytes(m_lvRoiBlock.data(), roiWidth * 2, 0, 0, source, sourceWidth * 2, roiLeft * 2, roiTop,
                         roiWidth * 2, roiHeight, kPixelOpStore, 0);
        from = reinterpret_cast<const uint16_t*>(m_lvRoiBlock.data());
      }
    }
    if (pending != 0 && fromWidth == destWidth && fromHeight == destHeight && orientation == kPixelOrientNone) {
      ShiftSamples(destination, from, static_cast<size_t>(fromWidth) * static_cast<size_t>(fromHeight), pending);
      return 1;
    }
    if (ResizeOrient16(destination, destWidth, destHeight, from, fromWidth, fromHeight, orientation) == 0) return 0;
    // Resampling moves samples without changing them: shifting afterwards is shifting first.
    if (pending != 0) {
      ShiftSamples(destination, destination, static_cast<size_t>(destWidth) * static_cast<size_t>(destHeight), pending);
    }
    return 1;
  }
  // Colour mode 8: the grey samples become an RGB48 picture first.
  const bool sub = roiWidth != 0 && roiHeight != 0;
  const int32_t w = sub ? roiWidth : sourceWidth;
  const int32_t h = sub ? roiHeight : sourceHeight;
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 6;
  try {
    if (m_colorBlock.size() < bytes) m_colorBlock.resize(bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  CopyTrimmedMono10ToRGB48(m_colorBlock.data(), w, 0, 0, source, sourceWidth, sub ? roiLeft : 0, sub ? roiTop : 0, w, h,
                           kPixelOpStore, shift, 0);
  return ResizeOrient48(destination, destWidth, destHeight, m_colorBlock.data(), w, h, orientation);
}

int CCameraZQ13::ExecLVPatchProcessInMovieStart() {
  tagCAM_EXP_MODE expMode{};
  if (m_pExposureController != nullptr && m_pExposureController->GetMode(1, &expMode) == 0) {
    return PartFailed(m_pExposureController.get());
  }
  if (ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, m_lvBinning, expMode), 0) == 0) return 0;
  if (m_pBlackBalancer != nullptr &&
      m_pBlackBalancer->CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(0)) == 0) {
    return PartFailed(m_pBlackBalancer.get());
  }
  if (m_pExposureController != nullptr && m_pExposureController->ResetExposedStatus() == 0) {
    return PartFailed(m_pExposureController.get());
  }
  return 1;
}

// --- Information records ------------------------------------------------------------------------

// The records share the ZQ20's fields from the image information; the ZQ13 adds the binning, the
// orientation, the colour space and the bytes a channel.
void CCameraZQ13::FillCommonInformation(CAM_FRAME_INFO& record, int32_t binning, int32_t colour) {
  zq::cif3::Zq20FillCommonRecord(record, m_imageInfoV2, colour);
  record.binningMode = binning;
  if (m_pImageProcessor != nullptr) {
    tagCAM_IP_ORIENTATION orientation{};
    int32_t mount = 0;
    if (m_pImageProcessor->GetOrientation(1, &orientation, &mount) != 0) record.orientation = orientation;
    tagCAM_IP_COLOR_SPACE_MODE space{};
    if (m_pImageProcessor->GetColorSpace(&space) != 0) record.cs = space;
  }
  record.bytesPerSample = m_lvBytesAChannel;
}

int CCameraZQ13::SetLvInformation() {
  FillCommonInformation(m_lvRecord.frame, m_lvBinning, m_color8 != 0 ? kColorGrey48 : m_colorMode);
  zq::cif3::Zq20FillLiveRecord(m_lvRecord, m_imageInfoV2);
  return 1;
}

int CCameraZQ13::SetRecInformation() {
  CAM_REC_FRAME_INFO& target = m_recRecord;
  FillCommonInformation(target, m_recBinning, m_colorMode);
  tagCAM_AREA_AVE_EX average{};
  target.wbRed = target.wbGreen = target.wbBlue = 0;
  if (m_pWhiteBalancer != nullptr && m_pWhiteBalancer->AvePixels(1, &average) != 0) {
    target.wbRed = static_cast<int32_t>(average.red);
    target.wbGreen = static_cast<int32_t>(average.green);
    target.wbBlue = static_cast<int32_t>(average.blue);
  }
  target.focusAverage = 0;
  if (m_pFocusIndicator != nullptr && m_pFocusIndicator->AvePixels(1, &average) != 0) {
    target.focusAverage = static_cast<int32_t>(average.red);
  }
  return 1;
}

// --- Still resampling ---------------------------------------------------------------------------

tagE_IMAGETYPE CCameraZQ13::ResizeSIAImage(tagE_IMAGETYPE type) {
  if (m_siaBytesAChannel == 2) return type;
  unsigned char* frame = SIADMABuffer();
  if (frame == nullptr) return type;
  int32_t t = type;
  if (t == 18 || t == 19) {
    // The grey samples widen to 32-bit pixels; the trailer moves behind the widened image.
    const int32_t w = GetSIATransSizeXPixel(t);
    const int32_t h = GetSIATransSizeYPixel(t);
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (!SIADMABufferHolds(0, kHeaderBytes + pixels * 4 + kTrailerBytes)) return type;
    std::memmove(frame + kHeaderBytes + pixels * 4, frame + kHeaderBytes + pixels, kTrailerBytes);
    ExpandGray8ToBGRA32(frame + kHeaderBytes, w, h);
    t = t == 18 ? 1 : 2;
  }
  if (t == 1 && m_siaSizeId == 9) t = 2;
  if (t == 2 && m_siaSizeId == 8) t = 1;
  const int32_t w = GetSIATransSizeXPixel(t);
  const int32_t h = GetSIATransSizeYPixel(t);
  const int32_t dw = m_siaDestWidth.load();
  const int32_t dh = m_siaDestHeight.load();
  if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0 || (w == dw && h == dh)) return static_cast<tagE_IMAGETYPE>(t);
  const size_t from = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  const size_t to = static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4;
  if (!SIADMABufferHolds(0, kHeaderBytes + std::max(from, to) + kTrailerBytes)) return static_cast<tagE_IMAGETYPE>(t);
  try {
    if (m_stillAside.size() < kHeaderBytes + from + kTrailerBytes)
      m_stillAside.resize(kHeaderBytes + from + kTrailerBytes);
  } catch (const std::bad_alloc&) {
    return static_cast<tagE_IMAGETYPE>(t);
  }
  std::memcpy(m_stillAside.data(), frame, kHeaderBytes + from + kTrailerBytes);
  std::memcpy(frame + kHeaderBytes + to, m_stillAside.data() + kHeaderBytes + from, kTrailerBytes);
  ResizeOrient32(frame + kHeaderBytes, dw, dh, m_stillAside.data() + kHeaderBytes, w, h, kPixelOrientNone);
  return static_cast<tagE_IMAGETYPE>(t);
}

// --- Still capture --------------------------------------------------------------------------------

int CCameraZQ13::StartSIACaptureProgressTime() {
  // The shutter time, at least one frame of 15 per second, plus one frame and the correction.
  constexpr double kFrameMs = 1000.0 / 15.0;
  double shutterMs = kFrameMs;
  tagCAM_RATIONAL shutter{};
  if (m_pExposureController != nullptr && m_pExposureController->GetShutterSpeed(&shutter) != 0 &&
      shutter.denominator != 0) {
    shutterMs = std::max(kFrameMs, static_cast<double>(shutter.numerator) / shutter.denominator * 1000.0);
  }
  const int32_t count = m_siaAccumulateMode != 0 ? m_siaAccumulateTimes : 1;
  int64_t expected = 0;
  // A developed capture reports the manager's progress instead.
  if (m_siaShiftMode == 0 && m_siaBytesAChannel != 2) {
    const double correction = GetSIACorrectTime(m_hardwareFlag, m_siaBinning, m_siaSingleType.load());
    expected = static_cast<int64_t>((correction + shutterMs + kFrameMs) * count + 0.5);
  }
  zq::platform::MutexLock lock(m_siaProgressMutex);
  m_siaProgress.expected = expected;
  m_siaProgress.shots = count;
  m_siaProgress.highest = 0;
  m_siaProgress.start = m_siaProgress.end = SIAProgressClockMs();
  return 1;
}
