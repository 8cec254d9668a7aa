// The row kernel of the per-stage filter, one copy per instruction set that Highway builds,
// chosen on the first call (see NrdVarnRows.h). A vector of pixels runs the plain formulas lane
// by lane: the eight direction costs are compared in order, each lower cost taking over the
// direction's four detail samples, so the first cheapest direction wins as in a scalar search.
// The last pixels of a row that do not fill a vector run the same formulas one at a time.
//
// Threads: a call writes only its own output row.
#include <algorithm>
#include <cstdlib>

#undef HWY_TARGET_INCLUDE
// foreach_target re-includes the named file once per instruction set. The guard below keeps the
// tables and FilterPixel defined only once across those passes.
#define HWY_TARGET_INCLUDE "NrdVarnRows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "NrdVarnRows.h"

#ifndef NOSTRID_NRDVARN_ROWS_TABLES
#define NOSTRID_NRDVARN_ROWS_TABLES
namespace nostrid::rows {

// Offsets (dy, dx) of the four lines of the structure measure and of the eight directions.
struct Offset {
  int dy, dx;
};
// The four lines of the structure measure pass through the pixel horizontally, along the
// anti-diagonal, vertically and along the diagonal, taking the neighbours at distances 1 and 2 on
// both sides.
constexpr Offset kLines[4][4] = {
    {{0, -2}, {0, -1}, {0, 1}, {0, 2}},
    {{-2, 2}, {-1, 1}, {1, -1}, {2, -2}},
    {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}},
    {{-2, -2}, {-1, -1}, {1, 1}, {2, 2}},
};
// Entries 0, 2, 4 and 6 are the four lines of kLines. The odd entries lie between them, pairing
// two near neighbours with a knight-step pair. Because ties keep the lower index, this order
// decides which direction wins.
constexpr Offset kDirections[8][4] = {
    {{0, -2}, {0, -1}, {0, 1}, {0, 2}},   {{0, -1}, {0, 1}, {-1, 2}, {1, -2}}, {{-2, 2}, {-1, 1}, {1, -1}, {2, -2}},
    {{-1, 0}, {1, 0}, {-2, 1}, {2, -1}},  {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}},  {{-1, 0}, {1, 0}, {-2, -1}, {2, 1}},
    {{-2, -2}, {-1, -1}, {1, 1}, {2, 2}}, {{0, -1}, {0, 1}, {-1, -2}, {1, 2}},
};

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One pixel, as the vector lanes compute it.
template <bool kLast, bool kStructureFromLow, bool kOrientationFromLow, bool kFullSmoothing>
int16_t FilterPixel(const NrRowJob& g, int x) {
  const NrPlaneConstants& q = g.plane;
  const int16_t* dc = g.d + x;
  const int16_t* lc = g.l + x;
  const ptrdiff_t ds = g.dStride, ls = g.lStride;
  const int e = g.e, lo = g.lo, hi = g.hi;
  const int sigma = g.sigma[x];
  // The detail is the difference from the prediction at full precision. Only the measures below
  // are reduced by e.
  const int detail = dc[0] - lc[0];
  if constexpr (kLast) {
    const int cd = Clamp(detail, lo, hi);
    // In the last stage the coring gain is fixed at 255, so (sigma * 255) >> 7 is about 2 * sigma.
    // For sigma 100 and thr 1024, T = (199 * 1024 + 512) >> 10 = 199.
    const int T = std::min((((sigma * 255) >> 7) * q.thr + 512) >> 10, hi);
    // Coring moves a value toward zero by T and stops at zero: 50 with T 20 gives 30, and -10
    // gives 0.
    const int cored = cd >= 0 ? std::max(cd - T, 0) : std::min(cd + T, 0);
    // The two gains are on a scale of 64, and +32 rounds the result. With orGain 0 and nrGain 64
    // the output is exactly the cored value.
    return static_cast<int16_t>(Clamp((q.orGain * detail + q.nrGain * cored + 32) >> 6, lo, hi));
  } else {
    const int16_t* sc = kStructureFromLow ? lc : dc;
    const ptrdiff_t ss = kStructureFromLow ? ls : ds;
    const int16_t* oc = kOrientationFromLow ? lc : dc;
    const ptrdiff_t os = kOrientationFromLow ? ls : ds;
    const auto S = [&](int dy, int dx) -> int { return sc[dy * ss + dx]; };
    const auto O = [&](int dy, int dx) -> int { return oc[dy * os + dx]; };
    // With the weights and shifts NrdVarn sets, ref lands on the same scale as a sample shifted by
    // e = b - 6. Mode 0 uses the centre >> (b - 6), mode 1 the four near neighbours >> (b - 4),
    // and mode 2 eight neighbours >> (b - 3).
    const int ref = (g.wC * S(0, 0) + g.wN * (S(-1, 0) + S(1, 0) + S(0, -1) + S(0, 1)) +
                     g.wF * (S(-2, 0) + S(2, 0) + S(0, -2) + S(0, 2))) >>
                    g.sh;
    int act = 0;
    for (const auto& line : kLines) {
      int sum = 0;
      // act is the largest, over the four lines, of the summed distances from ref. Strong
      // structure along any one line raises it.
      for (const Offset& o : line) sum += std::abs(ref - (S(o.dy, o.dx) >> e));
      act = std::max(act, sum);
    }
    const int cD = dc[0] >> e;
    int dir = 0, best = 0;
    for (int k = 0; k < 8; ++k) {
      int cost = 0;
      for (const Offset& o : kDirections[k]) cost += std::abs(cD - (O(o.dy, o.dx) >> e));
      // The strict < keeps the earlier direction on a tie, and k == 0 seeds best.
      if (k == 0 || cost < best) best = cost, dir = k;
    }
    int ep[4], sumE = 0;
    for (int i = 0; i < 4; ++i) {
      const Offset& o = kDirections[dir][i];
      // These are the detail values of the four neighbours along the cheapest direction.
      ep[i] = dc[o.dy * ds + o.dx] - lc[o.dy * ls + o.dx];
      sumE += ep[i];
    }
    // The rounded mean of the four: a sum of 10 gives 3.
    const int m = (sumE + 2) >> 2;
    int w;
    if constexpr (kFullSmoothing) {
      w = 255;
    } else {
      int var = std::abs((detail >> e) - (m >> e));
      for (int i = 0; i < 4; ++i) var += std::abs((ep[i] >> e) - (m >> e));
      // var measures how far the pixel and its four direction neighbours spread around m. Above a
      // threshold that grows with sigma, each step lowers the weight by varSlope, and the weight
      // never falls below coefMin.
      const int thV = std::min((q.varTh * sigma + 64) >> 7, 255);
      const int drop = Clamp(q.varSlope * (std::min(var, 255) - thV), 0, 255);
      w = std::max(q.coefMax - drop, q.coefMin);
    }
    // The weight pulls detail toward m in 256ths. For detail 40, m 20 and w 128: 40 - ((20 * 128 +
    // 128) >> 8) = 40 - 10 = 30.
    const int sm = Clamp(detail - (((detail - m) * w + 128) >> 8), lo, hi);
    const int thS = std::min((q.smtTh * sigma + 64) >> 7, 255);
    // The coring gain is 255 in flat areas. Where act exceeds thS it drops by smtSlope per step,
    // down to crGainMin, which shrinks T wherever there is structure.
    const int cg = std::max(255 - Clamp(q.smtSlope * (act - thS), 0, 255), q.crGainMin);
    const int T = std::min((((cg * sigma) >> 7) * q.thr + 512) >> 10, hi);
    const int cored = sm >= 0 ? std::max(sm - T, 0) : std::min(sm + T, 0);
    return static_cast<int16_t>(Clamp((q.orGain * detail + q.nrGain * cored + 32) >> 6, lo, hi));
  }
}

}  // namespace nostrid::rows
#endif  // NOSTRID_NRDVARN_ROWS_TABLES

