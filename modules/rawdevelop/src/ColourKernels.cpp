// The per-sample kernels of the colour, luminance and output steps, one copy per instruction set
// that Highway builds, chosen on the first call (see ColourKernels.h). Plain integer loops with
// the steps' arithmetic, branches written as selections so that they vectorise.
//
// Threads: each call writes the samples (rows) of its block only.
#include <algorithm>
#include <cstdlib>
#include <vector>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ColourKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "ColourKernels.h"
#include "DevelopPlanes.h"

HWY_BEFORE_NAMESPACE();
namespace keddrin {
namespace HWY_NAMESPACE {

constexpr int kShift = 1;  // 15 - 14 valid bits
constexpr int32_t kSampleMax = 16383;
constexpr int32_t kEdgeMin = -262144;
constexpr int32_t kEdgeMax = 262143;
constexpr int32_t kLumaMax = 262143;
constexpr int32_t kChromaMin = -8192;
constexpr int32_t kChromaMax = 8191;

inline int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

void GreenGapRowsImpl(const GreenGapJob& job, int64_t rowBegin, int64_t rowEnd) {
  const int64_t width = job.width;
  const uint32_t g = job.g;
  for (int64_t i = rowBegin; i < rowEnd; ++i) {
    const uint16_t* __restrict up = job.raw + (i - 1) * width;
    const uint16_t* __restrict row = job.raw + i * width;
    const uint16_t* __restrict down = job.raw + (i + 1) * width;
    uint16_t* __restrict target = job.out + i * width;
    target[0] = 0;
    target[width - 1] = 0;
    const int64_t firstParity = (i + 1 + job.greenParity) & 1;  // of column 1
    for (int64_t j = 1; j < width - 1; ++j) {
      const int32_t c = row[j];
      const int32_t ul = up[j - 1], ur = up[j + 1], dl = down[j - 1], dr = down[j + 1];
      const int32_t v = (ul + ur + dl + dr + 4 * c) / 8;
      int32_t d = Abs32(ul - dl);
      d = std::max(d, Abs32(ul - ur));
      d = std::max(d, Abs32(ul - dr));
      d = std::max(d, Abs32(ur - dl));
      d = std::max(d, Abs32(ur - dr));
      d = std::max(d, Abs32(dl - dr));
      // g x v < 2^32; only the low 16 bits of the difference count.
      const int16_t t = static_cast<int16_t>(
          static_cast<uint16_t>(((g * static_cast<uint32_t>(v)) >> 10) - static_cast<uint32_t>(d)));
      const int32_t band = t > 0 ? t : 0;
      // The bands are nested (band >= 0): each wider test holds wherever a narrower one does, so
      // the later selections override the earlier ones as the chain of tests would.
      int32_t corrected = c;
      corrected = c > v - 2 * band ? 2 * c + 2 * band - v : corrected;
      corrected = c > v - band ? v : corrected;
      corrected = c > v + band ? 2 * c - 2 * band - v : corrected;
      corrected = c > v + 2 * band ? c : corrected;
      const bool green = ((j - 1 + firstParity) & 1) != 0;
      const int32_t value = green ? Clamp(corrected, 0, kSampleMax) : std::min(c, kSampleMax);
      target[j] = static_cast<uint16_t>(value << kShift);
    }
  }
}

// The six-sector correction of one colour (scaled by 128 on the way out). H and S are in the
// order red, green, blue, yellow, cyan, magenta. Each sector adds two differences X and Y of the
// colours with its own weights; the sector is picked by selection, not by branches:
//   r max, g < b:   X = r - b, Y = b - g;   weights (S0, S5 - H5), (-H0, 0), (H0, S5 + H5)
//   r max, g >= b:  X = r - g, Y = g - b;   (S0, S3 + H3), (-H0, S3 - H3), (H0, 0)
//   b max, r < g:   X = b - g, Y = g - r;   (-H2, 0), (H2, S4 + H4), (S2, S4 - H4)
//   b max, r >= g:  X = b - r, Y = r - g;   (-H2, S5 - H5), (H2, 0), (S2, S5 + H5)
//   g max, r < b:   X = g - b, Y = b - r;   (H1, 0), (S1, S4 + H4), (-H1, S4 - H4)
//   g max, r >= b:  X = g - r, Y = r - b;   (H1, S3 + H3), (S1, S3 - H3), (-H1, 0)
// ("r max" is r >= g and r >= b; "b max" is b > r and b > g; "g max" the rest.)
struct SectorWeights {
  int64_t x[6][3];  // weight of X on each output colour, by sector
  int64_t y[6][3];  // weight of Y
};

SectorWeights MakeSectorWeights(const int64_t h[6], const int64_t s[6]) {
  return SectorWeights{{{s[0], -h[0], h[0]},
                        {s[0], -h[0], h[0]},
                        {-h[2], h[2], s[2]},
                        {-h[2], h[2], s[2]},
                        {h[1], s[1], -h[1]},
                        {h[1], s[1], -h[1]}},
                       {{s[5] - h[5], 0, s[5] + h[5]},
                        {s[3] + h[3], s[3] - h[3], 0},
                        {0, s[4] + h[4], s[4] - h[4]},
                        {s[5] - h[5], 0, s[5] + h[5]},
                        {0, s[4] + h[4], s[4] - h[4]},
                        {s[3] + h[3], s[3] - h[3], 0}}};
}

// The sector weights by output colour: wx[c][sector], wy[c][sector].
struct SectorTable {
  int64_t wx[3][6], wy[3][6];
};

SectorTable MakeSectorTable(const int64_t h[6], const int64_t s[6]) {
  const SectorWeights w = MakeSectorWeights(h, s);
  SectorTable t;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 6; ++k) {
      t.wx[c][k] = w.x[k][c];
      t.wy[c][k] = w.y[k][c];
    }
  }
  return t;
}

