// The ZQ20's still images: the completions of normal, random-trigger and software-trigger shots,
// the host development with the active sensor channel's settings, the sensor copy of
// camera-developed colour frames and of monochrome frames, the still geometry (destination size,
// image types, progress plan, time correction, mask lines, capture regions) and the capture's
// start and stop steps on the channel.
//
// Threads: the completions and the copies run on the board event thread under the still-image
// mutex; PrepareSIADevelopment and the capture's start steps also run on the application's
// thread inside CaptureSIA; StopSIA and the time-out reach the stop step on their threads.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Cif3Internal.h"
#include "board/VirtualCamera.h"
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "cif3/StillDevelopCopy.h"
#include "cif3/Zq20LiveFrames.h"
#include "driver/PixelRoutines.h"
#include "driver/StillImageLock.h"
#include "driver/TimeOut.h"
#include "ipcommon/Plimmet.h"
#include "rawproc/RawProcSupport.h"
#include "services/RawProcMgr.h"

// --- The sensor copy (shared with the live view's grey copy) --------------------------------------

namespace zq::cif3 {

namespace {

// `lines` rows of pitch bytes cleared at the top and at the bottom of an image (all rows when it
// has fewer than twice as many).
void ClearMaskRows(uint8_t* image, size_t pitch, int32_t height, int32_t lines) {
  // Example: height 10 with 3 lines clears rows 0 to 2 and 7 to 9. Height 4 with 3 lines clears
  // rows 0 to 2 and then 1 to 3, so the whole image. Zero or negative counts and empty images are
  // left alone.
  if (lines <= 0 || height <= 0) return;
  const int32_t top = std::min(lines, height);
  std::memset(image, 0, pitch * static_cast<size_t>(top));
  const int32_t bottomFirst = std::max(height - lines, 0);
  std::memset(image + pitch * static_cast<size_t>(bottomFirst), 0, pitch * static_cast<size_t>(height - bottomFirst));
}

}  // namespace

bool SensorCopyJobInside(const SensorCopyJob& job) {
  // Monochrome frames carry 2-byte samples and camera-developed colour frames carry 4-byte pixels.
  // For example, a 1434 x 1050 monochrome transfer needs 3,011,400 frame bytes.
  const int64_t sampleBytes = job.monochrome ? 2 : 4;
  const StillCopyRect& s = job.sensor;
  if (job.frame == nullptr || job.capture == nullptr || job.transferWidth <= 0 || job.transferHeight <= 0) return false;
  if (static_cast<int64_t>(job.transferWidth) * job.transferHeight * sampleBytes >
      static_cast<int64_t>(job.frameBytes)) {
    return false;
  }
  // The sensor region must lie inside the transfer, and the copy rectangle inside a non-empty
  // destination. RunSensorCopy relies on both before it indexes the frame.
  return CopyRectInside(s, job.transferWidth, job.transferHeight) && job.destWidth > 0 && job.destHeight > 0 &&
         CopyRectInside(job.rect, job.destWidth, job.destHeight);
}

// All three paths follow the same steps: clear the sensor image's mask rows, scale and orient it
// into scaleBlock at the destination size, then copy rect into the capture buffer with the
// accumulate operation and divisor. Colour works in the frame itself. Monochrome builds its sensor
// image in sensorBlock, as 32-bit BGRA for 1 byte a channel or 48-bit RGB for 2.
int RunSensorCopy(const SensorCopyJob& job, uint8_t* scaleBlock, uint8_t* sensorBlock) {
  if (!SensorCopyJobInside(job) || scaleBlock == nullptr) return 0;
  const StillCopyRect& s = job.sensor;
  const StillCopyRect& r = job.rect;
  if (!job.monochrome) {
    // Camera-developed colour: the sensor rows moved together at the front of the frame.
    uint8_t* pixels = job.frame;
    const size_t rowBytes = static_cast<size_t>(s.width) * 4;
    // When the sensor region is the whole transfer, the rows are already packed, since the inside
    // check then forces x and y to 0. Otherwise each row moves forward to its packed place.
    // memmove is used because source and target can overlap. Working from the top never overwrites
    // a row not yet moved, because a row's target offset is never past its source.
    if (s.width != job.transferWidth || s.height != job.transferHeight) {
      for (int32_t row = 0; row < s.height; ++row) {
        const size_t from =
            ((static_cast<size_t>(s.y) + row) * static_cast<size_t>(job.transferWidth) + static_cast<size_t>(s.x)) * 4;
        std::memmove(pixels + static_cast<size_t>(row) * rowBytes, pixels + from, rowBytes);
      }
    }
    ClearMaskRows(pixels, rowBytes, s.height, job.maskLines);
    if (ResizeOrient32(scaleBlock, job.destWidth, job.destHeight, pixels, s.width, s.height, job.orientation) == 0) {
      return 0;
    }
    return CopyTrimmedBGRA32ToRGB24(job.capture, r.width, 0, 0, scaleBlock, job.destWidth, r.x, r.y, r.width, r.height,
                                    job.operation, job.divisor);
  }
  // Both monochrome paths build their sensor image in sensorBlock, so without it nothing is
  // copied.
  if (sensorBlock == nullptr) return 0;
  const auto* samples = reinterpret_cast<const uint16_t*>(job.frame);
  // With one byte a channel, each row of 16-bit samples becomes a row of 4-byte grey BGRA pixels;
  // that is the pitch the mask clear uses.
  if (job.bytesAChannel == 1) {
    for (int32_t row = 0; row < s.height; ++row) {
      GreySamplesToBGRA32(samples + (static_cast<size_t>(s.y) + row) * static_cast<size_t>(job.transferWidth) + s.x,
                          sensorBlock + static_cast<size_t>(row) * static_cast<size_t>(s.width) * 4,
                          static_cast<size_t>(s.width));
    }
    ClearMaskRows(sensorBlock, static_cast<size_t>(s.width) * 4, s.height, job.maskLines);
    if (ResizeOrient32(scaleBlock, job.destWidth, job.destHeight, sensorBlock, s.width, s.height, job.orientation) ==
        0) {
      return 0;
    }
    return CopyTrimmedBGRA32ToRGB24(job.capture, r.width, 0, 0, scaleBlock, job.destWidth, r.x, r.y, r.width, r.height,
                                    job.operation, job.divisor);
  }
  // Any byte count other than 1 or 2 is refused.
  if (job.bytesAChannel != 2) return 0;
  auto* wide = reinterpret_cast<uint16_t*>(sensorBlock);
  for (int32_t row = 0; row < s.height; ++row) {
    const uint16_t* in = samples + (static_cast<size_t>(s.y) + row) * static_cast<size_t>(job.transferWidth) + s.x;
    uint16_t* out = wide + static_cast<size_t>(row) * static_cast<size_t>(s.width) * 3;
    for (int32_t column = 0; column < s.width; ++column) {
      // With two bytes a channel, the one sample goes to all three channels, giving 6-byte grey
      // RGB pixels, and shiftBits goes with them to the 48-bit copy.
      out[0] = out[1] = out[2] = in[column];
      out += 3;
    }
  }
  ClearMaskRows(sensorBlock, static_cast<size_t>(s.width) * 6, s.height, job.maskLines);
  if (ResizeOrient48(scaleBlock, job.destWidth, job.destHeight, sensorBlock, s.width, s.height, job.orientation) == 0) {
    return 0;
  }
  return CopyTrimmedRGB48(job.capture, r.width, 0, 0, scaleBlock, job.destWidth, r.x, r.y, r.width, r.height,
                          job.operation, job.shiftBits, job.divisor);
}

}  // namespace zq::cif3

