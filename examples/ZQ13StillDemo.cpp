// Part of the example: still images of the ZQ13 camera on the board simulator with its CIF3
// extension. The "zq13stills" command initialises "ZQ13:1" and takes three stills at 1600 x 1200:
// one developed by the camera at 8 bits a channel, one sent raw and developed on the host by the
// image-processing modules at 16 bits a channel, and a four-shot pixel-shift still combined and
// developed on the host. It prints the progress while each capture runs and the still
// information after it, and writes the 16-bit still to "zqdemo-zq13-still.png". The head's raw
// shots show the scene of the "develop" command (colour bars, a grey ramp, a zone plate and fine
// lines): the simulator's raw source is that scene as a bitmap, "zqdemo-zq13-raw-source.bmp".
// Threads: the main thread; reports arrive through CameraEvents.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"
#include "PngFile.h"
#include "SimulatorIniScope.h"
#include "SyntheticRaw.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kIniFile = "Veltrane-zq13-stills.ini";
constexpr const char* kPngFile = "zqdemo-zq13-still.png";
constexpr const char* kRawSource = "zqdemo-zq13-raw-source.bmp";
constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1200;
// The head's raw frame, which the simulator draws its raw source into.
constexpr uint32_t kRawWidth = 1688;
constexpr uint32_t kRawHeight = 1248;

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The development scene at the raw frame's size as a 24-bit bitmap stored top-down, 8 bits a
// channel; false when it cannot be written.
bool WriteRawSource(const char* path) {
  const uint32_t rowBytes = (kRawWidth * 3 + 3) / 4 * 4;
  std::vector<uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  PutLE(file, 54 + rowBytes * kRawHeight, 4);
  PutLE(file, 0, 4);
  PutLE(file, 54, 4);
  PutLE(file, 40, 4);
  PutLE(file, kRawWidth, 4);
  PutLE(file, static_cast<uint32_t>(-static_cast<int32_t>(kRawHeight)), 4);  // top-down
  PutLE(file, 1, 2);
  PutLE(file, 24, 2);
  for (int i = 0; i < 6; ++i) PutLE(file, 0, 4);
  for (uint32_t y = 0; y < kRawHeight; ++y) {
    for (uint32_t x = 0; x < kRawWidth; ++x) {
      int32_t rgb[3] = {};
      SyntheticSceneColour(kRawWidth, kRawHeight, x, y, rgb);
      for (int c = 2; c >= 0; --c) file.push_back(static_cast<uint8_t>(rgb[c] >> 6));  // B, G, R
    }
    file.resize(file.size() + (rowBytes - kRawWidth * 3), 0);
  }
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}

struct StillRun {
  const char* name;
  int32_t bytesAChannel;
  int32_t shiftMode;
};
constexpr StillRun kRuns[] = {
    {"8-bit still developed by the camera", 1, 0},
    {"16-bit still developed on the host", 2, 0},
    {"four-shot pixel-shift still, combined and developed on the host", 1, 2},
};

void PrintInformation(void* camera) {
  CAM_SIA_IMAGE_INFO info{};
  if (CAM_SIA_GetImageInformation(camera, 1, &info) == 0) {
    std::printf("    information: error %d\n", LastError(camera));
    return;
  }
  std::printf("    information: %u x %u, binning %u, colour %u, orientation %u, %u byte(s) a channel, shutter %u/%u\n",
              info.width, info.height, info.binningMode, info.colorMode, info.orientation, info.bytesAChannel,
              info.shutterNumerator, info.shutterDenominator);
}

