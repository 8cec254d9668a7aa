// CCameraZQ20: live view of the active sensor. The transfer type follows the active channel's
// binning, sensor image type and bytes a channel; each transferred frame has its header patched
// and its image information loaded, the next transfer armed into the other frame buffer, and the
// channel's source rectangle copied into the application's buffer by one of four copies (colour or
// grey, 8 or 16 bits a sample) with the mask rows blanked. The per-frame work runs the channel's
// parts and fills the live record; the time-out ends live view (and any recording).
//
// Threads: the frame copy on the board event thread inside the base's read-complete handler (live-
// view mutex held); the per-frame work and the time-out on the task and timer threads; the start
// and stop hooks on the application's thread under the live-view mutex. The arithmetic of the
// copies and records (first section) has no state.
#include <algorithm>
#include <cstring>
#include <new>

#include "Cif3Internal.h"
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "cif3/Zq20LiveFrames.h"
#include "core/TaskCoreTypes.h"
#include "driver/ImageInfo2.h"
#include "driver/PixelRoutines.h"
#include "driver/TimeOut.h"
#include "ipcommon/QelIPBuffer.h"

namespace zq::cif3 {

// --- Mask lines ---------------------------------------------------------------------------------

namespace {

// Lines masked at each end by live-view binning (rows) and still binning (columns).
constexpr int32_t kMaskLines[3][3] = {{0, 2, 12}, {1, 1, 6}, {3, 3, 3}};

struct FrameLinesRow {
  int32_t type;
  int32_t lines;
};
constexpr FrameLinesRow kFrameLines[] = {{0, 256},  {6, 256},  {34, 256}, {1, 512},  {7, 512},
                                         {32, 512}, {2, 1024}, {8, 1024}, {31, 1024}};

}  // namespace

int32_t Zq20MaskLineCount(int32_t lvBinning, int32_t stillBinning) {
  if (lvBinning < 0 || lvBinning > 2 || stillBinning < 0 || stillBinning > 2) return 0;
  return kMaskLines[lvBinning][stillBinning];
}

int32_t Zq20MaskFrameLines(int32_t imageType) {
  for (const FrameLinesRow& row : kFrameLines) {
    if (row.type == imageType) return row.lines;
  }
  return 0;
}

Zq20MaskRows Zq20LiveMaskRows(int32_t m, bool roi, int32_t roiTop, int32_t roiHeight, int32_t imageType,
                              int32_t imageHeight) {
  Zq20MaskRows rows{m, m};
  if (m != 0 && roi) {
    const int64_t lines = Zq20MaskFrameLines(imageType);
    const int64_t y = roiTop;
    const int64_t end = y + roiHeight;
    rows.top = y <= m ? static_cast<int32_t>(m - y) : 0;
    rows.bottom = end >= lines - m ? static_cast<int32_t>(std::min<int64_t>(end + m - lines, INT32_MAX)) : 0;
  }
  // The bands never reach past the image, nor each other.
  const int32_t height = std::max(imageHeight, 0);
  rows.top = std::clamp(rows.top, 0, height);
  rows.bottom = std::clamp(rows.bottom, 0, height - rows.top);
  return rows;
}

// --- Frame copy ---------------------------------------------------------------------------------

namespace {

constexpr size_t kBytesPixel32 = 4;
constexpr size_t kBytesSample16 = 2;

// Blanks the mask rows of a packed image of rowBytes a row and height rows.
void BlankMaskRows(uint8_t* image, size_t rowBytes, int32_t height, const Zq20MaskRows& mask) {
  if (mask.top > 0) std::memset(image, 0, rowBytes * static_cast<size_t>(mask.top));
  if (mask.bottom > 0) {
    std::memset(image + rowBytes * static_cast<size_t>(height - mask.bottom), 0,
                rowBytes * static_cast<size_t>(mask.bottom));
  }
}

bool Grow(std::vector<uint8_t>& buffer, size_t bytes) {
  if (buffer.size() >= bytes) return true;
  try {
    buffer.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The rectangle's rows of 32-bit pixels as one packed w x h image: the rows are moved to the
// front of the frame unless they already lie one after another.
uint8_t* PackColourRows(const Zq20LiveFrame& frame) {
  const Zq20SourceRect& r = frame.source;
  const size_t pitch = static_cast<size_t>(frame.transferWidth) * kBytesPixel32;
  const size_t rowBytes = static_cast<size_t>(r.width) * kBytesPixel32;
  uint8_t* first = frame.pixels + static_cast<size_t>(r.y) * pitch + static_cast<size_t>(r.x) * kBytesPixel32;
  if (r.width == frame.transferWidth) return first;
  for (int32_t row = 0; row < r.height; ++row) {
    std::memmove(frame.pixels + static_cast<size_t>(row) * rowBytes, first + static_cast<size_t>(row) * pitch,
                 rowBytes);
  }
  return frame.pixels;
}

// Grey samples of the rectangle to 32-bit grey pixels in a packed w x h image.
void GreyRows(const Zq20LiveFrame& frame, uint8_t* image) {
  const Zq20SourceRect& r = frame.source;
  const auto* samples = reinterpret_cast<const uint16_t*>(frame.pixels);
  for (int32_t row = 0; row < r.height; ++row) {
    const uint16_t* from =
        samples + static_cast<size_t>(r.y + row) * static_cast<size_t>(frame.transferWidth) + static_cast<size_t>(r.x);
    GreySamplesToBGRA32(from, image + static_cast<size_t>(row) * static_cast<size_t>(r.width) * kBytesPixel32,
                        static_cast<size_t>(r.width));
  }
}

// Shifted samples of the rectangle in a packed w x h image (which may be the frame itself: every
// sample moves to the front or stays).
void ShiftedRows(const Zq20LiveFrame& frame, uint16_t* image) {
  const Zq20SourceRect& r = frame.source;
  const auto* samples = reinterpret_cast<const uint16_t*>(frame.pixels);
  const int32_t s = frame.shiftBits;
  for (int32_t row = 0; row < r.height; ++row) {
    const uint16_t* from =
        samples + static_cast<size_t>(r.y + row) * static_cast<size_t>(frame.transferWidth) + static_cast<size_t>(r.x);
    uint16_t* to = image + static_cast<size_t>(row) * static_cast<size_t>(r.width);
    // One loop a direction without a test per sample (the rows may overlap only in place, where
    // every sample moves to the front).
    if (s == 0) {
      if (to != from) std::memmove(to, from, static_cast<size_t>(r.width) * kBytesSample16);
    } else if (s >= 16 || s <= -16) {
      std::memset(to, 0, static_cast<size_t>(r.width) * kBytesSample16);
    } else if (s > 0) {
      for (int32_t i = 0; i < r.width; ++i) to[i] = static_cast<uint16_t>(from[i] << s);
    } else {
      for (int32_t i = 0; i < r.width; ++i) to[i] = static_cast<uint16_t>(from[i] >> -s);
    }
  }
}

}  // namespace

bool Zq20SourceInsideTransfer(const Zq20SourceRect& s, int32_t width, int32_t height) {
  return s.x >= 0 && s.y >= 0 && s.width > 0 && s.height > 0 && int64_t{s.x} + s.width <= width &&
         int64_t{s.y} + s.height <= height;
}

Zq20CopyResult Zq20CopyLiveFrame(const Zq20LiveFrame& frame, uint8_t* destination, int32_t destWidth,
                                 int32_t destHeight, Zq20CopyScratch& scratch) {
  const Zq20SourceRect& r = frame.source;
  if (frame.pixels == nullptr || !Zq20SourceInsideTransfer(r, frame.transferWidth, frame.transferHeight)) {
    return Zq20CopyResult::kOutsideTransfer;
  }
  if (destination == nullptr || destWidth <= 0 || destHeight <= 0) return Zq20CopyResult::kFailed;
  // A rectangle of the destination's size, upright, goes straight into the destination; its mask
  // rows are blanked there. The result is the same as through the packed image.
  const bool direct = r.width == destWidth && r.height == destHeight && frame.orientation == kPixelOrientNone;
  const auto done = [](int ok) { return ok != 0 ? Zq20CopyResult::kCopied : Zq20CopyResult::kFailed; };
  const size_t destPixels = static_cast<size_t>(destWidth) * static_cast<size_t>(destHeight);
  if (frame.bytesAChannel == 1 && frame.colourSensor) {
    if (direct) {
      CopyTrimmedBGRA32(destination, destWidth, 0, 0, frame.pixels, frame.transferWidth, r.x, r.y, r.width, r.height,
                        kPixelOpStore, 0);
      BlankMaskRows(destination, static_cast<size_t>(r.width) * kBytesPixel32, r.height, frame.mask);
      return Zq20CopyResult::kCopied;
    }
    uint8_t* image = PackColourRows(frame);
    BlankMaskRows(image, static_cast<size_t>(r.width) * kBytesPixel32, r.height, frame.mask);
    return done(ResizeOrient32(destination, destWidth, destHeight, image, r.width, r.height, frame.orientation));
  }
  if (frame.bytesAChannel == 1) {
    uint8_t* image = destination;
    if (!direct) {
      if (!Grow(scratch.image, static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * kBytesPixel32)) {
        return Zq20CopyResult::kFailed;
      }
      image = scratch.image.data();
    }
    GreyRows(frame, image);
    BlankMaskRows(image, static_cast<size_t>(r.width) * kBytesPixel32, r.height, frame.mask);
    if (direct) return Zq20CopyResult::kCopied;
    return done(ResizeOrient32(destination, destWidth, destHeight, image, r.width, r.height, frame.orientation));
  }
  if (frame.bytesAChannel == 2 && frame.colourSensor) {
    if (direct) {
      CopyTrimmedPacked30ToRGB48(destination, destWidth, 0, 0, frame.pixels, frame.transferWidth, r.x, r.y, r.width,
                                 r.height, kPixelOpStore, frame.shiftBits, 1);
      BlankMaskRows(destination, static_cast<size_t>(r.width) * 3 * kBytesSample16, r.height, frame.mask);
      return Zq20CopyResult::kCopied;
    }
    uint8_t* image = PackColourRows(frame);
    BlankMaskRows(image, static_cast<size_t>(r.width) * kBytesPixel32, r.height, frame.mask);
    if (!Grow(scratch.resized, destPixels * kBytesPixel32)) return Zq20CopyResult::kFailed;
    if (ResizeOrient32(scratch.resized.data(), destWidth, destHeight, image, r.width, r.height, frame.orientation) ==
        0) {
      return Zq20CopyResult::kFailed;
    }
    return done(CopyTrimmedPacked30ToRGB48(destination, destWidth, 0, 0, scratch.resized.data(), destWidth, 0, 0,
                                           destWidth, destHeight, kPixelOpStore, frame.shiftBits, 1));
  }
  if (frame.bytesAChannel == 2) {
    auto* image = direct ? reinterpret_cast<uint16_t*>(destination) : reinterpret_cast<uint16_t*>(frame.pixels);
    ShiftedRows(frame, image);
    BlankMaskRows(reinterpret_cast<uint8_t*>(image), static_cast<size_t>(r.width) * kBytesSample16, r.height,
                  frame.mask);
    if (direct) return Zq20CopyResult::kCopied;
    return done(ResizeOrient16(destination, destWidth, destHeight, image, r.width, r.height, frame.orientation));
  }
  return Zq20CopyResult::kFailed;
}

// --- Frame-information records ------------------------------------------------------------------

void Zq20FillCommonRecord(CAM_FRAME_INFO& record, const CAM_IMAGE_INFO_V2& v2, int32_t colourMode) {
  record.width = v2.width;
  record.height = v2.height;
  record.colorMode = colourMode;
  record.exposureWord1 = v2.shutterFirst;
  record.exposureWord2 = v2.shutterSecond;
  record.aeRed = static_cast<int32_t>(v2.aeAverage[0]);
  record.aeGreen = static_cast<int32_t>(std::max(v2.aeAverage[1], v2.aeAverage[2]));
  record.aeBlue = static_cast<int32_t>(v2.aeAverage[3]);
  record.aeLeft = v2.aeX;
  record.aeTop = v2.aeY;
  record.aeRight = v2.aeW + v2.aeX;
  record.aeBottom = v2.aeH + v2.aeY;
  record.wbLeft = v2.wbX;
  record.wbTop = v2.wbY;
  record.wbRight = v2.wbW + v2.wbX;
  record.wbBottom = v2.wbH + v2.wbY;
  record.focusLeft = v2.focusX;
  record.focusTop = v2.focusY;
  record.focusRight = v2.focusW + v2.focusX;
  record.focusBottom = v2.focusH + v2.focusY;
  record.reserved116 = v2.param18;
}

int32_t Zq20FocusValue(const CAM_IMAGE_INFO_V2& v2) {
  const uint64_t divisor = uint64_t{v2.focusW} * v2.focusH * 128u;
  if (divisor == 0) return 0;
  const uint64_t product = v2.focusSum * static_cast<uint32_t>(v2.expGain);
  const uint64_t quotient = product / divisor;
  return static_cast<int32_t>(product % divisor >= divisor / 2 ? quotient + 1 : quotient);
}

namespace {

template <typename T>
void Put(void* record, size_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(T));
}

}  // namespace

void Zq20FillLiveRecord(CAM_LV_FRAME_INFO& record, const CAM_IMAGE_INFO_V2& v2) {
  CAM_FRAME_INFO& frame = record.frame;
  frame.wbRed = static_cast<int32_t>(v2.wbAverage[0]);
  frame.wbGreen = static_cast<int32_t>(std::max(v2.wbAverage[1], v2.wbAverage[2]));
  frame.wbBlue = static_cast<int32_t>(v2.wbAverage[3]);
  frame.focusAverage = Zq20FocusValue(v2);
  frame.frameCount = v2.param29;
  Put<int32_t>(&record, 120, v2.param16);
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + 124, v2.trailerTable, sizeof(v2.trailerTable));
  Put<uint32_t>(&record, 1148, v2.bbAverage[0]);
  Put<uint32_t>(&record, 1152, std::max(v2.bbAverage[1], v2.bbAverage[2]));
  Put<uint32_t>(&record, 1156, v2.bbAverage[3]);
  Put<int32_t>(&record, 1160, v2.bbX);
  Put<int32_t>(&record, 1164, v2.bbY);
  Put<int32_t>(&record, 1168, v2.bbW + v2.bbX);
  Put<int32_t>(&record, 1172, v2.bbH + v2.bbY);
  for (size_t i = 0; i < 4; ++i) {
    Put<uint64_t>(&record, 1176 + 8 * i, v2.aeSum[i]);
    Put<uint64_t>(&record, 1208 + 8 * i, v2.wbSum[i]);
    Put<uint64_t>(&record, 1240 + 8 * i, v2.bbSum[i]);
  }
}

}  // namespace zq::cif3

