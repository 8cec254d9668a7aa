// The bleach-correction stand-in: factory, service and WESSORN::IBleachCorrectionCmd.
//
// The command takes a series of shots of one geometry, each with its parameter object, and
// makes new shots in the same order: clones (samples and a clone of the parameter object) whose
// samples are scaled so that each shot's mean equals the first shot's, rounded and clamped to the
// shots' effective bits. A shot whose mean is 0 is copied unchanged. With the environment
// variable WESSORN_MODE=passthrough the clones keep their samples.
//
// Threads: the command runs on its caller's thread; the sample loops use OpenMP worker threads
// (static schedule, results independent of the thread count).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ipcommon/Plimmet.h"
#include "modules/ModuleFactories.h"
#include "modules/common/ModuleService.h"

namespace {

using namespace qelmodule;

enum class BleachMode { kMatchMeans, kPassThrough };

BleachMode ModeFromEnvironment() {
  const char* mode = std::getenv("WESSORN_MODE");
  return mode != nullptr && std::strcmp(mode, "passthrough") == 0 ? BleachMode::kPassThrough : BleachMode::kMatchMeans;
}

// S_OK when the shots can be corrected together: at least one, all of the first one's signal
// type and geometry, each carrying a parameter object.
HRESULT CheckShots(IQelImageContainer* shots) {
  const uint64_t count = shots->GetCount();
  if (count == 0 || count > std::numeric_limits<uint32_t>::max()) return E_INVALIDARG;
  IQelImage* first = shots->PeekAt(0);
  if (first == nullptr) return E_INVALIDARG;
  for (uint64_t i = 0; i < count; ++i) {
    IQelImage* shot = shots->PeekAt(i);
    if (shot == nullptr || shot->GetSignalType() != first->GetSignalType() || shot->GetWidth() != first->GetWidth() ||
        shot->GetHeight() != first->GetHeight() || shot->GetBitPerCh() != first->GetBitPerCh() ||
        shot->GetChPerPel() != first->GetChPerPel() || shot->GetEffectiveBitPerCh() != first->GetEffectiveBitPerCh() ||
        shot->GetBuffer() == nullptr) {
      return E_INVALIDARG;
    }
    void* parameters = nullptr;
    const HRESULT hr = shot->QueryAttachment(IID_QelModuleImageParam, &parameters);
    if (FAILED(hr) || parameters == nullptr) return E_INVALIDARG;
    static_cast<IQelRefComm*>(parameters)->Release();
  }
  return S_OK;
}

template <class Sample>
double MeanOf(IQelImage* image) {
  const auto* samples = static_cast<const Sample*>(image->GetBuffer());
  const int64_t count = static_cast<int64_t>(image->GetDataSize() / sizeof(Sample));
  uint64_t sum = 0;
#pragma omp parallel for schedule(static) reduction(+ : sum)
  for (int64_t i = 0; i < count; ++i) sum += samples[i];
  return count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
}

template <class Sample>
void Scale(IQelImage* image, double gain, uint64_t maximum) {
  auto* samples = static_cast<Sample*>(image->GetBuffer());
  const int64_t count = static_cast<int64_t>(image->GetDataSize() / sizeof(Sample));
  const double top = static_cast<double>(maximum);
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < count; ++i) {
    const double scaled = std::floor(static_cast<double>(samples[i]) * gain + 0.5);
    samples[i] = static_cast<Sample>(scaled >= top ? top : scaled);
  }
}

