// The image-combination forms at pixel-shift capture sizes. Each form is timed twice: through the
// command (SetParam once, Execute per iteration: the checks, the zero-filled result's creation
// and the conversion) and as the conversion loops alone into a result made once. The argument is
// the thread count, 0 for all cores (the OpenMP default).
//
// Counters: vs_memcpy against a memcpy of (bytes read + bytes written) / 2 -- a copy that reads
// and writes as many bytes as the form -- measured in the same run, goal 0.5 at one thread;
// speedup (all cores, no goal) is the one-thread time of the same benchmark over the all-core time.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../RatioCounters.h"
#include "3x3ImageCombineCmd.h"
#include "Shift3CCDImageCombine.h"
#include "ipcommon/Plimmet.h"
#include "modules/ModuleFactories.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoal = 0.5;  // of vs_memcpy at one thread

struct Form {
  const char* name;
  uint32_t shots, width, height;
  const GUID* iid;
  uint32_t widthFactor, heightFactor;
};
constexpr Form k3x3{"3x3", 9, 1360, 1024, &TINDREL::IID_I3x3ImageCombineCmd, 3, 3};
constexpr Form kShift4{"shift4", 4, 1360, 1024, &TINDREL::IID_IShift3CCDImageConvertCmd, 1, 3};
constexpr Form kShift36{"shift36", 36, 680, 512, &TINDREL::IID_IShift3CCDImageConvertCmd, 3, 9};

size_t BytesRead(const Form& f) { return size_t{f.shots} * f.width * f.height * 2; }
size_t BytesWritten(const Form& f) { return size_t{f.width} * f.widthFactor * f.height * f.heightFactor * 2; }

// The best of a few memcpy runs of bytes, in seconds.
double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> source(bytes, 0x3C), destination(bytes, 1);
  double best = 1e9;
  for (int i = 0; i < 8; ++i) {
    const auto start = Clock::now();
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

IQelImageContainer* MakeShots(const Form& f) {
  IQelImageContainer* shots = nullptr;
  QelCreateImageContainer(&shots);
  uint32_t x = 0x9E3779B9u;
  for (uint32_t s = 0; s < f.shots; ++s) {
    IQelImage* shot = nullptr;
    QelCreateImage(&shot, QEL_SIGNAL_RAW, f.width, f.height, 16, 1, 14);
    auto* samples = static_cast<uint16_t*>(shot->GetBuffer());
    for (size_t i = 0; i < size_t{f.width} * f.height; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      samples[i] = static_cast<uint16_t>(x & 0x3FFF);
    }
    shots->Add(shot);
    shot->Release();
  }
  return shots;
}

// One-thread seconds per call by benchmark name, for the all-core speed-up.
std::map<std::string, double>& OneThreadSeconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

template <class Run>
void Measure(benchmark::State& state, const Form& f, const std::string& key, Run run) {
  const double copySeconds = MemcpySeconds((BytesRead(f) + BytesWritten(f)) / 2);
  const int previousThreads = omp_get_max_threads();
  if (state.range(0) > 0) omp_set_num_threads(static_cast<int>(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    run();
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  omp_set_num_threads(previousThreads);
  const double perCall = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(BytesRead(f) + BytesWritten(f)));
  if (state.range(0) == 1) {
    SetRatio(state, "memcpy", copySeconds, perCall, kGoal);
    OneThreadSeconds()[key] = perCall;
  } else {
    SetRatio(state, "memcpy", copySeconds, perCall);
  }
  if (state.range(0) == 0 && OneThreadSeconds().count(key) != 0) {
    state.counters["speedup"] = OneThreadSeconds()[key] / perCall;
  }
}

// Through the module's factory and command.
void RunCommand(benchmark::State& state, const Form& f) {
  TINDREL::IImgCombineService* service = nullptr;
  CreateImgCombineServiceInstance(&service, nullptr, nullptr);
  void* made = nullptr;
  service->CreateCmdInstance(*f.iid, &made);
  service->Release();
  IQelImageContainer* shots = MakeShots(f);
  if (f.iid == &TINDREL::IID_I3x3ImageCombineCmd) {
    auto* cmd = static_cast<TINDREL::I3x3ImageCombineCmd*>(made);
    cmd->SetParam(shots);
    Measure(state, f, std::string("cmd-") + f.name, [cmd] { cmd->Execute(); });
    cmd->Release();
  } else {
    auto* cmd = static_cast<TINDREL::IShift3CCDImageConvertCmd*>(made);
    if (cmd->SetParam(shots) != S_OK) state.SkipWithError("SetParam failed");
    Measure(state, f, std::string("cmd-") + f.name, [cmd] { cmd->Execute(); });
    cmd->Release();
  }
  shots->Release();
}

// The conversion loops alone, into a result made once.
void RunLoops(benchmark::State& state, const Form& f) {
  IQelImageContainer* shots = MakeShots(f);
  std::vector<const uint16_t*> samples;
  for (uint32_t s = 0; s < f.shots; ++s) samples.push_back(static_cast<const uint16_t*>(shots->PeekAt(s)->GetBuffer()));
  std::vector<uint16_t> result(BytesWritten(f) / 2, 0);
  if (f.iid == &TINDREL::IID_I3x3ImageCombineCmd) {
    Measure(state, f, std::string("loops-") + f.name, [&] {
      for (uint32_t g = 0; g < tindrel::kShotGroups; ++g) {
        tindrel::PlaceShotGroup(g, samples.data() + tindrel::kShotsPerGroup * g, f.width, f.height, result.data());
      }
    });
  } else {
    tindrel::CShift3CCDImageCombine worker;
    Measure(state, f, std::string("loops-") + f.name,
            [&] { worker.Convert(samples.data(), f.shots, f.width, f.height, result.data()); });
  }
  shots->Release();
}

void BM_Combine3x3(benchmark::State& state) { RunCommand(state, k3x3); }
void BM_Shift3CCD4(benchmark::State& state) { RunCommand(state, kShift4); }
void BM_Shift3CCD36(benchmark::State& state) { RunCommand(state, kShift36); }
void BM_Combine3x3Loops(benchmark::State& state) { RunLoops(state, k3x3); }
void BM_Shift3CCD4Loops(benchmark::State& state) { RunLoops(state, kShift4); }
void BM_Shift3CCD36Loops(benchmark::State& state) { RunLoops(state, kShift36); }

#define COMBINE_BENCH(fn) BENCHMARK(fn)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
COMBINE_BENCH(BM_Combine3x3);
COMBINE_BENCH(BM_Combine3x3Loops);
COMBINE_BENCH(BM_Shift3CCD4);
COMBINE_BENCH(BM_Shift3CCD4Loops);
COMBINE_BENCH(BM_Shift3CCD36);
COMBINE_BENCH(BM_Shift3CCD36Loops);

}  // namespace