// The six-sector correction of one colour (r, g, b of 0 .. 16383): 128 x each colour plus the
// weighted X and Y of its sector (see SectorWeights).
HWY_INLINE void SectorCorrect(const SectorTable& t, int64_t r, int64_t g, int64_t b, int64_t* out0, int64_t* out1,
                              int64_t* out2) {
  // The sector by arithmetic on the tests: r max (0, 1), b max (2, 3), g max (4, 5); the second
  // of each pair when g >= b, r >= g, r >= b respectively. In every sector X is the largest
  // colour less the middle one and Y the middle one less the smallest (ties give the same).
  const int32_t rMax = static_cast<int32_t>(r >= g) & static_cast<int32_t>(r >= b);
  const int32_t bMax = (1 - rMax) & static_cast<int32_t>(b > r) & static_cast<int32_t>(b > g);
  const int32_t gMax = 1 - rMax - bMax;
  const int32_t second =
      rMax * static_cast<int32_t>(g >= b) + bMax * static_cast<int32_t>(r >= g) + gMax * static_cast<int32_t>(r >= b);
  const int64_t largest = std::max(r, std::max(g, b));
  const int64_t smallest = std::min(r, std::min(g, b));
  const int64_t middle = r + g + b - largest - smallest;
  const int64_t x = largest - middle;
  const int64_t y = middle - smallest;
  // The weights of the sector, picked by products with the 0/1 tests.
  const int64_t inR = rMax, inB = bMax, inG = gMax, inSecond = second;
  int64_t out[3];
  for (int c = 0; c < 3; ++c) {
    const int64_t wxc = inR * t.wx[c][0] + inB * t.wx[c][2] + inG * t.wx[c][4];
    const int64_t wyc = inR * (t.wy[c][0] + inSecond * (t.wy[c][1] - t.wy[c][0])) +
                        inB * (t.wy[c][2] + inSecond * (t.wy[c][3] - t.wy[c][2])) +
                        inG * (t.wy[c][4] + inSecond * (t.wy[c][5] - t.wy[c][4]));
    out[c] = wxc * x + wyc * y;
  }
  *out0 = 128 * r + out[0];
  *out1 = 128 * g + out[1];
  *out2 = 128 * b + out[2];
}

