// Part of the example: the serial link of a simulated ZQ12 with the head's echo-back. The link is
// opened at 115200 baud, the head told to echo each frame back after 100 ms, and a text, a
// 640-byte and a 1-byte frame sent; each send result (report 19) and each echoed frame (report 18)
// is printed and compared with what was sent, then the statuses and the error status, and the
// link is closed. Shown among the ZQ12's features and by the "link" command.
// Threads: the main thread; reports arrive through CameraEvents.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kBaudRate = 115200;
constexpr int32_t kBehaviourEchoBack = 9;
constexpr int32_t kBehaviourNone = 0;
constexpr uint32_t kEchoDelayMs = 100;

bool SendAndCompare(void* camera, CameraEvents& events, const std::vector<unsigned char>& payload, const char* what) {
  std::vector<unsigned char> frame = payload;
  if (CAM_LNK_Send(camera, 0, frame.data(), static_cast<uint32_t>(frame.size())) == 0) {
    std::printf("link: %s refused (error %d)\n", what, LastError(camera));
    return false;
  }
  const auto sent = events.WaitFor(kCAM_CALLBACK_LNK_SENT, 5s);
  std::printf("  19: %s sent, %zu bytes (error %d)\n", what, payload.size(), sent ? static_cast<int>(sent->error) : -1);
  const auto received = events.WaitFor(kCAM_CALLBACK_LNK_RECEIVED, 5s);
  if (!sent || sent->error != kCAM_NO_ERROR || !received || received->error != kCAM_NO_ERROR || received->value == 0) {
    std::printf("  18: no echo (error %d)\n", received ? static_cast<int>(received->error) : -1);
    return false;
  }
  // The received frame: its length word (payload + 2), then the payload.
  const auto* echoed = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(received->value));
  const size_t total = static_cast<size_t>(echoed[0] | echoed[1] << 8);
  const bool same = total == payload.size() + 2 && std::memcmp(echoed + 2, payload.data(), payload.size()) == 0;
  std::printf("  18: echoed frame of %zu bytes: %s\n", total, same ? "equal to what was sent" : "DIFFERENT");
  return same;
}

bool LinkEcho(void* camera, CameraEvents& events) {
  events.Clear();
  if (CAM_LNK_Open(camera, 1, kBaudRate) == 0) {
    std::printf("link: open refused (error %d)\n", LastError(camera));
    return false;
  }
  std::printf("link: open at %u baud, echo-back on\n", kBaudRate);
  CAM_EST_SetBehaviorModeEx(camera, 1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(kBehaviourEchoBack), kEchoDelayMs);
  const std::string text = "hello through the camera head";
  std::vector<unsigned char> large(640);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<unsigned char>(i * 7);
  bool all = SendAndCompare(camera, events, std::vector<unsigned char>(text.begin(), text.end()), "text");
  all = SendAndCompare(camera, events, large, "640-byte frame") && all;
  all = SendAndCompare(camera, events, {0x5A}, "1-byte frame") && all;
  tagCAM_LNK_STATUS send{};
  tagCAM_LNK_STATUS receive{};
  tagCAM_LNK_ERROR_STATUS error{};
  CAM_LNK_GetSendStatus(camera, 1, &send);
  CAM_LNK_GetReceiveStatus(camera, 1, &receive);
  CAM_LNK_GetErrorStatus(camera, 1, &error);
  std::printf("link: send status %d, receive status %d, error status %d\n", static_cast<int>(send),
              static_cast<int>(receive), static_cast<int>(error));
  CAM_EST_SetBehaviorModeEx(camera, 1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(kBehaviourNone), 0);
  const bool closed = CAM_LNK_Close(camera, 1) != 0;
  std::printf("link: %s\n", closed ? "closed" : "close failed");
  return all && closed;
}

// link: a ZQ12 initialised, then the echo.
int RunLinkCommand(const DemoArguments&) {
  UseSimulatorConfiguration();
  const std::string name = ListCameras("ZQ12");
  void* camera = CAM_CreateCameraEx(name.c_str(), 1);
  if (camera == nullptr) {
    std::printf("cannot create %s: error %d\n", name.c_str(), LastError(nullptr));
    return 1;
  }
  CameraEvents events;
  CAM_RegisterCallbackEx(camera, &CameraEvents::Callback, &events);
  bool done = false;
  if (CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(1)) != 0) {
    const auto report = events.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 30s);
    done = report && report->error == kCAM_NO_ERROR && LinkEcho(camera, events);
  } else {
    std::printf("initialisation refused: error %d\n", LastError(camera));
  }
  std::printf("delete: %s\n", CAM_DeleteCameraEx(camera, 1) != 0 ? "done" : "failed");
  return done ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("link", "", "the serial link of a simulated ZQ12: three frames echoed back by the head", 0, 0, 0,
                &RunLinkCommand);
ZQ_DEMO_MODEL_FEATURES("ZQ12", "the serial link: frames echoed back by the head", &LinkEcho);
