// The ZQ20's live-frame copy, one transferred frame into the application's buffer per iteration,
// timed next to memcpy of the destination bytes in the same run: grey 8-bit and 16-bit from a
// type-31 frame (1434 x 1050 samples) to 1360 x 1024, colour 8-bit at 1216 x 912 cut from a
// 1360 x 1024 frame, and the 340 x 256 sizes of the fastest frame rate. Counters: vs_memcpy, with
// goal 1/3 (the copy within three times memcpy's time) for the 8-bit copies of the full sizes;
// copies_per_period, the 17.5 ms frame period at 57 fps over the copy's time, for every copy
// (goal 4: the copy takes at most a quarter of the period). allocations_per_frame counts heap
// allocations after the first frame (the copy keeps its scratch images).
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "../RatioCounters.h"
#include "AllocationCounter.h"
#include "cif3/Zq20LiveFrames.h"

namespace {

using zq::cif3::Zq20CopyLiveFrame;
using zq::cif3::Zq20CopyResult;
using zq::cif3::Zq20CopyScratch;
using zq::cif3::Zq20LiveFrame;

constexpr double kFramePeriodSeconds = 1.0 / 57.0;
// The copy in at most a quarter of the frame period.
constexpr double kCopiesPerPeriodGoal = 4.0;

struct Setup {
  bool colour;
  int32_t bytes;
  int32_t transferWidth;  // pixels or samples a row
  int32_t transferHeight;
  int32_t width;  // source rectangle and destination
  int32_t height;
  int32_t maskLines;
  double goal;  // of vs_memcpy; 0: none
};

void RunCopy(benchmark::State& state, const Setup& setup) {
  const size_t transferBytes =
      static_cast<size_t>(setup.transferWidth) * static_cast<size_t>(setup.transferHeight) * (setup.colour ? 4u : 2u);
  std::vector<uint8_t> frame(transferBytes);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
  const size_t pixelBytes = setup.bytes == 1 ? 4 : (setup.colour ? 6 : 2);
  const size_t delivered = static_cast<size_t>(setup.width) * static_cast<size_t>(setup.height) * pixelBytes;
  std::vector<uint8_t> destination(delivered), source(delivered, 0x5A), target(delivered);

  Zq20LiveFrame live;
  live.pixels = frame.data();
  live.transferWidth = setup.transferWidth;
  live.transferHeight = setup.transferHeight;
  // The display area centred in the transfer.
  live.source = {(setup.transferWidth - setup.width) / 2, (setup.transferHeight - setup.height) / 2, setup.width,
                 setup.height};
  live.colourSensor = setup.colour;
  live.bytesAChannel = setup.bytes;
  live.shiftBits = -2;
  live.mask = {setup.maskLines, setup.maskLines};
  Zq20CopyScratch scratch;
  if (Zq20CopyLiveFrame(live, destination.data(), setup.width, setup.height, scratch) != Zq20CopyResult::kCopied) {
    state.SkipWithError("the copy refused the frame");
    return;
  }
  const long allocationsBefore = g_allocations.load();

  using Clock = std::chrono::steady_clock;
  Clock::duration copyTime{};
  Clock::duration memcpyTime{};
  for (auto _ : state) {
    const auto start = Clock::now();
    Zq20CopyLiveFrame(live, destination.data(), setup.width, setup.height, scratch);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
    const auto copied = Clock::now();
    std::memcpy(target.data(), source.data(), delivered);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    copyTime += copied - start;
    memcpyTime += end - copied;
    state.SetIterationTime(std::chrono::duration<double>(copied - start).count());
  }
  const double iterations = static_cast<double>(state.iterations());
  const double copySeconds = std::chrono::duration<double>(copyTime).count();
  const double memcpySeconds = std::chrono::duration<double>(memcpyTime).count();
  if (setup.goal > 0) {
    SetRatio(state, "memcpy", memcpySeconds, copySeconds, setup.goal);
  } else {
    SetRatio(state, "memcpy", memcpySeconds, copySeconds);
  }
  if (iterations > 0) {
    state.counters["copies_per_period"] = copySeconds > 0 ? kFramePeriodSeconds * iterations / copySeconds : 0.0;
    SetGoal(state, "copies_per_period", kCopiesPerPeriodGoal);
    state.counters["allocations_per_frame"] =
        static_cast<double>(g_allocations.load() - allocationsBefore) / iterations;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(delivered));
}

void BM_ZQ20_Grey8_Type31_1360x1024(benchmark::State& state) {
  RunCopy(state, {false, 1, 1434, 1050, 1360, 1024, 2, 1.0 / 3});
}
void BM_ZQ20_Grey16_Type31_1360x1024(benchmark::State& state) {
  RunCopy(state, {false, 2, 1434, 1050, 1360, 1024, 2, 0.0});
}
void BM_ZQ20_Colour8_RowsMoved_1216x912(benchmark::State& state) {
  RunCopy(state, {true, 1, 1360, 1024, 1216, 912, 2, 1.0 / 3});
}
void BM_ZQ20_Grey8_Type34_340x256(benchmark::State& state) { RunCopy(state, {false, 1, 360, 263, 340, 256, 3, 0.0}); }
void BM_ZQ20_Colour8_Type0_340x256(benchmark::State& state) { RunCopy(state, {true, 1, 340, 256, 340, 256, 3, 0.0}); }

BENCHMARK(BM_ZQ20_Grey8_Type31_1360x1024)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ZQ20_Grey16_Type31_1360x1024)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ZQ20_Colour8_RowsMoved_1216x912)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ZQ20_Grey8_Type34_340x256)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ZQ20_Colour8_Type0_340x256)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
