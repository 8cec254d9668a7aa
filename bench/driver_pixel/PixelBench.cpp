// Every pixel routine at 1600 x 1200 and 4800 x 3600 pixels. Each benchmark reports its throughput
// in bytes read plus written (bytes_per_second), and vs_memcpy against a memcpy that moves the
// same bytes (half of them read, half written), measured in the same run; its goal is 0.8 for
// plain copies and trims, 0.5 for per-pixel operations and 0.25 for histograms.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../RatioCounters.h"
#include "driver/FrameFormat.h"
#include "driver/PixelRoutines.h"

namespace {

using Clock = std::chrono::steady_clock;

// Used where the routine only copies: unshifted stores of routines flagged as plain copies,
// same-size code-0 resizes, CopyLVPart32, and memcpy measured against itself.
constexpr double kCopyGoal = 0.8;
constexpr double kPixelGoal = 0.5;
// Histograms read every sample once and write nothing of that size: three counter increments a
// pixel bound them.
constexpr double kHistogramGoal = 0.25;

// Buffers kept for the whole run (one per slot), filled once with varied bytes.
std::vector<uint8_t>& Buffer(int slot, size_t bytes) {
  // Kept across all benchmarks of the run. Slots 0 and 1 are each benchmark's source and
  // destination, and slots 10 and 11 hold the memcpy baseline. A slot only grows. Growing it
  // refills every byte and may move the data, so a pointer taken from a slot holds only until that
  // slot is asked for more bytes.
  static std::map<int, std::vector<uint8_t>> buffers;
  std::vector<uint8_t>& b = buffers[slot];
  if (b.size() < bytes) {
    b.resize(bytes);
    // The slot number enters the seed, so slots hold different bytes. Slot 1, for example, starts
    // from 0x9E3779BA.
    uint32_t x = 0x9E3779B9u + static_cast<uint32_t>(slot);
    for (auto& v : b) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      v = static_cast<uint8_t>(x);
    }
  }
  return b;
}