void ColourMatrixSamplesImpl(const ColourMatrixJob& job, int64_t begin, int64_t end) {
  const int32_t* m = job.m;
  const SectorTable t = MakeSectorTable(job.hue, job.sat);
  short* __restrict p0 = job.p0;
  short* __restrict p1 = job.p1;
  const short* __restrict p2 = job.p2;
  short* __restrict p3 = job.p3;
  for (int64_t n = begin; n < end; ++n) {
    // The colour planes hold 0 .. 16383, so the 32-bit sums cannot overflow.
    const int32_t c0 = p0[n], c1 = p1[n], c2 = p2[n], c3 = p3[n];
    const int64_t r = Clamp((m[0] * c0 + m[1] * c1 + m[2] * c2 + m[3] * c3 + 64) >> 7, 0, kSampleMax);
    const int64_t g = Clamp((m[4] * c0 + m[5] * c1 + m[6] * c2 + m[7] * c3 + 64) >> 7, 0, kSampleMax);
    const int64_t b = Clamp((m[8] * c0 + m[9] * c1 + m[10] * c2 + m[11] * c3 + 64) >> 7, 0, kSampleMax);
    int64_t out0, out1, out2;
    SectorCorrect(t, r, g, b, &out0, &out1, &out2);
    p0[n] = static_cast<short>(Clamp<int64_t>((out0 + 64) >> 7, 0, kSampleMax));
    p1[n] = static_cast<short>(Clamp<int64_t>((out1 + 64) >> 7, 0, kSampleMax));
    p3[n] = static_cast<short>(Clamp<int64_t>((out2 + 64) >> 7, 0, kSampleMax));
  }
}

// The three-plane colour matrix (the green column merged, applied to 2 G) and the six sectors on
// the samples [0, count) of the pointers given: the gamma tables' indices, each capped at its
// table's last entry. Out of line (see PackRow); the table look-ups follow in a loop of their
// own, as 16-bit gathers do not vectorise.
HWY_NOINLINE void ThreePlaneColourIndices(const ThreePlaneColourJob& job, const SectorTable& t,
                                          const short* __restrict R, const short* __restrict G,
                                          const short* __restrict B, int32_t* __restrict ir, int32_t* __restrict ig,
                                          int32_t* __restrict ib, int64_t count) {
  const int64_t m0 = job.m[0], m1 = job.m[1], m2 = job.m[2], m3 = job.m[3], m4 = job.m[4], m5 = job.m[5];
  const int64_t m6 = job.m[6], m7 = job.m[7], m8 = job.m[8];
  const int64_t lr = job.last[0], lg = job.last[1], lb = job.last[2];
  for (int64_t n = 0; n < count; ++n) {
    const int64_t red = R[n], green2 = 2 * int64_t{G[n]}, blue = B[n];
    const int64_t r = Clamp<int64_t>((m0 * red + m1 * green2 + m2 * blue + 64) >> 7, 0, kSampleMax);
    const int64_t g = Clamp<int64_t>((m3 * red + m4 * green2 + m5 * blue + 64) >> 7, 0, kSampleMax);
    const int64_t b = Clamp<int64_t>((m6 * red + m7 * green2 + m8 * blue + 64) >> 7, 0, kSampleMax);
    int64_t out0, out1, out2;
    SectorCorrect(t, r, g, b, &out0, &out1, &out2);
    ir[n] = static_cast<int32_t>(std::min(Clamp<int64_t>((out0 + 64) >> 7, 0, kSampleMax), lr));
    ig[n] = static_cast<int32_t>(std::min(Clamp<int64_t>((out1 + 64) >> 7, 0, kSampleMax), lg));
    ib[n] = static_cast<int32_t>(std::min(Clamp<int64_t>((out2 + 64) >> 7, 0, kSampleMax), lb));
  }
}

