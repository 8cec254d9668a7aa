// A frame through a wait queue: queue the buffer, the driver finishes it without filling, and
// K1394GetCompleteQueue hands it back (a receive buffer is lent to the driver, so nothing is copied;
// the buffers were written once beforehand). vs_memcpy against a memcpy of the same bytes, the two
// measured one right after the other (best of several batches) so both see the same machine load;
// goal 1/1.5 (a frame within 1.5 times memcpy's time). Also the latency of a register read (a
// split transaction through the completion thread), no goal.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../RatioCounters.h"
#include "fw1394/ReplacementFw1394Driver.h"
#include "ieee1394/K1394.h"
#include "ieee1394/SorbelTesting.h"
#include "platform/CrossProcess.h"
#include "platform/Event.h"

namespace {

namespace fw = zq::fw1394;

// The library on a simulated bus for one benchmark.
class Bus {
 public:
  Bus() {
    zq::ieee1394::SetSharedNameSuffixForTests(Suffix());
    driver_ = std::make_unique<fw::ReplacementFw1394Driver>();
    ok_ = K1394Initialize() == K1394_SUCCESS && K1394OpenAdapter(1, &adapter_) == K1394_SUCCESS;
  }
  ~Bus() {
    K1394Terminate();
    driver_.reset();
    zq::platform::SharedMemory::Unlink("KALP1394API_SharedMemory" + Suffix());
    zq::platform::CrossProcessMutex::Unlink("KALP1394API_SharedMemory_Mutex" + Suffix());
    zq::ieee1394::SetSharedNameSuffixForTests("");
  }
  bool ok() const { return ok_; }
  K1394AdapterHandle adapter() const { return adapter_; }
  fw::ReplacementFw1394Driver& driver() { return *driver_; }

 private:
  static std::string Suffix() { return "-zqbench-" + std::to_string(getpid()); }
  std::unique_ptr<fw::ReplacementFw1394Driver> driver_;
  K1394AdapterHandle adapter_ = nullptr;
  bool ok_ = false;
};

double BestSeconds(const std::function<void()>& run) {
  double best = 1e9;
  for (int batch = 0; batch < 5; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 4);
  }
  return best;
}

constexpr uint8_t kChannel = 1;

// One run moves `depth` frames: they are queued together, finished together and taken out one
// by one, as a stream keeps several buffers queued; the times below are per frame.
void BM_FrameThroughWaitQueue(benchmark::State& state) {
  const auto payloadQuadlets = static_cast<uint32_t>(state.range(0));
  const auto packets = static_cast<uint32_t>(state.range(1));
  const auto depth = static_cast<uint32_t>(state.range(2));
  const size_t bytes = size_t{payloadQuadlets} * 4 * packets;
  Bus bus;
  zq::platform::Event notification(false, false);
  K1394ResourceHandle resource = nullptr;
  if (!bus.ok() || K1394AllocateResource(bus.adapter(), 3, kChannel, 2, 0, payloadQuadlets, packets,
                                         reinterpret_cast<uintptr_t>(&notification), &resource) != K1394_SUCCESS) {
    state.SkipWithError("no simulated bus");
    return;
  }
  std::vector<std::vector<uint8_t>> frames(depth, std::vector<uint8_t>(bytes, 1));
  std::vector<K1394QueueBuffer> buffers(depth);
  std::vector<K1394QueueBuffer*> list(depth);
  for (uint32_t i = 0; i < depth; ++i) {
    buffers[i].payload = frames[i].data();
    list[i] = &buffers[i];
  }
  bool failed = false;
  bool fill = true;
  auto run = [&] {
    K1394SetWaitQueue(resource, list.data(), depth);
    bus.driver().PumpIsochronous(0, kChannel, depth, fw::kEntryOk, fill);
    for (uint32_t i = 0; i < depth; ++i) {
      K1394QueueBuffer* done = nullptr;
      while (K1394GetCompleteQueue(resource, &done) == K1394_QUEUE_EMPTY) {
      }
      failed |= done != &buffers[i] || done->status != K1394_SUCCESS;
    }
  };
  // The first run has the driver write the buffers once, so the measured runs hand back memory
  // that holds data (a buffer never written would be the zero page).
  bus.driver().SetTalker(0, kChannel, [](uint8_t* payload, uint32_t size, uint64_t) { std::memset(payload, 7, size); });
  run();
  fill = false;
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  if (failed) state.SkipWithError("a frame did not come back in order");
  state.SetBytesProcessed(static_cast<int64_t>(bytes * depth) * static_cast<int64_t>(state.iterations()));
  state.SetItemsProcessed(static_cast<int64_t>(depth) * static_cast<int64_t>(state.iterations()));
  std::vector<uint8_t> from(bytes, 2);
  std::vector<uint8_t> to(bytes, 3);
  const double frameSeconds = BestSeconds(run) / depth;
  const double copySeconds = BestSeconds([&] {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  });
  SetRatio(state, "memcpy", copySeconds, frameSeconds, 1.0 / 1.5);
  K1394FreeResource(resource);
}
// 3,840,000 and 9,400,320 bytes, one frame at a time and four in flight.
BENCHMARK(BM_FrameThroughWaitQueue)
    ->Args({1200, 800, 1})
    ->Args({1224, 1920, 1})
    ->Args({1200, 800, 4})
    ->Args({1224, 1920, 4})
    ->Unit(benchmark::kMicrosecond);

void BM_RegisterReadLatency(benchmark::State& state) {
  Bus bus;
  if (!bus.ok()) {
    state.SkipWithError("no simulated bus");
    return;
  }
  const uint16_t node = bus.driver().NodeIdOf(0, 0x0000A1B2C3D40001ull);
  uint8_t quadlet[4] = {};
  for (auto _ : state) {
    if (K1394ReadRegister(bus.adapter(), node, fw::kBusNameAddress, 4, quadlet, nullptr, nullptr) != K1394_SUCCESS) {
      state.SkipWithError("read failed");
      break;
    }
  }
}
BENCHMARK(BM_RegisterReadLatency)->Unit(benchmark::kMicrosecond);

}  // namespace
