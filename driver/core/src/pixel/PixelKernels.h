#pragma once
// Building blocks of the pixel routines: the per-sample arithmetic written so that the compiler
// vectorises the loops that use it, and the attribute that builds each hot loop twice, for the
// baseline instruction set and for AVX2, chosen once when the library loads.
//
// Thread-safe: constants and pure functions.
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__)) && !defined(ZQ_PIXEL_NO_CLONES)
#define ZQ_PIXEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZQ_PIXEL_CLONES
#endif

#define ZQ_PIXEL_INLINE inline __attribute__((always_inline))
// For a lambda that walks the rows: inlined into the multiversioned kernel that calls it, so that
// its loops are built for the kernel's instruction set too.
#define ZQ_PIXEL_LAMBDA __attribute__((always_inline))

namespace zq::driver::pixel {

ZQ_PIXEL_INLINE uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }
// d + v limited to `limit`, for d <= limit (written so that it becomes a packed min and add).
ZQ_PIXEL_INLINE uint32_t SatAdd(uint32_t d, uint32_t v, uint32_t limit) { return d + Min(v, limit - d); }
// d - v, 0 when v > d.
ZQ_PIXEL_INLINE uint32_t SatSub(uint32_t d, uint32_t v) { return d - Min(d, v); }

// Row-address arithmetic in pointer-sized integers, so that large frames never overflow.
ZQ_PIXEL_INLINE ptrdiff_t Index(int32_t x, int32_t y, int32_t pitch) { return static_cast<ptrdiff_t>(y) * pitch + x; }

// The shift of a converted sample: left by s (0 to 16; 16 or more empties a 16-bit value) or,
// for a negative s, right by -s (up to 16).
struct Shift {
  uint32_t left;
  uint32_t right;
  explicit Shift(int32_t s)
      : left(s > 0 ? (s > 16 ? 16u : static_cast<uint32_t>(s)) : 0u),
        right(s < 0 ? (s < -16 ? 16u : static_cast<uint32_t>(-static_cast<int64_t>(s))) : 0u) {}
  // The shifted value, not cut (at most 2^16 times the sample).
  ZQ_PIXEL_INLINE uint32_t Wide(uint32_t x) const { return (x << left) >> right; }
  // The shifted value cut to its low 16 bits.
  ZQ_PIXEL_INLINE uint32_t Cut(uint32_t x) const { return ((x << left) & 0xFFFFu) >> right; }
};

// Running average in fixed point (byte results): w = 262144 / n, new value
// (w ((n - 1) d + v) + 131072) >> 18, which never exceeds 255 for byte inputs. n >= 1.
struct FixedAverage {
  uint32_t weight;
  uint32_t previous;  // n - 1
  explicit FixedAverage(int32_t n)
      : weight(262144u / static_cast<uint32_t>(n)), previous(static_cast<uint32_t>(n) - 1u) {}
  ZQ_PIXEL_INLINE uint32_t operator()(uint32_t d, uint32_t v) const {
    return (weight * (previous * d + v) + 131072u) >> 18;
  }
};

// The same running average in 16-bit arithmetic, which packs twice as many samples a vector, for
// 1 <= n <= kMaxCount: x = (n - 1) d + v < 2^16, and with w = 2^16 high + low,
// floor(w x / 2^16) = high x + floor(low x / 2^16) <= 1020; the result is that plus 2, shifted
// right by 2 (adding 2^17 before the shift by 18 never carries past what the low 16 bits held).
struct FixedAverage16 {
  static constexpr int32_t kMaxCount = 257;
  uint16_t previous;  // n - 1
  uint16_t high;      // w >> 16
  uint16_t low;       // w & 0xFFFF
  explicit FixedAverage16(const FixedAverage& avg)
      : previous(static_cast<uint16_t>(avg.previous)),
        high(static_cast<uint16_t>(avg.weight >> 16)),
        low(static_cast<uint16_t>(avg.weight & 0xFFFFu)) {}
  ZQ_PIXEL_INLINE uint32_t operator()(uint32_t d, uint32_t v) const {
    const auto x = static_cast<uint16_t>(previous * static_cast<uint16_t>(d) + static_cast<uint16_t>(v));
    const auto h = static_cast<uint16_t>(high * x + static_cast<uint16_t>((static_cast<uint32_t>(low) * x) >> 16));
    return static_cast<uint16_t>(h + 2u) >> 2;
  }
};