// --- CCameraZQ20: transfer type and the start and stop hooks -----------------------------------

namespace {

// Transfer types by binning 0, 1, 2: colour pixels at 1 and 2 bytes a channel, grey samples.
constexpr tagE_IMAGETYPE kColourTypes[2][3] = {
    {static_cast<tagE_IMAGETYPE>(2), static_cast<tagE_IMAGETYPE>(1), static_cast<tagE_IMAGETYPE>(0)},
    {static_cast<tagE_IMAGETYPE>(8), static_cast<tagE_IMAGETYPE>(7), static_cast<tagE_IMAGETYPE>(6)}};
constexpr tagE_IMAGETYPE kSampleTypes[3] = {static_cast<tagE_IMAGETYPE>(31), static_cast<tagE_IMAGETYPE>(32),
                                            static_cast<tagE_IMAGETYPE>(34)};
constexpr int32_t kLvCcdRaw = 1;
// The trimmed live-view sizes: their frames are not masked.
constexpr int32_t kTrimmedLiveSizeIds[] = {6, 7, 8};
constexpr int32_t kFirstSampleType = 31;
// The per-frame LUT step's failure as the frame's error.
constexpr int64_t kLutFailure = kCAM_API_INTERNAL_ERROR;

}  // namespace

int CCameraZQ20::SelectLVImageTypeID(tagE_IMAGETYPE* type) {
  int32_t binning = 0;
  int32_t sensorType = 0;
  int32_t bytes = 1;
  if (CCameraZQ20Sub* channel = ActiveChannel()) {
    channel->GetLVBinningMode(&binning);
    channel->GetLVCCDImageType(&sensorType);
    channel->GetLVBytesAChannel(&bytes);
  }
  if (binning < 0 || binning > 2) return 0;
  if (type == nullptr) return 1;
  if (sensorType == 0 && m_colorMode == kColorSensor) {
    *type = kColourTypes[bytes == 2 ? 1 : 0][binning];
  } else if (sensorType == 0 || sensorType == kLvCcdRaw) {
    *type = kSampleTypes[binning];
  }
  return 1;
}

