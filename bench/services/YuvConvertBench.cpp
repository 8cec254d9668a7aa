// The recorder's colour conversion (YuvConvert: RGB24 rows padded to 4 bytes into Y, U and V
// planes) at 680 x 512, 1360 x 1024 and 1600 x 1200 pixels, next to memcpy in the same run:
// vs_memcpy against a memcpy that moves (bytes read + bytes written) / 2, goal 0.5.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "../RatioCounters.h"
#include "services/VideoRecorder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoal = 0.5;  // of vs_memcpy

// The best time of one call of `run` over several batches of about 10 ms.
double BestSeconds(const std::function<void()>& run) {
  double best = 1e9;
  for (int batch = 0; batch < 5; ++batch) {
    int calls = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
      run();
      benchmark::ClobberMemory();
      ++calls;
      now = Clock::now();
    } while (now - start < std::chrono::milliseconds(10));
    best = std::min(best, std::chrono::duration<double>(now - start).count() / calls);
  }
  return best;
}

void BM_YuvConvert(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const size_t rowBytes = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
  std::vector<uint8_t> rgb(rowBytes * static_cast<size_t>(height));
  uint32_t x = 0x9E3779B9u;
  for (auto& b : rgb) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  const size_t yuvBytes = static_cast<size_t>(width) * static_cast<size_t>(height) +
                          2 * static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
  std::vector<uint8_t> yuv(yuvBytes);
  CVideoRecoder recorder;
  const RECT rect{0, 0, width, height};
  const auto run = [&] { recorder.YuvConvert(&rect, rgb.data(), yuv.data()); };
  run();
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  const double bytes = static_cast<double>(rgb.size() + yuv.size());
  state.SetBytesProcessed(static_cast<int64_t>(bytes * static_cast<double>(state.iterations())));
  const size_t half = static_cast<size_t>(bytes / 2);
  std::vector<uint8_t> from(half, 0x5A), to(half);
  const double conversion = BestSeconds(run);
  const double copy = BestSeconds([&] { std::memcpy(to.data(), from.data(), half); });
  SetRatio(state, "memcpy", copy, conversion, kGoal);
}

BENCHMARK(BM_YuvConvert)->Args({680, 512})->Args({1360, 1024})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);

}  // namespace
