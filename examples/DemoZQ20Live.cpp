// Part of the example: the ZQ20's live view and recording on its two sensors. For each sensor ten
// live frames, the last written as a picture; a switch from the colour to the monochrome sensor
// while live view runs (live view pauses and goes on with the other sensor's frames); three
// seconds of recording from each sensor with its progress, the colour one to MPEG and the
// monochrome one to an AVI file of 8-bit grey frames.
// Threads: the main thread; reports arrive through CameraEvents.
#include "DemoZQ20Live.h"

#include <cstdio>
#include <string>
#include <vector>

#include "PngFile.h"

using namespace std::chrono_literals;

namespace {

constexpr int kFrames = 10;
constexpr int kRecordSeconds = 3;
constexpr uint32_t kRecordChannel = 1;
// The largest live image of either sensor, in 32-bit pixels.
constexpr size_t kLargestFrameBytes = size_t{1360} * 1024 * 4;

struct SensorRun {
  int32_t colour;  // 0 colour sensor, 1 monochrome sensor
  const char* name;
  const char* picture;
  const char* recording;
  int32_t format;  // 1 MPEG, 0 AVI
};
constexpr SensorRun kSensors[] = {
    {0, "colour", "zqdemo-zq20-live-colour.png", "zqdemo-zq20-colour.mpg", 1},
    {1, "monochrome", "zqdemo-zq20-live-mono.png", "zqdemo-zq20-mono.avi", 0},
};

bool SelectSensor(void* camera, int32_t colour) {
  if (CAM_IP_SetColorEx(camera, 1, static_cast<tagCAM_IP_COLOR_MODE>(colour)) != 0) return true;
  std::printf("  sensor switch to %d refused (error %d)\n", colour, LastError(camera));
  return false;
}

// Waits for frames live frames (live view already started), handing the buffer back after each
// but the last.
bool AwaitFrames(void* camera, CameraEvents& events, std::vector<unsigned char>& buffer, int frames) {
  for (int n = 1; n <= frames; ++n) {
    const auto report = events.WaitFor(kCAM_CALLBACK_LV_FRAME, 10s);
    if (!report || report->error != kCAM_NO_ERROR) {
      std::printf("  frame %d: none (error %d)\n", n, report ? static_cast<int>(report->error) : -1);
      return false;
    }
    if (n < frames && CAM_LV_ContinueMovieEx(camera, 0, buffer.data()) == 0) {
      std::printf("  continue refused (error %d)\n", LastError(camera));
      return false;
    }
  }
  return true;
}

// The frame in buffer (32-bit pixels, width x height) as a picture: colour as it is, the grey
// sensor's frames as 8-bit grey.
bool WritePicture(const SensorRun& sensor, const std::vector<unsigned char>& buffer, int32_t width, int32_t height) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::string failure;
  if (sensor.colour == 0) {
    std::vector<unsigned char> bgr(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
      for (size_t c = 0; c < 3; ++c) bgr[3 * i + c] = buffer[4 * i + c];
    }
    failure = WritePngBgr24(sensor.picture, bgr.data(), width, height, width * 3);
  } else {
    std::vector<unsigned char> grey(pixels);
    for (size_t i = 0; i < pixels; ++i) grey[i] = buffer[4 * i];
    failure = WritePngGray8(sensor.picture, grey.data(), width, height, width);
  }
  std::printf("  %s\n",
              failure.empty() ? (std::string("last frame written to ") + sensor.picture).c_str() : failure.c_str());
  return failure.empty();
}

bool LiveOnSensor(void* camera, CameraEvents& events, const SensorRun& sensor) {
  if (!SelectSensor(camera, sensor.colour)) return false;
  int32_t width = 0;
  int32_t height = 0;
  if (CAM_LV_GetImageSizeEx(camera, 1, &width, &height) == 0 || width <= 0 || height <= 0) {
    std::printf("  live-view size unknown (error %d)\n", LastError(camera));
    return false;
  }
  std::vector<unsigned char> buffer(kLargestFrameBytes);
  events.Clear();
  if (CAM_LV_StartMovieEx(camera, 0, buffer.data()) == 0) {
    std::printf("  live view refused (error %d)\n", LastError(camera));
    return false;
  }
  const bool delivered = AwaitFrames(camera, events, buffer, kFrames);
  CAM_LV_StopMovieEx(camera, 1);
  std::printf("live view, %s sensor: %d frames of %d x %d %s\n", sensor.name, kFrames, width, height,
              delivered ? "delivered" : "FAILED");
  return delivered && WritePicture(sensor, buffer, width, height);
}

