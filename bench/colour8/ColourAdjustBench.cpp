// The eight-colour adjustment's Execute through the loaded module. Arguments: width, height,
// effective bits, signal type, threads (0 for all cores). Each benchmark reports vs_memcpy against
// a memcpy of the image's bytes (read plus written) measured in the same run, with goals at one
// thread: 0.10 at 14 bits type 4, 0.30 for the cached 8-bit type 4. At all cores, scaling is the
// one-thread time over the all-core time, goal 0.6 x cores for the 14-bit cases.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
//
// A type-2 input is converted in place by Execute, so each iteration starts from a fresh copy of
// the B, G, R samples (outside the timed part).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../RatioCounters.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

namespace {

using Clock = std::chrono::steady_clock;

void Anchor() {}

PFN_CorvaleCreateServiceInstance Factory() {
  static zq::platform::DynamicLibrary module;
  static PFN_CorvaleCreateServiceInstance factory = [] {
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    if (!module.Open(folder + QelModuleFileName("Corvale"))) return PFN_CorvaleCreateServiceInstance{};
    return reinterpret_cast<PFN_CorvaleCreateServiceInstance>(module.Symbol("CorvaleCreateServiceInstance"));
  }();
  return factory;
}

double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> source(bytes, 0x3C), destination(bytes);
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// One-thread seconds per call of each (width, bits, type), for the all-core scaling counter.
std::map<std::tuple<int64_t, int64_t, int64_t>, double>& OneThreadSeconds() {
  static std::map<std::tuple<int64_t, int64_t, int64_t>, double> seconds;
  return seconds;
}

void BM_ColourAdjust(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  const auto bits = static_cast<uint32_t>(state.range(2));
  const auto signal = static_cast<QelSignalType>(state.range(3));
  const int threads = static_cast<int>(state.range(4));
  PFN_CorvaleCreateServiceInstance factory = Factory();
  if (factory == nullptr) {
    state.SkipWithError("libCorvale.so not found beside the benchmark");
    return;
  }
  CORVALE::I8ColorAdjustmentService* service = nullptr;
  void* created = nullptr;
  if (FAILED(factory(&service, nullptr, nullptr)) ||
      FAILED(service->CreateCmdInstance(CORVALE::IID_I8ColorAdjustmentCmd, &created))) {
    state.SkipWithError("no command");
    return;
  }
  auto* command = static_cast<CORVALE::I8ColorAdjustmentCmd*>(created);
  IQelImage* image = nullptr;
  QelCreateImage(&image, signal, width, height, 16, 3, bits);
  const size_t samples = size_t{width} * height * 3;
  std::vector<uint16_t> pristine(samples);
  std::mt19937 random(5);
  const uint32_t top = 1u << bits;
  for (size_t i = 0; i < samples; ++i) {
    uint32_t value = random() % top;
    if (signal == QEL_SIGNAL_YCBCR && i % 3 != 0)
      value = static_cast<uint16_t>(static_cast<int32_t>(value) - int32_t(top / 2));
    pristine[i] = static_cast<uint16_t>(value);
  }
  std::memcpy(image->GetBuffer(), pristine.data(), samples * 2);

  auto makeArray = [](std::vector<int32_t> values) {
    void* out = nullptr;
    QelCreateArray(IID_IQelArrayInt, &out);
    auto* array = static_cast<IQelArray<int32_t>*>(out);
    array->Allocate(values.size());
    std::copy(values.begin(), values.end(), array->GetPointer());
    return array;
  };
  CORVALE::ColorAdjustParamArrays arrays{makeArray({20, 70, 100, 150, 200, 240, 290, 330}),
                                         makeArray({40, -60, 100, -128, 0, 127, -30, 64}),
                                         makeArray({-128, 127, 60, -20, 0, 90, -100, 33})};
  command->SetParamWithParam(image, &arrays);

  const double copySeconds = MemcpySeconds(samples * 2 * 2);  // read plus written
  const int previous = omp_get_max_threads();
  if (threads > 0) omp_set_num_threads(threads);
  double total = 0;
  for (auto _ : state) {
    if (signal == QEL_SIGNAL_BGR) std::memcpy(image->GetBuffer(), pristine.data(), samples * 2);
    const auto start = Clock::now();
    if (FAILED(command->Execute())) {
      state.SkipWithError("Execute failed");
      break;
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const int cores = omp_get_max_threads();
  omp_set_num_threads(previous);
  const double perCall = total / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(samples * 2));
  const auto key = std::make_tuple(state.range(0), state.range(2), state.range(3));
  if (threads == 1 && signal == QEL_SIGNAL_YCBCR) {
    SetRatio(state, "memcpy", copySeconds, perCall, bits == 14 ? 0.10 : 0.30);
  } else {
    SetRatio(state, "memcpy", copySeconds, perCall);
  }
  if (threads == 1) {
    OneThreadSeconds()[key] = perCall;
  } else if (OneThreadSeconds().count(key) != 0) {
    state.counters["scaling"] = OneThreadSeconds()[key] / perCall;
    if (bits == 14) SetGoal(state, "scaling", 0.6 * cores);
  }
  arrays.angles->Release();
  arrays.hue->Release();
  arrays.sat->Release();
  command->Release();
  image->Release();
  service->Release();
}

void Arguments(benchmark::internal::Benchmark* benchmark) {
  for (const auto& [width, height] : {std::pair{1600, 1200}, std::pair{4080, 3072}}) {
    for (int bits : {14, 8}) {
      for (int signal : {QEL_SIGNAL_YCBCR, QEL_SIGNAL_BGR}) {
        for (int threads : {1, 0}) benchmark->Args({width, height, bits, signal, threads});
      }
    }
  }
}
BENCHMARK(BM_ColourAdjust)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
