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
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Cif3Internal.h"
#include "cif3/StillDevelopCopy.h"
#include "cif3/Zq20LiveFrames.h"
#include "driver/PixelRoutines.h"

// --- The sensor copy (shared with the live view's grey copy) --------------------------------------

namespace zq::cif3 {

namespace {

// `lines` rows of pitch bytes cleared at the top and at the bottom of an image (all rows when it
// has fewer than twice as many).
void ClearMaskRows(uint8_t* image, size_t pitch, int32_t height, int32_t lines) {
  if (lines <= 0 || height <= 0) return;
  const int32_t top = std::min(lines, height);
  std::memset(image, 0, pitch * static_cast<size_t>(top));
  const int32_t bottomFirst = std::max(height - lines, 0);
  std::memset(image + pitch * static_cast<size_t>(bottomFirst), 0, pitch * static_cast<size_t>(height - bottomFirst));
}

}  // namespace

bool SensorCopyJobInside(const SensorCopyJob& job) {
  const int64_t sampleBytes = job.monochrome ? 2 : 4;
  const StillCopyRect& s = job.sensor;
  if (job.frame == nullptr || job.capture == nullptr || job.transferWidth <= 0 || job.transferHeight <= 0) return false;
  if (static_cast<int64_t>(job.transferWidth) * job.transferHeight * sampleBytes > static_cast<int64_t>(job.frameBytes)) {
    return false;
  }
  return CopyRectInside(s, job.transferWidth, job.transferHeight) && job.destWidth > 0 && job.destHeight > 0 &&
         CopyRectInside(job.rect, job.destWidth, job.destHeight);
}

int RunSensorCopy(const SensorCopyJob& job, uint8_t* scaleBlock, uint8_t* sensorBlock) {
  if (!SensorCopyJobInside(job) || scaleBlock == nullptr) return 0;
  const StillCopyRect& s = job.sensor;
  const StillCopyRect& r = job.rect;
  if (!job.monochrome) {
    // Camera-developed colour: the sensor rows moved together at the front of the frame.
    uint8_t* pixels = job.frame;
    const size_t rowBytes = static_cast<size_t>(s.width) * 4;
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
  if (sensorBlock == nullptr) return 0;
  const auto* samples = reinterpret_cast<const uint16_t*>(job.frame);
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
  if (job.bytesAChannel != 2) return 0;
  auto* wide = reinterpret_cast<uint16_t*>(sensorBlock);
  for (int32_t row = 0; row < s.height; ++row) {
    const uint16_t* in = samples + (static_cast<size_t>(s.y) + row) * static_cast<size_t>(job.transferWidth) + s.x;
    uint16_t* out = wide + static_cast<size_t>(row) * static_cast<size_t>(s.width) * 3;
    for (int32_t column = 0; column < s.width; ++column) {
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

