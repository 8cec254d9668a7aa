// Part of the example: halation rejection (dynamic-range correction) through the halation module
// loaded at run time from the driver library's folder and bound by its factory's name. The still
// is treated as the raw-processing manager treats one: the level's tone curve is fetched from the
// regular command (the 8-bit set for 8-bit pictures, the 14-bit set for deeper ones) and written,
// with strength and saturation, into a clone of a raw block's parameter object attached to the
// picture; then SetParam, Execute and GetOutput.
//   zqdemo halation                       a synthetic dark room with a bright window, 14 bits,
//                                         written to zqdemo-halation-before.png and, corrected,
//                                         to zqdemo-halation.png
//   zqdemo halation IN.png OUT.png [LEVEL] any picture (16-bit files stay 16-bit), level 0 ... 100
// Prints the mean brightness of the darkest and the brightest tenth of the pixels before and after.
// Threads: the main thread only (the module's loops use their own worker threads inside Execute).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr const char* kTourPicture = "zqdemo-halation.png";
constexpr const char* kTourOriginal = "zqdemo-halation-before.png";
constexpr int32_t kStrength = 40;
constexpr int32_t kSaturation = 64;

// A B, G, R picture of width x height in 8 bits (8-bit container) or 16 (16-bit container).
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bits = 8;
  std::vector<uint16_t> samples;  // B, G, R
};

// Dark room, bright window with a lamp, a floor gradient and some texture, in 14 bits.
Picture SyntheticRoom() {
  Picture picture{960, 640, 14, {}};
  picture.samples.resize(size_t{960} * 640 * 3);
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      const bool window = x > 560 && x < 880 && y > 80 && y < 360;
      const bool frame = window && ((x - 560) % 160 < 6 || (y - 80) % 140 < 6);
      const int lamp = std::max(0, 4000 - ((x - 200) * (x - 200) + (y - 200) * (y - 200)) / 4);
      const int floor = y > 420 ? (y - 420) * 6 + (x % 64 < 32 ? 150 : 0) : 0;
      for (int c = 0; c < 3; ++c) {
        int value = 1100 + ((x * 7 + y * 3 + c * 11) % 23) * 12 + floor + lamp * (c == 2 ? 3 : 2) / 2;
        if (window) value = frame ? 900 : 15000 - c * 600 - (y - 80) * 4;
        picture.samples[(size_t{static_cast<uint32_t>(y)} * picture.width + x) * 3 + c] =
            static_cast<uint16_t>(std::clamp(value, 0, 16383));
      }
    }
  }
  return picture;
}

// Brightness of each pixel: (R + 2 G + B) / 4 scaled to 0 ... 255.
std::vector<double> Brightness(const uint16_t* bgr, size_t pixels, uint32_t bits) {
  std::vector<double> values(pixels);
  const double scale = 255.0 / ((1u << bits) - 1);
  for (size_t i = 0; i < pixels; ++i) values[i] = (bgr[3 * i] + 2.0 * bgr[3 * i + 1] + bgr[3 * i + 2]) / 4 * scale;
  return values;
}

// Mean before and after over the darkest and the brightest tenth (as they were before).
void PrintTenths(const std::vector<double>& before, const std::vector<double>& after) {
  std::vector<size_t> order(before.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before[a] < before[b]; });
  const size_t tenth = std::max<size_t>(1, order.size() / 10);
  const auto mean = [&](const std::vector<double>& values, size_t from) {
    double sum = 0;
    for (size_t i = from; i < from + tenth; ++i) sum += values[order[i]];
    return sum / tenth;
  };
  std::printf("halation: darkest tenth %.1f -> %.1f, brightest tenth %.1f -> %.1f (0 ... 255)\n", mean(before, 0),
              mean(after, 0), mean(before, order.size() - tenth), mean(after, order.size() - tenth));
}

