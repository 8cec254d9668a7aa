// The frame reader: header and footer checked into CAM_IMAGE_INFO, the area averages, the
// frame-information records and SkipFrameHeader.
#include <algorithm>
#include <cstring>

#include "AreaAverages.h"
#include "driver/FrameFormat.h"

namespace zq::driver::frame {

// FormatFrameCsvLine appends the text of each set bit in this order. The last row shares its text
// with kFrameSizeNotListed.
const ErrorText kFrameErrorTexts[9] = {
    {kFrameHeadMagic, "ヘッダＩＤエラー "},
    {kFrameVersion, "バージョンエラー  "},
    {kFramePixelSize, "ピクセル数エラー "},
    {kFrameFootMagic, "フッタＩＤエラー  "},
    {kFrameSizeNotListed, "画像サイズエラー "},
    {kFrameHeadLength, "ヘッダサイズエラー "},
    {kFrameFootLength, "フッタサイズエラー "},
    {kFrameLiveStill, "ライブ静止画フラグ異常 "},
    // A frame that does not fit in its buffer is an image-size error as well.
    {kFrameBeyondBuffer, "画像サイズエラー "},
};

namespace {

// The width and height must exactly match an entry in the live list or the still list, chosen by
// `live`.
bool Listed(uint32_t width, uint32_t height, bool live) {
  const auto matches = [&](const FrameSize& s) { return s.width == width && s.height == height; };
  if (live) return std::any_of(std::begin(kLiveSizes), std::end(kLiveSizes), matches);
  return std::any_of(std::begin(kStillSizes), std::end(kStillSizes), matches);
}

// A white-balance sum times its factor in 1/128, plus 1 when bit 6 of the product is set.
uint64_t Weighted(uint32_t sum, uint32_t factor) {
  // The product is taken in 64 bits, so a 32-bit sum times a 32-bit factor cannot overflow.
  const uint64_t product = static_cast<uint64_t>(sum) * factor;
  // Bit 6 is 64, half of 128, so this rounds half up. Sum 1000 with factor 200 gives product
  // 200000: 200000 / 128 is 1562, and bit 6 is set, so the result is 1563.
  return product / 128 + ((product >> 6) & 1);
}

// An exposure average: v taken as a 32-bit value, 255 above 0xFFFFF, else v >> 12.
uint32_t ExposureLevel(uint64_t v) {
  const uint32_t v32 = static_cast<uint32_t>(v);
  // The result is capped at 255 (0x100000 gives 255), and 0x80000 gives 128.
  return v32 > 0xFFFFFu ? 255u : v32 >> 12;
}

// Returns false, leaving out untouched, when binning is above 3, the colour mode is not 0, 1, 4 or
// 5, orientation is above 3, or cs or sample size is above 1.
bool FillCommon(const CAM_IMAGE_INFO& info, bool live, CAM_FRAME_INFO* out) {
  const uint32_t color = info.colorMode;
  if (info.binningMode > 3 || !(color == 0 || color == 1 || color == 4 || color == 5) || info.orientation > 3 ||
      info.cs > 1 || info.sampleSize > 1) {
    return false;
  }
  CAM_FRAME_INFO r;
  // Zeroes every field this function does not set.
  std::memset(&r, 0, sizeof(r));
  const uint32_t deliveredWidth = info.deliveredWidth;
  // The delivered size is used only for binning 1 at width 1360, or binning 2 at width 680 or
  // 1360. Any other frame reports the head's width and height.
  const bool delivered = (info.binningMode == 1 && deliveredWidth == 1360) ||
                         (info.binningMode == 2 && (deliveredWidth == 680 || deliveredWidth == 1360));
  r.width = delivered ? info.deliveredWidth : info.width;
  r.height = delivered ? info.deliveredHeight : info.height;
  r.binningMode = info.binningMode;
  if (live) {
    r.colorMode = static_cast<int32_t>(color);
  } else {
    // Still frames remap colour mode 4 to 5 and 5 to 0. Modes 0 and 1 pass through.
    r.colorMode = color == 4 ? 5 : (color == 5 ? 0 : static_cast<int32_t>(color));
  }
  r.orientation = info.orientation;
  r.bytesPerSample = info.sampleSize == 0 ? 1 : 2;
  r.exposureWord1 = info.exposureWord1;
  r.exposureWord2 = info.exposureWord2;
  r.aeRed = static_cast<int32_t>(info.aeAverage[kCamPhaseRed]);
  // The reported green is the larger of the two green-phase averages.
  r.aeGreen = static_cast<int32_t>(std::max(info.aeAverage[kCamPhaseGreenRed], info.aeAverage[kCamPhaseGreenBlue]));
  r.aeBlue = static_cast<int32_t>(info.aeAverage[kCamPhaseBlue]);
  r.aeLeft = info.aeX;
  r.aeTop = info.aeY;
  // Right and bottom are the origin plus the size.
  r.aeRight = info.aeX + info.aeW;
  r.aeBottom = info.aeY + info.aeH;
  r.wbRed = static_cast<int32_t>(info.wbAverage[kCamPhaseRed]);
  r.wbGreen = static_cast<int32_t>(std::max(info.wbAverage[kCamPhaseGreenRed], info.wbAverage[kCamPhaseGreenBlue]));
  r.wbBlue = static_cast<int32_t>(info.wbAverage[kCamPhaseBlue]);
  r.wbLeft = info.wbX;
  r.wbTop = info.wbY;
  r.wbRight = info.wbX + info.wbW;
  r.wbBottom = info.wbY + info.wbH;
  // This is sum * scale over area * 128, rounded half up. Sum 6400, scale 128 and a 10 x 10 area
  // give 819200 / 12800 = 64. An empty area gives 0 through Quotient.
  r.focusAverage = static_cast<int32_t>(Quotient(static_cast<uint64_t>(info.focusSum) * info.focusScale,
                                                 static_cast<uint64_t>(info.focusW) * info.focusH * 128u));
  r.focusLeft = info.focusX;
  r.focusTop = info.focusY;
  r.focusRight = info.focusX + info.focusW;
  r.focusBottom = info.focusY + info.focusH;
  r.frameCount = static_cast<int32_t>(info.frameCount);
  r.cs = info.cs;
  // The result is copied out only after every check has passed.
  std::memcpy(out, &r, sizeof(r));
  return true;
}

}  // namespace
}  // namespace zq::driver::frame

