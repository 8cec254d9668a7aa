// The ZQ40's live-view and still-capture steps: transfer types, the widening of grey live frames,
// the copy of still parts, the down-scaling of full-size shots, the dark-image-only capture, the
// progress estimate with dark-frame noise reduction and the patch processes around a capture.
//
// Threads: as CCameraZQ (the live-view steps on the board thread under the live-view mutex, the
// still steps on the application's and board threads under the still-image mutex).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "../camera/PartErrors.h"
#include "board/VirtualCamera.h"
#include "driver/CameraZQ40.h"
#include "driver/PixelRoutines.h"
#include "driver/TimeOut.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureController.h"
#include "parts/ImageProcessor.h"
#include "services/Plugin.h"

namespace {

// Live-view transfer type by live-view size id (0 to 3) and binning (0 to 3); size id 1 at
// binning 0 takes the full-size type 3 without zoom.
constexpr int32_t kLVTypes[4][4] = {{2, 2, 1, 0}, {2, 2, 1, 0}, {2, 2, 2, 0}, {2, 2, 1, 0}};
// Used whenever the live CCD type is 2 or more, or the size id or binning falls outside 0 to 3,
// since the table is then not read.
constexpr int32_t kLVTypeDefault = 2;
// Chosen only for size id 1 at binning 0 with a zoom value of 0; that table cell holds 2
// otherwise, so any zoom keeps the live frame at type 2.
constexpr int32_t kLVTypeFull = 3;

// Still types: 8-bit grey 0 to 3 (170 x 128 to 1360 x 1024), 16-bit grey 10 to 13, raw by CCD
// type 3, 4, 5, 6.
constexpr int32_t kSixteenBitOffset = 10;
// Each row pairs a still CCD type with its raw transfer type. The second column must stay in step
// with IsRawType, which CopySIAImageData uses to pick the raw copy.
constexpr int32_t kRawTypes[][2] = {{3, 31}, {4, 32}, {5, 34}, {6, 36}};

// Head instructions of the dark-image-only capture, and the still sub-states.
constexpr int32_t kSubStateIdle = 1;
// Set by CaptureDarkImageOnly; StopDarkImageOnly acts only while the still sub-state holds this
// value.
constexpr int32_t kSubStateExposing = 2;

// Progress estimate (ms): the shortest exposure, the per-image, base and dark-frame times.
constexpr double kMinExposureMs = 1000.0 / 15.0;
// These times enter the estimate in StartSIACaptureProgressTime; the readout time is divided by
// the binning divisor, while the image overhead is counted once per image, dark images included.
constexpr double kReadoutMs = 145.0;
constexpr double kImageOverheadMs = 81.0;
constexpr double kCaptureOverheadMs = 67.0;
constexpr double kDarkFrameOverheadMs = 333.0;

// Tests the same four values as the second column of kRawTypes.
bool IsRawType(int32_t type) { return type == 31 || type == 32 || type == 34 || type == 36; }

}  // namespace

// --- Live view --------------------------------------------------------------------------------

int CCameraZQ40::SelectLVImageTypeID(tagE_IMAGETYPE* type) {
  // A null output returns 0 without setting an error.
  if (type == nullptr) return 0;
  int32_t selected = kLVTypeDefault;
  // Example: size id 0 at binning 3 reads kLVTypes[0][3], which is 0; size id 2 at binning 2 reads
  // 2.
  if (m_lvCcdType < 2 && m_lvSizeId >= 0 && m_lvSizeId <= 3 && m_lvBinning >= 0 && m_lvBinning <= 3) {
    selected = kLVTypes[m_lvSizeId][m_lvBinning];
    // This replaces the table cell [1][0], which would otherwise give 2.
    if (m_lvSizeId == 1 && m_lvBinning == 0 && m_lvZoomValue == 0) selected = kLVTypeFull;
  }
  *type = static_cast<tagE_IMAGETYPE>(selected);
  return 1;
}

int CCameraZQ40::DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height) {
  if (buffer == nullptr || width <= 0 || height <= 0) return 0;
  // The frame is widened in the buffer passed in, and the routine's result is returned as it
  // stands.
  return ExpandGray8ToBGRA32(buffer, width, height);
}

