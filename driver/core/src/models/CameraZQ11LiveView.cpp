// The ZQ11's live-view steps: transfer types by colour mode and sample width, the in-place
// decoding of grey and YCbCr frames (YCbCr frames also straight into the application's buffer), the double-buffered DMA
// halves, the field marks of the two-transfer colour frame and the head's stop order.
#include <algorithm>
#include <cstring>
#include <new>

#include "board/ColorFormat.h"
#include "board/VirtualCamera.h"
#include "driver/CameraZQ11.h"
#include "driver/PixelRoutines.h"

namespace {

constexpr tagVREL_STARTSTOPMODES kScanMode = static_cast<tagVREL_STARTSTOPMODES>(0);
constexpr int32_t kLVSizeFull = 1;  // live-view size id of 1360 x 1024
constexpr size_t kLargestZoomSource = 1360u * 1024u * 4u / 4u;

// Live types by colour mode, in the order binned (340 x 256), full (1360 x 1024), normal.
struct LiveTypes {
  int32_t binned;
  int32_t full;
  int32_t normal;
};
constexpr LiveTypes kColourTypes{1, 3, 2};
constexpr LiveTypes kGrey8Types{18, 20, 19};
constexpr LiveTypes kGrey16Types{24, 26, 25};
constexpr LiveTypes kYCbCrTypes{14, 16, 15};

// The field mark: bit 31 of a transfer's first word is set on the second transfer of a frame.
constexpr uint32_t kFieldMark = 0x80000000u;

bool IsGrey(int32_t colorMode) { return colorMode == 1 || colorMode == 5; }

}  // namespace

int CCameraZQ11::SelectLVImageTypeID(tagE_IMAGETYPE* type) {
  if (type == nullptr) return 0;
  if (m_lvCcdType == 1) {
    *type = static_cast<tagE_IMAGETYPE>(29);
    return 1;
  }
  const LiveTypes* types = nullptr;
  if (m_colorMode == 0) {
    types = &kColourTypes;
  } else if (IsGrey(m_colorMode)) {
    types = m_lvBytesAChannel == 2 ? &kGrey16Types : &kGrey8Types;
  } else if (m_colorMode == 4) {
    types = &kYCbCrTypes;
  } else {
    return 1;  // another colour mode leaves the type as it was
  }
  int32_t selected = types->normal;
  if (m_lvBinning == 2) {
    selected = types->binned;
  } else if (m_lvBinning == 0 && m_lvZoomValue == 0 && m_lvSizeId == kLVSizeFull) {
    selected = types->full;
  }
  *type = static_cast<tagE_IMAGETYPE>(selected);
  return 1;
}

int CCameraZQ11::DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height) {
  if (buffer == nullptr || width <= 0 || height <= 0) return 1;
  if (IsGrey(m_colorMode)) {
    if (m_lvBytesAChannel == 1) {
      ExpandGray8ToBGRA32(buffer, width, height);
    } else if (m_lvBytesAChannel == 2) {
      const uint32_t shift = static_cast<uint32_t>(m_lvShiftBits) % 32u;
      if (shift == 0) return 1;
      // The samples lie at even offsets of the DMA buffer: 16-bit access is aligned.
      auto* samples = reinterpret_cast<uint16_t*>(buffer);
      const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
      for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint16_t>(static_cast<uint32_t>(samples[i]) << shift);
    }
  } else if (m_colorMode == 4 && m_colorFormat != nullptr) {
    m_colorFormat->YCbCr422ToBGRA(buffer, width, height);
  }
  return 1;
}

bool CCameraZQ11::DecodeLVImageDataInto(const unsigned char* transfer, int32_t width, int32_t height,
                                        unsigned char* destination, int32_t orientation) {
  if (IsGrey(m_colorMode) || m_colorMode != 4 || m_colorFormat == nullptr) return false;
  CColorFormat::Placement placement = CColorFormat::Placement::kAsIs;
  switch (orientation) {
    case kPixelOrientNone:
    case kPixelOrientNoneResize:
      break;
    case kPixelOrientMirror:
      placement = CColorFormat::Placement::kMirrored;
      break;
    case kPixelOrientFlip:
      placement = CColorFormat::Placement::kFlipped;
      break;
    case kPixelOrientRotate180:
      placement = CColorFormat::Placement::kTurned;
      break;
    default:
      return false;
  }
  // Declined sizes (which the in-place decoding declines too) take the usual way.
  return m_colorFormat->YCbCr422ToBGRA(transfer, width, height, destination, placement);
}

int CCameraZQ11::CheckColorAndBytesAChannel(tagCAM_IP_COLOR_MODE colorMode, int32_t bytesAChannel) {
  return bytesAChannel == 2 && (colorMode == 0 || colorMode == 4) ? 0 : 1;
}

// --- Double buffering ------------------------------------------------------------------------------

size_t CCameraZQ11::LVHalfOffset(int32_t half) {
  if (half == 0) return 0;
  return static_cast<size_t>(GetLVDecodeType()) * static_cast<size_t>(GetLvPacketSize(m_lvImageType));
}