// --- The camera's still operations ---------------------------------------------------------------

namespace {

using namespace zq::cif3;
using rawproc::Held;
using LutArray = IQelArray<unsigned short>;

// These are the phases of m_siaPhase. The completions move it only out of the single-transfer
// phase, by compare-and-exchange, so a capture already ended on another path is not completed
// twice.
constexpr int32_t kPhaseIdle = 1;
constexpr int32_t kPhaseWaiting = 2;
constexpr int32_t kPhaseTransSingle = 3;

constexpr int32_t kSensorMono = CCameraZQ20Sub::kSensorMono;
constexpr tagVREL_STARTSTOPMODES kScan = static_cast<tagVREL_STARTSTOPMODES>(0);
constexpr int32_t kReportStill = kCAM_CALLBACK_SIA_IMAGE;
constexpr uint64_t kValueStill = 0;
// This is the report value of ExecSIASingleComplete and of a trigger shot the head did not take
// back; the other completions report kValueStill.
constexpr uint64_t kValueTrigger = 3;
// These are the significant bits asked of SetupDevelopment for 2-byte and for 1-byte developed
// output.
constexpr uint16_t kDevelopBits16 = 14;
constexpr uint16_t kDevelopBits8 = 8;
// These preset the ISO and contrast for halation rejection; they stand when the channel's reads
// leave them unchanged.
constexpr int32_t kDefaultIso = 200;
constexpr tagCAM_IP_CONTRAST_MODE kDefaultContrast = static_cast<tagCAM_IP_CONTRAST_MODE>(1);
// The shortest time a still frame takes (one frame of 15 a second), in ms.
constexpr double kFrameMs = 1000.0 / 15.0;

// Bytes of the image whose size decides the development's strip count, by shift mode (modes 2
// and 3 and every other mode: 0) and, for single shots, by binning.
constexpr uint32_t kDevelopBytesNine = 27102600;
// Each size is a raw destination at 2 bytes a sample. 4302 x 3150 x 2 is 27,102,600 and 1434 x
// 3150 x 2 is 9,034,200. The single-shot sizes follow the raw-type-1 widths of kRawDestinations,
// for example 718 x 525 x 2 is 753,900.
constexpr uint32_t kDevelopBytesFour = 9034200;
constexpr uint32_t kDevelopBytesSingle[3] = {3011400, 753900, 189360};

// The extra capture time (ms) of a binning and single-shot image type.
struct CorrectTimeRow {
  int32_t binning;
  int32_t imageType;
  int32_t ms;
};
// Only these three pairs add time; any other binning and image type gives 0 ms. Example: binning 0
// with type 2 adds 400 ms.
constexpr CorrectTimeRow kCorrectTimes[] = {{0, 1, 270}, {0, 2, 400}, {2, 0, 120}};

// The raw destination (1434 wide samples) of the raw still types by binning; the narrower width
// is that of raw type 1.
struct RawDestinationRow {
  int32_t rawWidth;
  int32_t otherWidth;
  int32_t height;
};
// Example: binning 1 gives 718 x 525 for raw type 1 and 1434 x 525 for the other raw types.
constexpr RawDestinationRow kRawDestinations[3] = {{1434, 1434, 1050}, {718, 1434, 525}, {360, 1434, 263}};
// These are the destinations of raw shift modes 1 and 4, whatever the binning.
constexpr int32_t kRawNineWidth = 4302;
constexpr int32_t kRawNineHeight = 3150;
constexpr int32_t kRawFourWidth = 1434;
constexpr int32_t kRawFourHeight = 3150;

// Single-shot image types by binning: camera-developed colour frames and 16-bit sensor frames.
constexpr int32_t kColourTypes[3] = {2, 1, 0};
constexpr int32_t kSensorTypes[3] = {31, 32, 34};
constexpr int32_t kRawTypes[3] = {31, 32, 34};       // raw type 1
constexpr int32_t kRawOtherTypes[3] = {31, 33, 35};  // raw types 7 and 8
// Pixel-shift captures always use the binning-0 sensor type.
constexpr int32_t kShiftImageType = 31;
// This type is used for a binning outside 0 to 2, or for a CCD type none of the tables cover.
constexpr int32_t kFallbackImageType = 2;

// These three raw CCD types get the fixed raw destinations instead of the channel's still size.
bool IsRawStill(int32_t ccdType) {
  return ccdType == kCcdTypeRaw || ccdType == kCcdTypeRawCombined || ccdType == kCcdTypeRawShots;
}
// Size ids 13 to 15 are trimmed sizes and take no mask lines.
bool IsTrimmedSizeId(int32_t sizeId) { return sizeId >= 13 && sizeId <= 15; }

// The active channel's still settings; each read that fails keeps its preset.
struct ChannelStill {
  int32_t ccdType = 0;
  int32_t bytes = 1;
  int32_t accumulateMode = 0;
  int32_t accumulateTimes = 1;
  // The presets are 4 shift bits for 16-bit copies, 1 accumulate shot and 1 byte a channel.
  int32_t shiftBits = 4;
  int32_t binning = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t mode = 0;
  int32_t bleach = 0;
  int32_t orientation = kPixelOrientNone;  // pixel-routine code
  int32_t sizeId = CCameraZQ20Sub::kSIASizeIdNone;
};

// A null channel gives the presets. The read results are not checked, and the orientation is
// mapped to a pixel-routine code only for values 0 to 3.
ChannelStill ReadChannelStill(CCameraZQ20Sub* channel) {
  ChannelStill s;
  if (channel == nullptr) return s;
  channel->GetSIACCDImageType(&s.ccdType);
  channel->GetSIABytesAChannel(&s.bytes);
  channel->GetSIAAccumulateMode(&s.accumulateMode);
  channel->GetSIAAccumulateTimes(&s.accumulateTimes);
  channel->GetSIAShiftBitsFor16(&s.shiftBits);
  channel->GetSIABinningMode(&s.binning);
  channel->GetSIAImageSizeAndMode(&s.width, &s.height, &s.mode);
  channel->GetBleachCorrectionMode(&s.bleach);
  tagCAM_IP_ORIENTATION orientation{};
  int32_t flag = 0;
  if (channel->GetIPOrientation(&orientation, &flag) != 0 && orientation >= 0 && orientation < 4) {
    s.orientation = kOrientationCodes[orientation];
  }
  s.sizeId = channel->SIASizeId();
  return s;
}

}  // namespace