// Every colour mode and channel size is accepted.
int CCameraZQ40::CheckColorAndBytesAChannel(tagCAM_IP_COLOR_MODE, int32_t) { return 1; }

int CCameraZQ40::ExecLVPatchProcessInMovieStart() {
  if (m_pExposureController == nullptr || m_pBlackBalancer == nullptr || m_pImageProcessor == nullptr) {
    // The comma operator records the error, then returns 0.
    return SetError(kCAM_API_INTERNAL_ERROR), 0;
  }
  tagCAM_EXP_MODE expMode{};
  if (m_pExposureController->GetMode(1, &expMode) == 0) return ExposureControllerFailed();
  // The LUT mode comes from the hardware flag, the live binning and the exposure mode. On failure
  // the setup stops here, before any black-balance change.
  if (ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, m_lvBinning, expMode), 0) == 0) return 0;
  const bool software = IsSWLUT(expMode);
  // The OB correction runs only for a software LUT, and before the black balancer is switched to
  // software mode.
  if (software && ExecOBCorection() == 0) return 0;
  // The software flag follows the LUT choice made above. Correction mode 0 is used here, while
  // ExecSIAPatchProcessInCaptureStart uses mode 1.
  if (m_pBlackBalancer->SetSWBBMode(software ? 1 : 0, m_pImageProcessor->GetLUT1(), m_pImageProcessor->GetLUT2()) ==
          0 ||
      m_pBlackBalancer->CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(0)) == 0) {
    return BlackBalancerFailed();
  }
  // The exposed status is reset only after the LUT and black-balance changes have all succeeded.
  if (m_pExposureController->ResetExposedStatus() == 0) return ExposureControllerFailed();
  return 1;
}

// --- Still transfer types ---------------------------------------------------------------------

int CCameraZQ40::SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) {
  if (type == nullptr) return 0;
  // -1 means no type matched; the check further down turns it into a return of 0.
  int32_t chosen = -1;
  if (m_siaCcdType == 0) {
    // In colour modes 2 and 3, size ids 0, 1 and 7 take the largest 8-bit type 3, and
    // ResizeSIAImage later shrinks it.
    const bool colourModeFull = m_colorMode == 2 || m_colorMode == 3;
    if (m_siaBinning == 0) {
      if (m_siaSizeId == 2) {
        chosen = 3;
      } else if (m_siaSizeId == 0 || m_siaSizeId == 1 || m_siaSizeId == 7) {
        chosen = colourModeFull ? 3 : 2;
      }
    } else if (m_siaBinning >= 1 && m_siaBinning <= 3) {
      // Binning 1 gives 2, binning 2 gives 1 and binning 3 gives 0. With 2 bytes a channel the
      // offset is added, so binning 1 becomes 12.
      chosen = 3 - m_siaBinning;
    }
    if (chosen >= 0 && m_siaBytesAChannel == 2) chosen += kSixteenBitOffset;
  } else {
    for (const auto& row : kRawTypes) {
      // A CCD type missing from the table leaves chosen at -1, and the call returns 0.
      if (row[0] == m_siaCcdType) chosen = row[1];
    }
    // Raw samples come at one size only.
    if (m_siaBytesAChannel == 2) chosen = -1;
  }
  if (chosen < 0) return 0;
  *type = static_cast<tagE_IMAGETYPE>(chosen);
  return 1;
}

int CCameraZQ40::SelectSIAShiftImageTypeID(tagE_IMAGETYPE*) {
  // The pending pre-capture flag is cleared, and 0 reports that no shift type exists.
  m_siaPreCapturePending.store(0);
  return 0;
}

// No size or CCD type is treated as a shift image.
int CCameraZQ40::IsSIAShiftImage(tagCAM_SIA_IMAGE_SIZE, tagCAM_SIA_CCD_IMAGE_TYPE) { return 0; }

// --- Copy, resampling, masks ------------------------------------------------------------------

