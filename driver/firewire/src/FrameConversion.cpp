// Frame conversion of the FireWire cameras (see FrameConversion.h). YuvToRgb32 runs on every
// live frame: eight 16-bit lanes with multiply-high and saturating packing (SSE2, the x86-64
// baseline), with a scalar loop of the same arithmetic for the row tails and other machines.
#include "firewire/FrameConversion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// This marks the AVX2 row function as compiled; whether it is used is decided per call by HasAvx2.
#define ZQ_FW_HAVE_AVX2_PATH 1
#endif

namespace {

// For any int this gives the same byte as Saturate; BuildYuvTable uses it.
uint8_t Clamp255(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 254 ? 255 : value); }
uint8_t Saturate(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// The fixed-point products of one orientation: term = (chroma * factor) >> shift, with the
// shift 10 (1/1024 units) or 12 (1/4096 units). Multiply-high form: ((c << (16 - shift)) * f) >> 16.
struct Factors {
  // Both sets approximate 1.772·U for blue, −0.344·U − 0.714·V for green and 1.402·V for red, for
  // example 1814/1024 ≈ 1.771. They match BuildYuvTable's constants.
  int shift;
  int16_t blueU, greenU, greenV, redV;
};
constexpr Factors kFactors1024{10, 1814, -352, -731, 1435};
constexpr Factors kFactors4096{12, 7258, -1409, -2925, 5742};

// Four pixels (one step: two groups) into 16 bytes, in order or reversed.
inline void ConvertStepScalar(uint8_t* out, const uint8_t* in, const Factors& f, bool reversed) {
  for (int group = 0; group < 2; ++group) {
    const uint8_t* g = in + group * 4;
    const int u = g[0] - 128;
    const int v = g[2] - 128;
    const int blue = (u * f.blueU) >> f.shift;
    const int green = ((u * f.greenU) >> f.shift) + ((v * f.greenV) >> f.shift);
    const int red = (v * f.redV) >> f.shift;
    const uint8_t ys[2] = {g[1], g[3]};
    for (int k = 0; k < 2; ++k) {
      const int pixel = group * 2 + k;
      uint8_t* p = out + 4 * (reversed ? 3 - pixel : pixel);
      const int y = ys[k];
      p[0] = Saturate(y + blue);
      p[1] = Saturate(y + green);
      p[2] = Saturate(y + red);
      p[3] = Saturate(y);
    }
  }
}

#if defined(__SSE2__)
// Eight pixels (16 input bytes) into two registers of four 32-bit pixels each.
inline void ConvertEightSse2(const uint8_t* in, const Factors& f, __m128i& first, __m128i& second) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i luma = _mm_srli_epi16(bytes, 8);                      // Y0 .. Y7
  const __m128i chroma = _mm_and_si128(bytes, _mm_set1_epi16(0xFF));  // U0 V0 U1 V1 U2 V2 U3 V3
  // The lane picks give U0,U0,U1,U1 in each half, so each pixel gets its group's chroma; the V
  // line picks the odd lanes the same way.
  __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
  __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
  const __m128i bias = _mm_set1_epi16(128);
  const int up = 16 - f.shift;
  // Centred chroma fits int16 after the shift (−8192..8128 at shift 6). mulhi then yields
  // (c·f)>>shift exactly; for example c = 100, f = 1814 gives 6400·1814 >> 16 = 177 = 181400 >>
  // 10. Luma plus a term stays within int16.
  u = _mm_slli_epi16(_mm_sub_epi16(u, bias), up);
  v = _mm_slli_epi16(_mm_sub_epi16(v, bias), up);
  const __m128i blue = _mm_add_epi16(luma, _mm_mulhi_epi16(u, _mm_set1_epi16(f.blueU)));
  const __m128i green = _mm_add_epi16(
      luma, _mm_add_epi16(_mm_mulhi_epi16(u, _mm_set1_epi16(f.greenU)), _mm_mulhi_epi16(v, _mm_set1_epi16(f.greenV))));
  const __m128i red = _mm_add_epi16(luma, _mm_mulhi_epi16(v, _mm_set1_epi16(f.redV)));
  // packus clamps each lane to 0..255 as Saturate does. The byte and word unpacks then interleave
  // B, G, R, Y per pixel, with pixels 0–3 in `first` and 4–7 in `second`.
  const __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(blue, blue), _mm_packus_epi16(green, green));
  const __m128i ra = _mm_unpacklo_epi8(_mm_packus_epi16(red, red), _mm_packus_epi16(luma, luma));
  first = _mm_unpacklo_epi16(bg, ra);
  second = _mm_unpackhi_epi16(bg, ra);
}
#endif

