// ExecLUTProcess in software LUT mode at 1600 x 1200: kind 0 (32-bit BGRA through the 8-bit
// tables), kind 1 (packed 10-10-10 through the 10-bit tables, recomputed per call) and kind 2
// (16-bit monochrome through the 12-bit-index table, recomputed per call). Each reports its
// throughput in frame bytes, and vs_memcpy against a memcpy of the same frame measured in the same
// run, goal 0.5 (a table look-up per sample: at least half as fast as copying the frame).
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "../RatioCounters.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ImageProcessor.h"
#include "MemcpyBaseline.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1200;
constexpr size_t kHeaderBytes = 4096;
constexpr uint32_t kHeadMagic = 0x48454144u;
constexpr double kGoal = 0.5;  // of vs_memcpy

void BM_ExecLUTProcess(benchmark::State& state) {
  const auto kind = static_cast<int32_t>(state.range(0));
  const size_t sampleBytes = kind == 2 ? 2 : 4;
  const size_t pixelBytes = static_cast<size_t>(kWidth) * kHeight * sampleBytes;
  std::vector<uint8_t> frame(kHeaderBytes + pixelBytes);
  std::memcpy(frame.data(), &kHeadMagic, sizeof(kHeadMagic));
  uint32_t x = 0x9E3779B9u;
  for (size_t i = kHeaderBytes; i < frame.size(); ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    frame[i] = static_cast<uint8_t>(x);
  }
  CCoordinatesConverterZQ10 converter;
  tagCAM_PARTS_CONTEXT context{nullptr, &converter, nullptr};
  CImageProcesserZQ11 processor(&context);
  processor.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(1), 1);
  processor.SetLUTOffset(32, 0, 0);

  const double copySeconds = MemcpySeconds(pixelBytes);
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    processor.ExecLUTProcess(frame.data(), kind, kWidth, kHeight);
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double perCall = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixelBytes));
  SetRatio(state, "memcpy", copySeconds, perCall, kGoal);
  state.counters["memcpy_ms"] = copySeconds * 1000.0;
}

BENCHMARK(BM_ExecLUTProcess)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
