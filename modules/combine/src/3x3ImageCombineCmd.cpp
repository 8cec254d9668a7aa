// The 3x3 combination command. Threads: see 3x3ImageCombineCmd.h.
#include "3x3ImageCombineCmd.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "CombineRows.h"
#include "ResultImage.h"
#include "ShotSet.h"
#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"
#include "modules/common/ModuleLog.h"

namespace tindrel {

using qelmodule::ReleaseAndNull;

namespace {

// Where a result row's sample 3c + lane comes from: shot shot of the group, at column c - shift.
struct LaneSource {
  uint32_t shot;
  uint32_t shift;
};

// The three shots of a group cover the three lanes of every column triple of their result rows:
// a shot's column offset C gives lane C mod 3 and shift C / 3.
template <uint32_t kGroup>
constexpr LaneSource LaneOf(uint32_t lane) {
  for (uint32_t k = 0; k < kShotsPerGroup; ++k) {
    const ShotPlacement& place = kShotPlacements[kShotsPerGroup * kGroup + k];
    if (place.column % 3 == lane) return LaneSource{k, place.column / 3u};
  }
  return LaneSource{kShotsPerGroup, 0};
}

template <uint32_t kGroup>
constexpr bool GroupFitsTheLanes() {
  const ShotPlacement* group = &kShotPlacements[kShotsPerGroup * kGroup];
  for (uint32_t k = 0; k < kShotsPerGroup; ++k) {
    const ShotPlacement& place = group[k];
    // One row offset per group; a shift of one column drops the shot's last column.
    if (place.row != group[0].row || place.rowsDropped != group[0].rowsDropped) return false;
    if (place.column / 3u > 1 || place.columnsDropped != place.column / 3u) return false;
  }
  for (uint32_t lane = 0; lane < 3; ++lane) {
    if (LaneOf<kGroup>(lane).shot == kShotsPerGroup) return false;
  }
  return true;
}

template <uint32_t kGroup>
void PlaceGroup(const uint16_t* const* shots, uint32_t width, uint32_t height, uint16_t* combined) {
  static_assert(GroupFitsTheLanes<kGroup>(), "the placement table fills each column triple once");
  constexpr ShotPlacement kFirst = kShotPlacements[kShotsPerGroup * kGroup];
  static_assert(kFirst.row / 3u == kFirst.rowsDropped, "the group's rows end at the result's last row");
  constexpr LaneSource kLane[3] = {LaneOf<kGroup>(0), LaneOf<kGroup>(1), LaneOf<kGroup>(2)};
  const size_t w = width;
  const size_t combinedWidth = 3 * w;
  // The result rows of the group's row lane above its first row are reached by no shot.
  for (size_t row = kFirst.row % 3u; row < kFirst.row && row < 3 * size_t{height}; row += 3) {
    std::memset(combined + row * combinedWidth, 0, combinedWidth * sizeof(uint16_t));
  }
  const int64_t rows = int64_t{height} - kFirst.rowsDropped;
#pragma omp parallel for schedule(static)
  for (int64_t r = 0; r < rows; ++r) {
    const size_t row = static_cast<size_t>(r);
    uint16_t* target = combined + (kFirst.row + 3 * row) * combinedWidth;
    const uint16_t* source[3];
    for (uint32_t lane = 0; lane < 3; ++lane) source[lane] = shots[kLane[lane].shot] + row * w;
    // Column triple 0: a lane whose shot is shifted has no sample there.
    for (uint32_t lane = 0; lane < 3; ++lane) target[lane] = kLane[lane].shift == 0 ? source[lane][0] : 0;
    if (w > 1) {
      const uint16_t* const from[3] = {source[0] + 1 - kLane[0].shift, source[1] + 1 - kLane[1].shift,
                                       source[2] + 1 - kLane[2].shift};
      InterleaveRow3(from, w - 1, target + 3);
    }
  }
}

}  // namespace

void PlaceShotGroup(uint32_t group, const uint16_t* const* shots, uint32_t width, uint32_t height, uint16_t* combined) {
  static_assert(kShotGroups * kShotsPerGroup == kCombineShots);
  switch (group) {
    case 0:
      PlaceGroup<0>(shots, width, height, combined);
      break;
    case 1:
      PlaceGroup<1>(shots, width, height, combined);
      break;
    case 2:
      PlaceGroup<2>(shots, width, height, combined);
      break;
    default:
      break;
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
  // A sink may cancel the run, which must leave the earlier result as it was: the earlier image
  // is written again only when no sink is set.
  hr = combinedWidth > std::numeric_limits<uint32_t>::max() || combinedHeight > std::numeric_limits<uint32_t>::max()
           ? E_INVALIDARG
           : TakeResultImage(result_, !HasSink(),
                             ResultShape{static_cast<uint32_t>(combinedWidth), static_cast<uint32_t>(combinedHeight),
                                         kCombinedEffectiveBits},
                             &created);
  if (FAILED(hr)) {
    LogTraceV("C3x3ImageCombineCmd::CombineImage()-End2( Err = %d )\n", hr);
    return hr;
  }
  Held<IQelImage> combined(created);
  auto* target = static_cast<uint16_t*>(combined->GetBuffer());

  CycleStart(kCombineProfileId);
  bool goOn = true;
  for (uint32_t group = 0; group < kShotGroups && goOn; ++group) {
    const uint16_t* groupShots[kShotsPerGroup];
    for (uint32_t k = 0; k < kShotsPerGroup; ++k) {
      groupShots[k] = static_cast<const uint16_t*>(shots_->PeekAt(kShotsPerGroup * group + k)->GetBuffer());
    }
    PlaceShotGroup(group, groupShots, geometry.width, geometry.height, target);
    for (uint32_t k = 0; k < kShotsPerGroup && goOn; ++k) {
      goOn = ReportProgress(kShotsPerGroup * group + k + 1, kCombineShots);
    }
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
