#pragma once
// The row kernels of the heaviest steps (edge band-pass, interpolation), compiled once per
// instruction set and chosen for the processor on the first call. A step fills a job with its
// parameters and planes and hands each thread a contiguous block of rows, so that rows shared by
// neighbouring output rows (masked rows, direction rows, weight rows) are formed once per thread.
// Every kernel gives the same integers as the plain per-sample formulas of the steps.
//
// Threads: each call writes only the output rows of its block and its own row buffers.
#include <cstdint>
#include <vector>

#include "Correlate.h"
#include "DevelopPlanes.h"

namespace keddrin {

// Step 8 of the base developer.
struct EdgeBandPassJob {
  int64_t width = 0, height = 0;
  const uint16_t* P = nullptr;  // green-gap corrected mosaic
  const uint16_t* Q = nullptr;  // edge gamma
  Rect area;
  uint32_t greenParity = 0;
  int32_t bnp = 0, gnp = 0, ynp = 0;
  int64_t edgeH = 0, edgeV = 0, edgeHV = 0, edgeD = 0, limit = 0;
  const uint16_t* kt[6] = {};
  std::vector<TapGroup> hGroups, a1Groups, a2Groups, nhGroups, nvGroups, n0hGroups, n0vGroups, geGroups, goGroups;
  // The same window sums on rows folded about the centre (a2 stays unfolded).
  FoldedTaps hFold, a1Fold, nhFold, nvFold, n0hFold, n0vFold, geFold, goFold;
  bool hFits = false, nhFits = false, nvFits = false, n0hFits = false, n0vFits = false, geFits = false, goFits = false;
  int32_t* out = nullptr;
  // The intermediate planes, null unless they are dumped.
  uint16_t *rvh = nullptr, *gap = nullptr, *wy = nullptr;
  int32_t *gh = nullptr, *gv = nullptr, *ghl = nullptr, *gvl = nullptr, *qnt1 = nullptr, *qnt2 = nullptr, *wg = nullptr,
          *ydao = nullptr;
};
void EdgeBandPassRows(const EdgeBandPassJob& job, int64_t rowBegin, int64_t rowEnd);

// Step 8 of the pixel-shift developer.
struct ShiftBandPassJob {
  int64_t width = 0;
  const uint16_t* Q = nullptr;
  Rect area;
  uint32_t greenParity = 0;
  std::vector<TapGroup> groups;
  bool fits = false;
  int64_t edgeH = 0, edgeHV = 0, k = 0;
  int32_t* out = nullptr;
};
void ShiftBandPassRows(const ShiftBandPassJob& job, int64_t rowBegin, int64_t rowEnd);

// Step 4: the detection plane (pass 1, frame rows) and the four colours (pass 2, output rows).
struct InterpolateJob {
  int64_t width = 0, height = 0;
  const uint16_t* P = nullptr;
  short* detection = nullptr;  // the value of (i, j) stored at (i, j + 1)
  Rect area;
  uint32_t greenParity = 0;
  uint16_t phase = 0;
  std::vector<TapGroup> sumGroups[4];
  bool sumFits[4] = {};
  int64_t lmt = 0, sa = 0, sb = 0;
  int32_t ca0 = 0, ca1 = 0, cb0 = 0, cb1 = 0;
  short* out[4] = {};
};
void InterpolateDetectionRows(const InterpolateJob& job, int64_t rowBegin, int64_t rowEnd);
void InterpolateColourRows(const InterpolateJob& job, int64_t rowBegin, int64_t rowEnd);

// The three-plane pipeline's edge band-pass on the green window: a mask symmetric in both
// directions, k[a][b] the weight at row and column offsets of magnitudes a and b (0 .. 4); sums in
// 32 bits when fits32 (the caller's bound on every partial sum), else in 64; each sum >> 6,
// clamped to -262144 .. 262143.
struct ThreePlaneBandPassJob {
  const uint16_t* green = nullptr;  // (width + 16) x (rows + 16), the output rows start at row 8
  uint32_t windowWidth = 0;
  uint32_t width = 0;
  int64_t k[5][5] = {};
  bool fits32 = false;
  int32_t* edge = nullptr;  // width x rows
};
void ThreePlaneBandPassRows(const ThreePlaneBandPassJob& job, int64_t rowBegin, int64_t rowEnd);

// The block [*begin, *end) of count rows that the calling thread of an OpenMP team takes (the
// split of schedule(static)); the whole range outside a parallel region.
void ThreadRows(int64_t count, int64_t* begin, int64_t* end);

}  // namespace keddrin