// --- Capture steps on the channel ------------------------------------------------------------------

int CCameraZQ20::GetSIACaptureRegion(uint32_t first[4], uint32_t second[4]) {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  return channel->GetSIACaptureRegion(first, second);
}

// The LUT goes to mode 0 for the capture. The adjustment mode is saved in m_siaExpAdjustmentState
// so the stop step can restore it, which means the stop step depends on this step having run
// first.
int CCameraZQ20::ExecSIAPatchProcessInCaptureStart() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  channel->ChangeIPLUTMode(static_cast<tagE_IP_LUT_MODE>(0), 0);
  int32_t adjustment = 0;
  channel->GetEXPAdjustmentMode(&adjustment);
  m_siaExpAdjustmentState.store(adjustment);
  // A capture under image-gain adjustment (2) runs with the head's adjustment (1).
  if (adjustment == 2) channel->SetEXPAdjustmentMode(1, 1);
  return 1;
}

int CCameraZQ20::ExecSIAPatchProcessInCaptureStop() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  channel->ChangeIPLUTMode(static_cast<tagE_IP_LUT_MODE>(0), 0);
  // Only a saved image-gain adjustment (2) is put back, because the start step changed no other
  // mode.
  if (m_siaExpAdjustmentState.load() == 2) channel->SetEXPAdjustmentMode(2, 1);
  return 1;
}

// Sets the expected duration of a capture in ms for a single 1-byte capture only; every other
// capture stores 0 here.
int CCameraZQ20::StartSIACaptureProgressTime() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  tagCAM_RATIONAL shutter{};
  if (channel->GetEXPShutterSpeed(&shutter) == 0) return CopyChannelError(channel);
  // The exposure is the shutter time but never less than one frame of 66.7 ms; a zero denominator
  // keeps that minimum.
  double exposureMs = kFrameMs;
  if (shutter.denominator != 0) {
    exposureMs = std::max(kFrameMs, static_cast<double>(shutter.numerator) / shutter.denominator * 1000.0);
  }
  int32_t accumulateMode = 0;
  int32_t times = 1;
  channel->GetSIAAccumulateMode(&accumulateMode);
  if (accumulateMode != 0) channel->GetSIAAccumulateTimes(&times);
  int32_t width = 0;
  int32_t height = 0;
  int32_t mode = 0;
  int32_t bytes = 1;
  int32_t binning = 0;
  if (channel->GetSIAImageSizeAndMode(&width, &height, &mode) == 0 || channel->GetSIABytesAChannel(&bytes) == 0 ||
      channel->GetSIABinningMode(&binning) == 0) {
    return CopyChannelError(channel);
  }
  int64_t expected = 0;
  // A developed capture reports the development's progress instead.
  if (mode == 0 && bytes == 1) {
    const double correction = GetSIACorrectTime(m_hardwareFlag, binning, m_siaSingleType.load());
    // Worked case: a 1/10 s shutter gives 100 ms, and binning 0 with single type 2 adds 400. Three
    // accumulated shots give (400 + 100 + 66.7) x 3, which rounds to 1700 ms.
    expected = static_cast<int64_t>((correction + (exposureMs + kFrameMs)) * times + 0.5);
  }
  // All fields are set together under the progress mutex. Start and end come from one clock
  // reading, so the elapsed time begins at 0.
  zq::platform::MutexLock lock(m_siaProgressMutex);
  m_siaProgress.expected = expected;
  m_siaProgress.shots = times;
  m_siaProgress.highest = 0;
  m_siaProgress.start = m_siaProgress.end = SIAProgressClockMs();
  return 1;
}

