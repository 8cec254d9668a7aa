// CToskerCameraObj: the video format of the ZQ36 head (Format 7 modes 0-5, mode 0 carrying a
// region-of-interest window) and the conversions with resample and crop (see ToskerCameraObj.h).
//
// Threads: SetVideoFormat on the application's and bus-reset threads; the conversions on the
// transfer thread under the transfer lock; ConvertROIFrame on its caller's thread.
#include <cstdint>

#include "driver/PixelRoutines.h"
#include "firewire/ToskerCameraObj.h"

namespace {

constexpr int32_t Width(const FwRect& r) { return r.right - r.left; }
constexpr int32_t Height(const FwRect& r) { return r.bottom - r.top; }

// The Format 7 mode of each output size and binning; anything else (and every ROI window) is the
// window mode 0.
struct SizeMode {
  int32_t width, height, binning;
  uint32_t mode;
};
constexpr SizeMode kSizeModes[] = {
    {1224, 960, 0, 1}, {1224, 960, 1, 2}, {612, 480, 0, 3}, {612, 480, 2, 4}, {2448, 1920, 0, 5},
};
constexpr uint32_t kWindowMode = 0;

uint32_t ModeOf(int32_t width, int32_t height, int32_t binning) {
  for (const SizeMode& entry : kSizeModes) {
    if (entry.width == width && entry.height == height && entry.binning == binning) return entry.mode;
  }
  return kWindowMode;
}

uint32_t Pack(int32_t high, int32_t low) {
  return (static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu);
}

}  // namespace

BOOL CToskerCameraObj::SetVideoFormat(int32_t width, int32_t height, int32_t binning, int32_t colourSelector,
                                      const FwRect* region) {
  const FwRect window = region != nullptr ? *region : m_formatForStill ? m_siaRoiAligned : m_lvRoiAligned;
  const bool roi = fwroi::IsNotFullFrame(window);
  uint32_t mode = kWindowMode;
  if (roi) {
    width = Width(window);
    height = Height(window);
  } else {
    mode = ModeOf(width, height, binning);
  }
  m_askedWidth = width;
  m_askedHeight = height;
  if (!WaitIsoStopped() || !SelectFormat7() || !WriteCurrentMode(mode)) return FALSE;

  uint32_t current[2] = {};  // image position, image size
  if (!ReadFormat7(fwreg::kF7Position, current, 2)) return FALSE;
  const uint32_t position = roi ? Pack(window.left, window.top) : 0;
  bool positionWritten = false;
  if (current[0] != position) {
    if (!WriteFormat7(fwreg::kF7Position, position) || !RefreshBytePerPacket()) return FALSE;
    positionWritten = true;
  }
  const uint32_t size = Pack(width, height);
  if (current[1] != size) {
    if (!WriteFormat7(fwreg::kF7Size, size) || !RefreshBytePerPacket() || !ApplyFormat7Settings(0)) return FALSE;
  } else if (positionWritten && !ApplyFormat7Settings(0)) {
    return FALSE;
  }
  return FinishVideoFormat(colourSelector);
}

