// Part of the example: the image-combination module, loaded at run time from the driver
// library's folder and bound by its factory's name, as the driver's raw-processing manager binds
// it.
// - 3x3: nine shots of a generated scene (fine lines and a zone plate) sampled at the
//   one-third-pixel offsets of the 3x3 pattern are combined into one image of three times their
//   width and height: zqdemo-shot0.png (shot 0 enlarged by pixel repetition) beside
//   zqdemo-3x3.png.
// - shift-3CCD: four one-pixel-shifted Bayer shots (R G / G B) of a colour scene are converted
//   into three full colour planes: zqdemo-bayer.png (shot 0 as grey) beside zqdemo-3ccd.png
//   (planes 0, 1, 2 as R, G, B, no demosaicking).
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

constexpr uint32_t kFineShotWidth = 320;  // 3x3 shots; the combination is 960 x 720
constexpr uint32_t kFineShotHeight = 240;
constexpr uint32_t kBayerWidth = 640;  // shift-3CCD shots and planes
constexpr uint32_t kBayerHeight = 480;
constexpr uint32_t kSampleMax = 16383;  // 14-bit samples

// The 3x3 scene at a position of the combined image's grid: a zone plate on the left, vertical
// and slanted line groups finer than a shot's pixel on the right.
uint16_t FineScene(double x, double y) {
  const double width = 3.0 * kFineShotWidth, height = 3.0 * kFineShotHeight;
  double level;
  if (x < width * 0.55) {
    const double dx = x - width * 0.275, dy = y - height * 0.5;
    level = 0.5 + 0.45 * std::cos((dx * dx + dy * dy) * 0.0035);
  } else {
    const double period = 2.0 + 4.0 * (y / height);  // from 2 to 6 combined pixels
    const double u = y < height * 0.5 ? x : x + 0.5 * y;
    level = 0.5 + 0.45 * std::cos(2.0 * M_PI * u / period);
  }
  return static_cast<uint16_t>(level * kSampleMax);
}

// The colour scene: hue along x, brightness along y, with thin coloured stripes.
void ColourScene(uint32_t x, uint32_t y, double rgb[3]) {
  const double hue = 6.0 * x / kBayerWidth;
  const double value = 0.25 + 0.7 * (1.0 - static_cast<double>(y) / kBayerHeight);
  for (int c = 0; c < 3; ++c) {
    const double h = std::fmod(hue + 2.0 * c, 6.0);
    const double v = std::fabs(h - 3.0) - 1.0;
    rgb[c] = value * (v < 0 ? 0.0 : v > 1 ? 1.0 : v);
  }
  if ((x / 3) % 16 == 0) rgb[(x / 48) % 3] = 1.0;  // a stripe of one colour every 48 pixels
}

IQelImage* NewRaw(uint32_t width, uint32_t height) {
  IQelImage* image = nullptr;
  return SUCCEEDED(QelCreateImage(&image, QEL_SIGNAL_RAW, width, height, 16, 1, 14)) ? image : nullptr;
}

// 14-bit samples stretched to 16 bits for the PNG files.
uint16_t To16(uint16_t sample) { return static_cast<uint16_t>(sample > kSampleMax ? 0xFFFF : sample << 2); }

bool Write(const std::string& error, const char* path) {
  if (!error.empty()) {
    std::printf("combine: cannot write %s: %s\n", path, error.c_str());
    return false;
  }
  std::printf("combine: wrote %s\n", path);
  return true;
}

