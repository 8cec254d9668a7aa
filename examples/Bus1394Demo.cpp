// Part of the example: the 1394 access library on the simulated bus of the replacement driver:
// adapters and their versions, a register read, and a bus reset that renumbers the nodes.
// Threads: the main thread; the bus-reset procedures run on the library's notification thread.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "DemoCommands.h"
#include "fw1394/ReplacementFw1394Driver.h"
#include "ieee1394/K1394.h"

namespace {

namespace fw = zq::fw1394;

// Passed to K1394DeviceOpen; if no device on the simulated bus opens under this GUID, the command
// stops through Fail.
constexpr uint64_t kCameraGuid = 0x0000A1B2C3D40001ull;

// Atomic because the notification thread increments it while the main thread polls it in the wait
// loop.
std::atomic<int> g_resetsSeen{0};

void OnBusResetComplete(K1394AdapterHandle, void*) { ++g_resetsSeen; }

// Joins four bytes with the first as most significant, e.g. {0x12, 0x34, 0x56, 0x78} gives
// 0x12345678.
uint32_t BigEndian(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Prints the failed step, ends the library and returns the command's failure code; handles already
// opened are not closed here.
int Fail(const char* step, K1394Result result) {
  std::printf("bus1394: %s failed (result %u)\n", step, result);
  K1394Terminate();
  return 1;
}

int RunBus1394(const DemoArguments&) {
  fw::ReplacementFw1394Driver driver;  // registers its adapter; the library finds it by class
  K1394Result result = K1394Initialize();
  if (result != K1394_SUCCESS) return Fail("K1394Initialize", result);
  uint32_t adapters = 0;
  K1394GetAdapters(&adapters);
  std::printf("bus1394: %u adapter(s)\n", adapters);
  for (K1394AdapterRecord* record = DevList_GetFirst(); record != nullptr; record = record->next) {
    std::printf("bus1394:   adapter %u at %s\n", record->number, record->path);
  }
  K1394AdapterHandle adapter = nullptr;
  if ((result = K1394OpenAdapter(1, &adapter)) != K1394_SUCCESS) return Fail("K1394OpenAdapter", result);
  char library[16] = {};
  char driverVersion[12] = {};
  uint32_t ohci = 0;
  uint64_t guid = 0;
  uint8_t nodes = 0;
  uint8_t manager = 0;
  K1394GetAPIVersion(library, driverVersion);
  K1394GetOHCIVersion(adapter, &ohci);
  K1394GetAdapterGUID(adapter, &guid);
  K1394GetNodeCount(adapter, &nodes);
  K1394GetIRMNodeID(adapter, &manager);
  std::printf("bus1394: library %s, driver %s, OHCI %s, adapter GUID %016llx, %u nodes, manager node %u\n", library,
              driverVersion, reinterpret_cast<const char*>(&ohci), static_cast<unsigned long long>(guid), nodes,
              manager);

  K1394DeviceHandle device = nullptr;
  if ((result = K1394DeviceOpen(adapter, 0, kCameraGuid, &device)) != K1394_SUCCESS) {
    return Fail("K1394DeviceOpen", result);
  }
  uint16_t nodeId = 0;
  K1394DeviceGetNodeID(device, &nodeId, &guid);
  uint8_t quadlets[8] = {};
  // One quadlet lands in the first four bytes, printed with "%.4s" so no terminator is needed.
  K1394ReadRegister(adapter, nodeId, fw::kBusNameAddress, 4, quadlets, nullptr, nullptr);
  std::printf("bus1394: node %04x holds \"%.4s\" at 0x404; register read of its GUID: ", nodeId,
              reinterpret_cast<const char*>(quadlets));
  // The high quadlet fills bytes 0 to 3 and the low one bytes 4 to 7, printed as sixteen hex
  // digits.
  K1394DeviceRead(device, fw::kGuidHighAddress, 4, quadlets, nullptr, nullptr);
  K1394DeviceRead(device, fw::kGuidLowAddress, 4, quadlets + 4, nullptr, nullptr);
  std::printf("%08x%08x\n", BigEndian(quadlets), BigEndian(quadlets + 4));

  // Registered before the reset is triggered so the completion callback cannot be missed.
  K1394NotifyBusResetComplete(adapter, OnBusResetComplete, nullptr);
  fw::BusResetChange renumber;
  renumber.renumber = true;
  driver.BusReset(0, renumber);
  // Waits at most 200 × 5 ms, one second, then goes on even when no reset was seen, printing a
  // count of 0.
  for (int waited = 0; waited < 200 && g_resetsSeen == 0; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  uint32_t generation = 0;
  K1394GetGenerationCount(adapter, &generation);
  // Read again because the renumbering reset can give the same device a new node ID.
  K1394DeviceGetNodeID(device, &nodeId, &guid);
  std::printf("bus1394: bus reset seen %d time(s), generation %u; the device is now node %04x\n", g_resetsSeen.load(),
              generation, nodeId);
  // Closed in the reverse order of opening: device, adapter, then the library.
  K1394DeviceClose(device);
  K1394CloseAdapter(adapter);
  K1394Terminate();
  return 0;
}

}  // namespace

ZQ_DEMO_COMMAND("bus1394", "", "the 1394 library on the simulated bus: adapters, a register read, a bus reset", 60, 0,
                0, RunBus1394);
