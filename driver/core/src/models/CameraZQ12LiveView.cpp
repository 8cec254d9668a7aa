// The ZQ12's live view: every frame double-buffered, its header and footer read from the half it
// landed in, frames that are not this live view's dropped, the rest decoded in the half and
// copied into the application's buffer with the live orientation; the frame-information records.
#include <algorithm>
#include <cstring>
#include <new>

#include "board/VirtualCamera.h"
#include "driver/CameraZQ12.h"
#include "driver/FrameFormat.h"
#include "driver/PixelRoutines.h"
#include "parts/ImageProcessor.h"

namespace {

constexpr tagVREL_STARTSTOPMODES kScanMode = static_cast<tagVREL_STARTSTOPMODES>(0);
constexpr int32_t kOrientationCodes[4] = {kPixelOrientNone, kPixelOrientFlip, kPixelOrientMirror,
                                          kPixelOrientRotate180};
constexpr uint8_t kMcSkip = 0x01;

bool IsGrey(int32_t colorMode) { return colorMode == 1 || colorMode == 5; }

}  // namespace

int CCameraZQ12::SelectLVImageTypeID(tagE_IMAGETYPE* type) {
  // Colour mode 4 is sent as colour frames on this head.
  if (type != nullptr && m_colorMode == 4 && m_lvCcdType != 1) return CCameraZQ10::SelectLVImageTypeID(type);
  return CCameraZQ11::SelectLVImageTypeID(type);
}

int CCameraZQ12::DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height) {
  if (!IsGrey(m_colorMode)) return 1;  // no YCbCr frames on this head
  return CCameraZQ11::DecodeLVImageData(buffer, width, height);
}

int32_t CCameraZQ12::PossessContinuativeLV(int32_t result) {
  if (m_pBoard == nullptr) return result;
  // Whatever the transfer count, the next frame goes to the other half first.
  const size_t next = LVHalfOffset(m_lvHalf);
  result += m_pBoard->InstructCamera(E_INSID_LV_NEXT_TRANSFER);
  void* data = nullptr;
  result += m_pBoard->ReadData(m_frameBuffers[0].data() + next, &data, 0);
  result += m_pBoard->StartScan(kScanMode);
  AdvanceExpectedFrame();
  const size_t previous = m_lvSourceOffset;
  m_lvSourceOffset = LVHalfOffset(m_lvHalf ^ 1);
  const int copied = CopyLVImageData();
  m_lvSourceOffset = previous;
  m_lvHalf ^= 1;
  return copied != 0 ? result : 1;
}