int CCameraZQ20::DetermineLVDestinationSizeForCopy(int32_t* width, int32_t* height) {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return 1;
  }
  return channel->DetermineLVDestinationSizeForCopy(width, height);
}

int CCameraZQ20::NotifyPartsLVStart() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 1;
  if (channel->NotifyPartsLVStart() == 0 || channel->UpdateExposureControlCondition() == 0) {
    return CopyChannelError(channel);
  }
  return 1;
}

int CCameraZQ20::ExecLVPatchProcessInMovieStart() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  return channel->ExecLVPatchProcessInMovieStart() != 0 ? 1 : CopyChannelError(channel);
}

int CCameraZQ20::ExecLvCameraPartsInMovieStop() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 1;
  return channel->ExecLvCameraPartsInMovieStop() != 0 ? 1 : CopyChannelError(channel);
}

int CCameraZQ20::ExecLVPatchProcessInMovieStop() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 1;
  return channel->ChangeIPLUTMode(static_cast<tagE_IP_LUT_MODE>(0), 0) != 0 ? 1 : CopyChannelError(channel);
}

int32_t CCameraZQ20::GetLvMaskLineCount(int32_t lvBinning, int32_t stillBinning) {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  for (int32_t id : kTrimmedLiveSizeIds) {
    if (channel->LVSizeId() == id) return 0;
  }
  return zq::cif3::Zq20MaskLineCount(lvBinning, stillBinning);
}

