// The FireWire frame conversions on one frame of the head's pattern at 1600 x 1200 and
// 2448 x 1920. Each row reports vs_memcpy (against memcpy of the output bytes) and, where
// libswscale is present, vs_swscale (against its UYVY to BGRA or BGR24 conversion with point
// sampling at the same size), both measured in the same run. Only YuvToRgb32 has goals: vs_memcpy
// 1/3 (within three times memcpy's time) and vs_swscale 2 (within half of libswscale's time).
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../RatioCounters.h"
#include "firewire/FrameConversion.h"

#if defined(ZQ_BENCH_HAVE_SWSCALE)
extern "C" {
#include <libswscale/swscale.h>
}
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMemcpyGoal = 1.0 / 3;  // YuvToRgb32's vs_memcpy

// Runs five batches, each calling run until at least 20 ms of steady-clock time has passed, and
// keeps the lowest per-call average; for example, 7 calls over 21 ms give 3 ms a call.
// ClobberMemory makes the compiler assume memory was read and written, so the calls' stores cannot
// be dropped.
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
    } while (now - start < std::chrono::milliseconds(20));
    best = std::min(best, std::chrono::duration<double>(now - start).count() / calls);
  }
  return best;
}

// yuv holds 2 bytes a pixel and rgb holds 3. out and copy hold 4, so they fit both 32-bit and
// 24-bit output.
struct Frame {
  int width, height;
  std::vector<uint8_t> yuv, rgb, out, copy;
};

// Builds each size once and keeps it in a function-local static, so every row of the same size,
// such as each orientation, reuses the same buffers and pattern. The unique_ptr keeps returned
// references valid when the vector grows.
Frame& FrameOf(int width, int height) {
  static std::vector<std::unique_ptr<Frame>> frames;
  for (auto& f : frames) {
    if (f->width == width && f->height == height) return *f;
  }
  auto f = std::make_unique<Frame>();
  f->width = width;
  f->height = height;
  f->yuv.resize(static_cast<size_t>(width) * height * 2);
  f->rgb.resize(static_cast<size_t>(width) * height * 3);
  f->out.assign(static_cast<size_t>(width) * height * 4, 0);
  f->copy.assign(static_cast<size_t>(width) * height * 4, 0);
  for (int y = 0; y < height; ++y) {
    // Each step writes one 4-byte group covering two pixels, so an even width fills each row
    // exactly, as both registered widths are.
    for (int x = 0; x < width; x += 2) {
      uint8_t* g = &f->yuv[(static_cast<size_t>(y) * width + x) * 2];
      g[0] = static_cast<uint8_t>(x * 5 + y);
      g[1] = static_cast<uint8_t>(x + 2 * y);
      g[2] = static_cast<uint8_t>(255 - x - 3 * y);
      g[3] = static_cast<uint8_t>(x + 1 + 2 * y);
    }
  }
  for (size_t i = 0; i < f->rgb.size(); ++i) f->rgb[i] = static_cast<uint8_t>(i * 7);
  frames.push_back(std::move(f));
  return *frames.back();
}

// Builds the conversion table once, on first use, and shares it across every routine and row.
const CConversionTable* Table() {
  static std::unique_ptr<CConversionTable> table = [] {
    auto t = std::make_unique<CConversionTable>();
    BuildYuvTable(t.get());
    return t;
  }();
  return table.get();
}

enum class Routine { Rgb32, Rgb24, Copy24 };

#if defined(ZQ_BENCH_HAVE_SWSCALE)
constexpr double kSwscaleGoal = 2.0;  // YuvToRgb32's vs_swscale