void ThreePlaneColourSamplesImpl(const ThreePlaneColourJob& job, int64_t begin, int64_t end) {
  if (end <= begin) return;
  const SectorTable t = MakeSectorTable(job.hue, job.sat);
  constexpr int64_t kChunk = 2048;
  std::vector<int32_t> indices(3 * kChunk);
  int32_t* ir = indices.data();
  int32_t* ig = ir + kChunk;
  int32_t* ib = ig + kChunk;
  for (int64_t first = begin; first < end; first += kChunk) {
    const int64_t count = std::min(kChunk, end - first);
    short* R = job.R + first;
    short* G = job.G + first;
    short* B = job.B + first;
    ThreePlaneColourIndices(job, t, R, G, B, ir, ig, ib, count);
    // Table values above 32767 wrap, as the signed colour planes hold them.
    for (int64_t n = 0; n < count; ++n) {
      R[n] = static_cast<short>(job.table[0][ir[n]]);
      G[n] = static_cast<short>(job.table[1][ig[n]]);
      B[n] = static_cast<short>(job.table[2][ib[n]]);
    }
  }
}

void CoringSamplesImpl(const CoringJob& job, int64_t begin, int64_t end) {
  const int64_t coring = job.coring, gain = job.gain, hi = job.hi, lo = job.lo;
  const int32_t* __restrict in = job.in;
  int32_t* __restrict out = job.out;
  for (int64_t n = begin; n < end; ++n) {
    int64_t f = in[n];
    f = f > coring ? f - coring : (f < -coring ? f + coring : 0);
    const int64_t g = Clamp<int64_t>((gain * f) >> 6, kEdgeMin, kEdgeMax);
    out[n] = static_cast<int32_t>(g > hi ? hi : std::max(g, lo));
  }
}

void LumaSamplesImpl(const LumaJob& job, int64_t begin, int64_t end) {
  const short* __restrict R = job.R;
  const short* __restrict G = job.G;
  const short* __restrict B = job.B;
  uint32_t* __restrict Y = job.Y;
  short* __restrict Cr = job.Cr;
  short* __restrict Cb = job.Cb;
  const int64_t w0 = job.w0, w1 = job.w1, w2 = job.w2;
  const bool grey = job.grey;
  for (int64_t n = begin; n < end; ++n) {
    const int64_t s = w0 * R[n] + w1 * G[n] + w2 * B[n];
    const int64_t l = ((s >> 3) + 16) >> 5;
    const int64_t cr = grey ? 0 : ((R[n] - l) * 91 + 64) >> 7;
    const int64_t cb = grey ? 0 : ((B[n] - l) * 9 + 8) >> 4;
    Y[n] = static_cast<uint32_t>(Clamp<int64_t>(s >> 4, 0, kLumaMax));
    Cr[n] = static_cast<short>(Clamp<int64_t>(cr, kChromaMin, kChromaMax));
    Cb[n] = static_cast<short>(Clamp<int64_t>(cb, kChromaMin, kChromaMax));
  }
}

void EightAxisPackSamplesImpl(const EightAxisJob& job, int64_t begin, int64_t end) {
  const uint32_t* __restrict Y = job.Y;
  const short* __restrict Cr = job.Cr;
  const short* __restrict Cb = job.Cb;
  uint16_t* __restrict samples = job.packed;
  for (int64_t n = begin; n < end; ++n) {
    samples[3 * n] = static_cast<uint16_t>(std::min<uint32_t>(((Y[n] >> 3) + 1) >> 1, kSampleMax));
    samples[3 * n + 1] = static_cast<uint16_t>(Clamp<int32_t>(Cb[n], kChromaMin, kChromaMax));
    samples[3 * n + 2] = static_cast<uint16_t>(Clamp<int32_t>(Cr[n], kChromaMin, kChromaMax));
  }
}