// Writes the level's curve, strength and saturation into a clone of a raw block's parameter
// object and attaches the clone to image.
HRESULT AttachSettings(PAVVICK::IHalationRejectionCmd* command, IQelImage* image, int32_t level) {
  int32_t curve[PAVVICK::kCurveTableValues] = {};
  HRESULT hr = image->GetEffectiveBitPerCh() == 8 ? command->GetCurveTable8bit(level, curve)
                                                  : command->GetCurveTable14bit(level, curve);
  if (FAILED(hr)) return hr;
  SyntheticRawSpec spec;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  IQelImageParam* blockParam = nullptr;
  hr = QelGetImageParam(&blockParam, block.data(), block.size());
  if (FAILED(hr)) return hr;
  IQelImageParam* clone = nullptr;
  hr = blockParam->Clone(&clone);
  blockParam->Release();
  if (FAILED(hr)) return hr;
  void* face = nullptr;
  hr = clone->QueryInterface(Lumbrel::IID_IQelZQImageParam, &face);
  auto* param = static_cast<Lumbrel::IQelZQImageParam*>(face);
  const int16_t contrast[2] = {200, 1};
  if (SUCCEEDED(hr)) hr = param->SetContrastMode(contrast);
  if (SUCCEEDED(hr)) hr = param->SetStrength(kStrength);
  if (SUCCEEDED(hr)) hr = param->SetSaturation(kSaturation);
  for (int part = 0; part < 3 && SUCCEEDED(hr); ++part) {
    void* created = nullptr;
    hr = QelCreateArray(IID_IQelArrayUInt, &created);
    if (FAILED(hr)) break;
    auto* values = static_cast<IQelArray<uint32_t>*>(created);
    hr = values->Allocate(15);
    if (SUCCEEDED(hr)) {
      for (int k = 0; k < 15; ++k) values->GetPointer()[k] = static_cast<uint32_t>(curve[15 * part + k]);
      hr = part == 0   ? param->SetAsymmetryIn(values)
           : part == 1 ? param->SetAsymmetrySlp(values)
                       : param->SetAsymmetryOut(values);
    }
    values->Release();
  }
  if (SUCCEEDED(hr)) image->SetAttachment(clone);
  if (param != nullptr) param->Release();
  clone->Release();
  return hr;
}

// Corrects picture in place through the module; returns 0 on success.
int Correct(Picture& picture, int32_t level) {
  const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&CAM_InitializeSDK));
  const std::string path = folder + QelModuleFileName("Pavvick");
  zq::platform::DynamicLibrary module;
  if (!module.Open(path)) {
    std::printf("halation: cannot load %s: %s\n", path.c_str(), module.LastError().c_str());
    return 1;
  }
  auto factory = reinterpret_cast<PFN_CreateHalationRejectionServiceInstance>(
      module.Symbol("CreateHalationRejectionServiceInstance"));
  if (factory == nullptr) {
    std::printf("halation: %s has no factory\n", path.c_str());
    return 1;
  }
  std::printf("halation: loaded %s\n", path.c_str());

  const uint32_t container = picture.bits == 8 ? 8 : 16;
  IQelImage* image = nullptr;
  IQelImage* output = nullptr;
  PAVVICK::IHalationRejectionService* service = nullptr;
  PAVVICK::IHalationRejectionCmd* command = nullptr;
  HRESULT hr = QelCreateImage(&image, QEL_SIGNAL_BGR, static_cast<uint32_t>(picture.width),
                              static_cast<uint32_t>(picture.height), container, 3, picture.bits);
  const size_t samples = picture.samples.size();
  if (SUCCEEDED(hr)) {
    if (container == 8) {
      auto* bytes = static_cast<uint8_t*>(image->GetBuffer());
      for (size_t i = 0; i < samples; ++i) bytes[i] = static_cast<uint8_t>(picture.samples[i]);
    } else {
      std::copy(picture.samples.begin(), picture.samples.end(), static_cast<uint16_t*>(image->GetBuffer()));
    }
    hr = factory(&service, "zqdemo", nullptr);
  }
  void* created = nullptr;
  if (SUCCEEDED(hr)) hr = service->CreateCmdInstance(PAVVICK::IID_IHalationRejectionCmd, &created);
  command = static_cast<PAVVICK::IHalationRejectionCmd*>(created);
  if (SUCCEEDED(hr)) hr = AttachSettings(command, image, level);
  if (SUCCEEDED(hr)) hr = command->SetParam(image);
  const auto start = std::chrono::steady_clock::now();
  if (SUCCEEDED(hr)) hr = command->Execute();
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (SUCCEEDED(hr)) hr = command->GetOutput(&output);
  int status = 1;
  if (SUCCEEDED(hr)) {
    std::printf("halation: level %d, strength %d, saturation %d on %d x %d pixels of %u bits in %.1f ms\n", level,
                kStrength, kSaturation, picture.width, picture.height, picture.bits, milliseconds);
    const std::vector<double> before = Brightness(picture.samples.data(), samples / 3, picture.bits);
    if (output->GetBitPerCh() == 8) {
      const auto* bytes = static_cast<const uint8_t*>(output->GetBuffer());
      for (size_t i = 0; i < samples; ++i) picture.samples[i] = bytes[i];
    } else {
      const auto* words = static_cast<const uint16_t*>(output->GetBuffer());
      std::copy(words, words + samples, picture.samples.begin());
    }
    PrintTenths(before, Brightness(picture.samples.data(), samples / 3, picture.bits));
    status = 0;
  } else {
    std::printf("halation: failed (0x%08X)\n", static_cast<unsigned>(hr));
  }
  if (output != nullptr) output->Release();
  if (command != nullptr) command->Release();
  if (service != nullptr) service->Release();
  if (image != nullptr) image->Release();
  return status;
}