// --- Still geometry ------------------------------------------------------------------------------

void CCameraZQ20::DetermineSIADestinationSizeForCopy(int32_t* width, int32_t* height) const {
  if (width == nullptr || height == nullptr) return;
  const ChannelStill s = ReadChannelStill(ActiveChannel());
  // Non-raw stills take the channel's still size. Raw stills take the fixed raw destinations by
  // shift mode and binning, and any other mode leaves width and height as the caller passed them.
  if (!IsRawStill(s.ccdType)) {
    *width = s.width;
    *height = s.height;
    return;
  }
  if (s.mode == 0 && s.binning >= 0 && s.binning < 3) {
    const RawDestinationRow& row = kRawDestinations[s.binning];
    *width = s.ccdType == kCcdTypeRaw ? row.rawWidth : row.otherWidth;
    *height = row.height;
  } else if (s.mode == 1) {
    *width = kRawNineWidth;
    *height = kRawNineHeight;
  } else if (s.mode == 4) {
    *width = kRawFourWidth;
    *height = kRawFourHeight;
  }
}

int CCameraZQ20::SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) {
  if (type == nullptr) return 0;
  const ChannelStill s = ReadChannelStill(ActiveChannel());
  int32_t chosen = kFallbackImageType;
  // Examples: a developed 1-byte colour still at binning 1 gives type 1, and the same still at 2
  // bytes or from the monochrome sensor gives 32. Raw type 1 at binning 2 gives 34, and the other
  // raw types at binning 1 give 33.
  if (s.binning >= 0 && s.binning < 3) {
    if (s.ccdType == kCcdTypeDeveloped) {
      const bool sensorFrame = m_colorMode == kSensorMono || s.bytes == 2;
      chosen = sensorFrame ? kSensorTypes[s.binning] : kColourTypes[s.binning];
    } else if (s.ccdType == kCcdTypeRaw) {
      chosen = kRawTypes[s.binning];
    } else if (IsRawStill(s.ccdType)) {
      chosen = kRawOtherTypes[s.binning];
    }
  }
  *type = static_cast<tagE_IMAGETYPE>(chosen);
  return 1;
}

int CCameraZQ20::SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) {
  // The pre-capture stage flag stays clear: no CIF3 capture waits for a continuation.
  if (type != nullptr) *type = static_cast<tagE_IMAGETYPE>(kShiftImageType);
  return 1;
}

// The hardware flag is ignored; the table alone decides.
int32_t CCameraZQ20::GetSIACorrectTime(int32_t, int32_t binning, int32_t imageType) {
  for (const CorrectTimeRow& row : kCorrectTimes) {
    if (row.binning == binning && row.imageType == imageType) return row.ms;
  }
  return 0;
}

int32_t CCameraZQ20::GetSIAMaskLineCount(tagE_IMAGETYPE, int32_t binning) const {
  const CCameraZQ20Sub* channel = ActiveChannel();
  // There are no mask lines without an active channel or for trimmed sizes. Otherwise binning 1
  // gives 1 line, binning 2 gives 3, and any other binning gives none. The image type is ignored.
  if (channel == nullptr || IsTrimmedSizeId(channel->SIASizeId())) return 0;
  if (binning == 1) return 1;
  if (binning == 2) return 3;
  return 0;
}

int CCameraZQ20::IsDevelopedSIACapture() {
  const ChannelStill s = ReadChannelStill(ActiveChannel());
  // A capture is host-developed when it comes from a colour sensor, has the developed CCD type,
  // and has either 2 bytes a channel or a pixel-shift mode.
  return m_colorMode != kSensorMono && s.ccdType == kCcdTypeDeveloped && (s.bytes == 2 || s.mode != 0) ? 1 : 0;
}

int CCameraZQ20::RotateSIAImage(tagE_IMAGETYPE) {
  // The copies orient while they scale.
  return 1;
}

// --- Development ---------------------------------------------------------------------------------

int CCameraZQ20::GetNoiseReductionFlags(int* halation, int* noiseReduction) {
  // Both flags stay 0 for the monochrome sensor, without the extended image processor, or without
  // an active channel. Null outputs are skipped.
  int h = 0;
  int n = 0;
  CCameraZQ20Sub* channel = ActiveChannel();
  if (m_colorMode != kSensorMono && m_extendImageProcessor != 0 && channel != nullptr) {
    channel->GetHalationAndNRFlags(&h, &n);
  }
  if (halation != nullptr) *halation = h;
  if (noiseReduction != nullptr) *noiseReduction = n;
  return 1;
}

