// libFuzzer target of the ZQ20's display area: the input is the head's parameter 96 or 167 block
// and the still settings; the channel's region getters read it, and the sensor copy takes a shot
// through it. The capture buffer is exactly the still, so AddressSanitizer reports any read past
// the receive buffer or write past the still.
//
// Input: byte 0 bit 0 the monochrome sensor, bits 1-2 the binning, bit 3 a trimmed size, bit 4
// two bytes a channel; then the display-area block (88 or 48 bytes); the rest fills the shot.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../../parts/FakeBoard.h"
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"

namespace {

class FuzzZQ20 : public CCameraZQ20 {
 public:
  using CCameraZQ20::m_colorMode;
  using CCameraZQ20::m_frameBuffers;
  using CCameraZQ20::m_siaCaptureBuffer;
  using CCameraZQ20::m_siaDestHeight;
  using CCameraZQ20::m_siaDestWidth;
  using CCameraZQ20::m_siaSingleType;
};

// The camera's initialisation starts the board and sets its callback conditions: accepted here,
// so that the camera makes its sensor channels.
class FuzzBoard : public zq::parts::test::FakeBoard {
 public:
  tagVRELRESULT Initialize(int32_t, int32_t* const) override { return VREL_OK; }
  tagVRELRESULT RegisterCallback(VRELCALLBACK, void*) override { return VREL_OK; }
  tagVRELRESULT SetCallbackCondition(tagVREL_PERMITION, tagVREL_MESSAGE, uint64_t, int64_t) override { return VREL_OK; }
};

FuzzBoard* g_board = nullptr;
CVirtualCamera* MakeBoard(int32_t) { return g_board = new FuzzBoard(); }

FuzzZQ20& Camera() {
  static FuzzZQ20* camera = [] {
    CCameraZQ::SetBoardFactoryForTests(&MakeBoard);
    auto* made = new FuzzZQ20();
    made->InitializeCamera(0, nullptr, 0);
    made->SetState(kCamStateIdle);
    return made;
  }();
  return *camera;
}

std::vector<uint16_t> Words(const uint8_t* data, size_t bytes) {
  std::vector<uint16_t> words(bytes / 2, 0);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzZQ20& camera = Camera();
  const bool monochrome = (data[0] & 1) != 0;
  const int32_t binning = (data[0] >> 1) & 3;
  const bool trimmed = (data[0] & 8) != 0;
  const int32_t bytes = (data[0] & 16) != 0 ? 2 : 1;
  const int32_t key = monochrome ? CCameraZQ20Sub::kSensorMono : CCameraZQ20Sub::kSensorColor;
  CCameraZQ20Sub* channel = camera.Channel(key);
  if (g_board == nullptr || channel == nullptr) __builtin_trap();  // the target would test nothing
  const size_t areaBytes =
      static_cast<size_t>(monochrome ? CCameraZQ20Sub::kDispAreaBytesMono : CCameraZQ20Sub::kDispAreaBytesColor);
  std::vector<uint8_t> area(areaBytes, 0);
  std::memcpy(area.data(), data + 1, std::min(areaBytes, size - 1));
  g_board->readWords[monochrome ? E_PRMID_MONO_DISPLAY_AREA : E_PRMID_DISPLAY_AREA] = Words(area.data(), area.size());
  camera.m_colorMode = key;
  if (channel->ReadDisplayArea() == 0) return 0;
  channel->SetSIABinningMode(0);
  channel->SetSIAImageSizeAndMode(trimmed ? 1216 : 1360, trimmed ? 912 : 1024, 0);
  channel->SetSIABinningMode(binning);
  channel->SetSIABytesAChannel(bytes);

  // The region getters.
  uint32_t first[4] = {};
  uint32_t second[4] = {};
  channel->GetSIACaptureRegion(first, second);
  tagCAM_ZQ_DISP_RECT region{};
  channel->GetSIASensorRegion(&region);
  channel->GetLVSourceRegion(&region);

  // One shot through the sensor copy into a capture buffer of exactly the still.
  tagE_IMAGETYPE type{};
  camera.SelectSIASingleImageTypeID(&type);
  camera.m_siaSingleType.store(type);
  int32_t width = 0;
  int32_t height = 0;
  camera.DetermineSIADestinationSizeForCopy(&width, &height);
  if (width <= 0 || height <= 0) return 0;
  camera.m_siaDestWidth.store(width);
  camera.m_siaDestHeight.store(height);
  const size_t stride = bytes == 2 ? static_cast<size_t>(width) * 6 : (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> capture(stride * static_cast<size_t>(height));
  camera.m_siaCaptureBuffer.store(capture.data());
  auto& receive = camera.m_frameBuffers[0];
  const size_t offset = 1 + areaBytes;
  if (size > offset) {
    std::memcpy(receive.data() + CCameraZQCIF3::kHeaderBytes, data + offset,
                std::min(size - offset, receive.size() - CCameraZQCIF3::kHeaderBytes));
  }
  camera.CopySIASensorImage();
  camera.m_siaCaptureBuffer.store(nullptr);
  return 0;
}