int CCameraZQ40::CopySIAImageData(tagE_IMAGETYPE type) {
  auto* buffer = static_cast<unsigned char*>(m_siaCaptureBuffer.load());
  const unsigned char* source = SIADMABuffer();
  const int32_t part = m_siaPartCounter.load();
  const int32_t w = GetSIATransSizeXPixel(type);
  const int32_t h = GetSIATransSizeYPixel(type);
  const int32_t destWidth = m_siaDestWidth.load();
  const int32_t destHeight = m_siaDestHeight.load();
  // The transfer's bytes: X x Y 32-bit words, whatever its pixel format.
  if (buffer == nullptr || source == nullptr || part < 1 || w <= 0 || h <= 0 || destWidth <= 0 || destHeight <= 0 ||
      !SIADMABufferHolds(0, GetSIAPacketSize(type))) {
    return 0;
  }
  // Parts fill the image from top to bottom, then the next column of parts to the right.
  const int64_t offset = static_cast<int64_t>(part - 1) * h;
  const int64_t left = static_cast<int64_t>(w) * (offset / destHeight);
  const int64_t top = offset % destHeight;

  if (IsRawType(type)) {
    // Raw parts are clipped to the right and bottom edges of the destination.
    const int64_t width = std::min<int64_t>(w, destWidth - left);
    const int64_t height = std::min<int64_t>(h, destHeight - top);
    if (width <= 0 || height <= 0) return 0;
    for (int32_t row = 0; row < height; ++row) {
      // One row per call. The source row stride is w * 4 bytes, because each transferred pixel is
      // a 32-bit word.
      CopyMono12From32(buffer, static_cast<int32_t>(left), static_cast<int32_t>(top) + row, destWidth,
                       source + static_cast<size_t>(row) * static_cast<size_t>(w) * 4, static_cast<int32_t>(width), 1);
    }
    return 1;
  }

  // op and count come from the accumulate mode, its times and the channel size, and are passed to
  // both copy routines.
  int32_t op = 0;
  int32_t count = 0;
  if (DetermineMMXOperationForSIACopy(&op, &count, m_siaAccumulateMode, m_siaAccumulateTimes, 0, m_siaBytesAChannel) ==
      0) {
    return 0;
  }
  int32_t srcX = 0;
  int32_t srcY = 0;
  int32_t width = w;
  int32_t height = h;
  int64_t dstX = left;
  int64_t dstY = top;
  int32_t pitch = destWidth;
  int32_t limitWidth = destWidth;
  int32_t limitHeight = destHeight;
  // When trimming, the destination is the trimmed region rather than the full image: the position
  // comes from the part, and the pitch and limits come from the region.
  if (m_siaTrimming != 0) {
    if (m_pCoordinatesConverter == nullptr) return 0;
    tagCAM_RECTANGLE_EX region{};
    if (m_pCoordinatesConverter->ConvertTrimmingRegion(&m_siaTrimmingRegion, &region, 0) == 0) return 0;
    // The part's rectangle is in full-image coordinates with inclusive right and bottom edges,
    // hence the -1.
    const tagCAM_RECTANGLE_EX image{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                    static_cast<int32_t>(left + w - 1), static_cast<int32_t>(top + h - 1)};
    if (DetermineCopyRegionForTrimming(&region, &image, &srcX, &srcY, &width, &height) == 0) return 0;
    // abs and +1 give an inclusive size whichever way round the corners are stored.
    const int32_t regionWidth = std::abs(region.right - region.left) + 1;
    const int32_t regionHeight = std::abs(region.bottom - region.top) + 1;
    int32_t x = 0;
    int32_t y = 0;
    DetermineCopyPositionForTrimming(part, width, height, regionWidth, regionHeight, &x, &y);
    dstX = x;
    dstY = y;
    pitch = limitWidth = regionWidth;
    limitHeight = regionHeight;
  }
  // Never past the capture buffer, never past the part.
  const int64_t copyWidth = std::min<int64_t>({width, limitWidth - dstX, static_cast<int64_t>(w) - srcX});
  const int64_t copyHeight = std::min<int64_t>({height, limitHeight - dstY, static_cast<int64_t>(h) - srcY});
  if (copyWidth <= 0 || copyHeight <= 0 || dstX < 0 || dstY < 0 || srcX < 0 || srcY < 0) return 0;
  // One byte a channel copies bytes. Otherwise the 12-bit path applies m_siaShiftBits.
  if (m_siaBytesAChannel == 1) {
    return CopyTrimmedBytes(buffer, pitch, static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), source, w, srcX,
                            srcY, static_cast<int32_t>(copyWidth), static_cast<int32_t>(copyHeight), op, count);
  }
  return CopyTrimmedMono12(buffer, pitch, static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), source, w, srcX, srcY,
                           static_cast<int32_t>(copyWidth), static_cast<int32_t>(copyHeight), op, m_siaShiftBits,
                           count);
}