int CCameraZQ20::CreateIPCommands(LutArray** red, LutArray** green, LutArray** blue, LutArray** edge) {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  // These are the red, green, blue and edge tables of the channel's software development, in the
  // order CreateDevelopLUTs takes them.
  const int16_t* sources[4] = {channel->GetSWDevelopLUT(0), channel->GetSWDevelopLUT(1), channel->GetSWDevelopLUT(2),
                               channel->GetSWDevelopEdgeLUT()};
  return CreateDevelopLUTs(sources, red, green, blue, edge);
}

uint32_t CCameraZQ20::GetSIADevelopBufferSize() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  const ChannelStill s = ReadChannelStill(channel);
  // Example: mode 0 at binning 1 gives 753,900 bytes, while mode 0 with a binning outside 0 to 2
  // gives 0.
  if (s.mode == 1) return kDevelopBytesNine;
  if (s.mode == 4) return kDevelopBytesFour;
  if (s.mode == 0 && s.binning >= 0 && s.binning < 3) return kDevelopBytesSingle[s.binning];
  return 0;
}

void CCameraZQ20::PrepareSIADevelopment() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (m_colorMode == kSensorMono || m_rawProcMgr == nullptr || channel == nullptr) return;
  const ChannelStill s = ReadChannelStill(channel);
  // Nothing is planned for the monochrome sensor, raw type 1, or a single 1-byte shot, which the
  // camera develops. Every other capture gets fresh progress with its step count, buffer size and
  // shift mode.
  if (s.ccdType == kCcdTypeRaw || (s.mode == 0 && s.bytes == 1)) return;
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  m_rawProcMgr->ClearProgress();
  m_rawProcMgr->InitProgress(ZQ20DevelopmentSteps(s.mode, s.bleach, halation, noiseReduction),
                             GetSIADevelopBufferSize(), static_cast<uint16_t>(s.mode));
}

uint16_t CCameraZQ20::ZQ20DevelopmentSteps(int32_t mode, int32_t bleach, int halation, int noiseReduction) {
  // Each shot of a pixel-shift set counts one step (as the development of the set does), so
  // every shift mode plans its shots.
  const int32_t b = bleach == 1 ? 2 : 1;
  // Worked case: mode 1 with bleach correction and both corrections on gives 9 + 2, plus 1, plus 1
  // and 1, for 14 steps. Mode 0 ignores bleach and gives 2 steps plus the corrections. Modes
  // outside 0 to 4 count only the bleach term.
  int32_t base = b;
  if (mode == 0) base = 1;
  if (mode == 1) base = 9 + b;
  if (mode == 2 || mode == 4) base = 4 + b;
  if (mode == 3) base = 36 + b;
  return static_cast<uint16_t>(base + 1 + (halation != 0 ? 1 : 0) + (noiseReduction != 0 ? 1 : 0));
}

namespace {

// Halation rejection and noise reduction of a development with the channel's settings; the head's
// data block always goes to the developed image first. The result replaces *developed.
int CorrectWithChannel(CRawProcMgr* manager, CCameraZQ20Sub* channel, const uint16_t* headData, IQelImage** developed,
                       int halation, int noiseReduction) {
  // With neither correction asked for, the image is returned untouched and success is reported.
  if (halation == 0 && noiseReduction == 0) return 1;
  Held<Lumbrel::IQelZQImageParam> param;
  if (headData == nullptr || FAILED(rawproc::QueryImageParam(*developed, &param)) ||
      FAILED(param->SetEepromData(headData, CCameraZQCIF3::kHeadDataWords))) {
    return 0;
  }
  if (halation != 0) {
    tagCAM_IP_ANTI_HALATION_MODE on{};
    int32_t level = 0;
    int32_t saturation = 0;
    int32_t strength = 0;
    if (channel->GetAntiHalationMode(&on, &level, &saturation, &strength, nullptr, headData,
                                     CCameraZQCIF3::kHeadDataWords) == 0) {
      return 0;
    }
    // The preset ISO and contrast stand when the channel does not overwrite them, since these read
    // results are not checked.
    int32_t iso = kDefaultIso;
    channel->GetEXPIso(&iso);
    tagCAM_IP_CONTRAST_MODE contrast = kDefaultContrast;
    channel->GetIPContrastMode(&contrast);
    if (zq::cif3::RejectHalation(*manager, developed, strength, saturation, level, iso, contrast) == 0) return 0;
  }
  // Noise reduction runs after halation rejection, on the image that step produced.
  if (noiseReduction != 0) {
    tagCAM_IP_DEV_NR_MODE mode{};
    if (channel->GetDevNoiseReductionMode(&mode) == 0) return 0;
    if (zq::cif3::ReduceNoise(*manager, developed, mode) == 0) return 0;
  }
  return 1;
}

}  // namespace

int CCameraZQ20::GetSIAChannelCopyRegion(CCameraZQ20Sub* channel, int32_t rect[4]) {
  // The default region is the whole destination from 0, 0. It changes only while the channel's
  // trimming is active, and the call fails only when that region cannot be read.
  rect[0] = 0;
  rect[1] = 0;
  rect[2] = m_siaDestWidth.load();
  rect[3] = m_siaDestHeight.load();
  if (channel == nullptr || channel->IsSIATrimmingActive() == 0) return 1;
  tagCAM_RECTANGLE_EX region{};
  if (channel->GetSIATrimmingRegion(&region, 0) == 0) return 0;
  // Corners may come in either order: left 300 and right 100 give x 100 and width 201.
  rect[0] = std::min(region.left, region.right);
  rect[1] = std::min(region.top, region.bottom);
  rect[2] = std::abs(region.right - region.left) + 1;
  rect[3] = std::abs(region.bottom - region.top) + 1;
  return 1;
}

