// Re-packing of pixel runs on Highway vectors of at most 256 bits (packed colour to RGB48 also on
// 512-bit permutations where AVX-512 is there), and the per-sample averages and
// products of the trimmed copies on the widest vectors (their lanes never mix), one copy per
// instruction set that Highway builds, chosen on the first call. Whatever does not fill a vector
// is done sample by sample with the same arithmetic.
//
// Thread-safe: pure functions.
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/PixelPacking.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel/PixelPacking.h"
#include "pixel/PixelKernels.h"

HWY_BEFORE_NAMESPACE();
namespace zq::driver::pixel {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The one-lane fallback target (processors without SSSE3) lacks the interleaving loads and
// stores: it works pixel by pixel.
#undef ZQ_PACKING_VECTORS
#if HWY_TARGET == HWY_SCALAR
#define ZQ_PACKING_VECTORS 0
#else
#define ZQ_PACKING_VECTORS 1
#endif

inline uint32_t GreyValue(uint32_t x, uint32_t mask, uint32_t left, uint32_t right, bool cut) {
  const uint32_t shifted = (x & mask) << left;
  return (cut ? shifted & 0xFFFFu : shifted) >> right;
}

void Bytes24(uint8_t* out, const uint8_t* in, int32_t count) {
  int32_t i = 0;
#if ZQ_PACKING_VECTORS
  const hn::CappedTag<uint8_t, 32> d;
  const auto N = static_cast<int32_t>(hn::Lanes(d));
  for (; i + N <= count; i += N) {
    hn::Vec<decltype(d)> b, g, r, a;
    hn::LoadInterleaved4(d, in + 4 * static_cast<size_t>(i), b, g, r, a);
    hn::StoreInterleaved3(b, g, r, d, out + 3 * static_cast<size_t>(i));
  }
#endif
  for (; i < count; ++i) std::memcpy(out + 3 * static_cast<size_t>(i), in + 4 * static_cast<size_t>(i), 3);
}

void Grey(uint32_t* out, const uint16_t* in, int32_t count, uint32_t mask, uint32_t left, uint32_t right, bool cut) {
  int32_t i = 0;
#if ZQ_PACKING_VECTORS
  const hn::CappedTag<uint32_t, 8> d;
  const hn::Rebind<uint16_t, decltype(d)> d16;
  const auto N = static_cast<int32_t>(hn::Lanes(d));
  const auto vMask = hn::Set(d, mask);
  const auto vCut = hn::Set(d, cut ? 0xFFFFu : 0xFFFFFFFFu);
  const int leftBits = static_cast<int>(left);
  const int rightBits = static_cast<int>(right);
  for (; i + N <= count; i += N) {
    const auto x = hn::PromoteTo(d, hn::LoadU(d16, in + i));
    const auto v = hn::ShiftRightSame(hn::And(hn::ShiftLeftSame(hn::And(x, vMask), leftBits), vCut), rightBits);
    hn::StoreInterleaved3(v, v, v, d, out + 3 * static_cast<size_t>(i));
  }
#endif
  for (; i < count; ++i) {
    const uint32_t v = GreyValue(in[i], mask, left, right, cut);
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
  }
}

void Packed(uint32_t* out, const uint32_t* in, int32_t count, uint32_t left, uint32_t right) {
  int32_t i = 0;
#if ZQ_PACKING_VECTORS
  const hn::CappedTag<uint32_t, 8> d;
  const auto N = static_cast<int32_t>(hn::Lanes(d));
  const auto ten = hn::Set(d, 0x3FFu);
  const auto sixteen = hn::Set(d, 0xFFFFu);
  const int leftBits = static_cast<int>(left);
  const int rightBits = static_cast<int>(right);
  const auto convert = [&](hn::Vec<decltype(d)> c) {
    return hn::ShiftRightSame(hn::And(hn::ShiftLeftSame(hn::And(c, ten), leftBits), sixteen), rightBits);
  };
  for (; i + N <= count; i += N) {
    const auto x = hn::LoadU(d, in + i);
    hn::StoreInterleaved3(convert(x), convert(hn::ShiftRight<10>(x)), convert(hn::ShiftRight<20>(x)), d,
                          out + 3 * static_cast<size_t>(i));
  }
#endif
  for (; i < count; ++i) {
    uint32_t x;
    std::memcpy(&x, in + i, 4);
    for (int k = 0; k < 3; ++k) out[3 * i + k] = GreyValue((x >> (10 * k)) & 0x3FFu, 0x3FFu, left, right, true);
  }
}

// Grey samples straight into RGB48 pixels: min(((x & mask) << left) >> right, 65535) three times
// a pixel, converted in 32-bit lanes and narrowed with saturation (the limit) before the 16-bit
// triples are interleaved: no run of 32-bit values in between.
void GreyStore(uint16_t* out, const uint16_t* in, int32_t count, uint32_t mask, uint32_t left, uint32_t right) {
  int32_t i = 0;
#if ZQ_PACKING_VECTORS
  const hn::CappedTag<uint32_t, 8> d;
  const hn::RebindToSigned<decltype(d)> di;
  const hn::Rebind<uint16_t, decltype(d)> d16;
  const auto N = static_cast<int32_t>(hn::Lanes(d));
  const auto vMask = hn::Set(d, mask);
  const auto limit = hn::Set(d, 0xFFFFu);
  const int leftBits = static_cast<int>(left);
  const int rightBits = static_cast<int>(right);
  for (; i + N <= count; i += N) {
    const auto x = hn::PromoteTo(d, hn::LoadU(d16, in + i));
    const auto v = hn::Min(hn::ShiftRightSame(hn::ShiftLeftSame(hn::And(x, vMask), leftBits), rightBits), limit);
    const auto w = hn::DemoteTo(d16, hn::BitCast(di, v));
    hn::StoreInterleaved3(w, w, w, d16, out + 3 * static_cast<size_t>(i));
  }
#endif
  for (; i < count; ++i) {
    const uint32_t v = Min(GreyValue(in[i], mask, left, right, false), 0xFFFFu);
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = static_cast<uint16_t>(v);
  }
}

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
// The RGB48 order of 16 pixels: output sample k (of 48) is component k % 3 of pixel k / 3, taken
// from a table of two vectors of 16-bit lanes: lanes 2p and 2p + 1 of the first hold components
// 0 and 1 of pixel p, lane 2p of the second (index 32 + 2p) component 2. The second half of the
// second row of indices is not used.
struct Rgb48Order {
  alignas(64) uint16_t index[2][32];
};
constexpr Rgb48Order MakeRgb48Order() {
  Rgb48Order order{};
  for (int k = 0; k < 48; ++k) {
    const int pixel = k / 3, component = k % 3;
    order.index[k / 32][k % 32] = static_cast<uint16_t>(component < 2 ? 2 * pixel + component : 32 + 2 * pixel);
  }
  return order;
}
constexpr Rgb48Order kRgb48Order = MakeRgb48Order();

// PackedStore's conversion 16 pixels a step on 512-bit vectors: the components are shifted in
// 16-bit lanes (the cut to 16 bits is the lane's width) and put in order by two two-table
// permutations of 16-bit lanes (48 samples: a whole vector and a half), with no 32-bit run in
// between.
void PackedStore512(uint16_t* out, const uint32_t* in, int32_t count, uint32_t left, uint32_t right, int32_t& i) {
  const hn::Full512<uint32_t> d32;
  const hn::Full512<uint16_t> d16;
  const hn::Full256<uint16_t> d16h;
  const auto ten = hn::Set(d32, 0x3FFu);
  const auto tenHigh = hn::Set(d32, 0x3FF0000u);
  const int leftBits = static_cast<int>(left);
  const int rightBits = static_cast<int>(right);
  const __m512i order0 = _mm512_load_si512(kRgb48Order.index[0]);
  const __m512i order1 = _mm512_load_si512(kRgb48Order.index[1]);
  for (; i + 16 <= count; i += 16) {
    const auto x = hn::LoadU(d32, in + i);
    const auto pair = hn::Or(hn::And(x, ten), hn::And(hn::ShiftLeft<6>(x), tenHigh));  // c0 | c1 << 16
    const auto third = hn::And(hn::ShiftRight<20>(x), ten);
    const auto a = hn::ShiftRightSame(hn::ShiftLeftSame(hn::BitCast(d16, pair), leftBits), rightBits);
    const auto b = hn::ShiftRightSame(hn::ShiftLeftSame(hn::BitCast(d16, third), leftBits), rightBits);
    uint16_t* to = out + 3 * static_cast<size_t>(i);
    hn::StoreU(hn::Vec512<uint16_t>{_mm512_permutex2var_epi16(a.raw, order0, b.raw)}, d16, to);
    const hn::Vec512<uint16_t> rest{_mm512_permutex2var_epi16(a.raw, order1, b.raw)};
    hn::StoreU(hn::LowerHalf(d16h, rest), d16h, to + 32);
  }
}
#endif

// Packed 10-bit colour straight into RGB48 pixels: component k, ((c << left) & 0xFFFF) >> right,
// into sample k.
void PackedStore(uint16_t* out, const uint32_t* in, int32_t count, uint32_t left, uint32_t right) {
  int32_t i = 0;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
  PackedStore512(out, in, count, left, right, i);
#endif
#if ZQ_PACKING_VECTORS
  const hn::CappedTag<uint32_t, 8> d;
  const hn::RebindToSigned<decltype(d)> di;
  const hn::Rebind<uint16_t, decltype(d)> d16;
  const auto N = static_cast<int32_t>(hn::Lanes(d));
  const auto ten = hn::Set(d, 0x3FFu);
  const auto sixteen = hn::Set(d, 0xFFFFu);
  const int leftBits = static_cast<int>(left);
  const int rightBits = static_cast<int>(right);
  const auto convert = [&](hn::Vec<decltype(d)> c) {
    const auto v = hn::ShiftRightSame(hn::And(hn::ShiftLeftSame(hn::And(c, ten), leftBits), sixteen), rightBits);
    return hn::DemoteTo(d16, hn::BitCast(di, v));
  };
  for (; i + N <= count; i += N) {
    const auto x = hn::LoadU(d, in + i);
    hn::StoreInterleaved3(convert(x), convert(hn::ShiftRight<10>(x)), convert(hn::ShiftRight<20>(x)), d16,
                          out + 3 * static_cast<size_t>(i));
  }
#endif
  for (; i < count; ++i) {
    uint32_t x;
    std::memcpy(&x, in + i, 4);
    for (int k = 0; k < 3; ++k) {
      out[3 * i + k] = static_cast<uint16_t>(GreyValue((x >> (10 * k)) & 0x3FFu, 0x3FFu, left, right, true));
    }
  }
}

// The integer form of the floating-point running average over 32-bit lanes of the widest vector
// (the lanes are independent: no block limit): value(i) gives the converted sample of lane i.
// Every step is the scalar form's, lane by lane, so each result is FloatAverage::Integer's.
template <class D, class Values>
void AverageRow(D d32, uint16_t* d, int32_t count, const FloatAverage& avg, Values value, int32_t& i) {
  const hn::Rebind<uint16_t, D> d16;
  const hn::RebindToSigned<D> di;
  const hn::Rebind<float, D> df;
  const auto N = static_cast<int32_t>(hn::Lanes(d32));
  const auto previous = hn::Set(di, static_cast<int32_t>(avg.previous));
  const auto sourceLimit = hn::Set(d32, avg.sourceLimit);
  const auto half = hn::Set(di, static_cast<int32_t>(avg.half));
  const auto count32 = hn::Set(di, static_cast<int32_t>(avg.count));
  const auto countLess1 = hn::Set(di, static_cast<int32_t>(avg.count) - 1);
  const auto limit = hn::Set(di, static_cast<int32_t>(avg.limit));
  const auto inverse = hn::Set(df, avg.inverse);
  for (; i + N <= count; i += N) {
    const auto a = hn::BitCast(di, hn::PromoteTo(d32, hn::LoadU(d16, d + i)));
    // y < 2^31 (see FloatAverage): signed lanes hold it.
    const auto y = hn::Add(hn::Add(hn::Mul(previous, a), hn::BitCast(di, hn::Min(value(i), sourceLimit))), half);
    auto q = hn::ConvertTo(di, hn::Mul(hn::ConvertTo(df, y), inverse));
    const auto r = hn::Sub(y, hn::Mul(q, count32));
    q = hn::Sub(q, hn::VecFromMask(di, hn::Gt(r, countLess1)));  // + 1 where r >= n
    q = hn::Add(q, hn::ShiftRight<31>(r));                       // - 1 where r < 0
    hn::StoreU(hn::DemoteTo(d16, hn::Min(q, limit)), d16, d + i);
  }
}

void AverageGrey(uint16_t* d, const uint16_t* s, int32_t count, uint32_t mask, uint32_t left, uint32_t right,
                 const FloatAverage& avg) {
  int32_t i = 0;
#if ZQ_PACKING_VECTORS
  const hn::ScalableTag<uint32_t> d32;
  const hn::Rebind<uint16_t, decltype(d32)> d16;
  const auto vMask = hn::Set(d32, mask);
  const auto sixteen = hn::Set(d32, 0xFFFFu);
  const int leftBits = static_cast<int>(left);
  const int rightBits = static_cast<int>(right);
  AverageRow(
      d32, d, count, avg,
      [&](int32_t at) {
        const auto x = hn::PromoteTo(d32, hn::LoadU(d16, s + at));
        return hn::ShiftRightSame(hn::And(hn::ShiftLeftSame(hn::And(x, vMask), leftBits), sixteen), rightBits);
      },
      i);
#endif
  for (; i < count; ++i) d[i] = static_cast<uint16_t>(avg.Integer(d[i], GreyValue(s[i], mask, left, right, true)));
}

void AverageValues(uint16_t* d, const uint32_t* v, int32_t count, const FloatAverage& avg) {
  int32_t i = 0;
#if ZQ_PACKING_VECTORS
  const hn::ScalableTag<uint32_t> d32;
  AverageRow(
      d32, d, count, avg, [&](int32_t at) { return hn::LoadU(d32, v + at); }, i);
#endif
  for (; i < count; ++i) d[i] = static_cast<uint16_t>(avg.Integer(d[i], v[i]));
}

// A byte operation over 16-bit lanes of the widest vector: op(a, v) for the byte a of the
// destination and v of the source, lane by lane with the scalar form's arithmetic (FixedAverage16,
// ByteFloatAverage16, the limited product), so each result is the scalar form's. With
// keepFourth, every fourth byte (3, 7, ... of the row) keeps its value.
template <class Op>
void ByteRow(uint8_t* d, const uint8_t* s, int32_t count, bool keepFourth, Op op) {
  int32_t i = 0;
#if ZQ_PACKING_VECTORS
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const auto N = static_cast<int32_t>(hn::Lanes(d16));
  // Lanes i with i % 4 == 3 (N is a multiple of 4, so the same in every step).
  const auto fourth = hn::Eq(hn::And(hn::Iota(d8, 0), hn::Set(d8, uint8_t{3})), hn::Set(d8, uint8_t{3}));
  const auto keep = keepFourth ? fourth : hn::FirstN(d8, 0);
  const auto ops = op.Vectors(d16);
  for (; i + N <= count; i += N) {
    const auto a8 = hn::LoadU(d8, d + i);
    const auto a = hn::PromoteTo(d16, a8);
    const auto v = hn::PromoteTo(d16, hn::LoadU(d8, s + i));
    const auto result = hn::DemoteTo(d8, hn::BitCast(hn::RebindToSigned<decltype(d16)>(), ops(a, v)));
    hn::StoreU(hn::IfThenElse(keep, a8, result), d8, d + i);
  }
#endif
  for (; i < count; ++i) {
    if (!keepFourth || (i & 3) != 3) d[i] = static_cast<uint8_t>(op.Scalar(d[i], s[i]));
  }
}

// FixedAverage16 on vectors: x = (n - 1) a + v, (high x + (low x >> 16) + 2) >> 2.
struct FixedBytes {
  FixedAverage16 avg;
  uint32_t Scalar(uint32_t a, uint32_t v) const { return avg(a, v); }
  template <class D>
  auto Vectors(D d16) const {
    const auto previous = hn::Set(d16, avg.previous);
    const auto high = hn::Set(d16, avg.high);
    const auto low = hn::Set(d16, avg.low);
    const auto two = hn::Set(d16, uint16_t{2});
    return [=](hn::Vec<D> a, hn::Vec<D> v) {
      const auto x = hn::Add(hn::Mul(previous, a), v);
      const auto h = hn::Add(hn::Mul(high, x), hn::MulHigh(low, x));
      return hn::ShiftRight<2>(hn::Add(h, two));
    };
  }
};

// ByteFloatAverage16 on vectors: u = v + bias - a, q = (u M) >> 16 corrected by the remainder,
// a + q - K. The remainder is below 2 n < 2^15: a signed compare takes it.
struct FloatBytes {
  ByteFloatAverage16 avg;
  uint32_t Scalar(uint32_t a, uint32_t v) const { return avg(a, v); }
  template <class D>
  auto Vectors(D d16) const {
    const hn::RebindToSigned<D> di;
    const auto count = hn::Set(d16, avg.count);
    const auto countLess1 = hn::Set(di, static_cast<int16_t>(avg.count - 1));
    const auto inverse = hn::Set(d16, avg.inverse);
    const auto bias = hn::Set(d16, avg.bias);
    const auto multiple = hn::Set(d16, avg.multiple);
    return [=](hn::Vec<D> a, hn::Vec<D> v) {
      const auto u = hn::Sub(hn::Add(v, bias), a);
      auto q = hn::MulHigh(u, inverse);
      const auto r = hn::BitCast(di, hn::Sub(u, hn::Mul(q, count)));
      q = hn::Sub(q, hn::BitCast(d16, hn::VecFromMask(di, hn::Gt(r, countLess1))));
      return hn::Sub(hn::Add(a, q), multiple);
    };
  }
};

// min(f v, 255) for a factor f in 0 to 255 (the product fits 16 bits).
struct LimitedProduct {
  uint16_t factor;
  uint32_t Scalar(uint32_t, uint32_t v) const { return Min(factor * v, 255); }
  template <class D>
  auto Vectors(D d16) const {
    const auto f = hn::Set(d16, factor);
    const auto most = hn::Set(d16, uint16_t{255});
    return [=](hn::Vec<D>, hn::Vec<D> v) { return hn::Min(hn::Mul(f, v), most); };
  }
};

void AverageBytesFixed(uint8_t* d, const uint8_t* s, int32_t count, bool keepFourth, const FixedAverage16& avg) {
  ByteRow(d, s, count, keepFourth, FixedBytes{avg});
}
void AverageBytesFloat(uint8_t* d, const uint8_t* s, int32_t count, const ByteFloatAverage16& avg) {
  ByteRow(d, s, count, false, FloatBytes{avg});
}
void MultiplyBytes(uint8_t* d, const uint8_t* s, int32_t count, uint32_t factor) {
  ByteRow(d, s, count, false, LimitedProduct{static_cast<uint16_t>(factor)});
}

}  // namespace HWY_NAMESPACE
}  // namespace zq::driver::pixel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zq::driver::pixel {