using namespace zq::driver::frame;

// errorBits is optional; a local stands in when it is null. A fatal check returns 0 at once and
// leaves `info` partly filled. Version, pixel-size and footer faults only set bits, parsing goes
// on, and 0 is returned at the end. The result is 1 only when no bit is set.
int CImageInfo::ParseFrameHeaderFooter(const void* frame, size_t frameBytes, CAM_IMAGE_INFO* info, int* errorBits) {
  int bitsLocal = 0;
  int& bits = errorBits != nullptr ? *errorBits : bitsLocal;
  bits = 0;
  if (info == nullptr) return 0;
  if (frame == nullptr || frameBytes < kHeaderBytes) {
    bits |= kFrameBeyondBuffer;
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(frame);
  // One scratch block is sized for whichever of the header and footer is larger, and serves both
  // in turn.
  uint8_t block[std::max(kHeaderBytes, kFooterBytes)];
  std::memcpy(block, bytes, kHeaderBytes);

  info->headId = ReadFrameField(block, head::kId);
  // A wrong magic stops parsing before any other field is read.
  if (info->headId != kHeadMagic) {
    bits |= kFrameHeadMagic;
    return 0;
  }
  info->version = static_cast<uint16_t>(ReadFrameField(block, head::kVersion));
  // A version mismatch does not stop parsing.
  if (info->version != kFormatVersion) bits |= kFrameVersion;
  info->headLength = static_cast<uint16_t>(ReadFrameField(block, head::kLength));
  if (info->headLength != kHeaderBytes) {
    bits |= kFrameHeadLength;
    return 0;
  }
  info->live = static_cast<uint8_t>(ReadFrameField(block, head::kLive));
  info->still = static_cast<uint8_t>(ReadFrameField(block, head::kStill));
  // Equal flag values, such as both 0 or both 1, leave the frame kind undecided.
  if (info->live == info->still) {
    bits |= kFrameLiveStill;
    return 0;
  }
  info->binningMode = static_cast<uint8_t>(ReadFrameField(block, head::kBinning));
  info->colorMode = static_cast<uint8_t>(ReadFrameField(block, head::kColor));
  info->orientation = static_cast<uint8_t>(ReadFrameField(block, head::kDirection));
  info->defect = static_cast<uint8_t>(ReadFrameField(block, head::kDefect));
  info->sampleSize = static_cast<uint8_t>(ReadFrameField(block, head::kSampleSize));
  info->cs = static_cast<uint8_t>(ReadFrameField(block, head::kCs));
  info->width = static_cast<uint16_t>(ReadFrameField(block, head::kWidth));
  info->height = static_cast<uint16_t>(ReadFrameField(block, head::kHeight));
  const bool live = info->live != 0;
  if (!Listed(info->width, info->height, live)) {
    bits |= kFrameSizeNotListed;
    return 0;
  }
  info->exposureWord1 = static_cast<uint16_t>(ReadFrameField(block, head::kExposure1));
  info->exposureWord2 = static_cast<uint16_t>(ReadFrameField(block, head::kExposure2));
  const uint32_t pixelBytes = BytesPerPixel(info->colorMode, info->sampleSize);
  if (pixelBytes == 0) bits |= kFramePixelSize;  // the footer is then looked for behind the header

  // For example, a 1360 x 1024 frame with 2-byte pixels puts the footer at kHeaderBytes + 2785280.
  // The width is widened to size_t before the multiplication.
  const size_t footOffset = kHeaderBytes + static_cast<size_t>(info->width) * info->height * pixelBytes;
  // Checking footOffset against frameBytes first keeps the subtraction from wrapping.
  if (footOffset > frameBytes || frameBytes - footOffset < kFooterBytes) {
    bits |= kFrameBeyondBuffer;
    return 0;
  }
  std::memcpy(block, bytes + footOffset, kFooterBytes);
  info->footId = ReadFrameField(block, foot::kId);
  if (info->footId != kFootMagic) bits |= kFrameFootMagic;
  info->footLength = static_cast<uint16_t>(ReadFrameField(block, foot::kLength));
  if (info->footLength != kFooterBytes) bits |= kFrameFootLength;

  info->redFactor = static_cast<uint16_t>(ReadFrameField(block, foot::kRedFactor));
  info->blueFactor = static_cast<uint16_t>(ReadFrameField(block, foot::kBlueFactor));
  info->focusScale = ReadFrameField(block, foot::kFocusScale);
  for (int k = 0; k < kCamPhaseCount; ++k) {
    info->aeSum[k] = ReadFrameField(block, foot::kAeSum[k]);
    info->wbSum[k] = ReadFrameField(block, foot::kWbSum[k]);
    info->extraSum[k] = ReadFrameField(block, foot::kExtraSum[k]);
  }
  info->aeX = static_cast<uint16_t>(ReadFrameField(block, foot::kAeX));
  info->aeY = static_cast<uint16_t>(ReadFrameField(block, foot::kAeY));
  info->aeW = static_cast<uint16_t>(ReadFrameField(block, foot::kAeW));
  info->aeH = static_cast<uint16_t>(ReadFrameField(block, foot::kAeH));
  info->wbX = static_cast<uint16_t>(ReadFrameField(block, foot::kWbX));
  info->wbY = static_cast<uint16_t>(ReadFrameField(block, foot::kWbY));
  info->wbW = static_cast<uint16_t>(ReadFrameField(block, foot::kWbW));
  info->wbH = static_cast<uint16_t>(ReadFrameField(block, foot::kWbH));
  info->focusSum = ReadFrameField(block, foot::kFocusSum);
  info->focusX = static_cast<uint16_t>(ReadFrameField(block, foot::kFocusX));
  info->focusY = static_cast<uint16_t>(ReadFrameField(block, foot::kFocusY));
  info->focusW = static_cast<uint16_t>(ReadFrameField(block, foot::kFocusW));
  info->focusH = static_cast<uint16_t>(ReadFrameField(block, foot::kFocusH));
  info->extraX = static_cast<uint16_t>(ReadFrameField(block, foot::kExtraX));
  info->extraY = static_cast<uint16_t>(ReadFrameField(block, foot::kExtraY));
  info->extraW = static_cast<uint16_t>(ReadFrameField(block, foot::kExtraW));
  info->extraH = static_cast<uint16_t>(ReadFrameField(block, foot::kExtraH));
  info->frameCount = ReadFrameField(block, foot::kFrameCount);
  info->transferFirst = static_cast<uint8_t>(ReadFrameField(block, foot::kTransferFirst));
  info->transferSecond = static_cast<uint8_t>(ReadFrameField(block, foot::kTransferSecond));
  // Only live frames carry mc; still frames record 0.
  info->mc = live ? static_cast<uint8_t>(ReadFrameField(block, foot::kMc)) : 0;
  info->exposureScale = ReadFrameField(block, foot::kExposureScale);

  // Averages are computed only for a frame with no error bit set.
  if (bits != 0) return 0;
  CalcFrameAreaAverages(info);
  return 1;
}

// Runs only for live == 1, so the averages of still frames keep their prior values. Each phase sum
// is divided by that phase's pixel count. Red uses even columns and even rows; green-in-red uses
// odd columns and even rows; green-in-blue uses even columns and odd rows; blue uses odd columns
// and odd rows.
void CImageInfo::CalcFrameAreaAverages(CAM_IMAGE_INFO* info) {
  if (info == nullptr || info->live != 1) return;
  // For x = 1, y = 0, w = 5, h = 4, there are 2 even and 3 odd columns and 2 even and 2 odd rows.
  // The red count is therefore 2 * 2 = 4.
  const Phases ae = PhasesOf(info->aeX, info->aeY, info->aeW, info->aeH);
  const uint64_t scale = info->exposureScale;
  // Multiplying by the 64-bit scale widens the product. A phase with no pixels yields 0 through
  // Quotient.
  info->aeAverage[kCamPhaseRed] = ExposureLevel(Quotient(info->aeSum[0] * scale, ae.evenColumns * ae.evenRows));
  info->aeAverage[kCamPhaseGreenRed] = ExposureLevel(Quotient(info->aeSum[1] * scale, ae.oddColumns * ae.evenRows));
  info->aeAverage[kCamPhaseGreenBlue] = ExposureLevel(Quotient(info->aeSum[2] * scale, ae.evenColumns * ae.oddRows));
  info->aeAverage[kCamPhaseBlue] = ExposureLevel(Quotient(info->aeSum[3] * scale, ae.oddColumns * ae.oddRows));

  const Phases wb = PhasesOf(info->wbX, info->wbY, info->wbW, info->wbH);
  // Only red and blue are weighted by their factors; the greens are plain averages.
  info->wbAverage[kCamPhaseRed] =
      static_cast<uint32_t>(Quotient(Weighted(info->wbSum[0], info->redFactor), wb.evenColumns * wb.evenRows));
  info->wbAverage[kCamPhaseGreenRed] = static_cast<uint32_t>(Quotient(info->wbSum[1], wb.oddColumns * wb.evenRows));
  info->wbAverage[kCamPhaseGreenBlue] = static_cast<uint32_t>(Quotient(info->wbSum[2], wb.evenColumns * wb.oddRows));
  info->wbAverage[kCamPhaseBlue] =
      static_cast<uint32_t>(Quotient(Weighted(info->wbSum[3], info->blueFactor), wb.oddColumns * wb.oddRows));
}

// memcpy reads the first four bytes without needing alignment, so the frame must have at least
// four readable bytes. A buffer not starting with the header magic is returned unchanged.
const void* CImageInfo::SkipFrameHeader(const void* frame) {
  if (frame == nullptr) return frame;
  uint32_t magic;
  std::memcpy(&magic, frame, sizeof(magic));
  return magic == kHeadMagic ? static_cast<const uint8_t*>(frame) + kHeaderBytes : frame;
}

// Delegates to the const overload, then restores the caller's mutability.
void* CImageInfo::SkipFrameHeader(void* frame) {
  return const_cast<void*>(SkipFrameHeader(static_cast<const void*>(frame)));
}

const void* SkipFrameHeader(const void* frame) { return CImageInfo::SkipFrameHeader(frame); }
void* SkipFrameHeader(void* frame) { return CImageInfo::SkipFrameHeader(frame); }

// The whole live record is zeroed first, so fields outside `frame` read 0. The record is written
// only on success.
bool CImageInfo::FillLvFrameInfo(const CAM_IMAGE_INFO& info, CAM_LV_FRAME_INFO* record) {
  if (record == nullptr) return false;
  CAM_LV_FRAME_INFO r;
  std::memset(&r, 0, sizeof(r));
  if (!FillCommon(info, true, &r.frame)) return false;
  std::memcpy(record, &r, sizeof(r));
  return true;
}

// FillCommon writes the record only when its checks pass, so a false result leaves the record
// untouched.
bool CImageInfo::FillRecFrameInfo(const CAM_IMAGE_INFO& info, CAM_FRAME_INFO* record) {
  if (record == nullptr) return false;
  return FillCommon(info, false, record);
}