// --- CCameraZQ20: frame copy (board event thread, live-view mutex held) ------------------------

int CCameraZQ20::CopyLVImageData() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return SetError(kCAM_INVALID_ERROR), 0;
  int32_t lvBinning = 0;
  int32_t stillBinning = 0;
  int32_t sensorType = 0;
  int32_t bytes = 1;
  int32_t shift = 0;
  channel->GetLVBinningMode(&lvBinning);
  channel->GetSIABinningMode(&stillBinning);
  channel->GetLVCCDImageType(&sensorType);
  channel->GetLVBytesAChannel(&bytes);
  channel->GetLVShiftBitsFor16(&shift);
  tagCAM_ZQ_DISP_RECT source{};
  channel->GetLVSourceRegion(&source);
  tagCAM_IP_ORIENTATION index = kCAM_IP_ORIENTATION_NONE;
  int32_t mount = 0;
  int32_t orientation = kPixelOrientNone;
  if (channel->GetIPOrientation(&index, &mount) != 0 && index >= 0 && index <= 3) {
    orientation = zq::cif3::kOrientationCodes[index];
  }

  const int32_t type = m_lvImageType;
  const int32_t width = GetLvTransSizeXPixel(type);
  const int32_t height = GetLvTransSizeYPixel(type);
  const uint32_t packet = GetLvPacketSize(type);
  const int32_t destWidth = m_lvDestWidth;
  const int32_t destHeight = m_lvDestHeight;
  unsigned char* const destination = m_lvBuffer;
  uint8_t* const block = ReceiveBuffer(m_lvReceiveIndex);
  const uint64_t sampleBytes = type >= kFirstSampleType ? 2 : 4;
  const uint64_t frameBytes =
      static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(height > 0 ? height : 0) * sampleBytes;
  const bool raw = sensorType == kLvCcdRaw;
  // Nothing is read outside the frame buffer, nor written beyond the destination handed over.
  if (m_pBoard == nullptr || destination == nullptr || width <= 0 || height <= 0 || destWidth <= 0 || destHeight <= 0 ||
      packet > m_frameBufferBytes || kHeaderBytes + frameBytes > m_frameBufferBytes ||
      static_cast<int64_t>(destWidth) * destHeight > m_lvBufferPixels ||
      (raw && static_cast<int64_t>(width) * height > static_cast<int64_t>(destWidth) * destHeight)) {
    if (m_pBoard != nullptr) ArmNextLVTransfer();
    return 0;
  }

  if (TakeLVFrameInformation(block, packet, destWidth, destHeight) == 0) return 0;

  uint8_t* const pixels = block + kHeaderBytes;
  if (raw) {
    std::memcpy(destination, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
    return 1;
  }
  if (m_imageInfo2 != nullptr && m_imageInfoV2.param30Set == 1) return 1;

  const int32_t m = GetLvMaskLineCount(lvBinning, stillBinning);
  tagCAM_RECTANGLE_EX roi{};
  const bool roiRule = m != 0 && channel->IsLVROIEnabled() != 0 && channel->GetROIRegion(&roi) == 1;
  zq::cif3::Zq20LiveFrame frame;
  frame.pixels = pixels;
  frame.transferWidth = width;
  frame.transferHeight = height;
  frame.source = {source.x, source.y, source.width, source.height};
  frame.colourSensor = m_colorMode == kColorSensor;
  frame.bytesAChannel = bytes;
  frame.shiftBits = shift;
  frame.orientation = orientation;
  frame.mask = zq::cif3::Zq20LiveMaskRows(m, roiRule, roi.top, roi.bottom - roi.top + 1, type, source.height);
  // A source rectangle outside the transfer reads nothing (callback 2 reports 73).
  return zq::cif3::Zq20CopyLiveFrame(frame, destination, destWidth, destHeight, m_liveScratch) ==
                 zq::cif3::Zq20CopyResult::kCopied
             ? 1
             : 0;
}

