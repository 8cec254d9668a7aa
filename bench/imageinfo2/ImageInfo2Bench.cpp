// CImageInfo2::LoadImageParam plus GetImageInfo on a 1600 x 1200 colour-mode-0 raw block, which
// the CIF3 live view runs on every frame, against a memcpy of the block's pixel bytes into a
// buffer of their own, measured right after each other in the same run: vs_memcpy, goal 10 (the
// routine under a tenth of the copy's time).
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "../RatioCounters.h"
#include "SyntheticRaw.h"
#include "driver/ImageInfo2.h"
#include "imageparam/RawBlockLayout.h"

namespace {

constexpr uint16_t kWidth = 1600, kHeight = 1200;
constexpr double kGoal = 10.0;  // of vs_memcpy

// The best time of a batch of runs, in seconds per run.
template <typename Run>
double BestSeconds(Run run) {
  double best = 1e9;
  for (int batch = 0; batch < 7; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 16; ++i) run();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / 16);
  }
  return best;
}

void BM_LoadAndGetImageInfo(benchmark::State& state) {
  SyntheticRawSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  const size_t pixelBytes = size_t{kWidth} * kHeight * 2;
  std::vector<uint8_t> pixels(pixelBytes);
  CImageInfo2 info;
  CAM_IMAGE_INFO_V2 record;
  bool failed = false;
  auto readInfo = [&] {
    std::memset(&record, 0, sizeof(record));
    if (info.LoadImageParam(block.data(), block.size()) != 1 || info.GetImageInfo(&record) != 1) failed = true;
    benchmark::DoNotOptimize(&record);
    benchmark::ClobberMemory();
  };
  auto copyPixels = [&] {
    std::memcpy(pixels.data(), block.data() + Lumbrel::rawblock::kHeaderBytes, pixelBytes);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  };
  readInfo();
  if (failed) {
    state.SkipWithError("LoadImageParam or GetImageInfo failed");
    return;
  }
  for (auto _ : state) readInfo();
  const double routine = BestSeconds(readInfo);
  SetRatio(state, "memcpy", BestSeconds(copyPixels), routine, kGoal);
}
BENCHMARK(BM_LoadAndGetImageInfo)->Unit(benchmark::kMicrosecond);

}  // namespace
