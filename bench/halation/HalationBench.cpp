// The halation-rejection module's regular Execute at level 50 (the 14-bit or 8-bit curve written
// into the image's parameter object, as its callers do) on a 4080 x 3072 B, G, R picture, at one
// thread and at all cores. Counters:
// - vs_opencv: against OpenCV in the same run and thread count (cvtColor to YCrCb, CLAHE on the
//   16-bit luma, or 8-bit for 8-bit pictures, cvtColor back); goal 1/3 (Execute within three
//   times OpenCV's time).
// - strip_MB: the working memory of one strip (the strip copy, the engine's row buffers, planes
//   and tables); strips: their count; omp_threads: the OpenMP threads of the row (the row's own
//   "threads" key is the benchmark's thread count, always 1).
// BM_WholeImagePass times the engine's whole-image pass alone on the same pictures.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../RatioCounters.h"
#include "DRCorrection.h"
#include "HalationCommandCore.h"
#include "HalationTables.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

#ifdef ZQ_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kWidth = 4080;
constexpr uint32_t kHeight = 3072;

void Anchor() {}

PFN_CreateHalationRejectionServiceInstance Factory() {
  static zq::platform::DynamicLibrary module;
  static PFN_CreateHalationRejectionServiceInstance factory = [] {
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    if (!module.Open(folder + QelModuleFileName("Pavvick"))) return PFN_CreateHalationRejectionServiceInstance{};
    return reinterpret_cast<PFN_CreateHalationRejectionServiceInstance>(
        module.Symbol("CreateHalationRejectionServiceInstance"));
  }();
  return factory;
}

int Threads(int64_t requested) { return requested == 0 ? omp_get_num_procs() : static_cast<int>(requested); }

// A dark scene with bright areas and texture, B, G, R in bits.
std::vector<uint16_t> Scene(uint32_t bits) {
  std::vector<uint16_t> samples(size_t{kWidth} * kHeight * 3);
  const uint32_t maxValue = (1u << bits) - 1;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const bool bright = (x / 512 + y / 512) % 3 == 0;
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t base = bright ? maxValue * 8 / 10 : maxValue * (x + y) / (8 * (kWidth + kHeight));
        samples[(size_t{y} * kWidth + x) * 3 + c] =
            static_cast<uint16_t>(std::min(maxValue, base + ((x * 7 + y * 13 + c * 5) % 31) * maxValue / 1000));
      }
    }
  }
  return samples;
}

// The picture as an image with a raw block's parameter object carrying the level-50 curve.
IQelImage* MakeInput(PAVVICK::IHalationRejectionCmd* command, uint32_t bits) {
  const uint32_t container = bits == 8 ? 8 : 16;
  IQelImage* image = nullptr;
  if (FAILED(QelCreateImage(&image, QEL_SIGNAL_BGR, kWidth, kHeight, container, 3, bits))) return nullptr;
  const std::vector<uint16_t> scene = Scene(bits);
  if (container == 8) {
    std::transform(scene.begin(), scene.end(), static_cast<uint8_t*>(image->GetBuffer()),
                   [](uint16_t v) { return static_cast<uint8_t>(v); });
  } else {
    std::copy(scene.begin(), scene.end(), static_cast<uint16_t*>(image->GetBuffer()));
  }
  int32_t curve[PAVVICK::kCurveTableValues] = {};
  if (bits == 8) {
    command->GetCurveTable8bit(50, curve);
  } else {
    command->GetCurveTable14bit(50, curve);
  }
  SyntheticRawSpec spec;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  IQelImageParam* param = nullptr;
  QelGetImageParam(&param, block.data(), block.size());
  void* face = nullptr;
  param->QueryInterface(Lumbrel::IID_IQelZQImageParam, &face);
  auto* settings = static_cast<Lumbrel::IQelZQImageParam*>(face);
  for (int part = 0; part < 3; ++part) {
    void* created = nullptr;
    QelCreateArray(IID_IQelArrayUInt, &created);
    auto* values = static_cast<IQelArray<uint32_t>*>(created);
    values->Allocate(15);
    for (int k = 0; k < 15; ++k) values->GetPointer()[k] = static_cast<uint32_t>(curve[15 * part + k]);
    if (part == 0) settings->SetAsymmetryIn(values);
    if (part == 1) settings->SetAsymmetrySlp(values);
    if (part == 2) settings->SetAsymmetryOut(values);
    values->Release();
  }
  image->SetAttachment(param);
  settings->Release();
  param->Release();
  return image;
}

#ifdef ZQ_HAVE_OPENCV
constexpr double kGoal = 1.0 / 3;  // of vs_opencv

// Seconds of OpenCV's conversion, CLAHE on the luma and conversion back (best of three).
double OpenCvSeconds(uint32_t bits, int threads) {
  cv::setNumThreads(threads);
  const std::vector<uint16_t> scene = Scene(bits);
  cv::Mat source;
  if (bits == 8) {
    source.create(kHeight, kWidth, CV_8UC3);
    std::transform(scene.begin(), scene.end(), source.ptr<uint8_t>(),
                   [](uint16_t v) { return static_cast<uint8_t>(v); });
  } else {
    source.create(kHeight, kWidth, CV_16UC3);
    std::copy(scene.begin(), scene.end(), source.ptr<uint16_t>());
  }
  cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    cv::Mat ycrcb;
    cv::cvtColor(source, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycrcb, planes);
    clahe->apply(planes[0], planes[0]);
    cv::merge(planes, ycrcb);
    cv::Mat result;
    cv::cvtColor(ycrcb, result, cv::COLOR_YCrCb2BGR);
    benchmark::DoNotOptimize(result.data);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}
