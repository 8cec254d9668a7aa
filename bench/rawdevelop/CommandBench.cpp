// The raw-development commands as the driver runs them, through libKeddrin.so loaded from the
// benchmark's folder: IRawDevelopCmd Execute and GetResult at 8 bits (mode 1) on the synthetic
// frame, IShift3CCDRawDevelopCmd on the stacked three-plane block (output 1600 x 1200, 8 bits), and
// IShiftRawDevelopCmd on the synthetic frame in three strips (SetROI(0, y, 1600, h), each result
// taken) beside its whole run. Each timed run of the first two gives the command the image again
// (SetParam), as the driver does for every frame, after one untimed run. Eight-axis step off;
// arguments: threads (0 for all cores).
// Counters: vs_libraw_ahd against LibRaw's AHD processing of the synthetic mosaic at the same
// threads, goal 1 (without LibRaw the row has neither); for the strips vs_whole against the whole
// run, goal 0.9 (the three strips within about 10 % of the whole run).
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../RatioCounters.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

double LibRawAhdSecondsOnSyntheticFrame(int threads);

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kLibRawGoal = 1.0;  // of vs_libraw_ahd: at least as fast as LibRaw
constexpr double kStripsGoal = 0.9;  // of vs_whole

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
int Threads(int64_t argument) { return argument == 0 ? omp_get_num_procs() : static_cast<int>(argument); }

void Anchor() {}

// The module's service, made once.
KEDDRIN::IRawDevelopService* Service() {
  static zq::platform::DynamicLibrary module;
  static KEDDRIN::IRawDevelopService* service = [] {
    KEDDRIN::IRawDevelopService* made = nullptr;
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    if (!module.Open(folder + QelModuleFileName("Keddrin"))) return made;
    auto factory = reinterpret_cast<PFN_CRawDevelopService_CreateServiceInstance>(
        module.Symbol("CRawDevelopService_CreateServiceInstance"));
    if (factory == nullptr || FAILED(factory(&made, nullptr, nullptr))) made = nullptr;
    return made;
  }();
  return service;
}

// The raw image of a block, kept for the process.
IQelImage* ImageOf(const SyntheticRawSpec& spec) {
  static std::vector<std::vector<uint8_t>> blocks;
  blocks.push_back(WriteSyntheticRaw(spec));
  IQelImage* image = nullptr;
  QelGetImage(&image, blocks.back().data(), blocks.back().size());
  return image;
}
IQelImage* BayerFrame() {
  static IQelImage* image = ImageOf(SyntheticDevelopmentSpec(false));
  return image;
}
IQelImage* StackedFrame() {
  static IQelImage* image = ImageOf(SyntheticThreePlaneSpec(false));
  return image;
}

template <class ICmd>
ICmd* NewCommand(REFIID iid, IQelImage* input, uint16_t bits) {
  KEDDRIN::IRawDevelopService* service = Service();
  void* made = nullptr;
  if (service == nullptr || input == nullptr || FAILED(service->CreateCmdInstance(iid, &made))) return nullptr;
  auto* command = static_cast<ICmd*>(made);
  command->SetParam(input);
  command->SetBits(bits);
  command->SetMode(1);
  return command;
}

// One Execute and GetResult; false on failure.
template <class ICmd>
bool DevelopOnce(ICmd* command) {
  if (FAILED(command->Execute())) return false;
  IQelImage* out = nullptr;
  if (FAILED(command->GetResult(&out))) return false;
  out->Release();
  return true;
}

void SetComparison(benchmark::State& state, int threads, double ours) {
  const double libraw = LibRawAhdSecondsOnSyntheticFrame(threads);
  if (libraw > 0) {
    SetRatio(state, "libraw_ahd", libraw, ours, kLibRawGoal);
  } else {
    state.SetLabel("LibRaw not installed: no vs_libraw_ahd");
  }
  omp_set_num_threads(threads);
}

template <class ICmd>
void RunCommand(benchmark::State& state, REFIID iid, IQelImage* input) {
  const int threads = Threads(state.range(0));
  omp_set_num_threads(threads);
  ICmd* command = NewCommand<ICmd>(iid, input, 8);
  if (command == nullptr) {
    state.SkipWithError("libKeddrin.so or the synthetic frame is missing");
    return;
  }
  // One untimed run first, as LibRaw's processing is timed after its own first run; then each
  // timed run is a frame as the driver gives it: the image again, Execute and GetResult.
  if (!DevelopOnce(command)) state.SkipWithError("the development failed");
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (FAILED(command->SetParam(input)) || !DevelopOnce(command)) state.SkipWithError("the development failed");
    total += Since(start);
  }
  command->Release();
  SetComparison(state, threads, total / std::max<double>(1, static_cast<double>(state.iterations())));
}

void BM_RawDevelopCmd(benchmark::State& state) {
  RunCommand<KEDDRIN::IRawDevelopCmd>(state, KEDDRIN::IID_IRawDevelopCmd, BayerFrame());
}

void BM_ThreePlaneCmd(benchmark::State& state) {
  RunCommand<KEDDRIN::IShift3CCDRawDevelopCmd>(state, KEDDRIN::IID_IShift3CCDRawDevelopCmd, StackedFrame());
}

void BM_ShiftStrips(benchmark::State& state) {
  const int threads = Threads(state.range(0));
  omp_set_num_threads(threads);
  constexpr uint32_t kWidth = 1600, kHeight = 1200, kStrips = 3;
  // The whole run on a command of its own (its developer made once, as BM_RawDevelopCmd does); the
  // strips on a second command given the image again each time, as the driver does.
  auto* whole = NewCommand<KEDDRIN::IShiftRawDevelopCmd>(KEDDRIN::IID_IShiftRawDevelopCmd, BayerFrame(), 8);
  auto* command = NewCommand<KEDDRIN::IShiftRawDevelopCmd>(KEDDRIN::IID_IShiftRawDevelopCmd, BayerFrame(), 8);
  if (whole == nullptr || command == nullptr) {
    if (whole != nullptr) whole->Release();
    if (command != nullptr) command->Release();
    state.SkipWithError("libKeddrin.so or the synthetic frame is missing");
    return;
  }
  double strips = 0, wholeSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!DevelopOnce(whole)) state.SkipWithError("the whole development failed");
    wholeSeconds += Since(start);
    start = Clock::now();
    command->SetParam(BayerFrame());
    for (uint32_t s = 0; s < kStrips; ++s) {
      const uint32_t y = s * (kHeight / kStrips);
      const uint32_t h = s + 1 == kStrips ? kHeight - y : kHeight / kStrips;
      if (FAILED(command->SetROI(0, y, kWidth, h)) || !DevelopOnce(command)) state.SkipWithError("a strip failed");
    }
    strips += Since(start);
  }
  whole->Release();
  command->Release();
  const double iterations = std::max<double>(1, static_cast<double>(state.iterations()));
  SetComparison(state, threads, strips / iterations);
  SetRatio(state, "whole", wholeSeconds, strips, kStripsGoal);
}

BENCHMARK(BM_RawDevelopCmd)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ThreePlaneCmd)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ShiftStrips)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