// One row of `width` pixels (a multiple of 4): in order, or written from the row's end.
void ConvertRow32(uint8_t* out, const uint8_t* in, int width, const Factors& f, bool reversed) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 8 <= width; x += 8) {
    __m128i first, second;
    ConvertEightSse2(in + 2 * x, f, first, second);
    if (!reversed) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), first);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), second);
    } else {
      // For a mirrored 8-pixel block, the destination starts 8 pixels before the mirrored end.
      // Both registers are dword-reversed and stored in swapped order. With width 12, pixels 0–7
      // fill slots 11..4, and the tail step then writes pixels 8–11 to slots 3..0.
      uint8_t* end = out + 4 * (width - x - 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(end), _mm_shuffle_epi32(second, _MM_SHUFFLE(0, 1, 2, 3)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(end + 16), _mm_shuffle_epi32(first, _MM_SHUFFLE(0, 1, 2, 3)));
    }
  }
#endif
  for (; x < width; x += 4) {
    ConvertStepScalar(reversed ? out + 4 * (width - x - 4) : out + 4 * x, in + 2 * x, f, reversed);
  }
}

#if defined(ZQ_FW_HAVE_AVX2_PATH)
// The same arithmetic on sixteen pixels a step where the machine has AVX2 (chosen at run time;
// every 128-bit half does what the eight-lane step does, so the results are identical).
__attribute__((target("avx2"))) void ConvertRow32Avx2(uint8_t* out, const uint8_t* in, int width, const Factors& f,
                                                      bool reversed) {
  const __m256i mask = _mm256_set1_epi16(0xFF);
  const __m256i bias = _mm256_set1_epi16(128);
  const __m256i blueU = _mm256_set1_epi16(f.blueU), greenU = _mm256_set1_epi16(f.greenU);
  const __m256i greenV = _mm256_set1_epi16(f.greenV), redV = _mm256_set1_epi16(f.redV);
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const int up = 16 - f.shift;
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * x));
    const __m256i luma = _mm256_srli_epi16(bytes, 8);
    const __m256i chroma = _mm256_and_si256(bytes, mask);
    // The 256-bit unpack and shuffle instructions work within each 128-bit half, so each half
    // repeats the SSE2 lane layout. This is why the low and high halves hold pixels 0–3 | 8–11 and
    // must be recombined below.
    __m256i u =
        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(chroma, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    __m256i v =
        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(chroma, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
    u = _mm256_sll_epi16(_mm256_sub_epi16(u, bias), _mm_cvtsi32_si128(up));
    v = _mm256_sll_epi16(_mm256_sub_epi16(v, bias), _mm_cvtsi32_si128(up));
    const __m256i blue = _mm256_add_epi16(luma, _mm256_mulhi_epi16(u, blueU));
    const __m256i green =
        _mm256_add_epi16(luma, _mm256_add_epi16(_mm256_mulhi_epi16(u, greenU), _mm256_mulhi_epi16(v, greenV)));
    const __m256i red = _mm256_add_epi16(luma, _mm256_mulhi_epi16(v, redV));
    const __m256i bg = _mm256_unpacklo_epi8(_mm256_packus_epi16(blue, blue), _mm256_packus_epi16(green, green));
    const __m256i ra = _mm256_unpacklo_epi8(_mm256_packus_epi16(red, red), _mm256_packus_epi16(luma, luma));
    const __m256i low = _mm256_unpacklo_epi16(bg, ra);                  // pixels 0-3 | 8-11
    const __m256i high = _mm256_unpackhi_epi16(bg, ra);                 // pixels 4-7 | 12-15
    const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);   // pixels 0-7
    const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);  // pixels 8-15
    if (!reversed) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), first);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x + 32), second);
    } else {
      uint8_t* end = out + 4 * (width - x - 16);
      // The index vector 7..0 reverses all eight pixels across both halves, which a single in-lane
      // shuffle could not do.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(end), _mm256_permutevar8x32_epi32(second, reverse));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(end + 32), _mm256_permutevar8x32_epi32(first, reverse));
    }
  }
  for (; x < width; x += 4) {
    ConvertStepScalar(reversed ? out + 4 * (width - x - 4) : out + 4 * x, in + 2 * x, f, reversed);
  }
}

// A relaxed load is enough here, because the flag only chooses between paths whose output is
// identical.
std::atomic<bool> g_wideLanesAllowed{true};

bool HasAvx2() {
  // The CPU is queried once; the test switch is read on every call.
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_wideLanesAllowed.load(std::memory_order_relaxed);
}
#endif

// The pixel (B, G, R) of one luma sample with its group's chroma, through the table.
inline void TablePixel(const CConversionTable& t, uint8_t* out, int y, int u, int v) {
  out[0] = t.blue[y][u];
  out[1] = t.clampShifted[y][t.greenTerm[u][v]];
  out[2] = t.red[y][v];
}

}  // namespace

void SetYuvToRgb32WideLanesForTests(bool allowed) {
#if defined(ZQ_FW_HAVE_AVX2_PATH)
  g_wideLanesAllowed = allowed;
#else
  (void)allowed;
#endif
}

