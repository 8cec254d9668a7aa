// The 3x3 combination command. Threads: see 3x3ImageCombineCmd.h.
#include "3x3ImageCombineCmd.h"

#include <cstddef>
#include <limits>

#include "ShotSet.h"
#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"
#include "modules/common/ModuleLog.h"

namespace tindrel {

using qelmodule::ReleaseAndNull;

void PlaceShot(uint32_t s, const uint16_t* shot, uint32_t width, uint32_t height, uint16_t* combined) {
  const ShotPlacement& place = kShotPlacements[s];
  const size_t combinedWidth = size_t{width} * 3;
  const int64_t rows = int64_t{height} - place.rowsDropped;
  const size_t columns = size_t{width} - place.columnsDropped;
#pragma omp parallel for schedule(static)
  for (int64_t r = 0; r < rows; ++r) {
    const uint16_t* source = shot + static_cast<size_t>(r) * width;
    uint16_t* target = combined + (place.row + 3 * static_cast<size_t>(r)) * combinedWidth + place.column;
    for (size_t c = 0; c < columns; ++c) target[3 * c] = source[c];
  }
}

C3x3ImageCombineCmd::~C3x3ImageCombineCmd() {
  SetEventSink(nullptr);
  if (shots_ != nullptr) shots_->Clear();
  ReleaseAndNull(shots_);
  ReleaseAndNull(result_);
}

HRESULT C3x3ImageCombineCmd::SetParam(IQelImageContainer* shots) {
  QEL_COVERAGE();
  if (shots == nullptr) return E_INVALIDARG;
  if (shots->GetCount() < kCombineShots) return E_FAIL;
  if (shots == shots_) return S_OK;  // already kept; emptying it would lose the shots
  if (shots_ != nullptr) shots_->Clear();
  ReleaseAndNull(shots_);
  shots->AddRef();
  shots_ = shots;
  return S_OK;
}

HRESULT C3x3ImageCombineCmd::GetResult(IQelImage** out) {
  QEL_COVERAGE();
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (result_ == nullptr) return E_FAIL;
  result_->AddRef();
  *out = result_;
  return S_OK;
}

HRESULT C3x3ImageCombineCmd::RunCommand() {
  QEL_COVERAGE();
  return CombineImage();
}

HRESULT C3x3ImageCombineCmd::CombineImage() {
  OutputDebugLog("C3x3ImageCombineCmd::CombineImage()-Start\n");
  QEL_COVERAGE();
  if (shots_ == nullptr || shots_->PeekAt(0) == nullptr) return E_FAIL;
  // The caller may have changed the container since SetParam: every shot is checked before any
  // sample is read.
  ShotGeometry geometry;
  HRESULT hr = CheckShots(shots_, kCombineShots, 0, &geometry);
  if (FAILED(hr)) return hr;
  const uint64_t combinedWidth = uint64_t{geometry.width} * 3;
  const uint64_t combinedHeight = uint64_t{geometry.height} * 3;
  IQelImage* created = nullptr;
  hr = combinedWidth > std::numeric_limits<uint32_t>::max() || combinedHeight > std::numeric_limits<uint32_t>::max()
           ? E_INVALIDARG
           : QelCreateImage(&created, QEL_SIGNAL_RAW, static_cast<uint32_t>(combinedWidth),
                            static_cast<uint32_t>(combinedHeight), 16, 1, kCombinedEffectiveBits);
  if (FAILED(hr)) {
    LogTraceV("C3x3ImageCombineCmd::CombineImage()-End2( Err = %d )\n", hr);
    return hr;
  }
  Held<IQelImage> combined(created);
  auto* target = static_cast<uint16_t*>(combined->GetBuffer());

  CycleStart(kCombineProfileId);
  bool goOn = true;
  for (uint32_t s = 0; s < kCombineShots && goOn; ++s) {
    PlaceShot(s, static_cast<const uint16_t*>(shots_->PeekAt(s)->GetBuffer()), geometry.width, geometry.height,
              target);
    goOn = ReportProgress(s + 1, kCombineShots);
  }
  CycleEnd(kCombineProfileId);
  LogTraceV("Profile[%d]: Time=%lf[ms], Count=%lld\n", kCombineProfileId, GetCycleTimeSpan(kCombineProfileId),
            static_cast<long long>(GetCallCount(kCombineProfileId)));
  if (!goOn) {
    LogTraceV("C3x3ImageCombineCmd::CombineImage()-End( Err = %d )\n", E_ABORT);
    return E_ABORT;
  }
  ReleaseAndNull(result_);
  result_ = combined.release();
  LogTraceV("C3x3ImageCombineCmd::CombineImage()-End( Err = %d )\n", 0);
  return S_OK;
}

}  // namespace tindrel