int CCameraZQ12::CopyLVImageData() {
  m_lvFrameDropped = false;
  const size_t size = m_frameBuffers[0].size();
  if (m_lvSourceOffset >= size) return 0;
  // The reader sees only the half this frame landed in.
  const size_t half = static_cast<size_t>(GetLVDecodeType()) * static_cast<size_t>(GetLvPacketSize(m_lvImageType));
  const size_t bytes = std::min(half, size - m_lvSourceOffset);
  unsigned char* const frame = m_frameBuffers[0].data() + m_lvSourceOffset;
  CImageInfo::WriteFrameDumpLog(frame, bytes);
  CImageInfo::WriteFrameCsvLog(frame, bytes);
  CAM_IMAGE_INFO info{};
  int errorBits = 0;
  if (CImageInfo::ParseFrameHeaderFooter(frame, bytes, &info, &errorBits) == 0) return 0;

  // Frames that are not this live view's are dropped without an error.
  const auto drop = [this]() {
    m_lvFrameDropped = true;
    return 1;
  };
  if ((info.mc & kMcSkip) != 0) return drop();
  if (info.colorMode != m_colorMode && m_colorMode != 4 && info.colorMode != 0) return drop();
  if (info.binningMode != m_lvBinning) return drop();
  int32_t expectedWidth = 680;
  int32_t expectedHeight = 512;
  if (m_lvBinning == 2) {
    expectedWidth = 340;
    expectedHeight = 256;
  } else if (m_lvBinning == 0) {
    if (m_lvWidth == 1360 && m_lvZoomValue == 0) {
      expectedWidth = 1360;
      expectedHeight = 1024;
    } else if (m_lvWidth != 680 && m_lvWidth != 1360) {
      return 0;
    }
  } else if (m_lvBinning != 1) {
    return 0;
  }
  if (info.width != expectedWidth || info.height != expectedHeight) return drop();

  tagCAM_IP_ORIENTATION orientation = kCAM_IP_ORIENTATION_NONE;
  if (m_pImageProcessor != nullptr) {
    int32_t mount = 0;
    if (m_pImageProcessor->GetOrientation(1, &orientation, &mount) == 0 || orientation < 0 || orientation > 3) {
      orientation = kCAM_IP_ORIENTATION_NONE;
    }
  }
  info.orientation = static_cast<uint8_t>(orientation);
  info.deliveredWidth = static_cast<uint16_t>(m_lvDestWidth);
  info.deliveredHeight = static_cast<uint16_t>(m_lvDestHeight);
  m_imageInfo = info;

  const int32_t bytesPerPixel = FrameBytesPerPixel(info);
  if (bytesPerPixel == 0) return 0;
  const int32_t width = info.width;
  const int32_t height = info.height;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Decoding widens 1-byte grey fourfold; everything must stay inside the half.
  const bool widened = IsGrey(m_colorMode) && IsGrey(info.colorMode) && bytesPerPixel == 1 && m_lvBytesAChannel == 1;
  const size_t decoded = pixels * (widened ? 4u : static_cast<size_t>(bytesPerPixel));
  if (zq::driver::frame::kHeaderBytes + decoded > bytes) return 0;
  unsigned char* source = frame + zq::driver::frame::kHeaderBytes;
  if (IsGrey(info.colorMode)) {
    // A grey frame is decoded only when its samples are as wide as the live view's.
    if (bytesPerPixel != m_lvBytesAChannel) return 0;
    DecodeLVImageData(source, width, height);
  } else if (bytesPerPixel != 4) {
    return 0;
  }

  const int32_t destWidth = m_lvDestWidth;
  const int32_t destHeight = m_lvDestHeight;
  unsigned char* const destination = m_lvBuffer;
  if (destination == nullptr || destWidth <= 0 || destHeight <= 0) return 0;
  if (static_cast<int64_t>(destWidth) * destHeight > m_lvBufferPixels) return 0;  // larger than handed over

  const int32_t sampleBytes = IsGrey(info.colorMode) ? m_lvBytesAChannel * (m_lvBytesAChannel == 1 ? 4 : 1) : 4;
  const unsigned char* from = source;
  int32_t fromWidth = width;
  int32_t fromHeight = height;
  if (m_lvZoomValue == 2 || m_lvZoomValue == 3) {
    // The head zooms by 2; software zooms the rest from the stored offsets.
    const int32_t divisor = m_lvZoomValue == 2 ? 2 : 4;
    fromWidth = width / divisor;
    fromHeight = height / divisor;
    const int32_t x = m_softZoomX;
    const int32_t y = m_softZoomY;
    if (fromWidth <= 0 || fromHeight <= 0 || x < 0 || y < 0 || x + fromWidth > width || y + fromHeight > height ||
        static_cast<size_t>(fromWidth) * static_cast<size_t>(fromHeight) * static_cast<size_t>(sampleBytes) >
            m_softZoomBuffer.size()) {
      return 0;
    }
    CopyTrimmedBytes(m_softZoomBuffer.data(), fromWidth * sampleBytes, 0, 0, source, width * sampleBytes,
                     x * sampleBytes, y, fromWidth * sampleBytes, fromHeight, kPixelOpStore, 0);
    from = m_softZoomBuffer.data();
  }

  const int32_t code = kOrientationCodes[orientation];
  if (m_lvBytesAChannel == 1) {
    ResizeOrient32(destination, destWidth, destHeight, from, fromWidth, fromHeight, code);
  } else if (m_lvBytesAChannel == 2 && IsGrey(info.colorMode)) {
    ResizeOrient16(destination, destWidth, destHeight, from, fromWidth, fromHeight, code);
  } else if (m_lvBytesAChannel == 2 && code == kPixelOrientNone && fromWidth == destWidth && fromHeight == destHeight) {
    // A colour frame of 10-bit components as delivered: unpacked straight to 16-bit samples.
    CopyTrimmedPacked30ToRGB48(destination, destWidth, 0, 0, from, fromWidth, 0, 0, destWidth, destHeight,
                               kPixelOpStore, m_lvShiftBits, 1);
  } else if (m_lvBytesAChannel == 2) {
    // A colour frame of 10-bit components: resized as it is, then unpacked to 16-bit samples.
    const size_t scratch = static_cast<size_t>(destWidth) * static_cast<size_t>(destHeight) * 4;
    try {
      if (m_lvColourScratch.size() < scratch) m_lvColourScratch.resize(scratch);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    ResizeOrient32(m_lvColourScratch.data(), destWidth, destHeight, from, fromWidth, fromHeight, code);
    CopyTrimmedPacked30ToRGB48(destination, destWidth, 0, 0, m_lvColourScratch.data(), destWidth, 0, 0, destWidth,
                               destHeight, kPixelOpStore, m_lvShiftBits, 1);
  }
  return 1;
}

int CCameraZQ12::SetLvInformation() {
  CImageInfo::FillLvFrameInfo(m_imageInfo, &m_lvRecord);
  return 1;
}

int CCameraZQ12::SetRecInformation() {
  CImageInfo::FillRecFrameInfo(m_imageInfo, &m_recRecord);
  return 1;
}
