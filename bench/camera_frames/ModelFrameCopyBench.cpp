// The live copy of the ZQ11 and ZQ12 models, one frame from the DMA buffer's half into the
// application's buffer (decoding included), timed next to memcpy of the delivered bytes in the
// same run: vs_memcpy with goal 0.5 (the copy within twice memcpy's time), 0.25 for the YCbCr
// decoding (within four times). The transfer is put back before every copy, outside the timing,
// because a decoding that cannot go straight into the application's buffer works in place.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "../RatioCounters.h"
#include "FakeBoard.h"
#include "driver/CameraZQ12.h"
#include "imageinfo/FrameBuilder.h"

namespace {

class InstantBoard : public zq::parts::test::FakeBoard {
 public:
  tagVRELRESULT Initialize(int32_t, int32_t* const) override { return VREL_OK; }
  tagVRELRESULT Exit() override { return VREL_OK; }
  tagVRELRESULT RegisterCallback(VRELCALLBACK, void*) override { return VREL_OK; }
  tagVRELRESULT SetCallbackCondition(tagVREL_PERMITION, tagVREL_MESSAGE, uint64_t, int64_t) override { return VREL_OK; }
};

CVirtualCamera* MakeBoard(int32_t) { return new InstantBoard; }

template <typename Model>
class BenchModel : public Model {
 public:
  using Model::CopyLVImageData;
  using Model::m_frameBuffers;
  using Model::m_lvBuffer;
  using Model::m_lvBufferPixels;
  using Model::m_lvDestHeight;
  using Model::m_lvDestWidth;
  using Model::m_lvImageType;
  using Model::m_lvPartCounter;
  using Model::m_lvSourceOffset;
};

struct Setup {
  int32_t color;
  int32_t bytes;
  int32_t width;
  int32_t height;
  double goal;  // of vs_memcpy
};

void Fill(unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 7) ^ (i >> 11));
}

// Runs the model's copy and memcpy of the delivered bytes alternately; reports the ratio.
template <typename Model>
void RunCopy(benchmark::State& state, const Setup& setup) {
  const auto previous = CCameraZQ::SetBoardFactoryForTests(&MakeBoard);
  auto camera = std::make_unique<BenchModel<Model>>();
  bool ready = camera->InitializeCamera(0, nullptr, 0) == 1;
  camera->SetState(kCamStateIdle);
  if (setup.width == 340) {
    ready = ready && camera->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(2)) == 1;
  }
  ready = ready && camera->SetLVImageSize(1, setup.width, setup.height) == 1 &&
          camera->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(setup.color)) == 1 &&
          camera->SetLVBytesAChannel(1, setup.bytes) == 1;
  tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
  ready = ready && camera->SelectLVImageTypeID(&type) == 1 && camera->GetLvTotalTransNum(type) == 1;
  if (!ready) {
    state.SkipWithError("the camera did not take the settings");
    CCameraZQ::SetBoardFactoryForTests(previous);
    return;
  }
  camera->m_lvImageType = type;
  camera->m_lvPartCounter = 1;
  camera->m_lvSourceOffset = camera->LVHalfOffset(1);
  const size_t packet = camera->GetLvPacketSize(type);
  // The transfer as the head sends it: a ZQ12 frame carries its header and footer.
  std::vector<unsigned char> transfer(packet);
  Fill(transfer.data(), transfer.size());
  if constexpr (std::is_base_of_v<CCameraZQ12, Model>) {
    zq::driver::frametest::FrameFields fields;
    fields.color = static_cast<uint8_t>(setup.color);
    fields.bit = static_cast<uint8_t>(setup.bytes - 1);
    fields.width = static_cast<uint16_t>(setup.width);
    fields.height = static_cast<uint16_t>(setup.height);
    std::vector<uint8_t> frame = zq::driver::frametest::BuildFrame(fields);
    Fill(frame.data() + 4096, frame.size() - 8192);
    transfer.assign(frame.begin(), frame.end());
    transfer.resize(packet);
  }
  const bool grey = setup.color == 1 || setup.color == 5;
  const size_t pixelBytes = setup.bytes == 1 ? 4 : (grey ? 2 : 6);
  const size_t delivered = static_cast<size_t>(setup.width) * static_cast<size_t>(setup.height) * pixelBytes;
  std::vector<unsigned char> application(delivered);
  camera->m_lvBuffer = application.data();
  camera->m_lvBufferPixels = static_cast<int64_t>(setup.width) * setup.height;
  camera->m_lvDestWidth = setup.width;
  camera->m_lvDestHeight = setup.height;
  unsigned char* half = camera->m_frameBuffers[0].data() + camera->m_lvSourceOffset;
  std::vector<unsigned char> source(delivered), target(delivered);
  Fill(source.data(), delivered);

  using Clock = std::chrono::steady_clock;
  Clock::duration copyTime{};
  Clock::duration memcpyTime{};
  for (auto _ : state) {
    std::memcpy(half, transfer.data(), transfer.size());
    const auto start = Clock::now();
    if (camera->CopyLVImageData() == 0) {
      state.SkipWithError("the copy refused the frame");
      break;
    }
    const auto copied = Clock::now();
    std::memcpy(target.data(), source.data(), delivered);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    copyTime += copied - start;
    memcpyTime += end - copied;
    state.SetIterationTime(std::chrono::duration<double>(copied - start).count());
  }
  SetRatio(state, "memcpy", std::chrono::duration<double>(memcpyTime).count(),
           std::chrono::duration<double>(copyTime).count(), setup.goal);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(delivered));
  camera->m_lvBuffer = nullptr;
  camera.reset();
  CCameraZQ::SetBoardFactoryForTests(previous);
}

void BM_ZQ11_YCbCr_1360x1024(benchmark::State& state) { RunCopy<CCameraZQ11>(state, {4, 1, 1360, 1024, 0.25}); }
void BM_ZQ11_Grey8_1360x1024(benchmark::State& state) { RunCopy<CCameraZQ11>(state, {1, 1, 1360, 1024, 0.5}); }
void BM_ZQ11_Grey16_1360x1024(benchmark::State& state) { RunCopy<CCameraZQ11>(state, {1, 2, 1360, 1024, 0.5}); }
void BM_ZQ12_Colour8_680x512(benchmark::State& state) { RunCopy<CCameraZQ12>(state, {0, 1, 680, 512, 0.5}); }
void BM_ZQ12_Colour16_680x512(benchmark::State& state) { RunCopy<CCameraZQ12>(state, {0, 2, 680, 512, 0.5}); }

BENCHMARK(BM_ZQ11_YCbCr_1360x1024)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ZQ11_Grey8_1360x1024)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ZQ11_Grey16_1360x1024)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ZQ12_Colour8_680x512)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ZQ12_Colour16_680x512)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
