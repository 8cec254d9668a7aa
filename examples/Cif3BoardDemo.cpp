// Part of the example: a CIF3 capture board on the board simulator with its CIF3 extension. The
// "cif3board" command lists the boards in board mode ("__BOARD__"), opens the bare board object
// "PCIF3:1", prints its versions, updates the board CPU firmware (target 0) with a generated
// image, printing the update's reports, and reads the first bytes back through the head's CPU
// memory. It needs no image-processing modules: a CIF3 camera's InitCamera does (it binds them),
// so the head's initialisation is not part of this step.
// Threads: the main thread; reports arrive through CameraEvents.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"
#include "SimulatorIniScope.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kFirmwareBytes = 4096;
constexpr uint32_t kCpuFirmwareStart = 0x80000;  // where the board CPU firmware's area begins
constexpr uint32_t kReadBackBytes = 16;
constexpr const char* kIniFile = "Veltrane-cif3.ini";

void ListBoards() {
  constexpr int kCount = 4;
  constexpr int kSize = 33;
  std::vector<std::vector<char>> storage(kCount, std::vector<char>(kSize, '\0'));
  std::snprintf(storage[0].data(), kSize, "__BOARD__");
  std::vector<char*> names;
  for (auto& name : storage) names.push_back(name.data());
  if (CAM_EnumCameraEx(1, names.data(), kCount, kSize) == 0) {
    std::printf("boards: none found (error %d)\n", LastError(nullptr));
    return;
  }
  for (const char* name : names) {
    if (*name != '\0') std::printf("board: %s\n", name);
  }
}

void PrintVersions(void* camera) {
  struct Item {
    int device;
    const char* meaning;
  };
  constexpr Item kItems[] = {{6, "interface"}, {7, "driver library"}, {8, "board library"}, {10, "board system"}};
  for (const Item& item : kItems) {
    char text[64] = {};
    if (CAM_GetVersionEx(camera, 1, static_cast<tagCAM_DEVICE_ID>(item.device), text) != 0) {
      std::printf("  version %2d (%s): %s\n", item.device, item.meaning, text);
    } else {
      std::printf("  version %2d (%s): error %d\n", item.device, item.meaning, LastError(camera));
    }
  }
}

bool UpdateCpuFirmware(void* camera, CameraEvents& events) {
  std::vector<uint8_t> image(kFirmwareBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 13) ^ 0xA5);
  tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, 0, static_cast<uint32_t>(image.size()), image.data()};
  std::printf("update: board CPU firmware (target 0), %zu bytes\n", image.size());
  if (CAM_EST_UpdateEx(camera, 0, &record) == 0) {
    std::printf("update: refused (error %d)\n", LastError(camera));
    return false;
  }
  if (events.WaitFor(kCAM_CALLBACK_UPDATE_PREPARED, 60s)) std::printf("  14: area prepared\n");
  if (events.WaitFor(kCAM_CALLBACK_UPDATE_WRITING, 60s)) std::printf("  15: writing\n");
  for (;;) {
    if (const auto failed = events.WaitFor(kCAM_CALLBACK_UPDATE_FAILED, 0ms)) {
      std::printf("  16: failed with %d\n", static_cast<int>(failed->error));
      return false;
    }
    const auto progress = events.WaitFor(kCAM_CALLBACK_UPDATE_PROGRESS, 60s);
    if (!progress) {
      std::printf("  no progress within a minute\n");
      return false;
    }
    std::printf("  17: %3llu%%\n", static_cast<unsigned long long>(progress->value));
    if (progress->value == 100) break;
  }
  unsigned char back[kReadBackBytes] = {};
  if (CAM_EST_GetFWCPUMemoryDataEx(camera, 1, kCpuFirmwareStart, kReadBackBytes, back) == 0) {
    std::printf("  read back: refused (error %d)\n", LastError(camera));
    return false;
  }
  std::printf("  read back at 0x%06X:", kCpuFirmwareStart);
  for (unsigned char b : back) std::printf(" %02X", b);
  const bool same = std::memcmp(back, image.data(), kReadBackBytes) == 0;
  std::printf(" (%s)\n", same ? "equal to the image" : "DIFFERENT");
  return same;
}

int RunCif3Board(const DemoArguments&) {
  SimulatorIniScope configuration(kIniFile, kCif3SimulatorIni);
  ListBoards();
  void* camera = CAM_CreateCameraEx("PCIF3:1", 1);
  if (camera == nullptr) {
    std::printf("cannot open PCIF3:1: error %d\n", LastError(nullptr));
    return 1;
  }
  std::printf("opened PCIF3:1\n");
  PrintVersions(camera);
  CameraEvents events;
  CAM_RegisterCallbackEx(camera, &CameraEvents::Callback, &events);
  const bool updated = UpdateCpuFirmware(camera, events);
  std::printf("delete: %s\n", CAM_DeleteCameraEx(camera, 1) != 0 ? "done" : "failed");
  std::printf("(a CIF3 camera's initialisation binds the image-processing modules; it is not shown here)\n");
  return updated ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("cif3board", "",
                "a simulated CIF3 board: boards listed, \"PCIF3:1\" opened, its versions, a board CPU "
                "firmware update read back through the CPU memory",
                75, 0, 0, &RunCif3Board);