// The best time of one call of `run` over several batches of about 10 ms.
double BestSeconds(const std::function<void()>& run) {
  // Each of the five batches calls run at least once and keeps calling until 10 ms have passed.
  // The batch's seconds over its call count gives one call's time, and the smallest of these wins.
  // A 3 ms routine makes about 4 calls a batch; a 40 ms one makes a single call.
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

// One measured job. Measure uses bytes both for the reported throughput and, halved, as the size
// of the memcpy it is compared with.
struct Work {
  std::function<void()> run;
  double bytes;  // read plus written by one run
  double goal;   // of vs_memcpy
};

// The benchmark loop gives the reported time and throughput. The ratio to memcpy compares the best
// batch times of the routine and of a memcpy of bytes / 2 (as many bytes read and written), measured
// right after each other so that both see the same machine load.
void Measure(benchmark::State& state, const Work& w) {
  // One call before the loop, so the first timed iteration does not also pay for touching the
  // buffers.
  w.run();  // warm the buffers
  for (auto _ : state) {
    w.run();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(w.bytes * static_cast<double>(state.iterations())));
  // A memcpy of half the bytes reads half and writes half, so it moves as many bytes as the
  // routine. For CopyLVPart32 at 1600 x 1200, bytes is 15,360,000 and half is 7,680,000, exactly
  // one 4-byte frame.
  const auto half = static_cast<size_t>(w.bytes / 2);
  uint8_t* from = Buffer(10, half).data();
  uint8_t* to = Buffer(11, half).data();
  // The ratio does not use the loop's times. Both sides are measured again by BestSeconds, back to
  // back, and vs_memcpy is copy over routine.
  const double routine = BestSeconds(w.run);
  const double copy = BestSeconds([=] { std::memcpy(to, from, half); });
  SetRatio(state, "memcpy", copy, routine, w.goal);
}

struct Size {
  int32_t w;
  int32_t h;
  const char* name;
};
const Size kSizes[] = {{1600, 1200, "1600x1200"}, {4800, 3600, "4800x3600"}};

using Copy12 = int (*)(void*, int32_t, int32_t, int32_t, const void*, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t, int32_t);
using Copy13 = int (*)(void*, int32_t, int32_t, int32_t, const void*, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t, int32_t, int32_t);

// op and param go to the routine as they stand. shift reaches only the 13-argument form; the
// 12-argument call has no place for it.
struct TrimmedOp {
  int32_t op;
  int32_t shift;
  int32_t param;
  const char* name;
};

// A trimmed copy of the whole image (pitches equal to the width). Store reads the source and
// writes the destination; the combining operations read the destination too.
void RegisterTrimmed(const char* routine, Copy13 fn13, Copy12 fn12, double srcPixel, double dstPixel,
                     std::vector<TrimmedOp> ops, bool storeIsPlainCopy, bool paddedRgb24 = false) {
  for (const Size& s : kSizes) {
    for (const TrimmedOp& o : ops) {
      const std::string name = std::string(routine) + "/" + o.name + "/" + s.name;
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        // Enlarging halves the source in each direction. At 4800 x 3600 the source is 2400 x 1800,
        // and the destination, with pitch 2 * w, is the full 4800 x 3600.
        const bool enlarge = o.op == kPixelOpEnlarge2;
        // Enlarging fills a destination of the benchmark size from a source of a quarter of it.
        const int32_t w = enlarge ? s.w / 2 : s.w, h = enlarge ? s.h / 2 : s.h;
        const double pixels = static_cast<double>(w) * h;
        const double dstPixels = enlarge ? 4 * pixels : pixels;
        // Padded RGB24 rows round 3 * w bytes up to a multiple of four. At these sizes, for
        // example 1600 * 3 = 4800, nothing is added, and work.bytes below counts packed bytes
        // either way.
        const size_t dstBytes =
            paddedRgb24 ? ((3 * static_cast<size_t>(w) + 3) / 4) * 4 * h : static_cast<size_t>(dstPixels * dstPixel);
        uint8_t* src = Buffer(0, static_cast<size_t>(pixels * srcPixel)).data();
        uint8_t* dst = Buffer(1, dstBytes).data();
        const int32_t dstPitch = enlarge ? 2 * w : w;
        // Every operation except store and enlarge also reads the destination, so its destination
        // bytes count twice. BGRA32 add at 1600 x 1200 counts 1,920,000 * 4 + 1,920,000 * 4 * 2 =
        // 23,040,000 bytes.
        const bool combines = o.op != kPixelOpStore && o.op != kPixelOpEnlarge2;
        Work work;
        work.run = [=] {
          // Each registration passes exactly one of the two forms; the 13-argument one is tried
          // first.
          if (fn13 != nullptr) {
            fn13(dst, dstPitch, 0, 0, src, w, 0, 0, w, h, o.op, o.shift, o.param);
          } else {
            fn12(dst, dstPitch, 0, 0, src, w, 0, 0, w, h, o.op, o.param);
          }
        };
        work.bytes = pixels * srcPixel + dstPixels * dstPixel * (combines ? 2 : 1);
        // Only an unshifted store of a routine registered as a plain copy is held to the copy
        // goal. CopyTrimmedRGB48's "store" gets 0.8, while its "store-shift" gets 0.5.
        work.goal = o.op == kPixelOpStore && o.shift == 0 && storeIsPlainCopy ? kCopyGoal : kPixelGoal;
        Measure(state, work);
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

void RegisterPlain() {
  for (const Size& s : kSizes) {
    const double pixels = static_cast<double>(s.w) * s.h;
    const auto n = static_cast<size_t>(pixels);
    // Bytes per pixel count reads plus writes: 4 + 4 here, 4 + 2 for CopyMono12From32.
    // ExpandGray8ToBGRA32 works in one buffer, reading 1 byte and writing 4.
    benchmark::RegisterBenchmark((std::string("CopyLVPart32/") + s.name).c_str(), [=](benchmark::State& state) {
      uint8_t* src = Buffer(0, n * 4).data();
      uint8_t* dst = Buffer(1, n * 4).data();
      Measure(state, {[=] { CopyLVPart32(dst, 0, 0, s.w, src, s.w, s.h); }, pixels * 8, kCopyGoal});
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("CopyMono12From32/") + s.name).c_str(), [=](benchmark::State& state) {
      uint8_t* src = Buffer(0, n * 4).data();
      uint8_t* dst = Buffer(1, n * 2).data();
      Measure(state, {[=] { CopyMono12From32(dst, 0, 0, s.w, src, s.w, s.h); }, pixels * 6, kPixelGoal});
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("ExpandGray8ToBGRA32/") + s.name).c_str(), [=](benchmark::State& state) {
      uint8_t* buffer = Buffer(1, n * 4).data();
      Measure(state, {[=] { ExpandGray8ToBGRA32(buffer, s.w, s.h); }, pixels * 5, kPixelGoal});
    })->Unit(benchmark::kMicrosecond);
  }
}

using Resize = int (*)(void*, int32_t, int32_t, const void*, int32_t, int32_t, int32_t);
using Orient = int (*)(void*, int32_t, int32_t, int32_t);

void RegisterResize(const char* routine, Resize fn, double px) {
  struct Shape {
    const char* name;
    int32_t code;
    // With num 2 and den 1 ("half") a 1600 x 1200 destination reads a 3200 x 2400 source; with 1
    // over 2 ("double") it reads 800 x 600.
    int32_t num;  // source size = destination size x num / den
    int32_t den;
  };
  const Shape shapes[] = {{"copy", 0, 1, 1}, {"mirror", 10, 1, 1},      {"flip", 11, 1, 1}, {"rotate", 12, 1, 1},
                          {"half", 0, 2, 1}, {"half-rotate", 12, 2, 1}, {"double", 0, 1, 2}};
  for (const Size& s : kSizes) {
    for (const Shape& sh : shapes) {
      const std::string name = std::string(routine) + "/" + sh.name + "/" + s.name;
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        const int32_t sw = s.w * sh.num / sh.den, shh = s.h * sh.num / sh.den;
        const double dstPixels = static_cast<double>(s.w) * s.h;
        // Padded rows for the RGB24 orientations hold a little more than packed ones.
        const size_t slack = 4 * static_cast<size_t>(s.h) + 64;
        uint8_t* src = Buffer(0, static_cast<size_t>(static_cast<double>(sw) * shh * px) + slack).data();
        uint8_t* dst = Buffer(1, static_cast<size_t>(dstPixels * px) + slack).data();
        // Every destination pixel is read from one source pixel and written once.
        Measure(state, {[=] { fn(dst, s.w, s.h, src, sw, shh, sh.code); }, 2 * dstPixels * px,
                        sh.code == 0 && sh.num == sh.den ? kCopyGoal : kPixelGoal});
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

void RegisterOrient(const char* routine, Orient fn, double px) {
  const std::pair<const char*, int32_t> codes[] = {{"mirror", 10}, {"flip", 11}, {"rotate", 12}};
  for (const Size& s : kSizes) {
    for (const auto& c : codes) {
      const std::string name = std::string(routine) + "/" + c.first + "/" + s.name;
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        const double pixels = static_cast<double>(s.w) * s.h;
        // Works in place on slot 1, with four spare bytes per row.
        uint8_t* image = Buffer(1, static_cast<size_t>(pixels * px) + 4 * static_cast<size_t>(s.h)).data();
        Measure(state, {[=] { fn(image, s.w, s.h, c.second); }, 2 * pixels * px, kPixelGoal});
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

void RegisterNearest() {
  const std::pair<int32_t, int32_t> formats[] = {{1, 1}, {1, 3}, {1, 4}, {2, 1}, {2, 3}};
  for (const Size& s : kSizes) {
    for (const auto& f : formats) {
      const std::string name =
          "ResizeImageNearest/" + std::to_string(f.first) + "x" + std::to_string(f.second) + "/half/" + s.name;
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        // The pair's product is the bytes per pixel, and the two members go into the plane records
        // in the order shown. The source is 2w x 2h, four times the destination's pixels.
        const int32_t px = f.first * f.second;
        const double dstPixels = static_cast<double>(s.w) * s.h;
        uint8_t* src = Buffer(0, static_cast<size_t>(4 * dstPixels * px)).data();
        uint8_t* dst = Buffer(1, static_cast<size_t>(dstPixels * px)).data();
        const ImagePlaneRecord d{dst, s.w, s.h, f.second, f.first, s.w * px};
        const ImagePlaneRecord so{src, 2 * s.w, 2 * s.h, f.second, f.first, 2 * s.w * px};
        Measure(state, {[=] { ResizeImageNearest(&d, &so); }, 2 * dstPixels * px, kPixelGoal});
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

void RegisterLutsAndHistograms() {
  // Static, so the lambdas use the tables without capturing them. The tables are filled at
  // registration, before any benchmark runs. Each one inverts its range: entry i holds 255 - i or
  // 1023 - i.
  static uint8_t lut8[3][256];
  static uint16_t lut10[3][1024];
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 256; ++i) lut8[k][i] = static_cast<uint8_t>(255 - i);
    for (int i = 0; i < 1024; ++i) lut10[k][i] = static_cast<uint16_t>(1023 - i);
  }
  for (const Size& s : kSizes) {
    const double pixels = static_cast<double>(s.w) * s.h;
    const auto n = static_cast<size_t>(pixels);
    benchmark::RegisterBenchmark((std::string("ApplyLutBGRA32/") + s.name).c_str(), [=](benchmark::State& state) {
      uint8_t* image = Buffer(1, n * 4).data();
      Measure(state, {[=] { ApplyLutBGRA32(image, s.w, s.h, lut8[0], lut8[1], lut8[2]); }, pixels * 8, kPixelGoal});
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("ApplyLutPacked30/") + s.name).c_str(), [=](benchmark::State& state) {
      uint8_t* image = Buffer(1, n * 4).data();
      Measure(state,
              {[=] { ApplyLutPacked30(image, s.w, s.h, lut10[0], lut10[1], lut10[2]); }, pixels * 8, kPixelGoal});
    })->Unit(benchmark::kMicrosecond);
    // step is passed as both sampling arguments. Step 2 samples a quarter of the pixels, so at
    // 1600 x 1200 only 1,920,000 bytes are counted.
    for (int32_t step : {1, 2}) {
      const std::string name = "CalcRGBHistograms/step" + std::to_string(step) + "/" + s.name;
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        const uint8_t* image = Buffer(0, n * 4).data();
        BITMAPINFOHEADER header{};
        header.biSize = sizeof(header);
        header.biWidth = s.w;
        header.biHeight = s.h;
        header.biBitCount = 32;
        // Bytes read: the sampled pixels.
        Measure(state, {[=] {
                          // The counts start at zero on every call, inside the timed run.
                          // DoNotOptimize keeps the results from being discarded.
                          uint32_t r[256] = {}, g[256] = {}, b[256] = {};
                          int32_t rp, gp, bp, first, last;
                          CalcRGBHistograms(r, &rp, g, &gp, b, &bp, &first, &last, &header, image, step, step);
                          benchmark::DoNotOptimize(r);
                        },
                        pixels * 4 / (step * step), kHistogramGoal});
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

void RegisterMemcpy() {
  for (const Size& s : kSizes) {
    // Counted as 2 * bytes, so Measure's baseline copies the same bytes as the routine.
    const auto bytes = static_cast<size_t>(s.w) * s.h * 4;
    benchmark::RegisterBenchmark((std::string("memcpy/BGRA32/") + s.name).c_str(), [=](benchmark::State& state) {
      uint8_t* src = Buffer(0, bytes).data();
      uint8_t* dst = Buffer(1, bytes).data();
      // The baseline against itself: 1.0 give or take the machine's noise; held to the copy goal.
      Measure(state, {[=] { std::memcpy(dst, src, bytes); }, 2.0 * static_cast<double>(bytes), kCopyGoal});
    })->Unit(benchmark::kMicrosecond);
  }
}

// Benchmarks are registered in the order of these calls, the memcpy reference first.
int RegisterAll() {
  RegisterMemcpy();
  RegisterTrimmed("CopyTrimmedBytes", nullptr, CopyTrimmedBytes, 1, 1,
                  {{1, 0, 1, "store"}, {3, 0, 1, "add"}, {7, 0, 3, "average"}}, true);
  RegisterTrimmed("CopyTrimmedMono12", CopyTrimmedMono12, nullptr, 2, 2,
                  {{1, 4, 1, "store"}, {3, 4, 1, "add"}, {8, 4, 3, "average"}}, false);
  RegisterTrimmed("CopyTrimmedMono10ToRGB48", CopyTrimmedMono10ToRGB48, nullptr, 2, 6,
                  {{1, 6, 1, "store"},
                   {3, 6, 1, "add"},
                   {4, 6, 1, "subtract"},
                   {5, 6, 2, "average2"},
                   {7, 0, 3, "average"},
                   {8, 6, 3, "average-shift"},
                   {9, 6, 2, "multiply"}},
                  false);
  RegisterTrimmed("CopyTrimmedPacked30ToRGB48", CopyTrimmedPacked30ToRGB48, nullptr, 4, 6,
                  {{1, 6, 1, "store"},
                   {3, 6, 1, "add"},
                   {4, 6, 1, "subtract"},
                   {5, 6, 2, "average2"},
                   {7, 0, 3, "average"},
                   {8, 6, 3, "average-shift"},
                   {9, 6, 2, "multiply"}},
                  false);
  RegisterTrimmed("CopyTrimmedBGRA32", nullptr, CopyTrimmedBGRA32, 4, 4,
                  {{1, 0, 1, "store"},
                   {2, 0, 1, "enlarge"},
                   {3, 0, 1, "add"},
                   {4, 0, 1, "subtract"},
                   {5, 0, 1, "average2"},
                   {7, 0, 3, "average"}},
                  true);
  RegisterTrimmed("CopyTrimmedBGRA32ToRGB24", nullptr, CopyTrimmedBGRA32ToRGB24, 4, 3,
                  {{1, 0, 1, "store"},
                   {3, 0, 1, "add"},
                   {4, 0, 1, "subtract"},
                   {5, 0, 2, "average2"},
                   {7, 0, 3, "average"},
                   {9, 0, 2, "multiply"}},
                  false, true);
  RegisterTrimmed(
      "CopyTrimmedRGB24", nullptr, CopyTrimmedRGB24, 3, 3,
      {{1, 0, 1, "store"}, {3, 0, 1, "add"}, {4, 0, 1, "subtract"}, {5, 0, 1, "average2"}, {7, 0, 3, "average"}}, true);
  RegisterTrimmed("CopyTrimmedRGB48", CopyTrimmedRGB48, nullptr, 6, 6,
                  {{1, 0, 1, "store"}, {1, 2, 1, "store-shift"}, {3, 2, 1, "add"}, {8, 2, 3, "average"}}, true);
  RegisterPlain();
  RegisterResize("ResizeOrient16", ResizeOrient16, 2);
  RegisterResize("ResizeOrient24", ResizeOrient24, 3);
  RegisterResize("ResizeOrient32", ResizeOrient32, 4);
  RegisterResize("ResizeOrient48", ResizeOrient48, 6);
  RegisterOrient("Orient32InPlace", Orient32InPlace, 4);
  RegisterOrient("OrientRGB24InPlace", OrientRGB24InPlace, 3);
  RegisterOrient("OrientRGB48InPlace", OrientRGB48InPlace, 6);
  RegisterNearest();
  RegisterLutsAndHistograms();
  return 0;
}

// Initialising this namespace-scope constant calls RegisterAll once. Being in an unnamed
// namespace, the value itself is read nowhere.
const int kRegistered = RegisterAll();

}  // namespace
