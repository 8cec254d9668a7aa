// The per-stage filter of the noise-reduction pipeline: noise level from the per-stage noise
// model over the local luma level, directional smoothing of the detail, coring by a threshold
// that shrinks where the neighbourhood has structure, and the blend of cored and unfiltered
// detail. The last stage uses the reduced form without smoothing.
//
// Threads: the caller's; result rows are split among OpenMP worker threads (static schedule).
// The σ tables are filled whole before the rows run, so the workers only read them.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "NrAlgorithm.h"

namespace nostrid {

using qelmodule::AddErrorLog;
using qelmodule::kLogError;

namespace {

// Offsets (dy, dx) of the four lines of the structure measure and of the eight directions.
struct Offset {
  int dy, dx;
};
constexpr Offset kLines[4][4] = {
    {{0, -2}, {0, -1}, {0, 1}, {0, 2}},
    {{-2, 2}, {-1, 1}, {1, -1}, {2, -2}},
    {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}},
    {{-2, -2}, {-1, -1}, {1, 1}, {2, 2}},
};
constexpr Offset kDirections[8][4] = {
    {{0, -2}, {0, -1}, {0, 1}, {0, 2}},   {{0, -1}, {0, 1}, {-1, 2}, {1, -2}}, {{-2, 2}, {-1, 1}, {1, -1}, {2, -2}},
    {{-1, 0}, {1, 0}, {-2, 1}, {2, -1}},  {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}},  {{-1, 0}, {1, 0}, {-2, -1}, {2, 1}},
    {{-2, -2}, {-1, -1}, {1, 1}, {2, 2}}, {{0, -1}, {0, 1}, {-1, -2}, {1, 2}},
};

// One plane's constants at the stage in hand.
struct PlaneSet {
  const int16_t* sigma;  // the σ table
  bool structureFromLow, orientationFromLow, fullSmoothing;
  int varTh, varSlope, coefMax, coefMin, smtTh, smtSlope, crGainMin, thr, orGain, nrGain;
};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// σ of every level of the table (1.5 * 2^b + 1 entries).
void FillSigma(std::vector<int16_t>& table, const int16_t* knots, int gain, int bits) {
  for (size_t lv = 0; lv < table.size(); ++lv) table[lv] = NrSigma(knots, gain, static_cast<int>(lv), bits);
}

// What the row filters share: strides of D and L in samples, the shift to 6 bits, the detail
// range and the reference weights.
struct RowGeometry {
  ptrdiff_t dStride, lStride;
  int offD, offL, e, lo, hi, wC, wN, wF, sh;
};

// One plane of one result row. d and l point at the plane's sample of the pixels that result
// pixel 0 corresponds to; samples of a pixel are 3 apart. Specialised on the stage form and the
// plane's flags, so the per-pixel work has no branch on them.
template <bool kLast, bool kStructureFromLow, bool kOrientationFromLow, bool kFullSmoothing>
void FilterRow(const RowGeometry& g, const PlaneSet& q, const int16_t* d, const int16_t* l, const int* levels,
               int16_t* out, int width) {
  const ptrdiff_t ds = g.dStride, ls = g.lStride;
  const int e = g.e, lo = g.lo, hi = g.hi;
  for (int x = 0; x < width; ++x) {
    const int16_t* dc = d + 3 * x;
    const int16_t* lc = l + 3 * x;
    const int sigma = q.sigma[levels[x]];
    const int detail = dc[0] - lc[0];
    int r;
    if constexpr (kLast) {
      const int cd = Clamp(detail, lo, hi);
      const int T = std::min((((sigma * 255) >> 7) * q.thr + 512) >> 10, hi);
      const int cored = cd >= 0 ? std::max(cd - T, 0) : std::min(cd + T, 0);
      r = Clamp((q.orGain * detail + q.nrGain * cored + 32) >> 6, lo, hi);
    } else {
      const int16_t* sc = kStructureFromLow ? lc : dc;
      const ptrdiff_t ss = kStructureFromLow ? ls : ds;
      const int16_t* oc = kOrientationFromLow ? lc : dc;
      const ptrdiff_t os = kOrientationFromLow ? ls : ds;
      const auto S = [&](int dy, int dx) -> int { return sc[dy * ss + dx * 3]; };
      const auto O = [&](int dy, int dx) -> int { return oc[dy * os + dx * 3]; };
      const int ref = (g.wC * S(0, 0) + g.wN * (S(-1, 0) + S(1, 0) + S(0, -1) + S(0, 1)) +
                       g.wF * (S(-2, 0) + S(2, 0) + S(0, -2) + S(0, 2))) >>
                      g.sh;
      int act = 0;
      for (const auto& line : kLines) {
        int sum = 0;
        for (const Offset& o : line) sum += std::abs(ref - (S(o.dy, o.dx) >> e));
        act = std::max(act, sum);
      }
      const int cD = dc[0] >> e;
      int dir = 0, best = 0;
      for (int k = 0; k < 8; ++k) {
        int cost = 0;
        for (const Offset& o : kDirections[k]) cost += std::abs(cD - (O(o.dy, o.dx) >> e));
        if (k == 0 || cost < best) best = cost, dir = k;
      }
      int ep[4], sumE = 0;
      for (int i = 0; i < 4; ++i) {
        const Offset& o = kDirections[dir][i];
        ep[i] = dc[o.dy * ds + o.dx * 3] - lc[o.dy * ls + o.dx * 3];
        sumE += ep[i];
      }
      const int m = (sumE + 2) >> 2;
      int w;
      if constexpr (kFullSmoothing) {
        w = 255;
      } else {
        int var = std::abs((detail >> e) - (m >> e));
        for (int i = 0; i < 4; ++i) var += std::abs((ep[i] >> e) - (m >> e));
        const int thV = std::min((q.varTh * sigma + 64) >> 7, 255);
        const int drop = Clamp(q.varSlope * (std::min(var, 255) - thV), 0, 255);
        w = std::max(q.coefMax - drop, q.coefMin);
      }
      const int sm = Clamp(detail - (((detail - m) * w + 128) >> 8), lo, hi);
      const int thS = std::min((q.smtTh * sigma + 64) >> 7, 255);
      const int cg = std::max(255 - Clamp(q.smtSlope * (act - thS), 0, 255), q.crGainMin);
      const int T = std::min((((cg * sigma) >> 7) * q.thr + 512) >> 10, hi);
      const int cored = sm >= 0 ? std::max(sm - T, 0) : std::min(sm + T, 0);
      r = Clamp((q.orGain * detail + q.nrGain * cored + 32) >> 6, lo, hi);
    }
    out[3 * x] = static_cast<int16_t>(r);
  }
}