tagE_IMAGETYPE CCameraZQ40::ResizeSIAImage(tagE_IMAGETYPE type) {
  const int32_t s = m_siaSingleType.load();
  const bool full = m_colorMode == 2 || m_colorMode == 3;
  const bool sixteen = s >= kSixteenBitOffset;
  const int32_t base = sixteen ? s - kSixteenBitOffset : s;  // the 8-bit type of the same size
  // Raw types fail here: for 31, base is 21, which is above 3, so the type is returned unchanged.
  if (s < 0 || base > 3) return type;
  int32_t target = -1;
  // Example: size id 0 with a 16-bit type 12 has base 2, so target is 1 and targetType is 11.
  if (m_siaSizeId == 0 && (base == 2 || (base == 3 && full))) {
    target = 1;
  } else if (m_siaSizeId == 7 && (base == 1 || base == 2 || (base == 3 && full))) {
    target = 0;
  } else if (m_siaSizeId == 1 && base == 3 && full) {
    target = 2;
  }
  if (target < 0) return type;
  const int32_t targetType = target + (sixteen ? kSixteenBitOffset : 0);
  const int32_t bytes = sixteen ? 2 : 1;
  ImagePlaneRecord from{SIADMABuffer(), GetSIATransSizeXPixel(s), GetSIATransSizeYPixel(s), 1, bytes, 0};
  // The destination plane shares the source's data pointer, so the shrink happens in place in the
  // DMA buffer.
  ImagePlaneRecord to{from.data, GetSIATransSizeXPixel(targetType), GetSIATransSizeYPixel(targetType), 1, bytes, 0};
  from.pitch = from.width * bytes;
  to.pitch = to.width * bytes;
  if (from.data == nullptr || !SIADMABufferHolds(0, GetSIAPacketSize(s))) return type;
  // Shrinking into the same buffer: every row is read before it is overwritten. The sizes of the
  // table are whole multiples, which the decimation serves fastest.
  const int32_t factor = to.width > 0 ? from.width / to.width : 0;
  const bool whole = factor >= 1 && from.width == to.width * factor && from.height == to.height * factor;
  const int done =
      whole ? DecimateGrey(to.data, to.width, to.height, from.data, factor, bytes) : ResizeImageNearest(&to, &from);
  // On failure the original type is kept, so the caller treats the data as unshrunk.
  if (done == 0) return type;
  return static_cast<tagE_IMAGETYPE>(targetType);
}

int CCameraZQ40::RotateSIAImage(tagE_IMAGETYPE) { return 1; }

int CCameraZQ40::MaskTopAndBottomOfSIAImageData(void* pixels, int32_t width, int32_t height, int32_t lines) {
  // Invalid arguments mask nothing but still report success.
  if (pixels == nullptr || width <= 0 || height <= 0 || lines <= 0) return 1;
  // A row is width bytes, so each pixel is treated as one byte.
  const size_t rowBytes = static_cast<size_t>(width);
  // When lines reaches the height, both memsets cover the whole image.
  const int32_t masked = std::min(lines, height);
  auto* image = static_cast<unsigned char*>(pixels);
  std::memset(image, 0, rowBytes * static_cast<size_t>(masked));
  std::memset(image + rowBytes * static_cast<size_t>(height - masked), 0, rowBytes * static_cast<size_t>(masked));
  return 1;
}

