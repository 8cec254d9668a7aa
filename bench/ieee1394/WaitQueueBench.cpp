// A frame through a wait queue: queue one buffer, the driver finishes it without filling, and
// K1394GetCompleteQueue copies it out. vs_memcpy is the time of a memcpy of the same bytes over
// the time of one frame, measured one right after the other (best of several batches) so both
// see the same machine load; goal is 1 / 1.5 (a frame at most 1.5 times memcpy). Also the
// latency of a register read (a split transaction through the completion thread).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

void BM_FrameThroughWaitQueue(benchmark::State& state) {
  const auto payloadQuadlets = static_cast<uint32_t>(state.range(0));
  const auto packets = static_cast<uint32_t>(state.range(1));
  const size_t bytes = size_t{payloadQuadlets} * 4 * packets;
  Bus bus;
  zq::platform::Event notification(false, false);
  K1394ResourceHandle resource = nullptr;
  if (!bus.ok() || K1394AllocateResource(bus.adapter(), 3, kChannel, 2, 0, payloadQuadlets, packets,
                                         reinterpret_cast<uintptr_t>(&notification), &resource) != K1394_SUCCESS) {
    state.SkipWithError("no simulated bus");
    return;
  }
  std::vector<uint8_t> frame(bytes, 1);
  K1394QueueBuffer buffer{};
  buffer.payload = frame.data();
  K1394QueueBuffer* list[] = {&buffer};
  bool failed = false;
  auto one = [&] {
    K1394SetWaitQueue(resource, list, 1);
    bus.driver().PumpIsochronous(0, kChannel, 1, fw::kEntryOk, false);
    K1394QueueBuffer* done = nullptr;
    while (K1394GetCompleteQueue(resource, &done) == K1394_QUEUE_EMPTY) {
    }
    failed |= done != &buffer || buffer.status != K1394_SUCCESS;
  };
  one();
  for (auto _ : state) {
    one();
    benchmark::ClobberMemory();
  }
  if (failed) state.SkipWithError("a frame did not come back");
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * static_cast<int64_t>(state.iterations()));
  std::vector<uint8_t> from(bytes, 2);
  std::vector<uint8_t> to(bytes, 3);
  const double frameSeconds = BestSeconds(one);
  const double copySeconds = BestSeconds([&] {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  });
  state.counters["vs_memcpy"] = copySeconds / frameSeconds;
  state.counters["goal"] = 1.0 / 1.5;
  K1394FreeResource(resource);
}
// 3,840,000 and 9,400,320 bytes.
BENCHMARK(BM_FrameThroughWaitQueue)->Args({1200, 800})->Args({1224, 1920})->Unit(benchmark::kMicrosecond);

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
