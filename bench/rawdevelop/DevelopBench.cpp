// Develop of the synthetic raw frame by the Bayer developers. Arguments: developer type (0, 1),
// output bits (14, 8), eight-axis step (0 off, 1 on), threads (0 for all cores); mode 1.
// Counters: step1 ... step13, each step's share of the run; vs_libraw_ahd against LibRaw's AHD
// processing of the same mosaic (open_bayer red first, 14 bits, visible area = output area,
// unpacked once, dcraw_process with user_qual 3, 16-bit output, no auto-brightening) with the same
// thread count, goal 1 (without LibRaw the row has neither); vs_opencv_bilinear and vs_opencv_ea
// against OpenCV's demosaicing of the output area (CV_16UC1), no goal. BM_DevelopLarge develops a
// 4800 x 3600 frame with the pixel-shift developer.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "../RatioCounters.h"
#include "RawDevelopVarnBase.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"
#include "imageparam/RawBlockLayout.h"

#if defined(ZQ_BENCH_LIBRAW)
#include <libraw/libraw.h>
#endif
#if defined(ZQ_BENCH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using keddrin::DevelopRun;
using keddrin::IQelRawDevelop;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A developer whose steps add their times to a table.
template <class Base>
class Timed : public Base {
 public:
  std::array<double, 14> seconds{};
#define KEDDRIN_TIMED(Step, Name, ...) \
  HRESULT Name(DevelopRun& run) override { \
    const auto start = Clock::now(); \
    const HRESULT hr = Base::Name(run); \
    seconds[Step] += Since(start); \
    return hr; \
  }
  KEDDRIN_TIMED(1, CopyInput)
  KEDDRIN_TIMED(2, WhiteBalance)
  KEDDRIN_TIMED(3, GGapCorrect)
  KEDDRIN_TIMED(4, InterpolateLPF)
  KEDDRIN_TIMED(5, ColorMatrix)
  KEDDRIN_TIMED(6, Gamma)
  KEDDRIN_TIMED(7, EdgeGamma)
  KEDDRIN_TIMED(8, EdgeBandPass)
  KEDDRIN_TIMED(9, EdgeCoring)
  KEDDRIN_TIMED(10, RGBToYCrCb)
  KEDDRIN_TIMED(11, EightAxisCorrect)
  KEDDRIN_TIMED(12, Chroma)
#undef KEDDRIN_TIMED
  HRESULT CreateOutput(DevelopRun& run, IQelImage** out) override {
    const auto start = Clock::now();
    const HRESULT hr = Base::CreateOutput(run, out);
    seconds[13] += Since(start);
    return hr;
  }
};

// A raw frame and the image made of it, kept for the whole run; the image goes with the frame.
struct Frame {
  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() {
    if (image != nullptr) image->Release();
  }
  SyntheticRawSpec spec;
  std::vector<uint8_t> block;
  IQelImage* image = nullptr;
};

Frame& SyntheticFrame(bool eightAxis) {
  static std::map<bool, std::unique_ptr<Frame>> frames;
  auto& frame = frames[eightAxis];
  if (!frame) {
    frame = std::make_unique<Frame>();
    frame->spec = SyntheticDevelopmentSpec(eightAxis);
    frame->block = WriteSyntheticRaw(frame->spec);
    QelGetImage(&frame->image, frame->block.data(), frame->block.size());
  }
  return *frame;
}

Frame& LargeFrame() {
  static std::unique_ptr<Frame> frame;
  if (!frame) {
    frame = std::make_unique<Frame>();
    frame->spec = SyntheticDevelopmentSpec(false);
    frame->spec.width = 4800 + 88;
    frame->spec.height = 3600 + 48;
    frame->spec.outputArea = {26, 28, 4800, 3600};
    frame->block = WriteSyntheticRaw(frame->spec);
    QelGetImage(&frame->image, frame->block.data(), frame->block.size());
  }
  return *frame;
}

