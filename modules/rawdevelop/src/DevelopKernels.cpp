// The row kernels of the edge band-pass and the interpolation, one copy per instruction set that
// Highway builds, chosen on the first call (see DevelopKernels.h). The loops are plain integer
// code over rows, written so that the compiler vectorises them for each instruction set; the few
// quotients are formed in double precision, exact for their operand ranges (argued at each).
//
// Threads: each call writes its own output rows and its own row buffers only.
#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "DevelopKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "DevelopKernels.h"

HWY_BEFORE_NAMESPACE();
namespace keddrin {
namespace HWY_NAMESPACE {

constexpr int kShift = 1;  // 15 - 14 valid bits
constexpr int32_t kEdgeMin = -262144;
constexpr int32_t kEdgeMax = 262143;
constexpr int32_t kSampleMax = 16383;
constexpr int kKnots = 128;

inline int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }
inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// out[x] = sum over the taps of w x centre[r][x + c], x = 0 .. n - 1, in Acc; centre[r] is the
// row of offset r. Taps of one weight are added first and multiplied once (exact, also modulo
// 2^32).
template <typename Acc, typename Src>
void CorrelateRow(const Src* const* centre, int64_t n, const std::vector<TapGroup>& groups, Acc* __restrict out,
                  Acc* __restrict partial) {
  for (int64_t x = 0; x < n; ++x) out[x] = 0;
  for (const TapGroup& group : groups) {
    const Acc w = static_cast<Acc>(group.w);
    if (group.offsets.size() == 1) {
      const Src* __restrict s = centre[group.offsets[0].first] + group.offsets[0].second;
      for (int64_t x = 0; x < n; ++x) out[x] += w * static_cast<Acc>(s[x]);
      continue;
    }
    {
      const Src* __restrict s = centre[group.offsets[0].first] + group.offsets[0].second;
      for (int64_t x = 0; x < n; ++x) partial[x] = static_cast<Acc>(s[x]);
    }
    for (size_t k = 1; k < group.offsets.size(); ++k) {
      const Src* __restrict s = centre[group.offsets[k].first] + group.offsets[k].second;
      for (int64_t x = 0; x < n; ++x) partial[x] += static_cast<Acc>(s[x]);
    }
    for (int64_t x = 0; x < n; ++x) out[x] += w * partial[x];
  }
}

// The same sum as 64-bit values, formed in 32 bits when fits32 (scratch holds 2n values).
template <typename Src>
void CorrelateRow64(const Src* const* centre, int64_t n, const std::vector<TapGroup>& groups, bool fits32,
                    int32_t* __restrict scratch, int64_t* __restrict partial, int64_t* __restrict out) {
  if (fits32) {
    CorrelateRow<int32_t>(centre, n, groups, scratch, scratch + n);
    for (int64_t x = 0; x < n; ++x) out[x] = scratch[x];
  } else {
    CorrelateRow<int64_t>(centre, n, groups, out, partial);
  }
}

// out[x] += sum over the groups of w x centre[r][x + c], in wrapping unsigned Acc.
template <typename Acc, typename Src>
void AddGroups(const Src* const* centre, int64_t n, const std::vector<TapGroup>& groups, Acc* __restrict out,
               Acc* __restrict partial) {
  for (const TapGroup& group : groups) {
    const Acc w = static_cast<Acc>(group.w);
    const auto& offsets = group.offsets;
    {
      const Src* __restrict s = centre[offsets[0].first] + offsets[0].second;
      for (int64_t x = 0; x < n; ++x) partial[x] = static_cast<Acc>(s[x]);
    }
    for (size_t k = 1; k < offsets.size(); ++k) {
      const Src* __restrict s = centre[offsets[k].first] + offsets[k].second;
      for (int64_t x = 0; x < n; ++x) partial[x] += static_cast<Acc>(s[x]);
    }
    for (int64_t x = 0; x < n; ++x) out[x] += w * partial[x];
  }
}

// The window sum on folded rows (see FoldTaps): folded[r], r = 1 .. R, holds rows -r and r
// added; centre[r] the rows themselves. Wrapping unsigned sums in Acc.
template <typename Acc, typename Src>
void FoldedCorrelateRow(const uint32_t* const* folded, const Src* const* centre, int64_t n, const FoldedTaps& taps,
                        Acc* __restrict out, Acc* __restrict partial) {
  for (int64_t x = 0; x < n; ++x) out[x] = 0;
  AddGroups<Acc>(folded, n, taps.folded, out, partial);
  AddGroups<Acc>(centre, n, taps.unfolded, out, partial);
}

// The same as signed 64-bit values: formed in 32 bits when fits32 (the true sum then fits, so
// its value modulo 2^32 is the sum), else in 64.
template <typename Src>
void FoldedCorrelateRow64(const uint32_t* const* folded, const Src* const* centre, int64_t n, const FoldedTaps& taps,
                          bool fits32, uint32_t* __restrict narrow, uint64_t* __restrict wide,
                          int64_t* __restrict out) {
  if (fits32) {
    FoldedCorrelateRow<uint32_t>(folded, centre, n, taps, narrow, narrow + n);
    for (int64_t x = 0; x < n; ++x) out[x] = static_cast<int32_t>(narrow[x]);
  } else {
    FoldedCorrelateRow<uint64_t>(folded, centre, n, taps, wide, wide + n);
    for (int64_t x = 0; x < n; ++x) out[x] = static_cast<int64_t>(wide[x]);
  }
}

// folded[u] = a[u] + b[u], u = 0 .. n - 1.
template <typename Src>
void FoldRows(const Src* __restrict a, const Src* __restrict b, int64_t n, uint32_t* __restrict folded) {
  for (int64_t u = 0; u < n; ++u) folded[u] = static_cast<uint32_t>(a[u]) + static_cast<uint32_t>(b[u]);
}

// Slot of row y in a ring of k rows (y >= 0).
inline int64_t Slot(int64_t y, int64_t k) { return y % k; }

void EdgeBandPassRowsImpl(const EdgeBandPassJob& job, int64_t rowBegin, int64_t rowEnd) {
  if (rowBegin >= rowEnd) return;
  const int64_t width = job.width;
  const int64_t height = job.height;
  const uint16_t* P = job.P;
  const uint16_t* Q = job.Q;
  const Rect area = job.area;
  const int64_t n = area.width;
  // The knot tables as 32-bit values, for the vector loads by index: 64 entries for KT1 .. KT4
  // (indices gap, a and the T index reach 63), 128 for KT5 and KT6 (q and rvh reach 127).
  int32_t knots[6][kKnots] = {};
  for (int t = 0; t < 6; ++t) {
    for (int v = 0; v < (t < 4 ? kKnots / 2 : kKnots); ++v) knots[t][v] = job.kt[t][v];
  }
  const int32_t *kt1 = knots[0], *kt2 = knots[1], *kt3 = knots[2], *kt4 = knots[3], *kt5 = knots[4], *kt6 = knots[5];
  const int64_t edgeH = job.edgeH, edgeV = job.edgeV, edgeHV = job.edgeHV, edgeD = job.edgeD, L = job.limit;
  const int32_t bnp = job.bnp, gnp = job.gnp, ynp = job.ynp;
  const bool intermediate = job.rvh != nullptr;

  std::vector<int64_t> hh(n), hv(n), sumNH(n), sumNV(n), sumN0H(n), sumN0V(n), ge(n), go(n);
  std::vector<uint32_t> a1(n), a2(n), upartial(n);
  std::vector<int32_t> rvhRow(n), qRow(n), gapRow(n), ydaoRow(n), wgRow(n), wyRow(n);
  // Rings of rows: green-masked Q and P of rows i - 4 .. i + 4 (columns A.x - 4 ..), dh and dv of
  // rows i - 2 .. i + 2 (columns A.x - 2 ..), T of rows i - 1 and i (columns A.x - 1 ..). A row
  // is formed when it enters the ring.
  const int64_t lw = n + 8, dw = n + 4, tw = n + 1;
  std::vector<uint16_t> qg(9 * lw), pg(9 * lw);
  std::vector<int32_t> dhb(5 * dw), dvb(5 * dw), tb(2 * tw);
  // Rows folded about row i: masked Q and P (r = 1 .. 4), dh and dv (1, 2), Q (1, 2; columns
  // A.x - 2 ..).
  const int64_t qw = n + 4;
  std::vector<uint32_t> qgFold(4 * lw), pgFold(4 * lw), dhFold(2 * dw), dvFold(2 * dw), qFold(2 * qw);
  std::vector<uint32_t> narrow(2 * n);
  std::vector<uint64_t> wide(2 * n);
  const uint32_t* qgFolded[5];
  const uint32_t* pgFolded[5];
  const uint32_t* dhFolded[3];
  const uint32_t* dvFolded[3];
  const uint32_t* qFolded[3];
  int64_t maskedTo = -1, directionTo = -1, weightTo = -1;  // the last row in each ring

  const auto maskRow = [&](int64_t y) {
    const uint16_t* __restrict qs = Q + y * width + area.x - 4;
    const uint16_t* __restrict ps = P + y * width + area.x - 4;
    uint16_t* __restrict qt = qg.data() + Slot(y, 9) * lw;
    uint16_t* __restrict pt = pg.data() + Slot(y, 9) * lw;
    const uint16_t keepEven = ((y + area.x - 4 + job.greenParity) & 1) != 0 ? 0xFFFF : 0;
    const uint16_t keepOdd = static_cast<uint16_t>(~keepEven);
    for (int64_t u = 0; u < lw; ++u) {
      const uint16_t keep = (u & 1) != 0 ? keepOdd : keepEven;
      qt[u] = qs[u] & keep;
      pt[u] = ps[u] & keep;
    }
  };
  const auto directionRow = [&](int64_t y) {
    const uint16_t* __restrict c = P + y * width + area.x - 2;
    const uint16_t* __restrict up2 = c - 2 * width;
    const uint16_t* __restrict up1 = c - width;
    const uint16_t* __restrict down1 = c + width;
    const uint16_t* __restrict down2 = c + 2 * width;
    int32_t* __restrict dh = dhb.data() + Slot(y, 5) * dw;
    int32_t* __restrict dv = dvb.data() + Slot(y, 5) * dw;
    for (int64_t x = 0; x < dw; ++x) {
      const int32_t h = ((c[x + 2] + c[x]) >> 2) - ((c[x - 2] + c[x]) >> 2) - (c[x + 1] >> 1) + (c[x - 1] >> 1);
      const int32_t v = ((down2[x] + c[x]) >> 2) - ((up2[x] + c[x]) >> 2) - (down1[x] >> 1) + (up1[x] >> 1);
      dh[x] = Abs32(h) / 2;
      dv[x] = Abs32(v) / 2;
    }
  };
  // 8a: T, zero outside rows and columns 5 .. size - 6.
  const auto weightRow = [&](int64_t y) {
    int32_t* __restrict t = tb.data() + Slot(y, 2) * tw;
    const bool rowInside = y >= 5 && y < height - 5;
    if (!rowInside) {
      for (int64_t x = 0; x < tw; ++x) t[x] = 0;
      return;
    }
    // Columns j = A.x - 1 + x inside 5 .. width - 6.
    const int64_t j0 = int64_t{area.x} - 1;
    const int64_t xBegin = std::max<int64_t>(0, 5 - j0);
    const int64_t xEnd = std::max<int64_t>(xBegin, std::min<int64_t>(tw, width - 5 - j0));
    for (int64_t x = 0; x < xBegin; ++x) t[x] = 0;
    for (int64_t x = xEnd; x < tw; ++x) t[x] = 0;
    const uint16_t* __restrict qm2 = Q + (y - 2) * width + j0;
    const uint16_t* __restrict qm1 = Q + (y - 1) * width + j0;
    const uint16_t* __restrict q0 = Q + y * width + j0;
    const uint16_t* __restrict q1 = Q + (y + 1) * width + j0;
    const uint16_t* __restrict q2 = Q + (y + 2) * width + j0;
    const uint16_t* __restrict q3 = Q + (y + 3) * width + j0;
    for (int64_t x = xBegin; x < xEnd; ++x) {
      const int32_t u1 = 4 * (q0[x] + q0[x + 1] + q1[x] + q1[x + 1]) -
                         (qm1[x] + qm1[x + 1] + q0[x - 1] + q0[x + 2] + q1[x - 1] + q1[x + 2] + q2[x] + q2[x + 1] +
                          qm2[x] + qm2[x + 1] + q0[x - 2] + q0[x + 3] + q1[x - 2] + q1[x + 3] + q3[x] + q3[x + 1]);
      const int32_t u2 = (q0[x] + q1[x + 1] + qm1[x - 1] + q2[x + 2] + q0[x - 1] + qm1[x] + q1[x + 2] + q2[x + 1]) -
                         (q0[x + 1] + q1[x] + qm1[x + 2] + q2[x - 1] + qm1[x + 1] + q0[x + 2] + q1[x - 1] + q2[x]);
      const int32_t d1 = Abs32(u1 - 2 * u2);
      const int32_t d2 = Abs32(u1 + 2 * u2);
      const int32_t divisor = bnp + d1 + d2;
      // The quotient in double precision: |64 (d1 - d2)| < 2^28 and the divisor below 2^31
      // give the truncated integer quotient exactly.
      const int32_t quotient =
          static_cast<int32_t>(static_cast<double>(64 * (d1 - d2)) / static_cast<double>(divisor == 0 ? 1 : divisor));
      t[x] = divisor == 0 ? 0 : Clamp(quotient, -63, 63);
    }
  };

  const uint16_t* qCentre[9];
  const uint16_t* pCentre[9];
  const int32_t* hCentre[5];
  const int32_t* vCentre[5];
  const uint16_t* frameCentre[5];

  for (int64_t row = rowBegin; row < rowEnd; ++row) {
    const int64_t i = area.y + row;
    for (int64_t y = std::max(maskedTo + 1, i - 4); y <= i + 4; ++y) maskRow(y);
    maskedTo = i + 4;
    for (int64_t y = std::max(directionTo + 1, i - 2); y <= i + 2; ++y) directionRow(y);
    directionTo = i + 2;
    for (int64_t y = std::max(weightTo + 1, i - 1); y <= i; ++y) weightRow(y);
    weightTo = i;
    for (int64_t r = -4; r <= 4; ++r) {
      qCentre[r + 4] = qg.data() + Slot(i + r, 9) * lw + 4;
      pCentre[r + 4] = pg.data() + Slot(i + r, 9) * lw + 4;
    }
    for (int64_t r = -2; r <= 2; ++r) {
      hCentre[r + 2] = dhb.data() + Slot(i + r, 5) * dw + 2;
      vCentre[r + 2] = dvb.data() + Slot(i + r, 5) * dw + 2;
      frameCentre[r + 2] = Q + (i + r) * width + area.x;
    }
    for (int64_t r = 1; r <= 4; ++r) {
      FoldRows(qCentre[4 - r] - 4, qCentre[4 + r] - 4, lw, qgFold.data() + (r - 1) * lw);
      FoldRows(pCentre[4 - r] - 4, pCentre[4 + r] - 4, lw, pgFold.data() + (r - 1) * lw);
      qgFolded[r] = qgFold.data() + (r - 1) * lw + 4;
      pgFolded[r] = pgFold.data() + (r - 1) * lw + 4;
    }
    for (int64_t r = 1; r <= 2; ++r) {
      FoldRows(hCentre[2 - r] - 2, hCentre[2 + r] - 2, dw, dhFold.data() + (r - 1) * dw);
      FoldRows(vCentre[2 - r] - 2, vCentre[2 + r] - 2, dw, dvFold.data() + (r - 1) * dw);
      FoldRows(frameCentre[2 - r] - 2, frameCentre[2 + r] - 2, qw, qFold.data() + (r - 1) * qw);
      dhFolded[r] = dhFold.data() + (r - 1) * dw + 2;
      dvFolded[r] = dvFold.data() + (r - 1) * dw + 2;
      qFolded[r] = qFold.data() + (r - 1) * qw + 2;
    }
    FoldedCorrelateRow64(dhFolded, hCentre + 2, n, job.hFold, job.hFits, narrow.data(), wide.data(), hh.data());
    FoldedCorrelateRow64(dvFolded, vCentre + 2, n, job.hFold, job.hFits, narrow.data(), wide.data(), hv.data());
    FoldedCorrelateRow<uint32_t>(qFolded, frameCentre + 2, n, job.a1Fold, a1.data(), upartial.data());
    CorrelateRow<uint32_t>(frameCentre + 2, n, job.a2Groups, a2.data(), upartial.data());
    FoldedCorrelateRow64(qgFolded, qCentre + 4, n, job.nhFold, job.nhFits, narrow.data(), wide.data(), sumNH.data());
    FoldedCorrelateRow64(qgFolded, qCentre + 4, n, job.nvFold, job.nvFits, narrow.data(), wide.data(), sumNV.data());
    FoldedCorrelateRow64(qgFolded, qCentre + 4, n, job.n0hFold, job.n0hFits, narrow.data(), wide.data(), sumN0H.data());
    FoldedCorrelateRow64(qgFolded, qCentre + 4, n, job.n0vFold, job.n0vFits, narrow.data(), wide.data(), sumN0V.data());
    FoldedCorrelateRow64(pgFolded, pCentre + 4, n, job.geFold, job.geFits, narrow.data(), wide.data(), ge.data());
    FoldedCorrelateRow64(pgFolded, pCentre + 4, n, job.goFold, job.goFits, narrow.data(), wide.data(), go.data());
    // 1. Direction balance. The quotients are formed in double precision: numerators below 2^21
    // and divisors below 2^31 give the truncated integer quotient exactly.
    for (int64_t x = 0; x < n; ++x) {
      const int32_t hhv = static_cast<int32_t>(std::min<int64_t>((hh[x] + 8) >> 4, 32767));
      const int32_t hvv = static_cast<int32_t>(std::min<int64_t>((hv[x] + 8) >> 4, 32767));
      const int32_t den = (hhv + hvv) / 4 + gnp;
      const int32_t quotient =
          static_cast<int32_t>(static_cast<double>(16 * (hhv - hvv)) / static_cast<double>(den == 0 ? 1 : den));
      rvhRow[x] = Clamp(den == 0 ? 0 : quotient + 64, 0, 127);
    }
    // 2. Diagonal balance, both site formulas over the row, the site's own taken.
    {
      const uint16_t* __restrict m1 = P + (i - 1) * width + area.x;
      const uint16_t* __restrict r0 = P + i * width + area.x;
      const uint16_t* __restrict p1 = P + (i + 1) * width + area.x;
      const uint16_t* __restrict p2 = P + (i + 2) * width + area.x;
      const int64_t firstParity = (i + area.x + job.greenParity) & 1;
      for (int64_t x = 0; x < n; ++x) {
        const int32_t gA = (Abs32(p1[x - 1] - p2[x]) + Abs32(p1[x + 1] - p2[x + 2]) + Abs32(m1[x - 1] - r0[x]) +
                            4 * Abs32(r0[x] - p1[x + 1]) + Abs32(m1[x + 1] - r0[x + 2])) >>
                           3;
        const int32_t gB = (Abs32(p1[x + 1] - p2[x]) + Abs32(m1[x + 1] - r0[x]) + Abs32(r0[x] - p1[x - 1]) +
                            Abs32(r0[x + 2] - p1[x + 1])) >>
                           2;
        const int32_t oA = (Abs32(p1[x] - p2[x + 1]) + Abs32(m1[x] - r0[x + 1]) + Abs32(r0[x + 1] - p1[x + 2]) +
                            Abs32(r0[x - 1] - p1[x])) >>
                           2;
        const int32_t oB = (Abs32(p1[x + 2] - p2[x + 1]) + Abs32(p1[x] - p2[x - 1]) + Abs32(m1[x + 2] - r0[x + 1]) +
                            4 * Abs32(r0[x + 1] - p1[x]) + Abs32(m1[x] - r0[x - 1])) >>
                           3;
        const bool green = ((x + firstParity) & 1) != 0;
        const int32_t dA = green ? gA : oA;
        const int32_t dB = green ? gB : oB;
        const int32_t den2 = ynp + 2 * ((dB >> 1) + (dA >> 1));
        const int32_t quotient = static_cast<int32_t>(static_cast<double>(((dB >> 1) - (dA >> 1)) * 128) /
                                                      static_cast<double>(den2 == 0 ? 1 : den2));
        qRow[x] = Clamp(den2 == 0 ? 0 : quotient + 64, 0, 127);
      }
    }
    const int32_t* __restrict tRow = tb.data() + Slot(i, 2) * tw;
    const int32_t* __restrict tAbove = tb.data() + Slot(i - 1, 2) * tw;
    // 4. Green-gap detection, its own loop: the 32-bit quotient as a double division, exact for
    // 32-bit operands (|numerator| < 2^53); the one quotient past 32 bits (INT_MIN / -1) comes
    // out as the 64-bit value.
    for (int64_t x = 0; x < n; ++x) {
      const int64_t geValue = ge[x], goValue = go[x];
      const int64_t s = (geValue + goValue) >> 8;
      const int32_t numerator = Mul32(Abs64((goValue >> 7) - (geValue >> 7)), 130048);
      const int32_t divisor = Mul32(L, s);
      const bool divides = L != 0 && s >= 1 && divisor != 0;
      const int64_t quotient =
          static_cast<int64_t>(static_cast<double>(numerator) / static_cast<double>(divisor == 0 ? 1 : divisor));
      gapRow[x] = divides ? static_cast<int32_t>(Clamp<int64_t>((quotient + 1) >> 1, 0, 63)) : 63;
    }
    int32_t* __restrict out = job.out + static_cast<uint64_t>(row) * area.width;
    const int64_t* __restrict nhRow = sumNH.data();
    const int64_t* __restrict nvRow = sumNV.data();
    const int64_t* __restrict n0hRow = sumN0H.data();
    const int64_t* __restrict n0vRow = sumN0V.data();
    const uint32_t* __restrict a1Row = a1.data();
    const uint32_t* __restrict a2Row = a2.data();
    const int32_t* __restrict rvhIn = rvhRow.data();
    const int32_t* __restrict qIn = qRow.data();
    const int32_t* __restrict gapIn = gapRow.data();
    int32_t* __restrict ydaoOut = ydaoRow.data();
    int32_t* __restrict wgOut = wgRow.data();
    int32_t* __restrict wyOut = wyRow.data();
    for (int64_t column = 0; column < n; ++column) {
      const int32_t rvh = rvhIn[column];
      const int32_t a = std::min(Abs32(rvh - 64), 63);
      const int32_t q = qIn[column];

      // 3. Diagonal band-pass on Q, in 32-bit two's complement.
      const int32_t t1 = kt5[q], t2 = kt5[127 - q];
      const uint32_t wrapped = 2u * static_cast<uint32_t>(t1 + t2) * a1Row[column] +
                               2u * static_cast<uint32_t>(t1 - t2) * a2Row[column] + 1u;
      const int32_t sum = static_cast<int32_t>(wrapped);
      const int32_t ydao = Clamp(((sum >> 1) + 256) >> 9, -65536, 65535);

      // 4. Nyquist filters.
      const int64_t gh = (nhRow[column] + 4) >> 3, gv = (nvRow[column] + 4) >> 3;
      const int64_t ghl = (n0hRow[column] + 16) >> 5, gvl = (n0vRow[column] + 16) >> 5;

      // 5. Blending.
      const int64_t wH = int64_t{kt6[127 - rvh]} * edgeH;
      const int64_t wV = int64_t{kt6[rvh]} * edgeV;
      const int64_t b1 = Add64(Mul64(wH + wV, gh), 128) >> 8;
      const int64_t b2 = Add64(Mul64(wH - wV, gv), 128) >> 8;
      const int64_t eN = Add64(Add64(b1, 128), b2) >> 8;
      const int64_t b3 = Add64(Mul64(wH - wV, gvl), 128) >> 8;
      const int64_t b4 = Add64(Mul64(wH + wV, ghl), 128) >> 8;
      int64_t eZ = Add64(Add64(b3, 128), b4) >> 8;
      eZ = Add64(Mul64(eZ, edgeHV), 128) >> 8;
      const int32_t wg = std::max(kt1[gapIn[column]], kt2[a]);
      const int64_t edge1 = Clamp<int64_t>(Add64(Mul64(128 - wg, eN), Mul64(wg, eZ)) >> 7, kEdgeMin, kEdgeMax);
      // T(i, j) with its three neighbours above and to the left.
      const int32_t tIndex = Abs32((tRow[column + 1] + tRow[column] + tAbove[column + 1] + tAbove[column]) >> 2);
      // The product of two 16-bit entries fits 32 unsigned bits.
      const int32_t wy =
          static_cast<int32_t>((static_cast<uint32_t>(kt3[tIndex]) * static_cast<uint32_t>(kt4[a])) >> 7);
      const int64_t edge = Clamp<int64_t>(Add64(Mul64(127 - wy, edge1) - Mul64((edgeD * ydao + 128) >> 8, wy), 64) >> 7,
                                          kEdgeMin, kEdgeMax);
      out[column] = static_cast<int32_t>(edge);
      ydaoOut[column] = ydao;
      wgOut[column] = wg;
      wyOut[column] = wy;
    }
    if (intermediate) {
      const uint64_t base = static_cast<uint64_t>(row) * area.width;
      for (int64_t column = 0; column < n; ++column) {
        const uint64_t index = base + static_cast<uint64_t>(column);
        const int32_t rvh = rvhRow[column];
        const int64_t wH = int64_t{kt6[127 - rvh]} * edgeH;
        const int64_t wV = int64_t{kt6[rvh]} * edgeV;
        job.rvh[index] = static_cast<uint16_t>(rvh);
        job.gap[index] = static_cast<uint16_t>(gapRow[column]);
        job.gh[index] = static_cast<int32_t>((sumNH[column] + 4) >> 3);
        job.gv[index] = static_cast<int32_t>((sumNV[column] + 4) >> 3);
        job.ghl[index] = static_cast<int32_t>((sumN0H[column] + 16) >> 5);
        job.gvl[index] = static_cast<int32_t>((sumN0V[column] + 16) >> 5);
        job.qnt1[index] = static_cast<int32_t>(wH - wV);
        job.qnt2[index] = static_cast<int32_t>(wH + wV);
        job.wg[index] = wgRow[column];
        job.wy[index] = static_cast<uint16_t>(wyRow[column]);
        job.ydao[index] = ydaoRow[column];
      }
    }
  }
}

void ShiftBandPassRowsImpl(const ShiftBandPassJob& job, int64_t rowBegin, int64_t rowEnd) {
  if (rowBegin >= rowEnd) return;
  const Rect area = job.area;
  const int64_t n = area.width;
  const int64_t width = job.width;
  const int64_t edgeH = job.edgeH, edgeHV = job.edgeHV, k = job.k;
  std::vector<int64_t> sums(n), partial(n);
  std::vector<int32_t> scratch(2 * n);
  // Q at the green sites, 0 elsewhere, of rows i - 4 .. i + 4 (columns A.x - 4 ..).
  const int64_t lw = n + 8;
  std::vector<uint16_t> qg(9 * lw);
  int64_t maskedTo = -1;
  const uint16_t* centre[9];
  for (int64_t row = rowBegin; row < rowEnd; ++row) {
    const int64_t i = area.y + row;
    for (int64_t y = std::max(maskedTo + 1, i - 4); y <= i + 4; ++y) {
      const uint16_t* __restrict qs = job.Q + y * width + area.x - 4;
      uint16_t* __restrict qt = qg.data() + Slot(y, 9) * lw;
      const uint16_t keepEven = ((y + area.x - 4 + job.greenParity) & 1) != 0 ? 0xFFFF : 0;
      const uint16_t keepOdd = static_cast<uint16_t>(~keepEven);
      for (int64_t u = 0; u < lw; ++u) qt[u] = qs[u] & ((u & 1) != 0 ? keepOdd : keepEven);
    }
    maskedTo = i + 4;
    for (int64_t r = -4; r <= 4; ++r) centre[r + 4] = qg.data() + Slot(i + r, 9) * lw + 4;
    CorrelateRow64(centre + 4, n, job.groups, job.fits, scratch.data(), partial.data(), sums.data());
    int32_t* out = job.out + static_cast<uint64_t>(row) * area.width;
    for (int64_t column = 0; column < n; ++column) {
      int64_t t = (sums[column] + 16) >> 5;
      t = (Add64(Mul64(Mul64(t, edgeH), k), 128) >> 8);
      t = (t + 128) >> 8;
      t = Add64(Mul64(t, edgeHV), 128) >> 8;
      // The low 25 bits as a signed number.
      t = static_cast<int64_t>((static_cast<uint64_t>(t) & 0x1FFFFFFu) ^ 0x1000000u) - 0x1000000;
      t = Clamp<int64_t>(t, kEdgeMin, kEdgeMax);
      out[column] = static_cast<int32_t>(Clamp<int64_t>((t * 127 + 64) >> 7, kEdgeMin, kEdgeMax));
    }
  }
}

void InterpolateDetectionRowsImpl(const InterpolateJob& job, int64_t rowBegin, int64_t rowEnd) {
  const int64_t width = job.width;
  const uint16_t* p = job.P;
  for (int64_t i = rowBegin; i < rowEnd; ++i) {
    const uint16_t* __restrict m2 = p + (i - 2) * width;
    const uint16_t* __restrict m1 = p + (i - 1) * width;
    const uint16_t* __restrict r0 = p + i * width;
    const uint16_t* __restrict p1 = p + (i + 1) * width;
    const uint16_t* __restrict p2 = p + (i + 2) * width;
    short* __restrict target = job.detection + i * width;
    const int64_t firstParity = (i + 3 + job.greenParity) & 1;
    for (int64_t j = 3; j < width - 3; ++j) {
      const int32_t c = r0[j];
      const int32_t diag = m1[j - 1] + m1[j + 1] + p1[j - 1] + p1[j + 1];
      const int32_t gj = 4 * c - diag;
      const int32_t gi = (m2[j - 2] + m2[j + 2] + p2[j - 2] + p2[j + 2]) + 8 * (r0[j - 2] + r0[j + 2] + m2[j] + p2[j]) +
                         92 * c - 32 * diag;
      const int32_t h = r0[j - 1] + r0[j + 1];
      const int32_t v = m1[j] + p1[j];
      const int32_t oj = 2 * h - 2 * v;
      const int32_t oi = 5 * (m2[j - 1] + m2[j + 1] + p2[j - 1] + p2[j + 1]) -
                         5 * (m1[j - 2] + m1[j + 2] + p1[j - 2] + p1[j + 2]) + 54 * h - 54 * v;
      const bool green = ((j - 3 + firstParity) & 1) != 0;
      const int32_t jv = green ? gj : oj;
      const int32_t iv = green ? gi : oi;
      target[j + 1] = static_cast<short>(std::min(Abs32(jv >> (kShift + 2)), Abs32(iv >> (kShift + 7))));
    }
  }
}

void InterpolateColourRowsImpl(const InterpolateJob& job, int64_t rowBegin, int64_t rowEnd) {
  if (rowBegin >= rowEnd) return;
  const Rect area = job.area;
  const int64_t n = area.width;
  const int64_t width = job.width;
  const short* det = job.detection;
  // The four neighbour sums of the row, each brought to its colour value ((sum >> 1) + 64) >> 7.
  // Every weight is at most 65535 on at most 9 samples of at most 32766, so the values fit 32
  // bits (below 2^27), and so does every later step of the row.
  std::vector<int32_t> values[4] = {std::vector<int32_t>(n), std::vector<int32_t>(n), std::vector<int32_t>(n),
                                    std::vector<int32_t>(n)};
  std::vector<int64_t> wide(n), partial(n);
  std::vector<int32_t> scratch(2 * n), detRow(n);
  const uint16_t* centre[5];
  const int32_t lmt = static_cast<int32_t>(job.lmt), sa = static_cast<int32_t>(job.sa),
                sb = static_cast<int32_t>(job.sb);
  const int32_t ca0 = job.ca0, ca1 = job.ca1, cb0 = job.cb0, cb1 = job.cb1;
  for (int64_t row = rowBegin; row < rowEnd; ++row) {
    const int64_t i = area.y + row;
    for (int64_t r = -2; r <= 2; ++r) centre[r + 2] = job.P + (i + r) * width + area.x;
    for (int s = 0; s < 4; ++s) {
      int32_t* __restrict v = values[s].data();
      if (job.sumFits[s]) {
        CorrelateRow<int32_t>(centre + 2, n, job.sumGroups[s], scratch.data(), scratch.data() + n);
        const int32_t* __restrict sum = scratch.data();
        for (int64_t x = 0; x < n; ++x) v[x] = ((sum[x] >> kShift) + 64) >> 7;
      } else {
        CorrelateRow<int64_t>(centre + 2, n, job.sumGroups[s], wide.data(), partial.data());
        const int64_t* __restrict sum = wide.data();
        for (int64_t x = 0; x < n; ++x) v[x] = static_cast<int32_t>(((sum[x] >> kShift) + 64) >> 7);
      }
    }
    // The smoothed detection of the row: the 3 x 3 weighted sum of the stored values, whose
    // (r, c) value sits at (r, c + 1); the raw stored value near the top and left edges.
    {
      const int64_t j0 = area.x;
      const short* __restrict d2 = det + (i - 2) * width + j0 - 1;
      const short* __restrict d1 = det + (i - 1) * width + j0 - 1;
      const short* __restrict d0 = det + i * width + j0 - 1;
      const short* __restrict own = det + i * width + j0 + 1;
      // Columns j < 6 take the stored value, and every column when i < 6.
      const int64_t plainEnd = i < 6 ? n : std::min<int64_t>(n, std::max<int64_t>(0, 6 - j0));
      for (int64_t x = 0; x < plainEnd; ++x) detRow[x] = own[x];
      for (int64_t x = plainEnd; x < n; ++x) {
        detRow[x] = (d2[x] + 2 * d2[x + 1] + d2[x + 2] + 2 * d1[x] + 4 * d1[x + 1] + 2 * d1[x + 2] + d0[x] +
                     2 * d0[x + 1] + d0[x + 2]) >>
                    4;
      }
    }
    const uint64_t base = static_cast<uint64_t>(row) * area.width;
    short* __restrict out0 = job.out[0] + base;
    short* __restrict out1 = job.out[1] + base;
    short* __restrict out2 = job.out[2] + base;
    short* __restrict out3 = job.out[3] + base;
    // Colour c of the sample at column j is value c ^ k, k = ((j & 1) + 2 (i & 1)) ^ phase: one
    // permutation for the even columns of the row, its neighbour (k ^ 1) for the odd ones.
    const uint32_t kEven = ((static_cast<uint32_t>(area.x) & 1u) + 2u * (static_cast<uint32_t>(i) & 1u)) ^ job.phase;
    const int32_t* __restrict e0 = values[0 ^ kEven].data();
    const int32_t* __restrict e1 = values[1 ^ kEven].data();
    const int32_t* __restrict e2 = values[2 ^ kEven].data();
    const int32_t* __restrict e3 = values[3 ^ kEven].data();
    const int32_t* __restrict o0 = values[0 ^ kEven ^ 1u].data();
    const int32_t* __restrict o1 = values[1 ^ kEven ^ 1u].data();
    const int32_t* __restrict o2 = values[2 ^ kEven ^ 1u].data();
    const int32_t* __restrict o3 = values[3 ^ kEven ^ 1u].data();
    const int32_t* __restrict detIn = detRow.data();
    for (int64_t column = 0; column < n; ++column) {
      const bool odd = (column & 1) != 0;
      const int32_t x0 = odd ? o0[column] : e0[column];
      const int32_t x1 = odd ? o1[column] : e1[column];
      const int32_t x2 = odd ? o2[column] : e2[column];
      const int32_t x3 = odd ? o3[column] : e3[column];
      const int32_t detValue = std::min(detIn[column], kSampleMax);
      const int32_t gain = Clamp(std::max(cb0 + ((ca0 * detValue) >> 4), cb1 + ((ca1 * detValue) >> 4)), 0, kSampleMax);
      const int32_t e = std::min(Abs32(x0 - x1 - x2 + x3), kSampleMax);
      const int32_t lim = Clamp(((e * sa) >> 6) + sb, 0, 1023);
      const int32_t magnitude = std::min(std::min(Abs32(x0 - x3) >> 1, lmt), (lim * gain) >> 10);
      const int32_t corr = x0 <= x3 ? -magnitude : magnitude;
      out0[column] = static_cast<short>(Clamp(x0 - corr, 0, kSampleMax));
      out1[column] = static_cast<short>(Clamp(x1, 0, kSampleMax));
      out2[column] = static_cast<short>(Clamp(x2, 0, kSampleMax));
      out3[column] = static_cast<short>(Clamp(x3 + corr, 0, kSampleMax));
    }
  }
}

// Rows a below and above the centre added (a = 0: the centre row alone); out of line so that the
// restrict parameters hold.
template <typename Acc>
HWY_NOINLINE void FoldAbout(const uint16_t* __restrict below, const uint16_t* __restrict above, int64_t n,
                            Acc* __restrict v) {
  if (below == above) {
    for (int64_t x = 0; x < n; ++x) v[x] = below[x];
  } else {
    for (int64_t x = 0; x < n; ++x) v[x] = static_cast<Acc>(below[x]) + above[x];
  }
}

// sums[x] += the symmetric row taps around v[x] (v reaches 4 samples each way).
template <typename Acc>
HWY_NOINLINE void AddSymmetricTaps(const Acc* __restrict v, int64_t n, const Acc* k, Acc* __restrict sums) {
  const Acc k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4];
  for (int64_t x = 0; x < n; ++x) {
    sums[x] += k0 * v[x] + k1 * (v[x + 1] + v[x - 1]) + k2 * (v[x + 2] + v[x - 2]) + k3 * (v[x + 3] + v[x - 3]) +
               k4 * (v[x + 4] + v[x - 4]);
  }
}

