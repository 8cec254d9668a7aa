// Part of the example: the FireWire cameras through the same function interface as the board
// cameras, on a simulated 1394 bus with a ZQ31 and a ZQ36 head. The SDK is started, the cameras
// enumerated, the ZQ31 created and initialised (versions, serial number, ten live frames, a still
// image into "zqdemo-fw-still.png", three seconds recorded into "zqdemo-fw-live.avi"), then the
// ZQ36 shows live view through a region of interest ("zqdemo-fw-roi.png"); the SDK is ended.
// Threads: the main thread; the cameras' callbacks arrive on their transfer, initialisation and
// recording threads and are queued by CameraEvents.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"
#include "PngFile.h"
#include "fw1394/ReplacementFw1394Driver.h"
#include "fw1394/SimulatedCameraHead.h"

using namespace std::chrono_literals;

namespace {

namespace fw = zq::fw1394;

constexpr uint64_t kZq31Guid = 0x0000B0C0D0031031ull;
constexpr uint64_t kZq36Guid = 0x0000B0C0D0036036ull;
// One isochronous frame every 40 ms of the platform clock (25 frames a second).
constexpr uint32_t kFrameIntervalMs = 40;
constexpr int kLiveFrames = 10;
constexpr int kRoiFrames = 5;
constexpr auto kRecordFor = 3s;
constexpr uint32_t kRecordChannel = 0;
constexpr const char* kStillPath = "zqdemo-fw-still.png";
constexpr const char* kRecordPath = "zqdemo-fw-live.avi";
constexpr const char* kRoiPath = "zqdemo-fw-roi.png";
// The initialisation parameter that programs the head's registers (null only starts the threads).
void* const kProgramTheHead = reinterpret_cast<void*>(1);

// Creates, registers and initialises a camera; null when a step failed.
void* OpenCamera(const char* name, CameraEvents& events) {
  void* camera = CAM_CreateCameraEx(name, 1);
  if (camera == nullptr) {
    std::printf("firewire: %s not created (error %d)\n", name, LastError(nullptr));
    return nullptr;
  }
  events.Clear();
  if (CAM_RegisterCallbackEx(camera, &CameraEvents::Callback, &events) == 0 ||
      CAM_InitCameraEx(camera, 0, kProgramTheHead) == 0) {
    std::printf("firewire: %s not initialised (error %d)\n", name, LastError(camera));
    CAM_DeleteCameraEx(camera, 1);
    return nullptr;
  }
  const auto done = events.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 10s);
  if (!done || done->error != kCAM_NO_ERROR) {
    std::printf("firewire: %s initialisation failed (error %d)\n", name, done ? static_cast<int>(done->error) : -1);
    CAM_DeleteCameraEx(camera, 1);
    return nullptr;
  }
  std::printf("firewire: %s created and initialised\n", name);
  return camera;
}

void PrintIdentity(void* camera) {
  char text[64] = {};
  if (CAM_GetVersionEx(camera, 1, static_cast<tagCAM_DEVICE_ID>(0), text) != 0) {
    std::printf("firewire:   head version %s\n", text);
  }
  if (CAM_GetVersionEx(camera, 1, static_cast<tagCAM_DEVICE_ID>(7), text) != 0) {
    std::printf("firewire:   driver version %s\n", text);
  }
  if (CAM_GetSerialNumberEx(camera, 1, static_cast<tagCAM_DEVICE_ID>(0), text) != 0) {
    std::printf("firewire:   serial number %s\n", text);
  }
}

// A still image of the still size (RGB24, blue first) written as a PNG file.
bool RunFireWireStill(void* camera, CameraEvents& events) {
  int32_t width = 0, height = 0;
  if (CAM_SIA_GetImageSizeEx(camera, 1, &width, &height) == 0) {
    std::printf("firewire: no still size (error %d)\n", LastError(camera));
    return false;
  }
  std::vector<unsigned char> image(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  events.Clear();
  if (CAM_SIA_CaptureEx(camera, 0, image.data()) == 0) {
    std::printf("firewire: still refused (error %d)\n", LastError(camera));
    return false;
  }
  const auto report = events.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 10s);
  if (!report || report->error != kCAM_NO_ERROR) {
    std::printf("firewire: no still image (error %d)\n", report ? static_cast<int>(report->error) : -1);
    return false;
  }
  const std::string failure = WritePngBgr24(kStillPath, image.data(), width, height, width * 3);
  if (!failure.empty()) {
    std::printf("firewire: %s: %s\n", kStillPath, failure.c_str());
    return false;
  }
  std::printf("firewire: still %d x %d written to %s\n", width, height, kStillPath);
  return true;
}

// Records live view into an uncompressed AVI: each frame arrives as callback 7 and the next is
// asked for with CAM_REC_ContinueRecordEx.
bool RunFireWireRecording(void* camera, CameraEvents& events) {
  int32_t width = 0, height = 0;
  CAM_REC_GetImageSizeEx(camera, 1, &width, &height);
  std::string path = kRecordPath;
  events.Clear();
  if (CAM_REC_StartRecordEx(camera, 0, kRecordChannel, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0,
                            path.data(), static_cast<tagCAM_REC_FORMAT>(0), nullptr) == 0) {
    std::printf("firewire: recording refused (error %d)\n", LastError(camera));
    return false;
  }
  std::printf("firewire: recording %d x %d into %s\n", width, height, kRecordPath);
  int frames = 0;
  const auto end = std::chrono::steady_clock::now() + kRecordFor;
  while (std::chrono::steady_clock::now() < end) {
    if (!events.WaitFor(kCAM_CALLBACK_REC_FRAME, 5s)) {
      std::printf("firewire: recorded frame %d did not arrive\n", frames + 1);
      break;
    }
    ++frames;
    if (CAM_REC_ContinueRecordEx(camera, 0, nullptr) == 0) break;
  }
  const bool stopped = CAM_REC_StopRecordEx(camera, 0, kRecordChannel, 0) != 0;
  const auto finished = events.WaitFor(kCAM_CALLBACK_REC_EVENT_10, 10s);  // the file is closed
  std::printf("firewire: %d frames recorded, %s\n", frames, stopped && finished ? "file closed" : "stop failed");
  return stopped && finished && frames > 0;
}

