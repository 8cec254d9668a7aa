#pragma once
// The five 9 x 9 development kernels of raw blocks: the header coefficients of each and where its
// symmetry places them, kept as tables. Threads: any.
#include <array>
#include <cstdint>

#include "raw/BlockFields.h"

namespace lumbrel {

inline constexpr uint32_t kKernelSide = 9;
inline constexpr uint32_t kKernelEntries = kKernelSide * kKernelSide;

enum class Kernel : uint8_t { kNyquistH, kNyquistV, kNyquist0H, kNyquist0V, kGGapDetectLpf };

// Coefficient index by (vertical distance, horizontal distance) from the centre; -1 places 0.
using Placement = std::array<std::array<int8_t, 5>, 5>;

struct KernelSpec {
  BlockFieldRun coefficients;  // all are read (and must lie inside the header), placed or not
  Placement place;
};

namespace kernels {
constexpr int8_t _ = -1;
constexpr std::array<KernelSpec, 5> kSpecs = {{
    // NyquistBPF_CoefH: a0 to a5, symmetric.
    {{fields::HS(fields::layout::kNyquistBPF_CoefH, 1, 8), 1, 6},
     {{{0, 1, 3, _, _}, {1, 2, 4, _, _}, {3, 4, 5, _, _}, {_, _, _, _, _}, {_, _, _, _, _}}}},
    // NyquistBPF_CoefV: b0 to b8, rows by the vertical distance.
    {{fields::HS(fields::layout::kNyquistBPF_CoefV, 1, 8), 1, 9},
     {{{0, 2, 5, _, _}, {1, 3, 7, _, _}, {4, 6, 8, _, _}, {_, _, _, _, _}, {_, _, _, _, _}}}},
    // Nyquist0BPF_CoefH: p0 to p12, symmetric; p0, p1, p5 and p9 are placed nowhere.
    {{fields::HS(fields::layout::kNyquist0BPF_CoefH, 2, 10), 2, 13},
     {{{_, _, 3, _, 7}, {_, 2, 4, 6, 8}, {3, 4, _, 10, 12}, {_, 6, 10, 11, _}, {7, 8, 12, _, _}}}},
    // Nyquist0BPF_CoefV: q0 to q15; q0, q1, q5, q9, q13 and q15 are placed nowhere.
    {{fields::HS(fields::layout::kNyquist0BPF_CoefV, 2, 10), 2, 16},
     {{{_, 2, _, _, _}, {_, 3, 7, 11, _}, {4, 6, _, _, _}, {8, 10, _, _, _}, {12, 14, _, _, _}}}},
    // GGapDetectLPFCoef: g0 to g10, symmetric.
    {{fields::H(fields::layout::kGGapDetectLPFCoef, 1), 1, 11},
     {{{0, 1, 3, 6, 9}, {1, 2, 4, 7, 9}, {3, 4, 5, 8, 10}, {6, 7, 8, 10, _}, {9, 9, 10, _, _}}}},
}};
}  // namespace kernels

}  // namespace lumbrel
