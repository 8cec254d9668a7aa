// The ZQ11's still steps: transfer types by colour mode and sample width, grey frames widened to
// the colour formats the copy routines take, the trimming mirrored back into the sensor's
// orientation, the capture buffer oriented in place, and the trigger delay in the progress.
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/CameraZQ11.h"
#include "driver/FrameFormat.h"
#include "driver/PixelRoutines.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ImageProcessor.h"

namespace {

bool IsGrey(int32_t colorMode) { return colorMode == 1 || colorMode == 5; }

// The image processor's orientation index as the pixel routines' orientation code.
constexpr int32_t kOrientationCodes[4] = {kPixelOrientNone, kPixelOrientFlip, kPixelOrientMirror,
                                          kPixelOrientRotate180};

// One 16-bit grey sample as a packed 10-bit colour pixel: the sample in all three fields.
constexpr uint32_t kGreyToPacked30 = 0x100401u;

// Widens count 8-bit samples to 32-bit grey pixels (in place when both are one buffer: backwards).
void WidenGrey8(unsigned char* to, const unsigned char* from, size_t count) {
  // Walking backwards lets source and destination be one buffer: sample i is read before pixel i
  // is written at 4*i, and the samples still unread lie below i, so below 4*i.
  for (size_t i = count; i-- > 0;) {
    const unsigned char v = from[i];
    // The sample fills bytes 0 to 2 and byte 3 stays zero; v = 0x7F gives 0x007F7F7F.
    const uint32_t pixel = v | (static_cast<uint32_t>(v) << 8) | (static_cast<uint32_t>(v) << 16);
    std::memcpy(to + 4 * i, &pixel, 4);
  }
}

// Widens count 16-bit samples to packed 10-bit colour pixels (in place: backwards).
void WidenGrey16(unsigned char* to, const unsigned char* from, size_t count) {
  // Backwards for the same reason as WidenGrey8: for i of 1 or more, the write at 4*i lies past
  // every unread sample, which ends at 2*i.
  for (size_t i = count; i-- > 0;) {
    uint16_t sample = 0;
    std::memcpy(&sample, from + 2 * i, 2);
    // The multiplier is 1 + 2^10 + 2^20, which copies the sample to bits 0, 10 and 20; sample
    // 0x3FF gives 0x3FFFFFFF.
    const uint32_t pixel = static_cast<uint32_t>(sample) * kGreyToPacked30;
    std::memcpy(to + 4 * i, &pixel, 4);
  }
}

}  // namespace

// --- Transfer types -------------------------------------------------------------------------------

int CCameraZQ11::SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) {
  // A null type is refused with 0; every other refusal below also returns 0, and success returns 1
  // after writing *type.
  if (type == nullptr) return 0;
  // CCD type 1 always takes type 29, whatever the colour mode or sample width.
  if (m_siaCcdType == 1) {
    *type = static_cast<tagE_IMAGETYPE>(29);
    return 1;
  }
  // Any CCD type other than 0 or 1 is refused, and so is any colour mode other than 0 and the grey
  // modes (mode 4, for one).
  if (m_siaCcdType != 0) return 0;
  if (m_colorMode != 0 && !IsGrey(m_colorMode)) return 0;
  tagE_IMAGETYPE colour = E_IMAGETYPE_NONE;
  // The base picks the colour type first; for grey, 1 maps to 18, 2 to 19 and any other colour
  // type to 20.
  if (CCameraZQ10::SelectSIASingleImageTypeID(&colour) == 0) return 0;
  int32_t chosen = colour;
  if (IsGrey(m_colorMode)) {
    chosen = colour == 1 ? 18 : (colour == 2 ? 19 : 20);
    if (m_siaBytesAChannel == 2) chosen += 6;  // 24, 25, 26
  }
  *type = static_cast<tagE_IMAGETYPE>(chosen);
  return 1;
}

// Only shift types 4 and 5 are remapped for grey modes; any other type from the base passes
// through unchanged.
int CCameraZQ11::SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) {
  if (CCameraZQ10::SelectSIAShiftImageTypeID(type) == 0) return 0;
  if (IsGrey(m_colorMode) && (*type == 4 || *type == 5)) {
    int32_t grey = *type == 4 ? 21 : 22;
    if (m_siaBytesAChannel == 2) grey += 6;  // 27, 28
    *type = static_cast<tagE_IMAGETYPE>(grey);
  }
  return 1;
}

// YCbCr (colour mode 4) has no still path, so it is refused with an error.
int CCameraZQ11::CheckSIAColor() {
  if (m_colorMode == 4) return SetError(kCAM_SIA_INVALID_COLOR_MODE), 0;
  return 1;
}

