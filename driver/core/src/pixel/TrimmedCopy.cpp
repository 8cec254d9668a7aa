// The trimmed copies: a rectangle of a source frame combined, sample by sample, with a rectangle
// of a destination image by an operation code.
//
// Each public routine checks its operation code and parameters, turns the rectangle into row
// pointers and row steps, and hands the rows to one kernel per operation. The kernels are plain
// loops over the samples of a row that the compiler vectorises; each is built for the baseline
// and for AVX2 (ZQ_PIXEL_CLONES).
#include <cstring>

#include "driver/PixelRoutines.h"
#include "pixel/PixelKernels.h"

namespace zq::driver::pixel {
namespace {

// --- Row walkers ------------------------------------------------------------------------------

// dst[i] = op(dst[i], src[i]) for `count` samples of each of `rows` rows.
template <typename D, typename S, typename Op>
ZQ_PIXEL_INLINE void Combine(D* dst, ptrdiff_t dstStep, const S* src, ptrdiff_t srcStep, int32_t rows,
                             int32_t count, Op op) {
  for (int32_t j = 0; j < rows; ++j, dst += dstStep, src += srcStep) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<D>(op(dst[i], src[i]));
  }
}

// Samples 0 to 2 of destination pixel i (three samples a pixel) combined with the converted
// values conv(src[i], 0..2) of source pixel i.
template <typename D, typename S, typename Conv, typename Op>
ZQ_PIXEL_INLINE void CombineToThree(D* dst, ptrdiff_t dstStep, const S* src, ptrdiff_t srcStep, int32_t rows,
                                    int32_t width, Conv conv, Op op) {
  for (int32_t j = 0; j < rows; ++j, dst += dstStep, src += srcStep) {
    for (int32_t i = 0; i < width; ++i) {
      const S x = src[i];
      dst[3 * i + 0] = static_cast<D>(op(dst[3 * i + 0], conv(x, 0)));
      dst[3 * i + 1] = static_cast<D>(op(dst[3 * i + 1], conv(x, 1)));
      dst[3 * i + 2] = static_cast<D>(op(dst[3 * i + 2], conv(x, 2)));
    }
  }
}

void CopyRows(void* dst, ptrdiff_t dstStepBytes, const void* src, ptrdiff_t srcStepBytes, int32_t rows,
              size_t rowBytes) {
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  for (int32_t j = 0; j < rows; ++j, d += dstStepBytes, s += srcStepBytes) std::memmove(d, s, rowBytes);
}

// --- Byte kernels (byte copies, 32-bit colour and RGB24 treat every byte alone) ----------------

ZQ_PIXEL_CLONES void BytesAdd(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows, int32_t n) {
  Combine(d, dp, s, sp, rows, n, [](uint32_t a, uint32_t b) { return SatAdd(a, b, 255); });
}
ZQ_PIXEL_CLONES void BytesSubtract(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                   int32_t n) {
  Combine(d, dp, s, sp, rows, n, [](uint32_t a, uint32_t b) { return SatSub(a, b); });
}
ZQ_PIXEL_CLONES void BytesAverageUp(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                    int32_t n) {
  Combine(d, dp, s, sp, rows, n, [](uint32_t a, uint32_t b) { return (a + b + 1) >> 1; });
}
ZQ_PIXEL_CLONES void BytesAverageDown(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                      int32_t n) {
  Combine(d, dp, s, sp, rows, n, [](uint32_t a, uint32_t b) { return (a + b) >> 1; });
}
ZQ_PIXEL_CLONES void BytesFixedAverage(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                       int32_t n, FixedAverage avg) {
  Combine(d, dp, s, sp, rows, n, avg);
}
// Bytes 0 to 2 of each 32-bit pixel; byte 3 keeps its value.
ZQ_PIXEL_CLONES void Bgra32FixedAverage(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int32_t rows,
                                        int32_t width, FixedAverage avg) {
  for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) {
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t a = d[i];
      const uint32_t b = s[i];
      d[i] = (a & 0xFF000000u) | avg(a & 0xFFu, b & 0xFFu) | (avg((a >> 8) & 0xFFu, (b >> 8) & 0xFFu) << 8) |
             (avg((a >> 16) & 0xFFu, (b >> 16) & 0xFFu) << 16);
    }
  }
}
ZQ_PIXEL_CLONES void BytesFloatAverage(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                       int32_t n, FloatAverage avg) {
  if (avg.integer) {
    Combine(d, dp, s, sp, rows, n, [avg](uint32_t a, uint32_t b) { return avg.Integer(a, b); });
  } else {
    Combine(d, dp, s, sp, rows, n, [avg](uint32_t a, uint32_t b) { return avg.Literal(a, b); });
  }
}