HWY_BEFORE_NAMESPACE();
namespace nostrid {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using rows::kDirections;
using rows::kLines;
using rows::Offset;

template <bool kLast, bool kStructureFromLow, bool kOrientationFromLow, bool kFullSmoothing>
void FilterRowT(const NrRowJob& g) {
  const hn::ScalableTag<int32_t> d32;
  // This has the same lane count as d32, so each int16_t load promotes to one int32_t per pixel.
  const hn::Rebind<int16_t, decltype(d32)> d16;
  using V = hn::Vec<decltype(d32)>;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  const NrPlaneConstants& q = g.plane;
  const ptrdiff_t ds = g.dStride, ls = g.lStride;
  const int e = g.e;
  const V lo = hn::Set(d32, g.lo), hi = hn::Set(d32, g.hi), zero = hn::Zero(d32);
  const V v255 = hn::Set(d32, 255);
  const V orGain = hn::Set(d32, q.orGain), nrGain = hn::Set(d32, q.nrGain), thr = hn::Set(d32, q.thr);
  const auto clamp = [&](V v) { return hn::Min(hn::Max(v, lo), hi); };
  // Coring by T: towards 0, never past it.
  const auto core = [&](V v, V T) {
    return hn::IfThenElse(hn::Lt(v, zero), hn::Min(hn::Add(v, T), zero), hn::Max(hn::Sub(v, T), zero));
  };

  int x = 0;
  // Only whole vectors run here; the remaining pixels of the row are handled by the loop at the
  // end.
  for (; x + lanes <= g.width; x += lanes) {
    const int16_t* dc = g.d + x;
    const int16_t* lc = g.l + x;
    // The loads reach up to two rows and two columns on each side of the lanes, so the planes must
    // hold those samples around the result area.
    const auto D = [&](int dy, int dx) { return hn::PromoteTo(d32, hn::LoadU(d16, dc + dy * ds + dx)); };
    const auto L = [&](int dy, int dx) { return hn::PromoteTo(d32, hn::LoadU(d16, lc + dy * ls + dx)); };
    const V sigma = hn::LoadU(d32, g.sigma + x);
    const V detail = hn::Sub(D(0, 0), L(0, 0));
    V r;
    if constexpr (kLast) {
      const V cd = clamp(detail);
      const V T = hn::Min(
          hn::ShiftRight<10>(hn::Add(hn::Mul(hn::ShiftRight<7>(hn::Mul(sigma, v255)), thr), hn::Set(d32, 512))), hi);
      const V cored = core(cd, T);
      r = clamp(hn::ShiftRight<6>(hn::Add(hn::Add(hn::Mul(orGain, detail), hn::Mul(nrGain, cored)), hn::Set(d32, 32))));
    } else {
      const auto S = [&](int dy, int dx) { return kStructureFromLow ? L(dy, dx) : D(dy, dx); };
      const auto O = [&](int dy, int dx) { return kOrientationFromLow ? L(dy, dx) : D(dy, dx); };
      const V ref = hn::ShiftRightSame(
          hn::Add(hn::Add(hn::Mul(hn::Set(d32, g.wC), S(0, 0)),
                          hn::Mul(hn::Set(d32, g.wN), hn::Add(hn::Add(S(-1, 0), S(1, 0)), hn::Add(S(0, -1), S(0, 1))))),
                  hn::Mul(hn::Set(d32, g.wF), hn::Add(hn::Add(S(-2, 0), S(2, 0)), hn::Add(S(0, -2), S(0, 2))))),
          g.sh);
      V act = zero;
      for (const auto& line : kLines) {
        V sum = zero;
        for (const Offset& o : line) sum = hn::Add(sum, hn::Abs(hn::Sub(ref, hn::ShiftRightSame(S(o.dy, o.dx), e))));
        act = hn::Max(act, sum);
      }
      const V cD = hn::ShiftRightSame(D(0, 0), e);
      V best = zero;
      V ep[4] = {zero, zero, zero, zero};
      for (int k = 0; k < 8; ++k) {
        V cost = zero;
        for (const Offset& o : kDirections[k])
          cost = hn::Add(cost, hn::Abs(hn::Sub(cD, hn::ShiftRightSame(O(o.dy, o.dx), e))));
        // Eq(cost, cost) is an all-true mask, so direction 0 seeds every lane, as k == 0 does in
        // FilterPixel.
        const auto take = k == 0 ? hn::Eq(cost, cost) : hn::Lt(cost, best);
        best = hn::IfThenElse(take, cost, best);
        for (int i = 0; i < 4; ++i) {
          const Offset& o = kDirections[k][i];
          // Lanes can choose different directions, so each lane keeps the detail values of its own
          // current best direction.
          ep[i] = hn::IfThenElse(take, hn::Sub(D(o.dy, o.dx), L(o.dy, o.dx)), ep[i]);
        }
      }
      const V sumE = hn::Add(hn::Add(ep[0], ep[1]), hn::Add(ep[2], ep[3]));
      // ShiftRight on signed lanes is arithmetic, matching the scalar >> in FilterPixel.
      const V m = hn::ShiftRight<2>(hn::Add(sumE, hn::Set(d32, 2)));
      V w;
      if constexpr (kFullSmoothing) {
        w = v255;
      } else {
        const V me = hn::ShiftRightSame(m, e);
        V var = hn::Abs(hn::Sub(hn::ShiftRightSame(detail, e), me));
        for (int i = 0; i < 4; ++i) var = hn::Add(var, hn::Abs(hn::Sub(hn::ShiftRightSame(ep[i], e), me)));
        const V thV =
            hn::Min(hn::ShiftRight<7>(hn::Add(hn::Mul(hn::Set(d32, q.varTh), sigma), hn::Set(d32, 64))), v255);
        const V drop =
            hn::Min(hn::Max(hn::Mul(hn::Set(d32, q.varSlope), hn::Sub(hn::Min(var, v255), thV)), zero), v255);
        w = hn::Max(hn::Sub(hn::Set(d32, q.coefMax), drop), hn::Set(d32, q.coefMin));
      }
      const V sm =
          clamp(hn::Sub(detail, hn::ShiftRight<8>(hn::Add(hn::Mul(hn::Sub(detail, m), w), hn::Set(d32, 128)))));
      const V thS = hn::Min(hn::ShiftRight<7>(hn::Add(hn::Mul(hn::Set(d32, q.smtTh), sigma), hn::Set(d32, 64))), v255);
      const V cg =
          hn::Max(hn::Sub(v255, hn::Min(hn::Max(hn::Mul(hn::Set(d32, q.smtSlope), hn::Sub(act, thS)), zero), v255)),
                  hn::Set(d32, q.crGainMin));
      const V T = hn::Min(
          hn::ShiftRight<10>(hn::Add(hn::Mul(hn::ShiftRight<7>(hn::Mul(cg, sigma)), thr), hn::Set(d32, 512))), hi);
      const V cored = core(sm, T);
      r = clamp(hn::ShiftRight<6>(hn::Add(hn::Add(hn::Mul(orGain, detail), hn::Mul(nrGain, cored)), hn::Set(d32, 32))));
    }
    // r lies in [lo, hi], inside 16 bits.
    hn::StoreU(hn::DemoteTo(d16, r), d16, g.out + x);
  }
  // The tail uses the scalar formulas with the same template flags, so a pixel gives the same
  // value whichever loop handles it.
  for (; x < g.width; ++x) {
    g.out[x] = rows::FilterPixel<kLast, kStructureFromLow, kOrientationFromLow, kFullSmoothing>(g, x);
  }
}

void FilterPlaneRowImpl(const NrRowJob& g) {
  // The last stage ignores the plane flags, so only one variant of it is built.
  if (g.last) return FilterRowT<true, false, false, false>(g);
  const NrPlaneConstants& q = g.plane;
  using Row = void (*)(const NrRowJob&);
  // Indexed by structure from L, orientation from L, full smoothing.
  static constexpr Row kRows[2][2][2] = {
      {{&FilterRowT<false, false, false, false>, &FilterRowT<false, false, false, true>},
       {&FilterRowT<false, false, true, false>, &FilterRowT<false, false, true, true>}},
      {{&FilterRowT<false, true, false, false>, &FilterRowT<false, true, false, true>},
       {&FilterRowT<false, true, true, false>, &FilterRowT<false, true, true, true>}},
  };
  // Each flag indexes 0 or 1, choosing one of eight builds in which these decisions are made at
  // compile time.
  kRows[q.structureFromLow][q.orientationFromLow][q.fullSmoothing](g);
}

}  // namespace HWY_NAMESPACE
}  // namespace nostrid
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nostrid {

// Builds the table of per-target versions of FilterPlaneRowImpl that the dispatch below chooses
// from.
HWY_EXPORT(FilterPlaneRowImpl);

void FilterPlaneRow(const NrRowJob& job) { HWY_DYNAMIC_DISPATCH(FilterPlaneRowImpl)(job); }

}  // namespace nostrid
#endif  // HWY_ONCE
