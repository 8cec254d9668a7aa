/*
 * Runs noise reduction as a scalar reference on separate planes. Run pads the image by repeating
 * edge samples and builds a pyramid of stage images with LowPass. It then walks from the coarsest
 * level back to full size: each level is predicted with Up, its detail is taken through Filter,
 * and the coarser result is added back with a clamp. Planes is the only storage; its At and Set
 * throw std::out_of_range for any coordinate outside the level. All arithmetic is integer with
 * explicit rounding shifts, so results can be compared bit for bit.
 */
#pragma once
// A plain scalar reference of the noise-reduction algorithm, written from its description without
// the library's code: planes held apart, every sample read through a bounds-checked accessor, the
// noise level computed per pixel instead of through a table. The library must match it bit for
// bit. Threads: the test's.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "NrTypes.h"

namespace nrref {

// Three planes of w x h values, each stored as a signed 16-bit value.
struct Planes {
  int w = 0, h = 0;
  // One row-major vector per plane, indexed y*w+x. Index 0 is Y, 1 is Cb and 2 is Cr, as PlaneOf
  // maps them.
  std::vector<int16_t> p[3];
  Planes() = default;
  Planes(int width, int height) : w(width), h(height) {
    for (auto& plane : p) plane.assign(static_cast<size_t>(w) * h, 0);
  }
  int At(int c, int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) throw std::out_of_range("reference read outside a level");
    return p[c][static_cast<size_t>(y) * w + x];
  }
  void Set(int c, int x, int y, int v) {
    if (x < 0 || y < 0 || x >= w || y >= h) throw std::out_of_range("reference write outside a level");
    // The value is narrowed to int16 by a cast; callers that need the sample range clamp before
    // calling.
    p[c][static_cast<size_t>(y) * w + x] = static_cast<int16_t>(v);
  }
};

// Interleaved sample (x, y, c) sits at (y*w+x)*3+c.
inline Planes FromInterleaved(const int16_t* data, int w, int h) {
  Planes out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) out.Set(c, x, y, data[(static_cast<size_t>(y) * w + x) * 3 + c]);
  return out;
}

inline std::vector<int16_t> ToInterleaved(const Planes& in) {
  std::vector<int16_t> out(static_cast<size_t>(in.w) * in.h * 3);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x)
      for (int c = 0; c < 3; ++c)
        out[(static_cast<size_t>(y) * in.w + x) * 3 + c] = static_cast<int16_t>(in.At(c, x, y));
  return out;
}

inline int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

inline Planes LowPass(const Planes& src, const int16_t* cy, const int16_t* cc, int k, bool last) {
  // A kernel of k taps reaches r/2 samples from its centre, r = k-1. Decimating stages centre
  // output i at 2i+r/2 in the source; the last stage keeps step 1. For w=19, k=3: (19-2+1)>>1 = 9
  // outputs, centred at 1, 3, ..., 17.
  const int r = k == 3 ? 2 : 4, step = last ? 1 : 2;
  const int ow = last ? src.w - r : (src.w - r + 1) >> 1;
  const int oh = last ? src.h - r : (src.h - r + 1) >> 1;
  // A level narrower than the kernel gives an empty plane instead of a negative size.
  Planes out(std::max(ow, 0), std::max(oh, 0));
  for (int j = 0; j < oh; ++j) {
    for (int i = 0; i < ow; ++i) {
      const int cx = step * i + r / 2, cyy = step * j + r / 2;
      for (int c = 0; c < 3; ++c) {
        const int16_t* w6 = c == 0 ? cy : cc;
        const auto s = [&](int dy, int dx) { return src.At(c, cx + dx, cyy + dy); };
        // The six weights go by ring: centre, four axial neighbours, four diagonals, then (5x5
        // only) axial at distance 2, the eight knight positions and the four corners. The centre
        // matches no branch below, so it is counted once.
        int sum = w6[0] * s(0, 0);
        int ring1 = 0, diag1 = 0, ring2 = 0, knight = 0, diag2 = 0;
        for (int dy = -2; dy <= 2; ++dy) {
          for (int dx = -2; dx <= 2; ++dx) {
            const int ady = std::abs(dy), adx = std::abs(dx);
            if (k == 3 && (ady > 1 || adx > 1)) continue;
            if (ady + adx == 1)
              ring1 += s(dy, dx);
            else if (ady == 1 && adx == 1)
              diag1 += s(dy, dx);
            else if ((ady == 2 && adx == 0) || (ady == 0 && adx == 2))
              ring2 += s(dy, dx);
            else if (ady + adx == 3)
              knight += s(dy, dx);
            else if (ady == 2 && adx == 2)
              diag2 += s(dy, dx);
          }
        }
        sum += w6[1] * ring1 + w6[2] * diag1;
        if (k == 3) {
          // 3x3 sums are normalised by 16 and 5x5 sums by 256, both rounding half up. Weights that
          // do not sum to that scale the level.
          sum = (sum + 8) >> 4;
        } else {
          sum += w6[3] * ring2 + w6[4] * knight + w6[5] * diag2;
          sum = (sum + 128) >> 8;
        }
        out.Set(c, i, j, sum);
      }
    }
  }
  return out;
}

