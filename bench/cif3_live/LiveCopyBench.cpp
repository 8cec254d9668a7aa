// The ZQ13's live copy of one 1600 x 1200 frame: the header patch, the image information loaded
// from the block, the next transfer armed and the pixels copied into the application's buffer
// (CopyLVImageData, as the board thread runs it). The board is a stand-in that answers at once.
// memcpy of the destination bytes runs in the same process as the baseline (vs_memcpy, goal 0.7
// for colour at one byte without an ROI, 0.4 for the others); allocations_per_frame counts the
// heap allocations of one frame after the first.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "../RatioCounters.h"
#include "FakeBoard.h"
#include "cif3/CameraZQ13.h"
#include "ipcommon/QelIPBuffer.h"
#include "AllocationCounter.h"
#include "MemcpyBaseline.h"

namespace {

class InstantBoard : public zq::parts::test::FakeBoard {
 public:
  tagVRELRESULT Initialize(int32_t, int32_t* const) override { return VREL_OK; }
  tagVRELRESULT Exit() override { return VREL_OK; }
  tagVRELRESULT RegisterCallback(VRELCALLBACK, void*) override { return VREL_OK; }
  tagVRELRESULT SetCallbackCondition(tagVREL_PERMITION, tagVREL_MESSAGE, uint64_t, int64_t) override { return VREL_OK; }
  // Parameter traffic is not recorded: the benchmark would only fill the log.
  tagVRELRESULT SetCameraParam(tagE_PRMID, uint16_t*, int32_t, uint16_t) override { return VREL_OK; }
  tagVRELRESULT SetCameraParam(tagE_PRMID, uint16_t*, int32_t) override { return VREL_OK; }
};

// An IP buffer that holds nothing (the live copy only activates it).
class NullIPBuffer : public IQelIPBuffer {
 public:
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT AddBlock(uint64_t, void*) override { return S_OK; }
  HRESULT RemoveAll() override { return S_OK; }
  uint64_t GetBlockCount() override { return 0; }
  HRESULT GetBlockInfo(uint64_t, uint64_t*, uint64_t*, uint64_t*, uint64_t*) override { return S_OK; }
  HRESULT SetThreshold(uint64_t) override { return S_OK; }
  uint64_t GetThreshold() override { return 0; }
  BOOL IsUnused() override { return 1; }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  BOOL IsActive() override { return 0; }
};

NullIPBuffer g_ipBuffer;
int32_t MakeIPBuffer(IQelIPBuffer** buffer) {
  *buffer = &g_ipBuffer;
  return S_OK;
}

InstantBoard* g_nextBoard = nullptr;
CVirtualCamera* TakeBoard(int32_t) {
  CVirtualCamera* board = g_nextBoard;
  g_nextBoard = nullptr;
  return board;
}

class BenchZQ13 : public CCameraZQ13 {
 public:
  using CCameraZQ13::m_colorMode;
  using CCameraZQ13::m_frameBuffers;
  using CCameraZQ13::m_lvBuffer;
  using CCameraZQ13::m_lvBufferPixels;
  using CCameraZQ13::m_lvBytesAChannel;
  using CCameraZQ13::m_lvDestHeight;
  using CCameraZQ13::m_lvDestWidth;
  using CCameraZQ13::m_lvImageType;
  ~BenchZQ13() override { Exit(); }
};

struct Case {
  int32_t colour;
  int32_t bytes;
  bool roi;
  double goal;  // of vs_memcpy
};
constexpr Case kCases[] = {
    {0, 1, false, 0.7},  // type 2
    {0, 1, true, 0.4},   // type 2 with the ROI (0, 100, 1599, 299)
    {1, 2, false, 0.4},  // type 25
    {0, 2, false, 0.4},  // type 8
};

void BM_ZQ13LiveCopy(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  g_nextBoard = new InstantBoard;
  const auto previousBoard = CCameraZQ::SetBoardFactoryForTests(&TakeBoard);
  const auto previousBuffer = CCameraZQCIF3::SetIPBufferFactoryForTests(&MakeIPBuffer);
  {
    auto camera = std::make_unique<BenchZQ13>();
    bool ready = camera->InitializeCamera(0, nullptr, 0) == 1;
    camera->SetState(kCamStateIdle);
    const tagCAM_RECTANGLE_EX roi{0, 100, 1599, 299};
    ready = ready && camera->SetLVROI(1, c.roi ? &roi : nullptr) == 1;
    camera->m_colorMode = c.colour;
    camera->m_lvBytesAChannel = c.bytes;
    int32_t width = 0;
    int32_t height = 0;
    tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
    camera->DetermineLVDestinationSizeForCopy(&width, &height);
    camera->SelectLVImageTypeID(&type);
    const size_t destBytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                             (c.bytes == 1 ? 4 : (type == 7 || type == 8 ? 6 : 2));
    std::vector<unsigned char> dest(destBytes);
    camera->m_lvImageType = type;
    camera->m_lvDestWidth = width;
    camera->m_lvDestHeight = height;
    camera->m_lvBufferPixels = static_cast<int64_t>(width) * height;
    camera->m_lvBuffer = dest.data();
    const uint32_t packet = camera->GetLvPacketSize(type);
    for (auto& frame : camera->m_frameBuffers) {
      std::fill(frame.begin(), frame.end(), 0);
      for (size_t i = CCameraZQCIF3::kHeaderBytes; i + CCameraZQCIF3::kTrailerBytes < packet; ++i) {
        frame[i] = static_cast<unsigned char>((i * 7) ^ (i >> 11));
      }
    }
    ready = ready && type != E_IMAGETYPE_NONE && camera->CopyLVImageData() == 1;
    if (!ready) {
      state.SkipWithError("the live copy could not be set up");
    } else {
      long allocations = 0;
      long frames = 0;
      const auto start = std::chrono::steady_clock::now();
      for (auto _ : state) {
        const long before = g_allocations.load();
        if (camera->CopyLVImageData() != 1) {
          state.SkipWithError("a frame was not copied");
          break;
        }
        allocations += g_allocations.load() - before;
        ++frames;
        benchmark::ClobberMemory();
      }
      const double perFrame =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / std::max(frames, 1L);
      state.SetBytesProcessed(static_cast<int64_t>(frames) * static_cast<int64_t>(destBytes));
      state.counters["image_type"] = type;
      state.counters["allocations_per_frame"] = frames > 0 ? static_cast<double>(allocations) / frames : 0.0;
      SetRatio(state, "memcpy", MemcpySeconds(destBytes), perFrame, c.goal);
    }
  }
  CCameraZQCIF3::SetIPBufferFactoryForTests(previousBuffer);
  CCameraZQ::SetBoardFactoryForTests(previousBoard);
}

}  // namespace

BENCHMARK(BM_ZQ13LiveCopy)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
