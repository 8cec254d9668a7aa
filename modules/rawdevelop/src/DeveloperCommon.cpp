// The developers' shared part (see DeveloperCommon.h).
#include "DeveloperCommon.h"

#include <cinttypes>
#include <new>

#include "drallow/Drallow.h"

namespace keddrin {
namespace {

// The profile counter that RunFramed starts, stops and logs around every pipeline.
constexpr int32_t kDevelopCounter = 1;

}  // namespace

DeveloperCommon::~DeveloperCommon() {
  if (param_ != nullptr) param_->Release();
  if (input_ != nullptr) input_->Release();
  if (offeredOutput_ != nullptr) offeredOutput_->Release();
}

// The new image gains its reference before the old one is released, so offering the image already
// held cannot drop it to zero; null clears the offer.
void DeveloperCommon::OfferOutput(IQelImage* image) {
  if (image != nullptr) image->AddRef();
  if (offeredOutput_ != nullptr) offeredOutput_->Release();
  offeredOutput_ = image;
}

uint32_t DeveloperCommon::AddRef() { return static_cast<uint32_t>(++references_); }

// The object deletes itself when this call takes the count to zero; the count returned is the one
// this call left.
uint32_t DeveloperCommon::Release() {
  const int32_t count = --references_;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

// Every check comes before any change: a failed query, no parameter object or a signal that is not
// raw leaves the earlier input and parameter object held. The query's reference to param becomes
// the developer's own.
HRESULT DeveloperCommon::SetInput(IQelImage* image) {
  if (image == nullptr) return E_INVALIDARG;
  Lumbrel::IQelZQImageParam* param = nullptr;
  const HRESULT hr = image->QueryAttachment(Lumbrel::IID_IQelZQImageParam, reinterpret_cast<void**>(&param));
  if (FAILED(hr) || param == nullptr) {
    if (param != nullptr) param->Release();
    return FAILED(hr) ? hr : E_FAIL;
  }
  if (image->GetSignalType() != QEL_SIGNAL_RAW) {
    param->Release();
    return E_INVALIDARG;
  }
  image->AddRef();
  if (input_ != nullptr) input_->Release();
  if (param_ != nullptr) param_->Release();
  input_ = image;
  param_ = param;  // the query's reference
  return S_OK;
}

HRESULT DeveloperCommon::SetBits(uint16_t bits) {
  bits_ = bits;
  return S_OK;
}
HRESULT DeveloperCommon::SetMode(uint16_t mode) {
  mode_ = mode;
  return S_OK;
}
HRESULT DeveloperCommon::SetFlag(uint16_t flag) {
  flag_ = flag;
  return S_OK;
}
HRESULT DeveloperCommon::SetEventSink(IQelDevelopSink* sink) {
  sink_ = sink;
  return S_OK;
}

HRESULT DeveloperCommon::SetROI(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (x == 0 && y == 0 && width == 0 && height == 0) {
    regionSet_ = false;
    region_ = Rect{};
    return S_OK;
  }
  region_ = Rect{x, y, width, height};
  regionSet_ = true;
  return S_OK;
}

// The catches turn every exception into a result, so CycleEnd and the log line run on each call;
// *out is set to null before the pipeline starts.
HRESULT DeveloperCommon::RunFramed(IQelImage** out, HRESULT (*pipeline)(void*), void* context) {
  CycleStart(kDevelopCounter);
  HRESULT hr = S_OK;
  try {
    if (out == nullptr) {
      hr = E_INVALIDARG;
    } else {
      *out = nullptr;
      hr = pipeline(context);
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  CycleEnd(kDevelopCounter);
  LogTraceV("Profile[%d]: Time=%lf[ms], Count=%" PRId64 "\n", kDevelopCounter, GetCycleTimeSpan(kDevelopCounter),
            GetCallCount(kDevelopCounter));
  return hr;
}

// A sink answering 0 cancels the run; with no sink every step goes on.
HRESULT DeveloperCommon::ReportProgress(uint16_t step, uint16_t total) {
  if (sink_ == nullptr) return S_OK;
  return sink_->OnProgress(step, total) == 0 ? E_ABORT : S_OK;
}

}  // namespace keddrin