void EightAxisUnpackSamplesImpl(const EightAxisJob& job, int64_t begin, int64_t end) {
  uint32_t* __restrict Y = job.Y;
  short* __restrict Cr = job.Cr;
  short* __restrict Cb = job.Cb;
  const uint16_t* __restrict adjusted = job.adjusted;
  for (int64_t n = begin; n < end; ++n) {
    Y[n] = uint32_t{adjusted[3 * n]} << 4;
    Cb[n] = static_cast<short>(adjusted[3 * n + 1]);
    Cr[n] = static_cast<short>(adjusted[3 * n + 2]);
  }
}

template <bool kGains>
void ChromaLoop(const ChromaJob& job, int64_t begin, int64_t end) {
  const int64_t k0 = job.k[0], k1 = job.k[1], k2 = job.k[2], k3 = job.k[3], k4 = job.k[4], k5 = job.k[5];
  const short* __restrict R = job.R;
  const short* __restrict G = job.G;
  const short* __restrict B = job.B;
  const int32_t* __restrict E = job.E;
  const int32_t* __restrict T = job.T;
  uint32_t* __restrict Y = job.Y;
  short* __restrict Cr = job.Cr;
  short* __restrict Cb = job.Cb;
  uint32_t* gainOut = job.gainOut;
  for (int64_t n = begin; n < end; ++n) {
    const int64_t magnitude = E[n] < 0 ? -int64_t{E[n]} : int64_t{E[n]};
    const int64_t e = ((magnitude >> 4) - 16 * k0) * k4;
    const int64_t q1 = Clamp<int64_t>((e / 4) >> 4, 0, 1024);
    int64_t m = Y[n] >> 8;
    m = std::max<int64_t>(m, R[n] >> 4);
    m = std::max<int64_t>(m, G[n] >> 4);
    m = std::max<int64_t>(m, B[n] >> 4);
    const int64_t q2 = Clamp<int64_t>(((m - k2) * k5) >> 2, 0, 1024);
    const int64_t s = std::min(k1 - q1, k3 - q2);
    // A negative s, taken as an unsigned number, gives the full gain.
    const uint32_t gain = std::min<uint32_t>(static_cast<uint32_t>(s), 1024u) >> 3;
    Cr[n] = static_cast<short>(Clamp<int64_t>((int64_t{gain} * Cr[n]) >> 7, kChromaMin, kChromaMax));
    Cb[n] = static_cast<short>(Clamp<int64_t>((int64_t{gain} * Cb[n]) >> 7, kChromaMin, kChromaMax));
    Y[n] = static_cast<uint32_t>(Clamp<int64_t>((int64_t{Y[n]} + T[n] + 8) >> 4, 0, kSampleMax));
    if constexpr (kGains) gainOut[n] = gain;
  }
}

void ChromaSamplesImpl(const ChromaJob& job, int64_t begin, int64_t end) {
  if (job.gainOut != nullptr) {
    ChromaLoop<true>(job, begin, end);
  } else {
    ChromaLoop<false>(job, begin, end);
  }
}

// A 14-bit value brought to the output bits: shifted right for 8 to 14 bits, left for 16.
inline int32_t ScaleToBits(int32_t v, int32_t bits) { return bits <= 14 ? v >> (14 - bits) : v * (1 << (bits - 14)); }

// Kept out of line: its restrict parameters are what lets the compiler vectorise the
// interleaving stores (inlined, it sees possible aliases and keeps the loop scalar).
template <typename Sample, uint32_t kChannels>
HWY_NOINLINE void PackRow(const int32_t* __restrict first, const int32_t* __restrict second,
                          const int32_t* __restrict third, uint32_t width, Sample* __restrict line) {
  for (uint64_t x = 0; x < width; ++x) {
    line[x * kChannels] = static_cast<Sample>(first[x]);
    line[x * kChannels + 1] = static_cast<Sample>(second[x]);
    line[x * kChannels + 2] = static_cast<Sample>(third[x]);
    if constexpr (kChannels == 4) line[x * kChannels + 3] = 0;
  }
}

