// Part of the example: the raw-development module. The synthetic frame of raw development (colour
// bars, a grey ramp, a zone plate and fine lines under a Bayer mosaic, 1688 x 1248, 14 bits) is
// written as a raw still-image block, the layout of the driver's raw dumps, to "zqdemo-raw.raw";
// the file is read back and turned into an image with QelGetImage, developed by the module's
// IRawDevelopCmd (mode 1, 8 bits) loaded from the driver's folder while an event sink prints each
// step, and the result is written to "zqdemo-developed.png". `zqdemo develop IN.raw OUT.png`
// develops any raw still-image block the same way, such as the driver's "CaptureSIA_...raw" dumps.
// Threads: the main thread (the module's loops run inside Execute).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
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

constexpr const char* kRawFile = "zqdemo-raw.raw";
constexpr const char* kDevelopedFile = "zqdemo-developed.png";

// Prints the development's steps as the module reports them.
class StepPrinter final : public IQelEventSink<KEDDRIN::IRawDevelopCmd> {
 public:
  int OnProgress(uint32_t done, uint32_t total) override {
    std::printf("develop:   step %2u of %u\n", done, total);
    return 1;
  }
  void OnComplete(HRESULT result, KEDDRIN::IRawDevelopCmd* command) override {
    std::printf("develop:   complete (0x%08X)\n", static_cast<unsigned>(result));
    command->Release();  // the reference the command handed over
  }
};

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

template <class T>
struct Held {
  T* object = nullptr;
  ~Held() {
    if (object != nullptr) object->Release();
  }
};

// Develops the raw block in the file at in into an 8-bit B, G, R PNG at out.
bool DevelopFile(const std::string& in, const std::string& out) {
  std::vector<uint8_t> block;
  if (!ReadFile(in, &block)) {
    std::printf("develop: cannot read %s\n", in.c_str());
    return false;
  }
  Held<IQelImage> raw;
  HRESULT hr = QelGetImage(&raw.object, block.data(), block.size());
  if (FAILED(hr)) {
    std::printf("develop: %s is not a raw still-image block (0x%08X)\n", in.c_str(), static_cast<unsigned>(hr));
    return false;
  }
  std::printf("develop: %s: %u x %u raw samples\n", in.c_str(), raw.object->GetWidth(), raw.object->GetHeight());

  const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&CAM_InitializeSDK));
  const std::string path = folder + QelModuleFileName("Keddrin");
  zq::platform::DynamicLibrary module;
  if (!module.Open(path)) {
    std::printf("develop: cannot load %s: %s\n", path.c_str(), module.LastError().c_str());
    return false;
  }
  auto factory = reinterpret_cast<PFN_CRawDevelopService_CreateServiceInstance>(
      module.Symbol("CRawDevelopService_CreateServiceInstance"));
  if (factory == nullptr) {
    std::printf("develop: %s has no factory\n", path.c_str());
    return false;
  }
  std::printf("develop: loaded %s\n", path.c_str());
  Held<KEDDRIN::IRawDevelopService> service;
  hr = factory(&service.object, nullptr, nullptr);
  Held<KEDDRIN::IRawDevelopCmd> command;
  if (SUCCEEDED(hr)) {
    hr = service.object->CreateCmdInstance(KEDDRIN::IID_IRawDevelopCmd, reinterpret_cast<void**>(&command.object));
  }
  StepPrinter printer;
  if (SUCCEEDED(hr)) {
    command.object->SetEventSink(&printer);
    hr = command.object->SetParam(raw.object);
  }
  if (SUCCEEDED(hr)) hr = command.object->SetMode(1);
  if (SUCCEEDED(hr)) hr = command.object->SetBits(8);
  const auto start = std::chrono::steady_clock::now();
  if (SUCCEEDED(hr)) hr = command.object->Execute();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Held<IQelImage> developed;
  if (SUCCEEDED(hr)) hr = command.object->GetResult(&developed.object);
  if (FAILED(hr)) {
    std::printf("develop: the development failed (0x%08X)\n", static_cast<unsigned>(hr));
    return false;
  }
  const uint32_t width = developed.object->GetWidth();
  const uint32_t height = developed.object->GetHeight();
  std::printf("develop: developed %u x %u in %.2f s\n", width, height, seconds);
  const std::string error = WritePngBgr24(out.c_str(), static_cast<const uint8_t*>(developed.object->GetBuffer()),
                                          static_cast<int32_t>(width), static_cast<int32_t>(height),
                                          static_cast<int32_t>(developed.object->GetLineBytes()));
  if (!error.empty()) {
    std::printf("develop: cannot write %s: %s\n", out.c_str(), error.c_str());
    return false;
  }
  std::printf("develop: wrote %s\n", out.c_str());
  return true;
}

int RunDevelopDemo(const DemoArguments& arguments) {
  if (arguments.size() == 2) return DevelopFile(arguments[0], arguments[1]) ? 0 : 1;
  if (!arguments.empty()) {
    std::printf("develop: give both IN.raw and OUT.png, or nothing\n");
    return 2;
  }
  if (!WriteFile(kRawFile, WriteSyntheticRaw(SyntheticDevelopmentSpec()))) {
    std::printf("develop: cannot write %s\n", kRawFile);
    return 1;
  }
  std::printf("develop: wrote %s (the synthetic frame as a raw still-image block)\n", kRawFile);
  return DevelopFile(kRawFile, kDevelopedFile) ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("develop", "[IN.raw OUT.png]",
                "raw development: a synthetic raw block written to zqdemo-raw.raw, read back and developed by the "
                "module loaded from the driver's folder into zqdemo-developed.png (or IN.raw into OUT.png)",
                48, 0, 2, &RunDevelopDemo);
