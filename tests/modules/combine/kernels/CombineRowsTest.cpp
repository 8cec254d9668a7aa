// The combinations' vector row kernels against the scalar loops they replaced (kept below as
// the reference, unchanged): byte for byte, for every instruction set the kernels are built for
// and the machine offers, over odd widths, one-sample rows and both shot counts, into results
// whose earlier contents are garbage (every sample must be written). The module's sources are
// compiled into this program.
//
// Threads: the test's; the conversions run their rows on OpenMP workers (1 and 3 threads).
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <vector>

#include "../../../driver/pixel/SimdTargets.h"
#include "3x3ImageCombineCmd.h"
#include "CombineRows.h"
#include "Shift3CCDImageCombine.h"

namespace tindrel {
namespace {

// --- The scalar loops as they were, into a zero-filled result ----------------------------------

struct LaneSource {
  // Index, within the shot group, of the shot that fills this lane; LaneOf leaves kShotsPerGroup
  // here when no placement in the group uses the lane.
  uint32_t shot;
  // How many columns the lane's source lags its target: target column c of this lane reads source
  // column c - shift.
  uint32_t shift;
};

// Evaluated at compile time: scans the group's placements for the one whose column modulo 3 is the
// lane, so a placement at column 4 gives lane 1 with shift 1.
template <uint32_t kGroup>
constexpr LaneSource LaneOf(uint32_t lane) {
  for (uint32_t k = 0; k < kShotsPerGroup; ++k) {
    const ShotPlacement& place = kShotPlacements[kShotsPerGroup * kGroup + k];
    if (place.column % 3 == lane) return LaneSource{k, place.column / 3u};
  }
  // No placement in the group maps to the lane: the shot index is one past the group.
  return LaneSource{kShotsPerGroup, 0};
}

// Interleaves one group's shots column by column into rows 3w samples wide; source row r lands at
// combined row kFirst.row + 3r, so each group fills every third row and the three calls together
// cover the image.
template <uint32_t kGroup>
void ReferencePlaceGroup(const uint16_t* const* shots, uint32_t width, uint32_t height, uint16_t* combined) {
  constexpr ShotPlacement kFirst = kShotPlacements[kShotsPerGroup * kGroup];
  constexpr LaneSource kLane0 = LaneOf<kGroup>(0), kLane1 = LaneOf<kGroup>(1), kLane2 = LaneOf<kGroup>(2);
  const size_t w = width;
  // Signed, so dropping as many rows as there are leaves the loop empty instead of wrapping to a
  // huge count.
  const int64_t rows = int64_t{height} - kFirst.rowsDropped;
  for (int64_t r = 0; r < rows; ++r) {
    const size_t row = static_cast<size_t>(r);
    const uint16_t* source0 = shots[kLane0.shot] + row * w;
    const uint16_t* source1 = shots[kLane1.shot] + row * w;
    const uint16_t* source2 = shots[kLane2.shot] + row * w;
    // Each combined row holds 3w samples; with w = 5, kFirst.row = 1 and row 2, the target starts
    // at (1 + 6) * 15 = 105.
    uint16_t* target = combined + (kFirst.row + 3 * row) * 3 * w;
    // A shifted lane has no source sample for column 0, so only unshifted lanes write it; the
    // others keep the zero fill of the expected buffer.
    if (kLane0.shift == 0) target[0] = source0[0];
    if (kLane1.shift == 0) target[1] = source1[0];
    if (kLane2.shift == 0) target[2] = source2[0];
    // From column 1 on, every lane has a source at c - shift.
    for (size_t c = 1; c < w; ++c) {
      target[3 * c] = source0[c - kLane0.shift];
      target[3 * c + 1] = source1[c - kLane1.shift];
      target[3 * c + 2] = source2[c - kLane2.shift];
    }
  }
}

// Per Bayer site n, the shot row it reads and how many columns back it reads.
struct SiteRows {
  const uint16_t* row[4];
  uint32_t back[4];
};

// For output row i, site n reads shot shotOf[n] at row i - kSampleRowShift[n]; both callers start
// at row 1.
SiteRows RowsOf(const uint16_t* const* shots, const uint32_t (&shotOf)[4], size_t i, size_t width) {
  SiteRows rows{};
  for (int n = 0; n < 4; ++n) {
    rows.row[n] = shots[shotOf[n]] + (i - kSampleRowShift[n]) * width;
    rows.back[n] = kSampleColumnShift[n];
  }
  return rows;
}

// For each column j in [begin, end), j's parity picks the even or odd PlaneSources; planes 0 and 2
// copy one site each and plane 1 is the mean of two green sites. kStep spaces the outputs: 1 for
// the 4-shot planes, 3 where three phases interleave in the 36-shot result.
template <size_t kStep>
void ReferenceConvertRow(const SiteRows& rows, const PlaneSources (&planes)[2], uint32_t begin, uint32_t end,
                         uint16_t* plane0, uint16_t* plane1, uint16_t* plane2) {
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
  // The back offsets are read once per row, not per sample.
  const uint32_t be0 = rows.back[even.plane0], be1 = rows.back[even.green1];
  const uint32_t be2 = rows.back[even.green2], be3 = rows.back[even.plane2];
  const uint32_t bo0 = rows.back[odd.plane0], bo1 = rows.back[odd.green1];
  const uint32_t bo2 = rows.back[odd.green2], bo3 = rows.back[odd.plane2];
  for (uint32_t j = begin; j < end; ++j) {
    const bool isOdd = (j & 1u) != 0;
    const uint32_t first = isOdd ? o0[j - bo0] : e0[j - be0];
    const uint32_t green1 = isOdd ? o1[j - bo1] : e1[j - be1];
    const uint32_t green2 = isOdd ? o2[j - bo2] : e2[j - be2];
    const uint32_t third = isOdd ? o3[j - bo3] : e3[j - be3];
    plane0[kStep * j] = static_cast<uint16_t>(first);
    // The green sum is formed in 32 bits before the shift: 0xFFFF + 0xFFFE = 0x1FFFD, halved to
    // 0xFFFE.
    plane1[kStep * j] = static_cast<uint16_t>((green1 + green2) >> 1);
    plane2[kStep * j] = static_cast<uint16_t>(third);
  }
}

// The result is three planes of w * h samples, one after another; rows and columns both start at
// 1, so row 0 and column 0 keep the zero fill, and a height of 1 writes nothing.
void ReferenceBayer4(const uint16_t* const* shots, uint32_t width, uint32_t height, uint16_t* result) {
  const size_t w = width;
  const size_t planeSize = w * height;
  static constexpr uint32_t kShotOf[4] = {0, 1, 2, 3};
  for (int64_t i = 1; i < int64_t{height}; ++i) {
    const size_t row = static_cast<size_t>(i);
    const SiteRows rows = RowsOf(shots, kShotOf, row, w);
    uint16_t* plane0 = result + row * w;
    // Row parity picks the pair of PlaneSources; the column parity choice happens inside.
    ReferenceConvertRow<1>(rows, kPlanes4Shots[row & 1], 1, width, plane0, plane0 + planeSize, plane0 + 2 * planeSize);
  }
}

// Each plane is 3w wide and 3h tall, and there are three planes, hence 27 * w * h in the test;
// under 3 samples in either dimension nothing is written.
void ReferenceBayer36(const uint16_t* const* shots, uint32_t width, uint32_t height, uint16_t* result) {
  if (width < 3 || height < 3) return;
  const size_t w = width;
  const size_t planeWidth = 3 * w;
  const size_t planeSize = planeWidth * 3 * height;
  // Three output rows per source row from 1 to height - 2: with height 7 there are 15, t = 0..14
  // giving i = 1..5 and k = 0..2.
  const int64_t planeRows = 3 * (int64_t{height} - 2);
  for (int64_t t = 0; t < planeRows; ++t) {
    const size_t i = 1 + static_cast<size_t>(t / 3);
    const size_t k = static_cast<size_t>(t % 3);
    // Output row 3i + k: i = 1, k = 0 starts at row 3.
    uint16_t* plane0 = result + (3 * i + k) * planeWidth;
    for (size_t m = 0; m < 3; ++m) {
      // Phase 6k + m selects the four shots: with k = 2 and m = 2 the phase is 14, and site n
      // reads shot 14 + kShotOffset36[n].
      const uint32_t phase = static_cast<uint32_t>(6 * k + m);
      const uint32_t shotOf[4] = {phase + kShotOffset36[0], phase + kShotOffset36[1], phase + kShotOffset36[2],
                                  phase + kShotOffset36[3]};
      const SiteRows rows = RowsOf(shots, shotOf, i, w);
      // Columns 1 to width - 2 only; with step 3 and offset m, source column j lands at output
      // column 3j + m.
      ReferenceConvertRow<3>(rows, kPlanes36Shots[i & 1], 1, width - 1, plane0 + m, plane0 + planeSize + m,
                             plane0 + 2 * planeSize + m);
    }
  }
}

// --- Cases -----------------------------------------------------------------------------------

// Shots of samples that differ everywhere over the full 16-bit range (sums past 16 bits).
std::vector<std::vector<uint16_t>> NoiseShots(uint32_t count, uint32_t width, uint32_t height) {
  // A single xorshift state runs through all shots, so every shot differs, and the same width and
  // height always give the same samples.
  std::vector<std::vector<uint16_t>> shots(count, std::vector<uint16_t>(size_t{width} * height));
  uint32_t x = 0x9E3779B9u ^ (width * 131u + height);
  for (auto& shot : shots) {
    for (uint16_t& sample : shot) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      // The low 16 bits span the full sample range, so green sums overflow 16 bits.
      sample = static_cast<uint16_t>(x);
    }
  }
  return shots;
}

// The pointers stay valid only while the shots they point into are alive and unresized.
std::vector<const uint16_t*> Pointers(const std::vector<std::vector<uint16_t>>& shots) {
  std::vector<const uint16_t*> pointers;
  for (const auto& shot : shots) pointers.push_back(shot.data());
  return pointers;
}

// Widths around the vector sizes (8, 16, 32 lanes) and one-sample rows; heights from one row.
constexpr uint32_t kWidths[] = {1, 2, 3, 4, 5, 7, 17, 18, 33, 34, 63, 66, 67, 131};
// Height 1 gives no rows in the 4-shot conversion, and heights below 3 give none in the 36-shot
// one, so the kernels must still write every sample, as zeros.
constexpr uint32_t kHeights[] = {1, 2, 3, 4, 7};
// Three threads split most row counts unevenly.
constexpr int kThreadCounts[] = {1, 3};
// The kernel output starts as this pattern while the expected output starts at zero, so any sample
// the kernel skips shows up as a mismatch.
constexpr uint16_t kGarbage = 0xA5A5;

using zq::driver::pixeltest::ForEachSimdTarget;

// Groups 1 and 2 start at shot 3 and shot 6 in the reference; the kernel gets its group's first
// shot at kShotsPerGroup * g.
TEST(CombineRowsTest, PlaceShotGroupsMatchTheScalarLoops) {
  // The previous thread count is restored at the end so later tests see it unchanged.
  const int previous = omp_get_max_threads();
  ForEachSimdTarget([&] {
    for (const int threads : kThreadCounts) {
      omp_set_num_threads(threads);
      for (const uint32_t w : kWidths) {
        for (const uint32_t h : kHeights) {
          const auto shots = NoiseShots(kCombineShots, w, h);
          const std::vector<const uint16_t*> samples = Pointers(shots);
          std::vector<uint16_t> expected(size_t{9} * w * h, 0);
          ReferencePlaceGroup<0>(samples.data(), w, h, expected.data());
          ReferencePlaceGroup<1>(samples.data() + 3, w, h, expected.data());
          ReferencePlaceGroup<2>(samples.data() + 6, w, h, expected.data());
          std::vector<uint16_t> combined(expected.size(), kGarbage);
          for (uint32_t g = 0; g < kShotGroups; ++g) {
            PlaceShotGroup(g, samples.data() + kShotsPerGroup * g, w, h, combined.data());
          }
          // Stops at the first mismatch; the message names the size and thread count.
          ASSERT_EQ(combined, expected) << w << " x " << h << ", " << threads << " threads";
        }
      }
    }
  });
  omp_set_num_threads(previous);
}

// Runs the real conversion for both shot counts against the matching reference, including sizes
// where the reference writes nothing and the result must be all zero.
TEST(CombineRowsTest, ShiftConversionsMatchTheScalarLoops) {
  const int previous = omp_get_max_threads();
  ForEachSimdTarget([&] {
    for (const int threads : kThreadCounts) {
      omp_set_num_threads(threads);
      for (const uint32_t count : {4u, 36u}) {
        for (const uint32_t w : kWidths) {
          for (const uint32_t h : kHeights) {
            const auto shots = NoiseShots(count, w, h);
            const std::vector<const uint16_t*> samples = Pointers(shots);
            // Four shots make three planes of w * h; 36 shots make three planes of 3w by 3h.
            const size_t scale = count == 4 ? 3 : 27;
            std::vector<uint16_t> expected(scale * w * h, 0);
            if (count == 4) {
              ReferenceBayer4(samples.data(), w, h, expected.data());
            } else {
              ReferenceBayer36(samples.data(), w, h, expected.data());
            }
            std::vector<uint16_t> result(expected.size(), kGarbage);
            // A new worker per case, so no state carries over between sizes.
            CShift3CCDImageCombine worker;
            ASSERT_TRUE(worker.Convert(samples.data(), count, w, h, result.data()));
            ASSERT_EQ(result, expected) << count << " shots of " << w << " x " << h << ", " << threads << " threads";
          }
        }
      }
    }
  });
  omp_set_num_threads(previous);
}

// The 4-shot green mean of full-scale samples: formed as if in 32 bits, rounded down.
TEST(CombineRowsTest, GreenMeanOfFullScaleSamplesDoesNotWrap) {
  // 0xFFFF with 0xFFFE needs 17 bits when summed; 0 and 1 check rounding down at the bottom.
  constexpr uint16_t kValues[] = {0xFFFF, 0xFFFE, 0x8000, 1, 0};
  ForEachSimdTarget([&] {
    for (const uint16_t a : kValues) {
      for (const uint16_t b : kValues) {
        // S0 and S2 hold a, S1 and S3 hold b: every site's green pair, (S1, S2) or (S0, S3),
        // is one of each.
        constexpr uint32_t kW = 70;
        // Each shot row is constant, so any row or column shift reads the same value and the
        // expected mean depends only on which shots a site uses.
        const std::vector<uint16_t> first(kW, a), second(kW, b);
        const uint16_t* const samples[4] = {first.data(), second.data(), first.data(), second.data()};
        for (const bool oddRow : {false, true}) {
          std::vector<uint16_t> p0(kW), p1(kW), p2(kW);
          uint16_t* const plane[3] = {p0.data(), p1.data(), p2.data()};
          // Writes columns 1 to kW - 1 of one row into the three planes; column 0 is not checked.
          ParityRow1(samples, oddRow, 1, kW, plane);
          for (uint32_t j = 1; j < kW; ++j) {
            // Sources 0 and 2 hold a and sources 1 and 3 hold b, so the expected pair follows from
            // the shot indices.
            const PlaneSources& take = kPlanes4Shots[oddRow ? 1 : 0][j & 1u];
            const uint32_t g1 = take.green1 == 0 || take.green1 == 2 ? a : b;
            const uint32_t g2 = take.green2 == 0 || take.green2 == 2 ? a : b;
            // With a = 0xFFFF and b = 0xFFFE the mean is 0xFFFE; a sum wrapped to 16 bits would
            // give 0x7FFE.
            ASSERT_EQ(p1[j], static_cast<uint16_t>((g1 + g2) >> 1)) << a << ", " << b << " at " << j;
          }
        }
      }
    }
  });
}

}  // namespace
}  // namespace tindrel