// 32-bit pixel i fills the 2 x 2 block at (2i, 0) of two destination rows.
ZQ_PIXEL_CLONES void Bgra32Enlarge(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int32_t rows,
                                   int32_t width) {
  for (int32_t j = 0; j < rows; ++j, d += 2 * dp, s += sp) {
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t x = s[i];
      d[2 * i] = x;
      d[2 * i + 1] = x;
    }
    std::memcpy(d + dp, d, static_cast<size_t>(width) * 8u);
  }
}

// --- 32-bit colour into padded RGB24 --------------------------------------------------------

// Bytes 0 to 2 of `count` 32-bit pixels as 3-byte groups: every pixel but the last is stored as 4
// bytes whose last one the next pixel overwrites; the last is stored as 3 bytes, so nothing after
// the groups is touched.
ZQ_PIXEL_INLINE void PackRgb24(uint8_t* out, const uint8_t* in, int32_t count) {
  for (int32_t i = 0; i + 1 < count; ++i) {
    uint32_t px;
    std::memcpy(&px, in + 4 * i, 4);
    std::memcpy(out + 3 * i, &px, 4);
  }
  std::memcpy(out + 3 * (count - 1), in + 4 * (count - 1), 3);
}

ZQ_PIXEL_CLONES void Bgra32ToRgb24Store(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                        int32_t width) {
  for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) PackRgb24(d, s, width);
}

// The combining operations: a run of source pixels is packed into RGB24 on the stack, then
// combined byte by byte with the destination row.
constexpr int32_t kPackRun = 256;

template <typename Op>
ZQ_PIXEL_INLINE void Bgra32ToRgb24(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                   int32_t width, Op op) {
  uint8_t packed[3 * kPackRun];
  for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) {
    for (int32_t first = 0; first < width; first += kPackRun) {
      const int32_t count = width - first < kPackRun ? width - first : kPackRun;
      PackRgb24(packed, s + 4 * first, count);
      uint8_t* out = d + 3 * first;
      for (int32_t k = 0; k < 3 * count; ++k) out[k] = static_cast<uint8_t>(op(out[k], packed[k]));
    }
  }
}
ZQ_PIXEL_CLONES void Bgra32ToRgb24Add(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                      int32_t width) {
  Bgra32ToRgb24(d, dp, s, sp, rows, width, [](uint32_t a, uint32_t b) { return SatAdd(a, b, 255); });
}
ZQ_PIXEL_CLONES void Bgra32ToRgb24Subtract(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp,
                                           int32_t rows, int32_t width) {
  Bgra32ToRgb24(d, dp, s, sp, rows, width, [](uint32_t a, uint32_t b) { return SatSub(a, b); });
}
ZQ_PIXEL_CLONES void Bgra32ToRgb24Average(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp,
                                          int32_t rows, int32_t width, FixedAverage avg) {
  Bgra32ToRgb24(d, dp, s, sp, rows, width, avg);
}
// factor in 0 to 255: the product of two bytes fits, and min(f v, 255) is exact for every factor.
ZQ_PIXEL_CLONES void Bgra32ToRgb24Multiply(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp,
                                           int32_t rows, int32_t width, uint32_t factor) {
  Bgra32ToRgb24(d, dp, s, sp, rows, width, [factor](uint32_t, uint32_t b) { return Min(factor * b, 255); });
}

// --- 16-bit kernels (16-bit grey and RGB48 treat every sample alone) -------------------------

