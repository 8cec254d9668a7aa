// The end-to-end example: drives a simulated ZQ camera the way an application would.
//   enumerate the cameras, create "ZQ10:1", register a callback, initialise it, print versions,
//   serial numbers and temperatures, run live view for a number of frames, capture a still
//   image and write it as a PNG file, record a few seconds of live view to AVI and MPEG files,
//   and delete the camera.
// The board simulator is chosen by a "Veltrane.ini" that the example writes into the current
// folder and points ZQ_VELTRANE_INI at (unless that variable already names a configuration).
// The pictures and clips are written into the current folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CameraEvents.h"

using namespace std::chrono_literals;

namespace {

constexpr int kLiveFrames = 10;
constexpr int kRecordingSeconds = 3;
constexpr uint32_t kFrameTimeOutMs = 3000;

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
  CameraEvents events;
  CAM_RegisterCallbackEx(camera, &CameraEvents::Callback, &events);
  bool initialised = false;
  if (CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(1)) == 0) {
    std::printf("initialisation refused: error %d\n", LastError(camera));
  } else {
    const auto report = events.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 30s);
    initialised = report && report->error == kCAM_NO_ERROR;
    std::printf("initialised: %s (error %d)\n", report ? "yes" : "no answer", report ? report->error : -1);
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

  // Pictures: live view, a still image, a recording. A frame that does not come within the
  // time-out is reported by the camera (error 74 for live view, 102 for stills).
  bool pictures = false;
  if (initialised) {
    CAM_SetTimeoutEx(camera, 1, kFrameTimeOutMs);
    pictures = RunLiveView(camera, events, kLiveFrames);
    pictures = RunStillCapture(camera, events, "zqdemo-still.png") && pictures;
    pictures = RunRecording(camera, events, "zqdemo-live.avi", "zqdemo-live.mpg", kRecordingSeconds) && pictures;
  }

  // Delete.
  std::printf("delete: %s\n", CAM_DeleteCameraEx(camera, 1) != 0 ? "done" : "failed");
  return initialised && pictures ? 0 : 1;
}
