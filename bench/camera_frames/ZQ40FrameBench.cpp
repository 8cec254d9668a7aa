// The ZQ40's frame work against memcpy of the bytes it delivers, measured in the same run:
//   - a grey live frame at 1360 x 1024: the board thread's transfer completion, which widens the
//     one-byte samples to 32-bit pixels and copies them into the application's buffer (timed);
//     the report's way to the application and the buffer's hand-back run untimed between frames
//     (the board is a stand-in that answers at once; BM_LiveFrameDelivery times the whole way);
//   - a 16-bit still shot of colour mode 2 (1360 x 1024) scaled to 680 x 512 in place.
// Each benchmark times memcpy after its frames and reports vs_memcpy: the live frame against a
// memcpy of its delivered bytes, goal 1/3 (a frame within three times memcpy's time); the still
// scaling, which reads the 1360 x 1024 shot and writes the 680 x 512 result, against a memcpy of
// (bytes read + bytes written) / 2, goal 0.5 as for the other per-pixel routines. Throughput
// (bytes_per_second): the live frame's delivered bytes; the scaling's bytes read and written.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../RatioCounters.h"
#include "FakeBoard.h"
#include "driver/CameraZQ40.h"

namespace {

constexpr double kLiveGoal = 1.0 / 3;  // of vs_memcpy
constexpr double kScaleGoal = 0.5;

class InstantBoard : public zq::parts::test::FakeBoard {
 public:
  tagVRELRESULT Initialize(int32_t, int32_t* const) override { return VREL_OK; }
  tagVRELRESULT Exit() override { return VREL_OK; }
  tagVRELRESULT RegisterCallback(VRELCALLBACK, void*) override { return VREL_OK; }
  tagVRELRESULT SetCallbackCondition(tagVREL_PERMITION, tagVREL_MESSAGE, uint64_t, int64_t) override { return VREL_OK; }
};

InstantBoard* g_nextBoard = nullptr;
CVirtualCamera* TakeBoard(int32_t) {
  CVirtualCamera* board = g_nextBoard;
  g_nextBoard = nullptr;
  return board;
}

class BenchZQ40 : public CCameraZQ40 {
 public:
  using CCameraZQ::m_colorMode;
  using CCameraZQ::m_frameBuffers;
  using CCameraZQ::m_siaSingleType;
  using CCameraZQ::m_siaSizeId;
};

struct FrameCounter {
  std::mutex mutex;
  std::condition_variable arrived;
  long frames = 0;
  static void Callback(void*, tagCAM_CALLBACK_ID id, uint64_t, int64_t, tagCAM_ERROR, void* user) {
    if (id != kCAM_CALLBACK_LV_FRAME) return;
    auto* counter = static_cast<FrameCounter*>(user);
    std::lock_guard lock(counter->mutex);
    ++counter->frames;
    counter->arrived.notify_all();
  }
  bool WaitFor(long count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return frames >= count; });
  }
};

void FillPattern(unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 7) ^ (i >> 11));
}

// Seconds memcpy takes for `bytes` bytes (the best of a few rounds of many copies).
double MemcpySeconds(size_t bytes) {
  std::vector<unsigned char> source(bytes), destination(bytes);
  FillPattern(source.data(), bytes);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    constexpr int kCopies = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCopies; ++i) {
      std::memcpy(destination.data(), source.data(), bytes);
      benchmark::DoNotOptimize(destination.data());
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kCopies);
  }
  return best;
}

// baselineBytes: what the compared memcpy copies; processedBytes: the throughput's bytes a frame.
void ReportRatio(benchmark::State& state, double seconds, size_t baselineBytes, size_t processedBytes, double goal) {
  if (state.iterations() == 0) return;
  const double perFrame = seconds / static_cast<double>(state.iterations());
  SetRatio(state, "memcpy", MemcpySeconds(baselineBytes), perFrame, goal);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(processedBytes));
}

void BM_ZQ40GreyLiveFrame(benchmark::State& state) {
  constexpr int32_t kWidth = 1360;
  constexpr int32_t kHeight = 1024;
  g_nextBoard = new InstantBoard;
  const auto previous = CCameraZQ::SetBoardFactoryForTests(&TakeBoard);
  {
    auto camera = std::make_unique<BenchZQ40>();
    FrameCounter counter;
    std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 4);
    bool ready = camera->InitializeCamera(0, nullptr, 0) == 1 &&
                 camera->RegisterCallback(&FrameCounter::Callback, &counter) == 1;
    if (ready) {
      camera->SetState(kCamStateIdle);
      ready = camera->SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)) == 1 &&
              camera->SetLVImageSize(1, kWidth, kHeight) == 1;
    }
    if (ready) {
      FillPattern(camera->m_frameBuffers[0].data(), camera->m_frameBuffers[0].size());
      ready = camera->StartLVMovie(0, buffer.data()) == 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the stale-transfer window
    }
    double seconds = 0.0;
    if (!ready) {
      state.SkipWithError("the camera did not start live view");
    } else {
      long delivered = 0;
      for (auto _ : state) {
        // Timed: the board thread's work on the transfer (widening and copy into the buffer).
        const auto start = std::chrono::steady_clock::now();
        camera->ExecReadDataComplete(0, 0, nullptr, nullptr, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Untimed: the report's way to the application and the hand-back of the buffer.
        if (!counter.WaitFor(++delivered)) {
          state.SkipWithError("a frame was not delivered");
          break;
        }
        camera->ContinueLVMovie(0, buffer.data());
      }
      camera->StopLVMovie(1);
    }
    ReportRatio(state, seconds, buffer.size(), buffer.size(), kLiveGoal);
    camera->DeleteCamera(1);
  }
  CCameraZQ::SetBoardFactoryForTests(previous);
}

void BM_ZQ40StillScale16(benchmark::State& state) {
  constexpr size_t kShotBytes = static_cast<size_t>(1360) * 1024 * 2;
  constexpr size_t kScaledBytes = static_cast<size_t>(680) * 512 * 2;
  auto camera = std::make_unique<BenchZQ40>();
  // Without a board the DMA buffer is the camera's first frame buffer.
  camera->m_frameBuffers[0].resize(kShotBytes + 4);
  FillPattern(camera->m_frameBuffers[0].data(), camera->m_frameBuffers[0].size());
  camera->m_colorMode = 2;
  camera->m_siaSizeId = 1;
  double seconds = 0.0;
  for (auto _ : state) {
    camera->m_siaSingleType.store(13);
    const auto start = std::chrono::steady_clock::now();
    const tagE_IMAGETYPE type = camera->ResizeSIAImage(static_cast<tagE_IMAGETYPE>(13));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (type != 12) {
      state.SkipWithError("the shot was not scaled");
      break;
    }
    benchmark::ClobberMemory();
  }
  ReportRatio(state, seconds, (kShotBytes + kScaledBytes) / 2, kShotBytes + kScaledBytes, kScaleGoal);
}

BENCHMARK(BM_ZQ40GreyLiveFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ZQ40StillScale16)->Unit(benchmark::kMicrosecond);

}  // namespace