template <typename Acc>
HWY_NOINLINE void StoreEdgeRow(const Acc* __restrict sums, int64_t n, int32_t* __restrict out) {
  for (int64_t x = 0; x < n; ++x) {
    const Acc v = sums[x] >> 6;
    out[x] = static_cast<int32_t>(v < -262144 ? -262144 : (v > 262143 ? 262143 : v));
  }
}

template <typename Acc>
void ThreePlaneBandPass(const ThreePlaneBandPassJob& job, int64_t rowBegin, int64_t rowEnd) {
  constexpr int64_t kReach = 4, kMargin = 8;
  Acc k[kReach + 1][kReach + 1];
  for (int a = 0; a <= kReach; ++a) {
    for (int b = 0; b <= kReach; ++b) k[a][b] = static_cast<Acc>(job.k[a][b]);
  }
  const int64_t windowWidth = job.windowWidth;
  const int64_t width = job.width;
  std::vector<Acc> folded((kReach + 1) * windowWidth);
  std::vector<Acc> sums(width);
  for (int64_t row = rowBegin; row < rowEnd; ++row) {
    const int64_t centre = row + kMargin;
    std::fill(sums.begin(), sums.end(), Acc{0});
    for (int64_t a = 0; a <= kReach; ++a) {
      Acc* v = folded.data() + a * windowWidth;
      FoldAbout(job.green + (centre + a) * windowWidth, job.green + (centre - a) * windowWidth, windowWidth, v);
      AddSymmetricTaps(v + kMargin, width, k[a], sums.data());
    }
    StoreEdgeRow(sums.data(), width, job.edge + row * width);
  }
}