// The developed RGB image (14 significant bits with 2 bytes a channel) scaled with the channel's
// orientation and copied, trimmed and accumulated, into the capture buffer; maskLines rows at both
// ends cleared first.
int CCameraZQ20::CopyChannelDevelopedImage(CCameraZQ20Sub* channel, IQelImage* developed, int32_t bytesAChannel,
                                           int32_t maskLines) {
  const ChannelStill s = ReadChannelStill(channel);
  void* capture = m_siaCaptureBuffer.load();
  const int32_t destWidth = m_siaDestWidth.load();
  const int32_t destHeight = m_siaDestHeight.load();
  // With no capture buffer or an empty destination, the copy ends before any pixel is touched.
  if (capture == nullptr || destWidth <= 0 || destHeight <= 0) return 0;
  int32_t operation = 0;
  int32_t divisor = 0;
  if (DetermineMMXOperationForSIACopy(&operation, &divisor, s.accumulateMode, s.accumulateTimes,
                                      GetSIAPreCaptureModeValue(), 2) == 0) {
    return 0;
  }
  int32_t region[4] = {};
  if (GetSIAChannelCopyRegion(channel, region) == 0) return 0;
  const StillCopyRect rect{region[0], region[1], region[2], region[3]};
  // The copy rectangle, trimmed or whole, must lie inside the destination.
  if (!CopyRectInside(rect, destWidth, destHeight)) return 0;
  const bool wide = bytesAChannel == 2;
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // The developed pixels are asked for at 2 or 1 bytes a channel, and the pitch and scale block
  // follow at 6 or 3 bytes a pixel.
  if (!DevelopedPixels(developed, wide ? 2 : 1, &pixels, &width, &height)) return 0;
  const size_t pitch = static_cast<size_t>(width) * (wide ? 6 : 3);
  uint8_t* block =
      SIAScaleBlock(static_cast<size_t>(destWidth) * static_cast<size_t>(destHeight) * (wide ? 6 : 3), false);
  if (block == nullptr) return 0;
  if (wide) {
    // Two-byte samples in all three channels of every pixel are shifted right before masking and
    // scaling.
    ShiftSamplesRight2(reinterpret_cast<uint16_t*>(pixels),
                       static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    ClearMaskRows(pixels, pitch, height, maskLines);
    if (ResizeOrient48(block, destWidth, destHeight, pixels, width, height, s.orientation) == 0) return 0;
    return CopyTrimmedRGB48(capture, rect.width, 0, 0, block, destWidth, rect.x, rect.y, rect.width, rect.height,
                            operation, s.shiftBits, divisor);
  }
  ClearMaskRows(pixels, pitch, height, maskLines);
  if (ResizeOrient24(block, destWidth, destHeight, pixels, width, height, s.orientation) == 0) return 0;
  return CopyTrimmedRGB24(capture, rect.width, 0, 0, block, destWidth, rect.x, rect.y, rect.width, rect.height,
                          operation, divisor);
}

int CCameraZQ20::DevelopSIASingleImage() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr || m_rawProcMgr == nullptr) return 0;
  // Progress reports the single development step as done before developing starts.
  m_rawProcMgr->UpdateProgress(1, 1, 1);
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  // The development flag is that of the colour sensor, the only one developed here.
  if (SetupDevelopment(kDevelopBits16) == 0) return 0;
  const auto type = static_cast<tagE_IMAGETYPE>(m_siaSingleType.load());
  const uint32_t packet = GetSIAPacketSize(type);
  const unsigned char* block = SIADMABuffer();
  // The packet must hold more than kBlockBytes and fit in the DMA buffer before development reads
  // it.
  if (block == nullptr || packet <= kBlockBytes || !SIADMABufferHolds(0, packet)) return 0;
  Held<IQelImage> developed;
  if (m_rawProcMgr->DevelopRawData(developed.Out(), block, packet, CRawProcMgr::kDevelopRaw) == 0 || !developed) {
    return 0;
  }
  // The image is detached so CorrectWithChannel can replace it. It is handed back to the holder
  // before the result is checked, so the holder releases whichever image ends up current on every
  // path.
  IQelImage* image = developed.Detach();
  const int corrected =
      CorrectWithChannel(m_rawProcMgr.get(), channel, HeadDataBlock(), &image, halation, noiseReduction);
  *developed.Out() = image;
  if (corrected == 0) return 0;
  const ChannelStill s = ReadChannelStill(channel);
  // This path always uses 2 bytes a channel, with the mask lines for the single type's binning.
  return CopyChannelDevelopedImage(channel, developed.Get(), 2, GetSIAMaskLineCount(type, s.binning));
}