// --- Checks and the dark-image-only capture ---------------------------------------------------

int CCameraZQ40::CheckSIANoiseReductionAndAccumulateMode() {
  if (m_pImageProcessor == nullptr) return ImageProcessorFailed();
  tagCAM_IP_NOISE_REDUCTION reduction{};
  if (m_pImageProcessor->GetNoiseReduction(1, &reduction) == 0) return ImageProcessorFailed();
  // Accumulation is refused with noise reductions 2 and 3, the same values that the progress
  // estimate counts as dark-frame reduction.
  if (m_siaAccumulateMode != 0 && (reduction == 2 || reduction == 3)) {
    return SetError(kCAM_SIA_INVALID_NOISE_REDUCTION_MODE), 0;
  }
  return 1;
}

int CCameraZQ40::IsCaptureDarkImageOnly() {
  // A missing image processor reports 0.
  return m_pImageProcessor != nullptr && m_pImageProcessor->IsDrakImageOnly() != 0 ? 1 : 0;
}

int CCameraZQ40::CaptureDarkImageOnly() {
  if (m_pBoard != nullptr) {
    // The timeout is read once, so the timer starts with the same value that is stored for
    // StopDarkImageOnly to stop it.
    const uint32_t timeoutMs = m_timeoutMs;
    uint32_t timerId = 0;
    if (StartTimeOutDetection(timeoutMs, &PreMmTimerProcForSIACaptureTimeOut, this, &timerId) == 0) {
      return SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER), 0;
    }
    m_siaTimeoutMs.store(timeoutMs);
    m_siaTimerId.store(timerId);
    // The progress estimate starts before the head instruction, so its start time precedes the
    // exposure.
    StartSIACaptureProgressTime();
    m_siaStopped.store(0);
    // The sub-state before the head starts, so that a fast exposure's completion finds it.
    SetState(kCamStateStillCapture);
    m_siaPhase.store(kSubStateExposing);
    const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE);
    if (result != VREL_OK) {
      // On failure the timer, sub-state and state are rolled back.
      StopTimeOutDetection(timerId, timeoutMs);
      m_siaPhase.store(kSubStateIdle);
      SetState(kCamStateIdle);
      return ConvertCameraBoardFuncError(result), 0;
    }
    return 1;
  }
  // Without a board, no timer or instruction is used; only the state and sub-state are set.
  SetState(kCamStateStillCapture);
  m_siaPhase.store(kSubStateExposing);
  return 1;
}

int CCameraZQ40::StopDarkImageOnly() {
  // Returns success when there is no board or no exposure is in progress.
  if (m_pBoard == nullptr || m_siaPhase.load() != kSubStateExposing) return 1;
  const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_END);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // The timer is stopped only after the head has accepted the end instruction.
  if (StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load()) == 0) return SetError(kCAM_WINAPI_ERROR), 0;
  EndSIACaptureProgressTime();
  SetState(kCamStateIdle);
  m_siaPhase.store(kSubStateIdle);
  return 1;
}

// --- Progress ---------------------------------------------------------------------------------

uint32_t CCameraZQ40::SIAProgressClockMs() {
  // The counter time is cut to 32 bits, so the value wraps.
  return static_cast<uint32_t>(static_cast<uint64_t>(GetPerformanceCounterTime()));
}

