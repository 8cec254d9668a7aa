// The shift-3CCD conversion command. Threads: see Shift3CCDImageConvertCmd.h.
#include "Shift3CCDImageConvertCmd.h"

#include <chrono>
#include <limits>

#include "ResultImage.h"
#include "Shift3CCDImageCombine.h"
#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"
#include "modules/common/ModuleLog.h"
#include "modules/common/SupportRoutines.h"

namespace tindrel {

using qelmodule::ReleaseAndNull;

namespace {
// The result's width and height in shot widths and heights, by shot count.
struct ConvertedSize {
  uint32_t shots;
  uint32_t widthFactor;
  uint32_t heightFactor;
};
// For 4 shots the result is one shot wide and three shots high, and for 36 shots it is three wide
// and nine high; for example, 4 shots of 1000 x 800 give 1000 x 2400.
constexpr ConvertedSize kConvertedSizes[] = {{4, 1, 3}, {36, 3, 9}};

// Looks up the exact shot count; any other count, 0 included, gives null, which both SetParam and
// RunCommand turn into E_INVALIDARG.
const ConvertedSize* SizeFor(uint64_t shots) {
  for (const ConvertedSize& size : kConvertedSizes) {
    if (size.shots == shots) return &size;
  }
  return nullptr;
}
}  // namespace

CShift3CCDImageConvertCmd::~CShift3CCDImageConvertCmd() {
  SetEventSink(nullptr);
  // A null keep matches no container, so the held container is always emptied before it is
  // released.
  DropInput(nullptr);
  ReleaseAndNull(result_);
}

void CShift3CCDImageConvertCmd::DropInput(IQelImageContainer* keep) {
  // Skipping the container equal to keep lets SetParam be handed its current container again
  // without wiping the shots it is about to read.
  if (shots_ != nullptr && shots_ != keep) shots_->Clear();
  ReleaseAndNull(shots_);
  heldShots_.clear();
  samples_.clear();
  count_ = 0;
  // With samples_ empty and the count and geometry zeroed, CheckInput fails until a later SetParam
  // succeeds.
  geometry_ = ShotGeometry{};
}

HRESULT CShift3CCDImageConvertCmd::SetParam(IQelImageContainer* shots) {
  QEL_COVERAGE();
  if (shots == nullptr) {
    OutputDebugLog("CShift3CCDImageConvertCmd::SetParam()  pInputImage memory is NULL");
    return E_INVALIDARG;
  }
  // The caller keeps its own reference to shots while this runs.
  DropInput(shots);
  // The old input is already gone, so every failure below leaves the command with no input at all.
  const uint64_t count = shots->GetCount();
  if (SizeFor(count) == nullptr) {
    OutputDebugLog("CShift3CCDImageConvertCmd::SetParam()  Number of pInputImage is invalid");
    return E_INVALIDARG;
  }
  ShotGeometry geometry;
  // Reference 1 means each shot must match the second shot's size, and the effective bits come
  // from that shot; the count fits in 32 bits because only 4 or 36 pass SizeFor.
  if (FAILED(CheckShots(shots, static_cast<uint32_t>(count), 1, &geometry))) {
    OutputDebugLog("CShift3CCDImageConvertCmd::SetParam()  pInputImage holds a shot that is invalid");
    return E_INVALIDARG;
  }
  std::vector<Held<IQelImage>> held;
  std::vector<const uint16_t*> samples;
  held.reserve(count);
  samples.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    IQelImage* shot = shots->PeekAt(i);
    // The extra reference is the one the Held handle releases, so the sample pointers stay valid
    // for as long as heldShots_ holds the shots.
    shot->AddRef();
    held.emplace_back(shot);
    samples.push_back(static_cast<const uint16_t*>(shot->GetBuffer()));
  }
  shots->AddRef();
  shots_ = shots;
  heldShots_ = std::move(held);
  samples_ = std::move(samples);
  // Only 4 or 36 reach this point, so the narrowing to uint8_t cannot lose bits.
  count_ = static_cast<uint8_t>(count);
  geometry_ = geometry;
  LogTraceV("CShift3CCDImageConvertCmd::SetParam(pInputImage = %p)\n", static_cast<void*>(shots));
  return S_OK;
}

HRESULT CShift3CCDImageConvertCmd::CheckInput() {
  if (samples_.empty()) {
    OutputDebugLog("CShift3CCDImageConvertCmd::Execute()  InputImage is NULL or invalid");
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT CShift3CCDImageConvertCmd::GetResult(IQelImage** out) {
  QEL_COVERAGE();
  if (out == nullptr) {
    OutputDebugLog("CShift3CCDImageConvertCmd::GetResult()  Output image memory is NULL");
    return E_INVALIDARG;
  }
  *out = nullptr;
  // Before the first successful Execute this returns E_FAIL, and *out is already null.
  if (result_ == nullptr) return E_FAIL;
  result_->AddRef();
  *out = result_;
  LogTraceV("CShift3CCDImageConvertCmd::GetResult(%p)\n", static_cast<void*>(result_));
  return S_OK;
}

HRESULT CShift3CCDImageConvertCmd::RunCommand() {
  if (HasSink()) {
    QEL_COVERAGE();
    // The returned answer is discarded.
    ReportProgress(0, 1);  // the answer is not a cancel here
  }
  HRESULT hr = CheckInput();
  if (FAILED(hr)) return hr;

  const ConvertedSize* size = SizeFor(count_);
  if (size == nullptr) {
    OutputDebugLog("CShift3CCDImageConvertCmd::Execute():E-FAIL\n");
    return E_INVALIDARG;
  }
  // The products are formed in 64 bits so they cannot wrap; for example, a width of 2,000,000,000
  // times 3 exceeds 4,294,967,295 and gives E_INVALIDARG instead of a truncated size.
  const uint64_t width = uint64_t{geometry_.width} * size->widthFactor;
  const uint64_t height = uint64_t{geometry_.height} * size->heightFactor;
  IQelImage* created = nullptr;
  hr = width > std::numeric_limits<uint32_t>::max() || height > std::numeric_limits<uint32_t>::max()
           ? E_INVALIDARG
           : TakeResultImage(
                 result_, true,
                 ResultShape{static_cast<uint32_t>(width), static_cast<uint32_t>(height), geometry_.effectiveBits},
                 &created);
  if (FAILED(hr)) return hr;
  // The handle releases the new image on every failing return below, so result_ keeps the previous
  // result.
  Held<IQelImage> converted(created);

  qelmodule::ErrorLogList errorLog;
  CShift3CCDImageCombine worker;
  worker.AttachErrorLog(&errorLog);
  const auto start = std::chrono::steady_clock::now();
  const bool done = worker.Convert(samples_.data(), count_, geometry_.width, geometry_.height,
                                   static_cast<uint16_t*>(converted->GetBuffer()));
  // The elapsed time is only logged.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  LogTraceV("[Shift3CCDImageConvert] Time = %8d ms - %3.8f seconds\n", static_cast<int>(seconds * 1000.0), seconds);
  if (!done) {
    OutputDebugLog("CShift3CCDImageConvertCmd::Execute():E-FAIL\n");
    return E_INVALIDARG;
  }
  if (HasSink()) {
    ReportProgress(1, 1);
  } else {
    LogTraceV("CShift3CCDImageConvertCmd::Execute()\n");
  }
  // The previous result is released only once conversion has succeeded, and then the new image's
  // reference moves into result_.
  ReleaseAndNull(result_);
  result_ = converted.release();
  return S_OK;
}

}  // namespace tindrel