// --- CCameraZQ20: frame work (task thread, live-view mutex held) --------------------------------

tagVRELNCODE CCameraZQ20::meExecLV1FrameComplete(int32_t index, int64_t value, void* data) {
  // The base's frame work, with the active channel's parts (ExecLVFrameParts).
  return CCameraZQCIF3::meExecLV1FrameComplete(index, value, data);
}

int CCameraZQ20::UpdateLVImageSize() {
  // The active sensor's size: its ROI's while one is active, else its live-view size.
  int32_t width = 0;
  int32_t height = 0;
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr || channel->GetLVImageSize(&width, &height) == 0) return 1;
  m_lvDeliveredWidth.store(width);
  m_lvDeliveredHeight.store(height);
  return 1;
}

int64_t CCameraZQ20::ExecLVFrameParts(int64_t reportError) {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return reportError;
  if (channel->CalculateFocusIndicator() == 0) CopyChannelError(channel);
  int changed = 0;
  tagCAM_EXP_MODE expMode{};
  const int exposed = channel->ExecAeControl(this, m_lvBuffer, m_lvDestWidth, m_lvDestHeight, &changed, &expMode);
  // The value is what the step gave out: for a one-time run, the mode it ended from.
  if (changed == 1)
    ReserveReport(kCAM_CALLBACK_AE_ONE_TIME_DONE, static_cast<uint64_t>(expMode),
                  exposed != 0 ? 0 : channel->ErrorCode());
  int32_t done = 0;
  int ok = channel->ExecWBCalibrationProcess(&done);
  if (done != 0) ReserveReport(kCAM_CALLBACK_WB_CALIBRATED, 0, ok != 0 ? 0 : channel->ErrorCode());
  done = 0;
  ok = channel->ExecBBCalibrationProcess(&done);
  if (done != 0) ReserveReport(kCAM_CALLBACK_BB_CALIBRATED, 0, ok != 0 ? 0 : channel->ErrorCode());
  if (channel->ExecLUTProcess(m_lvBuffer, m_lvDestWidth, m_lvDestHeight) == 0) reportError = kLutFailure;
  return reportError;
}