void ThreePlaneBandPassRowsImpl(const ThreePlaneBandPassJob& job, int64_t rowBegin, int64_t rowEnd) {
  if (job.fits32) {
    ThreePlaneBandPass<int32_t>(job, rowBegin, rowEnd);
  } else {
    ThreePlaneBandPass<int64_t>(job, rowBegin, rowEnd);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace keddrin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace keddrin {

HWY_EXPORT(EdgeBandPassRowsImpl);
HWY_EXPORT(ShiftBandPassRowsImpl);
HWY_EXPORT(InterpolateDetectionRowsImpl);
HWY_EXPORT(InterpolateColourRowsImpl);
HWY_EXPORT(ThreePlaneBandPassRowsImpl);

void EdgeBandPassRows(const EdgeBandPassJob& job, int64_t rowBegin, int64_t rowEnd) {
  HWY_DYNAMIC_DISPATCH(EdgeBandPassRowsImpl)(job, rowBegin, rowEnd);
}
void ShiftBandPassRows(const ShiftBandPassJob& job, int64_t rowBegin, int64_t rowEnd) {
  HWY_DYNAMIC_DISPATCH(ShiftBandPassRowsImpl)(job, rowBegin, rowEnd);
}
void InterpolateDetectionRows(const InterpolateJob& job, int64_t rowBegin, int64_t rowEnd) {
  HWY_DYNAMIC_DISPATCH(InterpolateDetectionRowsImpl)(job, rowBegin, rowEnd);
}
void InterpolateColourRows(const InterpolateJob& job, int64_t rowBegin, int64_t rowEnd) {
  HWY_DYNAMIC_DISPATCH(InterpolateColourRowsImpl)(job, rowBegin, rowEnd);
}

void ThreePlaneBandPassRows(const ThreePlaneBandPassJob& job, int64_t rowBegin, int64_t rowEnd) {
  HWY_DYNAMIC_DISPATCH(ThreePlaneBandPassRowsImpl)(job, rowBegin, rowEnd);
}

void ThreadRows(int64_t count, int64_t* begin, int64_t* end) {
  const int64_t threads = omp_get_num_threads();
  const int64_t thread = omp_get_thread_num();
  const int64_t share = count / threads;
  const int64_t extra = count % threads;
  *begin = thread * share + std::min(thread, extra);
  *end = *begin + share + (thread < extra ? 1 : 0);
}

}  // namespace keddrin
#endif  // HWY_ONCE
