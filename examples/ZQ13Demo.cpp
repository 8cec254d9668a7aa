// Part of the example: the ZQ13 camera on the board simulator with its CIF3 extension. The "zq13"
// command creates "ZQ13:1", prints its versions, initialises it (the image-processing modules are
// bound), runs ten live frames at 1600 x 1200, then three with the region of interest
// (0, 100, 1599, 299), which the head sends as a window of whole lines, and writes the last full
// frame to "zqdemo-zq13-live.png".
// Threads: the main thread; reports arrive through CameraEvents.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"
#include "PngFile.h"
#include "SimulatorIniScope.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kIniFile = "Veltrane-zq13.ini";
constexpr const char* kPngFile = "zqdemo-zq13-live.png";
constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1200;
constexpr int kFrames = 10;
constexpr int kRoiFrames = 3;
constexpr tagCAM_RECTANGLE_EX kRoi{0, 100, 1599, 299};

void PrintVersions(void* camera) {
  struct Item {
    int device;
    const char* meaning;
  };
  constexpr Item kItems[] = {{5, "board CPU"}, {6, "interface"}, {7, "driver library"}, {13, "head model"}};
  for (const Item& item : kItems) {
    char text[64] = {};
    if (CAM_GetVersionEx(camera, 1, static_cast<tagCAM_DEVICE_ID>(item.device), text) != 0) {
      std::printf("  version %2d (%s): %s\n", item.device, item.meaning, text);
    } else {
      std::printf("  version %2d (%s): error %d\n", item.device, item.meaning, LastError(camera));
    }
  }
}

// Runs frames live frames into buffer; false when one does not come.
bool LiveFrames(void* camera, CameraEvents& events, std::vector<unsigned char>& buffer, int frames) {
  events.Clear();
  if (CAM_LV_StartMovieEx(camera, 0, buffer.data()) == 0) {
    std::printf("  live view refused (error %d)\n", LastError(camera));
    return false;
  }
  bool all = true;
  for (int n = 1; n <= frames; ++n) {
    const auto report = events.WaitFor(kCAM_CALLBACK_LV_FRAME, 10s);
    if (!report || report->error != kCAM_NO_ERROR) {
      std::printf("  frame %d: none (error %d)\n", n, report ? static_cast<int>(report->error) : -1);
      all = false;
      break;
    }
    if (n < frames) CAM_LV_ContinueMovieEx(camera, 0, buffer.data());
  }
  CAM_LV_StopMovieEx(camera, 1);
  return all;
}

int RunZQ13(const DemoArguments&) {
  SimulatorIniScope configuration(kIniFile, kCif3SimulatorIni);
  void* camera = CAM_CreateCameraEx("ZQ13:1", 1);
  if (camera == nullptr) {
    std::printf("cannot open ZQ13:1: error %d\n", LastError(nullptr));
    return 1;
  }
  std::printf("opened ZQ13:1\n");
  PrintVersions(camera);
  CameraEvents events;
  CAM_RegisterCallbackEx(camera, &CameraEvents::Callback, &events);
  bool done = CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(0)) != 0;
  if (!done) {
    // The initialisation binds every image-processing module beside the driver library.
    std::printf(
        "init: refused (error %d): the image-processing modules could not all be bound from the "
        "driver's folder; live view needs an initialised camera\n",
        LastError(camera));
    CAM_DeleteCameraEx(camera, 1);
    return 0;
  }
  if (done) {
    const auto initialised = events.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 30s);
    done = initialised && initialised->error == kCAM_NO_ERROR;
    std::printf("init: %s\n", done ? "done" : "failed");
  }
  std::vector<unsigned char> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  if (done) {
    done = LiveFrames(camera, events, frame, kFrames);
    std::printf("live view: %d frames of %d x %d %s\n", kFrames, kWidth, kHeight, done ? "delivered" : "FAILED");
  }
  if (done) {
    std::vector<unsigned char> bgr(static_cast<size_t>(kWidth) * kHeight * 3);
    for (size_t i = 0, n = static_cast<size_t>(kWidth) * kHeight; i < n; ++i) {
      for (size_t c = 0; c < 3; ++c) bgr[3 * i + c] = frame[4 * i + c];
    }
    const std::string failure = WritePngBgr24(kPngFile, bgr.data(), kWidth, kHeight, kWidth * 3);
    std::printf("live view: %s\n", failure.empty() ? "last frame written to zqdemo-zq13-live.png" : failure.c_str());
  }
  if (done && CAM_LV_SetROI(camera, 1, &kRoi) != 0) {
    const int32_t roiWidth = kRoi.right - kRoi.left + 1;
    const int32_t roiHeight = kRoi.bottom - kRoi.top + 1;
    std::vector<unsigned char> part(static_cast<size_t>(roiWidth) * roiHeight * 4);
    done = LiveFrames(camera, events, part, kRoiFrames);
    std::printf("live view with the ROI (%d, %d, %d, %d): %d frames of %d x %d %s\n", kRoi.left, kRoi.top, kRoi.right,
                kRoi.bottom, kRoiFrames, roiWidth, roiHeight, done ? "delivered" : "FAILED");
    CAM_LV_SetROI(camera, 1, nullptr);
  }
  std::printf("delete: %s\n", CAM_DeleteCameraEx(camera, 1) != 0 ? "done" : "failed");
  return done ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("zq13", "",
                "a simulated ZQ13: \"ZQ13:1\" opened and initialised, its versions, ten live frames, three "
                "with a region of interest read as a line window, one written to zqdemo-zq13-live.png",
                76, 0, 0, &RunZQ13);