// v = Cut(x & mask).
ZQ_PIXEL_CLONES void WordsStore(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int32_t rows,
                                int32_t n, uint32_t mask, Shift sh) {
  Combine(d, dp, s, sp, rows, n, [mask, sh](uint32_t, uint32_t x) { return sh.Cut(x & mask); });
}
ZQ_PIXEL_CLONES void WordsAdd(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int32_t rows,
                              int32_t n, uint32_t mask, Shift sh) {
  Combine(d, dp, s, sp, rows, n,
          [mask, sh](uint32_t a, uint32_t x) { return SatAdd(a, sh.Cut(x & mask), 65535); });
}
ZQ_PIXEL_CLONES void WordsFloatAverage(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int32_t rows,
                                       int32_t n, uint32_t mask, Shift sh, FloatAverage avg) {
  if (avg.integer) {
    Combine(d, dp, s, sp, rows, n,
            [mask, sh, avg](uint32_t a, uint32_t x) { return avg.Integer(a, sh.Cut(x & mask)); });
  } else {
    Combine(d, dp, s, sp, rows, n,
            [mask, sh, avg](uint32_t a, uint32_t x) { return avg.Literal(a, sh.Cut(x & mask)); });
  }
}

// --- Widenings into RGB48 ---------------------------------------------------------------------

// 16-bit grey: (x & mask) shifted, not cut; the same value for all three samples.
struct GreyWide {
  uint32_t mask;
  Shift sh;
  ZQ_PIXEL_INLINE uint32_t operator()(uint16_t x, int) const { return sh.Wide(x & mask); }
};

ZQ_PIXEL_CLONES void GreyToRgb48Store(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int32_t rows,
                                      int32_t width, GreyWide conv) {
  CombineToThree(d, dp, s, sp, rows, width, conv, [](uint32_t, uint32_t v) { return Min(v, 65535); });
}
ZQ_PIXEL_CLONES void GreyToRgb48Add(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int32_t rows,
                                    int32_t width, GreyWide conv) {
  CombineToThree(d, dp, s, sp, rows, width, conv, [](uint32_t a, uint32_t v) { return SatAdd(a, v, 65535); });
}
ZQ_PIXEL_CLONES void GreyToRgb48Subtract(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp,
                                         int32_t rows, int32_t width, GreyWide conv) {
  CombineToThree(d, dp, s, sp, rows, width, conv, [](uint32_t a, uint32_t v) { return SatSub(a, v); });
}
// factor in 0 to 65535; v limited to 65535 first, so the product fits and saturates as f v would.
ZQ_PIXEL_CLONES void GreyToRgb48Multiply(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp,
                                         int32_t rows, int32_t width, GreyWide conv, uint32_t factor) {
  CombineToThree(d, dp, s, sp, rows, width, conv,
                 [factor](uint32_t, uint32_t v) { return Min(factor * Min(v, 65535), 65535); });
}
ZQ_PIXEL_CLONES void GreyToRgb48FloatAverage(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp,
                                             int32_t rows, int32_t width, GreyWide conv, FloatAverage avg) {
  if (avg.integer) {
    CombineToThree(d, dp, s, sp, rows, width, conv, [avg](uint32_t a, uint32_t v) { return avg.Integer(a, v); });
  } else {
    CombineToThree(d, dp, s, sp, rows, width, conv, [avg](uint32_t a, uint32_t v) { return avg.Literal(a, v); });
  }
}

// Packed 10-bit colour: component k shifted and cut to 16 bits into sample k.
struct PackedCut {
  Shift sh;
  ZQ_PIXEL_INLINE uint32_t operator()(uint32_t x, int k) const { return sh.Cut((x >> (10 * k)) & 0x3FFu); }
};

