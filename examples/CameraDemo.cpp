// The camera command of the example: drives one simulated camera the way an application would.
//   enumerate the cameras, create "<MODEL>:1", register a callback, initialise it, print versions,
//   serial numbers and temperatures, run live view for a number of frames, capture a still image
//   and write it as a PNG file, record a few seconds of live view to AVI and MPEG files (as the
//   model's entry asks), show the model's own features, and delete the camera.
// The board simulator is chosen by a "Veltrane.ini" that the example writes into the current
// folder and points ZQ_VELTRANE_INI at (unless that variable already names a configuration).
// Threads: the main thread; reports arrive on the driver's delivery thread (CameraEvents).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"

using namespace std::chrono_literals;

namespace {

constexpr int kLiveFrames = 10;
constexpr int kRecordingSeconds = 3;
constexpr uint32_t kFrameTimeOutMs = 3000;

// Which parts of the common camera flow a model takes; the model's own features follow them.
struct CommonFlow {
  const char* model;
  bool colourStill;
  bool recording;
};
constexpr CommonFlow kCommonFlows[] = {
    {"ZQ10", true, true}, {"ZQ11", true, true}, {"ZQ12", true, true}, {"ZQ40BW", false, false}};

CommonFlow FlowOf(const std::string& model) {
  for (const auto& flow : kCommonFlows) {
    if (model == flow.model) return flow;
  }
  return {nullptr, false, false};
}

}  // namespace

void UseSimulatorConfiguration() {
  const char* configured = std::getenv("ZQ_VELTRANE_INI");
  if (configured != nullptr && *configured != '\0') return;
  const char* path = "Veltrane.ini";
  if (FILE* file = std::fopen(path, "w")) {
    std::fputs(
        "[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ10\n"
        "Name1=CCameraBoardZQSimulator:ZQ11\nName2=CCameraBoardZQSimulator:ZQ12\n"
        "Name3=CCameraBoardZQSimulator:ZQ40BW\n",
        file);
    std::fclose(file);
  }
  setenv("ZQ_VELTRANE_INI", path, 1);
}

std::string ListCameras(const std::string& model) {
  constexpr int kCount = 4;
  constexpr int kSize = 33;
  std::vector<std::vector<char>> storage(kCount, std::vector<char>(kSize, '\0'));
  std::vector<char*> names;
  for (auto& name : storage) names.push_back(name.data());
  std::string found = model + ":1";
  if (CAM_EnumCameraEx(1, names.data(), kCount, kSize) == 0) {
    std::printf("enumeration failed: error %d\n", LastError(nullptr));
    return found;
  }
  bool matched = false;
  for (int i = 0; i < kCount && names[i][0] != '\0'; ++i) {
    std::printf("camera %d: %s\n", i, names[i]);
    if (!matched && std::string(names[i]).rfind(model + ":", 0) == 0) found = names[i], matched = true;
  }
  return found;
}

namespace {

void PrintVersionsAndTemperatures(void* camera) {
  const struct {
    tagCAM_DEVICE_ID device;
    const char* what;
  } versions[] = {{kCAM_DEVICE_HEAD, "head firmware"},
                  {kCAM_DEVICE_PCI_BOARD, "capture board"},
                  {kCAM_DEVICE_SDRAM_CONTROLLER, "SDRAM controller"},
                  {kCAM_DEVICE_IDENTIFICATION, "head model"},
                  {kCAM_DEVICE_DRIVER_LIBRARY, "driver library"},
                  {kCAM_DEVICE_BOARD_LIBRARY, "board library"}};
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
}

// One camera of the model, from creation to deletion; true when every step worked.
bool RunCamera(const std::string& model) {
  const DemoModelFeatures* features = FindDemoModel(model);
  if (features == nullptr) {
    std::printf("unknown model %s\n", model.c_str());
    return false;
  }
  UseSimulatorConfiguration();
  const std::string name = ListCameras(features->model);
  std::printf("== camera %s ==\n", name.c_str());

  void* camera = CAM_CreateCameraEx(name.c_str(), 1);
  if (camera == nullptr) {
    std::printf("cannot create %s: error %d\n", name.c_str(), LastError(nullptr));
    return false;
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
  PrintVersionsAndTemperatures(camera);

  // Pictures: live view, a still image, a recording, then the model's own features. A frame that
  // does not come within the time-out is reported by the camera (error 74 for live view, 102 for
  // stills).
  bool pictures = false;
  if (initialised) {
    const CommonFlow flow = FlowOf(features->model);
    const std::string prefix = std::string("zqdemo-") + features->model;
    CAM_SetTimeoutEx(camera, 1, kFrameTimeOutMs);
    pictures = RunLiveView(camera, events, kLiveFrames);
    if (flow.colourStill) pictures = RunStillCapture(camera, events, (prefix + "-still.png").c_str()) && pictures;
    if (flow.recording) {
      pictures = RunRecording(camera, events, (prefix + "-live.avi").c_str(), (prefix + "-live.mpg").c_str(),
                              kRecordingSeconds) &&
                 pictures;
    }
    // Every demonstration registered for the model, in the order they registered.
    for (const auto& entry : DemoModelList()) {
      if (std::string(entry.model) != features->model || entry.run == nullptr) continue;
      pictures = entry.run(camera, events) && pictures;
    }
  }

  std::printf("delete: %s\n", CAM_DeleteCameraEx(camera, 1) != 0 ? "done" : "failed");
  return initialised && pictures;
}

int RunCameraCommand(const DemoArguments& arguments) {
  return RunCamera(arguments.empty() ? "ZQ10" : arguments[0]) ? 0 : 1;
}

// Every model but the ZQ10, which the camera command shows in full.
int RunOtherModels(const DemoArguments&) {
  bool all = true;
  std::vector<std::string> done{"ZQ10"};
  for (const auto& features : DemoModelList()) {
    if (std::find(done.begin(), done.end(), features.model) != done.end()) continue;
    done.push_back(features.model);
    all = RunCamera(features.model) && all;
  }
  return all ? 0 : 1;
}

}  // namespace

ZQ_DEMO_MODEL_FEATURES("ZQ10", "live view, a colour still and a recording", nullptr);
ZQ_DEMO_COMMAND("camera", "[MODEL]",
                "one simulated camera end to end: versions, live view, a still, the model's features "
                "(MODEL: ZQ10 by default)",
                10, 0, 1, &RunCameraCommand);
ZQ_DEMO_COMMAND("models", "", "every other simulated camera model with its own features", 20, 0, 0, &RunOtherModels);
