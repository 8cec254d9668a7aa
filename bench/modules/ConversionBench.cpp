// ConvertRGBToYCbCr and ConvertYCbCrToRGB in place on 4080 x 3072 pixels of three signed 16-bit
// samples. The argument is the thread count, 0 for all cores (the OpenMP default, which the goal
// is for); the others show how the conversion scales. Each benchmark reports vs_memcpy against a
// memcpy of the same bytes measured in the same run, goal 0.3 at all cores.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "../RatioCounters.h"
#include "modules/common/SupportRoutines.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 4080;
constexpr int kHeight = 3072;
constexpr size_t kSamples = size_t{kWidth} * kHeight * 3;
constexpr size_t kBytes = kSamples * sizeof(int16_t);
constexpr double kGoal = 0.3;  // of vs_memcpy at all cores

std::vector<int16_t> MakeImage() {
  std::vector<int16_t> samples(kSamples);
  uint32_t x = 0x9E3779B9u;
  for (int16_t& s : samples) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    s = static_cast<int16_t>(x % 16384);
  }
  return samples;
}

// The best of a few memcpy runs of the image's bytes, in seconds.
double MemcpySeconds() {
  std::vector<uint8_t> source(kBytes, 0x3C), destination(kBytes);
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    std::memcpy(destination.data(), source.data(), kBytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

template <class Convert>
void RunConversion(benchmark::State& state, Convert convert) {
  std::vector<int16_t> samples = MakeImage();
  const double copySeconds = MemcpySeconds();
  const int previousThreads = omp_get_max_threads();
  if (state.range(0) > 0) omp_set_num_threads(static_cast<int>(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    convert(samples.data());
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  omp_set_num_threads(previousThreads);
  const double perCall = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
  if (state.range(0) == 0) {
    SetRatio(state, "memcpy", copySeconds, perCall, kGoal);
  } else {
    SetRatio(state, "memcpy", copySeconds, perCall);
  }
}

void BM_ConvertRGBToYCbCr(benchmark::State& state) {
  RunConversion(state, [](int16_t* s) { qelmodule::ConvertRGBToYCbCr(s, kWidth, kHeight); });
}
BENCHMARK(BM_ConvertRGBToYCbCr)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertYCbCrToRGB(benchmark::State& state) {
  RunConversion(state, [](int16_t* s) { qelmodule::ConvertYCbCrToRGB(s, kWidth, kHeight, 14); });
}
BENCHMARK(BM_ConvertYCbCrToRGB)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