// Running average without shift in 32-bit unsigned arithmetic:
// (h + t ((n - 1) d + component)) >> m with m = 31 - floor(log2(1023 n)), t = 2^m / n, h = 2^(m-1).
struct PackedFixedAverage {
  uint32_t scale;     // t
  uint32_t half;      // h
  uint32_t bits;      // m
  uint32_t previous;  // n - 1
  explicit PackedFixedAverage(int32_t n) {
    const uint64_t range = 1023u * static_cast<uint64_t>(n);
    int32_t log2 = 0;
    while ((range >> (log2 + 1)) != 0) ++log2;
    // Counts above 2^21 leave no room for the scaling: m stays at 1 (t = 0), which gives 0.
    bits = static_cast<uint32_t>(31 - log2 >= 1 ? 31 - log2 : 1);
    scale = static_cast<uint32_t>((uint64_t{1} << bits) / static_cast<uint64_t>(n));
    half = 1u << (bits - 1);
    previous = static_cast<uint32_t>(n) - 1u;
  }
  ZQ_PIXEL_INLINE uint32_t operator()(uint32_t d, uint32_t c) const {
    return (half + scale * (previous * d + c)) >> bits;
  }
};

ZQ_PIXEL_CLONES void PackedToRgb48Store(uint16_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int32_t rows,
                                        int32_t width, PackedCut conv) {
  CombineToThree(d, dp, s, sp, rows, width, conv, [](uint32_t, uint32_t v) { return v; });
}
ZQ_PIXEL_CLONES void PackedToRgb48Add(uint16_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int32_t rows,
                                      int32_t width, PackedCut conv) {
  CombineToThree(d, dp, s, sp, rows, width, conv, [](uint32_t a, uint32_t v) { return SatAdd(a, v, 65535); });
}
ZQ_PIXEL_CLONES void PackedToRgb48Subtract(uint16_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp,
                                           int32_t rows, int32_t width, PackedCut conv) {
  CombineToThree(d, dp, s, sp, rows, width, conv, [](uint32_t a, uint32_t v) { return SatSub(a, v); });
}
ZQ_PIXEL_CLONES void PackedToRgb48Multiply(uint16_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp,
                                           int32_t rows, int32_t width, PackedCut conv, uint32_t factor) {
  CombineToThree(d, dp, s, sp, rows, width, conv, [factor](uint32_t, uint32_t v) { return Min(factor * v, 65535); });
}
ZQ_PIXEL_CLONES void PackedToRgb48FloatAverage(uint16_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp,
                                               int32_t rows, int32_t width, PackedCut conv, FloatAverage avg) {
  if (avg.integer) {
    CombineToThree(d, dp, s, sp, rows, width, conv, [avg](uint32_t a, uint32_t v) { return avg.Integer(a, v); });
  } else {
    CombineToThree(d, dp, s, sp, rows, width, conv, [avg](uint32_t a, uint32_t v) { return avg.Literal(a, v); });
  }
}
ZQ_PIXEL_CLONES void PackedToRgb48FixedAverage(uint16_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp,
                                               int32_t rows, int32_t width, PackedFixedAverage avg) {
  CombineToThree(d, dp, s, sp, rows, width, PackedCut{Shift(0)}, avg);
}

// --- Argument helpers -----------------------------------------------------------------------

uint32_t ClampFactor(int32_t f, uint32_t limit) {
  if (f <= 0) return 0;
  return static_cast<uint32_t>(f) < limit ? static_cast<uint32_t>(f) : limit;
}

bool Empty(int32_t width, int32_t height) { return width < 1 || height < 1; }

}  // namespace
}  // namespace zq::driver::pixel

using namespace zq::driver::pixel;

int CopyTrimmedBytes(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                     int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t n) {
  if (op != kPixelOpStore && op != kPixelOpAdd && op != kPixelOpRunningAverage) return 0;
  if (op == kPixelOpRunningAverage && n < 1) return 0;
  if (Empty(width, height)) return 1;
  auto* d = static_cast<uint8_t*>(dst) + Index(dstX, dstY, dstPitch);
  const auto* s = static_cast<const uint8_t*>(src) + Index(srcX, srcY, srcPitch);
  switch (op) {
    case kPixelOpStore:
      CopyRows(d, dstPitch, s, srcPitch, height, static_cast<size_t>(width));
      break;
    case kPixelOpAdd:
      BytesAdd(d, dstPitch, s, srcPitch, height, width);
      break;
    default:
      BytesFixedAverage(d, dstPitch, s, srcPitch, height, width, FixedAverage(n));
      break;
  }
  return 1;
}

