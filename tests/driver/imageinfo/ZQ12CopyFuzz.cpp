// libFuzzer target of the ZQ12's live and still copies: the input chooses the camera's settings
// and supplies the transfer (header, pixels, footer). The DMA buffer ends where the half (live)
// or the transfer (still) ends, and the application's buffer is exactly the delivered image, so
// that AddressSanitizer reports any read or write beyond them.
//
// Input: byte 0 bit 0 live (0) or still (1); bytes 1 and 2 the settings; the rest the transfer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../parts/FakeBoard.h"
#include "driver/CameraZQ12.h"
#include "driver/FrameFormat.h"

namespace {

// Re-exposes the listed protected members of CCameraZQ12 as public so the functions below can set
// the camera's live and still state directly before each copy; it adds no behaviour of its own.
class FuzzZQ12 : public CCameraZQ12 {
 public:
  using CCameraZQ12::m_colorMode;
  using CCameraZQ12::m_frameBuffers;
  using CCameraZQ12::m_lvBinning;
  using CCameraZQ12::m_lvBuffer;
  using CCameraZQ12::m_lvBufferPixels;
  using CCameraZQ12::m_lvBytesAChannel;
  using CCameraZQ12::m_lvDestHeight;
  using CCameraZQ12::m_lvDestWidth;
  using CCameraZQ12::m_lvHeight;
  using CCameraZQ12::m_lvImageType;
  using CCameraZQ12::m_lvSizeId;
  using CCameraZQ12::m_lvSourceOffset;
  using CCameraZQ12::m_lvWidth;
  using CCameraZQ12::m_siaBinning;
  using CCameraZQ12::m_siaBytesAChannel;
  using CCameraZQ12::m_siaCaptureBuffer;
  using CCameraZQ12::m_siaDestHeight;
  using CCameraZQ12::m_siaDestWidth;
  using CCameraZQ12::m_siaHeight;
  using CCameraZQ12::m_siaPartCounter;
  using CCameraZQ12::m_siaShiftType;
  using CCameraZQ12::m_siaSingleType;
  using CCameraZQ12::m_siaSizeId;
  using CCameraZQ12::m_siaTrimming;
  using CCameraZQ12::m_siaTrimmingRegion;
  using CCameraZQ12::m_siaWidth;
};

// Board factory for the camera: ignores its argument and returns a new FakeBoard on each call.
CVirtualCamera* MakeBoard(int32_t) { return new zq::parts::test::FakeBoard(); }

// An application buffer of exactly `bytes` (kept from one input to the next while the size stays,
// so that large images are not made for every input).
unsigned char* ApplicationBuffer(size_t bytes) {
  // Kept across inputs. When the size matches, the previous input's bytes are left in place rather
  // than cleared. A size of 0 gives an empty vector whose data() may be null.
  static std::vector<unsigned char> buffer;
  if (buffer.size() != bytes) buffer = std::vector<unsigned char>(bytes);
  return buffer.data();
}

FuzzZQ12& Camera() {
  // Built once on the first input and never deleted, so any camera state one input sets and the
  // next does not overwrite carries over. The board factory is installed before the camera is
  // created and initialized.
  static FuzzZQ12* camera = [] {
    CCameraZQ::SetBoardFactoryForTests(&MakeBoard);
    auto* made = new FuzzZQ12();
    made->InitializeCamera(0, nullptr, 0);
    made->SetState(kCamStateIdle);
    return made;
  }();
  return *camera;
}

// The DMA buffer cut to exactly `bytes`, holding the input's transfer from `offset` on.
void FillDMA(FuzzZQ12& camera, size_t offset, size_t bytes, const uint8_t* data, size_t size) {
  // Reallocated only when the total length changes. Otherwise only the part from offset on is
  // zeroed, and bytes before offset keep their old contents. memcpy then copies min(size, bytes):
  // with offset 100, bytes 50 and an 80-byte input, 50 bytes are copied and the rest is cut off; a
  // 20-byte input leaves the last 30 bytes zero.
  auto& dma = camera.m_frameBuffers[0];
  if (dma.size() != offset + bytes) {
    dma = zq::platform::FrameBytes(offset + bytes);
  } else {
    std::fill(dma.begin() + static_cast<std::ptrdiff_t>(offset), dma.end(), 0);
  }
  std::memcpy(dma.data() + offset, data, std::min(size, bytes));
}

void Live(FuzzZQ12& camera, uint8_t a, uint8_t b, const uint8_t* data, size_t size) {
  // a & 3 picks the colour mode (0→0, 1→1, 2→5, 3→4), and bit 2 picks 1 or 2 bytes a channel. b %
  // 3 is the binning, and bit 4 of b asks for full size, which only binning 0 honours. Binning 2
  // gives 340 x 256 with size id 3, full gives 1360 x 1024 with id 1, and every other case gives
  // 680 x 512 with id 0.
  static constexpr int32_t kColours[4] = {0, 1, 5, 4};
  camera.m_colorMode = kColours[a & 3];
  camera.m_lvBytesAChannel = 1 + ((a >> 2) & 1);
  camera.m_lvBinning = b % 3;
  const bool full = camera.m_lvBinning == 0 && (b & 0x10) != 0;
  camera.m_lvWidth = camera.m_lvBinning == 2 ? 340 : (full ? 1360 : 680);
  camera.m_lvHeight = camera.m_lvBinning == 2 ? 256 : (full ? 1024 : 512);
  camera.m_lvSizeId = full ? 1 : (camera.m_lvBinning == 2 ? 3 : 0);
  tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
  // Settings the camera has no live type or packet size for end the input here, before any buffer
  // is touched.
  if (camera.SelectLVImageTypeID(&type) == 0 || camera.GetLvPacketSize(type) == 0) return;
  camera.m_lvImageType = type;
  const size_t offset = camera.LVHalfOffset(1);
  // The DMA buffer is cut at the end of half 1, whose length is the decode type times the packet
  // size.
  const size_t half = static_cast<size_t>(camera.GetLVDecodeType()) * camera.GetLvPacketSize(type);
  FillDMA(camera, offset, half, data, size);
  camera.m_lvSourceOffset = offset;
  const int32_t width = camera.m_lvWidth;
  const int32_t height = camera.m_lvHeight;
  const bool grey = camera.m_colorMode == 1 || camera.m_colorMode == 5;
  // Application bytes a pixel: 4 for 1-byte channels; for 2-byte channels, 2 for grey modes 1 and
  // 5 and 6 otherwise. For example, 340 x 256 at 1 byte gives 348,160 bytes.
  const size_t pixelBytes = camera.m_lvBytesAChannel == 1 ? 4 : (grey ? 2 : 6);
  camera.m_lvBuffer = ApplicationBuffer(static_cast<size_t>(width) * height * pixelBytes);
  camera.m_lvBufferPixels = static_cast<int64_t>(width) * height;
  camera.m_lvDestWidth = width;
  camera.m_lvDestHeight = height;
  camera.CopyLVImageData();
  // Cleared after the copy so the camera holds no pointer to the application buffer between
  // inputs.
  camera.m_lvBuffer = nullptr;
}

void Still(FuzzZQ12& camera, uint8_t a, uint8_t b, const uint8_t* data, size_t size) {
  struct Size {
    int32_t width;
    int32_t height;
    int32_t id;
  };
  // a & 3 picks the size, bits 2–3 modulo 3 pick the colour (3 wraps to 0), and bit 4 picks the
  // bytes a channel. For b, bit 0 turns trimming on, the region starts at x = b & 0x0E (even,
  // 0–14) and y = (b >> 4) * 4 (0–60), and it is 600 x 500.
  static constexpr Size kSizes[4] = {{680, 512, 1}, {1360, 1024, 2}, {2040, 1536, 3}, {340, 256, 0}};
  static constexpr int32_t kColours[3] = {0, 1, 5};
  const Size& s = kSizes[a & 3];
  camera.m_colorMode = kColours[((a >> 2) & 3) % 3];
  camera.m_siaBytesAChannel = 1 + ((a >> 4) & 1);
  camera.m_siaBinning = 0;
  camera.m_siaWidth = s.width;
  camera.m_siaHeight = s.height;
  camera.m_siaSizeId = s.id;
  camera.m_siaTrimming = (b & 1) != 0 ? 1 : 0;
  camera.m_siaTrimmingRegion = {b & 0x0E, (b >> 4) * 4, 600, 500};
  tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
  // Only the 2040 x 1536 entry has id 3, so only it takes the pixel-shift path.
  const bool shift = s.id >= 3;
  if ((shift ? camera.SelectSIAShiftImageTypeID(&type) : camera.SelectSIASingleImageTypeID(&type)) == 0) return;
  // The type of the path not taken is stored as 0.
  camera.m_siaSingleType.store(shift ? 0 : type);
  camera.m_siaShiftType.store(shift ? type : 0);
  const size_t packet = camera.GetSIAPacketSize(type);
  if (packet == 0) return;
  FillDMA(camera, 0, packet, data, size);
  CAM_IMAGE_INFO* record = camera.SIAImageInformationRecord();
  int bits = 0;
  CImageInfo::ParseFrameHeaderFooter(camera.m_frameBuffers[0].data(), packet, record, &bits);
  const size_t pixelBytes = camera.m_siaBytesAChannel == 1 ? 3 : 6;
  // Rows are rounded up to a multiple of 4 bytes; for example, 341 pixels at 3 bytes would be
  // 1023, rounded up to 1024.
  const size_t pitch = (pixelBytes * static_cast<size_t>(s.width) + 3) / 4 * 4;
  camera.m_siaCaptureBuffer.store(ApplicationBuffer(pitch * static_cast<size_t>(s.height)));
  camera.m_siaDestWidth.store(s.width);
  camera.m_siaDestHeight.store(s.height);
  // Part counter from the top three bits of b: 1 to 8.
  camera.m_siaPartCounter.store(1 + (b >> 5));
  // Single shots go through ResizeSIAImage first; shift shots copy with the type as selected.
  const tagE_IMAGETYPE copied = shift ? type : camera.ResizeSIAImage(type);
  camera.CopySIAImageData(copied);
  camera.m_siaCaptureBuffer.store(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs shorter than the mode and settings bytes are ignored.
  if (size < 3) return 0;
  FuzzZQ12& camera = Camera();
  if ((data[0] & 1) == 0) {
    Live(camera, data[1], data[2], data + 3, size - 3);
  } else {
    Still(camera, data[1], data[2], data + 3, size - 3);
  }
  return 0;
}