void RgbOutputRowsImpl(const RgbOutputJob& job, int64_t rowBegin, int64_t rowEnd) {
  const uint32_t width = job.width;
  const int32_t bits = job.bits;
  const int32_t top = (1 << bits) - 1;
  std::vector<int32_t> red(width), green(width), blue(width);
  for (int64_t row = rowBegin; row < rowEnd; ++row) {
    const uint64_t base = static_cast<uint64_t>(row) * width;
    const uint32_t* __restrict Y = job.Y + base;
    const short* __restrict Cr = job.Cr + base;
    const short* __restrict Cb = job.Cb + base;
    int32_t* __restrict r8 = red.data();
    int32_t* __restrict g8 = green.data();
    int32_t* __restrict b8 = blue.data();
    if (bits == 8 && job.grey) {
      for (uint32_t x = 0; x < width; ++x) {
        const int32_t v = Clamp((static_cast<int32_t>(Y[x]) + 32) >> 6, 0, 255);
        r8[x] = v;
        g8[x] = v;
        b8[x] = v;
      }
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        const int32_t y = static_cast<int32_t>(Y[x]);
        const int32_t cr = Cr[x];
        const int32_t cb = Cb[x];
        r8[x] = (256 * y + 359 * cr) / 256;
        g8[x] = (2048 * y - 1463 * cr - 705 * cb) / 2048;
        b8[x] = (128 * y + 227 * cb) / 128;
      }
      if (job.dumpR != nullptr) {
        for (uint32_t x = 0; x < width; ++x) {
          job.dumpR[base + x] = r8[x];
          job.dumpG[base + x] = g8[x];
          job.dumpB[base + x] = b8[x];
        }
      }
      for (uint32_t x = 0; x < width; ++x) {
        r8[x] = Clamp(ScaleToBits(r8[x], bits), 0, top);
        g8[x] = Clamp(ScaleToBits(g8[x], bits), 0, top);
        b8[x] = Clamp(ScaleToBits(b8[x], bits), 0, top);
      }
    }
    const int32_t* first = job.bgr ? b8 : r8;
    const int32_t* third = job.bgr ? r8 : b8;
    uint8_t* line = job.buffer + static_cast<uint64_t>(row) * job.lineBytes;
    if (bits == 8) {
      if (job.channels == 4) {
        PackRow<uint8_t, 4>(first, g8, third, width, line);
      } else {
        PackRow<uint8_t, 3>(first, g8, third, width, line);
      }
    } else if (job.channels == 4) {
      PackRow<uint16_t, 4>(first, g8, third, width, reinterpret_cast<uint16_t*>(line));
    } else {
      PackRow<uint16_t, 3>(first, g8, third, width, reinterpret_cast<uint16_t*>(line));
    }
  }
}

// Division by 2^kShift rounded half away from zero, for magnitudes below 2^31.
template <int kShift>
inline int32_t RoundedShift32(int32_t x) {
  const int32_t sign = x >> 31;  // 0 or -1
  const int32_t magnitude = (x ^ sign) - sign;
  const int32_t rounded = ((magnitude >> (kShift - 1)) + 1) >> 1;
  return (rounded ^ sign) - sign;
}

// The smallest d with (d x k) >> shift above 1024 for every larger d (0 for k = 0, where every
// product is 0). Clamping d to 0 .. that value before the product changes no clamped quotient
// and keeps the product below 1025 x 2^shift + k.
inline int32_t SaturatingInput(int32_t k, int shift) { return k == 0 ? 0 : ((1025 << shift) + k - 1) / k; }