int CopyTrimmedMono12(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                      int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t shift,
                      int32_t n) {
  if (op != kPixelOpStore && op != kPixelOpAdd && op != kPixelOpRunningAverageShift) return 0;
  if (op == kPixelOpRunningAverageShift && n < 1) return 0;
  if (Empty(width, height)) return 1;
  auto* d = static_cast<uint16_t*>(dst) + Index(dstX, dstY, dstPitch);
  const auto* s = static_cast<const uint16_t*>(src) + Index(srcX, srcY, srcPitch);
  const Shift sh(shift);
  switch (op) {
    case kPixelOpStore:
      WordsStore(d, dstPitch, s, srcPitch, height, width, 0x0FFFu, sh);
      break;
    case kPixelOpAdd:
      WordsAdd(d, dstPitch, s, srcPitch, height, width, 0x0FFFu, sh);
      break;
    default:
      WordsFloatAverage(d, dstPitch, s, srcPitch, height, width, 0x0FFFu, sh, FloatAverage(n, 65535));
      break;
  }
  return 1;
}

int CopyTrimmedMono10ToRGB48(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                             int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op,
                             int32_t shift, int32_t nOrFactor) {
  switch (op) {
    case kPixelOpStore:
    case kPixelOpAdd:
    case kPixelOpSubtract:
    case kPixelOpMultiply:
    case kPixelOpAverage2:
    case kPixelOpAverage2Wide:
      break;
    case kPixelOpRunningAverage:
      if (shift != 0 || nOrFactor < 1) return 0;
      break;
    case kPixelOpRunningAverageShift:
      if (nOrFactor < 1) return 0;
      break;
    default:
      return 0;
  }
  if (Empty(width, height)) return 1;
  auto* d = static_cast<uint16_t*>(dst) + 3 * Index(dstX, dstY, dstPitch);
  const auto* s = static_cast<const uint16_t*>(src) + Index(srcX, srcY, srcPitch);
  const ptrdiff_t dp = 3 * static_cast<ptrdiff_t>(dstPitch);
  const GreyWide ten{0x03FFu, Shift(shift)};
  const GreyWide twelve{0x0FFFu, Shift(shift)};
  switch (op) {
    case kPixelOpStore:
      GreyToRgb48Store(d, dp, s, srcPitch, height, width, ten);
      break;
    case kPixelOpAdd:
      GreyToRgb48Add(d, dp, s, srcPitch, height, width, ten);
      break;
    case kPixelOpSubtract:
      GreyToRgb48Subtract(d, dp, s, srcPitch, height, width, ten);
      break;
    case kPixelOpMultiply:
      GreyToRgb48Multiply(d, dp, s, srcPitch, height, width, ten, ClampFactor(nOrFactor, 65535));
      break;
    case kPixelOpAverage2:
    case kPixelOpAverage2Wide:
      GreyToRgb48FloatAverage(d, dp, s, srcPitch, height, width, twelve, FloatAverage(2, 65535));
      break;
    default:  // 7 (shift 0) and 8
      GreyToRgb48FloatAverage(d, dp, s, srcPitch, height, width, twelve, FloatAverage(nOrFactor, 65535));
      break;
  }
  return 1;
}