// The floating-point running average of byte samples (limit 255) in 16-bit arithmetic, for
// 2 <= n <= 16383. With y = (n - 1) d + v + floor(n / 2), floor(y / n) = d + floor(t / n) for
// t = v - d + floor(n / 2) >= -255; with K = ceil(255 / n), u = t + K n is at least 0 and below
// 2^16, and floor(u / n) is found from the 16-bit reciprocal M = floor(2^16 / n): floor(u M / 2^16)
// is that quotient or one less, which the remainder corrects. The result never exceeds 255.
struct ByteFloatAverage16 {
  static constexpr int32_t kMinCount = 2;
  static constexpr int32_t kMaxCount = 16383;
  uint16_t count;     // n
  uint16_t inverse;   // M
  uint16_t bias;      // K n + floor(n / 2)
  uint16_t multiple;  // K
  explicit ByteFloatAverage16(int32_t n)
      : count(static_cast<uint16_t>(n)),
        inverse(static_cast<uint16_t>(65536 / n)),
        bias(static_cast<uint16_t>((254 / n + 1) * n + n / 2)),
        multiple(static_cast<uint16_t>(254 / n + 1)) {}
  ZQ_PIXEL_INLINE uint32_t operator()(uint32_t d, uint32_t v) const {
    const auto u = static_cast<uint16_t>(static_cast<uint16_t>(v) + bias - static_cast<uint16_t>(d));
    auto q = static_cast<uint16_t>((static_cast<uint32_t>(u) * inverse) >> 16);
    const auto r = static_cast<uint16_t>(u - q * count);
    q = static_cast<uint16_t>(q + (r >= count ? 1 : 0));
    return static_cast<uint16_t>(static_cast<uint16_t>(d) + q - multiple);
  }
};

// Running average in floating point: ((n - 1) d + v) / n in double precision, plus 0.5, truncated
// and limited to L (`limit`). n >= 1; d <= 65535.
//
// The definition's result is floor((2((n - 1) d + v) + n) / 2n) = floor(y / n) with
// y = (n - 1) d + v + floor(n / 2), exactly, whenever 4((n - 1) d + v) + n < 2^53. For n up to
// 16383 (every count a caller uses) that quotient is taken without a division: v is first limited
// to (L + 1) n, which changes no result (from there on the quotient exceeds L anyway) and keeps y
// below 2^31 and y / n below 2^17; the single-precision product y x (1 / n) is then within 1/32 of
// y / n, so its truncation is the quotient or one off, and the remainder y - q n (exact in 32-bit
// integers) corrects it. Larger counts take the definition literally.
struct FloatAverage {
  float inverse;         // 1 / n
  uint32_t count;        // n
  uint32_t previous;     // n - 1
  uint32_t half;         // floor(n / 2)
  uint32_t sourceLimit;  // (L + 1) n
  uint32_t limit;        // L
  double previousD;
  double countD;
  double limitD;
  bool integer;
  FloatAverage(int32_t n, uint32_t limitValue)
      : inverse(1.0f / static_cast<float>(n)),
        count(static_cast<uint32_t>(n)),
        previous(static_cast<uint32_t>(n) - 1u),
        half(static_cast<uint32_t>(n) / 2u),
        sourceLimit(n <= 16383 ? (limitValue + 1u) * static_cast<uint32_t>(n) : 0),
        limit(limitValue),
        previousD(static_cast<double>(n) - 1.0),
        countD(static_cast<double>(n)),
        limitD(static_cast<double>(limitValue)),
        integer(n <= 16383) {}
  ZQ_PIXEL_INLINE uint32_t Integer(uint32_t d, uint32_t v) const {
    const uint32_t y = previous * d + Min(v, sourceLimit) + half;
    int32_t q = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(y)) * inverse);
    const auto r = static_cast<int32_t>(y - static_cast<uint32_t>(q) * count);
    q += (r >= static_cast<int32_t>(count) ? 1 : 0) - (r < 0 ? 1 : 0);
    return Min(static_cast<uint32_t>(q), limit);
  }
  ZQ_PIXEL_INLINE uint32_t Literal(uint32_t d, uint32_t v) const {
    double q = (previousD * static_cast<double>(d) + static_cast<double>(v)) / countD + 0.5;
    q = q < limitD ? q : limitD;
    return static_cast<uint32_t>(q);
  }
};

}  // namespace zq::driver::pixel
