#pragma once
// C3x3ImageCombineCmd: nine shots taken at one-third-pixel offsets interleaved into one raw image
// of three times their width and height (TINDREL::I3x3ImageCombineCmd).
//
// The command keeps the shot container from SetParam (one reference) until the next SetParam or
// its destruction, and empties it (Clear) when it lets go of it. Execute checks the shots and
// places them in three groups, in order: the three shots of one row offset fill the same result
// rows, so each group writes its rows whole and once (the rows on the OpenMP worker threads,
// static schedule), with zeros where no shot lands (result row 1, column 1). The result image is
// therefore not cleared first, and with no sink set (nothing can cancel the run) the earlier
// result is written again when the command holds its only reference (ResultImage.h). After each
// group its three shots are reported in order as OnProgress(s, 9) on the caller's thread; a 0
// answer cancels the run with E_ABORT, no OnComplete and the earlier result kept.
//
// Threads: the caller's (operations on one command must not overlap); the row loops use the
// OpenMP worker threads and join before Execute returns.
#include <cstdint>

#include "modules/ModuleInterfaces.h"
#include "modules/common/QelObjects.h"

namespace tindrel {

// Where shot s of the 3x3 pattern lands in the result: row and column offsets, and the rows and
// columns at its end that are not used.
struct ShotPlacement {
  uint8_t row;
  uint8_t column;
  uint8_t rowsDropped;
  uint8_t columnsDropped;
};
inline constexpr uint32_t kCombineShots = 9;
inline constexpr ShotPlacement kShotPlacements[kCombineShots] = {
    {0, 0, 0, 0}, {0, 2, 0, 0}, {0, 4, 0, 1},  //
    {2, 0, 0, 0}, {2, 2, 0, 0}, {2, 4, 0, 1},  //
    {4, 0, 1, 0}, {4, 2, 1, 0}, {4, 4, 1, 1},
};
// The combined image's effective bits.
inline constexpr uint32_t kCombinedEffectiveBits = 14;
// The profiling id of the placement loop.
inline constexpr int32_t kCombineProfileId = 1;

class C3x3ImageCombineCmd final : public qelmodule::QelCommand<TINDREL::I3x3ImageCombineCmd> {
 public:
  // Null: E_INVALIDARG; fewer than nine images: E_FAIL; nothing changes in both cases. Else the
  // earlier container is emptied and released (unless it is this one) and shots kept.
  HRESULT SetParam(IQelImageContainer* shots) override;
  // Null out: E_INVALIDARG; no result: E_FAIL (*out null); else the result with one reference.
  HRESULT GetResult(IQelImage** out) override;

 private:
  ~C3x3ImageCombineCmd() override;
  HRESULT RunCommand() override;
  // The combination of the kept shots into a new result (replaced only on success).
  virtual HRESULT CombineImage();

  IQelImageContainer* shots_ = nullptr;
  IQelImage* result_ = nullptr;
};

// The shots that share a row offset: shots 3g, 3g + 1 and 3g + 2 of group g.
inline constexpr uint32_t kShotGroups = 3;
inline constexpr uint32_t kShotsPerGroup = 3;
// Places the three shots of group (width x height samples each; shots[k] is shot 3 group + k)
// into the combined image (3 width x 3 height samples) by their placements, with the zeros of
// the group's rows and lanes that no shot reaches; rows on the OpenMP worker threads.
void PlaceShotGroup(uint32_t group, const uint16_t* const* shots, uint32_t width, uint32_t height, uint16_t* combined);

}  // namespace tindrel