// Live view on the colour sensor, the switch to the monochrome one while it runs, and frames of
// the monochrome sensor after it.
bool SwitchDuringLiveView(void* camera, CameraEvents& events) {
  if (!SelectSensor(camera, 0)) return false;
  std::vector<unsigned char> buffer(kLargestFrameBytes);
  events.Clear();
  if (CAM_LV_StartMovieEx(camera, 0, buffer.data()) == 0) {
    std::printf("  live view refused (error %d)\n", LastError(camera));
    return false;
  }
  bool ok = AwaitFrames(camera, events, buffer, 2);
  // The switch pauses live view and restarts it with the other sensor.
  ok = ok && SelectSensor(camera, 1);
  ok = ok && CAM_LV_ContinueMovieEx(camera, 0, buffer.data()) != 0;
  ok = ok && AwaitFrames(camera, events, buffer, 2);
  CAM_LV_StopMovieEx(camera, 1);
  std::printf("switch during live view: %s\n", ok ? "two colour frames, then two monochrome ones" : "FAILED");
  return ok;
}

bool RecordOnSensor(void* camera, CameraEvents& events, const SensorRun& sensor) {
  if (!SelectSensor(camera, sensor.colour)) return false;
  events.Clear();
  std::string name = sensor.recording;
  if (CAM_REC_StartRecordEx(camera, 0, kRecordChannel, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0,
                            name.data(), static_cast<tagCAM_REC_FORMAT>(sensor.format), nullptr) == 0) {
    std::printf("recording, %s sensor: refused (error %d)\n", sensor.name, LastError(camera));
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kRecordSeconds);
  auto nextProgress = std::chrono::steady_clock::now() + 1s;
  int frames = 0;
  bool ok = true;
  while (std::chrono::steady_clock::now() < end) {
    const auto report = events.WaitFor(kCAM_CALLBACK_REC_FRAME, 5s);
    if (!report) {
      std::printf("  no recorded frame arrived\n");
      ok = false;
      break;
    }
    ++frames;
    if (CAM_REC_ContinueRecordEx(camera, 0, nullptr) == 0) {
      std::printf("  continue refused (error %d)\n", LastError(camera));
      ok = false;
      break;
    }
    if (std::chrono::steady_clock::now() >= nextProgress) {
      uint32_t elapsed = 0, length = 0, queued = 0, userBytes = 0, taken = 0, dropped = 0;
      tagCAM_DISK_SIZE_EX written{};
      if (CAM_REC_GetRecordProgressEx(camera, 1, kRecordChannel, nullptr, &elapsed, &length, &queued, &userBytes) !=
              0 &&
          CAM_REC_GetRecordStateEx(camera, 1, kRecordChannel, &taken, &dropped, &written) != 0) {
        std::printf("  %u ms, %u frames taken, %u dropped\n", elapsed, taken, dropped);
      }
      nextProgress += 1s;
    }
  }
  if (CAM_REC_StopRecordEx(camera, 0, kRecordChannel, 0) == 0) {
    std::printf("  stop refused (error %d)\n", LastError(camera));
    ok = false;
  }
  const auto finished = events.WaitFor(kCAM_CALLBACK_REC_FINISHED, 30s);
  ok = ok && finished.has_value() && frames > 0;
  std::printf("recording, %s sensor: %d frames to %s, %s\n", sensor.name, frames, sensor.recording,
              ok ? "finished" : "FAILED");
  return ok;
}

}  // namespace

bool RunZQ20LiveAndRecording(void* camera, CameraEvents& events) {
  bool ok = true;
  for (const SensorRun& sensor : kSensors) ok = LiveOnSensor(camera, events, sensor) && ok;
  ok = SwitchDuringLiveView(camera, events) && ok;
  for (const SensorRun& sensor : kSensors) ok = RecordOnSensor(camera, events, sensor) && ok;
  SelectSensor(camera, 0);
  return ok;
}