// Red and blue are indexed by [luma][chroma], truncated toward zero and clamped. For example, y =
// 100 and c = 200 give 72·1.402 + 100 = 200.94, stored as 200. greenTerm stays between about 120
// and 390, within clampShifted's 512 columns.
void BuildYuvTable(CConversionTable* table) {
  if (table == nullptr) return;
  for (int y = 0; y < 256; ++y) {
    for (int c = 0; c < 256; ++c) {
      const float centred = static_cast<float>(c - 128);
      table->red[y][c] = Clamp255(static_cast<int>(std::trunc(centred * 1.402f + static_cast<float>(y))));
      table->blue[y][c] = Clamp255(static_cast<int>(std::trunc(centred * 1.772f + static_cast<float>(y))));
    }
    for (int k = 0; k < 512; ++k) table->clampShifted[y][k] = Clamp255(y + 256 - k);
  }
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      const float term = static_cast<float>(v - 128) * 0.714f + static_cast<float>(u - 128) * 0.344f + 256.0f;
      table->greenTerm[u][v] = static_cast<uint16_t>(std::min(511, static_cast<int>(std::trunc(term))));
    }
  }
}

// The table is ignored; this path computes with fixed-point factors instead. An orientation
// outside 0..3 returns TRUE without writing anything, and a height of 0 writes nothing.
// Orientations 1 and 3 read source rows bottom-up, while 2 and 3 mirror each row. Orientations 1
// and 2 use the 1/4096 factors, and 0 and 3 use the 1/1024 ones.
BOOL YuvToRgb32(const CConversionTable* /*table*/, uint8_t* destination, const uint8_t* source, int width,
                uint32_t height, int orientation) {
  if (destination == nullptr || source == nullptr || width <= 0 || width % 4 != 0) return FALSE;
  if (orientation < 0 || orientation > 3) return TRUE;
  const Factors& f = (orientation == 1 || orientation == 2) ? kFactors4096 : kFactors1024;
  const size_t inRow = static_cast<size_t>(width) * 2;
  const size_t outRow = static_cast<size_t>(width) * 4;
  for (uint32_t row = 0; row < height; ++row) {
    const bool flip = orientation == 1 || orientation == 3;
    const uint8_t* in = source + inRow * (flip ? height - 1 - row : row);
#if defined(ZQ_FW_HAVE_AVX2_PATH)
    // The path is chosen per row, so the test switch can take effect mid-frame; both paths produce
    // the same bytes.
    if (HasAvx2()) {
      ConvertRow32Avx2(destination + outRow * row, in, width, f, orientation >= 2);
      continue;
    }
#endif
    ConvertRow32(destination + outRow * row, in, width, f, orientation >= 2);
  }
  return TRUE;
}

// This writes 3 bytes per pixel (B, G, R) through the table; the width must be even and may be 0.
// When mirrored, pair x writes to width−1−x and width−2−x; with width 4, pixels 0 and 1 land in
// slots 3 and 2.
BOOL YuvToRgb24(const CConversionTable* table, uint8_t* destination, const uint8_t* source, uint32_t width,
                uint32_t height, int orientation) {
  if (table == nullptr || destination == nullptr || source == nullptr || width % 2 != 0) return FALSE;
  if (orientation < 0 || orientation > 3) return TRUE;
  const size_t inRow = static_cast<size_t>(width) * 2;
  const size_t outRow = static_cast<size_t>(width) * 3;
  for (uint32_t row = 0; row < height; ++row) {
    const bool flip = orientation == 1 || orientation == 3;
    const bool mirror = orientation >= 2;
    const uint8_t* in = source + inRow * (flip ? height - 1 - row : row);
    uint8_t* out = destination + outRow * row;
    for (uint32_t x = 0; x < width; x += 2) {
      const uint8_t* g = in + 2 * x;
      const uint32_t first = mirror ? width - 1 - x : x;
      const uint32_t second = mirror ? width - 2 - x : x + 1;
      TablePixel(*table, out + 3 * first, g[1], g[0], g[2]);
      TablePixel(*table, out + 3 * second, g[3], g[0], g[2]);
    }
  }
  return TRUE;
}

// The table is ignored. Both branches turn R, G, B input into B, G, R output, and zero sizes write
// nothing.
BOOL CopyRgb24Oriented(const CConversionTable* /*table*/, uint8_t* destination, const uint8_t* source, int width,
                       int height, int orientation) {
  if (destination == nullptr || source == nullptr || width < 0 || height < 0) return FALSE;
  if (orientation < 0 || orientation > 3) return TRUE;
  const size_t row = static_cast<size_t>(width) * 3;
  for (int r = 0; r < height; ++r) {
    const bool flip = orientation == 1 || orientation == 3;
    const uint8_t* in = source + row * static_cast<size_t>(flip ? height - 1 - r : r);
    uint8_t* out = destination + row * static_cast<size_t>(r);
    if (orientation >= 2) {
      // The row's bytes reversed: the pixels mirrored and R, G, B turned into B, G, R.
      for (size_t i = 0; i < row; ++i) out[i] = in[row - 1 - i];
    } else {
      // This swaps the first and third byte of each pixel, giving the same channel order as the
      // reversed branch without mirroring.
      for (int x = 0; x < width; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    }
  }
  return TRUE;
}