int CCameraZQ40::StartSIACaptureProgressTime() {
  // The floor is 1000 / 15 ms, about 66.7 ms.
  double exposure = kMinExposureMs;
  tagCAM_RATIONAL shutter{};
  if (m_pExposureController != nullptr && m_pExposureController->GetShutterSpeed(&shutter) != 0 &&
      shutter.denominator != 0) {
    // Seconds become milliseconds: a shutter of 1/2 s gives 500 ms.
    exposure = std::max(exposure, static_cast<double>(shutter.numerator) / shutter.denominator * 1000.0);
  }
  const int32_t shots = m_siaAccumulateMode != 0 ? m_siaAccumulateTimes : 1;
  if (m_pImageProcessor == nullptr) return ImageProcessorFailed();
  tagCAM_IP_NOISE_REDUCTION reduction{};
  if (m_pImageProcessor->GetNoiseReduction(1, &reduction) == 0) return ImageProcessorFailed();
  const int32_t darkFrame = reduction == 2 || reduction == 3 ? 1 : 0;
  int32_t darkImages = 0;
  if (darkFrame != 0) {
    if (m_pImageProcessor->GetDarkImageTimes(1, &darkImages) == 0) return ImageProcessorFailed();
    // Noise reduction 3 counts one dark image fewer.
    if (reduction == 3 && darkImages > 0) --darkImages;
  }
  // Binning 0, 1 and 2 divide by 1, 2 and 4; any other value divides by 8.
  const double divisor = m_siaBinning == 0 ? 1.0 : m_siaBinning == 1 ? 2.0 : m_siaBinning == 2 ? 4.0 : 8.0;
  const double correct = CorrectTimeMs(m_siaBinning, m_siaSingleType.load());
  // Example: binning 0, a 500 ms exposure, no dark frame and one shot give trunc(726 + 67 + 0.5),
  // which is 793. With reduction 2 and one dark image the result is correct + 726 * 2 + 67 + 333.
  const double expected =
      std::trunc((correct * darkFrame + (kReadoutMs / divisor + exposure + kImageOverheadMs) * (darkImages + 1) +
                  kCaptureOverheadMs + kDarkFrameOverheadMs * darkFrame) *
                     shots +
                 0.5);
  // All progress fields are written under one lock, so a reader sees a consistent set.
  zq::platform::MutexLock lock(m_siaProgressMutex);
  m_siaProgress.expected = static_cast<int64_t>(expected);
  m_siaProgress.shots = shots;
  m_siaProgress.highest = 0;
  // Start and end are equal and highest is 0 until the capture reports progress.
  m_siaProgress.start = m_siaProgress.end = SIAProgressClockMs();
  return 1;
}

// --- Patch processes, plug-in record ----------------------------------------------------------

int CCameraZQ40::ExecSIAPatchProcessInCaptureStart() {
  // Still captures switch the LUT mode to 0.
  if (ChangeIPLUTMode(static_cast<tagE_IP_LUT_MODE>(0), 0) == 0) return 0;
  if (m_pExposureController == nullptr) return CopyExposureError();
  tagE_EXP_ADJUSTMENT_MODE adjustment{};
  if (m_pExposureController->GetAdjustmentMode(&adjustment) == 0) return CopyExposureError();
  // The adjustment mode is stored as read, before mode 2 is changed to 1 below.
  m_siaExpAdjustmentState.store(adjustment);
  if (adjustment == 2 && ChangeEXPAdjustmentState(static_cast<tagE_EXP_ADJUSTMENT_MODE>(1), 1) == 0) return 0;
  if (m_pBlackBalancer == nullptr || m_pImageProcessor == nullptr) return BlackBalancerFailed();
  // Software black balance is turned off and correction mode 1 is used.
  if (m_pBlackBalancer->SetSWBBMode(0, m_pImageProcessor->GetLUT1(), m_pImageProcessor->GetLUT2()) == 0 ||
      m_pBlackBalancer->CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(1)) == 0) {
    return BlackBalancerFailed();
  }
  return 1;
}

int CCameraZQ40::PluginGetSIAImageInfo(PLUGIN_IMAGE& image) {
  // A failed size fill still returns 1, leaving the other fields untouched.
  if (!FillPluginSIAImageSize(image)) return 1;
  const int32_t width = static_cast<int32_t>(image.width);
  image.channels = 1;
  // Only CCD type 0 with a channel size other than 1 reports 16 bits. Raw types report 8. Example:
  // a wide image 1360 pixels across has a stride of 2720.
  const bool wide = m_siaCcdType == 0 && m_siaBytesAChannel != 1;
  image.bytesPerChannel = wide ? 2 : 1;
  image.bits = wide ? 16 : 8;
  image.stride = static_cast<uint32_t>(width) * image.bytesPerChannel;
  return 1;
}