int CCameraZQ20::DevelopSIAShiftImage() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr || m_rawProcMgr == nullptr) return 0;
  const ChannelStill s = ReadChannelStill(channel);
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  const auto shift = static_cast<uint16_t>(s.mode);
  // A failed bleach correction clears the stored shots, so the next set starts empty.
  if (s.bleach == 1 && m_rawProcMgr->ExecBleachCorrection(shift) == 0) {
    m_rawProcMgr->ClearImages();
    return 0;
  }
  Held<IQelImage> combined;
  const BOOL combinedOk = m_rawProcMgr->CombineImages(combined.Out(), shift);
  // The shots are cleared whether or not combining succeeded; the combined image is held on its
  // own.
  m_rawProcMgr->ClearImages();
  if (combinedOk == 0 || !combined) return 0;
  // Raw type 1 and the combined raw type are copied undeveloped, up to destination width x height
  // x 2 bytes; a larger combined image is refused.
  if (s.ccdType == kCcdTypeRaw || s.ccdType == kCcdTypeRawCombined) {
    void* capture = m_siaCaptureBuffer.load();
    const void* data = combined->GetBuffer();
    const uint64_t bytes = combined->GetDataSize();
    const uint64_t room = static_cast<uint64_t>(std::max(m_siaDestWidth.load(), 0)) *
                          static_cast<uint64_t>(std::max(m_siaDestHeight.load(), 0)) * 2;
    if (capture == nullptr || data == nullptr || bytes > room) return 0;
    std::memcpy(capture, data, bytes);
    return 1;
  }
  if (PatchCombinedHeader(combined.Get()) == 0) return 0;
  const int32_t bytesAChannel = s.bytes == 2 ? 2 : 1;
  if (SetupDevelopment(bytesAChannel == 2 ? kDevelopBits16 : kDevelopBits8) == 0) return 0;
  Held<IQelImage> developed;
  const BOOL developedOk = m_rawProcMgr->DevelopImage(developed.Out(), combined.Get(), shift);
  // The combined image is released as soon as development has read it.
  combined.Reset();
  if (developedOk == 0 || !developed) return 0;
  IQelImage* image = developed.Detach();
  const int corrected =
      CorrectWithChannel(m_rawProcMgr.get(), channel, HeadDataBlock(), &image, halation, noiseReduction);
  *developed.Out() = image;
  if (corrected == 0) return 0;
  // Shift images are copied with no mask lines.
  return CopyChannelDevelopedImage(channel, developed.Get(), bytesAChannel, 0);
}

int CCameraZQ20::CopySIASensorImage() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  const ChannelStill s = ReadChannelStill(channel);
  const auto type = static_cast<tagE_IMAGETYPE>(m_siaSingleType.load());
  SensorCopyJob job;
  unsigned char* block = SIADMABuffer();
  // The frame starts after kHeaderBytes of the DMA buffer, and its size is the first frame
  // buffer's size minus that header.
  if (block == nullptr || m_frameBuffers[0].size() <= kHeaderBytes) return 0;
  job.frame = block + kHeaderBytes;
  job.frameBytes = m_frameBuffers[0].size() - kHeaderBytes;
  job.transferWidth = GetSIATransSizeXPixel(type);
  job.transferHeight = GetSIATransSizeYPixel(type);
  job.monochrome = m_colorMode == kSensorMono;
  tagCAM_ZQ_DISP_RECT sensor{};
  if (channel->GetSIASensorRegion(&sensor) == 0) return 0;
  job.sensor = StillCopyRect{sensor.x, sensor.y, sensor.width, sensor.height};
  job.destWidth = m_siaDestWidth.load();
  job.destHeight = m_siaDestHeight.load();
  int32_t region[4] = {};
  if (GetSIAChannelCopyRegion(channel, region) == 0) return 0;
  job.rect = StillCopyRect{region[0], region[1], region[2], region[3]};
  job.bytesAChannel = s.bytes;
  job.shiftBits = s.shiftBits;
  job.maskLines = GetSIAMaskLineCount(type, s.binning);
  job.orientation = s.orientation;
  if (DetermineMMXOperationForSIACopy(&job.operation, &job.divisor, s.accumulateMode, s.accumulateTimes,
                                      GetSIAPreCaptureModeValue(), s.bytes) == 0) {
    return 0;
  }
  job.capture = m_siaCaptureBuffer.load();
  // A display area that places the sensor region outside the transfer is refused here.
  if (!SensorCopyJobInside(job)) return 0;
  // Six bytes a destination pixel covers every path of RunSensorCopy, since its widest scaled
  // image is 48-bit RGB.
  const size_t destBytes = static_cast<size_t>(job.destWidth) * static_cast<size_t>(job.destHeight) * 6;
  uint8_t* scale = SIAScaleBlock(destBytes, false);
  if (scale == nullptr) return 0;
  std::vector<uint8_t> sensorBlock;
  // Only the monochrome paths need a sensor block. Six bytes a sensor pixel fits both the 4-byte
  // and the 6-byte forms, and the vector is freed on return.
  if (job.monochrome) {
    sensorBlock.resize(static_cast<size_t>(job.sensor.width) * static_cast<size_t>(job.sensor.height) * 6);
  }
  return RunSensorCopy(job, scale, sensorBlock.empty() ? nullptr : sensorBlock.data());
}

// --- Completions (board event thread, under the still-image mutex) --------------------------------

int64_t CCameraZQ20::DeliverSensorStill(CCameraZQ20Sub* channel) {
  // Returns 0 on success, otherwise the error to report. Non-developed stills succeed only for raw
  // type 1, copied raw. Developed stills go to the sensor copy for the monochrome sensor or 1 byte
  // a channel, and to host development for 2-byte colour, whose failure reports a development
  // error.
  const ChannelStill s = ReadChannelStill(channel);
  const auto type = static_cast<tagE_IMAGETYPE>(m_siaSingleType.load());
  if (s.ccdType != kCcdTypeDeveloped) return s.ccdType == kCcdTypeRaw && CopyRawShot(type) ? 0 : kCAM_SIA_CAPTURE_ERROR;
  if (s.bytes != 2 || m_colorMode == kSensorMono) return CopySIASensorImage() != 0 ? 0 : kCAM_SIA_CAPTURE_ERROR;
  return DevelopSIASingleImage() != 0 ? 0 : kCAM_SIA_RAW_DEVELOP_ERROR;
}