HWY_NOINLINE void ThreePlaneLumaLoop(const short* __restrict R, const short* __restrict G, const short* __restrict B,
                                     int32_t* __restrict Y, short* __restrict Cr, short* __restrict Cb, int64_t count) {
  for (int64_t n = 0; n < count; ++n) {
    const int32_t r = R[n], b = B[n];
    const int32_t s = 77 * r + 150 * G[n] + 29 * b;
    const int32_t l = ((s >> 3) + 16) >> 5;
    Y[n] = Clamp(s >> 4, 0, kLumaMax);
    Cr[n] = static_cast<short>(Clamp(RoundedShift32<7>((r - l) * 91 + 64), kChromaMin, kChromaMax));
    Cb[n] = static_cast<short>(Clamp(RoundedShift32<4>((b - l) * 9 + 8), kChromaMin, kChromaMax));
  }
}

void ThreePlaneLumaSamplesImpl(const ThreePlaneLumaJob& job, int64_t begin, int64_t end) {
  if (end <= begin) return;
  ThreePlaneLumaLoop(job.R + begin, job.G + begin, job.B + begin, job.Y + begin, job.Cr + begin, job.Cb + begin,
                     end - begin);
}

// The chroma samples [0, count) of the pointers given, out of line so that the restrict
// parameters hold (see PackRow).
HWY_NOINLINE void ThreePlaneChromaLoop(const uint16_t (&k)[6], const short* __restrict R, const short* __restrict G,
                                       const short* __restrict B, const int32_t* __restrict Y,
                                       const int32_t* __restrict E, const short* __restrict Cr,
                                       const short* __restrict Cb, short* __restrict Cr2, short* __restrict Cb2,
                                       int64_t count) {
  const int32_t k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5];
  const int32_t edgeTop = SaturatingInput(k4, 6);
  const int32_t levelTop = SaturatingInput(k5, 2);
  for (int64_t n = 0; n < count; ++n) {
    // m in -2048 .. 2^23; |E >> 4| below 2^27; the factors below 2^16.
    const int32_t m = std::max(std::max(R[n] >> 4, G[n] >> 4), std::max(B[n] >> 4, Y[n] >> 8));
    const int32_t edge = Abs32(E[n] >> 4) - 16 * k0;
    const int32_t q1 = std::min((Clamp(edge, 0, edgeTop) * k4) >> 6, 1024);
    const int32_t q2 = std::min((Clamp(m - k2, 0, levelTop) * k5) >> 2, 1024);
    // The smaller headroom modulo 65536, capped at 1024: a negative one gives the full gain.
    const int32_t s = std::min(k3 - q2, k1 - q1);
    const int32_t gain = std::min(s & 0xFFFF, 1024) >> 3;
    Cr2[n] = static_cast<short>(Clamp(RoundedShift32<7>(Cr[n] * gain), kChromaMin, kChromaMax));
    Cb2[n] = static_cast<short>(Clamp(RoundedShift32<7>(Cb[n] * gain), kChromaMin, kChromaMax));
  }
}

void ThreePlaneChromaSamplesImpl(const ThreePlaneChromaJob& job, int64_t begin, int64_t end) {
  if (end <= begin) return;
  ThreePlaneChromaLoop(job.k, job.R + begin, job.G + begin, job.B + begin, job.Y + begin, job.E + begin, job.Cr + begin,
                       job.Cb + begin, job.Cr2 + begin, job.Cb2 + begin, end - begin);
}