// Sets the shots, runs the command and hands its result over (one reference); null on failure.
template <class ICmd>
IQelImage* RunCommand(TINDREL::IImgCombineService* service, REFIID iid, IQelImageContainer* shots, const char* what) {
  void* made = nullptr;
  HRESULT hr = service->CreateCmdInstance(iid, &made);
  auto* command = static_cast<ICmd*>(made);
  IQelImage* result = nullptr;
  const auto start = std::chrono::steady_clock::now();
  if (SUCCEEDED(hr)) hr = command->SetParam(shots);
  if (SUCCEEDED(hr)) hr = command->Execute();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (SUCCEEDED(hr)) hr = command->GetResult(&result);
  if (command != nullptr) command->Release();  // empties the container
  if (FAILED(hr)) {
    std::printf("combine: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return nullptr;
  }
  std::printf("combine: %s: %u x %u in %.1f ms\n", what, result->GetWidth(), result->GetHeight(), ms);
  return result;
}

bool Combine3x3(TINDREL::IImgCombineService* service, IQelImageContainer* shots) {
  std::vector<uint16_t> shot0(size_t{9} * kFineShotWidth * kFineShotHeight);
  for (uint32_t s = 0; s < 9; ++s) {
    IQelImage* shot = NewRaw(kFineShotWidth, kFineShotHeight);
    if (shot == nullptr) return false;
    // Shot s sees the scene at its offset: 2 (s / 3) and 2 (s % 3) thirds of a pixel.
    const double rowOffset = 2.0 * (s / 3), columnOffset = 2.0 * (s % 3);
    auto* samples = static_cast<uint16_t*>(shot->GetBuffer());
    for (uint32_t r = 0; r < kFineShotHeight; ++r) {
      for (uint32_t c = 0; c < kFineShotWidth; ++c) {
        samples[r * kFineShotWidth + c] = FineScene(columnOffset + 3.0 * c, rowOffset + 3.0 * r);
      }
    }
    if (s == 0) {  // enlarged by pixel repetition
      for (uint32_t y = 0; y < 3 * kFineShotHeight; ++y) {
        for (uint32_t x = 0; x < 3 * kFineShotWidth; ++x) {
          shot0[size_t{y} * 3 * kFineShotWidth + x] = To16(samples[(y / 3) * kFineShotWidth + x / 3]);
        }
      }
    }
    shots->Add(shot);
    shot->Release();
  }
  std::printf("combine: nine shots of %u x %u\n", kFineShotWidth, kFineShotHeight);
  IQelImage* combined =
      RunCommand<TINDREL::I3x3ImageCombineCmd>(service, TINDREL::IID_I3x3ImageCombineCmd, shots, "3x3 combination");
  if (combined == nullptr) return false;
  const int32_t width = static_cast<int32_t>(combined->GetWidth()),
                height = static_cast<int32_t>(combined->GetHeight());
  std::vector<uint16_t> out(static_cast<size_t>(width) * height);
  const auto* samples = static_cast<const uint16_t*>(combined->GetBuffer());
  for (size_t i = 0; i < out.size(); ++i) out[i] = To16(samples[i]);
  combined->Release();
  bool ok = Write(WritePngGray16("zqdemo-shot0.png", shot0.data(), width, height, width * 2), "zqdemo-shot0.png");
  ok = Write(WritePngGray16("zqdemo-3x3.png", out.data(), width, height, width * 2), "zqdemo-3x3.png") && ok;
  return ok;
}

bool Shift3CCD(TINDREL::IImgCombineService* service, IQelImageContainer* shots) {
  std::vector<uint16_t> bayer(size_t{kBayerWidth} * kBayerHeight);
  for (uint32_t s = 0; s < 4; ++s) {
    IQelImage* shot = NewRaw(kBayerWidth, kBayerHeight);
    if (shot == nullptr) return false;
    // Shot s is moved by s % 2 pixels along the row and s / 2 rows: its pixel (y, x) sees the
    // scene at (y + s / 2, x + s % 2) through the colour filter of (y, x).
    auto* samples = static_cast<uint16_t*>(shot->GetBuffer());
    for (uint32_t y = 0; y < kBayerHeight; ++y) {
      for (uint32_t x = 0; x < kBayerWidth; ++x) {
        double rgb[3];
        ColourScene(x + s % 2, y + s / 2, rgb);
        const int filter = (y % 2) + (x % 2);  // R G / G B: 0 red, 1 green, 2 blue
        samples[y * kBayerWidth + x] = static_cast<uint16_t>(rgb[filter] * kSampleMax);
      }
    }
    if (s == 0) {
      for (size_t i = 0; i < bayer.size(); ++i) bayer[i] = To16(samples[i]);
    }
    shots->Add(shot);
    shot->Release();
  }
  std::printf("combine: four Bayer shots of %u x %u\n", kBayerWidth, kBayerHeight);
  IQelImage* planes = RunCommand<TINDREL::IShift3CCDImageConvertCmd>(service, TINDREL::IID_IShift3CCDImageConvertCmd,
                                                                     shots, "shift-3CCD conversion");
  if (planes == nullptr) return false;
  const size_t planeSize = size_t{kBayerWidth} * kBayerHeight;
  const auto* samples = static_cast<const uint16_t*>(planes->GetBuffer());
  std::vector<uint16_t> rgb(3 * planeSize);
  for (size_t i = 0; i < planeSize; ++i) {
    for (size_t p = 0; p < 3; ++p) rgb[3 * i + p] = To16(samples[p * planeSize + i]);
  }
  planes->Release();
  const int32_t width = kBayerWidth, height = kBayerHeight;
  bool ok = Write(WritePngGray16("zqdemo-bayer.png", bayer.data(), width, height, width * 2), "zqdemo-bayer.png");
  ok = Write(WritePngRgb48("zqdemo-3ccd.png", rgb.data(), width, height, width * 6), "zqdemo-3ccd.png") && ok;
  return ok;
}

int RunCombineDemo(const DemoArguments&) {
  const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&CAM_InitializeSDK));
  const std::string path = folder + QelModuleFileName("Tindrel");
  zq::platform::DynamicLibrary module;
  if (!module.Open(path)) {
    std::printf("combine: cannot load %s: %s\n", path.c_str(), module.LastError().c_str());
    return 1;
  }
  auto factory =
      reinterpret_cast<PFN_CreateImgCombineServiceInstance>(module.Symbol("CreateImgCombineServiceInstance"));
  if (factory == nullptr) {
    std::printf("combine: %s has no factory\n", path.c_str());
    return 1;
  }
  std::printf("combine: loaded %s\n", path.c_str());
  TINDREL::IImgCombineService* service = nullptr;
  IQelImageContainer* shots = nullptr;
  bool ok = SUCCEEDED(factory(&service, nullptr, nullptr)) && SUCCEEDED(QelCreateImageContainer(&shots));
  ok = ok && Combine3x3(service, shots);
  ok = ok && Shift3CCD(service, shots);
  if (shots != nullptr) shots->Release();
  if (service != nullptr) service->Release();
  return ok ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("combine", "",
                "3x3 combination of nine sub-pixel shots and shift-3CCD conversion of four Bayer shots through the "
                "module loaded from the driver's folder",
                45, 0, 0, &RunCombineDemo);
