// Live delivery of the FireWire camera object on the simulated bus: a queue buffer finished by
// the driver, taken by the transfer thread, converted into the armed destination and handed over
// with callback 2, against the conversion alone (YuvToRgb32 of the same frame size) in the same
// run: vs_conversion, each time the best of many single runs (the two take turns, so both see the
// same machine load), goal 1/1.5 (a delivered frame within 1.5 times the conversion's time).
// 1600 x 1200 comes from a ZQ31 head, 2448 x 1920 from a ZQ36 head's full-sensor mode. The driver
// finishes the buffers without filling them (the frames were written once beforehand), so the
// time is the camera object's and the library's, not the simulated head's.
// Ratios: vs_<baseline> is the baseline's time over ours (higher is better); goal_<counter> is that counter's goal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../RatioCounters.h"
#include "firewire/BrambelCameraObj.h"
#include "firewire/NodeTable.h"
#include "fw1394/ReplacementFw1394Driver.h"
#include "fw1394/SimulatedCameraHead.h"
#include "ieee1394/K1394.h"
#include "ieee1394/SorbelTesting.h"
#include "platform/CrossProcess.h"

namespace {

namespace fw = zq::fw1394;

constexpr uint64_t kZq31Guid = 0x0000B0C0D0012345ull;
constexpr uint64_t kZq36Guid = 0x0000B0C0D0054321ull;
constexpr uint64_t kManagerGuid = 0x0000A1B2C3D40002ull;  // a plain node: the resource manager
constexpr uint32_t kFullSensorMode = 5;
constexpr uint32_t kYuv422 = 2;

// A camera object that can also stream a ZQ36 head's full-sensor mode (its own object does this
// with regions of interest; here only the frame size matters).
class BenchCamera : public CBrambelCameraObj {
 public:
  BenchCamera(K1394AdapterHandle adapter, uint8_t node, uint8_t speed, uint8_t manager, bool fullSensor)
      : CBrambelCameraObj(adapter, node, speed, manager), fullSensor_(fullSensor) {
    if (fullSensor) m_frameBufferBytes = 56401920;
  }
  void SetIdle() { SetState(kFwStateIdle); }
  BOOL SetVideoFormat(int32_t width, int32_t height, int32_t binning, int32_t colour, const FwRect* region) override {
    if (!fullSensor_) return CBrambelCameraObj::SetVideoFormat(width, height, binning, colour, region);
    uint32_t packets = 0, bytesPerPacket = 0;
    if (!WriteCurrentFormat(7) || !WriteCurrentMode(kFullSensorMode) || !SetColorCoding(kYuv422) ||
        !ReadFormat7(fwreg::kF7PacketParameters, &packets) || !ReadFormat7(fwreg::kF7BytesPerPacket, &bytesPerPacket) ||
        !WriteFormat7(fwreg::kF7BytesPerPacket, ((packets & 0xFFFF) << 16) | (bytesPerPacket & 0xFFFF)) ||
        !ApplyFormat7Settings(1) || !GetVideoGeometry()) {
      return FALSE;
    }
    m_askedWidth = static_cast<int32_t>(m_geometry.width);
    m_askedHeight = static_cast<int32_t>(m_geometry.height);
    return TRUE;
  }

 private:
  bool fullSensor_;
};

struct Delivered {
  std::atomic<uint32_t> frames{0};
  std::atomic<uint32_t> errors{0};
  static void Callback(void*, tagCAM_CALLBACK_ID id, uint64_t, int64_t, tagCAM_ERROR error, void* user) {
    auto* self = static_cast<Delivered*>(user);
    if (error != kCAM_NO_ERROR) self->errors.fetch_add(1);
    if (id == kCAM_CALLBACK_LV_FRAME || id == kCAM_CALLBACK_INIT_COMPLETE) self->frames.fetch_add(1);
  }
  bool WaitFor(uint32_t count) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frames.load() < count) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::yield();
    }
    return true;
  }
};

std::string Suffix() { return "-zqbenchfw-" + std::to_string(getpid()); }