void ThreePlaneRgbRowsImpl(const ThreePlaneRgbJob& job, int64_t rowBegin, int64_t rowEnd) {
  const uint32_t width = job.width;
  std::vector<int32_t> red(width), green(width), blue(width);
  for (int64_t row = rowBegin; row < rowEnd; ++row) {
    const uint64_t base = static_cast<uint64_t>(row) * width;
    const uint16_t* __restrict Y14 = job.Y14 + base;
    const short* __restrict Cr = job.Cr2 + base;
    const short* __restrict Cb = job.Cb2 + base;
    int32_t* __restrict r = red.data();
    int32_t* __restrict g = green.data();
    int32_t* __restrict b = blue.data();
    for (uint32_t x = 0; x < width; ++x) {
      // 16-bit chroma and 14-bit luminance: every product fits 32 bits.
      const int32_t y2 = 2 * std::min<int32_t>(Y14[x], kSampleMax);
      const int32_t cr = Cr[x], cb = Cb[x];
      r[x] = Clamp((y2 + ((cr * 718) >> 8)) >> 1, 0, kSampleMax);
      g[x] = Clamp((y2 - ((cr * 2926) >> 11) - ((cb * 1410) >> 11)) >> 1, 0, kSampleMax);
      b[x] = Clamp((y2 + ((cb * 454) >> 7)) >> 1, 0, kSampleMax);
    }
    auto* line = reinterpret_cast<uint16_t*>(job.buffer + static_cast<uint64_t>(row) * job.lineBytes);
    PackRow<uint16_t, 3>(job.bgr ? b : r, g, job.bgr ? r : b, width, line);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace keddrin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace keddrin {

HWY_EXPORT(GreenGapRowsImpl);
HWY_EXPORT(ColourMatrixSamplesImpl);
HWY_EXPORT(CoringSamplesImpl);
HWY_EXPORT(LumaSamplesImpl);
HWY_EXPORT(ChromaSamplesImpl);
HWY_EXPORT(EightAxisPackSamplesImpl);
HWY_EXPORT(EightAxisUnpackSamplesImpl);
HWY_EXPORT(RgbOutputRowsImpl);
HWY_EXPORT(ThreePlaneColourSamplesImpl);
HWY_EXPORT(ThreePlaneLumaSamplesImpl);
HWY_EXPORT(ThreePlaneChromaSamplesImpl);
HWY_EXPORT(ThreePlaneRgbRowsImpl);

void GreenGapRows(const GreenGapJob& job, int64_t rowBegin, int64_t rowEnd) {
  HWY_DYNAMIC_DISPATCH(GreenGapRowsImpl)(job, rowBegin, rowEnd);
}
void ColourMatrixSamples(const ColourMatrixJob& job, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(ColourMatrixSamplesImpl)(job, begin, end);
}
void CoringSamples(const CoringJob& job, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(CoringSamplesImpl)(job, begin, end);
}
void LumaSamples(const LumaJob& job, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(LumaSamplesImpl)(job, begin, end);
}
void ChromaSamples(const ChromaJob& job, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(ChromaSamplesImpl)(job, begin, end);
}
void EightAxisPackSamples(const EightAxisJob& job, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(EightAxisPackSamplesImpl)(job, begin, end);
}
void EightAxisUnpackSamples(const EightAxisJob& job, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(EightAxisUnpackSamplesImpl)(job, begin, end);
}
void RgbOutputRows(const RgbOutputJob& job, int64_t rowBegin, int64_t rowEnd) {
  HWY_DYNAMIC_DISPATCH(RgbOutputRowsImpl)(job, rowBegin, rowEnd);
}
void ThreePlaneColourSamples(const ThreePlaneColourJob& job, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(ThreePlaneColourSamplesImpl)(job, begin, end);
}
void ThreePlaneLumaSamples(const ThreePlaneLumaJob& job, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(ThreePlaneLumaSamplesImpl)(job, begin, end);
}
void ThreePlaneChromaSamples(const ThreePlaneChromaJob& job, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(ThreePlaneChromaSamplesImpl)(job, begin, end);
}
void ThreePlaneRgbRows(const ThreePlaneRgbJob& job, int64_t rowBegin, int64_t rowEnd) {
  HWY_DYNAMIC_DISPATCH(ThreePlaneRgbRowsImpl)(job, rowBegin, rowEnd);
}

}  // namespace keddrin
#endif  // HWY_ONCE