// Our seconds per Develop, the steps' shares as counters.
template <class Developer>
double RunDevelop(benchmark::State& state, Frame& frame, uint16_t bits) {
  auto* developer = new Timed<Developer>();
  developer->SetInput(frame.image);
  developer->SetMode(1);
  developer->SetBits(bits);
  // One untimed run first: LibRaw's processing is likewise timed after its first run (best of
  // three), and a developer keeps its working planes from one run to the next.
  {
    IQelImage* out = nullptr;
    developer->Develop(&out);
    if (out != nullptr) out->Release();
    developer->seconds = {};
  }
  double total = 0;
  for (auto _ : state) {
    IQelImage* out = nullptr;
    const auto start = Clock::now();
    const HRESULT hr = developer->Develop(&out);
    total += Since(start);
    if (FAILED(hr)) state.SkipWithError("Develop failed");
    if (out != nullptr) out->Release();
  }
  double steps = 0;
  for (int s = 1; s <= 13; ++s) steps += developer->seconds[s];
  for (int s = 1; s <= 13; ++s) {
    state.counters["step" + std::to_string(s)] = steps > 0 ? developer->seconds[s] / steps : 0;
  }
  developer->Release();
  return total / std::max<double>(1, static_cast<double>(state.iterations()));
}

int Threads(int64_t argument) { return argument == 0 ? omp_get_num_procs() : static_cast<int>(argument); }

#if defined(ZQ_BENCH_LIBRAW)
constexpr double kLibRawGoal = 1.0;  // of vs_libraw_ahd: at least as fast as LibRaw

// LibRaw's AHD processing of the frame's mosaic: best of three, with the given threads.
double LibRawSeconds(Frame& frame, int threads) {
  static std::map<std::pair<const Frame*, int>, double> cache;
  const auto key = std::make_pair(&frame, threads);
  if (cache.count(key) != 0) return cache[key];
  const auto& spec = frame.spec;
  const auto& area = spec.outputArea;
  auto processor = std::make_unique<LibRaw>();
  const auto datalen = static_cast<unsigned>(uint64_t{spec.width} * spec.height * 2);
  if (processor->open_bayer(frame.block.data() + Lumbrel::rawblock::kHeaderBytes, datalen, spec.width, spec.height,
                            area[0], area[1], static_cast<unsigned short>(spec.width - area[0] - area[2]),
                            static_cast<unsigned short>(spec.height - area[1] - area[3]), 0, LIBRAW_OPENBAYER_RGGB, 2,
                            0, 0) != LIBRAW_SUCCESS ||
      processor->unpack() != LIBRAW_SUCCESS) {
    return cache[key] = 0;
  }
  processor->imgdata.params.user_qual = 3;
  processor->imgdata.params.output_bps = 16;
  processor->imgdata.params.no_auto_bright = 1;
  omp_set_num_threads(threads);
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    if (processor->dcraw_process() != LIBRAW_SUCCESS) return cache[key] = 0;
    best = std::min(best, Since(start));
  }
  return cache[key] = best;
}
#endif

#if defined(ZQ_BENCH_OPENCV)
// The code that gives red at the red sites of a red-first mosaic.
int RedFirstCode(bool edgeAware) {
  const int candidates[2][2] = {{cv::COLOR_BayerRG2BGR, cv::COLOR_BayerBG2BGR},
                                {cv::COLOR_BayerRG2BGR_EA, cv::COLOR_BayerBG2BGR_EA}};
  for (int code : candidates[edgeAware ? 1 : 0]) {
    cv::Mat mosaic(8, 8, CV_16UC1);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) mosaic.at<uint16_t>(y, x) = (x % 2 == 0 && y % 2 == 0) ? 10000 : 100;
    }
    cv::Mat bgr;
    cv::demosaicing(mosaic, bgr, code);
    const auto pixel = bgr.at<cv::Vec<uint16_t, 3>>(4, 4);
    if (pixel[2] > pixel[0] * 10) return code;
  }
  return -1;
}

