#pragma once
// What the five raw-development commands share: one developer of a fixed type made by SetParam,
// the output bits, mode and flag passed to it at each Execute, the held result, the event sink
// adapted to the developer's progress sink, and the messages with each class's name. A run with
// no sink set (nothing can cancel it) offers the held result to the developer to be written again
// when the command holds its only reference, so that strip after strip of one image does not make
// and clear a new output each time.
//
// A command's own file gives its DevelopCommandTraits (class name, developer type, which modes
// it takes, its differences) and its coverage site, so that each source unit writes its own
// coverage line.
//
// Threads: a command is used by one thread at a time; the developer's loops run inside Execute;
// the sink's OnProgress is called on the Execute thread between steps. AddRef and Release are
// interlocked.
#include <string>

#include "RawDevelop.h"
#include "ThreePlaneResult.h"
#include "drallow/Drallow.h"
#include "modules/QelModules.h"
#include "modules/common/ModuleLog.h"
#include "modules/common/ModuleService.h"
#include "modules/common/QelObjects.h"

namespace keddrin {

struct DevelopCommandTraits {
  const char* className;
  uint16_t developerType;
  bool threePlane;  // modes 1, 3, 5 only; GetResult converts to the output bits
  // The pixel-shift Bayer command: SetParam keeps the new developer whatever SetInput answered,
  // Execute passes the sink only when one is set and ignores the setters' answers, and the failure
  // and GetResult lines differ.
  bool shiftBayer;
  qelmodule::CoverageSite* site;
};

inline bool ValidDevelopBits(uint16_t bits) {
  return bits == 8 || bits == 10 || bits == 12 || bits == 14 || bits == 16;
}

template <class ICmd, const DevelopCommandTraits& kTraits>
class DevelopCommand : public qelmodule::QelCommand<ICmd>, private IQelDevelopSink {
 public:
  HRESULT SetParam(IQelImage* image) override {
    return qelmodule::QelGuard([&] {
      Cover();
      if (image == nullptr) {
        OutputDebugLog(Text("::SetParam()  pInputImage memory is NULL").c_str());
        return E_INVALIDARG;
      }
      // The developer of the last image takes the new one and drops its region, so that its
      // working planes serve the next run (a fresh developer would first-touch them all again).
      // A failed SetInput leaves a developer as it was.
      if (developer_ != nullptr) {
        const HRESULT hr = developer_->SetInput(image);
        if (SUCCEEDED(hr)) {
          developer_->SetROI(0, 0, 0, 0);
          LogTraceV(Text("::SetParam(pInputImage = %p)\n").c_str(), static_cast<void*>(image));
          return S_OK;
        }
        if (!kTraits.shiftBayer) return hr;  // the earlier developer stays
      }
      IQelRawDevelop* developer = nullptr;
      HRESULT hr = CreateRawDevelop(kTraits.developerType, &developer);
      if (FAILED(hr)) return hr;
      hr = developer->SetInput(image);
      if (FAILED(hr) && !kTraits.shiftBayer) {
        developer->Release();
        return hr;
      }
      qelmodule::ReleaseAndNull(developer_);
      developer_ = developer;
      if (FAILED(hr)) return S_OK;  // the pixel-shift Bayer command fails at Execute instead
      LogTraceV(Text("::SetParam(pInputImage = %p)\n").c_str(), static_cast<void*>(image));
      return S_OK;
    });
  }

  HRESULT GetResult(IQelImage** out) override {
    return qelmodule::QelGuard([&] {
      Cover();
      if (out == nullptr) {
        if (!kTraits.shiftBayer) OutputDebugLog(Text("::GetResult()  Output image memory is NULL").c_str());
        return E_INVALIDARG;
      }
      *out = nullptr;
      if (result_ == nullptr) return E_FAIL;
      if (kTraits.threePlane) {
        const HRESULT hr = ConvertThreePlaneResult(result_, bits_, out);
        if (FAILED(hr)) return hr;
      } else {
        result_->AddRef();
        *out = result_;
      }
      if (!kTraits.shiftBayer) LogTraceV(Text("::GetResult(%p)\n").c_str(), static_cast<void*>(out));
      return S_OK;
    });
  }

