// Part of the example: the noise-reduction module, loaded at run time from the driver library's
// folder and bound by its factory's name, as the driver's raw-processing manager binds it.
// - In the tour: the camera's still (zqdemo-ZQ10-still.png when the camera step wrote it, else a
//   generated scene) becomes a clean 14-bit B, G, R image; Gaussian noise from a fixed seed is
//   added, and the regular command runs with a clone of a raw block's parameter object attached
//   (no EEPROM words: the built-in defaults). Writes zqdemo-noisy.png and zqdemo-nr.png and
//   prints the PSNR against the clean picture before and after.
// - `nr IN.png OUT.png [PARAMS]`: any picture as 8-bit B, G, R; without PARAMS the regular command
//   with the built-in defaults, with PARAMS the custom command on that parameter file (a setting
//   file in the temporary folder lists it; examples/nr-default.txt holds the defaults).
// Threads: the main thread only (the module's loops use their own worker threads inside Execute).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "DemoCommands.h"
#include "PngFile.h"
#include "SyntheticRaw.h"
#include "driver/CamApi.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

namespace {

constexpr const char* kStillPicture = "zqdemo-ZQ10-still.png";
constexpr const char* kNoisyPicture = "zqdemo-noisy.png";
constexpr const char* kReducedPicture = "zqdemo-nr.png";
constexpr uint32_t kSceneWidth = 800;
constexpr uint32_t kSceneHeight = 600;
constexpr int kBits = 14;
constexpr int kTop = (1 << kBits) - 1;
constexpr double kNoiseSigma = 400.0;  // of 16383
constexpr uint32_t kNoiseSeed = 20261213;

// The module's factory, bound from the driver's folder.
struct NoiseModule {
  zq::platform::DynamicLibrary library;
  PFN_CreateNoiseReductionServiceInstance factory = nullptr;
  bool Load() {
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&CAM_InitializeSDK));
    const std::string path = folder + QelModuleFileName("Nostrid");
    if (!library.Open(path)) {
      std::printf("nr: cannot load %s: %s\n", path.c_str(), library.LastError().c_str());
      return false;
    }
    factory = reinterpret_cast<PFN_CreateNoiseReductionServiceInstance>(
        library.Symbol("CreateNoiseReductionServiceInstance"));
    if (factory == nullptr) std::printf("nr: no factory in %s\n", path.c_str());
    return factory != nullptr;
  }
};

// Attaches a clone of the parameter object of a raw block of the example's writer: without
// EEPROM words it answers the built-in noise-reduction defaults.
bool AttachDefaultParameters(IQelImage* image) {
  SyntheticRawSpec spec;
  spec.width = 16;
  spec.height = 8;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  IQelImageParam* param = nullptr;
  if (FAILED(QelGetImageParam(&param, block.data(), block.size()))) return false;
  IQelImageParam* clone = nullptr;
  const bool cloned = SUCCEEDED(param->Clone(&clone)) && clone != nullptr;
  param->Release();
  if (!cloned) return false;
  image->SetAttachment(clone);
  clone->Release();
  return true;
}

// Sets the input, runs the regular command and hands its output over (one reference).
IQelImage* RunRegular(NOSTRID::INoiseReductionService* service, IQelImage* input, double* milliseconds) {
  void* made = nullptr;
  if (FAILED(service->CreateCmdInstance(NOSTRID::IID_INoiseReductionCmd, &made))) return nullptr;
  auto* command = static_cast<NOSTRID::INoiseReductionCmd*>(made);
  IQelImage* output = nullptr;
  const auto start = std::chrono::steady_clock::now();
  HRESULT hr = command->SetParam(input);
  if (SUCCEEDED(hr)) hr = command->Execute();
  *milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (SUCCEEDED(hr)) hr = command->GetOutput(&output);
  if (FAILED(hr)) std::printf("nr: the command failed (0x%08X)\n", static_cast<unsigned>(hr));
  command->Release();
  return output;
}