// Converts at the same size with point sampling into f.copy, which has room for either 4 or 3
// bytes a pixel. It returns 0 when libswscale gives no context, and Convert reads that as a
// refused conversion.
double SwscaleSeconds(Frame& f, bool bgra) {
  SwsContext* context = sws_getContext(f.width, f.height, AV_PIX_FMT_UYVY422, f.width, f.height,
                                       bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
  if (context == nullptr) return 0;
  const uint8_t* source[4] = {f.yuv.data(), nullptr, nullptr, nullptr};
  const int sourceStride[4] = {f.width * 2, 0, 0, 0};
  uint8_t* destination[4] = {f.copy.data(), nullptr, nullptr, nullptr};
  const int destinationStride[4] = {f.width * (bgra ? 4 : 3), 0, 0, 0};
  const double seconds =
      BestSeconds([&] { sws_scale(context, source, sourceStride, 0, f.height, destination, destinationStride); });
  sws_freeContext(context);
  return seconds;
}
#endif

// range(0) and range(1) are the width and height, and range(2) is the orientation passed to the
// routine. The ratios come from BestSeconds after the library's own loop, not from the loop's
// timings.
void Convert(benchmark::State& state, Routine routine) {
  Frame& f = FrameOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int orientation = static_cast<int>(state.range(2));
  const auto run = [&] {
    switch (routine) {
      case Routine::Rgb32:
        YuvToRgb32(Table(), f.out.data(), f.yuv.data(), f.width, static_cast<uint32_t>(f.height), orientation);
        break;
      case Routine::Rgb24:
        YuvToRgb24(Table(), f.out.data(), f.yuv.data(), static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height),
                   orientation);
        break;
      case Routine::Copy24:
        CopyRgb24Oriented(Table(), f.out.data(), f.rgb.data(), f.width, f.height, orientation);
        break;
    }
  };
  // The untimed first call builds Table() and touches every output page, so the timed iterations
  // don't pay for that.
  run();
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  // The memcpy baseline copies exactly the routine's output size: 1600 x 1200 gives 7,680,000
  // bytes for Rgb32 and 5,760,000 for the 24-bit routines.
  const size_t outBytes = static_cast<size_t>(f.width) * f.height * (routine == Routine::Rgb32 ? 4 : 3);
  const double routineSeconds = BestSeconds(run);
  const double memcpySeconds = BestSeconds([&] { std::memcpy(f.copy.data(), f.out.data(), outBytes); });
  if (routine == Routine::Rgb32) {
    SetRatio(state, "memcpy", memcpySeconds, routineSeconds, kMemcpyGoal);
  } else {
    SetRatio(state, "memcpy", memcpySeconds, routineSeconds);
  }
#if defined(ZQ_BENCH_HAVE_SWSCALE)
  if (routine != Routine::Copy24) {
    const double sws = SwscaleSeconds(f, routine == Routine::Rgb32);
    if (sws <= 0) {
      state.SetLabel("libswscale refused the conversion: no vs_swscale");
    } else if (routine == Routine::Rgb32) {
      SetRatio(state, "swscale", sws, routineSeconds, kSwscaleGoal);
    } else {
      SetRatio(state, "swscale", sws, routineSeconds);
    }
  }
#endif
  // Only the library's timed iterations count here, not the extra BestSeconds calls.
  state.SetBytesProcessed(static_cast<int64_t>(outBytes * static_cast<size_t>(state.iterations())));
}

// Registers each size once for each orientation below the given count. YuvToRgb32 passes 4 and so
// gets eight rows, while the others get orientation 0 only.
void Sizes(benchmark::internal::Benchmark* b, int orientations) {
  for (auto [w, h] : {std::pair{1600, 1200}, std::pair{2448, 1920}}) {
    for (int o = 0; o < orientations; ++o) b->Args({w, h, o});
  }
  b->ArgNames({"width", "height", "orientation"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(Convert, YuvToRgb32, Routine::Rgb32)->Apply([](auto* b) { Sizes(b, 4); });
BENCHMARK_CAPTURE(Convert, YuvToRgb24, Routine::Rgb24)->Apply([](auto* b) { Sizes(b, 1); });
BENCHMARK_CAPTURE(Convert, CopyRgb24Oriented, Routine::Copy24)->Apply([](auto* b) { Sizes(b, 1); });