  HRESULT SetBits(uint16_t bits) override {
    Cover();
    if (!ValidDevelopBits(bits)) return E_INVALIDARG;
    bits_ = bits;
    return S_OK;
  }
  HRESULT SetMode(uint16_t mode) override {
    Cover();
    const bool valid = kTraits.threePlane ? (mode == 1 || mode == 3 || mode == 5) : (mode >= 1 && mode <= 5);
    if (!valid) return E_INVALIDARG;
    mode_ = mode;
    return S_OK;
  }
  HRESULT SetFlag(uint16_t flag) override {
    Cover();
    if (flag > 1) return E_INVALIDARG;
    flag_ = flag;
    return S_OK;
  }

  void SetEventSink(IQelEventSink<ICmd>* sink) override {
    Cover();
    qelmodule::QelCommand<ICmd>::SetEventSink(sink);
    OutputDebugLog(Text("::SetEventSink S_OK\n").c_str());
  }

  // The region the pixel-shift commands develop (their SetROI).
  HRESULT SetRegion(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return qelmodule::QelGuard([&] {
      Cover();
      if (width == 0 || height == 0) return E_INVALIDARG;
      if (developer_ == nullptr) return E_FAIL;
      return developer_->SetROI(x, y, width, height);
    });
  }

 protected:
  ~DevelopCommand() override {
    qelmodule::ReleaseAndNull(developer_);
    qelmodule::ReleaseAndNull(result_);
  }

  HRESULT RunCommand() override {
    Cover();
    if (developer_ == nullptr) return E_FAIL;
    // The developer reports to this command, which forwards to the sink set now (if any).
    if (kTraits.shiftBayer) {
      if (this->HasSink()) developer_->SetEventSink(this);
      developer_->SetMode(mode_);
      developer_->SetFlag(flag_);
      developer_->SetBits(bits_);
    } else {
      HRESULT hr = developer_->SetEventSink(this->HasSink() ? this : nullptr);
      if (SUCCEEDED(hr)) hr = developer_->SetMode(mode_);
      if (SUCCEEDED(hr)) hr = developer_->SetFlag(flag_);
      if (SUCCEEDED(hr)) hr = developer_->SetBits(bits_);
      if (FAILED(hr)) return hr;
    }
    // A run that nothing can cancel may write the earlier result again when no one else holds it
    // (a caller that took it must see it unchanged).
    bool reuse = false;
    if (!kTraits.threePlane && !this->HasSink() && result_ != nullptr) {
      reuse = result_->AddRef() == 2;  // this command's reference and the one just taken
      result_->Release();
    }
    developer_->OfferOutput(reuse ? result_ : nullptr);
    IQelImage* output = nullptr;
    const HRESULT hr = developer_->Develop(&output);
    developer_->OfferOutput(nullptr);
    if (FAILED(hr)) {
      if (output != nullptr) output->Release();
      OutputDebugLog(kTraits.shiftBayer ? Text("::Execute(): E-FAIL\n").c_str()
                                        : Text("::Execute(): InputImageParam is NULL or invalid\n").c_str());
      return hr;
    }
    qelmodule::ReleaseAndNull(result_);
    result_ = output;
    OutputDebugLog(Text("::Execute() S_OK\n").c_str());
    return S_OK;
  }

 private:
  int OnProgress(uint32_t step, uint32_t total) override { return this->ReportProgress(step, total) ? 1 : 0; }

  static void Cover() { kTraits.site->Pass(); }
  static std::string Text(const char* tail) { return std::string(kTraits.className) + tail; }

  IQelRawDevelop* developer_ = nullptr;
  IQelImage* result_ = nullptr;
  uint16_t bits_ = 14;
  uint16_t mode_ = 1;
  uint16_t flag_ = 0;
};

// A region command: SetROI is its interface's own operation.
template <class ICmd, const DevelopCommandTraits& kTraits>
class RegionDevelopCommand : public DevelopCommand<ICmd, kTraits> {
 public:
  HRESULT SetROI(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override {
    return this->SetRegion(x, y, width, height);
  }
};

// Makers for the service's command table (each defined in its command's own file).
void* NewRawDevelopCmd();
void* NewShiftRawDevelopCmd();
void* NewRawDevelop2Cmd();
void* NewShift3CCDRawDevelopCmd();
void* NewShift3CCDRawDevelop2Cmd();

}  // namespace keddrin