// Takes one still into buffer, printing the progress while it runs; false when it fails.
bool TakeStill(void* camera, CameraEvents& events, const StillRun& run, std::vector<unsigned char>& buffer) {
  if (CAM_SIA_SetBytesAChannelEx(camera, 1, run.bytesAChannel) == 0 ||
      CAM_SIA_SetImageSizeAndMode(camera, 1, kWidth, kHeight, static_cast<tagCAM_SIA_SHIFT_MODE>(run.shiftMode)) == 0) {
    std::printf("  %s: settings refused (error %d)\n", run.name, LastError(camera));
    return false;
  }
  events.Clear();
  const auto started = std::chrono::steady_clock::now();
  if (CAM_SIA_CaptureEx(camera, 0, buffer.data()) == 0) {
    std::printf("  %s: capture refused (error %d)\n", run.name, LastError(camera));
    return false;
  }
  std::printf("  %s:\n    progress:", run.name);
  std::optional<CameraReport> report;
  int32_t last = -1;
  while (!(report = events.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 20ms))) {
    int32_t percent = 0;
    int32_t captured = 0;
    int32_t times = 0;
    if (CAM_SIA_GetCaptureProgressEx(camera, 1, &percent, &captured, &times) != 0 && percent != last) {
      std::printf(" %d%%", percent);
      last = percent;
    }
    if (std::chrono::steady_clock::now() - started > 60s) break;
  }
  int32_t percent = 0;
  int32_t captured = 0;
  int32_t times = 0;
  CAM_SIA_GetCaptureProgressEx(camera, 1, &percent, &captured, &times);
  std::printf(" ... %d%% (%d of %d)\n", percent, captured, times);
  const bool done = report && report->error == kCAM_NO_ERROR;
  std::printf("    %s\n", done ? "delivered" : "FAILED");
  if (!report) std::printf("    no report within a minute\n");
  if (report && !done) std::printf("    error %d\n", static_cast<int>(report->error));
  if (done) PrintInformation(camera);
  return done;
}

int RunZQ13Stills(const DemoArguments&) {
  if (!WriteRawSource(kRawSource))
    std::printf("cannot write %s: the raw shots show the built-in pattern\n", kRawSource);
  SimulatorIniScope configuration(kIniFile,
                                  (std::string(kCif3SimulatorIni) + "StillImage_Bayer=" + kRawSource + "\n").c_str());
  void* camera = CAM_CreateCameraEx("ZQ13:1", 1);
  if (camera == nullptr) {
    std::printf("cannot open ZQ13:1: error %d\n", LastError(nullptr));
    return 1;
  }
  CameraEvents events;
  CAM_RegisterCallbackEx(camera, &CameraEvents::Callback, &events);
  if (CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(0)) == 0) {
    std::printf(
        "init: refused (error %d): the image-processing modules could not all be bound from the "
        "driver's folder; stills need an initialised camera\n",
        LastError(camera));
    CAM_DeleteCameraEx(camera, 1);
    return 0;
  }
  const auto initialised = events.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 30s);
  bool done = initialised && initialised->error == kCAM_NO_ERROR;
  std::printf("init: %s\n", done ? "done" : "failed");
  std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 6);
  for (const StillRun& run : kRuns) {
    if (!done) break;
    done = TakeStill(camera, events, run, buffer);
    if (done && run.bytesAChannel == 2) {
      const std::string failure =
          WritePngBgr48(kPngFile, reinterpret_cast<const uint16_t*>(buffer.data()), kWidth, kHeight, kWidth * 6);
      std::printf("    %s\n", failure.empty() ? "written to zqdemo-zq13-still.png" : failure.c_str());
    }
  }
  CAM_SIA_SetBytesAChannelEx(camera, 1, 1);
  CAM_SIA_SetImageSizeAndMode(camera, 1, kWidth, kHeight, static_cast<tagCAM_SIA_SHIFT_MODE>(0));
  std::printf("delete: %s\n", CAM_DeleteCameraEx(camera, 1) != 0 ? "done" : "failed");
  return done ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("zq13stills", "",
                "stills of a simulated ZQ13: 8-bit developed by the camera, 16-bit and a four-shot pixel-shift "
                "still developed on the host, progress and still information, the 16-bit one written to "
                "zqdemo-zq13-still.png",
                77, 0, 0, &RunZQ13Stills);
