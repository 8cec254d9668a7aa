// The trimmed copies: a rectangle of a source frame combined, sample by sample, with a rectangle
// of a destination image by an operation code.
//
// Each public routine checks its operation code and parameters, turns the rectangle into row
// pointers and row steps, and hands the rows to one kernel per operation. The kernels are plain
// loops over the samples of a row that the compiler vectorises; each is built for the baseline
// and for AVX2 (ZQ_PIXEL_CLONES). The running averages in 16-bit arithmetic and the limited
// products, compute bound there, run on the widest vectors instead (PixelPacking).
#include <cstring>
#include <initializer_list>

#include "driver/PixelRoutines.h"
#include "pixel/PixelKernels.h"
#include "pixel/PixelPacking.h"

namespace zq::driver::pixel {
namespace {

// --- Row walkers ------------------------------------------------------------------------------

// dst[i] = op(dst[i], src[i]) for `count` samples of each of `rows` rows.
template <typename D, typename S, typename Op>
ZQ_PIXEL_INLINE void Combine(D* dst, ptrdiff_t dstStep, const S* src, ptrdiff_t srcStep, int32_t rows, int32_t count,
                             Op op) {
  for (int32_t j = 0; j < rows; ++j, dst += dstStep, src += srcStep) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<D>(op(dst[i], src[i]));
  }
}

// Samples 0 to 2 of destination pixel i (three samples a pixel) combined with the three converted
// values of source pixel i: convert(values, first, count) writes the values of a run of source
// pixels, which are then combined sample by sample with the destination row.
constexpr int32_t kTripleRun = 256;

// CombineRunsToThree hands each run to combineRun(out, values, 3 count) whole.
template <typename S, typename Convert, typename CombineRun>
ZQ_PIXEL_INLINE void CombineRunsToThree(uint16_t* d, ptrdiff_t dstStep, const S* src, ptrdiff_t srcStep, int32_t rows,
                                        int32_t width, Convert convert, CombineRun combineRun) {
  uint32_t values[3 * kTripleRun];
  for (int32_t j = 0; j < rows; ++j, d += dstStep, src += srcStep) {
    for (int32_t first = 0; first < width; first += kTripleRun) {
      const int32_t count = width - first < kTripleRun ? width - first : kTripleRun;
      convert(values, src + first, count);
      combineRun(d + 3 * static_cast<ptrdiff_t>(first), values, 3 * count);
    }
  }
}

template <typename S, typename Convert, typename Op>
ZQ_PIXEL_INLINE void CombineToThree(uint16_t* d, ptrdiff_t dstStep, const S* src, ptrdiff_t srcStep, int32_t rows,
                                    int32_t width, Convert convert, Op op) {
  CombineRunsToThree(d, dstStep, src, srcStep, rows, width, convert,
                     [op](uint16_t* out, const uint32_t* values, int32_t n) ZQ_PIXEL_LAMBDA {
                       for (int32_t k = 0; k < n; ++k) out[k] = static_cast<uint16_t>(op(out[k], values[k]));
                     });
}

// Calls walk(op) with the integer or the literal form of the running average as op, chosen once
// per call so that each loop holds only one of them.
template <typename Walk>
ZQ_PIXEL_INLINE void WithAverage(const FloatAverage& avg, Walk walk) {
  if (avg.integer) {
    walk([avg](uint32_t a, uint32_t v) { return avg.Integer(a, v); });
  } else {
    walk([avg](uint32_t a, uint32_t v) { return avg.Literal(a, v); });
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
ZQ_PIXEL_CLONES void BytesSubtract(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows, int32_t n) {
  Combine(d, dp, s, sp, rows, n, [](uint32_t a, uint32_t b) { return SatSub(a, b); });
}
ZQ_PIXEL_CLONES void BytesAverageUp(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows, int32_t n) {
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
// The 16-bit forms run on the widest vectors the processor offers (PixelPacking).
void BytesFixedAverage16(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows, int32_t n,
                         FixedAverage16 avg) {
  for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) AverageBytesRow(d, s, n, false, avg);
}
// Bytes 0 to 2 of each 32-bit pixel; byte 3 keeps its value.
template <typename Avg>
ZQ_PIXEL_INLINE void Bgra32AverageOf(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int32_t rows,
                                     int32_t width, Avg avg) {
  for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) {
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t a = d[i];
      const uint32_t b = s[i];
      d[i] = (a & 0xFF000000u) | avg(a & 0xFFu, b & 0xFFu) | (avg((a >> 8) & 0xFFu, (b >> 8) & 0xFFu) << 8) |
             (avg((a >> 16) & 0xFFu, (b >> 16) & 0xFFu) << 16);
    }
  }
}
ZQ_PIXEL_CLONES void Bgra32FixedAverage(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int32_t rows,
                                        int32_t width, FixedAverage avg) {
  Bgra32AverageOf(d, dp, s, sp, rows, width, avg);
}
void Bgra32FixedAverage16(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int32_t rows, int32_t width,
                          FixedAverage16 avg) {
  for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) {
    AverageBytesRow(reinterpret_cast<uint8_t*>(d), reinterpret_cast<const uint8_t*>(s), 4 * width, true, avg);
  }
}
void BytesFloatAverage16(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows, int32_t n,
                         ByteFloatAverage16 avg) {
  for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) AverageBytesRow(d, s, n, avg);
}
ZQ_PIXEL_CLONES void BytesFloatAverage(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                       int32_t n, FloatAverage avg) {
  WithAverage(avg, [&](auto op) ZQ_PIXEL_LAMBDA { Combine(d, dp, s, sp, rows, n, op); });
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

void Bgra32ToRgb24Store(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows, int32_t width) {
  for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) PackBytes24(d, s, width);
}

