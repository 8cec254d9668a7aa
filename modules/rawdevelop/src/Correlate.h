#pragma once
// Row-wise weighted sums over a window (correlations), the exact rewrite of the per-sample
// window sums of the steps: the sum at (i, j) of w(r, c) x X(i + r, j + c) over the taps, formed
// for a whole row of output samples at once so the compiler vectorises it. This file plans the
// taps; the row loops are in DevelopKernels.cpp. Taps whose weight is 0 are left out (they add
// nothing). Sums are formed in 32 bits only where the taps' weights prove that the sum fits 32
// bits (else in 64), in wrapping unsigned arithmetic, so partial sums may wrap on the way.
// Threads: pure functions; each caller passes its own row buffers.
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace keddrin {

struct Tap {
  int32_t r;  // row offset
  int32_t c;  // column offset
  int32_t w;
};

// The taps of the weighted 5 x 5 sum with w0 .. w5 (centre, distance-1 straight, distance-1
// diagonal, distance-2 straight, knight moves, distance-2 diagonal).
std::vector<Tap> FiveByFiveTaps(const int32_t w[6]);
// The taps of a 9 x 9 mask (row by row, offsets -4 .. 4); keep selects columns by offset.
std::vector<Tap> MaskTaps(const int32_t mask[81], bool (*keep)(int32_t c));

// True when a sum of the taps over samples of at most maxSample stays within signed 32 bits.
inline bool Fits32(const std::vector<Tap>& taps, int64_t maxSample) {
  int64_t total = 0;
  for (const Tap& t : taps) total += std::llabs(t.w);
  return total * maxSample <= INT32_MAX;
}

// Taps of one weight: the samples are added first and multiplied once (exact: the sum of the
// products equals the product of the sum, also modulo 2^32).
struct TapGroup {
  int32_t w;
  std::vector<std::pair<int32_t, int32_t>> offsets;  // (row, column)
};
std::vector<TapGroup> GroupTaps(const std::vector<Tap>& taps);

// The taps rewritten on rows folded about the centre row: for r > 0, the sum of rows -r and r
// takes the weight of the tap at (-r, c), and row r alone the weight at (r, c) less that one;
// the centre row keeps its taps. The same sum modulo 2^N for any N, so formed in wrapping
// unsigned arithmetic it is exact wherever the sum itself fits (Fits32 on the original taps).
// Symmetric windows lose about half their taps.
struct FoldedTaps {
  int32_t rows = 0;                // R: the taps reach rows -R .. R
  std::vector<TapGroup> folded;    // on the folded rows 1 .. R
  std::vector<TapGroup> unfolded;  // on rows 0 .. R
};
FoldedTaps FoldTaps(const std::vector<Tap>& taps);

}  // namespace keddrin