int CCameraZQ20::ExecSIACIF3SingleReadDataComplete() {
  StillImageLock lock(*this);
  // Only a capture in the single-transfer phase completes here.
  if (m_siaPhase.load() != kPhaseTransSingle || m_pBoard == nullptr) return 0;
  const auto fail = [&] {
    // Ended before the mutex goes, so that a waiting stop finds the capture over.
    const bool ended = EndSIACaptureWithError(kCAM_SIA_CAPTURE_ERROR);
    lock.Release();
    ReportSIAEnd(ended, kCAM_SIA_CAPTURE_ERROR);
    return 1;
  };
  m_siaTransferArmed.store(0);
  // The scan stop and both instructions always run. The capture fails unless their sum is 0, and
  // the capture word is cleared before that check.
  int32_t sum = m_pBoard->StopScan(kScan);
  sum += m_pBoard->InstructCamera(E_INSID_SIA_TRANSFER_READ);
  sum += m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_END);
  SetSIACaptureWord(0);
  if (sum != 0) return fail();
  CCameraZQ20Sub* channel = ActiveChannel();
  const ChannelStill s = ReadChannelStill(channel);
  const auto type = static_cast<tagE_IMAGETYPE>(m_siaSingleType.load());
  // Every raw type is copied raw here; a failed development also ends with 101.
  if (s.ccdType != kCcdTypeDeveloped) {
    if (!CopyRawShot(type)) return fail();
  } else if (DeliverSensorStill(channel) != 0) {
    return fail();
  }
  // While developed shots accumulate, each completion except the last prepares the next
  // development, asks the head for the next shot and returns the phase to waiting. Raw stills
  // never accumulate here.
  const int32_t captured = m_siaShotCounter.fetch_add(1) + 1;
  if (s.accumulateMode != 0 && captured < s.accumulateTimes && s.ccdType == kCcdTypeDeveloped) {
    PrepareSIADevelopment();
    if (m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE) != VREL_OK) return fail();
    int32_t transferring = kPhaseTransSingle;
    m_siaPhase.compare_exchange_strong(transferring, kPhaseWaiting);
    return 0;
  }
  int32_t transferring = kPhaseTransSingle;
  // On the last shot, the phase moves to idle only if no other path ended the capture meanwhile.
  // The stop step, time-out, progress, state and held inputs are then settled under the mutex, and
  // the plug-in call and report follow once it is released.
  if (!m_siaPhase.compare_exchange_strong(transferring, kPhaseIdle)) return 0;  // ended meanwhile
  ExecSIAPatchProcessInCaptureStop();
  StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
  EndSIACaptureProgressTime();
  SetState(kCamStateIdle);
  m_siaDelivered.store(1);
  ReleaseStillInputs();
  lock.Release();
  PluginStillCall();
  ReserveReport(kReportStill, kValueStill, kCAM_NO_ERROR);
  return 0;
}

int CCameraZQ20::ExecSIASingleComplete() {
  if (m_pBoard == nullptr) return 0;
  StillImageLock lock(*this);
  // Whatever the outcome, the capture ends in the idle phase and the stop step runs. The report
  // carries kValueTrigger with the error code, and the error is recorded after the mutex is
  // released.
  int32_t transferring = kPhaseTransSingle;
  if (!m_siaPhase.compare_exchange_strong(transferring, kPhaseIdle)) return 0;
  m_siaTransferArmed.store(0);
  int64_t error = kCAM_NO_ERROR;
  if (m_pBoard->StopScan(kScan) != VREL_OK) {
    error = kCAM_SIA_CAPTURE_ERROR;
  } else {
    error = DeliverSensorStill(ActiveChannel());
  }
  ExecSIAPatchProcessInCaptureStop();
  lock.Release();
  if (error != kCAM_NO_ERROR) SetError(static_cast<tagCAM_ERROR>(error));
  ReserveReport(kReportStill, kValueTrigger, error);
  return 0;
}

int CCameraZQ20::ExecSIATriggerComplete() {
  StillImageLock lock(*this);
  int32_t transferring = kPhaseTransSingle;
  if (!m_siaPhase.compare_exchange_strong(transferring, kPhaseIdle)) return 0;
  m_siaTransferArmed.store(0);
  uint64_t value = kValueStill;
  int64_t error = kCAM_NO_ERROR;
  // Without a board the scan stop counts as failed. The read instruction is sent only when the
  // scan stopped, so it never reaches a missing board.
  int32_t sum = m_pBoard != nullptr ? m_pBoard->StopScan(kScan) : static_cast<int32_t>(VREL_FAILED);
  if (sum == 0) sum += m_pBoard->InstructCamera(E_INSID_SIA_TRANSFER_READ);
  if (sum != 0) {
    // The head did not take the shot back: reported as a failed trigger shot, and the camera
    // waits armed for the next trigger.
    value = kValueTrigger;
    error = kCAM_SIA_CAPTURE_ERROR;
  } else {
    error = DeliverSensorStill(ActiveChannel());
  }
  ExecSIAPatchProcessInCaptureStop();
  StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());
  EndSIACaptureProgressTime();
  // On every outcome, including a failed delivery, the state returns to software-trigger armed and
  // the shot flag is cleared. Only a delivered still is marked as delivered and passed to the
  // plug-in.
  if (error == kCAM_NO_ERROR) m_siaDelivered.store(1);
  SetState(kCamStateSWTriggerArmed);
  m_swTriggerShot.store(false);
  ReleaseStillInputs();
  lock.Release();
  if (error != kCAM_NO_ERROR) SetError(static_cast<tagCAM_ERROR>(error));
  if (error == kCAM_NO_ERROR) PluginStillCall();
  ReserveReport(kReportStill, value, error);
  return 0;
}
