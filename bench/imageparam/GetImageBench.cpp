// QelGetImage on a 1688 x 1248 colour-mode-0 block (the simulator's default frame): the block
// parsed, the image made and the pixels copied in, against a fresh allocation plus a memcpy of
// the same pixel bytes, measured right after each other in the same run: vs_memcpy, goal 0.8.
// vs_calloc_memcpy (no goal) compares with a cleared allocation plus the memcpy, which is what the
// image library's heap memory costs at least.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../RatioCounters.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"

namespace {

constexpr uint16_t kWidth = 1688, kHeight = 1248;
constexpr double kGoal = 0.8;  // of vs_memcpy

// The best time of a batch of runs, in seconds per run.
template <typename Run>
double BestSeconds(Run run) {
  double best = 1e9;
  for (int batch = 0; batch < 7; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) run();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / 8);
  }
  return best;
}

void BM_QelGetImage(benchmark::State& state) {
  SyntheticRawSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  const size_t pixelBytes = size_t{kWidth} * kHeight * 2;
  bool failed = false;
  auto getImage = [&] {
    IQelImage* image = nullptr;
    if (QelGetImage(&image, block.data(), block.size()) != S_OK) {
      failed = true;
      return;
    }
    benchmark::DoNotOptimize(image->GetBuffer());
    image->Release();
  };
  auto allocateAndCopy = [&] {
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[pixelBytes]);
    std::memcpy(pixels.get(), block.data() + 4096, pixelBytes);
    benchmark::DoNotOptimize(pixels.get());
    benchmark::ClobberMemory();
  };
  // What the image library's heap allocation costs on top: its memory comes cleared.
  auto clearedAllocateAndCopy = [&] {
    std::unique_ptr<uint8_t, decltype(&std::free)> pixels(static_cast<uint8_t*>(std::calloc(pixelBytes, 1)),
                                                          &std::free);
    std::memcpy(pixels.get(), block.data() + 4096, pixelBytes);
    benchmark::DoNotOptimize(pixels.get());
    benchmark::ClobberMemory();
  };
  getImage();
  if (failed) {
    state.SkipWithError("QelGetImage failed");
    return;
  }
  for (auto _ : state) getImage();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixelBytes));
  const double routine = BestSeconds(getImage);
  SetRatio(state, "memcpy", BestSeconds(allocateAndCopy), routine, kGoal);
  SetRatio(state, "calloc_memcpy", BestSeconds(clearedAllocateAndCopy), routine);
}
BENCHMARK(BM_QelGetImage)->Unit(benchmark::kMicrosecond);

}  // namespace
