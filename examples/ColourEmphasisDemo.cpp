// Part of the example: the eight-colour module's emphasis, loaded at run time from the driver
// library's folder and bound by its factory's name, as the module's callers bind it. A synthetic
// colourful picture (a hue wheel over a brightness ramp, 8-bit B, G, R) keeps the hue of one
// named colour within 60 degrees and turns the rest grey; the result goes to
// zqdemo-emphasis.png and the time of the command is printed.
// Threads: the main thread only (the module's loops use their own worker threads inside Execute).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DemoCommands.h"
#include "PngFile.h"
#include "driver/CamApi.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int32_t kAngleRange = 60;
constexpr const char* kPicture = "zqdemo-emphasis.png";

struct NamedColour {
  const char* name;
  uint16_t r, g, b;
};
constexpr NamedColour kEmphasised{"red", 200, 0, 0};

// A hue wheel: the hue turns around the centre, the saturation grows outwards, and the
// brightness falls from top to bottom.
IQelImage* MakePicture() {
  IQelImage* image = nullptr;
  if (FAILED(QelCreateImage(&image, QEL_SIGNAL_BGR, kWidth, kHeight, 8, 3, 8))) return nullptr;
  auto* samples = static_cast<uint8_t*>(image->GetBuffer());
  const double cx = kWidth / 2.0, cy = kHeight / 2.0, radius = std::hypot(cx, cy);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double hue = std::atan2(y - cy, x - cx) * 3.0 / M_PI + 3.0;  // 0 ... 6
      const double saturation = std::hypot(x - cx, y - cy) / radius;
      const double value = 1.0 - 0.5 * y / kHeight;
      const double sector = std::fmod(hue, 6.0);
      const double f = sector - std::floor(sector);
      const double p = value * (1 - saturation), q = value * (1 - saturation * f),
                   t = value * (1 - saturation * (1 - f));
      double r, g, b;
      switch (static_cast<int>(sector)) {
        case 0:
          r = value, g = t, b = p;
          break;
        case 1:
          r = q, g = value, b = p;
          break;
        case 2:
          r = p, g = value, b = t;
          break;
        case 3:
          r = p, g = q, b = value;
          break;
        case 4:
          r = t, g = p, b = value;
          break;
        default:
          r = value, g = p, b = q;
          break;
      }
      uint8_t* pixel = samples + (size_t{y} * kWidth + x) * 3;
      pixel[0] = static_cast<uint8_t>(std::lround(b * 255));
      pixel[1] = static_cast<uint8_t>(std::lround(g * 255));
      pixel[2] = static_cast<uint8_t>(std::lround(r * 255));
    }
  }
  return image;
}

int RunColourEmphasisDemo(const DemoArguments&) {
  const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&CAM_InitializeSDK));
  const std::string path = folder + QelModuleFileName("Corvale");
  zq::platform::DynamicLibrary module;
  if (!module.Open(path)) {
    std::printf("emphasis: cannot load %s: %s\n", path.c_str(), module.LastError().c_str());
    return 1;
  }
  auto factory = reinterpret_cast<PFN_CorvaleCreateServiceInstance>(module.Symbol("CorvaleCreateServiceInstance"));
  if (factory == nullptr) {
    std::printf("emphasis: %s has no factory\n", path.c_str());
    return 1;
  }
  std::printf("emphasis: loaded %s\n", path.c_str());

  int status = 1;
  CORVALE::I8ColorAdjustmentService* service = nullptr;
  CORVALE::I8ColorEmphasisCmd* command = nullptr;
  IQelImage* picture = MakePicture();
  IQelImage* result = nullptr;
  void* created = nullptr;
  HRESULT hr = picture != nullptr ? factory(&service, nullptr, nullptr) : E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) hr = service->CreateCmdInstance(CORVALE::IID_I8ColorEmphasisCmd, &created);
  command = static_cast<CORVALE::I8ColorEmphasisCmd*>(created);
  if (SUCCEEDED(hr)) hr = command->SetParam(picture, kEmphasised.r, kEmphasised.g, kEmphasised.b, kAngleRange);
  const auto start = std::chrono::steady_clock::now();
  if (SUCCEEDED(hr)) hr = command->Execute();
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (SUCCEEDED(hr)) hr = command->GetResult(&result);
  if (SUCCEEDED(hr)) {
    std::printf("emphasis: kept the hue of %s (%u, %u, %u) within %d degrees of %u x %u pixels in %.1f ms\n",
                kEmphasised.name, kEmphasised.r, kEmphasised.g, kEmphasised.b, kAngleRange, kWidth, kHeight,
                milliseconds);
    const std::string error =
        WritePngBgr24(kPicture, static_cast<const uint8_t*>(result->GetBuffer()), static_cast<int32_t>(kWidth),
                      static_cast<int32_t>(kHeight), static_cast<int32_t>(result->GetLineBytes()));
    if (error.empty()) {
      std::printf("emphasis: wrote %s\n", kPicture);
      status = 0;
    } else {
      std::printf("emphasis: %s: %s\n", kPicture, error.c_str());
    }
  } else {
    std::printf("emphasis: failed (0x%08X)\n", static_cast<unsigned>(hr));
  }
  if (result != nullptr) result->Release();
  if (command != nullptr) command->Release();
  if (picture != nullptr) picture->Release();
  if (service != nullptr) service->Release();
  return status;
}

}  // namespace

ZQ_DEMO_COMMAND(
    "emphasis", "",
    "colour emphasis of a synthetic picture through the eight-colour module loaded from the driver's folder", 45, 0, 0,
    &RunColourEmphasisDemo);