// The ZQ36 head: live view through a region of interest in the middle of the picture; the ROI's
// frames arrive packed at the ROI's width, the last one is written as a PNG file.
bool RunZq36Roi(CameraEvents& events) {
  void* camera = OpenCamera("ZQ36:1", events);
  if (camera == nullptr) return false;
  PrintIdentity(camera);
  int32_t width = 0, height = 0;
  CAM_LV_GetImageSizeEx(camera, 1, &width, &height);
  // FireWire regions end before their right and bottom edges: the frame is right - left wide.
  const tagCAM_RECTANGLE_EX asked{width / 4, height / 4, width * 3 / 4, height * 3 / 4};
  tagCAM_RECTANGLE_EX roi{};
  if (CAM_LV_SetROI(camera, 1, &asked) == 0 || CAM_LV_GetROI(camera, 1, &roi) == 0) {
    std::printf("firewire: ZQ36 ROI refused (error %d)\n", LastError(camera));
    CAM_DeleteCameraEx(camera, 1);
    return false;
  }
  const int32_t roiWidth = roi.right - roi.left;
  const int32_t roiHeight = roi.bottom - roi.top;
  std::printf("firewire: ZQ36 live ROI (%d, %d)-(%d, %d) of %d x %d\n", roi.left, roi.top, roi.right, roi.bottom, width,
              height);
  std::vector<unsigned char> frame(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  events.Clear();
  bool ok = CAM_LV_StartMovieEx(camera, 0, frame.data()) != 0;
  for (int n = 1; ok && n <= kRoiFrames; ++n) {
    const auto report = events.WaitFor(kCAM_CALLBACK_LV_FRAME, 10s);
    ok = report && report->error == kCAM_NO_ERROR;
    if (ok && n < kRoiFrames) ok = CAM_LV_ContinueMovieEx(camera, 0, frame.data()) != 0;
  }
  CAM_LV_StopMovieEx(camera, 1);
  if (ok) {
    // 32-bit pixels to three bytes, blue first.
    std::vector<unsigned char> bgr(static_cast<size_t>(roiWidth) * static_cast<size_t>(roiHeight) * 3);
    for (size_t i = 0; i * 3 < bgr.size(); ++i) std::copy_n(&frame[i * 4], 3, &bgr[i * 3]);
    const std::string failure = WritePngBgr24(kRoiPath, bgr.data(), roiWidth, roiHeight, roiWidth * 3);
    ok = failure.empty();
    std::printf("firewire: %d ROI frames of %d x %d, the last written to %s%s\n", kRoiFrames, roiWidth, roiHeight,
                kRoiPath, ok ? "" : (" failed: " + failure).c_str());
  } else {
    std::printf("firewire: ZQ36 live view failed (error %d)\n", LastError(camera));
  }
  CAM_DeleteCameraEx(camera, 1);
  return ok;
}

int RunFireWire(const DemoArguments&) {
  fw::ReplacementFw1394Driver::Options options;
  fw::AdapterSpec adapter;
  adapter.nodes = {fw::NodeSpec{kZq31Guid, 2}, fw::NodeSpec{kZq36Guid, 2}};
  options.adapters.push_back(adapter);
  fw::ReplacementFw1394Driver driver(options);
  driver.SetResponder(0, kZq31Guid,
                      std::make_shared<fw::SimulatedCameraHead>(fw::HeadOptions{fw::HeadModel::ZQ31, kZq31Guid}));
  driver.SetResponder(0, kZq36Guid,
                      std::make_shared<fw::SimulatedCameraHead>(fw::HeadOptions{fw::HeadModel::ZQ36, kZq36Guid}));
  driver.StartPacing(kFrameIntervalMs);

  std::printf("firewire: CAM_InitializeSDK answers %d\n", CAM_InitializeSDK());
  std::vector<std::string> storage(4, std::string(16, '\0'));
  std::vector<char*> names;
  for (auto& s : storage) names.push_back(s.data());
  if (CAM_Enum1394CameraEx(1, names.data(), static_cast<int>(names.size()), 16) != 0) {
    for (char* name : names) {
      if (name[0] != '\0') std::printf("firewire: found %s\n", name);
    }
  }

  CameraEvents events;
  bool ok = false;
  if (void* camera = OpenCamera("ZQ31:1", events)) {
    PrintIdentity(camera);
    ok = RunLiveView(camera, events, kLiveFrames);
    ok = RunFireWireStill(camera, events) && ok;
    ok = RunFireWireRecording(camera, events) && ok;
    std::printf("firewire: ZQ31 deleted: %d\n", CAM_DeleteCameraEx(camera, 1));
  }
  ok = RunZq36Roi(events) && ok;
  driver.StartPacing(0);
  std::printf("firewire: CAM_TerminateSDK answers %d\n", CAM_TerminateSDK());
  return ok ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("firewire", "",
                "a ZQ31 and a ZQ36 on the simulated 1394 bus: live view, a still, a recording, a region of interest",
                15, 0, 0, &RunFireWire);