#endif

void BM_HalationExecute(benchmark::State& state) {
  const auto bits = static_cast<uint32_t>(state.range(0));
  const int threads = Threads(state.range(1));
  PFN_CreateHalationRejectionServiceInstance factory = Factory();
  if (factory == nullptr) {
    state.SkipWithError("libPavvick.so not found beside the benchmark");
    return;
  }
  PAVVICK::IHalationRejectionService* service = nullptr;
  void* created = nullptr;
  if (FAILED(factory(&service, nullptr, nullptr)) ||
      FAILED(service->CreateCmdInstance(PAVVICK::IID_IHalationRejectionCmd, &created))) {
    state.SkipWithError("no command");
    return;
  }
  auto* command = static_cast<PAVVICK::IHalationRejectionCmd*>(created);
  IQelImage* input = MakeInput(command, bits);
  command->SetParam(input);
  omp_set_num_threads(threads);
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (FAILED(command->Execute())) {
      state.SkipWithError("Execute failed");
      break;
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++runs;
    IQelImage* output = nullptr;
    command->GetOutput(&output);
    if (output != nullptr) output->Release();
  }
  const pavvick::StripPlan plan = pavvick::RegularStripPlan(3, kWidth, kHeight);
  // The strip copy (2 bytes a sample), the engine's row buffers (three ints a pixel of a row for
  // each thread), its cumulative planes (16 x 4800 ints) and its per-strip tables (16384 entries of
  // 4 + 4 + 1 bytes).
  const double stripBytes = 2.0 * plan.samples + 12.0 * kWidth * threads + 4.0 * 16 * 4800 + 9.0 * 16384;
  state.counters["strips"] = plan.count;
  state.counters["strip_MB"] = stripBytes / (1 << 20);
  state.counters["omp_threads"] = threads;
#ifdef ZQ_HAVE_OPENCV
  if (runs > 0) SetRatio(state, "opencv", OpenCvSeconds(bits, threads), seconds / runs, kGoal);
#else
  state.SetLabel("OpenCV not installed: no comparison");
#endif
  command->Release();
  service->Release();
  input->Release();
}

void BM_WholeImagePass(benchmark::State& state) {
  const auto bits = static_cast<uint32_t>(state.range(0));
  omp_set_num_threads(Threads(state.range(1)));
  const std::vector<uint16_t> scene = Scene(bits);
  std::vector<int16_t> samples(scene.begin(), scene.end());
  if (bits != 8) {
    for (int16_t& sample : samples) sample = static_cast<int16_t>(sample << (14 - bits));
  }
  const pavvick::DrDomain domain = bits == 8 ? pavvick::DrDomain::k8bit : pavvick::DrDomain::k14bit;
  const pavvick::CurveSet& set =
      pavvick::CurveTables(bits == 8 ? pavvick::CurveDepth::k8bit : pavvick::CurveDepth::k14bit);
  pavvick::VeskalParam record;
  record[pavvick::veskal::kWidth] = kWidth;
  record[pavvick::veskal::kHeight] = kHeight;
  record[pavvick::veskal::kStrength] = pavvick::kDefaultStrength;
  record[pavvick::veskal::kSaturation] = pavvick::kDefaultSaturation;
  record[pavvick::veskal::kAsymMode] = 1;
  record[pavvick::veskal::kBlendMode] = 1;
  record[pavvick::veskal::kExecSwitch] = 1;
  record[pavvick::veskal::kLpfCoefSum] = pavvick::kDefaultLpfCoefSum;
  record[pavvick::veskal::kLpfCoefSumDiv] = pavvick::kDefaultLpfCoefSumDiv;
  record[pavvick::veskal::kLpfCoefSumDivBit] = pavvick::kDefaultLpfCoefSumDivBit;
  const auto put = [&record](int first, const auto& values) {
    std::copy(values.begin(), values.end(), record.Field(first));
  };
  put(pavvick::veskal::kAsymmetryIn, set.in[5]);
  put(pavvick::veskal::kAsymmetrySlp, set.slp[5]);
  put(pavvick::veskal::kAsymmetryOut, set.out[5]);
  put(pavvick::veskal::kNoiseSupSlp1, pavvick::kDefaultNoiseSupSlp1);
  put(pavvick::veskal::kNoiseSupSlp2, pavvick::kDefaultNoiseSupSlp2);
  put(pavvick::veskal::kNoiseSupBin, pavvick::kDefaultNoiseSupBin);
  put(pavvick::veskal::kNoiseSupTanhIn, pavvick::kDefaultNoiseSupTanhIn);
  put(pavvick::veskal::kNoiseSupTanhSlp, pavvick::kDefaultNoiseSupTanhSlp);
  put(pavvick::veskal::kNoiseSupTanhOut, pavvick::kDefaultNoiseSupTanhOut);
  put(pavvick::veskal::kRgb2YCbCr, pavvick::kDefaultRgb2YCbCr);
  put(pavvick::veskal::kYCbCr2Rgb, pavvick::kDefaultYCbCr2Rgb);
  put(pavvick::veskal::kFilterCoef, pavvick::kDefaultFilterCoef);
  for (auto _ : state) {
    pavvick::CCrdcVeskDRCorrection engine;
    if (!engine.WholeImagePass(domain, samples.data(), record)) {
      state.SkipWithError("pass failed");
      break;
    }
    benchmark::DoNotOptimize(engine.Planes());
  }
}

}  // namespace

BENCHMARK(BM_HalationExecute)
    ->ArgsProduct({{14, 8}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_WholeImagePass)->ArgsProduct({{14, 8}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