// The best time of one run of each, the two taking turns so that both see the same load. Single
// runs, not batches: on a loaded machine a batch of deliveries seldom passes without one of its
// thread wake-ups waiting for a processor, which a conversion never does.
std::pair<double, double> BestSecondsTakingTurns(const std::function<void()>& first,
                                                 const std::function<void()>& second) {
  double best[2] = {1e9, 1e9};
  for (int turn = 0; turn < 32; ++turn) {
    for (int which = 0; which < 2; ++which) {
      const auto start = std::chrono::steady_clock::now();
      (which == 0 ? first : second)();
      best[which] =
          std::min(best[which], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  return {best[0], best[1]};
}

void BM_LiveDelivery(benchmark::State& state) {
  const bool fullSensor = state.range(0) == 2448;
  zq::ieee1394::SetSharedNameSuffixForTests(Suffix());
  fw::ReplacementFw1394Driver::Options options;
  fw::AdapterSpec adapter;
  adapter.nodes = {fw::NodeSpec{kZq31Guid, 2}, fw::NodeSpec{kZq36Guid, 2}, fw::NodeSpec{kManagerGuid, 2}};
  options.adapters.push_back(adapter);
  auto driver = std::make_unique<fw::ReplacementFw1394Driver>(options);
  const uint64_t guid = fullSensor ? kZq36Guid : kZq31Guid;
  driver->SetResponder(0, guid,
                       std::make_shared<fw::SimulatedCameraHead>(
                           fw::HeadOptions{fullSensor ? fw::HeadModel::ZQ36 : fw::HeadModel::ZQ31, guid}));
  const bool initialised = K1394Initialize() == K1394_SUCCESS;
  {
    CIeee1394NodeTable table;
    Delivered delivered;
    std::unique_ptr<BenchCamera> camera;
    std::vector<uint8_t> destination;
    bool ready = initialised && table.Open(1);
    if (ready) {
      camera = std::make_unique<BenchCamera>(table.Adapter(), static_cast<uint8_t>(driver->NodeIdOf(0, guid) & 0x3F),
                                             table.SpeedCode(), table.ManagerNodeId(), fullSensor);
      ready = camera->ReadConfigRom() && camera->RegisterCallback(&Delivered::Callback, &delivered) &&
              camera->InitCamera(1) && delivered.WaitFor(1);
      destination.resize(size_t{2448} * 1920 * 4);
      if (ready) {
        camera->SetIdle();
        camera->StartLVMovie(destination.data(), nullptr);  // a ZQ36 head has no focus area here
        ready = camera->TransferRunning() && camera->Geometry().width == static_cast<uint32_t>(state.range(0));
      }
    }
    if (!ready) {
      static std::string why;
      why = "the simulated camera did not stream (error " + std::to_string(camera ? camera->LastError() : -1) +
            ", width " + std::to_string(camera ? camera->Geometry().width : 0) + ", packet " +
            std::to_string(camera ? camera->Geometry().bytesPerPacket : 0) + ", frame " +
            std::to_string(camera ? camera->Geometry().frameBytes : 0) + ", coding " +
            std::to_string(camera ? camera->Geometry().colourCodingId : 0) + ")";
      state.SkipWithError(why.c_str());
    } else {
      const uint8_t channel = camera->Channel();
      uint32_t expected = delivered.frames.load();
      // The first frames are filled by the head, so the measured ones convert real data.
      for (int i = 0; i < 3; ++i) {
        camera->ContinueLVMovie(destination.data());
        driver->PumpIsochronous(0, channel, 1);
        delivered.WaitFor(++expected);
      }
      bool failed = false;
      auto deliver = [&] {
        camera->ContinueLVMovie(destination.data());
        driver->PumpIsochronous(0, channel, 1, fw::kEntryOk, false);
        failed |= !delivered.WaitFor(++expected);
      };
      for (auto _ : state) deliver();
      const uint32_t width = camera->Geometry().width, height = camera->Geometry().height;
      std::vector<uint8_t> frame(size_t{width} * height * 2, 0x5A);
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
      std::vector<uint8_t> converted(size_t{width} * height * 4);
      const auto [deliverySeconds, conversionSeconds] = BestSecondsTakingTurns(deliver, [&] {
        YuvToRgb32(camera->ConversionTable(), converted.data(), frame.data(), static_cast<int>(width), height, 0);
        benchmark::ClobberMemory();
      });
      if (failed || delivered.errors.load() != 0) state.SkipWithError("a frame was not delivered");
      SetRatio(state, "conversion", conversionSeconds, deliverySeconds, 1.0 / 1.5);
      state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
      camera->StopLVMovie();
      camera->DeleteCamera();
      camera.reset();
    }
    table.Close();
  }
  K1394Terminate();
  driver.reset();
  zq::platform::SharedMemory::Unlink("KALP1394API_SharedMemory" + Suffix());
  zq::platform::CrossProcessMutex::Unlink("KALP1394API_SharedMemory_Mutex" + Suffix());
  zq::ieee1394::SetSharedNameSuffixForTests("");
}
BENCHMARK(BM_LiveDelivery)->Arg(1600)->Arg(2448)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