// The clean picture as 14-bit R, G, B samples: the camera's still, or a generated scene.
std::vector<uint16_t> CleanPicture(int32_t& width, int32_t& height) {
  std::vector<uint16_t> rgb;
  int32_t bits = 0;
  if (ReadPngRgb48(kStillPicture, rgb, width, height, bits).empty()) {
    std::printf("nr: the clean picture is %s (%d x %d)\n", kStillPicture, width, height);
    for (uint16_t& v : rgb) v = static_cast<uint16_t>(v >> (16 - kBits));
    return rgb;
  }
  width = kSceneWidth, height = kSceneHeight;
  rgb.resize(size_t{kSceneWidth} * kSceneHeight * 3);
  for (uint32_t y = 0; y < kSceneHeight; ++y) {
    for (uint32_t x = 0; x < kSceneWidth; ++x) {
      const double u = static_cast<double>(x) / kSceneWidth, v = static_cast<double>(y) / kSceneHeight;
      const double rings = 0.5 + 0.5 * std::cos(40.0 * std::hypot(u - 0.3, v - 0.5));
      const double bars = (x / 40 + y / 40) % 2 ? 0.8 : 0.3;
      const double level[3] = {u < 0.6 ? rings : bars, 0.2 + 0.6 * v, u < 0.6 ? 1.0 - rings : 0.5 * bars};
      for (int c = 0; c < 3; ++c) rgb[(size_t{y} * kSceneWidth + x) * 3 + c] = static_cast<uint16_t>(level[c] * kTop);
    }
  }
  std::printf("nr: the clean picture is a generated scene (%u x %u)\n", kSceneWidth, kSceneHeight);
  return rgb;
}