// The combining operations: a run of source pixels is packed into RGB24 on the stack, then
// combined byte by byte with the destination row.
constexpr int32_t kPackRun = 256;

// Bgra32ToRgb24Runs hands each packed run to combineRun(out, packed, 3 count) whole.
template <typename CombineRun>
ZQ_PIXEL_INLINE void Bgra32ToRgb24Runs(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                       int32_t width, CombineRun combineRun) {
  uint8_t packed[3 * kPackRun];
  for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) {
    for (int32_t first = 0; first < width; first += kPackRun) {
      const int32_t count = width - first < kPackRun ? width - first : kPackRun;
      PackBytes24(packed, s + 4 * first, count);
      combineRun(d + 3 * first, packed, 3 * count);
    }
  }
}

template <typename Op>
ZQ_PIXEL_INLINE void Bgra32ToRgb24(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                   int32_t width, Op op) {
  Bgra32ToRgb24Runs(d, dp, s, sp, rows, width, [op](uint8_t* out, const uint8_t* packed, int32_t n) ZQ_PIXEL_LAMBDA {
    for (int32_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(op(out[k], packed[k]));
  });
}
ZQ_PIXEL_CLONES void Bgra32ToRgb24Add(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                      int32_t width) {
  Bgra32ToRgb24(d, dp, s, sp, rows, width, [](uint32_t a, uint32_t b) { return SatAdd(a, b, 255); });
}
ZQ_PIXEL_CLONES void Bgra32ToRgb24Subtract(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                           int32_t width) {
  Bgra32ToRgb24(d, dp, s, sp, rows, width, [](uint32_t a, uint32_t b) { return SatSub(a, b); });
}
ZQ_PIXEL_CLONES void Bgra32ToRgb24Average(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows,
                                          int32_t width, FixedAverage avg) {
  Bgra32ToRgb24(d, dp, s, sp, rows, width, avg);
}
void Bgra32ToRgb24Average16(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows, int32_t width,
                            FixedAverage16 avg) {
  Bgra32ToRgb24Runs(d, dp, s, sp, rows, width, [&avg](uint8_t* out, const uint8_t* packed, int32_t n) {
    AverageBytesRow(out, packed, n, false, avg);
  });
}
// factor in 0 to 255: the product of two bytes fits, and min(f v, 255) is exact for every factor.
void Bgra32ToRgb24Multiply(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t rows, int32_t width,
                           uint32_t factor) {
  Bgra32ToRgb24Runs(d, dp, s, sp, rows, width, [factor](uint8_t* out, const uint8_t* packed, int32_t n) {
    MultiplyBytesRow(out, packed, n, factor);
  });
}

// --- 16-bit kernels (16-bit grey and RGB48 treat every sample alone) -------------------------

// v = Cut(x & mask).
ZQ_PIXEL_CLONES void WordsStore(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int32_t rows, int32_t n,
                                uint32_t mask, Shift sh) {
  Combine(d, dp, s, sp, rows, n, [mask, sh](uint32_t, uint32_t x) { return sh.Cut(x & mask); });
}
ZQ_PIXEL_CLONES void WordsAdd(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int32_t rows, int32_t n,
                              uint32_t mask, Shift sh) {
  Combine(d, dp, s, sp, rows, n, [mask, sh](uint32_t a, uint32_t x) { return SatAdd(a, sh.Cut(x & mask), 65535); });
}
ZQ_PIXEL_CLONES void WordsFloatAverage(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int32_t rows,
                                       int32_t n, uint32_t mask, Shift sh, FloatAverage avg) {
  if (avg.integer) {
    // The widest vectors the processor offers (32-bit lanes: twice those of the AVX2 build).
    for (int32_t j = 0; j < rows; ++j, d += dp, s += sp) AverageGreyRow(d, s, n, mask, sh.left, sh.right, avg);
    return;
  }
  WithAverage(avg, [&](auto op) ZQ_PIXEL_LAMBDA {
    Combine(d, dp, s, sp, rows, n, [mask, sh, op](uint32_t a, uint32_t x) { return op(a, sh.Cut(x & mask)); });
  });
}

// --- Widenings into RGB48 ---------------------------------------------------------------------

// 16-bit grey: (x & mask) shifted, not cut; the same value for all three samples.
struct GreyWide {
  uint32_t mask;
  Shift sh;
  void operator()(uint32_t* out, const uint16_t* in, int32_t count) const {
    GreyToTriples(out, in, count, mask, sh.left, sh.right, false);
  }
};

// Packed 10-bit colour: component k shifted and cut to 16 bits into sample k.
struct PackedCut {
  Shift sh;
  void operator()(uint32_t* out, const uint32_t* in, int32_t count) const {
    PackedToTriples(out, in, count, sh.left, sh.right);
  }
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

// What a widening into RGB48 does with each converted sample v: the operation code (store, add,
// subtract, multiply or one of the float averages), the factor of a multiply and the average.
struct Rgb48Op {
  int32_t code;
  uint32_t factor;  // 0 to 65535
  FloatAverage avg;
};

// The one set of RGB48 operations for every source kind: conv gives the three converted samples of
// a source pixel. v is limited to 65535 before it is stored or multiplied (the product then fits
// and saturates as f v would).
template <typename S, typename Conv>
ZQ_PIXEL_INLINE void ToRgb48(uint16_t* d, ptrdiff_t dp, const S* s, ptrdiff_t sp, int32_t rows, int32_t width,
                             Conv conv, const Rgb48Op& op) {
  const auto walk = [&](auto combine) ZQ_PIXEL_LAMBDA { CombineToThree(d, dp, s, sp, rows, width, conv, combine); };
  switch (op.code) {
    case kPixelOpStore:
      walk([](uint32_t, uint32_t v) { return Min(v, 65535); });
      break;
    case kPixelOpAdd:
      walk([](uint32_t a, uint32_t v) { return SatAdd(a, v, 65535); });
      break;
    case kPixelOpSubtract:
      walk([](uint32_t a, uint32_t v) { return SatSub(a, v); });
      break;
    case kPixelOpMultiply:
      walk([factor = op.factor](uint32_t, uint32_t v) { return Min(factor * Min(v, 65535), 65535); });
      break;
    default:
      if (op.avg.integer) {
        CombineRunsToThree(d, dp, s, sp, rows, width, conv, [&op](uint16_t* out, const uint32_t* values, int32_t n) {
          AverageValuesRow(out, values, n, op.avg);
        });
      } else {
        WithAverage(op.avg, walk);
      }
      break;
  }
}

ZQ_PIXEL_CLONES void GreyToRgb48(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int32_t rows,
                                 int32_t width, GreyWide conv, const Rgb48Op& op) {
  ToRgb48(d, dp, s, sp, rows, width, conv, op);
}
ZQ_PIXEL_CLONES void PackedToRgb48(uint16_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int32_t rows,
                                   int32_t width, PackedCut conv, const Rgb48Op& op) {
  ToRgb48(d, dp, s, sp, rows, width, conv, op);
}
ZQ_PIXEL_CLONES void PackedToRgb48FixedAverage(uint16_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int32_t rows,
                                               int32_t width, PackedFixedAverage avg) {
  CombineToThree(d, dp, s, sp, rows, width, PackedCut{Shift(0)}, avg);
}

// --- Argument helpers -----------------------------------------------------------------------

uint32_t ClampFactor(int32_t f, uint32_t limit) {
  if (f <= 0) return 0;
  return static_cast<uint32_t>(f) < limit ? static_cast<uint32_t>(f) : limit;
}

bool Empty(int32_t width, int32_t height) { return width < 1 || height < 1; }

bool IsRunningAverage(int32_t op) { return op == kPixelOpRunningAverage || op == kPixelOpRunningAverageShift; }
bool IsAverage(int32_t op) { return op == kPixelOpAverage2 || op == kPixelOpAverage2Wide || IsRunningAverage(op); }

// The operation codes each routine takes, as sets (bit c for code c).
using OpSet = uint32_t;
constexpr OpSet OpsOf(std::initializer_list<int32_t> codes) {
  OpSet set = 0;
  for (const int32_t code : codes) set |= OpSet{1} << code;
  return set;
}
constexpr OpSet kBytesOps = OpsOf({kPixelOpStore, kPixelOpAdd, kPixelOpRunningAverage});
constexpr OpSet kWordsOps = OpsOf({kPixelOpStore, kPixelOpAdd, kPixelOpRunningAverageShift});  // Mono12, RGB48
constexpr OpSet kRgb48Ops = OpsOf({kPixelOpStore, kPixelOpAdd, kPixelOpSubtract, kPixelOpMultiply, kPixelOpAverage2,
                                   kPixelOpAverage2Wide, kPixelOpRunningAverage, kPixelOpRunningAverageShift});
constexpr OpSet kBgra32Ops =
    OpsOf({kPixelOpStore, kPixelOpEnlarge2, kPixelOpAdd, kPixelOpSubtract, kPixelOpAverage2, kPixelOpRunningAverage});
constexpr OpSet kBgra32ToRgb24Ops =
    OpsOf({kPixelOpStore, kPixelOpAdd, kPixelOpSubtract, kPixelOpAverage2, kPixelOpMultiply, kPixelOpRunningAverage});
constexpr OpSet kRgb24Ops =
    OpsOf({kPixelOpStore, kPixelOpAdd, kPixelOpSubtract, kPixelOpAverage2, kPixelOpRunningAverage});

// Whether a routine taking `ops` takes op with the count n: the running averages need n >= 1.
bool Accepts(OpSet ops, int32_t op, int32_t n) {
  if (op < 0 || op > 31 || (ops & (OpSet{1} << op)) == 0) return false;
  return !IsRunningAverage(op) || n >= 1;
}

// The widenings into RGB48 take the running average without shift only with shift 0.
bool Rgb48OpAccepted(int32_t op, int32_t shift, int32_t nOrFactor) {
  return Accepts(kRgb48Ops, op, nOrFactor) && (op != kPixelOpRunningAverage || shift == 0);
}

// The operation of an accepted RGB48 code: the pair averages are the float average of 2.
Rgb48Op Rgb48OpFor(int32_t op, int32_t nOrFactor) {
  return Rgb48Op{op, op == kPixelOpMultiply ? ClampFactor(nOrFactor, 65535) : 0u,
                 FloatAverage(IsRunningAverage(op) ? nOrFactor : 2, 65535)};
}

}  // namespace
}  // namespace zq::driver::pixel

