// The shift-3CCD conversion. Threads: see Shift3CCDImageCombine.h.
#include "Shift3CCDImageCombine.h"

#include <cstddef>

namespace tindrel {

namespace {

using qelmodule::AddErrorLog;
using qelmodule::kLogInfo;

// The four samples of the sites of one source row i: S_n(j) = row[n][j - back[n]].
struct SiteRows {
  const uint16_t* row[4];
  uint32_t back[4];
};

SiteRows RowsOf(const uint16_t* const* shots, const uint32_t (&shotOf)[4], size_t i, size_t width) {
  SiteRows rows{};
  for (int n = 0; n < 4; ++n) {
    rows.row[n] = shots[shotOf[n]] + (i - kSampleRowShift[n]) * width;
    rows.back[n] = kSampleColumnShift[n];
  }
  return rows;
}

// Writes the sites j = begin ... end - 1 of one source row: plane p's sample of site j goes to
// plane[p][step * j]. planes holds the row parity's entries for even and odd columns.
template <size_t kStep>
void ConvertRow(const SiteRows& rows, const PlaneSources (&planes)[2], uint32_t begin, uint32_t end, uint16_t* plane0,
                uint16_t* plane1, uint16_t* plane2) {
  const PlaneSources& even = planes[0];
  const PlaneSources& odd = planes[1];
  const uint16_t* e0 = rows.row[even.plane0];
  const uint16_t* e1 = rows.row[even.green1];
  const uint16_t* e2 = rows.row[even.green2];
  const uint16_t* e3 = rows.row[even.plane2];
  const uint16_t* o0 = rows.row[odd.plane0];
  const uint16_t* o1 = rows.row[odd.green1];
  const uint16_t* o2 = rows.row[odd.green2];
  const uint16_t* o3 = rows.row[odd.plane2];
  const uint32_t be0 = rows.back[even.plane0], be1 = rows.back[even.green1];
  const uint32_t be2 = rows.back[even.green2], be3 = rows.back[even.plane2];
  const uint32_t bo0 = rows.back[odd.plane0], bo1 = rows.back[odd.green1];
  const uint32_t bo2 = rows.back[odd.green2], bo3 = rows.back[odd.plane2];
#pragma omp simd
  for (uint32_t j = begin; j < end; ++j) {
    const bool isOdd = (j & 1u) != 0;
    const uint32_t first = isOdd ? o0[j - bo0] : e0[j - be0];
    const uint32_t green1 = isOdd ? o1[j - bo1] : e1[j - be1];
    const uint32_t green2 = isOdd ? o2[j - bo2] : e2[j - be2];
    const uint32_t third = isOdd ? o3[j - bo3] : e3[j - be3];
    plane0[kStep * j] = static_cast<uint16_t>(first);
    plane1[kStep * j] = static_cast<uint16_t>((green1 + green2) >> 1);
    plane2[kStep * j] = static_cast<uint16_t>(third);
  }
}

}  // namespace

bool CShift3CCDImageCombine::Convert(const uint16_t* const* shots, uint32_t count, uint32_t width, uint32_t height,
                                     uint16_t* result) {
  AddErrorLog(this, kLogInfo, "[Shift3CCDImageCombine()] in");
  bool done = true;
  switch (count) {
    case 4:
      ConvertBayer4ToRGB3ch(shots, width, height, result);
      break;
    case 36:
      ConvertBayer36ToRGB3ch(shots, width, height, result);
      break;
    default:
      done = false;
      break;
  }
  AddErrorLog(this, kLogInfo, "[Shift3CCDImageCombine()] out");
  return done;
}

void CShift3CCDImageCombine::ConvertBayer4ToRGB3ch(const uint16_t* const* shots, uint32_t width, uint32_t height,
                                                   uint16_t* result) {
  AddErrorLog(this, kLogInfo, "[ConvertBayer4ToRGB3ch()] in");
  const size_t w = width;
  const size_t planeSize = w * height;
  static constexpr uint32_t kShotOf[4] = {0, 1, 2, 3};
#pragma omp parallel for schedule(static)
  for (int64_t i = 1; i < int64_t{height}; ++i) {
    const size_t row = static_cast<size_t>(i);
    const SiteRows rows = RowsOf(shots, kShotOf, row, w);
    uint16_t* plane0 = result + row * w;
    ConvertRow<1>(rows, kPlanes4Shots[row & 1], 1, width, plane0, plane0 + planeSize, plane0 + 2 * planeSize);
  }
  AddErrorLog(this, kLogInfo, "[ConvertBayer4ToRGB3ch()] out");
}

void CShift3CCDImageCombine::ConvertBayer36ToRGB3ch(const uint16_t* const* shots, uint32_t width, uint32_t height,
                                                    uint16_t* result) {
  AddErrorLog(this, kLogInfo, "[ConvertBayer36ToRGB3ch()] in");
  if (width >= 3 && height >= 3) {
    const size_t w = width;
    const size_t planeWidth = 3 * w;
    const size_t planeSize = planeWidth * 3 * height;
    // One loop over the plane rows 3i + k (source rows i = 1 ... h - 2, row phases k): each
    // iteration writes its plane rows whole, the three column phases m one after the other.
    const int64_t planeRows = 3 * (int64_t{height} - 2);
#pragma omp parallel for schedule(static)
    for (int64_t t = 0; t < planeRows; ++t) {
      const size_t i = 1 + static_cast<size_t>(t / 3);
      const size_t k = static_cast<size_t>(t % 3);
      uint16_t* plane0 = result + (3 * i + k) * planeWidth;
      for (size_t m = 0; m < 3; ++m) {
        const uint32_t phase = static_cast<uint32_t>(6 * k + m);
        const uint32_t shotOf[4] = {phase + kShotOffset36[0], phase + kShotOffset36[1], phase + kShotOffset36[2],
                                    phase + kShotOffset36[3]};
        const SiteRows rows = RowsOf(shots, shotOf, i, w);
        ConvertRow<3>(rows, kPlanes36Shots[i & 1], 1, width - 1, plane0 + m, plane0 + planeSize + m,
                      plane0 + 2 * planeSize + m);
      }
    }
  }
  AddErrorLog(this, kLogInfo, "[ConvertBayer36ToRGB3ch()] out");
}

}  // namespace tindrel
