// The ZQ40's own features in the example (`zqdemo camera ZQ40BW`): a grey live frame and a 16-bit
// grey still as PNG files, the CCD target temperature set to -10 and read back with the CCD
// temperature, a light-path shutter move reported by callback 12 with the new state and the
// shutter counter, and a dark-frame noise-reduction still (mode 2) with its progress as it rises.
// Threads: the main thread; reports arrive on the driver's delivery thread (CameraEvents).
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"
#include "PngFile.h"

using namespace std::chrono_literals;

namespace {

constexpr int32_t kWidth = 680;
constexpr int32_t kHeight = 512;
constexpr auto kWait = 10s;

// One live frame (the driver widens the grey samples to four equal bytes); its first byte of each
// pixel is written as an 8-bit grey PNG.
bool GreyLiveFrame(void* camera, CameraEvents& events, const char* path) {
  std::vector<unsigned char> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  CAM_LV_SetImageSizeEx(camera, 1, kWidth, kHeight);
  if (CAM_LV_StartMovieEx(camera, 0, frame.data()) == 0) {
    std::printf("ZQ40 live view refused: error %d\n", LastError(camera));
    return false;
  }
  const auto report = events.WaitFor(kCAM_CALLBACK_LV_FRAME, kWait);
  CAM_LV_StopMovieEx(camera, 1);
  if (!report || report->error != kCAM_NO_ERROR) {
    std::printf("ZQ40 live frame: %s\n", report ? "error" : "no frame");
    return false;
  }
  std::vector<uint8_t> grey(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = frame[i * 4];
  const std::string failure = WritePngGray8(path, grey.data(), kWidth, kHeight, kWidth);
  std::printf("ZQ40 grey live frame %d x %d: %s\n", kWidth, kHeight, failure.empty() ? path : failure.c_str());
  return failure.empty();
}

// A grey still of 1 or 2 bytes a sample (16-bit: 12-bit samples shifted by the camera's 4 bits)
// while printing the progress percentages as they rise; written as a grey PNG of that depth.
bool GreyStill(void* camera, CameraEvents& events, int32_t bytes, const char* what, const char* path) {
  std::vector<uint16_t> image(static_cast<size_t>(kWidth) * kHeight);
  CAM_SIA_SetImageSizeEx(camera, 1, kWidth, kHeight);
  CAM_SIA_SetBytesAChannelEx(camera, 1, bytes);
  if (CAM_SIA_CaptureEx(camera, 0, image.data()) == 0) {
    std::printf("ZQ40 %s refused: error %d\n", what, LastError(camera));
    return false;
  }
  std::string rising;
  int32_t last = -1;
  std::optional<CameraReport> report;
  for (auto waited = 0ms; waited < kWait && !report; waited += 20ms) {
    int32_t percent = 0, done = 0, total = 0;
    if (CAM_SIA_GetCaptureProgressEx(camera, 1, &percent, &done, &total) != 0 && percent != last) {
      if (!rising.empty()) rising += ' ';
      rising += std::to_string(percent) + "%";
      last = percent;
    }
    report = events.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 20ms);
  }
  int32_t percent = 0, done = 0, total = 0;
  if (CAM_SIA_GetCaptureProgressEx(camera, 1, &percent, &done, &total) != 0 && percent != last) {
    rising += ' ';
    rising += std::to_string(percent) + "%";
  }
  std::printf("ZQ40 %s progress: %s\n", what, rising.c_str());
  if (!report || report->error != kCAM_NO_ERROR) {
    std::printf("ZQ40 %s: %s %d\n", what, report ? "error" : "no image", report ? report->error : LastError(camera));
    return false;
  }
  const std::string failure =
      bytes == 2 ? WritePngGray16(path, image.data(), kWidth, kHeight, kWidth * 2)
                 : WritePngGray8(path, reinterpret_cast<const uint8_t*>(image.data()), kWidth, kHeight, kWidth);
  std::printf("ZQ40 %s, %d-bit grey: %s\n", what, bytes * 8, failure.empty() ? path : failure.c_str());
  return failure.empty();
}

bool Temperatures(void* camera) {
  int32_t target = 0;
  double ccd = 0.0;
  if (CAM_SetCCDTargetTemperatureEx(camera, 1, -10) == 0 || CAM_GetCCDTargetTemperatureEx(camera, 1, &target) == 0) {
    std::printf("ZQ40 target temperature: error %d\n", LastError(camera));
    return false;
  }
  const bool read = CAM_GetTemperatureEx(camera, 1, static_cast<tagCAM_TEMPERATURE_TYPE_EX>(4), &ccd) != 0;
  std::printf("ZQ40 CCD target temperature set to -10, reads back %d C; CCD temperature %s%.2f C\n", target,
              read ? "" : "(unread) ", ccd);
  return read && target == -10;
}

bool LightPathMove(void* camera, CameraEvents& events) {
  uint32_t before = 0;
  CAM_GetLightPathShutterCounterEx(camera, 1, &before);
  if (CAM_SetLightPathShutterStateEx(camera, 0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(2)) == 0) {
    std::printf("ZQ40 light-path move refused: error %d\n", LastError(camera));
    return false;
  }
  const auto report = events.WaitFor(kCAM_CALLBACK_LIGHTPATH_SHUTTER, kWait);
  tagCAM_LIGHTPATH_SHUTTER_STATE state{};
  uint32_t after = 0;
  CAM_GetLightPathShutterStateEx(camera, 1, &state);
  CAM_GetLightPathShutterCounterEx(camera, 1, &after);
  std::printf("ZQ40 light-path shutter to position 2: callback 12 %s (error %d), state %d, counter %u -> %u\n",
              report ? "arrived" : "missing", report ? report->error : -1, static_cast<int>(state), before, after);
  return report && report->error == kCAM_NO_ERROR && state == 2;
}

bool RunZQ40Features(void* camera, CameraEvents& events) {
  bool all = GreyLiveFrame(camera, events, "zqdemo-ZQ40BW-live.png");
  all = GreyStill(camera, events, 1, "still", "zqdemo-ZQ40BW-still.png") && all;
  // The simulated head sends one byte a sample even for 16-bit stills, so this picture shows the
  // simulator's bytes taken in pairs; a real head fills all 12 bits.
  all = GreyStill(camera, events, 2, "still", "zqdemo-ZQ40BW-still16.png") && all;
  all = Temperatures(camera) && all;
  all = LightPathMove(camera, events) && all;
  // Dark-frame noise reduction: one dark frame per shot changes the expected capture time.
  if (CAM_IP_SetNoiseReductionModeEx(camera, 1, static_cast<tagCAM_IP_NOISE_REDUCTION>(2)) == 0 ||
      CAM_IP_SetDarkImageTimesEx(camera, 1, 1) == 0) {
    std::printf("ZQ40 noise reduction: error %d\n", LastError(camera));
    return false;
  }
  all = GreyStill(camera, events, 1, "dark-frame noise-reduction still", "zqdemo-ZQ40BW-still-nr.png") && all;
  CAM_IP_SetNoiseReductionModeEx(camera, 1, static_cast<tagCAM_IP_NOISE_REDUCTION>(0));
  return all;
}

}  // namespace

ZQ_DEMO_MODEL_FEATURES("ZQ40BW",
                       "monochrome: grey live frame and 16-bit still as PNG, CCD temperatures, the light-path "
                       "shutter and a dark-frame noise-reduction still with its progress",
                       &RunZQ40Features);
