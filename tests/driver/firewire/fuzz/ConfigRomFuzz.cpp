// Random configuration ROMs on a simulated head: whatever the ROM holds (directory offsets, leaf
// lengths, keys, the command-register entry), the node table's identity walk and the camera
// object's ROM read read nothing outside their buffers and either succeed or fail cleanly.
//
// Input: the ROM from CSR offset 0x400 on, big-endian quadlets (at most 256).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "firewire/BrambelCameraObj.h"
#include "firewire/NodeTable.h"
#include "fw1394/ReplacementFw1394Driver.h"
#include "fw1394/SimulatedCameraHead.h"
#include "ieee1394/K1394.h"
#include "ieee1394/SorbelTesting.h"

namespace {

namespace fw = zq::fw1394;
constexpr uint64_t kHeadGuid = 0x0000B0C0D0012345ull;

struct Harness {
  Harness() {
    zq::ieee1394::SetSharedNameSuffixForTests("-zqfwfuzz-" + std::to_string(::getpid()));
    fw::ReplacementFw1394Driver::Options options;
    fw::AdapterSpec adapter;
    adapter.nodes = {fw::NodeSpec{kHeadGuid, 2}};
    options.adapters.push_back(adapter);
    driver = std::make_unique<fw::ReplacementFw1394Driver>(options);
    head = std::make_shared<fw::SimulatedCameraHead>(fw::HeadOptions{fw::HeadModel::ZQ31, kHeadGuid});
    driver->SetResponder(0, kHeadGuid, head);
    if (K1394Initialize() != K1394_SUCCESS || !table.Open(1)) std::abort();
    node = static_cast<uint8_t>(driver->NodeIdOf(0, kHeadGuid) & 0x3F);
  }
  std::unique_ptr<fw::ReplacementFw1394Driver> driver;
  std::shared_ptr<fw::SimulatedCameraHead> head;
  CIeee1394NodeTable table;
  uint8_t node = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness;  // lives for the whole run
  std::vector<uint32_t> rom;
  for (size_t at = 0; at + 4 <= size && rom.size() < 256; at += 4) {
    rom.push_back((uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) |
                  data[at + 3]);
  }
  harness->head->SetRomImage(rom);
  auto vendor = std::make_unique<char[]>(kFwTextBytes + 1);
  auto model = std::make_unique<char[]>(kFwTextBytes + 1);
  harness->table.ReadIdentity(harness->node, vendor.get(), model.get());
  CBrambelCameraObj camera(harness->table.Adapter(), harness->node, harness->table.SpeedCode(),
                           harness->table.ManagerNodeId());
  camera.ReadConfigRom();
  return 0;
}
