// Per-channel look-up tables applied in place, and the sampled colour histograms of the exposure
// controller.
#include <cstdlib>
#include <cstring>

#include "driver/PixelRoutines.h"
#include "pixel/PixelKernels.h"

// The byte permutes of AVX-512 VBMI look up 64 table entries an instruction; chosen at run time on
// the processors that have them, in the builds that multiversion their loops.
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__)) && !defined(ZQ_PIXEL_NO_CLONES)
#define ZQ_PIXEL_HAS_VBMI 1
#include <immintrin.h>
#else
#define ZQ_PIXEL_HAS_VBMI 0
#endif

namespace zq::driver::pixel {
namespace {

ZQ_PIXEL_CLONES void LutBgra32Scalar(uint32_t* p, size_t count, const uint8_t* lut2, const uint8_t* lut1,
                                     const uint8_t* lut0) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t x = p[i];
    p[i] = (x & 0xFF000000u) | (static_cast<uint32_t>(lut2[(x >> 16) & 0xFFu]) << 16) |
           (static_cast<uint32_t>(lut1[(x >> 8) & 0xFFu]) << 8) | lut0[x & 0xFFu];
  }
}

#if ZQ_PIXEL_HAS_VBMI
// 16 pixels a step with the byte permutes of AVX-512 VBMI: each 256-entry table is four 64-byte
// registers; two two-register permutes look up the low and the high half of the indexes, bit 7
// picks between them. Bytes 0, 1 and 2 of every pixel take their table's value, byte 3 stays.
#define ZQ_VBMI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// The entries of 64 indexes x in the table held by q[0..3]; high holds bit 7 of each index.
ZQ_VBMI_TARGET inline __m512i LookUp64(const __m512i* q, __m512i x, __mmask64 high) {
  return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(q[0], x, q[1]), _mm512_permutex2var_epi8(q[2], x, q[3]));
}

ZQ_VBMI_TARGET void LutBgra32Vbmi(uint32_t* p, size_t count, const uint8_t* lut2, const uint8_t* lut1,
                                  const uint8_t* lut0) {
  __m512i t0[4];
  __m512i t1[4];
  __m512i t2[4];
  for (int k = 0; k < 4; ++k) {
    t0[k] = _mm512_loadu_si512(lut0 + 64 * k);
    t1[k] = _mm512_loadu_si512(lut1 + 64 * k);
    t2[k] = _mm512_loadu_si512(lut2 + 64 * k);
  }
  constexpr __mmask64 kByte0 = 0x1111111111111111ull;
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i x = _mm512_loadu_si512(p + i);
    const __mmask64 high = _mm512_movepi8_mask(x);
    __m512i out = _mm512_mask_blend_epi8(kByte0, x, LookUp64(t0, x, high));
    out = _mm512_mask_blend_epi8(kByte0 << 1, out, LookUp64(t1, x, high));
    out = _mm512_mask_blend_epi8(kByte0 << 2, out, LookUp64(t2, x, high));
    _mm512_storeu_si512(p + i, out);
  }
  LutBgra32Scalar(p + i, count - i, lut2, lut1, lut0);
}
#endif

void LutBgra32(uint32_t* p, size_t count, const uint8_t* lut2, const uint8_t* lut1, const uint8_t* lut0) {
#if ZQ_PIXEL_HAS_VBMI
  static const bool vbmi = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  if (vbmi) {
    LutBgra32Vbmi(p, count, lut2, lut1, lut0);
    return;
  }
#endif
  LutBgra32Scalar(p, count, lut2, lut1, lut0);
}

ZQ_PIXEL_CLONES void LutPacked30(uint32_t* p, size_t count, const uint16_t* low, const uint16_t* mid,
                                 const uint16_t* high) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t x = p[i];
    p[i] = (static_cast<uint32_t>(high[(x >> 20) & 0x3FFu]) << 20) |
           (static_cast<uint32_t>(mid[(x >> 10) & 0x3FFu]) << 10) | low[x & 0x3FFu];
  }
}

