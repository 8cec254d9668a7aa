// Part of the example: the two-sensor ZQ20 camera on the board simulator with its CIF3 extension.
// The "zq20" command initialises "ZQ20:1", reads the colour sensor's temperature, takes a colour
// still developed by the camera ("zqdemo-zq20-colour.png"), switches to the monochrome sensor,
// reads its temperature, takes a grey still ("zqdemo-zq20-mono.png"), arms the software trigger
// and takes one still on it, then runs the live view and recording of both sensors
// (RunZQ20LiveAndRecording, DemoZQ20Live.cpp) and switches back to the colour sensor.
// Threads: the main thread; reports arrive through CameraEvents.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"
#include "DemoZQ20Live.h"
#include "PngFile.h"
#include "SimulatorIniScope.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kIniFile = "Veltrane-zq20.ini";
// Board 0 a simulated ZQ20 head; the sensor switch is polled every 200 ms.
constexpr const char* kZQ20SimulatorIni =
    "[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ20\n[Simulator]\nCIF3Extension=1\n"
    "[DEBUG]\nWaitTimeForCCDChange=200\n";
constexpr const char* kColourPng = "zqdemo-zq20-colour.png";
constexpr const char* kMonoPng = "zqdemo-zq20-mono.png";
constexpr int32_t kWidth = 1360;
constexpr int32_t kHeight = 1024;
constexpr tagCAM_IP_COLOR_MODE kColourSensor = static_cast<tagCAM_IP_COLOR_MODE>(0);
constexpr tagCAM_IP_COLOR_MODE kMonoSensor = static_cast<tagCAM_IP_COLOR_MODE>(1);
constexpr uint64_t kValueStill = 0;

// RGB24 rows of the capture buffer are padded to 4 bytes.
constexpr int32_t kStride = (kWidth * 3 + 3) / 4 * 4;

void PrintTemperature(void* camera, const char* sensor) {
  double temperature = 0.0;
  if (CAM_GetCCDTemperatureEx(camera, 1, &temperature) != 0) {
    std::printf("  %s sensor temperature: %.1f\n", sensor, temperature);
  } else {
    std::printf("  %s sensor temperature: error %d\n", sensor, LastError(camera));
  }
}

// Takes one still at kWidth x kHeight, 8 bits a channel, into buffer; false when it fails.
bool TakeStill(void* camera, CameraEvents& events, const char* name, std::vector<unsigned char>& buffer) {
  if (CAM_SIA_SetBytesAChannelEx(camera, 1, 1) == 0 ||
      CAM_SIA_SetImageSizeAndMode(camera, 1, kWidth, kHeight, static_cast<tagCAM_SIA_SHIFT_MODE>(0)) == 0) {
    std::printf("  %s: settings refused (error %d)\n", name, LastError(camera));
    return false;
  }
  events.Clear();
  if (CAM_SIA_CaptureEx(camera, 0, buffer.data()) == 0) {
    std::printf("  %s: capture refused (error %d)\n", name, LastError(camera));
    return false;
  }
  const auto report = events.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 30s);
  const bool done = report && report->error == kCAM_NO_ERROR && report->value == kValueStill;
  std::printf("  %s: %s", name, done ? "delivered" : "FAILED");
  if (report && !done)
    std::printf(" (value %llu, error %d)", static_cast<unsigned long long>(report->value),
                static_cast<int>(report->error));
  std::printf("\n");
  return done;
}

void WriteStill(const char* path, const std::vector<unsigned char>& buffer) {
  const std::string failure = WritePngBgr24(path, buffer.data(), kWidth, kHeight, kStride);
  std::printf("    %s%s\n", failure.empty() ? "written to " : "", failure.empty() ? path : failure.c_str());
}

bool SwitchSensor(void* camera, tagCAM_IP_COLOR_MODE sensor) {
  const auto started = std::chrono::steady_clock::now();
  const bool done = CAM_IP_SetColorEx(camera, 1, sensor) != 0;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::printf("switch to the %s sensor: %s in %lld ms", sensor == kMonoSensor ? "monochrome" : "colour",
              done ? "done" : "FAILED", static_cast<long long>(took.count()));
  if (!done) std::printf(" (error %d)", LastError(camera));
  std::printf("\n");
  return done;
}

// One still on the software trigger of the monochrome sensor: armed, captured with the head's
// own trigger, and stopped again.
bool TriggeredStill(void* camera, CameraEvents& events, std::vector<unsigned char>& buffer) {
  if (CAM_SIA_StartSWTrigger(camera, 1) == 0) {
    std::printf("  software trigger: refused (error %d)\n", LastError(camera));
    return false;
  }
  std::printf("  software trigger: armed\n");
  events.Clear();
  bool done = CAM_SIA_CaptureEx(camera, 0, buffer.data()) != 0;
  if (!done) std::printf("  triggered still: capture refused (error %d)\n", LastError(camera));
  if (done) {
    const auto report = events.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 30s);
    done = report && report->error == kCAM_NO_ERROR && report->value == kValueStill;
    std::printf("  triggered still: %s\n", done ? "delivered, the trigger stays armed" : "FAILED");
  }
  const bool stopped = CAM_SIA_StopSWTrigger(camera, 1) != 0;
  std::printf("  software trigger: %s\n", stopped ? "stopped" : "stop FAILED");
  return done && stopped;
}

int RunZQ20(const DemoArguments&) {
  SimulatorIniScope configuration(kIniFile, kZQ20SimulatorIni);
  void* camera = CAM_CreateCameraEx("ZQ20:1", 1);
  if (camera == nullptr) {
    std::printf("cannot open ZQ20:1: error %d\n", LastError(nullptr));
    return 1;
  }
  std::printf("opened ZQ20:1\n");
  CameraEvents events;
  CAM_RegisterCallbackEx(camera, &CameraEvents::Callback, &events);
  if (CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(0)) == 0) {
    std::printf(
        "init: refused (error %d): the image-processing modules could not all be bound from the "
        "driver's folder; the ZQ20 run needs an initialised camera\n",
        LastError(camera));
    CAM_DeleteCameraEx(camera, 1);
    return 0;
  }
  const auto initialised = events.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 30s);
  bool done = initialised && initialised->error == kCAM_NO_ERROR;
  std::printf("init: %s\n", done ? "done" : "failed");
  std::vector<unsigned char> buffer(static_cast<size_t>(kStride) * kHeight);
  if (done) {
    std::printf("colour sensor:\n");
    PrintTemperature(camera, "colour");
    done = TakeStill(camera, events, "colour still", buffer);
    if (done) WriteStill(kColourPng, buffer);
  }
  if (done) done = SwitchSensor(camera, kMonoSensor);
  if (done) {
    std::printf("monochrome sensor:\n");
    PrintTemperature(camera, "monochrome");
    done = TakeStill(camera, events, "grey still", buffer);
    if (done) WriteStill(kMonoPng, buffer);
  }
  if (done) done = TriggeredStill(camera, events, buffer);
  if (done) done = RunZQ20LiveAndRecording(camera, events);
  if (done) done = SwitchSensor(camera, kColourSensor);
  std::printf("delete: %s\n", CAM_DeleteCameraEx(camera, 1) != 0 ? "done" : "failed");
  return done ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("zq20", "",
                "a simulated two-sensor ZQ20: sensor temperatures, a colour still (zqdemo-zq20-colour.png), the "
                "switch to the monochrome sensor, a grey still (zqdemo-zq20-mono.png) and a still on the "
                "software trigger",
                78, 0, 0, &RunZQ20);