// A start and a restart arm half 0 first: the next fill goes to half 1.
int CCameraZQ11::ExecLVPatchProcessInMovieStart() {
  m_lvHalf = 1;
  // Soft zoom works on decoded frames: a quarter of the largest decoded frame.
  try {
    if (m_softZoomBuffer.size() < kLargestZoomSource) m_softZoomBuffer.resize(kLargestZoomSource);
  } catch (const std::bad_alloc&) {
    return SetError(kCAM_API_INTERNAL_ERROR), 0;
  }
  return CCameraZQ10::ExecLVPatchProcessInMovieStart();
}

int CCameraZQ11::RestartLVMovie() {
  m_lvHalf = 1;
  return CCameraZQ10::RestartLVMovie();
}

int32_t CCameraZQ11::PrepareLV(int32_t result) { return result; }

int32_t CCameraZQ11::PossessContinuativeLV(int32_t result) {
  if (m_pBoard == nullptr) return result;
  const int32_t transfers = GetLvTotalTransNum(m_lvImageType);
  const size_t previous = m_lvSourceOffset;
  if (transfers == 1) {
    // The next frame goes to the other half while this one is copied out of its own.
    const size_t next = LVHalfOffset(m_lvHalf);
    result += m_pBoard->InstructCamera(E_INSID_LV_NEXT_TRANSFER);
    void* data = nullptr;
    result += m_pBoard->ReadData(m_frameBuffers[0].data() + next, &data, 0);
    result += m_pBoard->StartScan(kScanMode);
    AdvanceExpectedFrame();
    m_lvSourceOffset = LVHalfOffset(m_lvHalf ^ 1);
  } else {
    m_lvSourceOffset = LVPartOffset(transfers);
  }
  if (CopyLVImageData() == 0) result += VREL_FAILED;
  m_lvSourceOffset = previous;
  if (transfers == 1) m_lvHalf ^= 1;
  return result;
}

int32_t CCameraZQ11::PossessPassContinuativeLV(int32_t result) {
  if (m_pBoard == nullptr) return result;
  const int32_t transfers = GetLvTotalTransNum(m_lvImageType);
  void* data = nullptr;
  if (transfers == 1) {
    result += m_pBoard->InstructCamera(E_INSID_LV_NEXT_TRANSFER);
    result += m_pBoard->ReadData(m_frameBuffers[0].data() + LVHalfOffset(m_lvHalf), &data, 0);
    m_lvHalf ^= 1;
    result += m_pBoard->StartScan(kScanMode);
    AdvanceExpectedFrame();
  } else if (transfers == 2) {
    m_lvSourceOffset = 0;
    result += m_pBoard->ReadData(m_frameBuffers[0].data(), &data, 0);
    result += m_pBoard->StartScan(kScanMode);
    result += m_pBoard->InstructCamera(E_INSID_LV_NEXT_TRANSFER);
    AdvanceExpectedFrame();
  }
  return result;
}

int32_t CCameraZQ11::GetLVPassCount(int32_t count) {
  if (count != 0 || GetLvTotalTransNum(m_lvImageType) != 2) return count;
  const int32_t received = m_lvPartCounter;
  if (received != 0 && received != 1) return count;
  const size_t packet = GetLvPacketSize(m_lvImageType);
  const size_t at = static_cast<size_t>(received) * packet;
  if (at + packet > m_frameBuffers[0].size() || packet < 4) return count;
  unsigned char* transfer = m_frameBuffers[0].data() + at;
  uint32_t first = 0;
  std::memcpy(&first, transfer, 4);
  const bool marked = (first & kFieldMark) != 0;
  if (marked && received == 0) return 1;  // a second field where a first belongs: skipped
  if (marked) {
    // The second field: the mark and the rest of every word's top byte go.
    for (size_t i = 3; i < packet; i += 4) transfer[i] = 0;
    return 0;
  }
  if (received == 1) {
    m_lvPartCounter = 0;  // a first field where the second belongs: the frame starts again
    return 1;
  }
  return 0;
}

int32_t CCameraZQ11::LiveStopFirmAndDMA() {
  if (m_pBoard == nullptr) return 0;
  int32_t sum = m_pBoard->StopScan(kScanMode);
  sum += m_pBoard->InstructCamera(E_INSID_LV_STOP);
  return sum;
}

int CCameraZQ11::MaskTopAndBottomOfLVImageData(void* buffer, int32_t width, int32_t height, int32_t lines) {
  const int32_t pixelBytes = m_lvBytesAChannel == 1 ? 4 : (m_lvBytesAChannel == 2 ? 2 : 0);
  if (buffer == nullptr || width <= 0 || height <= 0 || lines <= 0 || pixelBytes == 0) return 1;
  const int32_t masked = std::min(lines, (height + 1) / 2);
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(pixelBytes);
  auto* pixels = static_cast<unsigned char*>(buffer);
  std::memset(pixels, 0, rowBytes * static_cast<size_t>(masked));
  std::memset(pixels + rowBytes * static_cast<size_t>(height - masked), 0, rowBytes * static_cast<size_t>(masked));
  return 1;
}