inline Planes Up(const Planes& src) {
  // Output is (2w-1)x(2h-1). Even positions copy the source; odd ones average two or four
  // neighbours with rounding, e.g. 3 and 6 give (3+6+1)>>1 = 5. The last row and column are even,
  // so x0+1 never passes the source.
  Planes out(2 * src.w - 1, 2 * src.h - 1);
  for (int y = 0; y < out.h; ++y) {
    for (int x = 0; x < out.w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int x0 = x / 2, y0 = y / 2;
        const bool ox = x % 2 == 1, oy = y % 2 == 1;
        int v;
        if (!ox && !oy)
          v = src.At(c, x0, y0);
        else if (ox && !oy)
          v = (src.At(c, x0, y0) + src.At(c, x0 + 1, y0) + 1) >> 1;
        else if (!ox && oy)
          v = (src.At(c, x0, y0) + src.At(c, x0, y0 + 1) + 1) >> 1;
        else
          v = (src.At(c, x0, y0) + src.At(c, x0 + 1, y0) + src.At(c, x0, y0 + 1) + src.At(c, x0 + 1, y0 + 1) + 2) >> 2;
        out.Set(c, x, y, v);
      }
    }
  }
  return out;
}

// One plane's settings for one stage.
struct PlaneParams {
  const int16_t* knots;
  int gain, smt, ori, cs, varTh, varSlope, coefMax, coefMin, smtTh, smtSlope, crGainMin, crTh, orGain, nrGain;
};

inline PlaneParams PlaneOf(const nostrid::NrVarnParam& p, int c, int s) {
  if (c == 0)
    return {p.sNrMdlY[s],    p.sNrLvlGainY[s], p.cSmtFlgY[s],  p.cOriFlgY[s],  p.cCsFlgY[s],
            p.sVarThY[s],    p.sVarSlopeY[s],  p.sCoefMaxY[s], p.sCoefMinY[s], p.sSmtThY[s],
            p.sSmtSlopeY[s], p.sCrGainMinY[s], p.sCrThY[s],    p.sOrGainY[s],  p.sNrGainY[s]};
  if (c == 1)
    return {p.sNrMdlCb[s],    p.sNrLvlGainCb[s], p.cSmtFlgCb[s],  p.cOriFlgCb[s],  p.cCsFlgCb[s],
            p.sVarThCb[s],    p.sVarSlopeCb[s],  p.sCoefMaxCb[s], p.sCoefMinCb[s], p.sSmtThCb[s],
            p.sSmtSlopeCb[s], p.sCrGainMinCb[s], p.sCrThCb[s],    p.sOrGainCb[s],  p.sNrGainCb[s]};
  return {p.sNrMdlCr[s],    p.sNrLvlGainCr[s], p.cSmtFlgCr[s],  p.cOriFlgCr[s],  p.cCsFlgCr[s],
          p.sVarThCr[s],    p.sVarSlopeCr[s],  p.sCoefMaxCr[s], p.sCoefMinCr[s], p.sSmtThCr[s],
          p.sSmtSlopeCr[s], p.sCrGainMinCr[s], p.sCrThCr[s],    p.sOrGainCr[s],  p.sNrGainCr[s]};
}

