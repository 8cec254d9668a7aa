// Part of the example: the ZQ11's own features. Grey live view at 1 and 2 bytes a channel and a
// YCbCr live view, each frame written as a PNG file (16-bit grey for 2 bytes a channel), and the
// external-trigger condition set and read back.
// Threads: the main thread; reports arrive through CameraEvents.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"
#include "PngFile.h"

using namespace std::chrono_literals;

namespace {

constexpr int32_t kWidth = 680;
constexpr int32_t kHeight = 512;
// The head's 10-bit grey samples, moved to the top of the 16 bits for the picture.
constexpr int32_t kShiftBits16 = 6;

// One live frame into buffer: start, the first frame's report, stop.
bool OneLiveFrame(void* camera, CameraEvents& events, std::vector<unsigned char>& buffer, const char* what) {
  events.Clear();
  if (CAM_LV_StartMovieEx(camera, 0, buffer.data()) == 0) {
    std::printf("%s: live view refused (error %d)\n", what, LastError(camera));
    return false;
  }
  const auto report = events.WaitFor(kCAM_CALLBACK_LV_FRAME, 5s);
  CAM_LV_StopMovieEx(camera, 1);
  if (!report || report->error != kCAM_NO_ERROR) {
    std::printf("%s: no frame (error %d)\n", what, report ? static_cast<int>(report->error) : LastError(camera));
    return false;
  }
  return true;
}

bool Written(const std::string& failure, const std::string& path, const char* what) {
  if (!failure.empty()) {
    std::printf("%s: %s: %s\n", what, path.c_str(), failure.c_str());
    return false;
  }
  std::printf("%s: written to %s\n", what, path.c_str());
  return true;
}

bool GreyLiveView(void* camera, CameraEvents& events) {
  if (CAM_IP_SetColorEx(camera, 1, static_cast<tagCAM_IP_COLOR_MODE>(1)) == 0) {
    std::printf("grey: colour mode refused (error %d)\n", LastError(camera));
    return false;
  }
  // 1 byte a channel: the camera widens each sample into a 32-bit grey pixel.
  std::vector<unsigned char> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  bool done = OneLiveFrame(camera, events, frame, "grey 8-bit");
  if (done) {
    std::vector<uint8_t> grey(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = frame[i * 4];
    done = Written(WritePngGray8("zqdemo-ZQ11-grey8.png", grey.data(), kWidth, kHeight, kWidth),
                   "zqdemo-ZQ11-grey8.png", "grey 8-bit");
  }
  // 2 bytes a channel: 16-bit samples shifted up by the live shift bits.
  std::vector<uint16_t> wide(static_cast<size_t>(kWidth) * kHeight);
  if (CAM_LV_SetBytesAChannelEx(camera, 1, 2) == 0 || CAM_LV_SetShiftBitsFor16Ex(camera, 1, kShiftBits16) == 0) {
    std::printf("grey 16-bit: refused (error %d)\n", LastError(camera));
    return false;
  }
  std::vector<unsigned char> bytes(wide.size() * 2);
  bool wideDone = OneLiveFrame(camera, events, bytes, "grey 16-bit");
  if (wideDone) {
    std::memcpy(wide.data(), bytes.data(), bytes.size());
    wideDone = Written(WritePngGray16("zqdemo-ZQ11-grey16.png", wide.data(), kWidth, kHeight, kWidth * 2),
                       "zqdemo-ZQ11-grey16.png", "grey 16-bit");
  }
  CAM_LV_SetBytesAChannelEx(camera, 1, 1);
  return done && wideDone;
}

bool YCbCrLiveView(void* camera, CameraEvents& events) {
  if (CAM_IP_SetColorEx(camera, 1, static_cast<tagCAM_IP_COLOR_MODE>(4)) == 0) {
    std::printf("YCbCr: colour mode refused (error %d)\n", LastError(camera));
    return false;
  }
  std::vector<unsigned char> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  bool done = OneLiveFrame(camera, events, frame, "YCbCr");
  CAM_IP_SetColorEx(camera, 1, static_cast<tagCAM_IP_COLOR_MODE>(0));
  if (!done) return false;
  // The camera turned the 4:2:2 groups into 32-bit pixels; the picture takes their B, G, R.
  const int32_t stride = (3 * kWidth + 3) / 4 * 4;
  std::vector<uint8_t> rgb(static_cast<size_t>(stride) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const unsigned char* pixel = &frame[(static_cast<size_t>(y) * kWidth + x) * 4];
      std::memcpy(&rgb[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3], pixel, 3);
    }
  }
  return Written(WritePngBgr24("zqdemo-ZQ11-ycbcr.png", rgb.data(), kWidth, kHeight, stride), "zqdemo-ZQ11-ycbcr.png",
                 "YCbCr");
}

bool TriggerCondition(void* camera) {
  if (CAM_SetExternalTriggerConditionEx(camera, 1, 0, 1, 0.25, 1, 0, 1) == 0) {
    std::printf("trigger: condition refused (error %d)\n", LastError(camera));
    return false;
  }
  int first = 0, second = 0, third = 0, fourth = 0, fifth = 0;
  double delay = 0.0;
  tagCAM_EXTERNAL_TRIGGER_STATE_EX state{};
  if (CAM_GetExternalTriggerConditionEx(camera, 1, &first, &second, &delay, &third, &fourth, &fifth) == 0 ||
      CAM_GetExternalTriggerStateEx(camera, 1, &state) == 0) {
    std::printf("trigger: cannot read back (error %d)\n", LastError(camera));
    return false;
  }
  std::printf("trigger: condition %d %d %d %d %d, delay %.4f s, state %d\n", first, second, third, fourth, fifth, delay,
              static_cast<int>(state));
  CAM_SetExternalTriggerConditionEx(camera, 1, 0, 0, 0.0, 0, 0, 0);
  return true;
}

bool RunZQ11Features(void* camera, CameraEvents& events) {
  bool all = GreyLiveView(camera, events);
  all = YCbCrLiveView(camera, events) && all;
  CAM_IP_SetColorEx(camera, 1, static_cast<tagCAM_IP_COLOR_MODE>(0));
  return TriggerCondition(camera) && all;
}

}  // namespace

ZQ_DEMO_MODEL_FEATURES("ZQ11", "grey live view at 1 and 2 bytes, YCbCr live view, the external-trigger condition",
                       &RunZQ11Features);
