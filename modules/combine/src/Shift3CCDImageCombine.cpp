// The shift-3CCD conversion. Threads: see Shift3CCDImageCombine.h.
#include "Shift3CCDImageCombine.h"

#include <cstddef>
#include <cstring>

#include "CombineRows.h"

namespace tindrel {

namespace {

using qelmodule::AddErrorLog;
using qelmodule::kLogInfo;

// The sample rows of source row i: S_n of site j is samples[n][j - kSampleColumnShift[n]], of
// shot shotOf[n].
struct SampleRows {
  const uint16_t* samples[4];
};
SampleRows RowsOf(const uint16_t* const* shots, const uint32_t (&shotOf)[4], size_t i, size_t width) {
  SampleRows rows{};
  for (int n = 0; n < 4; ++n) rows.samples[n] = shots[shotOf[n]] + (i - kSampleRowShift[n]) * width;
  return rows;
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
  // Row 0 and column 0 of each plane are not reached by the pattern.
  for (size_t p = 0; p < 3; ++p) std::memset(result + p * planeSize, 0, w * sizeof(uint16_t));
#pragma omp parallel for schedule(static)
  for (int64_t i = 1; i < int64_t{height}; ++i) {
    const size_t row = static_cast<size_t>(i);
    uint16_t* const plane[3] = {result + row * w, result + planeSize + row * w, result + 2 * planeSize + row * w};
    for (uint16_t* target : plane) target[0] = 0;
    ParityRow1(RowsOf(shots, kShotOf, row, w).samples, (row & 1) != 0, 1, width, plane);
  }
  AddErrorLog(this, kLogInfo, "[ConvertBayer4ToRGB3ch()] out");
}

void CShift3CCDImageCombine::ConvertBayer36ToRGB3ch(const uint16_t* const* shots, uint32_t width, uint32_t height,
                                                    uint16_t* result) {
  AddErrorLog(this, kLogInfo, "[ConvertBayer36ToRGB3ch()] in");
  const size_t w = width;
  const size_t planeWidth = 3 * w;
  const size_t planeHeight = 3 * size_t{height};
  const size_t planeSize = planeWidth * planeHeight;
  if (width < 3 || height < 3) {
    // No site has all four neighbours: the pattern reaches no sample.
    std::memset(result, 0, 3 * planeSize * sizeof(uint16_t));
    AddErrorLog(this, kLogInfo, "[ConvertBayer36ToRGB3ch()] out");
    return;
  }
  // The three plane rows of source rows 0 and h - 1 are not reached by the pattern.
  for (size_t p = 0; p < 3; ++p) {
    std::memset(result + p * planeSize, 0, 3 * planeWidth * sizeof(uint16_t));
    std::memset(result + p * planeSize + (planeHeight - 3) * planeWidth, 0, 3 * planeWidth * sizeof(uint16_t));
  }
  // One loop over the plane rows 3i + k (source rows i = 1 ... h - 2, row phases k): each
  // iteration writes its plane rows whole, the three column phases m interleaved.
  const int64_t planeRows = 3 * (int64_t{height} - 2);
#pragma omp parallel for schedule(static)
  for (int64_t t = 0; t < planeRows; ++t) {
    const size_t i = 1 + static_cast<size_t>(t / 3);
    const size_t k = static_cast<size_t>(t % 3);
    const size_t offset = (3 * i + k) * planeWidth;
    uint16_t* const plane[3] = {result + offset, result + planeSize + offset, result + 2 * planeSize + offset};
    const uint16_t* phases[3][4];
    for (uint32_t m = 0; m < 3; ++m) {
      const uint32_t phase = static_cast<uint32_t>(6 * k + m);
      const uint32_t shotOf[4] = {phase + kShotOffset36[0], phase + kShotOffset36[1], phase + kShotOffset36[2],
                                  phase + kShotOffset36[3]};
      const SampleRows rows = RowsOf(shots, shotOf, i, w);
      for (int n = 0; n < 4; ++n) phases[m][n] = rows.samples[n];
    }
    // Columns 0 ... 2 and 3w - 3 ... 3w - 1 belong to source columns 0 and w - 1.
    for (uint16_t* target : plane) {
      std::memset(target, 0, 3 * sizeof(uint16_t));
      std::memset(target + planeWidth - 3, 0, 3 * sizeof(uint16_t));
    }
    ParityRow3(phases, (i & 1) != 0, 1, width - 1, plane);
  }
  AddErrorLog(this, kLogInfo, "[ConvertBayer36ToRGB3ch()] out");
}

}  // namespace tindrel