using RowFilter = void (*)(const RowGeometry&, const PlaneSet&, const int16_t*, const int16_t*, const int*, int16_t*,
                           int);
// Indexed by structure from L, orientation from L, full smoothing.
constexpr RowFilter kRowFilters[2][2][2] = {
    {{&FilterRow<false, false, false, false>, &FilterRow<false, false, false, true>},
     {&FilterRow<false, false, true, false>, &FilterRow<false, false, true, true>}},
    {{&FilterRow<false, true, false, false>, &FilterRow<false, true, false, true>},
     {&FilterRow<false, true, true, false>, &FilterRow<false, true, true, true>}},
};

}  // namespace

int16_t NrSigma(const int16_t* knots, int gain, int lv, int bits) {
  const int g = bits - 3;
  const int half = 1 << (bits - 4);
  const int seg = (lv >> g) & 7;
  const int sigma = ((((lv - (seg << g)) * (knots[seg + 1] - knots[seg]) + half) >> g) + knots[seg]) * gain >> 4;
  return static_cast<int16_t>(sigma);
}

bool NrdVarn(NrWork* work, int16_t* result, int16_t* stageImage, int16_t* prediction, int8_t bits, int8_t stage,
             NrVarnParam* param) {
  if (stageImage == nullptr || param == nullptr || result == nullptr || prediction == nullptr) {
    AddErrorLog(work, kLogError, "NrdVarn: One of params is NULL.");
    return false;
  }
  if (bits < kNrMinBits || bits > kNrMaxBits) {
    AddErrorLog(work, kLogError, "NrdVarn: Effective bit number is invalid. (%d)", bits);
    return false;
  }
  if (stage < 0 || stage > 6) {
    AddErrorLog(work, kLogError, "NrdVarn: input stage is invalid. (%d)", stage);
    return false;
  }
  const int s = stage;
  const int b = bits;
  const size_t tableSize = (size_t{3} << (b - 1)) + 1;
  std::vector<int16_t> tables[3];
  try {
    for (auto& table : tables) table.resize(tableSize);
  } catch (const std::bad_alloc&) {
    AddErrorLog(work, kLogError, "NrVarn: Error create new memory for optimize.");
    return false;
  }
  const NrVarnParam& p = *param;
  const int16_t(*models[3])[kNrKnots] = {p.sNrMdlY, p.sNrMdlCb, p.sNrMdlCr};
  const int16_t* gains[3] = {p.sNrLvlGainY, p.sNrLvlGainCb, p.sNrLvlGainCr};
  for (int c = 0; c < 3; ++c) FillSigma(tables[c], models[c][s], gains[c][s], b);

  const int lo = -(1 << b), hi = (1 << b) - 1;
  const int e = b - 6;
  const int n = p.cStageNum;
  const bool last = s == n - 1;
  const int offD = (p.sMargin[n] - p.sMargin[s]) >> s;
  const int offL = (p.sMargin[n] - p.sMargin[s + 1]) >> s;
  int wC = 0, wN = 0, wF = 0, sh = 0;
  const bool knownMode = p.cAdpcMode >= 0 && p.cAdpcMode <= 2;
  switch (p.cAdpcMode) {
    case 0:
      wC = 1, sh = b - 6;
      break;
    case 1:
      wN = 1, sh = b - 4;
      break;
    case 2:
      wN = 1, wF = 1, sh = b - 3;
      break;
    default:
      break;
  }
  PlaneSet planes[3];
  const int8_t* smt[3] = {p.cSmtFlgY, p.cSmtFlgCb, p.cSmtFlgCr};
  const int8_t* ori[3] = {p.cOriFlgY, p.cOriFlgCb, p.cOriFlgCr};
  const int8_t* cs[3] = {p.cCsFlgY, p.cCsFlgCb, p.cCsFlgCr};
  const int16_t* varTh[3] = {p.sVarThY, p.sVarThCb, p.sVarThCr};
  const int16_t* varSlope[3] = {p.sVarSlopeY, p.sVarSlopeCb, p.sVarSlopeCr};
  const int16_t* coefMax[3] = {p.sCoefMaxY, p.sCoefMaxCb, p.sCoefMaxCr};
  const int16_t* coefMin[3] = {p.sCoefMinY, p.sCoefMinCb, p.sCoefMinCr};
  const int16_t* smtTh[3] = {p.sSmtThY, p.sSmtThCb, p.sSmtThCr};
  const int16_t* smtSlope[3] = {p.sSmtSlopeY, p.sSmtSlopeCb, p.sSmtSlopeCr};
  const int16_t* crGainMin[3] = {p.sCrGainMinY, p.sCrGainMinCb, p.sCrGainMinCr};
  const int16_t* crTh[3] = {p.sCrThY, p.sCrThCb, p.sCrThCr};
  const int16_t* orGain[3] = {p.sOrGainY, p.sOrGainCb, p.sOrGainCr};
  const int16_t* nrGain[3] = {p.sNrGainY, p.sNrGainCb, p.sNrGainCr};
  for (int c = 0; c < 3; ++c) {
    planes[c] = PlaneSet{tables[c].data(), smt[c][s] == 1,        ori[c][s] == 1, cs[c][s] == 1, varTh[c][s],
                         varSlope[c][s],   coefMax[c][s],         coefMin[c][s],  smtTh[c][s],   smtSlope[c][s],
                         crGainMin[c][s],  crTh[c][s] << (b - 8), orGain[c][s],   nrGain[c][s]};
  }

  const int rw = p.sResWidth[s], rh = p.sResHeight[s];
  const ptrdiff_t dStride = static_cast<ptrdiff_t>(p.sImgWidth[s]) * 3;
  const ptrdiff_t lStride = static_cast<ptrdiff_t>(p.sLowWidth[s]) * 3;
  const int firstPlane = 0, endPlane = s == 0 ? 1 : 3;
  const int maxLevel = static_cast<int>(tableSize) - 1;
  const int oneAboveTop = 1 << b;

  const RowGeometry geometry{dStride, lStride, offD, offL, e, lo, hi, wC, wN, wF, sh};
#pragma omp parallel for schedule(static) if (int64_t{rw} * rh * 3 > kNrParallelSamples)
  for (int y = 0; y < rh; ++y) {
    int16_t* out = result + static_cast<ptrdiff_t>(y) * rw * 3;
    const int16_t* dRow = stageImage + (y + offD) * dStride + offD * 3;
    const int16_t* lRow = prediction + (y + offL) * lStride + offL * 3;
    // Level of every pixel of the row, from the Y plane of D, kept inside the σ tables.
    std::vector<int> levels(static_cast<size_t>(rw));
    for (int x = 0; x < rw; ++x) {
      const int16_t* dc = dRow + x * 3;
      const int s8 = dc[-dStride - 3] + dc[-dStride] + dc[-dStride + 3] + dc[-3] + dc[3] + dc[dStride - 3] +
                     dc[dStride] + dc[dStride + 3];
      int lv = (((s8 >> 3) * 7) + dc[0]) >> 3;
      if (lv < 0) lv = oneAboveTop - lv;
      levels[static_cast<size_t>(x)] = Clamp(lv, 0, maxLevel);
    }
    if (s == 0) {
      for (int x = 0; x < rw; ++x) out[3 * x + 1] = out[3 * x + 2] = 0;
    }
    for (int c = firstPlane; c < endPlane; ++c) {
      const PlaneSet& q = planes[c];
      const RowFilter filter = last ? &FilterRow<true, false, false, false>
                                    : kRowFilters[q.structureFromLow][q.orientationFromLow][q.fullSmoothing];
      filter(geometry, q, dRow + c, lRow + c, levels.data(), out + c, rw);
    }
  }
  return knownMode;
}

}  // namespace nostrid