double OpenCVSeconds(Frame& frame, int threads, bool edgeAware) {
  static std::map<std::tuple<const Frame*, int, bool>, double> cache;
  const auto key = std::make_tuple(&frame, threads, edgeAware);
  if (cache.count(key) != 0) return cache[key];
  const auto& spec = frame.spec;
  const auto& area = spec.outputArea;
  cv::Mat whole(spec.height, spec.width, CV_16UC1, frame.block.data() + Lumbrel::rawblock::kHeaderBytes);
  const cv::Mat mosaic = whole(cv::Rect(area[0], area[1], area[2], area[3])).clone();
  const int code = RedFirstCode(edgeAware);
  if (code < 0) return cache[key] = 0;
  cv::setNumThreads(threads);
  double best = 1e9;
  cv::Mat out;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    cv::demosaicing(mosaic, out, code);
    best = std::min(best, Since(start));
  }
  return cache[key] = best;
}
#endif

void Compare(benchmark::State& state, Frame& frame, int threads, double ours) {
#if defined(ZQ_BENCH_LIBRAW)
  SetRatio(state, "libraw_ahd", LibRawSeconds(frame, threads), ours, kLibRawGoal);
#else
  (void)frame;
  state.SetLabel("LibRaw not installed: no vs_libraw_ahd");
#endif
#if defined(ZQ_BENCH_OPENCV)
  SetRatio(state, "opencv_bilinear", OpenCVSeconds(frame, threads, false), ours);
  SetRatio(state, "opencv_ea", OpenCVSeconds(frame, threads, true), ours);
#else
  (void)threads;
#endif
  omp_set_num_threads(threads);
}

void BM_Develop(benchmark::State& state) {
  const auto type = static_cast<uint16_t>(state.range(0));
  const auto bits = static_cast<uint16_t>(state.range(1));
  const bool eightAxis = state.range(2) != 0;
  const int threads = Threads(state.range(3));
  Frame& frame = SyntheticFrame(eightAxis);
  if (frame.image == nullptr) {
    state.SkipWithError("no synthetic frame");
    return;
  }
  omp_set_num_threads(threads);
  const double ours = type == keddrin::kDeveloperShiftBayer
                          ? RunDevelop<keddrin::CQelShiftRawDevelopVarn>(state, frame, bits)
                          : RunDevelop<keddrin::CQelRawDevelopVarnBase>(state, frame, bits);
  Compare(state, frame, threads, ours);
}

void BM_DevelopLarge(benchmark::State& state) {
  const int threads = Threads(state.range(0));
  Frame& frame = LargeFrame();
  if (frame.image == nullptr) {
    state.SkipWithError("no large frame");
    return;
  }
  omp_set_num_threads(threads);
  const double ours = RunDevelop<keddrin::CQelShiftRawDevelopVarn>(state, frame, 14);
  Compare(state, frame, threads, ours);
}

void DevelopArguments(benchmark::internal::Benchmark* b) {
  for (int64_t threads : {1, 2, 0}) {
    for (int64_t type : {0, 1}) {
      for (int64_t bits : {14, 8}) {
        for (int64_t eightAxis : {0, 1}) b->Args({type, bits, eightAxis, threads});
      }
    }
  }
}

BENCHMARK(BM_Develop)
    ->Apply(DevelopArguments)
    ->ArgNames({"type", "bits", "eight", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_DevelopLarge)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

// LibRaw's AHD seconds on the synthetic frame (eight-axis off) at the given threads, for the
// command benchmarks (CommandBench.cpp); 0 without LibRaw.
double LibRawAhdSecondsOnSyntheticFrame(int threads) {
#if defined(ZQ_BENCH_LIBRAW)
  Frame& frame = SyntheticFrame(false);
  return frame.image != nullptr ? LibRawSeconds(frame, threads) : 0;
#else
  (void)threads;
  return 0;
#endif
}