// Mean and scaling by sample container; E_INVALIDARG for a container the stand-in does not scale.
struct SampleOps {
  double (*mean)(IQelImage*);
  void (*scale)(IQelImage*, double, uint64_t);
};
HRESULT OpsFor(uint32_t containerBits, SampleOps* ops) {
  switch (containerBits) {
    case 8:
      *ops = {&MeanOf<uint8_t>, &Scale<uint8_t>};
      return S_OK;
    case 16:
      *ops = {&MeanOf<uint16_t>, &Scale<uint16_t>};
      return S_OK;
    case 32:
      *ops = {&MeanOf<uint32_t>, &Scale<uint32_t>};
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

class CBleachCorrectionCmd final : public QelCommand<WESSORN::IBleachCorrectionCmd> {
 public:
  HRESULT SetParam(IQelImageContainer* shots, int32_t reserved1, int32_t reserved2) override {
    QEL_COVERAGE();
    return QelGuard([&] {
      if (shots == nullptr || reserved1 != 0 || reserved2 != 0) return E_INVALIDARG;
      const HRESULT hr = CheckShots(shots);
      if (FAILED(hr)) return hr;
      shots->AddRef();
      ReleaseAndNull(shots_);
      shots_ = shots;
      return S_OK;
    });
  }

  HRESULT GetResult(IQelImageContainer** corrected) override {
    if (corrected == nullptr) return E_INVALIDARG;
    *corrected = nullptr;
    if (result_ == nullptr) return E_FAIL;
    return QelGuard([&] {
      IQelImageContainer* container = nullptr;
      const HRESULT hr = QelCreateImageContainer(&container);
      if (FAILED(hr)) return hr;
      for (uint64_t i = 0; i < result_->GetCount(); ++i) container->Add(result_->PeekAt(i));
      *corrected = container;
      return S_OK;
    });
  }

 private:
  ~CBleachCorrectionCmd() override {
    ReleaseAndNull(shots_);
    ReleaseAndNull(result_);
  }

  HRESULT RunCommand() override {
    QEL_COVERAGE();
    if (shots_ == nullptr) return E_FAIL;
    // The caller may have changed the container since SetParam.
    HRESULT hr = CheckShots(shots_);
    if (FAILED(hr)) return hr;
    const BleachMode mode = ModeFromEnvironment();
    IQelImage* first = shots_->PeekAt(0);
    SampleOps ops{};
    if (mode == BleachMode::kMatchMeans) {
      hr = OpsFor(first->GetBitPerCh(), &ops);
      if (FAILED(hr)) return hr;
    }
    const uint32_t effectiveBits = first->GetEffectiveBitPerCh();
    const uint64_t maximum =
        effectiveBits >= 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << effectiveBits) - 1;
    const double target = mode == BleachMode::kMatchMeans ? ops.mean(first) : 0.0;

    IQelImageContainer* corrected = nullptr;
    hr = QelCreateImageContainer(&corrected);
    if (FAILED(hr)) return hr;
    const uint32_t count = static_cast<uint32_t>(shots_->GetCount());
    for (uint32_t i = 0; i < count; ++i) {
      IQelImage* shot = shots_->PeekAt(i);
      IQelImage* copy = nullptr;
      hr = shot->Clone(&copy);  // samples and a clone of the parameter object
      if (FAILED(hr)) break;
      if (mode == BleachMode::kMatchMeans && i > 0) {
        const double mean = ops.mean(shot);
        if (mean > 0.0) ops.scale(copy, target / mean, maximum);
      }
      corrected->Add(copy);
      copy->Release();
      if (!ReportProgress(i + 1, count)) {
        hr = E_ABORT;
        break;
      }
    }
    if (FAILED(hr)) {
      corrected->Clear();
      corrected->Release();
      return hr;
    }
    ReleaseAndNull(result_);
    result_ = corrected;
    return S_OK;
  }

  IQelImageContainer* shots_ = nullptr;
  IQelImageContainer* result_ = nullptr;
};

CoverageSite bleachCommandSite{SourceFileName(__FILE__), __LINE__};

constexpr QelCommandEntry kBleachCommands[] = {
    {&WESSORN::IID_IBleachCorrectionCmd, &MakeCommand<CBleachCorrectionCmd, WESSORN::IBleachCorrectionCmd>, nullptr,
     &bleachCommandSite},
};

class CBleachCorrectionService final : public QelService<WESSORN::IBleachCorrectionService> {
 protected:
  std::span<const QelCommandEntry> Commands() const override { return kBleachCommands; }
};

}  // namespace

extern "C" HRESULT CreateBleachCorrectionServiceInstance(WESSORN::IBleachCorrectionService** out,
                                                         const char* clientName, const char* settingFilePath) {
  QEL_COVERAGE();
  return CreateServiceInstance<CBleachCorrectionService>(FactoryRules(QelModule::kWessorn), out, clientName,
                                                         settingFilePath);
}