// Types 18 to 22 carry one byte a pixel and 24 to 28 carry two; everything else, 23 and 29
// included, is taken as four.
int32_t CCameraZQ11::SIASourceBytesPerPixel(tagE_IMAGETYPE type) {
  if (type >= 18 && type <= 22) return 1;
  if (type >= 24 && type <= 28) return 2;
  return 4;
}

// --- Resampling, copy, orientation -------------------------------------------------------------

tagE_IMAGETYPE CCameraZQ11::ResizeSIAImage(tagE_IMAGETYPE type) {
  // Without a DMA buffer the type is returned as it came.
  unsigned char* dma = SIADMABuffer();
  if (dma == nullptr) return type;
  auto* frame = static_cast<unsigned char*>(SkipFrameHeader(static_cast<void*>(dma)));
  // The header's length, used to check that the widened or resized frame fits behind the header.
  const size_t offset = static_cast<size_t>(frame - dma);
  int32_t result = type;
  const int32_t width = GetSIATransSizeXPixel(type);
  const int32_t height = GetSIATransSizeYPixel(type);
  const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  // Widening grows the frame fourfold in place, so it is done only for types 18, 19, 24 and 25,
  // and only when the buffer holds four bytes a pixel past the header.
  const bool widenable =
      (type == 18 || type == 19 || type == 24 || type == 25) && pixels > 0 && SIADMABufferHolds(offset, pixels * 4);
  // The sample width must match the type's family; an 8-bit type with a 2-byte setting stays as it
  // is.
  if (widenable && m_siaBytesAChannel == 1 && (type == 18 || type == 19)) {
    WidenGrey8(frame, frame, pixels);
    // The widened grey frame becomes the matching colour type: 18 becomes 1 and 19 becomes 2.
    result = type == 18 ? 1 : 2;
  } else if (widenable && m_siaBytesAChannel == 2 && (type == 24 || type == 25)) {
    WidenGrey16(frame, frame, pixels);
    result = type == 24 ? 1 : 2;
  }
  const int32_t single = m_siaSingleType.load();
  // At size id 0 with a normal single type, a type-2 frame is shrunk in place to type 1's size,
  // provided the buffer holds the whole type-2 frame.
  if (m_siaSizeId == 0 && (single == 2 || single == 19 || single == 25) && result == 2) {
    const int32_t fromWidth = GetSIATransSizeXPixel(static_cast<tagE_IMAGETYPE>(2));
    const int32_t fromHeight = GetSIATransSizeYPixel(static_cast<tagE_IMAGETYPE>(2));
    const int32_t toWidth = GetSIATransSizeXPixel(static_cast<tagE_IMAGETYPE>(1));
    const int32_t toHeight = GetSIATransSizeYPixel(static_cast<tagE_IMAGETYPE>(1));
    if (SIADMABufferHolds(offset, static_cast<size_t>(fromWidth) * static_cast<size_t>(fromHeight) * 4)) {
      ResizeOrient32(frame, toWidth, toHeight, frame, fromWidth, fromHeight, kPixelOrientNone);
      result = 1;
    }
  }
  return static_cast<tagE_IMAGETYPE>(result);
}

int CCameraZQ11::ConvertSIACopyTrimming(const SIACopyFrame& frame, tagCAM_RECTANGLE_EX* region) {
  if (CCameraZQ10::ConvertSIACopyTrimming(frame, region) == 0) return 0;
  return MirrorSIATrimming(frame, region);
}

int CCameraZQ11::MirrorSIATrimming(const SIACopyFrame& frame, tagCAM_RECTANGLE_EX* region) {
  // The region was converted in the live view's orientation; the shots lie as the sensor sees.
  tagCAM_IP_ORIENTATION orientation = kCAM_IP_ORIENTATION_NONE;
  // Without a converter, or if the orientation query fails, the method returns 0 and the region
  // stays as the base converted it.
  if (m_pCoordinatesConverter == nullptr || m_pCoordinatesConverter->GetLVOrientation(&orientation) == 0) return 0;
  const int32_t width = frame.capturedWidth;
  const int32_t height = frame.capturedHeight;
  // Orientations 1 and 3 flip rows; with height 1024, top 0 and bottom 99 become top 924 and
  // bottom 1023.
  if (orientation == 1 || orientation == 3) {
    const int32_t top = height - 1 - region->bottom;
    const int32_t bottom = height - 1 - region->top;
    region->top = top;
    region->bottom = bottom;
  }
  // Orientations 2 and 3 flip columns, so orientation 3 flips both ways.
  if (orientation == 2 || orientation == 3) {
    const int32_t left = width - 1 - region->right;
    const int32_t right = width - 1 - region->left;
    region->left = left;
    region->right = right;
  }
  return 1;
}