// Sampled counts of one histogram pass. Frames are often nearly uniform, so many samples in a row
// fall into one bin: each increment would wait for the previous store to the same counter. Four
// interleaved sets of counters per colour break those chains; they are summed at the end.
// Each set is padded so that no two sets nor colours lie a multiple of 4 KiB apart (the processor
// would take a store to one for a store to the other and wait).
constexpr int32_t kSets = 4;
constexpr int32_t kPaddedBins = 256 + 24;
struct Counts {
  uint32_t red[kSets][kPaddedBins];
  uint32_t green[kSets][kPaddedBins];
  uint32_t blue[kSets][kPaddedBins];
};

// Counts pixel x in counter set k.
ZQ_PIXEL_INLINE void CountPixel(Counts& c, int32_t k, uint32_t x) {
  ++c.red[k][(x >> 16) & 0xFFu];
  ++c.green[k][(x >> 8) & 0xFFu];
  ++c.blue[k][x & 0xFFu];
}

// The samples of one row: `count` pixels `step` apart from `row`.
ZQ_PIXEL_INLINE void CountRow(Counts& c, const uint32_t* row, int64_t count, int64_t step) {
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint32_t a = row[i * step];
    const uint32_t b = row[(i + 1) * step];
    const uint32_t d = row[(i + 2) * step];
    const uint32_t e = row[(i + 3) * step];
    CountPixel(c, 0, a);
    CountPixel(c, 1, b);
    CountPixel(c, 2, d);
    CountPixel(c, 3, e);
  }
  for (; i < count; ++i) CountPixel(c, static_cast<int32_t>(i & 3), row[i * step]);
}

void Count(Counts& c, const uint32_t* pixels, int32_t imageWidth, int32_t x, int32_t y, int32_t width, int32_t height,
           int32_t columnStep, int32_t rowStep) {
  std::memset(&c, 0, sizeof(c));
  if (width < 1 || height < 1) return;
  const int64_t samples = (static_cast<int64_t>(width) + columnStep - 1) / columnStep;
  const int64_t yEnd = static_cast<int64_t>(y) + height;
  for (int64_t r = y; r < yEnd; r += rowStep) {
    const uint32_t* row = pixels + r * imageWidth + x;
    if (columnStep == 1) {
      CountRow(c, row, samples, 1);
    } else {
      CountRow(c, row, samples, columnStep);
    }
  }
}

// The scaling factor of sampled counts: F = (W H) / ((W H) / (columnStep rowStep)), the inner
// division in integers and the outer in double. A sample count of 0 (steps larger than the image)
// is taken as 1.
double ScaleFactor(int64_t pixels, int32_t columnStep, int32_t rowStep) {
  int64_t samples = pixels / (static_cast<int64_t>(columnStep) * rowStep);
  if (samples == 0) samples = 1;
  return static_cast<double>(pixels) / static_cast<double>(samples);
}

uint32_t Scaled(uint32_t count, double factor) {
  const double v = static_cast<double>(count) * factor;
  return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// Adds the sampled counts into the caller's counters and, per bin, scales and judges them.
struct Judge {
  bool scale;
  double factor;
  ZQ_PIXEL_INLINE uint32_t Add(uint32_t* counters, const uint32_t (&c)[kSets][kPaddedBins], int32_t bin) const {
    counters[bin] += c[0][bin] + c[1][bin] + c[2][bin] + c[3][bin];
    if (scale) counters[bin] = Scaled(counters[bin], factor);
    return counters[bin];
  }
};

bool Usable(const BITMAPINFOHEADER* header, int32_t columnStep, int32_t rowStep) {
  return header != nullptr && header->biBitCount == 32 && columnStep >= 1 && rowStep >= 1;
}

}  // namespace
}  // namespace zq::driver::pixel

using namespace zq::driver::pixel;

int ApplyLutBGRA32(void* pixels, int32_t width, int32_t height, const uint8_t* lut2, const uint8_t* lut1,
                   const uint8_t* lut0) {
  if (width < 1 || height < 1) return 1;
  LutBgra32(static_cast<uint32_t*>(pixels), static_cast<size_t>(width) * static_cast<size_t>(height), lut2, lut1, lut0);
  return 1;
}

