// The scalar transcription of the Bayer pipeline (see ReferencePipeline.h).
#include "ReferencePipeline.h"

#include <algorithm>
#include <cstdlib>

namespace keddrin::reference {
namespace {

// Top of the 14-bit sample range; most stages clamp to 0..kMax.
constexpr int64_t kMax = 16383;

// Clamps v to lo..hi inclusive, taking lo when v is below it.
int64_t Cl(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
int64_t Ab(int64_t v) { return v < 0 ? -v : v; }
// Two's complement of the given width.
int64_t W32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
// Multiplies as unsigned 64-bit, so an overflowing product wraps in two's complement instead of
// being signed overflow, then reads the result back as signed.
int64_t M64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// Calls the getter for an array, copies its elements widened to int64_t, and releases the array;
// the getter's return value is not inspected.
template <typename T, typename G>
std::vector<int64_t> Get(G getter) {
  IQelArray<T>* a = nullptr;
  getter(&a);
  std::vector<int64_t> v(a->GetPointer(), a->GetPointer() + a->GetCount());
  a->Release();
  return v;
}

// Colour index 0..3 is column parity plus twice row parity, XORed with the phase. With phase 2,
// (0,0) gives 2 and (1,1) gives 1. Green is true exactly where Colour gives 1 or 2 for every
// phase; with phase 0, (0,1) and (1,0) are green.
int Colour(const Frame& f, int64_t i, int64_t j) { return static_cast<int>(((j & 1) + 2 * (i & 1)) ^ f.phase); }
bool Green(const Frame& f, int64_t i, int64_t j) { return ((i + j + (f.phase & 1) + (f.phase >> 1)) & 1) != 0; }

// Expands one of six knot lists through Knot into a lookup table. Tables 1 to 4 get 64 entries and
// 5 and 6 get 128; any n outside 1 to 5 reads table 6.
std::vector<int64_t> KnotTable(Lumbrel::IQelZQImageParam* p, int n) {
  std::vector<int64_t> k;
  switch (n) {
    case 1:
      k = Get<unsigned short>([&](auto a) { return p->GetKnotTable1(a); });
      break;
    case 2:
      k = Get<unsigned short>([&](auto a) { return p->GetKnotTable2(a); });
      break;
    case 3:
      k = Get<unsigned short>([&](auto a) { return p->GetKnotTable3(a); });
      break;
    case 4:
      k = Get<unsigned short>([&](auto a) { return p->GetKnotTable4(a); });
      break;
    case 5:
      k = Get<unsigned short>([&](auto a) { return p->GetKnotTable5(a); });
      break;
    default:
      k = Get<unsigned short>([&](auto a) { return p->GetKnotTable6(a); });
      break;
  }
  std::vector<int64_t> table(n >= 5 ? 128 : 64);
  for (size_t e = 0; e < table.size(); ++e) table[e] = Knot(k, static_cast<int64_t>(e));
  return table;
}

}  // namespace

// k holds four (x, y) points as k[0..7]. e below the first x gives the first y, and e at or past
// the last x gives the last y. Between them, y is interpolated on the enclosing segment; the
// product wraps to 32 bits, the division truncates toward zero, and the result is cut to 16 bits.
// Example: points (0,0), (10,100) and e = 5 give 0 + 5 * 100 / 10 = 50.
int64_t Knot(const std::vector<int64_t>& k, int64_t e) {
  if (e >= k[6]) return k[7];
  if (e < k[0]) return k[1];
  int64_t xa, ya, xb, yb;
  if (e < k[2]) {
    xa = k[0];
    ya = k[1];
    xb = k[2];
    yb = k[3];
  } else if (e < k[4]) {
    xa = k[2];
    ya = k[3];
    xb = k[4];
    yb = k[5];
  } else {
    xa = k[4];
    ya = k[5];
    xb = k[6];
    yb = k[7];
  }
  const int64_t prod = W32((e - xa) * (yb - ya));
  return static_cast<uint16_t>(ya + prod / (xb - xa));
}

// Only the even-sized part of the frame is visited, so an odd last row or column is left as it
// was. Each sample loses its colour's offset, floored at 0. Colours 0 and 3 are then scaled by
// gain / 128, and the result is capped at kMax. Example: 1000 - 64 = 936, and 936 * 192 >> 7 =
// 1404.
void WhiteBalance(Frame& f, Lumbrel::IQelZQImageParam* p) {
  const auto off = Get<unsigned short>([&](auto a) { return p->GetOBOffset(a); });
  const auto gain = Get<unsigned short>([&](auto a) { return p->GetWBGain(a); });
  for (int64_t i = 0; i < (f.H / 2) * 2; ++i) {
    for (int64_t j = 0; j < (f.W / 2) * 2; ++j) {
      const int c = Colour(f, i, j);
      int64_t v = std::max<int64_t>(f.raw[i * f.W + j] - off[c], 0);
      if (c == 0 || c == 3) v = static_cast<uint32_t>(v * gain[c]) >> 7;
      f.raw[i * f.W + j] = std::min<int64_t>(v, kMax);
    }
  }
}

// P is the frame doubled (<< 1) on everything but a 1-pixel border, which stays 0. Non-green
// samples are only capped. Green samples are compared with v, the mean of the four diagonals and
// the centre at weight 4 of 8, under a threshold A. A is g * v / 1024 less the largest diagonal
// spread, wrapped to 16-bit signed and floored at 0.
void GGapCorrect(Frame& f, Lumbrel::IQelZQImageParam* p) {
  uint16_t g = 0;
  p->GetGGapCorrectValue(&g);
  f.P.assign(f.W * f.H, 0);
  const auto r = [&](int64_t i, int64_t j) { return f.raw[i * f.W + j]; };
  for (int64_t i = 1; i <= f.H - 2; ++i) {
    for (int64_t j = 1; j <= f.W - 2; ++j) {
      int64_t c = r(i, j);
      if (!Green(f, i, j)) {
        f.P[i * f.W + j] = std::min(c, kMax) << 1;
        continue;
      }
      const int64_t ul = r(i - 1, j - 1), ur = r(i - 1, j + 1), dl = r(i + 1, j - 1), dr = r(i + 1, j + 1);
      const int64_t v = (ul + ur + dl + dr + 4 * c) / 8;
      const int64_t d = std::max({Ab(ul - dl), Ab(ul - ur), Ab(ul - dr), Ab(ur - dl), Ab(ur - dr), Ab(dl - dr)});
      const int64_t t = static_cast<int16_t>(static_cast<uint16_t>(((g * v) >> 10) - d));
      const int64_t A = t > 0 ? t : 0;
      // Samples beyond v ± 2A keep their value. Within A of v they snap to v. Between A and 2A a
      // ramp joins the two: with v = 1000 and A = 100, c = 1150 becomes 2300 - 200 - 1000 = 1100,
      // and the ends 1100 and 1200 map to 1000 and 1200.
      if (c > v + 2 * A) {
      } else if (c > v + A) {
        c = 2 * c - 2 * A - v;
      } else if (c > v - A) {
        c = v;
      } else if (c > v - 2 * A) {
        c = 2 * c + 2 * A - v;
      }
      f.P[i * f.W + j] = Cl(c, 0, kMax) << 1;
    }
  }
}

// The first pass computes an edge measure D for pixels at least 3 from every edge. It is stored
// one element to the right, and d() reads with the same offset, so d(i, j) is the value computed
// at (i, j).
void Interpolate(Frame& f, Lumbrel::IQelZQImageParam* p) {
  const auto P = [&](int64_t i, int64_t j) { return f.P[i * f.W + j]; };
  std::vector<int64_t> D(f.W * f.H, 0);
  for (int64_t i = 3; i <= f.H - 4; ++i) {
    for (int64_t j = 3; j <= f.W - 4; ++j) {
      const int64_t c = P(i, j);
      int64_t J, I;
      if (Green(f, i, j)) {
        J = 4 * c - (P(i - 1, j - 1) + P(i - 1, j + 1) + P(i + 1, j - 1) + P(i + 1, j + 1));
        I = 1 * (P(i - 2, j - 2) + P(i - 2, j + 2) + P(i + 2, j - 2) + P(i + 2, j + 2)) +
            8 * (P(i, j - 2) + P(i, j + 2) + P(i - 2, j) + P(i + 2, j)) + 92 * c -
            32 * (P(i - 1, j - 1) + P(i - 1, j + 1) + P(i + 1, j - 1) + P(i + 1, j + 1));
      } else {
        J = 2 * (P(i, j - 1) + P(i, j + 1)) - 2 * (P(i - 1, j) + P(i + 1, j));
        I = 5 * (P(i - 2, j - 1) + P(i - 2, j + 1) + P(i + 2, j - 1) + P(i + 2, j + 1)) -
            5 * (P(i - 1, j - 2) + P(i - 1, j + 2) + P(i + 1, j - 2) + P(i + 1, j + 2)) +
            54 * (P(i, j - 1) + P(i, j + 1)) - 54 * (P(i - 1, j) + P(i + 1, j));
      }
      // D is the smaller of the two magnitudes: the local contrast J / 8 and the wider filter
      // response I / 256.
      D[i * f.W + j + 1] = std::min(Ab(J >> 3), Ab(I >> 8));
    }
  }
  const auto C = Get<short>([&](auto a) { return p->GetYCLPF(a); });
  std::vector<int64_t> w(6);
  // The six filter weights are reinterpreted as unsigned 16-bit values.
  for (int n = 0; n < 6; ++n) w[n] = static_cast<uint16_t>(C[n]);
  uint16_t lmt16 = 0;
  p->GetFCSLMT(&lmt16);
  const auto CA = Get<short>([&](auto a) { return p->GetFCSCA(a); });
  const auto CB = Get<short>([&](auto a) { return p->GetFCSCB(a); });
  int16_t sa = 0, sb16 = 0;
  p->GetFCSSA(&sa);
  p->GetFCSSB(&sb16);
  // The limit and offset are used at four times their stored value; the offset is first read as
  // unsigned 16-bit.
  const int64_t LMT = int64_t{lmt16} * 4, SB = int64_t{static_cast<uint16_t>(sb16)} * 4;
  const auto d = [&](int64_t i, int64_t j) { return D[i * f.W + j + 1]; };
  for (auto& c : f.colour) c.assign(f.aw * f.ah, 0);
  for (int64_t i = f.ay; i < f.ay + f.ah; ++i) {
    for (int64_t j = f.ax; j < f.ax + f.aw; ++j) {
      // a[0] sums same-colour taps around the centre, a[1] the horizontal ±1 taps, a[2] the
      // vertical ±1 taps, and a[3] the diagonals. Each is halved here and rounded by 128 below.
      int64_t a[4];
      a[0] = (w[5] * (P(i - 2, j - 2) + P(i - 2, j + 2) + P(i + 2, j - 2) + P(i + 2, j + 2)) +
              w[3] * (P(i, j - 2) + P(i, j + 2) + P(i - 2, j) + P(i + 2, j)) + w[0] * P(i, j)) >>
             1;
      a[1] = (w[4] * (P(i - 2, j - 1) + P(i - 2, j + 1) + P(i + 2, j - 1) + P(i + 2, j + 1)) +
              w[1] * (P(i, j - 1) + P(i, j + 1))) >>
             1;
      a[2] = (w[4] * (P(i - 1, j - 2) + P(i - 1, j + 2) + P(i + 1, j - 2) + P(i + 1, j + 2)) +
              w[1] * (P(i - 1, j) + P(i + 1, j))) >>
             1;
      a[3] = (w[2] * (P(i - 1, j - 1) + P(i - 1, j + 1) + P(i + 1, j - 1) + P(i + 1, j + 1))) >> 1;
      const int k = Colour(f, i, j);
      int64_t x[4];
      // Horizontal neighbours have colour k ^ 1, vertical ones k ^ 2 and diagonals k ^ 3, so a[c ^
      // k] lands each sum in its own colour's slot. Example: with k = 1, x[0] takes a[1] and x[1]
      // takes a[0].
      for (int c = 0; c < 4; ++c) x[c] = (a[c ^ k] + 64) >> 7;
      int64_t det;
      // Near the top or left (i or j below 6) the unsmoothed value is used. Elsewhere a 3 x 3
      // window ending at (i, j) is weighted 1-2-1 by 1-2-1 and divided by 16.
      if (i < 6 || j < 6) {
        det = d(i, j);
      } else {
        det = (d(i - 2, j - 2) + 2 * d(i - 2, j - 1) + d(i - 2, j) + 2 * d(i - 1, j - 2) + 4 * d(i - 1, j - 1) +
               2 * d(i - 1, j) + d(i, j - 2) + 2 * d(i, j - 1) + d(i, j)) >>
              4;
      }
      det = std::min(det, kMax);
      // The gain is the larger of two lines in det, each an offset plus a slope over 16, clamped
      // to 0..kMax.
      const int64_t gain = Cl(std::max(CB[0] * 4 + ((CA[0] * det) >> 4), CB[1] * 4 + ((CA[1] * det) >> 4)), 0, kMax);
      const int64_t e = std::min(Ab(x[0] - x[1] - x[2] + x[3]), kMax);
      const int64_t lim = Cl(((e * sa) >> 6) + SB, 0, 1023);
      // The correction is the smallest of half the gap between planes 0 and 3, the limit, and lim
      // * gain / 1024. Its sign moves those two planes toward each other.
      int64_t corr = std::min({Ab(x[0] - x[3]) >> 1, LMT, (lim * gain) >> 10});
      if (x[0] <= x[3]) corr = -corr;
      const int64_t n = (i - f.ay) * f.aw + (j - f.ax);
      f.colour[0][n] = Cl(x[0] - corr, 0, kMax);
      f.colour[1][n] = Cl(x[1], 0, kMax);
      f.colour[2][n] = Cl(x[2], 0, kMax);
      f.colour[3][n] = Cl(x[3] + corr, 0, kMax);
    }
  }
}

// A 3 x 4 matrix in 1/128 units turns the four planes into r, g and b. Six sectors, chosen by the
// largest channel and the order of the other two, then pick the hue (H) and saturation (S) terms.
// Grey input, with r = g = b, falls in the second branch with every difference 0 and stays
// unchanged. Results go to planes 0, 1 and 3; plane 2 is left as it was.
void ColorMatrix(Frame& f, Lumbrel::IQelZQImageParam* p) {
  const auto M = Get<short>([&](auto a) { return p->GetWBColorMatrix(a); });
  const auto H = Get<short>([&](auto a) { return p->GetWBKHue(a); });
  const auto S = Get<short>([&](auto a) { return p->GetWBKSat(a); });
  for (int64_t n = 0; n < f.aw * f.ah; ++n) {
    const int64_t c[4] = {f.colour[0][n], f.colour[1][n], f.colour[2][n], f.colour[3][n]};
    const int64_t r = Cl((M[0] * c[0] + M[1] * c[1] + M[2] * c[2] + M[3] * c[3] + 64) >> 7, 0, kMax);
    const int64_t g = Cl((M[4] * c[0] + M[5] * c[1] + M[6] * c[2] + M[7] * c[3] + 64) >> 7, 0, kMax);
    const int64_t b = Cl((M[8] * c[0] + M[9] * c[1] + M[10] * c[2] + M[11] * c[3] + 64) >> 7, 0, kMax);
    int64_t R, G, B;
    if (r >= g && r >= b && g < b) {
      R = 128 * r + S[0] * (r - b) + (S[5] - H[5]) * (b - g);
      G = 128 * g - H[0] * (r - b);
      B = 128 * b + H[0] * (r - b) + (S[5] + H[5]) * (b - g);
    } else if (r >= g && r >= b) {
      R = 128 * r + S[0] * (r - g) + (S[3] + H[3]) * (g - b);
      G = 128 * g - H[0] * (r - g) + (S[3] - H[3]) * (g - b);
      B = 128 * b + H[0] * (r - g);
    } else if (b > r && b > g && r < g) {
      R = 128 * r - H[2] * (b - g);
      G = 128 * g + H[2] * (b - g) + (S[4] + H[4]) * (g - r);
      B = 128 * b + S[2] * (b - g) + (S[4] - H[4]) * (g - r);
    } else if (b > r && b > g) {
      R = 128 * r - H[2] * (b - r) + (S[5] - H[5]) * (r - g);
      G = 128 * g + H[2] * (b - r);
      B = 128 * b + S[2] * (b - r) + (S[5] + H[5]) * (r - g);
    } else if (r < b) {
      R = 128 * r + H[1] * (g - b);
      G = 128 * g + S[1] * (g - b) + (S[4] + H[4]) * (b - r);
      B = 128 * b - H[1] * (g - b) + (S[4] - H[4]) * (b - r);
    } else {
      R = 128 * r + H[1] * (g - r) + (S[3] + H[3]) * (r - b);
      G = 128 * g + S[1] * (g - r) + (S[3] - H[3]) * (r - b);
      B = 128 * b - H[1] * (g - r);
    }
    f.colour[0][n] = Cl((R + 64) >> 7, 0, kMax);
    f.colour[1][n] = Cl((G + 64) >> 7, 0, kMax);
    f.colour[3][n] = Cl((B + 64) >> 7, 0, kMax);
  }
}

// Planes 0, 1 and 3 use the red, green and blue tables. Each value is looked up by magnitude,
// capped at the last entry, given its sign back, and wrapped to 16-bit signed.
void Gamma(Frame& f, Lumbrel::IQelZQImageParam* p) {
  IQelArray<unsigned short>* t[3] = {};
  p->GetGammaTable(&t[0], &t[1], &t[2]);
  const int planes[3] = {0, 1, 3};
  for (int c = 0; c < 3; ++c) {
    for (auto& v : f.colour[planes[c]]) {
      const int64_t m = t[c]->GetPointer()[std::min<int64_t>(Ab(v), static_cast<int64_t>(t[c]->GetCount()) - 1)];
      v = static_cast<int16_t>(static_cast<uint16_t>(v < 0 ? -m : m));
    }
    t[c]->Release();
  }
}

// Q is the tone table at P / 2, which undoes GGapCorrect's doubling, over the whole frame
// including its zero border.
void EdgeGamma(Frame& f, Lumbrel::IQelZQImageParam* p) {
  const auto tone = Get<unsigned short>([&](auto a) { return p->GetToneTable(a); });
  f.Q.assign(f.W * f.H, 0);
  for (int64_t n = 0; n < f.W * f.H; ++n) f.Q[n] = tone[f.P[n] >> 1];
}

void EdgeBandPass(Frame& f, Lumbrel::IQelZQImageParam* p) {
  const auto P = [&](int64_t i, int64_t j) { return f.P[i * f.W + j]; };
  const auto Q = [&](int64_t i, int64_t j) { return f.Q[i * f.W + j]; };
  const auto N0H = Get<short>([&](auto a) { return p->GetNyquist0BPF_CoefH(a); });
  uint16_t edgeH = 0, edgeHV = 0;
  p->GetEdgeHGain(&edgeH);
  p->GetEdgeHVGain(&edgeHV);
  const auto kt6 = KnotTable(p, 6);
  f.edge.assign(f.aw * f.ah, 0);
  // This path uses only the horizontal Nyquist-0 filter over the green taps of a 9 x 9 window. The
  // result is scaled by three gains, each rounded by 256, and the edge value returns early.
  if (f.shiftVariant) {
    for (int64_t i = f.ay; i < f.ay + f.ah; ++i) {
      for (int64_t j = f.ax; j < f.ax + f.aw; ++j) {
        int64_t s = 0;
        for (int r = -4; r <= 4; ++r) {
          for (int c = -4; c <= 4; ++c) {
            if (Green(f, i + r, j + c)) s += N0H[(r + 4) * 9 + c + 4] * Q(i + r, j + c);
          }
        }
        int64_t t = (s + 16) >> 5;
        t = (((M64(M64(t, edgeH), kt6[127]) + 128) >> 8) + 128) >> 8;
        t = (M64(t, edgeHV) + 128) >> 8;
        // Shifting left then right by 39 keeps the low 25 bits as a signed value.
        t = static_cast<int64_t>(static_cast<uint64_t>(t) << 39) >> 39;
        t = Cl(t, -262144, 262143);
        f.edge[(i - f.ay) * f.aw + j - f.ax] = Cl((t * 127 + 64) >> 7, -262144, 262143);
      }
    }
    return;
  }
  uint16_t bnp = 0, gnp = 0, ynp = 0, edgeV = 0, edgeD = 0, L = 0;
  p->GetBNP(&bnp);
  p->GetGNP(&gnp);
  p->GetYNP(&ynp);
  p->GetEdgeVGain(&edgeV);
  p->GetEdgeDGain(&edgeD);
  p->GetGGapLimit(&L);
  const auto h = Get<unsigned short>([&](auto a) { return p->GetHomoLPFCoef(a); });
  const auto g = Get<unsigned short>([&](auto a) { return p->GetGGapDetectLPFCoef(a); });
  const auto NH = Get<short>([&](auto a) { return p->GetNyquistBPF_CoefH(a); });
  const auto NV = Get<short>([&](auto a) { return p->GetNyquistBPF_CoefV(a); });
  const auto N0V = Get<short>([&](auto a) { return p->GetNyquist0BPF_CoefV(a); });
  const auto fc = Get<short>([&](auto a) { return p->GetYEdgeBPFCoef1(a); });
  const auto ec = Get<short>([&](auto a) { return p->GetYEdgeBPFCoef2(a); });
  std::vector<int64_t> kt[7];
  for (int n = 1; n <= 6; ++n) kt[n] = KnotTable(p, n);
  // 8a.
  std::vector<int64_t> T(f.W * f.H, 0);
  // T holds a signed direction measure, -63..63, for pixels at least 5 from every edge. It comes
  // from two 4 x 4 filters U1 and U2, and is 0 when the denominator is 0.
  for (int64_t i = 5; i <= f.H - 6; ++i) {
    for (int64_t j = 5; j <= f.W - 6; ++j) {
      const int64_t U1 =
          4 * (Q(i, j) + Q(i, j + 1) + Q(i + 1, j) + Q(i + 1, j + 1)) -
          (Q(i - 1, j) + Q(i - 1, j + 1) + Q(i, j - 1) + Q(i, j + 2) + Q(i + 1, j - 1) + Q(i + 1, j + 2) + Q(i + 2, j) +
           Q(i + 2, j + 1) + Q(i - 2, j) + Q(i - 2, j + 1) + Q(i, j - 2) + Q(i, j + 3) + Q(i + 1, j - 2) +
           Q(i + 1, j + 3) + Q(i + 3, j) + Q(i + 3, j + 1));
      const int64_t U2 = (Q(i, j) + Q(i + 1, j + 1) + Q(i - 1, j - 1) + Q(i + 2, j + 2) + Q(i, j - 1) + Q(i - 1, j) +
                          Q(i + 1, j + 2) + Q(i + 2, j + 1)) -
                         (Q(i, j + 1) + Q(i + 1, j) + Q(i - 1, j + 2) + Q(i + 2, j - 1) + Q(i - 1, j + 1) +
                          Q(i, j + 2) + Q(i + 1, j - 1) + Q(i + 2, j));
      const int64_t d1 = Ab(U1 - 2 * U2), d2 = Ab(U1 + 2 * U2);
      const int64_t den = int64_t{bnp} * 16 + d1 + d2;
      T[i * f.W + j] = den == 0 ? 0 : Cl(64 * (d1 - d2) / den, -63, 63);
    }
  }
  // Symmetric 5 x 5 filter with six weights, one per ring: centre, orthogonal at 1, diagonal at 1,
  // orthogonal at 2, the eight knight offsets, and the corners.
  const auto sum5 = [&](auto X, int64_t i, int64_t j, const std::vector<int64_t>& w) {
    return w[0] * X(i, j) + w[1] * (X(i - 1, j) + X(i + 1, j) + X(i, j - 1) + X(i, j + 1)) +
           w[2] * (X(i - 1, j - 1) + X(i - 1, j + 1) + X(i + 1, j - 1) + X(i + 1, j + 1)) +
           w[3] * (X(i - 2, j) + X(i + 2, j) + X(i, j - 2) + X(i, j + 2)) +
           w[4] * (X(i - 1, j - 2) + X(i - 1, j + 2) + X(i + 1, j - 2) + X(i + 1, j + 2) + X(i - 2, j - 1) +
                   X(i - 2, j + 1) + X(i + 2, j - 1) + X(i + 2, j + 1)) +
           w[5] * (X(i - 2, j - 2) + X(i - 2, j + 2) + X(i + 2, j - 2) + X(i + 2, j + 2));
  };
  // dh and dv measure halved curvature of P along a row or a column at (y, x).
  const auto dh = [&](int64_t y, int64_t x) {
    return Ab(((P(y, x + 2) + P(y, x)) >> 2) - ((P(y, x - 2) + P(y, x)) >> 2) - (P(y, x + 1) >> 1) +
              (P(y, x - 1) >> 1)) /
           2;
  };
  const auto dv = [&](int64_t y, int64_t x) {
    return Ab(((P(y + 2, x) + P(y, x)) >> 2) - ((P(y - 2, x) + P(y, x)) >> 2) - (P(y + 1, x) >> 1) +
              (P(y - 1, x) >> 1)) /
           2;
  };
  for (int64_t i = f.ay; i < f.ay + f.ah; ++i) {
    for (int64_t j = f.ax; j < f.ax + f.aw; ++j) {
      const int64_t Hh = std::min<int64_t>((sum5(dh, i, j, h) + 8) >> 4, 32767);
      const int64_t Hv = std::min<int64_t>((sum5(dv, i, j, h) + 8) >> 4, 32767);
      const int64_t den = (Hh + Hv) / 4 + int64_t{gnp} * 4;
      // rvh runs 0..127, with 64 where horizontal and vertical activity match. a is its distance
      // from 64, capped at 63.
      const int64_t rvh = Cl(den == 0 ? 0 : 16 * (Hh - Hv) / den + 64, 0, 127);
      const int64_t a = std::min<int64_t>(Ab(rvh - 64), 63);
      int64_t dA, dB;
      if (Green(f, i, j)) {
        dA = (Ab(P(i + 1, j - 1) - P(i + 2, j)) + Ab(P(i + 1, j + 1) - P(i + 2, j + 2)) +
              Ab(P(i - 1, j - 1) - P(i, j)) + 4 * Ab(P(i, j) - P(i + 1, j + 1)) + Ab(P(i - 1, j + 1) - P(i, j + 2))) /
             8;
        dB = (Ab(P(i + 1, j + 1) - P(i + 2, j)) + Ab(P(i - 1, j + 1) - P(i, j)) + Ab(P(i, j) - P(i + 1, j - 1)) +
              Ab(P(i, j + 2) - P(i + 1, j + 1))) /
             4;
      } else {
        dA = (Ab(P(i + 1, j) - P(i + 2, j + 1)) + Ab(P(i - 1, j) - P(i, j + 1)) + Ab(P(i, j + 1) - P(i + 1, j + 2)) +
              Ab(P(i, j - 1) - P(i + 1, j))) /
             4;
        dB = (Ab(P(i + 1, j + 2) - P(i + 2, j + 1)) + Ab(P(i + 1, j) - P(i + 2, j - 1)) +
              Ab(P(i - 1, j + 2) - P(i, j + 1)) + 4 * Ab(P(i, j + 1) - P(i + 1, j)) + Ab(P(i - 1, j) - P(i, j - 1))) /
             8;
      }
      const int64_t den2 = int64_t{ynp} * 4 + 2 * ((dB >> 1) + (dA >> 1));
      // q is a diagonal direction, 0..127 with 64 balanced. The mirrored table-5 weights t1 and t2
      // mix the symmetric filter A1 with the diagonal filter A2 into ydao.
      const int64_t q = Cl(den2 == 0 ? 0 : ((dB >> 1) - (dA >> 1)) * 128 / den2 + 64, 0, 127);
      const int64_t t1 = kt[5][q], t2 = kt[5][127 - q];
      const int64_t A1 = W32(fc[0] * Q(i, j) + fc[1] * (Q(i - 1, j) + Q(i + 1, j) + Q(i, j - 1) + Q(i, j + 1)) +
                             fc[2] * (Q(i - 1, j - 1) + Q(i - 1, j + 1) + Q(i + 1, j - 1) + Q(i + 1, j + 1)) +
                             fc[3] * (Q(i - 2, j) + Q(i + 2, j) + Q(i, j - 2) + Q(i, j + 2)) +
                             fc[4] * (Q(i - 1, j - 2) + Q(i - 1, j + 2) + Q(i + 1, j - 2) + Q(i + 1, j + 2) +
                                      Q(i - 2, j - 1) + Q(i - 2, j + 1) + Q(i + 2, j - 1) + Q(i + 2, j + 1)) +
                             fc[5] * (Q(i - 2, j - 2) + Q(i - 2, j + 2) + Q(i + 2, j - 2) + Q(i + 2, j + 2)));
      const int64_t A2 = W32(ec[0] * Q(i, j) + ec[1] * (Q(i - 1, j) + Q(i + 1, j) + Q(i, j - 1) + Q(i, j + 1)) +
                             ec[2] * (Q(i - 1, j - 1) + Q(i + 1, j + 1)) + ec[3] * (Q(i - 1, j + 1) + Q(i + 1, j - 1)) +
                             ec[4] * (Q(i - 2, j) + Q(i + 2, j) + Q(i, j - 2) + Q(i, j + 2)) +
                             ec[5] * (Q(i + 1, j + 2) + Q(i + 2, j + 1) + Q(i - 1, j - 2) + Q(i - 2, j - 1)) +
                             ec[6] * (Q(i + 1, j - 2) + Q(i + 2, j - 1) + Q(i - 2, j + 1) + Q(i - 1, j + 2)) +
                             ec[7] * (Q(i - 2, j - 2) + Q(i - 2, j + 2) + Q(i + 2, j - 2) + Q(i + 2, j + 2)));
      const int64_t sum = W32(W32(W32((t1 + t2) * 2) * A1) + W32(W32((t1 - t2) * 2) * A2) + 1);
      const int64_t ydao = Cl(((sum >> 1) + 256) >> 9, -65536, 65535);
      // The green taps of a 9 x 9 window feed four Nyquist filters. The gap sums are split by the
      // tap's column parity into ge and go.
      int64_t nh = 0, nv = 0, n0h = 0, n0v = 0, ge = 0, go = 0;
      for (int r = -4; r <= 4; ++r) {
        for (int c = -4; c <= 4; ++c) {
          if (!Green(f, i + r, j + c)) continue;
          const int m = (r + 4) * 9 + c + 4;
          nh += NH[m] * Q(i + r, j + c);
          nv += NV[m] * Q(i + r, j + c);
          n0h += N0H[m] * Q(i + r, j + c);
          n0v += N0V[m] * Q(i + r, j + c);
          ((c & 1) == 0 ? ge : go) += g[m] * P(i + r, j + c);
        }
      }
      const int64_t Gh = (nh + 4) >> 3, Gv = (nv + 4) >> 3, Ghl = (n0h + 16) >> 5, Gvl = (n0v + 16) >> 5;
      const int64_t s = (ge + go) >> 8;
      int64_t gap = 63;
      // The green gap stays at 63 unless a limit is set and the gap sums are at least 256. It then
      // scales the even/odd column difference by L * s and clamps to 0..63.
      if (L != 0 && s >= 1) {
        const int64_t num = W32(Ab((go >> 7) - (ge >> 7)) * 130048);
        const int64_t dd = W32(L * s);
        gap = dd == 0 ? 63 : Cl((num / dd + 1) >> 1, 0, 63);
      }
      // The horizontal weight reads table 6 at the mirrored rvh and the vertical weight at rvh. eN
      // and eZ mix the plain and Nyquist-0 responses. wg blends them into e1, and wy, from the 2 x
      // 2 mean of T, pulls the result toward the scaled ydao.
      const int64_t wH = kt[6][127 - rvh] * edgeH, wV = kt[6][rvh] * edgeV;
      const int64_t eN = (((M64(wH + wV, Gh) + 128) >> 8) + 128 + ((M64(wH - wV, Gv) + 128) >> 8)) >> 8;
      int64_t eZ = (((M64(wH - wV, Gvl) + 128) >> 8) + 128 + ((M64(wH + wV, Ghl) + 128) >> 8)) >> 8;
      eZ = (M64(eZ, edgeHV) + 128) >> 8;
      const int64_t wg = std::max(kt[1][gap], kt[2][a]);
      const int64_t e1 = Cl((M64(128 - wg, eN) + M64(wg, eZ)) >> 7, -262144, 262143);
      const auto t = [&](int64_t y, int64_t x) { return T[y * f.W + x]; };
      const int64_t wy = (kt[3][Ab((t(i, j) + t(i, j - 1) + t(i - 1, j) + t(i - 1, j - 1)) >> 2)] * kt[4][a]) >> 7;
      f.edge[(i - f.ay) * f.aw + j - f.ax] =
          Cl((M64(127 - wy, e1) - M64((int64_t{edgeD} * ydao + 128) >> 8, wy) + 64) >> 7, -262144, 262143);
    }
  }
}

// Values within ±coring * 16 become 0, and larger ones move toward 0 by that amount. Example:
// coring 10 turns 500 into 340. The result is scaled by gain / 64, capped above at th[0] * 256 and
// then floored at th[1] * 256.
void EdgeCoring(Frame& f, Lumbrel::IQelZQImageParam* p) {
  uint16_t coring = 0, gain = 0;
  p->GetYCKCoring(&coring);
  p->GetYCKEdge(&gain);
  const auto th = Get<short>([&](auto a) { return p->GetYCEdgeTH(a); });
  const int64_t c = int64_t{coring} * 16, hi = th[0] * 256, lo = th[1] * 256;
  f.coring.assign(f.edge.size(), 0);
  for (size_t n = 0; n < f.edge.size(); ++n) {
    int64_t v = f.edge[n];
    v = v > c ? v - c : (v < -c ? v + c : 0);
    const int64_t g = Cl((gain * v) >> 6, -262144, 262143);
    f.coring[n] = g > hi ? hi : std::max(g, lo);
  }
}

// S is the weighted sum of R, G and B. L, rounded S / 256, is luma on the 14-bit scale used for
// the chroma differences. Y keeps S / 16, four more fractional bits, for Chroma to round later.
// Flag 1 makes both chroma values 0.
void RGBToYCrCb(Frame& f, Lumbrel::IQelZQImageParam* p) {
  uint16_t w0 = 0, w1 = 0, w2 = 0;
  p->GetLumaWeights(&w0, &w1, &w2);
  const size_t a = f.colour[0].size();
  f.Y.assign(a, 0);
  f.Cr.assign(a, 0);
  f.Cb.assign(a, 0);
  for (size_t n = 0; n < a; ++n) {
    const int64_t R = f.colour[0][n], G = f.colour[1][n], B = f.colour[3][n];
    const int64_t S = w0 * R + w1 * G + w2 * B;
    const int64_t L = ((S >> 3) + 16) >> 5;
    const int64_t cr = f.flag == 1 ? 0 : ((R - L) * 91 + 64) >> 7;
    const int64_t cb = f.flag == 1 ? 0 : ((B - L) * 9 + 8) >> 4;
    f.Y[n] = Cl(S >> 4, 0, 262143);
    f.Cr[n] = Cl(cr, -8192, 8191);
    f.Cb[n] = Cl(cb, -8192, 8191);
  }
}

// Chroma gain falls with edge strength (q1) and with the brightest of Y and the planes (q2), using
// the K values. s is read as unsigned and capped at 1024, so a value of 1024 gives gain 128, which
// leaves chroma unchanged after >> 7. Y adds the coring value and rounds down by 16 to 14 bits.
void Chroma(Frame& f, Lumbrel::IQelZQImageParam* p) {
  const auto K = Get<unsigned short>([&](auto a) { return p->GetYCCSK(a); });
  for (size_t n = 0; n < f.Y.size(); ++n) {
    const int64_t e = ((Ab(f.edge[n]) >> 4) - 16 * K[0]) * K[4];
    const int64_t q1 = Cl((e / 4) >> 4, 0, 1024);
    const int64_t m = std::max({f.Y[n] >> 8, f.colour[0][n] >> 4, f.colour[1][n] >> 4, f.colour[3][n] >> 4});
    const int64_t q2 = Cl(((m - K[2]) * K[5]) >> 2, 0, 1024);
    const int64_t s = std::min(K[1] - q1, K[3] - q2);
    const int64_t gain = std::min<uint32_t>(static_cast<uint32_t>(s), 1024) >> 3;
    f.Cr[n] = Cl((gain * f.Cr[n]) >> 7, -8192, 8191);
    f.Cb[n] = Cl((gain * f.Cb[n]) >> 7, -8192, 8191);
    f.Y[n] = Cl((f.Y[n] + f.coring[n] + 8) >> 4, 0, kMax);
  }
}

// scale shifts 14-bit values to the requested depth, for example >> 6 for 8 bits and * 4 for 16.
// Mode 5 emits Y, Cb and Cr, with chroma in the signed range of that depth and 0 when any flag is
// set. Other modes convert to RGB with fixed-point coefficients, emit BGR order for modes 1 and 2,
// and append a 0 for modes 2 and 4.
void Output(Frame& f) {
  f.output.clear();
  const int64_t top = (int64_t{1} << f.bits) - 1;
  const auto scale = [&](int64_t v) { return f.bits <= 14 ? v >> (14 - f.bits) : v * (1 << (f.bits - 14)); };
  for (size_t n = 0; n < f.Y.size(); ++n) {
    const int64_t y = f.Y[n], cr = f.Cr[n], cb = f.Cb[n];
    if (f.mode == 5) {
      const int64_t lo = -(int64_t{1} << (f.bits - 1)), hi = (int64_t{1} << (f.bits - 1)) - 1;
      f.output.push_back(Cl(scale(y), 0, top));
      f.output.push_back(f.flag != 0 ? 0 : Cl(scale(cb), lo, hi));
      f.output.push_back(f.flag != 0 ? 0 : Cl(scale(cr), lo, hi));
      continue;
    }
    int64_t rgb[3];
    // 8-bit output with flag 1 is grey taken from Y alone, rounded by 64.
    if (f.bits == 8 && f.flag == 1) {
      rgb[0] = rgb[1] = rgb[2] = Cl((y + 32) >> 6, 0, 255);
    } else {
      rgb[0] = Cl(scale((256 * y + 359 * cr) / 256), 0, top);
      rgb[1] = Cl(scale((2048 * y - 1463 * cr - 705 * cb) / 2048), 0, top);
      rgb[2] = Cl(scale((128 * y + 227 * cb) / 128), 0, top);
    }
    const bool bgr = f.mode == 1 || f.mode == 2;
    f.output.push_back(bgr ? rgb[2] : rgb[0]);
    f.output.push_back(rgb[1]);
    f.output.push_back(bgr ? rgb[0] : rgb[2]);
    if (f.mode == 2 || f.mode == 4) f.output.push_back(0);
  }
}

// Leaves the frame unchanged.
void EightAxisOff(Frame&) {}

}  // namespace keddrin::reference