int CopyTrimmedPacked30ToRGB48(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                               int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                               int32_t op, int32_t shift, int32_t nOrFactor) {
  switch (op) {
    case kPixelOpStore:
    case kPixelOpAdd:
    case kPixelOpSubtract:
    case kPixelOpMultiply:
    case kPixelOpAverage2:
    case kPixelOpAverage2Wide:
      break;
    case kPixelOpRunningAverage:
      if (shift != 0 || nOrFactor < 1) return 0;
      break;
    case kPixelOpRunningAverageShift:
      if (nOrFactor < 1) return 0;
      break;
    default:
      return 0;
  }
  if (Empty(width, height)) return 1;
  auto* d = static_cast<uint16_t*>(dst) + 3 * Index(dstX, dstY, dstPitch);
  const auto* s = static_cast<const uint32_t*>(src) + Index(srcX, srcY, srcPitch);
  const ptrdiff_t dp = 3 * static_cast<ptrdiff_t>(dstPitch);
  const PackedCut conv{Shift(shift)};
  switch (op) {
    case kPixelOpStore:
      PackedToRgb48Store(d, dp, s, srcPitch, height, width, conv);
      break;
    case kPixelOpAdd:
      PackedToRgb48Add(d, dp, s, srcPitch, height, width, conv);
      break;
    case kPixelOpSubtract:
      PackedToRgb48Subtract(d, dp, s, srcPitch, height, width, conv);
      break;
    case kPixelOpMultiply:
      PackedToRgb48Multiply(d, dp, s, srcPitch, height, width, conv, ClampFactor(nOrFactor, 65535));
      break;
    case kPixelOpAverage2:
    case kPixelOpAverage2Wide:
      PackedToRgb48FloatAverage(d, dp, s, srcPitch, height, width, conv, FloatAverage(2, 65535));
      break;
    case kPixelOpRunningAverage:
      PackedToRgb48FixedAverage(d, dp, s, srcPitch, height, width, PackedFixedAverage(nOrFactor));
      break;
    default:
      PackedToRgb48FloatAverage(d, dp, s, srcPitch, height, width, conv, FloatAverage(nOrFactor, 65535));
      break;
  }
  return 1;
}

int CopyTrimmedBGRA32(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                      int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t n) {
  switch (op) {
    case kPixelOpStore:
    case kPixelOpEnlarge2:
    case kPixelOpAdd:
    case kPixelOpSubtract:
    case kPixelOpAverage2:
      break;
    case kPixelOpRunningAverage:
      if (n < 1) return 0;
      break;
    default:
      return 0;
  }
  if (Empty(width, height)) return 1;
  auto* d = static_cast<uint32_t*>(dst) + Index(dstX, dstY, dstPitch);
  const auto* s = static_cast<const uint32_t*>(src) + Index(srcX, srcY, srcPitch);
  auto* db = reinterpret_cast<uint8_t*>(d);
  const auto* sb = reinterpret_cast<const uint8_t*>(s);
  const ptrdiff_t dpb = 4 * static_cast<ptrdiff_t>(dstPitch);
  const ptrdiff_t spb = 4 * static_cast<ptrdiff_t>(srcPitch);
  const int32_t bytes = 4 * width;
  switch (op) {
    case kPixelOpStore:
      CopyRows(db, dpb, sb, spb, height, static_cast<size_t>(bytes));
      break;
    case kPixelOpEnlarge2:
      Bgra32Enlarge(d, dstPitch, s, srcPitch, height, width);
      break;
    case kPixelOpAdd:
      BytesAdd(db, dpb, sb, spb, height, bytes);
      break;
    case kPixelOpSubtract:
      BytesSubtract(db, dpb, sb, spb, height, bytes);
      break;
    case kPixelOpAverage2:
      BytesAverageUp(db, dpb, sb, spb, height, bytes);
      break;
    default:
      Bgra32FixedAverage(d, dstPitch, s, srcPitch, height, width, FixedAverage(n));
      break;
  }
  return 1;
}

