// The scalar transcription of the three-plane pipeline (see ThreePlaneReference.h).
#include "ThreePlaneReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace keddrin::reference {
namespace {

// Clamps v into [lo, hi]. The low bound is tested first, so if lo were above hi the result would
// be lo.
int64_t Clip(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Passes the address of a null array pointer to the getter and records a test failure unless it
// returns S_OK. It copies every element, widened to int64_t, and releases the array. If the getter
// leaves the pointer null, the result is empty.
template <typename T, typename G>
std::vector<int64_t> Values(G getter) {
  IQelArray<T>* a = nullptr;
  EXPECT_EQ(getter(&a), S_OK);
  std::vector<int64_t> v;
  if (a == nullptr) return v;
  for (uint64_t i = 0; i < a->GetCount(); ++i) v.push_back(a->GetPointer()[i]);
  a->Release();
  return v;
}

// Sign-symmetric rounding of x / 2^s: ((x >> (s-1)) + 1) >> 1 on the magnitude.
int64_t RoundDown(int64_t x, int s) {
  // s must be at least 1 because the inner shift is s - 1. Example with x = 5, s = 1: (5 + 1) >> 1
  // = 3, and x = -5 gives -3, so halves move away from zero on both sides.
  if (x >= 0) return ((x >> (s - 1)) + 1) >> 1;
  return -((((-x) >> (s - 1)) + 1) >> 1);
}

// The band-pass classes: the mask entry and the offsets (row, column) it applies to, with all sign
// changes and the exchange of row and column.
struct BandPassClass {
  // Both coordinates lie in -4..0, so a class reads only the upper-left quadrant of the 9 x 9 mask
  // (indices 0..40).
  int sourceRow, sourceColumn;
  // Offset pairs (a, b) in 0..4; MaskWeights copies the entry to (±a, ±b) and (±b, ±a).
  std::vector<std::pair<int, int>> offsets;
};
// Built once on first call. The 13 classes are meant to cover all 81 positions between them, which
// MaskWeights checks.
const std::vector<BandPassClass>& Classes() {
  static const std::vector<BandPassClass> classes = {
      {0, 0, {{0, 0}}},   {-1, 0, {{1, 0}}},  {-1, -1, {{1, 1}}},        {-2, 0, {{2, 0}}},          {-2, -1, {{2, 1}}},
      {-3, 0, {{3, 0}}},  {-3, -1, {{3, 1}}}, {-2, -2, {{2, 2}}},        {-4, -1, {{4, 1}, {4, 0}}}, {-3, -2, {{3, 2}}},
      {-4, -2, {{4, 2}}}, {-3, -3, {{3, 3}}}, {-4, -4, {{4, 4}, {4, 3}}}};
  return classes;
}

// Expands the quadrant mask into a full 9 x 9 weight grid. Example: class {-4, -1} reads mask[0 *
// 9 + 3] and writes it at (4, 1), (-4, 1), (1, 4), (1, -4) and the other sign and swap
// combinations. A position hit twice receives the same value, because only one class names it.
std::vector<int64_t> MaskWeights(const std::vector<int64_t>& mask) {
  std::vector<int64_t> weights(81, 0);
  std::vector<int> seen(81, 0);
  for (const BandPassClass& c : Classes()) {
    const int64_t k = mask[(c.sourceRow + 4) * 9 + (c.sourceColumn + 4)];
    for (auto [a, b] : c.offsets) {
      for (int sr : {-1, 1}) {
        for (int sc : {-1, 1}) {
          for (bool swap : {false, true}) {
            // Example: (a, b) = (4, 1), sr = -1, sc = 1, swap = true gives r = -1, col = 4.
            const int r = sr * (swap ? b : a), col = sc * (swap ? a : b);
            weights[(r + 4) * 9 + (col + 4)] = k;
            seen[(r + 4) * 9 + (col + 4)] = 1;
          }
        }
      }
    }
  }
  // Fails the test if some position was left at the zero default, which would silently drop a tap
  // from the band-pass.
  for (int v : seen) EXPECT_EQ(v, 1) << "every position belongs to a class";
  return weights;
}

// Picks one of six cases by which component is largest and how the other two are ordered, then
// writes each output with 7 fractional bits (128 times). With all H and S zero, out is exactly 128
// * (r, g, b), and the caller's (+64) >> 7 gives back r, g, b. Ties go to red when r is at least
// both others. Blue is chosen only when it is strictly largest.
void Sector(int64_t r, int64_t g, int64_t b, const std::vector<int64_t>& H, const std::vector<int64_t>& S,
            int64_t out[3]) {
  // Written out from the six sectors (red, green, blue, yellow, cyan, magenta).
  if (r >= g && r >= b) {
    // Red case with r >= b > g, so both differences used are non-negative.
    if (g < b) {
      out[0] = 128 * r + S[0] * (r - b) + (S[5] - H[5]) * (b - g);
      out[1] = 128 * g - H[0] * (r - b);
      out[2] = 128 * b + H[0] * (r - b) + (S[5] + H[5]) * (b - g);
    } else {
      out[0] = 128 * r + S[0] * (r - g) + (S[3] + H[3]) * (g - b);
      out[1] = 128 * g - H[0] * (r - g) + (S[3] - H[3]) * (g - b);
      out[2] = 128 * b + H[0] * (r - g);
    }
  } else if (b > r && b > g) {
    // Blue case with b > g > r. The else branch has b > r >= g.
    if (r < g) {
      out[0] = 128 * r - H[2] * (b - g);
      out[1] = 128 * g + H[2] * (b - g) + (S[4] + H[4]) * (g - r);
      out[2] = 128 * b + S[2] * (b - g) + (S[4] - H[4]) * (g - r);
    } else {
      out[0] = 128 * r - H[2] * (b - r) + (S[5] - H[5]) * (r - g);
      out[1] = 128 * g + H[2] * (b - r);
      out[2] = 128 * b + S[2] * (b - r) + (S[5] + H[5]) * (r - g);
    }
  } else if (r < b) {
    out[0] = 128 * r + H[1] * (g - b);
    out[1] = 128 * g + S[1] * (g - b) + (S[4] + H[4]) * (b - r);
    out[2] = 128 * b - H[1] * (g - b) + (S[4] - H[4]) * (b - r);
  } else {
    out[0] = 128 * r + H[1] * (g - r) + (S[3] + H[3]) * (r - b);
    out[1] = 128 * g + S[1] * (g - r) + (S[3] - H[3]) * (r - b);
    out[2] = 128 * b - H[1] * (g - r);
  }
}

}  // namespace

// Reads every parameter array from p once, then computes each output sample on its own in
// row-major order, three words per sample. The chain is: input (optionally white-balanced), colour
// matrix, six-sector hue and saturation, gamma, luma and chroma, the 9 x 9 band-pass on
// tone-mapped green, coring and edge gain, chroma suppression, and the output mode.
std::vector<uint16_t> DevelopThreePlanes(const ThreePlaneCase& c, Lumbrel::IQelZQImageParam* p) {
  using A = IQelArray<short>;
  using U = IQelArray<unsigned short>;
  // M needs at least 12 entries; the middle pair of each row is merged into one green weight.
  const auto M = Values<short>([&](A** a) { return p->GetWBColorMatrix(a); });
  const auto Hue = Values<short>([&](A** a) { return p->GetWBKHue(a); });
  const auto Sat = Values<short>([&](A** a) { return p->GetWBKSat(a); });
  const auto mask = Values<short>([&](A** a) { return p->GetNyquist0BPF_CoefH(a); });
  const auto th = Values<short>([&](A** a) { return p->GetYCEdgeTH(a); });
  const auto K = Values<unsigned short>([&](U** a) { return p->GetYCCSK(a); });
  const auto tone = Values<unsigned short>([&](U** a) { return p->GetToneTable(a); });
  const auto ob = Values<unsigned short>([&](U** a) { return p->GetOBOffset(a); });
  const auto wb = Values<unsigned short>([&](U** a) { return p->GetWBGain(a); });
  std::vector<int64_t> gamma[3];
  {
    U* t[3] = {};
    // Each of the three gamma tables is copied whole and released.
    EXPECT_EQ(p->GetGammaTable(&t[0], &t[1], &t[2]), S_OK);
    for (int i = 0; i < 3; ++i) {
      for (uint64_t n = 0; n < t[i]->GetCount(); ++n) gamma[i].push_back(t[i]->GetPointer()[n]);
      t[i]->Release();
    }
  }
  // lw is used only when c.flag is nonzero.
  uint16_t lw[3] = {};
  EXPECT_EQ(p->GetLumaWeights(&lw[0], &lw[1], &lw[2]), S_OK);
  uint16_t coringValue = 0, gainValue = 0;
  EXPECT_EQ(p->GetYCKCoring(&coringValue), S_OK);
  EXPECT_EQ(p->GetYCKEdge(&gainValue), S_OK);
  const std::vector<int64_t> weights = MaskWeights(mask);

  // Input sample of plane k at (column, row) of the plane, white-balanced when asked.
  const auto input = [&](int k, int64_t col, int64_t row) -> int64_t {
    // Plane k occupies rows k * H to k * H + H - 1 of the W-wide stack. The band-pass below reads
    // up to 4 rows and columns around (col, row), so the output area must stay at least 4 samples
    // inside the plane.
    const int64_t v = c.samples[static_cast<size_t>((k * c.H + row) * c.W + col)];
    if (!c.whiteBalance) return v;
    // The blue plane takes ob[3] and wb[3]; ob[2] and wb[2] are not read. Example: v = 17 with
    // offset 16 gives d = 1, and gain 128 gives (128 + 64) >> 7 = 1. Any d below 1 gives 0.
    const int64_t offset = k == 0 ? ob[0] : (k == 1 ? ob[1] : ob[3]);
    const int64_t d = v - offset;
    if (d < 1) return 0;
    if (k == 1) return std::min<int64_t>(d, 16383);
    const int64_t gain = k == 0 ? wb[0] : wb[3];
    return std::min<int64_t>((gain * d + 64) >> 7, 16383);
  };
  // Averages two matrix entries, rounding half up. The sum is cut to 16 bits before the shift.
  // Example: 64 and 64 give (129) >> 1 = 64, so merged * 2 restores 128.
  const auto merged = [](int64_t a, int64_t b) { return int64_t{static_cast<int16_t>(a + b + 1)} >> 1; };
  std::vector<uint16_t> out;
  out.reserve(static_cast<size_t>(c.w * c.h * 3));
  for (int64_t oy = 0; oy < c.h; ++oy) {
    for (int64_t ox = 0; ox < c.w; ++ox) {
      const int64_t col = c.x + ox, row = c.y + oy;
      // Steps 3 and 4 (the planes hold 16-bit signed samples).
      const int64_t R0 = static_cast<int16_t>(input(0, col, row));
      const int64_t G0 = static_cast<int16_t>(input(1, col, row));
      const int64_t B0 = static_cast<int16_t>(input(2, col, row));
      // Matrix entries carry 7 fractional bits. With the identity (M0 = 128), (128 * R0 + 64) >> 7
      // = R0.
      const int64_t r = Clip((M[0] * R0 + merged(M[1], M[2]) * 2 * G0 + M[3] * B0 + 64) >> 7, 0, 16383);
      const int64_t g = Clip((M[4] * R0 + merged(M[5], M[6]) * 2 * G0 + M[7] * B0 + 64) >> 7, 0, 16383);
      const int64_t b = Clip((M[8] * R0 + merged(M[9], M[10]) * 2 * G0 + M[11] * B0 + 64) >> 7, 0, 16383);
      int64_t sec[3];
      Sector(r, g, b, Hue, Sat, sec);
      int64_t rgb[3];
      for (int k = 0; k < 3; ++k) {
        const int64_t v = Clip((sec[k] + 64) >> 7, 0, 16383);
        // The index is also capped at the table's last entry, so a short gamma table repeats its
        // final value. The entry is read as a signed 16-bit value.
        rgb[k] = static_cast<int16_t>(gamma[k][std::min<int64_t>(v, static_cast<int64_t>(gamma[k].size()) - 1)]);
      }
      // Step 5.
      int64_t S = 0, Y = 0, Cr = 0, Cb = 0;
      if (c.flag == 0) {
        S = 77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2];
        // The weights 77 + 150 + 29 sum to 256, so L is S / 256 rounded. Example: all three at
        // 1000 give S = 256000 and L = ((32000 + 16) >> 5) = 1000. Cr then becomes RoundDown(64,
        // 7) = 1, and Cb becomes RoundDown(8, 4) = 1.
        const int64_t L = ((S >> 3) + 16) >> 5;
        Cr = RoundDown((rgb[0] - L) * 91 + 64, 7);
        Cb = RoundDown((rgb[2] - L) * 9 + 8, 4);
      } else {
        // With the flag set, Cr and Cb stay 0, so no chroma reaches the output.
        S = lw[0] * rgb[0] + lw[1] * rgb[1] + lw[2] * rgb[2];
      }
      // Example: S = 256000 gives Y = 16000.
      Y = Clip(S >> 4, 0, 262143);
      Cr = Clip(Cr, -8192, 8191);
      Cb = Clip(Cb, -8192, 8191);
      // Steps 6 and 7: the tone-mapped green plane under the 9 x 9 mask.
      int64_t sum = 0;
      for (int dr = -4; dr <= 4; ++dr) {
        for (int dc = -4; dc <= 4; ++dc) {
          const int64_t gsample = input(1, col + dc, row + dr);
          // Green above 16383 takes the last tone entry. This can happen only without white
          // balance, which already caps at 16383.
          const int64_t t = tone[static_cast<size_t>(std::min<int64_t>(gsample, 16383))];
          sum += weights[(dr + 4) * 9 + (dc + 4)] * t;
        }
      }
      const int64_t E = Clip(sum >> 6, -262144, 262143);
      // Step 9.
      const int64_t coring = int64_t{coringValue} * 16;
      int64_t f = E;
      if (f > coring) {
        f -= coring;
      } else if (f < -coring) {
        f += coring;
      } else {
        f = 0;
      }
      // th[1] scaled by 256 is the lower limit and th[0] scaled by 256 the upper, each kept within
      // ±262144.
      const int64_t lo = std::max<int64_t>(th[1] * 256, -262144), hi = std::min<int64_t>(th[0] * 256, 262144);
      const int64_t e = Clip((gainValue * f) >> 6, lo, hi);
      // Example: Y = 16000 with e = 0 gives (16008) >> 4 = 1000.
      const int64_t Y14 = Clip((Y + 8 + e) >> 4, 0, 16383);
      const int64_t Yp = Y >> 8;
      // Step 10.
      const int64_t m = std::max({rgb[0] >> 4, rgb[1] >> 4, rgb[2] >> 4, Yp >> 8});
      // q1 grows with edge strength above 16 * K[0], scaled by K[4]. q2 grows with brightness m
      // above K[2], scaled by K[5]. Both are clipped to 0..1024.
      const int64_t q1 = Clip(((std::llabs(E >> 4) - 16 * K[0]) * K[4]) >> 6, 0, 1024);
      const int64_t q2 = Clip(((m - K[2]) * K[5]) >> 2, 0, 1024);
      int64_t s = std::min(K[3] - q2, K[1] - q1);
      // The K entries are unsigned 16-bit values widened to 64 bits, so s can be negative. The
      // modulo maps it as a 16-bit unsigned cast would: -1 becomes 65535, which the next line caps
      // at 1024.
      s = ((s % 65536) + 65536) % 65536;
      s = std::min<int64_t>(s, 1024);
      // The gain lies in 0..128, and 128 leaves chroma unchanged. Example: s = 1024 gives gain
      // 128, and RoundDown(Cr * 128, 7) = ((2 * Cr) + 1) >> 1 = Cr.
      const int64_t gain = s >> 3;
      const int64_t Cr2 = Clip(RoundDown(Cr * gain, 7), -8192, 8191);
      const int64_t Cb2 = Clip(RoundDown(Cb * gain, 7), -8192, 8191);
      // Step 11.
      int64_t o[3];
      const int64_t y14 = std::min<int64_t>(Y14, 16383);
      // Mode 5 writes Y, then doubled Cb, then doubled Cr. The flag zeroes both chroma words.
      if (c.mode == 5) {
        o[0] = y14;
        o[1] = c.flag ? 0 : Clip(2 * Cb2, -16384, 16383);
        o[2] = c.flag ? 0 : Clip(2 * Cr2, -16384, 16383);
      } else if (c.flag) {
        o[0] = o[1] = o[2] = y14;
      } else {
        // With Cr2 = Cb2 = 0, each of R, G, B is (2 * y14) >> 1 = y14.
        const int64_t R = Clip((2 * y14 + ((Cr2 * 718) >> 8)) >> 1, 0, 16383);
        const int64_t G = Clip((2 * y14 - ((Cr2 * 2926) >> 11) - ((Cb2 * 1410) >> 11)) >> 1, 0, 16383);
        const int64_t B = Clip((2 * y14 + ((Cb2 * 454) >> 7)) >> 1, 0, 16383);
        // Mode 1 stores B, G, R. Every other accepted mode stores R, G, B.
        o[0] = c.mode == 1 ? B : R;
        o[1] = G;
        o[2] = c.mode == 1 ? R : B;
      }
      // Negative chroma is stored as its two's-complement 16-bit word.
      for (int64_t v : o) out.push_back(static_cast<uint16_t>(v));
    }
  }
  return out;
}

}  // namespace keddrin::reference