int CCameraZQ11::CopySIAPixels(tagE_IMAGETYPE type, const SIAPixelCopy& copy) {
  // Only grey types 20 to 22 with 1-byte samples and 26 to 28 with 2-byte samples are widened
  // here; every other case goes straight to the base.
  const bool grey8 = m_siaBytesAChannel == 1 && type >= 20 && type <= 22;
  const bool grey16 = m_siaBytesAChannel == 2 && type >= 26 && type <= 28;
  if (!grey8 && !grey16) return CCameraZQ10::CopySIAPixels(type, copy);
  // The rectangle's rows widened into a buffer of its own, then copied as colour.
  const size_t width = static_cast<size_t>(copy.width);
  const size_t sampleBytes = grey8 ? 1 : 2;
  std::vector<unsigned char> widened;
  try {
    // If the allocation fails, the method returns 0 and sets no error code.
    widened.resize(width * static_cast<size_t>(copy.height) * 4);
  } catch (...) {
    return 0;
  }
  for (int32_t row = 0; row < copy.height; ++row) {
    // The offset in bytes is (row index in the source × sourceWidth + sourceX) × sampleBytes;
    // sourceWidth 690, sourceX 10, sourceY 2, row 0 and 16-bit samples give (2×690+10)×2 = 2780.
    const unsigned char* from =
        copy.source + (static_cast<size_t>(copy.sourceY + row) * static_cast<size_t>(copy.sourceWidth) +
                       static_cast<size_t>(copy.sourceX)) *
                          sampleBytes;
    unsigned char* to = widened.data() + static_cast<size_t>(row) * width * 4;
    if (grey8) {
      WidenGrey8(to, from, width);
    } else {
      WidenGrey16(to, from, width);
    }
  }
  // The base gets the same type but a packed source of 4-byte pixels, one rectangle wide, starting
  // at the origin.
  SIAPixelCopy colour = copy;
  colour.source = widened.data();
  colour.sourceWidth = copy.width;
  colour.sourceX = 0;
  colour.sourceY = 0;
  return CCameraZQ10::CopySIAPixels(type, colour);
}

int CCameraZQ11::RotateSIAImage(tagE_IMAGETYPE) {
  void* buffer = m_siaCaptureBuffer.load();
  if (buffer == nullptr || m_pImageProcessor == nullptr) return 1;
  tagCAM_IP_ORIENTATION index = kCAM_IP_ORIENTATION_NONE;
  int32_t mount = 0;
  // A failed query or an index outside 0 to 3 leaves the buffer untouched, because it would run
  // past kOrientationCodes.
  if (m_pImageProcessor->GetOrientation(1, &index, &mount) == 0 || index < 0 || index > 3) return 1;
  const int32_t code = kOrientationCodes[index];
  if (code == kPixelOrientNone) return 1;
  int32_t width = m_siaDestWidth.load();
  int32_t height = m_siaDestHeight.load();
  // When trimming is on, the size comes from the converted region; abs covers reversed corners, so
  // left 100 and right 299 give a width of 200.
  if (m_siaTrimming != 0 && m_pCoordinatesConverter != nullptr) {
    tagCAM_RECTANGLE_EX region{};
    if (m_pCoordinatesConverter->ConvertTrimmingRegion(&m_siaTrimmingRegion, &region, 0) != 0) {
      width = std::abs(region.right - region.left) + 1;
      height = std::abs(region.bottom - region.top) + 1;
    }
  }
  if (width <= 0 || height <= 0) return 1;
  // 1-byte channels are oriented as 24-bit RGB, and anything else as 48-bit.
  if (m_siaBytesAChannel == 1) {
    OrientRGB24InPlace(buffer, width, height, code);
  } else {
    OrientRGB48InPlace(buffer, width, height, code);
  }
  return 1;
}

// --- Progress -------------------------------------------------------------------------------------

int CCameraZQ11::GetSIAProgressDelayMs(double* ms) {
  if (ms == nullptr) return 0;
  *ms = 0.0;
  tagCAM_EXTERNAL_TRIGGER_STATE_EX state{};
  int first = 0;
  int second = 0;
  int third = 0;
  int fourth = 0;
  int fifth = 0;
  double delay = 0.0;
  if (GetTriggerState(1, &state) == 0 ||
      GetTriggerCondition(1, &first, &second, &delay, &third, &fourth, &fifth) == 0) {
    return 0;
  }
  // The delay is reported in milliseconds only when the fourth condition output is 1 and the
  // trigger state is 0; 0.25 becomes 250. Otherwise *ms stays 0.
  if (third == 1 && state == 0) *ms = delay * 1000.0;
  return 1;
}