int CopyTrimmedBGRA32ToRGB24(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                             int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op,
                             int32_t nOrFactor) {
  switch (op) {
    case kPixelOpStore:
    case kPixelOpAdd:
    case kPixelOpSubtract:
    case kPixelOpAverage2:
    case kPixelOpMultiply:
      break;
    case kPixelOpRunningAverage:
      if (nOrFactor < 1) return 0;
      break;
    default:
      return 0;
  }
  if (Empty(width, height)) return 1;
  // Destination rows are padded to a multiple of 4 bytes.
  const ptrdiff_t dp = ((3 * static_cast<ptrdiff_t>(dstPitch) + 3) / 4) * 4;
  auto* d = static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(dstY) * dp + 3 * static_cast<ptrdiff_t>(dstX);
  const auto* s = static_cast<const uint8_t*>(src) + 4 * Index(srcX, srcY, srcPitch);
  const ptrdiff_t sp = 4 * static_cast<ptrdiff_t>(srcPitch);
  switch (op) {
    case kPixelOpStore:
      Bgra32ToRgb24Store(d, dp, s, sp, height, width);
      break;
    case kPixelOpAdd:
      Bgra32ToRgb24Add(d, dp, s, sp, height, width);
      break;
    case kPixelOpSubtract:
      Bgra32ToRgb24Subtract(d, dp, s, sp, height, width);
      break;
    case kPixelOpAverage2:
      Bgra32ToRgb24Average(d, dp, s, sp, height, width, FixedAverage(2));
      break;
    case kPixelOpMultiply:
      Bgra32ToRgb24Multiply(d, dp, s, sp, height, width, ClampFactor(nOrFactor, 255));
      break;
    default:
      Bgra32ToRgb24Average(d, dp, s, sp, height, width, FixedAverage(nOrFactor));
      break;
  }
  return 1;
}

int CopyTrimmedRGB24(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                     int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t n) {
  switch (op) {
    case kPixelOpStore:
    case kPixelOpAdd:
    case kPixelOpSubtract:
    case kPixelOpAverage2:
      break;
    case kPixelOpRunningAverage:
      if (n < 1) return 0;
      break;
    default:
      return 0;
  }
  if (Empty(width, height)) return 1;
  auto* d = static_cast<uint8_t*>(dst) + 3 * Index(dstX, dstY, dstPitch);
  const auto* s = static_cast<const uint8_t*>(src) + 3 * Index(srcX, srcY, srcPitch);
  const ptrdiff_t dp = 3 * static_cast<ptrdiff_t>(dstPitch);
  const ptrdiff_t sp = 3 * static_cast<ptrdiff_t>(srcPitch);
  const int32_t bytes = 3 * width;
  switch (op) {
    case kPixelOpStore:
      CopyRows(d, dp, s, sp, height, static_cast<size_t>(bytes));
      break;
    case kPixelOpAdd:
      BytesAdd(d, dp, s, sp, height, bytes);
      break;
    case kPixelOpSubtract:
      BytesSubtract(d, dp, s, sp, height, bytes);
      break;
    case kPixelOpAverage2:
      BytesAverageDown(d, dp, s, sp, height, bytes);
      break;
    default:
      BytesFloatAverage(d, dp, s, sp, height, bytes, FloatAverage(n, 255));
      break;
  }
  return 1;
}

int CopyTrimmedRGB48(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                     int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t shift,
                     int32_t n) {
  if (op != kPixelOpStore && op != kPixelOpAdd && op != kPixelOpRunningAverageShift) return 0;
  if (op == kPixelOpRunningAverageShift && n < 1) return 0;
  if (Empty(width, height)) return 1;
  auto* d = static_cast<uint16_t*>(dst) + 3 * Index(dstX, dstY, dstPitch);
  const auto* s = static_cast<const uint16_t*>(src) + 3 * Index(srcX, srcY, srcPitch);
  const ptrdiff_t dp = 3 * static_cast<ptrdiff_t>(dstPitch);
  const ptrdiff_t sp = 3 * static_cast<ptrdiff_t>(srcPitch);
  const int32_t samples = 3 * width;
  const Shift sh(shift);
  switch (op) {
    case kPixelOpStore:
      if (shift == 0) {
        CopyRows(d, 2 * dp, s, 2 * sp, height, 2 * static_cast<size_t>(samples));
      } else {
        WordsStore(d, dp, s, sp, height, samples, 0xFFFFu, sh);
      }
      break;
    case kPixelOpAdd:
      WordsAdd(d, dp, s, sp, height, samples, 0xFFFFu, sh);
      break;
    default:
      WordsFloatAverage(d, dp, s, sp, height, samples, 0xFFFFu, sh, FloatAverage(n, 65535));
      break;
  }
  return 1;
}