using namespace zq::driver::pixel;

int CopyTrimmedBytes(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                     int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t n) {
  if (!Accepts(kBytesOps, op, n)) return 0;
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
      if (n <= FixedAverage16::kMaxCount) {
        BytesFixedAverage16(d, dstPitch, s, srcPitch, height, width, FixedAverage16(FixedAverage(n)));
      } else {
        BytesFixedAverage(d, dstPitch, s, srcPitch, height, width, FixedAverage(n));
      }
      break;
  }
  return 1;
}

int CopyTrimmedMono12(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                      int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t shift, int32_t n) {
  if (!Accepts(kWordsOps, op, n)) return 0;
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

int CopyTrimmedMono10ToRGB48(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                             int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t shift,
                             int32_t nOrFactor) {
  if (!Rgb48OpAccepted(op, shift, nOrFactor)) return 0;
  if (Empty(width, height)) return 1;
  auto* d = static_cast<uint16_t*>(dst) + 3 * Index(dstX, dstY, dstPitch);
  const auto* s = static_cast<const uint16_t*>(src) + Index(srcX, srcY, srcPitch);
  const ptrdiff_t dp = 3 * static_cast<ptrdiff_t>(dstPitch);
  // The averages take 12 bits of each sample, the other operations 10.
  const GreyWide conv{IsAverage(op) ? 0x0FFFu : 0x03FFu, Shift(shift)};
  if (op == kPixelOpStore) {
    for (int32_t j = 0; j < height; ++j)
      GreyToRgb48Row(d + j * dp, s + Index(0, j, srcPitch), width, conv.mask, conv.sh.left, conv.sh.right);
    return 1;
  }
  GreyToRgb48(d, dp, s, srcPitch, height, width, conv, Rgb48OpFor(op, nOrFactor));
  return 1;
}

int CopyTrimmedPacked30ToRGB48(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                               int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op,
                               int32_t shift, int32_t nOrFactor) {
  if (!Rgb48OpAccepted(op, shift, nOrFactor)) return 0;
  if (Empty(width, height)) return 1;
  auto* d = static_cast<uint16_t*>(dst) + 3 * Index(dstX, dstY, dstPitch);
  const auto* s = static_cast<const uint32_t*>(src) + Index(srcX, srcY, srcPitch);
  const ptrdiff_t dp = 3 * static_cast<ptrdiff_t>(dstPitch);
  if (op == kPixelOpStore) {
    const Shift sh(shift);
    for (int32_t j = 0; j < height; ++j)
      PackedToRgb48Row(d + j * dp, s + Index(0, j, srcPitch), width, sh.left, sh.right);
  } else if (op == kPixelOpRunningAverage) {
    PackedToRgb48FixedAverage(d, dp, s, srcPitch, height, width, PackedFixedAverage(nOrFactor));
  } else {
    PackedToRgb48(d, dp, s, srcPitch, height, width, PackedCut{Shift(shift)}, Rgb48OpFor(op, nOrFactor));
  }
  return 1;
}

int CopyTrimmedBGRA32(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                      int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t n) {
  if (!Accepts(kBgra32Ops, op, n)) return 0;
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
      if (n <= FixedAverage16::kMaxCount) {
        Bgra32FixedAverage16(d, dstPitch, s, srcPitch, height, width, FixedAverage16(FixedAverage(n)));
      } else {
        Bgra32FixedAverage(d, dstPitch, s, srcPitch, height, width, FixedAverage(n));
      }
      break;
  }
  return 1;
}

