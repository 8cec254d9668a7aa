// The passes a CIF3 camera runs after developing a 4800 x 3600 RGB48 still (CopyDevelopedImage,
// as the board thread runs it after the modules): every sample shifted right by 2 in place, the
// image scaled into a block of the destination size and the block copied into the capture
// buffer with accumulation (saturating add) and the 16-bit shift bits. memcpy of the developed
// image's bytes runs in the same process as the baseline: vs_memcpy of the three passes, goal 0.2
// (the passes within five times the copy's time); allocations_per_still counts the heap
// allocations of one still after the first, which made the scaling block that the camera keeps
// (0: nothing else is allocated).
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "../RatioCounters.h"
#include "AllocationCounter.h"
#include "MemcpyBaseline.h"
#include "cif3/CameraZQCIF3.h"
#include "ipcommon/Plimmet.h"
#include "ipcommon/QelImage.h"

namespace {

constexpr int32_t kWidth = 4800;
constexpr int32_t kHeight = 3600;
constexpr double kGoal = 0.2;  // of vs_memcpy

class BenchCamera : public CCameraZQCIF3 {
 public:
  using CCameraZQCIF3::m_siaAccumulateMode;
  using CCameraZQCIF3::m_siaAccumulateTimes;
  using CCameraZQCIF3::m_siaShiftBits;
  using CCameraZQCIF3::m_siaShotCounter;
};

void BM_CIF3StillPassesAfterDevelopment(benchmark::State& state) {
  auto camera = std::make_unique<BenchCamera>();
  IQelImage* developed = nullptr;
  if (FAILED(QelCreateImage(&developed, QEL_SIGNAL_BGR, kWidth, kHeight, 16, 3, 14)) || developed == nullptr) {
    state.SkipWithError("no developed image");
    return;
  }
  const size_t imageBytes = static_cast<size_t>(kWidth) * kHeight * 6;
  auto* samples = static_cast<uint16_t*>(developed->GetBuffer());
  for (size_t i = 0; i < imageBytes / 2; ++i) samples[i] = static_cast<uint16_t>((i * 2654435761u) & 0x3FFF);
  std::vector<unsigned char> capture(imageBytes, 0);
  camera->SetSIACaptureTargetForTests(capture.data(), kWidth, kHeight);
  // The second frame of an accumulation of two: the copy adds into the capture buffer.
  camera->m_siaAccumulateMode = 1;
  camera->m_siaAccumulateTimes = 2;
  camera->m_siaShotCounter.store(1);
  camera->m_siaShiftBits = 4;

  // The first still makes the scaling block; the ones after it reuse it.
  if (camera->CopyDevelopedImage(developed, 2, false) == 0) {
    developed->Release();
    state.SkipWithError("the still was not copied");
    return;
  }
  long allocations = 0;
  long stills = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const long before = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    const int copied = camera->CopyDevelopedImage(developed, 2, false);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    allocations += g_allocations.load() - before;
    if (copied == 0) {
      state.SkipWithError("the still was not copied");
      break;
    }
    ++stills;
    benchmark::ClobberMemory();
  }
  developed->Release();
  const double perStill = seconds / std::max(stills, 1L);
  state.SetBytesProcessed(static_cast<int64_t>(stills) * static_cast<int64_t>(imageBytes));
  state.counters["allocations_per_still"] = stills > 0 ? static_cast<double>(allocations) / stills : 0.0;
  SetRatio(state, "memcpy", MemcpySeconds(imageBytes), perStill, kGoal);
}

}  // namespace

BENCHMARK(BM_CIF3StillPassesAfterDevelopment)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