int ApplyLutPacked30(void* pixels, int32_t width, int32_t height, const uint16_t* lutLow, const uint16_t* lutMid,
                     const uint16_t* lutHigh) {
  if (width < 1 || height < 1) return 1;
  LutPacked30(static_cast<uint32_t*>(pixels), static_cast<size_t>(width) * static_cast<size_t>(height), lutLow, lutMid,
              lutHigh);
  return 1;
}

int CalcRGBHistograms(uint32_t* red, int32_t* redPeak, uint32_t* green, int32_t* greenPeak, uint32_t* blue,
                      int32_t* bluePeak, int32_t* firstBin, int32_t* lastBin, const BITMAPINFOHEADER* header,
                      const void* pixels, int32_t columnStep, int32_t rowStep) {
  if (!Usable(header, columnStep, rowStep)) return 0;
  const int32_t width = header->biWidth;
  const int32_t height = static_cast<int32_t>(std::llabs(header->biHeight));
  Counts c;
  Count(c, static_cast<const uint32_t*>(pixels), width, 0, 0, width, height, columnStep, rowStep);
  const Judge judge{static_cast<int64_t>(columnStep) * rowStep != 1,
                    ScaleFactor(static_cast<int64_t>(width) * height, columnStep, rowStep)};
  *firstBin = -1;
  *lastBin = -1;
  uint32_t most[3] = {0, 0, 0};
  for (int32_t bin = 0; bin < 256; ++bin) {
    const uint32_t r = judge.Add(red, c.red, bin);
    const uint32_t g = judge.Add(green, c.green, bin);
    const uint32_t b = judge.Add(blue, c.blue, bin);
    if (r == 0 && g == 0 && b == 0) continue;
    if (*firstBin == -1) *firstBin = bin;
    *lastBin = bin;
    if (r > most[0]) most[0] = r, *redPeak = bin;
    if (g > most[1]) most[1] = g, *greenPeak = bin;
    if (b > most[2]) most[2] = b, *bluePeak = bin;
  }
  return 1;
}

int CalcRGBHistogramsInRegion(uint32_t* red, int32_t* redFirst, int32_t* redLast, int32_t* redPeak, uint32_t* green,
                              int32_t* greenFirst, int32_t* greenLast, int32_t* greenPeak, uint32_t* blue,
                              int32_t* blueFirst, int32_t* blueLast, int32_t* bluePeak, const BITMAPINFOHEADER* header,
                              const void* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t columnStep, int32_t rowStep) {
  if (!Usable(header, columnStep, rowStep)) return 0;
  const int32_t imageWidth = header->biWidth;
  const int32_t imageHeight = static_cast<int32_t>(std::llabs(header->biHeight));
  Counts c;
  Count(c, static_cast<const uint32_t*>(pixels), imageWidth, x, y, width, height, columnStep, rowStep);
  const Judge judge{static_cast<int64_t>(columnStep) * rowStep != 1,
                    ScaleFactor(static_cast<int64_t>(imageWidth) * imageHeight, columnStep, rowStep)};
  int32_t* first[3] = {redFirst, greenFirst, blueFirst};
  int32_t* last[3] = {redLast, greenLast, blueLast};
  int32_t* peak[3] = {redPeak, greenPeak, bluePeak};
  for (int32_t k = 0; k < 3; ++k) *first[k] = *last[k] = -1;
  uint32_t most[3] = {0, 0, 0};
  for (int32_t bin = 0; bin < 256; ++bin) {
    const uint32_t v[3] = {judge.Add(red, c.red, bin), judge.Add(green, c.green, bin), judge.Add(blue, c.blue, bin)};
    for (int32_t k = 0; k < 3; ++k) {
      if (v[k] == 0) continue;
      if (*first[k] == -1) *first[k] = bin;
      *last[k] = bin;
      if (v[k] > most[k]) most[k] = v[k], *peak[k] = bin;
    }
  }
  return 1;
}
