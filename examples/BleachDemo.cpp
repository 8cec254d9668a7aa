// Part of the example: the bleach-correction module, loaded at run time from the driver
// library's folder and bound by its factory's name, as the driver's raw-processing manager binds
// the image-processing modules. Four synthetic raw shots whose brightness falls from shot to shot
// are corrected, and their means are printed before and after.
// Threads: the main thread only (the module's loops use their own worker threads inside Execute).
#include <atomic>
#include <cstdio>
#include <string>

#include "DemoCommands.h"
#include "driver/CamApi.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

namespace {

constexpr uint32_t kShotWidth = 320;
constexpr uint32_t kShotHeight = 240;
constexpr int kShots = 4;

// Stands in for the parameter object that the image-parameter library attaches to every raw
// shot: the bleach correction hands each corrected shot a clone of its shot's object.
class DemoShotParam final : public IQelImageParam {
 public:
  explicit DemoShotParam(int shot) : shot_(shot) {}
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override {
    const uint32_t now = --count_;
    if (now == 0) delete this;
    return now;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (iid != IID_QelModuleImageParam) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IQelImageParam*>(this);
    return S_OK;
  }
  HRESULT Clone(IQelImageParam** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = new DemoShotParam(shot_);
    return S_OK;
  }
  const IID* GetInterfaceId() override { return &IID_QelModuleImageParam; }
  int Shot() const { return shot_; }

 private:
  ~DemoShotParam() = default;
  int shot_;
  std::atomic<uint32_t> count_{1};
};

int ShotOf(IQelImage* image) {
  void* out = nullptr;
  if (FAILED(image->QueryAttachment(IID_QelModuleImageParam, &out))) return -1;
  auto* param = static_cast<DemoShotParam*>(static_cast<IQelImageParam*>(out));
  const int shot = param->Shot();
  param->Release();
  return shot;
}

double MeanOf(IQelImage* image) {
  const auto* samples = static_cast<const uint16_t*>(image->GetBuffer());
  const size_t count = size_t{image->GetWidth()} * image->GetHeight();
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += samples[i];
  return sum / static_cast<double>(count);
}

// A 14-bit raw shot: a diagonal ramp with a grain pattern, dimmed by fade.
IQelImage* MakeShot(int shot, double fade) {
  IQelImage* image = nullptr;
  if (FAILED(QelCreateImage(&image, QEL_SIGNAL_RAW, kShotWidth, kShotHeight, 16, 1, 14))) return nullptr;
  auto* samples = static_cast<uint16_t*>(image->GetBuffer());
  for (uint32_t y = 0; y < kShotHeight; ++y) {
    for (uint32_t x = 0; x < kShotWidth; ++x) {
      const double level = 2000.0 + 20.0 * (x + y) + ((x * 7 + y * 13) % 11) * 40.0;
      samples[y * kShotWidth + x] = static_cast<uint16_t>(level * fade);
    }
  }
  auto* param = new DemoShotParam(shot);
  image->SetAttachment(param);
  param->Release();
  return image;
}

// Reports the command's progress; keeps the reference OnComplete hands over for one Release.
class BleachSink final : public IQelEventSink<WESSORN::IBleachCorrectionCmd> {
 public:
  int OnProgress(uint32_t done, uint32_t total) override {
    std::printf("bleach: corrected shot %u of %u\n", done, total);
    return 1;
  }
  void OnComplete(HRESULT result, WESSORN::IBleachCorrectionCmd* command) override {
    std::printf("bleach: complete (0x%08X)\n", static_cast<unsigned>(result));
    if (command != nullptr) command->Release();
  }
};

int RunBleachDemo(const DemoArguments&) {
  const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&CAM_InitializeSDK));
  const std::string path = folder + QelModuleFileName("Wessorn");
  zq::platform::DynamicLibrary module;
  if (!module.Open(path)) {
    std::printf("bleach: cannot load %s: %s\n", path.c_str(), module.LastError().c_str());
    return 1;
  }
  auto factory = reinterpret_cast<PFN_CreateBleachCorrectionServiceInstance>(
      module.Symbol("CreateBleachCorrectionServiceInstance"));
  if (factory == nullptr) {
    std::printf("bleach: %s has no factory\n", path.c_str());
    return 1;
  }
  std::printf("bleach: loaded %s\n", path.c_str());

  int status = 1;
  WESSORN::IBleachCorrectionService* service = nullptr;
  WESSORN::IBleachCorrectionCmd* command = nullptr;
  IQelImageContainer* shots = nullptr;
  IQelImageContainer* corrected = nullptr;
  BleachSink sink;
  void* created = nullptr;
  HRESULT hr = factory(&service, nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = service->CreateCmdInstance(WESSORN::IID_IBleachCorrectionCmd, &created);
  command = static_cast<WESSORN::IBleachCorrectionCmd*>(created);
  if (SUCCEEDED(hr)) hr = QelCreateImageContainer(&shots);
  for (int i = 0; SUCCEEDED(hr) && i < kShots; ++i) {
    IQelImage* shot = MakeShot(i + 1, 1.0 - 0.15 * i);  // each shot 15 % dimmer than the first
    if (shot == nullptr) {
      hr = E_OUTOFMEMORY;
      break;
    }
    shots->Add(shot);
    shot->Release();
  }
  if (SUCCEEDED(hr)) {
    command->SetEventSink(&sink);
    hr = command->SetParam(shots, 0, 0);
  }
  if (SUCCEEDED(hr)) hr = command->Execute();
  if (SUCCEEDED(hr)) hr = command->GetResult(&corrected);
  if (SUCCEEDED(hr)) {
    std::printf("bleach: shot   mean before   mean after\n");
    for (uint32_t i = 0; i < corrected->GetCount(); ++i) {
      IQelImage* after = corrected->PeekAt(i);
      std::printf("bleach: %4d   %11.1f   %10.1f\n", ShotOf(after), MeanOf(shots->PeekAt(i)), MeanOf(after));
    }
    status = 0;
  } else {
    std::printf("bleach: correction failed (0x%08X)\n", static_cast<unsigned>(hr));
  }
  if (corrected != nullptr) corrected->Release();
  if (shots != nullptr) shots->Release();
  if (command != nullptr) command->Release();
  if (service != nullptr) service->Release();
  return status;
}

}  // namespace

ZQ_DEMO_COMMAND("bleach", "",
                "bleach correction of four fading raw shots through the module loaded from the driver's folder", 40, 0,
                0, &RunBleachDemo);
