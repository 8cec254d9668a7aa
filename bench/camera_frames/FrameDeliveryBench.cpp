// Live-view frame delivery of the ZQ10 camera. The board is a stand-in that answers every call at
// once, so what is measured is the driver's own work per frame: the transfer completion on the
// board thread (copy into the application buffer), the per-frame part work on the task thread,
// the report's delivery to the application, and the application's ContinueLVMovie. A plain
// memcpy of the same frame bytes runs in the same process for comparison: vs_memcpy with goal
// 1/1.5 at 680 x 512 and 1/1.2 at 1360 x 1024 (a frame within 1.5 and 1.2 frame copies).
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../RatioCounters.h"
#include "FakeBoard.h"
#include "driver/CameraZQ10.h"
#include "MemcpyBaseline.h"

namespace {

// A board that accepts everything and does nothing.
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

class BenchCamera : public CCameraZQ10 {
 public:
  using CCameraZQ::m_frameBuffers;
};

// Counts the frames delivered to the application (delivery thread). The waiting side stands in
// for the board as much as for the application: the next transfer completes as soon as the
// buffer is back, so it polls the count briefly before it sleeps, and what is timed is the
// driver's own hand-offs, not the wake-up of the stand-in.
struct FrameCounter {
  std::mutex mutex;
  std::condition_variable arrived;
  std::atomic<long> frames{0};
  static void Callback(void*, tagCAM_CALLBACK_ID id, uint64_t, int64_t, tagCAM_ERROR, void* user) {
    if (id != kCAM_CALLBACK_LV_FRAME) return;
    auto* counter = static_cast<FrameCounter*>(user);
    std::lock_guard lock(counter->mutex);
    counter->frames.fetch_add(1);
    counter->arrived.notify_all();
  }
  bool WaitFor(long count) {
    const auto pollEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    while (frames.load() < count && std::chrono::steady_clock::now() < pollEnd) std::this_thread::yield();
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return frames.load() >= count; });
  }
};

void FillPattern(unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 7) ^ (i >> 11));
}

// The delivery may take at most this many frame copies: 1.5 at 680 x 512, 1.2 at 1360 x 1024.
double CopiesGoal(int32_t width) { return width > 680 ? 1.2 : 1.5; }

void BM_LiveFrameDelivery(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0));
  const int32_t height = static_cast<int32_t>(state.range(1));
  g_nextBoard = new InstantBoard;
  const auto previous = CCameraZQ::SetBoardFactoryForTests(&TakeBoard);
  {
    auto camera = std::make_unique<BenchCamera>();
    FrameCounter counter;
    std::vector<unsigned char> buffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    bool ready = camera->InitializeCamera(0, nullptr, 0) == 1 &&
                 camera->RegisterCallback(&FrameCounter::Callback, &counter) == 1;
    if (ready) {
      camera->SetState(kCamStateIdle);
      ready =
          camera->SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)) == 1 && camera->SetLVImageSize(1, width, height) == 1;
    }
    // Transfers of the frame: one for 680 x 512, two halves for 1360 x 1024.
    const int transfers = width > 680 ? 2 : 1;
    if (ready) {
      FillPattern(camera->m_frameBuffers[0].data(), camera->m_frameBuffers[0].size());
      ready = camera->StartLVMovie(0, buffer.data()) == 1;
      // A transfer within 2 ms of the start is discarded as stale.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ready) {
      state.SkipWithError("the camera did not start live view");
    } else {
      long delivered = 0;
      const auto first = std::chrono::steady_clock::now();
      for (auto _ : state) {
        for (int t = 0; t < transfers; ++t) camera->ExecReadDataComplete(0, 0, nullptr, nullptr, nullptr);
        if (!counter.WaitFor(++delivered)) {
          state.SkipWithError("a frame was not delivered");
          break;
        }
        camera->ContinueLVMovie(0, buffer.data());
      }
      const double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count() /
                              static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
      camera->StopLVMovie(1);
      // The goal is the inverse of the frame copies allowed.
      SetRatio(state, "memcpy", MemcpySeconds(buffer.size()), perFrame, 1.0 / CopiesGoal(width));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
    camera->DeleteCamera(1);
  }
  CCameraZQ::SetBoardFactoryForTests(previous);
}

void BM_LiveFrameDelivery_vs_memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 4;
  std::vector<unsigned char> source(bytes), destination(bytes);
  FillPattern(source.data(), bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_LiveFrameDelivery)->Args({680, 512})->Args({1360, 1024})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LiveFrameDelivery_vs_memcpy)->Args({680, 512})->Args({1360, 1024})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