HWY_EXPORT(Bytes24);
HWY_EXPORT(Grey);
HWY_EXPORT(Packed);
HWY_EXPORT(GreyStore);
HWY_EXPORT(PackedStore);
HWY_EXPORT(AverageGrey);
HWY_EXPORT(AverageValues);
HWY_EXPORT(AverageBytesFixed);
HWY_EXPORT(AverageBytesFloat);
HWY_EXPORT(MultiplyBytes);

void PackBytes24(uint8_t* out, const uint8_t* in, int32_t count) { HWY_DYNAMIC_DISPATCH(Bytes24)(out, in, count); }
void GreyToTriples(uint32_t* out, const uint16_t* in, int32_t count, uint32_t mask, uint32_t left, uint32_t right,
                   bool cut) {
  HWY_DYNAMIC_DISPATCH(Grey)(out, in, count, mask, left, right, cut);
}
void PackedToTriples(uint32_t* out, const uint32_t* in, int32_t count, uint32_t left, uint32_t right) {
  HWY_DYNAMIC_DISPATCH(Packed)(out, in, count, left, right);
}
void GreyToRgb48Row(uint16_t* out, const uint16_t* in, int32_t count, uint32_t mask, uint32_t left, uint32_t right) {
  HWY_DYNAMIC_DISPATCH(GreyStore)(out, in, count, mask, left, right);
}
void PackedToRgb48Row(uint16_t* out, const uint32_t* in, int32_t count, uint32_t left, uint32_t right) {
  HWY_DYNAMIC_DISPATCH(PackedStore)(out, in, count, left, right);
}
void AverageGreyRow(uint16_t* d, const uint16_t* s, int32_t count, uint32_t mask, uint32_t left, uint32_t right,
                    const FloatAverage& avg) {
  HWY_DYNAMIC_DISPATCH(AverageGrey)(d, s, count, mask, left, right, avg);
}
void AverageValuesRow(uint16_t* d, const uint32_t* values, int32_t count, const FloatAverage& avg) {
  HWY_DYNAMIC_DISPATCH(AverageValues)(d, values, count, avg);
}
void AverageBytesRow(uint8_t* d, const uint8_t* s, int32_t count, bool keepFourth, const FixedAverage16& avg) {
  HWY_DYNAMIC_DISPATCH(AverageBytesFixed)(d, s, count, keepFourth, avg);
}
void AverageBytesRow(uint8_t* d, const uint8_t* s, int32_t count, const ByteFloatAverage16& avg) {
  HWY_DYNAMIC_DISPATCH(AverageBytesFloat)(d, s, count, avg);
}
void MultiplyBytesRow(uint8_t* d, const uint8_t* s, int32_t count, uint32_t factor) {
  HWY_DYNAMIC_DISPATCH(MultiplyBytes)(d, s, count, factor);
}

}  // namespace zq::driver::pixel
#endif  // HWY_ONCE
