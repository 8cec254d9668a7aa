// Live frames of the board simulator per model: drawing, effect stage (on and off), frame marker,
// mosaic, focus value, packing, header and footer, and the copy into the driver's buffer. Each
// benchmark reports the frame's bytes per second and vs_copy against a plain memcpy of the same
// frame bytes measured in the same run (no goal). The simulator runs without its threads; the
// configuration and the board memory file live in a temporary folder that becomes the current
// directory.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../RatioCounters.h"
#include "board/CameraBoardZQSimulator.h"
#include "board/VeltraneIni.h"
#include "platform/Ini.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchSimulator : public CCameraBoardZQSimulator {
 public:
  ~BenchSimulator() override { StopThreads(); }
  using CCameraBoardZQSimulator::CaptureLiveFrame;
  using CCameraBoardZQSimulator::FrameBytesPerPixel;
  using CCameraBoardZQSimulator::FrameHeaderOffset;
  using CCameraBoardZQSimulator::GetLiveImageSize;
  using CCameraBoardZQSimulator::m_bEffectStageEnabled;
};

// A private folder as the current directory, with its own Veltrane.ini.
const std::string& WorkFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zq_bench_simXXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const char* made = mkdtemp(path.data());
    const std::string result = made != nullptr ? std::string(made) + "/" : std::string("./");
    if (made != nullptr && chdir(made) != 0) std::abort();
    zq::board::testing::SetVeltraneIniPath(result + "Veltrane.ini");
    return result;
  }();
  return folder;
}

double BestSeconds(void (*run)(void*), void* context) {
  double best = 1e9;
  for (int batch = 0; batch < 5; ++batch) {
    int calls = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
      run(context);
      benchmark::ClobberMemory();
      ++calls;
      now = Clock::now();
    } while (now - start < std::chrono::milliseconds(20));
    best = std::min(best, std::chrono::duration<double>(now - start).count() / calls);
  }
  return best;
}

struct CopyJob {
  const std::vector<uint8_t>* from;
  std::vector<uint8_t>* to;
};

void LiveFrame(benchmark::State& state, const char* model, bool effect) {
  const std::string folder = WorkFolder();
  zq::platform::WritePrivateProfileString("Simulator", "Board", model, (folder + "Veltrane.ini").c_str());
  CCameraBoardZQSimulator::ResetProcessStateForTests();
  BenchSimulator simulator;
  simulator.m_bEffectStageEnabled.store(effect ? 1 : 0);
  int32_t width = 0, height = 0;
  simulator.GetLiveImageSize(width, height);
  const bool blocks = simulator.FrameHeaderOffset() != 0;
  const size_t footer = simulator.IsPendrix() != 0 ? 8192 : 4096;
  const size_t frameBytes =
      simulator.FrameHeaderOffset() +
      static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(simulator.FrameBytesPerPixel()) +
      (blocks ? footer : 0);
  std::vector<uint8_t> buffer(frameBytes);
  simulator.PrepareToScan(VRELMSG_AD_DATA_READY, static_cast<uint32_t>(frameBytes), 1, 1, 0, 1, 0);
  simulator.ReadData(buffer.data(), nullptr, 0);
  simulator.CaptureLiveFrame();  // buffers grown before timing

  std::vector<uint8_t> source(frameBytes, 0x5A), target(frameBytes);
  CopyJob job{&source, &target};
  const double copySeconds = BestSeconds(
      [](void* context) {
        auto* j = static_cast<CopyJob*>(context);
        std::memcpy(j->to->data(), j->from->data(), j->from->size());
      },
      &job);
  const double frameSeconds =
      BestSeconds([](void* context) { static_cast<BenchSimulator*>(context)->CaptureLiveFrame(); }, &simulator);

  for (auto _ : state) {
    simulator.CaptureLiveFrame();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frameBytes));
  state.counters["width"] = width;
  state.counters["height"] = height;
  SetRatio(state, "copy", copySeconds, frameSeconds);
  state.counters["copy_us"] = copySeconds * 1e6;
  state.SetLabel(std::string(model) + (effect ? " effect on" : " effect off"));
}

void PlainCopy(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> source(bytes, 0x5A), target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

}  // namespace

#define ZQ_LIVE_FRAME(model) \
  BENCHMARK_CAPTURE(LiveFrame, model##_effect_on, #model, true)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(LiveFrame, model##_effect_off, #model, false)->Unit(benchmark::kMillisecond)

ZQ_LIVE_FRAME(ZQ10);
ZQ_LIVE_FRAME(ZQ40BW);
ZQ_LIVE_FRAME(ZQ11);
ZQ_LIVE_FRAME(ZQ12);
ZQ_LIVE_FRAME(ZQ13);
ZQ_LIVE_FRAME(ZQ20);

// The plain copies of the largest frames, for reference.
BENCHMARK_CAPTURE(PlainCopy, frame_680x512x4, size_t{680 * 512 * 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainCopy, frame_1600x1200x4, size_t{4096 + 1600 * 1200 * 4 + 8192})->Unit(benchmark::kMillisecond);