// --- CCameraZQ20: the live record ---------------------------------------------------------------

int CCameraZQ20::SetLvInformation() {
  const CAM_IMAGE_INFO_V2& info = m_imageInfoV2;
  CAM_FRAME_INFO& frame = m_liveRecord.frame;
  CCameraZQ20Sub* channel = ActiveChannel();
  const int32_t colourMode = frame.colorMode;
  zq::cif3::Zq20FillCommonRecord(frame, info, colourMode);
  zq::cif3::Zq20FillLiveRecord(m_liveRecord, info);
  if (channel != nullptr) {
    int32_t binning = 0;
    if (channel->GetLVBinningMode(&binning) != 0) frame.binningMode = binning;
    frame.colorMode = m_colorMode;
    tagCAM_IP_ORIENTATION orientation{};
    int32_t mount = 0;
    if (channel->GetIPOrientation(&orientation, &mount) != 0) frame.orientation = orientation;
    int32_t bytes = 0;
    if (channel->GetLVBytesAChannel(&bytes) != 0) frame.bytesPerSample = bytes;
    tagCAM_IP_COLOR_SPACE_MODE space{};
    if (m_colorMode == kColorSensor && channel->GetIPColorSpace(&space) != 0) frame.cs = space;
  }
  return 1;
}

// --- CCameraZQ20: live-view time-out (timer thread) ---------------------------------------------

void CCameraZQ20::ExecLVMovieMmTimeOutProc(uint32_t timerId) {
  const int32_t before = m_lvState.load();
  // The base stops the recording channels, live view and the transfer, the patch (the channel's
  // LUT mode), reports 74 (callback 7 while recording, else 2), drops the image parameters and
  // deactivates the work buffers.
  CCameraZQCIF3::ExecLVMovieMmTimeOutProc(timerId);
  const bool timedOut = (before == E_CAMSTATE_LV_RUNNING || before == E_CAMSTATE_LV_PAUSED_RUNNING ||
                         before == E_CAMSTATE_LV_FRAME_COMPLETE) &&
                        m_lvState.load() == E_CAMSTATE_LV_STOPPED;
  if (timedOut) ExecLvCameraPartsInMovieStop();
}