int CopyTrimmedBGRA32ToRGB24(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                             int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t nOrFactor) {
  if (!Accepts(kBgra32ToRgb24Ops, op, nOrFactor)) return 0;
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
      Bgra32ToRgb24Average16(d, dp, s, sp, height, width, FixedAverage16(FixedAverage(2)));
      break;
    case kPixelOpMultiply:
      Bgra32ToRgb24Multiply(d, dp, s, sp, height, width, ClampFactor(nOrFactor, 255));
      break;
    default:
      if (nOrFactor <= FixedAverage16::kMaxCount) {
        Bgra32ToRgb24Average16(d, dp, s, sp, height, width, FixedAverage16(FixedAverage(nOrFactor)));
      } else {
        Bgra32ToRgb24Average(d, dp, s, sp, height, width, FixedAverage(nOrFactor));
      }
      break;
  }
  return 1;
}

int CopyTrimmedRGB24(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                     int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t n) {
  if (!Accepts(kRgb24Ops, op, n)) return 0;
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
      if (n >= ByteFloatAverage16::kMinCount && n <= ByteFloatAverage16::kMaxCount) {
        BytesFloatAverage16(d, dp, s, sp, height, bytes, ByteFloatAverage16(n));
      } else {
        BytesFloatAverage(d, dp, s, sp, height, bytes, FloatAverage(n, 255));
      }
      break;
  }
  return 1;
}

int CopyTrimmedRGB48(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src, int32_t srcPitch,
                     int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op, int32_t shift, int32_t n) {
  if (!Accepts(kWordsOps, op, n)) return 0;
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