template <typename Convert>
BOOL CToskerCameraObj::ConvertWithRegions(int32_t bytesPerPixel, Convert convert) {
  std::lock_guard lock(m_transferLock);
  if (m_currentFrame == nullptr || m_frameDestination == nullptr) return FALSE;
  const bool still = m_state.load() == kFwStateStill;
  const FwRect& requested = still ? m_siaRoiRequested : m_lvRoiRequested;
  const FwRect& aligned = still ? m_siaRoiAligned : m_lvRoiAligned;
  const int32_t width = still ? m_siaWidth : m_lvWidth;
  const bool crop = fwroi::IsNotFullFrame(requested) && !(requested == aligned);
  // The aligned window in output coordinates: what the resample makes of the frame.
  const FwRect output = fwroi::ScaleDownROI(width, aligned);
  const int32_t outWidth = Width(output), outHeight = Height(output);
  const int32_t frameWidth = static_cast<int32_t>(m_geometry.width);
  const int32_t frameHeight = static_cast<int32_t>(m_geometry.height);
  const bool resample = still || m_lvWidth != fwroi::kSensorWidth;
  const bool resize = resample && (frameWidth != outWidth || frameHeight != outHeight);
  // A frame that is cropped or resized goes through the staging buffer, so the destination only
  // ever receives the output size.
  const bool staged = crop || resize;
  const size_t frameBytes =
      static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight) * static_cast<size_t>(bytesPerPixel);
  const size_t outBytes =
      static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * static_cast<size_t>(bytesPerPixel);
  const bool fits = !staged || (m_staging != nullptr && frameBytes <= kStagingBytes && outBytes <= kStagingBytes &&
                                (!crop || !resize || (outWidth <= frameWidth && outHeight <= frameHeight)));
  BOOL done = FALSE;
  if (fits && frameWidth > 0 && frameHeight > 0) {
    uint8_t* converted = staged ? m_staging.get() : m_frameDestination;
    done = convert(converted, static_cast<const uint8_t*>(m_currentFrame->payload), frameWidth, frameHeight);
    if (done && resize) {
      uint8_t* resized = crop ? m_staging.get() : m_frameDestination;  // in place before a crop
      const ImagePlaneRecord from{converted, frameWidth, frameHeight, bytesPerPixel, 1, frameWidth * bytesPerPixel};
      const ImagePlaneRecord to{resized, outWidth, outHeight, bytesPerPixel, 1, outWidth * bytesPerPixel};
      done = ResizeImageNearest(&to, &from) != 0 ? TRUE : FALSE;
    }
    if (done && crop) {
      done = fwroi::CropRegion(m_staging.get(), m_frameDestination, fwroi::ScaleDownROI(width, requested), output,
                               bytesPerPixel)
                 ? TRUE
                 : FALSE;
    }
  }
  m_lastDelivered = m_frameNumber;
  m_destinationArmed = 0;
  return done;
}

BOOL CToskerCameraObj::ConvertFrameToRGB32() {
  // While recording, the live frame goes whole into the work buffer.
  if (m_recording) return CBrambelCameraObj::ConvertFrameToRGB32();
  return ConvertWithRegions(4, [this](uint8_t* to, const uint8_t* from, int32_t width, int32_t height) {
    return YuvToRgb32(m_table.get(), to, from, width, static_cast<uint32_t>(height), m_orientation);
  });
}

BOOL CToskerCameraObj::ConvertFrameToRGB24() {
  if (m_recording) return CBrambelCameraObj::ConvertFrameToRGB24();
  return ConvertWithRegions(3, [this](uint8_t* to, const uint8_t* from, int32_t width, int32_t height) {
    return YuvToRgb24(m_table.get(), to, from, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                      m_orientation);
  });
}

BOOL CToskerCameraObj::CopyFrameRGB24() {
  if (m_recording) return CBrambelCameraObj::CopyFrameRGB24();
  return ConvertWithRegions(3, [this](uint8_t* to, const uint8_t* from, int32_t width, int32_t height) {
    return CopyRgb24Oriented(m_table.get(), to, from, width, height, m_orientation);
  });
}

BOOL CToskerCameraObj::ConvertROIFrame(uint16_t* samples) {
  if (samples == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  const int32_t width = Width(m_recRoi), height = Height(m_recRoi);
  // In place: the record size must not be larger than the ROI.
  if (width < kRecordWidth || height < kRecordHeight) return Fail(kCAM_API_PARAM_OUT_OF_RANGE);
  const ImagePlaneRecord from{samples, width, height, 1, 2, width * 2};
  const ImagePlaneRecord to{samples, kRecordWidth, kRecordHeight, 1, 2, kRecordWidth * 2};
  return ResizeImageNearest(&to, &from) != 0 ? TRUE : FALSE;
}