double Psnr(const std::vector<uint16_t>& clean, const uint16_t* other, double peak) {
  double sum = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    const double d = static_cast<double>(clean[i]) - other[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(clean.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(peak * peak / mse);
}

// 14-bit B, G, R samples as a 16-bit R, G, B picture.
bool WritePicture(const char* path, const uint16_t* bgr, int32_t width, int32_t height) {
  std::vector<uint16_t> rgb(size_t(width) * height * 3);
  for (size_t p = 0; p < rgb.size(); p += 3) {
    for (int c = 0; c < 3; ++c) rgb[p + c] = static_cast<uint16_t>(std::min<int>(bgr[p + 2 - c], kTop) << (16 - kBits));
  }
  const std::string error = WritePngRgb48(path, rgb.data(), width, height, width * 6);
  if (!error.empty()) {
    std::printf("nr: cannot write %s: %s\n", path, error.c_str());
    return false;
  }
  std::printf("nr: wrote %s\n", path);
  return true;
}

int RunTour() {
  NoiseModule module;
  if (!module.Load()) return 1;
  NOSTRID::INoiseReductionService* service = nullptr;
  if (FAILED(module.factory(&service, nullptr, nullptr))) return 1;
  int32_t width = 0, height = 0;
  const std::vector<uint16_t> rgb = CleanPicture(width, height);
  std::vector<uint16_t> clean(rgb.size());  // B, G, R
  for (size_t p = 0; p < rgb.size(); p += 3)
    for (int c = 0; c < 3; ++c) clean[p + c] = rgb[p + 2 - c];
  IQelImage* noisy = nullptr;
  int status = 1;
  if (SUCCEEDED(QelCreateImage(&noisy, QEL_SIGNAL_BGR, width, height, 16, 3, kBits)) &&
      AttachDefaultParameters(noisy)) {
    auto* samples = static_cast<uint16_t*>(noisy->GetBuffer());
    std::mt19937 rng(kNoiseSeed);
    std::normal_distribution<double> noise(0.0, kNoiseSigma);
    for (size_t i = 0; i < clean.size(); ++i)
      samples[i] = static_cast<uint16_t>(std::clamp(std::lround(clean[i] + noise(rng)), 0L, static_cast<long>(kTop)));
    double milliseconds = 0;
    IQelImage* reduced = RunRegular(service, noisy, &milliseconds);
    if (reduced != nullptr) {
      const auto* out = static_cast<const uint16_t*>(reduced->GetBuffer());
      std::printf(
          "nr: Gaussian noise of sigma %.0f (seed %u) on %d x %d 14-bit B, G, R; regular command with the "
          "built-in defaults in %.0f ms\n",
          kNoiseSigma, kNoiseSeed, width, height, milliseconds);
      std::printf("nr: PSNR against the clean picture: noisy %.2f dB, noise-reduced %.2f dB\n",
                  Psnr(clean, samples, kTop), Psnr(clean, out, kTop));
      const bool ok =
          WritePicture(kNoisyPicture, samples, width, height) & WritePicture(kReducedPicture, out, width, height);
      status = ok ? 0 : 1;
      reduced->Release();
    }
  }
  if (noisy != nullptr) noisy->Release();
  service->Release();
  return status;
}

// Runs the custom command of a parameter file on input into output; S_OK or the failure.
HRESULT RunCustom(NoiseModule& module, const std::string& parameterFile, IQelImage* input, IQelImage* output) {
  const std::string setting = zq::platform::TempFolder() + "zqdemo-nr-setting.ini";
  std::ofstream(setting) << "[NoiseReductionCmdParameterFile]\nTotalCount=1\nFileName1="
                         << zq::platform::AbsolutePath(parameterFile) << "\n";
  NOSTRID::INoiseReductionService* service = nullptr;
  HRESULT hr = module.factory(&service, "zqdemo", setting.c_str());
  if (FAILED(hr)) {
    std::printf("nr: the parameter file %s cannot be loaded (0x%08X)\n", parameterFile.c_str(),
                static_cast<unsigned>(hr));
    std::remove(setting.c_str());
    return hr;
  }
  void* made = nullptr;
  hr = service->CreateCmdInstance(NOSTRID::IID_ICustomNoiseReductionCmd, &made);
  if (SUCCEEDED(hr)) {
    auto* command = static_cast<NOSTRID::ICustomNoiseReductionCmd*>(made);
    hr = command->SetParam(input, output, 1);
    if (SUCCEEDED(hr)) hr = command->Execute();
    command->Release();
  }
  service->Release();
  std::remove(setting.c_str());
  return hr;
}

int RunPicture(const DemoArguments& arguments) {
  NoiseModule module;
  if (!module.Load()) return 1;
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  const std::string error = ReadPngBgr24(arguments[0].c_str(), pixels, width, height);
  if (!error.empty()) {
    std::printf("nr: cannot read %s: %s\n", arguments[0].c_str(), error.c_str());
    return 1;
  }
  IQelImage* input = nullptr;
  if (FAILED(QelCreateImage(&input, QEL_SIGNAL_BGR, width, height, 8, 3, 8))) return 1;
  std::copy(pixels.begin(), pixels.end(), static_cast<uint8_t*>(input->GetBuffer()));
  IQelImage* output = nullptr;
  const auto start = std::chrono::steady_clock::now();
  if (arguments.size() > 2) {
    if (SUCCEEDED(QelCreateImage(&output, QEL_SIGNAL_BGR, width, height, 8, 3, 8))) {
      const HRESULT hr = RunCustom(module, arguments[2], input, output);
      if (FAILED(hr)) {
        std::printf("nr: the custom command failed (0x%08X)\n", static_cast<unsigned>(hr));
        output->Release();
        output = nullptr;
      }
    }
  } else {
    NOSTRID::INoiseReductionService* service = nullptr;
    double milliseconds = 0;
    if (SUCCEEDED(module.factory(&service, nullptr, nullptr))) {
      if (AttachDefaultParameters(input)) output = RunRegular(service, input, &milliseconds);
      service->Release();
    }
  }
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  int status = 1;
  if (output != nullptr) {
    std::printf("nr: %s (%d x %d) with %s in %.0f ms\n", arguments[0].c_str(), width, height,
                arguments.size() > 2 ? arguments[2].c_str() : "the built-in defaults", milliseconds);
    const std::string written = WritePngBgr24(arguments[1].c_str(), static_cast<const uint8_t*>(output->GetBuffer()),
                                              width, height, static_cast<int32_t>(output->GetLineBytes()));
    if (written.empty()) {
      std::printf("nr: wrote %s\n", arguments[1].c_str());
      status = 0;
    } else {
      std::printf("nr: cannot write %s: %s\n", arguments[1].c_str(), written.c_str());
    }
    output->Release();
  }
  input->Release();
  return status;
}

int RunNoiseReductionDemo(const DemoArguments& arguments) {
  if (arguments.size() == 1) {
    std::printf("nr: give IN.png and OUT.png (and a parameter file when wanted)\n");
    return 2;
  }
  return arguments.empty() ? RunTour() : RunPicture(arguments);
}

}  // namespace

ZQ_DEMO_COMMAND("nr", "[IN.png OUT.png [PARAMS]]",
                "noise reduction through the module loaded from the driver's folder: the still with added noise, "
                "or any picture (PARAMS: a parameter file such as examples/nr-default.txt)",
                47, 0, 3, &RunNoiseReductionDemo);
