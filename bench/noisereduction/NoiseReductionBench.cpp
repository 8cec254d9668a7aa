// The noise-reduction commands' strip loop (what Execute runs after its checks: the depth copy,
// B, G, R to Y, Cb, Cr, the algorithm per strip, back, and the shift) on a noisy 14-bit
// 4080 x 3072 B, G, R image, with the three-stage defaults and with one 3x3 stage. The argument
// is the thread count, 0 for all cores (the OpenMP default).
//
// Baseline, measured in the same run: OpenCV's bilateral filter (d = 5, sigmaSpace 2, sigmaColor
// three times the noise) on the same samples as CV_32FC3 (the conversion is not timed), at the
// same thread count. Counters: vs_bilateral, goal 0.5 (at most twice the filter's time);
// bilateral_ms, the filter's time.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "../RatioCounters.h"
#include "NrStripRunner.h"
#include "NrTestSets.h"
#include "ipcommon/QelImage.h"

#ifdef ZQ_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kWidth = 4080, kHeight = 3072;
constexpr double kNoise = 300.0;  // of 16383
constexpr double kGoal = 0.5;     // of vs_bilateral

const std::vector<uint16_t>& NoisyImage() {
  static const std::vector<uint16_t> image = [] {
    std::vector<uint16_t> samples(size_t{kWidth} * kHeight * 3);
    std::mt19937 rng(4080);
    std::normal_distribution<double> noise(0.0, kNoise);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          const double level = 3000.0 + 9000.0 * ((x / 64 + y / 64 + c) % 3) / 2.0 + 2000.0 * x / kWidth;
          samples[(size_t{y} * kWidth + x) * 3 + c] =
              static_cast<uint16_t>(std::clamp(level + noise(rng), 0.0, 16383.0));
        }
    return samples;
  }();
  return image;
}

nostrid::NrVarnParam OneStage() {
  nostrid::NrVarnParam p = nrtest::DefaultSet();
  p.cStageNum = 1;
  return p;
}

void SetThreads(int threads) {
  omp_set_num_threads(threads > 0 ? threads : omp_get_num_procs());
#ifdef ZQ_HAVE_OPENCV
  cv::setNumThreads(threads > 0 ? threads : -1);
#endif
}

// The filter's best time of two runs at the thread count, in seconds; 0 without OpenCV.
double BilateralSeconds(int threads) {
#ifdef ZQ_HAVE_OPENCV
  SetThreads(threads);
  const std::vector<uint16_t>& image = NoisyImage();
  cv::Mat samples(kHeight, kWidth, CV_16UC3, const_cast<uint16_t*>(image.data()));
  cv::Mat input, output;
  samples.convertTo(input, CV_32FC3);
  double best = 1e9;
  for (int i = 0; i < 2; ++i) {
    const auto start = Clock::now();
    cv::bilateralFilter(input, output, 5, 3.0 * kNoise, 2.0);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
#else
  (void)threads;
  return 0;
#endif
}

void RunStrips(benchmark::State& state, nostrid::NrVarnParam set) {
  const int threads = static_cast<int>(state.range(0));
  const double bilateral = BilateralSeconds(threads);
  SetThreads(threads);
  const std::vector<uint16_t>& image = NoisyImage();
  std::vector<int16_t> output(image.size());
  nostrid::NrInput input;
  input.desc = nostrid::NrImage{kWidth, kHeight, 3, 14, 1, nostrid::kNrColorBgr, 0, 0, nullptr};
  input.signalType = QEL_SIGNAL_BGR;
  input.effectiveBits = 14;
  input.containerBits = 16;
  input.samples = image.data();
  nostrid::NrStripRunner runner("Bench");
  double total = 0;
  for (auto _ : state) {
    nostrid::NrVarnParam param = set;
    const auto start = Clock::now();
    if (runner.Run(&param, input, nostrid::NrOutput{output.data(), false}, [](uint32_t, uint32_t) {}) != S_OK) {
      state.SkipWithError("the strip loop failed");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    total += seconds;
    state.SetIterationTime(seconds);
    benchmark::DoNotOptimize(output.data());
  }
  const double ours = total / static_cast<double>(state.iterations());
  if (bilateral > 0) {
    SetRatio(state, "bilateral", bilateral, ours, kGoal);
    state.counters["bilateral_ms"] = bilateral * 1000.0;
  } else {
    state.SetLabel("OpenCV imgproc missing: no bilateral baseline");
  }
}

void BM_NrDefaults(benchmark::State& state) { RunStrips(state, nrtest::DefaultSet()); }
void BM_NrOneStage3x3(benchmark::State& state) { RunStrips(state, OneStage()); }

BENCHMARK(BM_NrDefaults)->Arg(1)->Arg(0)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NrOneStage3x3)->Arg(1)->Arg(0)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