// σ of level lv (already clamped into the table's range), as the table would hold it.
inline int Sigma(const PlaneParams& q, int lv, int b) {
  // Splits the level axis into eight segments of 2^(b-3) and interpolates linearly between
  // knots[seg] and knots[seg+1] with rounding. The result is scaled by gain/16 and narrowed to
  // int16. For b=8, lv=40 and knots 128, 120: seg 1, base 8, (8*-8+8)>>5 = -2, so 126; gain 16
  // keeps 126.
  const int g = b - 3;
  const int seg = (lv >> g) & 7;
  const int base = lv - seg * (1 << g);
  const int v = ((((base * (q.knots[seg + 1] - q.knots[seg])) + (1 << (b - 4))) >> g) + q.knots[seg]) * q.gain >> 4;
  return static_cast<int16_t>(v);
}

// The detail filter of stage s. D, L: the stage image and its prediction; result size rw x rh;
// offD, offL: where result pixel (0, 0) sits in D and L.
inline Planes Filter(const Planes& D, const Planes& L, int rw, int rh, int offD, int offL, int s, bool last,
                     const nostrid::NrVarnParam& p, int b) {
  Planes R(rw, rh);
  // Detail may span one bit more than a sample. e = b-6 reduces samples to 6 bits for the activity
  // and direction costs, e.g. >>8 at 14 bits.
  const int lo = -(1 << b), hi = (1 << b) - 1, e = b - 6;
  const int tableTop = 3 * (1 << (b - 1));
  // Four 4-sample lines through the centre as (dy, dx): horizontal, anti-diagonal, vertical,
  // diagonal.
  static const int lines[4][4][2] = {{{0, -2}, {0, -1}, {0, 1}, {0, 2}},
                                     {{-2, 2}, {-1, 1}, {1, -1}, {2, -2}},
                                     {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}},
                                     {{-2, -2}, {-1, -1}, {1, 1}, {2, 2}}};
  // Eight candidate directions: the four straight lines interleaved with four bent ones, each
  // pairing two neighbours with two knight offsets.
  static const int dirs[8][4][2] = {{{0, -2}, {0, -1}, {0, 1}, {0, 2}},   {{0, -1}, {0, 1}, {-1, 2}, {1, -2}},
                                    {{-2, 2}, {-1, 1}, {1, -1}, {2, -2}}, {{-1, 0}, {1, 0}, {-2, 1}, {2, -1}},
                                    {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}},   {{-1, 0}, {1, 0}, {-2, -1}, {2, 1}},
                                    {{-2, -2}, {-1, -1}, {1, 1}, {2, 2}}, {{0, -1}, {0, 1}, {-1, -2}, {1, 2}}};
  for (int y = 0; y < rh; ++y) {
    for (int x = 0; x < rw; ++x) {
      const auto d0 = [&](int c, int dy, int dx) { return D.At(c, x + offD + dx, y + offD + dy); };
      const auto l0 = [&](int c, int dy, int dx) { return L.At(c, x + offL + dx, y + offL + dy); };
      int s8 = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dy != 0 || dx != 0) s8 += d0(0, dy, dx);
      // Weights the floor mean of the eight Y neighbours 7/8 and the centre 1/8. Neighbours
      // summing to 800 with centre 40 give (100*7+40)>>3 = 92. This luma level drives sigma for
      // all three planes.
      int lv = (((s8 >> 3) * 7) + d0(0, 0, 0)) >> 3;
      // A negative level maps above 2^b, e.g. -10 at 8 bits gives 266. It is then capped at
      // 3*2^(b-1) = 384.
      if (lv < 0) lv = (1 << b) - lv;
      lv = Clamp(lv, 0, tableTop);
      for (int c = 0; c < 3; ++c) {
        // Zero chroma detail at stage 0 makes full-size chroma the upsampled coarser result.
        if (s == 0 && c > 0) {
          R.Set(c, x, y, 0);
          continue;
        }
        const PlaneParams q = PlaneOf(p, c, s);
        const int sigma = Sigma(q, lv, b);
        // The coring threshold is in 8-bit units scaled to the depth: crTh 10 at 14 bits gives
        // 640.
        const int thr = q.crTh * (1 << (b - 8));
        const int d = d0(c, 0, 0) - l0(c, 0, 0);
        int out;
        if (last) {
          const int cd = Clamp(d, lo, hi);
          // T = ((sigma*255)>>7)*thr, rounded down by 1024 and capped at hi. Coring then pulls the
          // detail toward zero by T but never across it.
          const int T = std::min((((sigma * 255) >> 7) * thr + 512) >> 10, hi);
          const int cored = cd >= 0 ? std::max(cd - T, 0) : std::min(cd + T, 0);
          // Gains are in 1/64 units, so 64 is unity; orGain 0 with nrGain 64 returns the cored
          // detail.
          out = Clamp((q.orGain * d + q.nrGain * cored + 32) >> 6, lo, hi);
        } else {
          // A flag of 1 reads the prediction, any other value reads the stage image.
          const auto S = [&](int dy, int dx) { return q.smt == 1 ? l0(c, dy, dx) : d0(c, dy, dx); };
          const auto O = [&](int dy, int dx) { return q.ori == 1 ? l0(c, dy, dx) : d0(c, dy, dx); };
          int ref = 0;
          // ref is brought to 6 bits. Mode 1's four-sample sum shifted by b-4 equals their mean
          // shifted by e; mode 2 does the same for eight samples. Other modes leave 0.
          if (p.cAdpcMode == 0) ref = S(0, 0) >> (b - 6);
          if (p.cAdpcMode == 1) ref = (S(-1, 0) + S(1, 0) + S(0, -1) + S(0, 1)) >> (b - 4);
          if (p.cAdpcMode == 2)
            ref = (S(-1, 0) + S(1, 0) + S(0, -1) + S(0, 1) + S(-2, 0) + S(2, 0) + S(0, -2) + S(0, 2)) >> (b - 3);
          // Activity is the largest summed 6-bit deviation from ref along any of the four lines.
          int act = 0;
          for (const auto& line : lines) {
            int sum = 0;
            for (const auto& o : line) sum += std::abs(ref - (S(o[0], o[1]) >> e));
            act = std::max(act, sum);
          }
          const int cD = d0(c, 0, 0) >> e;
          int dir = 0, best = 1 << 30;
          for (int k = 0; k < 8; ++k) {
            int cost = 0;
            for (const auto& o : dirs[k]) cost += std::abs(cD - (O(o[0], o[1]) >> e));
            // A strict comparison keeps the earlier direction on a tie.
            if (cost < best) best = cost, dir = k;
          }
          int ep[4], sum = 0;
          for (int i = 0; i < 4; ++i) {
            ep[i] = d0(c, dirs[dir][i][0], dirs[dir][i][1]) - l0(c, dirs[dir][i][0], dirs[dir][i][1]);
            sum += ep[i];
          }
          // m is the rounded mean of the detail at the chosen direction's four offsets.
          const int m = (sum + 2) >> 2;
          int w = 255;
          // A flag of 1 fixes the weight at 255. Otherwise the weight falls from coefMax by
          // varSlope per unit of variation above thV, but not below coefMin.
          if (q.cs != 1) {
            int var = std::abs((d >> e) - (m >> e));
            for (int i = 0; i < 4; ++i) var += std::abs((ep[i] >> e) - (m >> e));
            const int thV = std::min((q.varTh * sigma + 64) >> 7, 255);
            const int drop = Clamp(q.varSlope * (std::min(var, 255) - thV), 0, 255);
            w = std::max(q.coefMax - drop, q.coefMin);
          }
          // Moves d toward m by w/256: d=100, m=20, w=128 gives (80*128+128)>>8 = 40, so 60.
          const int sm = Clamp(d - (((d - m) * w + 128) >> 8), lo, hi);
          const int thS = std::min((q.smtTh * sigma + 64) >> 7, 255);
          // The coring gain drops from 255 as activity exceeds thS, floored at crGainMin, so
          // busier areas are cored less.
          const int cg = std::max(255 - Clamp(q.smtSlope * (act - thS), 0, 255), q.crGainMin);
          const int T = std::min((((cg * sigma) >> 7) * thr + 512) >> 10, hi);
          const int cored = sm >= 0 ? std::max(sm - T, 0) : std::min(sm + T, 0);
          out = Clamp((q.orGain * d + q.nrGain * cored + 32) >> 6, lo, hi);
        }
        R.Set(c, x, y, out);
      }
    }
  }
  return R;
}

