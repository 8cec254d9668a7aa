// The end-to-end example: drives a simulated ZQ camera the way an application would.
//   enumerate the cameras, create "ZQ10:1", register a callback, initialise it, print versions,
//   serial numbers and temperatures, delete it.
// The board simulator is chosen by a "Veltrane.ini" that the example writes into the current
// folder and points ZQ_VELTRANE_INI at (unless that variable already names a configuration).
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "driver/CamApi.h"

// A synthetic clip through the video recorder (RecordingDemo.cpp).
void RunRecordingDemo();

namespace {

// Waits for the initialisation report (callback id 0), which arrives on the driver's delivery
// thread.
struct InitWait {
  std::mutex mutex;
  std::condition_variable done;
  bool arrived = false;
  tagCAM_ERROR error = kCAM_NO_ERROR;
};

void OnCameraEvent(void*, tagCAM_CALLBACK_ID id, uint64_t value, int64_t, tagCAM_ERROR error, void* user) {
  std::printf("callback: id %d value %llu error %d\n", static_cast<int>(id), static_cast<unsigned long long>(value),
              static_cast<int>(error));
  if (id != kCAM_CALLBACK_INIT_COMPLETE) return;
  auto* wait = static_cast<InitWait*>(user);
  std::lock_guard lock(wait->mutex);
  wait->arrived = true;
  wait->error = error;
  wait->done.notify_all();
}

int LastError(void* camera) {
  tagCAM_ERROR error = kCAM_NO_ERROR;
  CAM_GetLastErrorEx(camera, 1, &error);
  return static_cast<int>(error);
}

void UseSimulatorConfiguration() {
  const char* configured = std::getenv("ZQ_VELTRANE_INI");
  if (configured != nullptr && *configured != '\0') return;
  const char* path = "Veltrane.ini";
  if (FILE* file = std::fopen(path, "w")) {
    std::fputs("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ10\n"
               "Name1=CCameraBoardZQSimulator:ZQ11\n",
               file);
    std::fclose(file);
  }
  setenv("ZQ_VELTRANE_INI", path, 1);
}

}  // namespace

int main() {
  std::printf("ZQ camera package example\n");
  UseSimulatorConfiguration();

  // Enumerate.
  constexpr int kCount = 4;
  constexpr int kSize = 33;
  std::vector<std::vector<char>> storage(kCount, std::vector<char>(kSize, '\0'));
  std::vector<char*> names;
  for (auto& name : storage) names.push_back(name.data());
  if (CAM_EnumCameraEx(1, names.data(), kCount, kSize) == 0) {
    std::printf("enumeration failed: error %d\n", LastError(nullptr));
  } else {
    for (int i = 0; i < kCount && names[i][0] != '\0'; ++i) std::printf("camera %d: %s\n", i, names[i]);
  }

  // Create, register, initialise.
  void* camera = CAM_CreateCameraEx("ZQ10:1", 1);
  if (camera == nullptr) {
    std::printf("cannot create ZQ10:1: error %d\n", LastError(nullptr));
    return 1;
  }
  InitWait wait;
  CAM_RegisterCallbackEx(camera, &OnCameraEvent, &wait);
  if (CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(1)) == 0) {
    std::printf("initialisation refused: error %d\n", LastError(camera));
  } else {
    std::unique_lock lock(wait.mutex);
    wait.done.wait_for(lock, std::chrono::seconds(30), [&] { return wait.arrived; });
    std::printf("initialised: %s (error %d)\n", wait.arrived ? "yes" : "no answer", static_cast<int>(wait.error));
  }

  // Versions, serial numbers, temperatures.
  const struct {
    tagCAM_DEVICE_ID device;
    const char* what;
  } versions[] = {{kCAM_DEVICE_HEAD, "head firmware"},    {kCAM_DEVICE_PCI_BOARD, "capture board"},
                  {kCAM_DEVICE_SDRAM_CONTROLLER, "SDRAM controller"}, {kCAM_DEVICE_IDENTIFICATION, "head model"},
                  {kCAM_DEVICE_DRIVER_LIBRARY, "driver library"},     {kCAM_DEVICE_BOARD_LIBRARY, "board library"}};
  for (const auto& row : versions) {
    char text[64] = {};
    if (CAM_GetVersionEx(camera, 1, row.device, text) != 0) {
      std::printf("version of %-16s %s\n", row.what, text);
    } else {
      std::printf("version of %-16s (error %d)\n", row.what, LastError(camera));
    }
  }
  for (tagCAM_DEVICE_ID device : {kCAM_DEVICE_HEAD, kCAM_DEVICE_PCI_BOARD}) {
    char text[16] = {};
    if (CAM_GetSerialNumberEx(camera, 1, device, text) != 0) {
      std::printf("serial number of device %d: %s\n", static_cast<int>(device), text);
    } else {
      std::printf("serial number of device %d: (error %d)\n", static_cast<int>(device), LastError(camera));
    }
  }
  double sensor = 0.0;
  double outside = 0.0;
  if (CAM_GetCCDTemperatureEx(camera, 1, &sensor) != 0) std::printf("sensor temperature: %.4f C\n", sensor);
  if (CAM_GetOutSideTemperatureEx(camera, 1, &outside) != 0) std::printf("outside temperature: %.4f C\n", outside);

  // Delete.
  std::printf("delete: %s\n", CAM_DeleteCameraEx(camera, 1) != 0 ? "done" : "failed");

  RunRecordingDemo();
  return 0;
}
