#pragma once
// CShift3CCDImageCombine: the shift-3CCD conversion of one-pixel-shifted Bayer shots into three
// full colour planes stacked vertically in one image, with its lines in the run's error-log list.
//
// 4 shots of w x h give planes of w x h (result w x 3h); 36 shots (a 6 x 6 grid: 3 x 3 sub-pixel
// phases of the 4-shot pattern) give planes of 3w x 3h (result 3w x 9h). Every sample of the
// result is written: the sites the pattern does not reach (row and column 0; with 36 shots also
// the last source row and column) as 0. The rows go through the vector kernels of CombineRows.h.
//
// Threads: a worker belongs to one run on the caller's thread; the row loops use the OpenMP
// worker threads (static schedule) and join before the conversion returns. The error-log list is
// touched only outside the loops. The result does not depend on the thread count.
#include <cstdint>

#include "modules/common/SupportRoutines.h"

namespace tindrel {

// Which of a site's four samples S0 ... S3 go to each plane, by the parity of the source row and
// column. Plane 1 is the mean of green1 and green2 (the same sample twice where plane 1 takes one).
struct PlaneSources {
  uint8_t plane0;
  uint8_t green1;
  uint8_t green2;
  uint8_t plane2;
};
// [row odd][column odd]
inline constexpr PlaneSources kPlanes4Shots[2][2] = {{{0, 1, 2, 3}, {1, 0, 3, 2}}, {{2, 0, 3, 1}, {3, 1, 2, 0}}};
inline constexpr PlaneSources kPlanes36Shots[2][2] = {{{0, 1, 1, 3}, {1, 0, 0, 2}}, {{2, 3, 3, 1}, {3, 2, 2, 0}}};

// The one-pixel shifts of the four samples of a site: S_n of site (i, j) is read at
// (i - kSampleRowShift[n], j - kSampleColumnShift[n]) of its shot.
inline constexpr uint32_t kSampleRowShift[4] = {0, 0, 1, 1};
inline constexpr uint32_t kSampleColumnShift[4] = {0, 1, 0, 1};
// The shot of S_n at sub-pixel phase shot number p (36 shots): p + kShotOffset36[n].
inline constexpr uint32_t kShotOffset36[4] = {0, 3, 18, 21};

class CShift3CCDImageCombine : public qelmodule::ErrorLogOwner {
 public:
  CShift3CCDImageCombine() = default;
  virtual ~CShift3CCDImageCombine() = default;

  // Converts count (4 or 36) shots of width x height samples into result (of the size given
  // above; its earlier contents do not matter). False for any other count.
  bool Convert(const uint16_t* const* shots, uint32_t count, uint32_t width, uint32_t height, uint16_t* result);

  void ConvertBayer4ToRGB3ch(const uint16_t* const* shots, uint32_t width, uint32_t height, uint16_t* result);
  void ConvertBayer36ToRGB3ch(const uint16_t* const* shots, uint32_t width, uint32_t height, uint16_t* result);
};

}  // namespace tindrel