// The whole algorithm on a w x h image of b bits (Y, Cb, Cr interleaved); returns w x h.
inline std::vector<int16_t> Run(const std::vector<int16_t>& in, int w, int h, const nostrid::NrVarnParam& p, int b) {
  const int n = std::clamp(static_cast<int>(p.cStageNum), 1, 3);  // sets given here pass the range check
  int margin[8] = {0};
  // Full-size pixels lost through stages before s. Stage s runs on a level decimated s times, so
  // its kernel reach is shifted by s. Three 5x5 stages give 0, 2, 6, 14.
  for (int s = 0; s < 3; ++s) margin[s + 1] = margin[s] + (s < n ? ((p.cKerSize[s] - 1) / 2) << s : 0);
  const int M = margin[n];
  const int unit = 1 << (n - 1);
  // Right and bottom: M plus what makes the padded side minus 2M + 1 a multiple of 2^(n-1).
  const auto extra = [&](int side) {
    int pad = M;
    while ((M + side + pad - 2 * M - 1) % unit != 0) ++pad;
    return pad;
  };
  const int pr = extra(w), pb = extra(h);
  const Planes src = FromInterleaved(in.data(), w, h);
  std::vector<Planes> D(n + 1);
  D[0] = Planes(M + w + pr, M + h + pb);
  // Padding repeats the nearest edge sample.
  for (int y = 0; y < D[0].h; ++y)
    for (int x = 0; x < D[0].w; ++x)
      for (int c = 0; c < 3; ++c) D[0].Set(c, x, y, src.At(c, Clamp(x - M, 0, w - 1), Clamp(y - M, 0, h - 1)));
  for (int s = 0; s < n; ++s) D[s + 1] = LowPass(D[s], p.cCffy[s], p.cCffc[s], p.cKerSize[s], s == n - 1);
  std::vector<Planes> R(n + 1);
  // The coarsest result starts as the coarsest level itself.
  R[n] = D[n];
  for (int s = n - 1; s >= 0; --s) {
    const bool last = s == n - 1;
    // The last stage does not decimate, so D[n] already lies on D[n-1]'s grid; the other levels
    // are upsampled first.
    const Planes L = last ? D[n] : Up(D[s + 1]);
    const Planes coarser = last ? R[s + 1] : Up(R[s + 1]);
    // Offsets are in level-s pixels. Three 5x5 stages give offD 14 and offL 12 at s=0, and 2 and 0
    // at s=2.
    const int offD = (M - margin[s]) >> s, offL = (M - margin[s + 1]) >> s;
    R[s] = Filter(D[s], L, coarser.w, coarser.h, offD, offL, s, last, p, b);
    for (int y = 0; y < R[s].h; ++y)
      for (int x = 0; x < R[s].w; ++x) {
        // Y is clamped unsigned and chroma signed, the ranges the range test checks.
        R[s].Set(0, x, y, Clamp(R[s].At(0, x, y) + coarser.At(0, x, y), 0, (1 << b) - 1));
        for (int c = 1; c < 3; ++c)
          R[s].Set(c, x, y, Clamp(R[s].At(c, x, y) + coarser.At(c, x, y), -(1 << (b - 1)), (1 << (b - 1)) - 1));
      }
  }
  // At s=0 offD is M, so R[0](0,0) is input pixel (0,0). Cropping the first w x h drops the extra
  // columns and rows, e.g. 1689 down to 1688.
  Planes out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) out.Set(c, x, y, R[0].At(c, x, y));
  return ToInterleaved(out);
}

}  // namespace nrref