// Writes picture as an 8-bit or 16-bit colour PNG.
int Write(const Picture& picture, const char* path) {
  std::string error;
  if (picture.bits == 8) {
    std::vector<uint8_t> bytes(picture.samples.begin(), picture.samples.end());
    error = WritePngBgr24(path, bytes.data(), picture.width, picture.height, picture.width * 3);
  } else {
    // R, G, B scaled to the whole 16-bit range.
    std::vector<uint16_t> rgb(picture.samples.size());
    const uint32_t shift = 16 - picture.bits;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      rgb[i] = static_cast<uint16_t>(picture.samples[i + 2] << shift);
      rgb[i + 1] = static_cast<uint16_t>(picture.samples[i + 1] << shift);
      rgb[i + 2] = static_cast<uint16_t>(picture.samples[i] << shift);
    }
    error = WritePngRgb48(path, rgb.data(), picture.width, picture.height, picture.width * 6);
  }
  if (!error.empty()) {
    std::printf("halation: %s: %s\n", path, error.c_str());
    return 1;
  }
  std::printf("halation: wrote %s\n", path);
  return 0;
}

// Reads a PNG: 16-bit files as 16 bits, others as 8.
bool Read(const char* path, Picture& picture) {
  std::vector<uint16_t> rgb;
  int32_t sourceBits = 0;
  std::string error = ReadPngRgb48(path, rgb, picture.width, picture.height, sourceBits);
  if (error.empty() && sourceBits == 16) {
    picture.bits = 16;
    picture.samples.resize(rgb.size());
    for (size_t i = 0; i < rgb.size(); i += 3) {
      picture.samples[i] = rgb[i + 2];
      picture.samples[i + 1] = rgb[i + 1];
      picture.samples[i + 2] = rgb[i];
    }
    return true;
  }
  std::vector<uint8_t> bgr;
  if (error.empty()) error = ReadPngBgr24(path, bgr, picture.width, picture.height);
  if (!error.empty()) {
    std::printf("halation: %s: %s\n", path, error.c_str());
    return false;
  }
  picture.bits = 8;
  picture.samples.assign(bgr.begin(), bgr.end());
  return true;
}

int RunHalationDemo(const DemoArguments& arguments) {
  if (arguments.empty()) {
    Picture room = SyntheticRoom();
    if (Write(room, kTourOriginal) != 0) return 1;
    if (Correct(room, 50) != 0) return 1;
    return Write(room, kTourPicture);
  }
  if (arguments.size() < 2) {
    std::printf("halation: give IN.png OUT.png [LEVEL], or nothing for the synthetic room\n");
    return 2;
  }
  const int32_t level = arguments.size() > 2 ? std::atoi(arguments[2].c_str()) : 50;
  if (level < 0 || level > 100 || level % 10 != 0) {
    std::printf("halation: the level is 0, 10, ..., 100\n");
    return 2;
  }
  Picture picture;
  if (!Read(arguments[0].c_str(), picture)) return 1;
  if (picture.width < 121 || picture.height < 91 || picture.width > 10000 || picture.height > 10000) {
    std::printf("halation: the picture must be 121 x 91 to 10000 x 10000 pixels\n");
    return 1;
  }
  if (Correct(picture, level) != 0) return 1;
  return Write(picture, arguments[1].c_str());
}

}  // namespace

ZQ_DEMO_COMMAND("halation", "[IN.png OUT.png [LEVEL]]",
                "halation rejection of a dark room with a bright window (or of any picture) through the "
                "halation module loaded from the driver's folder",
                46, 0, 3, &RunHalationDemo);
