// The eight-colour engine's pixel kernels, one copy per instruction set that Highway builds (see
// ChromaKernels.h).
//
// Lane by lane they follow the scalar steps exactly:
// - the arctangent's two reciprocal readings are one gather of R[i] | R[i + 1] << 16, and its two
//   forms (den >= 2^s, and the scaled small one) are one formula, g = (n * r) >> (s + 6), with
//   n and r chosen per lane;
// - the octant is picked by selections: e = f (or 90 - f measured from the Cb axis), then mirrored
//   by the signs of Cr and Cb;
// - rounding half away from zero is (x + 2^(k-1) - [x < 0]) >> k;
// - the products fit 32 bits: |W| * Q <= 128 * (16384 + 177), so |W * roundShift(Q * Cb, 7)| stays
//   below 2^29 for |Cb| <= 16127, and the rotation's sums below 2^30 (the engine tests check the
//   bounds against 64-bit arithmetic over every span).
//
// Threads: each call writes only its own pixels (entries).
#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ChromaKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "AdjustTables.h"
#include "ChromaKernels.h"

#ifndef CORVALE_CHROMA_KERNELS_ONCE
#define CORVALE_CHROMA_KERNELS_ONCE
namespace corvale {
namespace {

// R[i] in the low and R[i + 1] in the high half (R[64] taken as 0): both readings of the
// arctangent's interpolation in one gather.
struct ReciprocalPairs {
  int32_t pairs[kReciprocalQ12Size];
  ReciprocalPairs() {
    for (int i = 0; i < kReciprocalQ12Size; ++i) {
      const int32_t next = i + 1 < kReciprocalQ12Size ? kReciprocalQ12[i + 1] : 0;
      pairs[i] = kReciprocalQ12[i] | (next << 16);
    }
  }
};

const int32_t* ReciprocalPairTable() {
  static const ReciprocalPairs table;
  return table.pairs;
}

}  // namespace
}  // namespace corvale
#endif

HWY_BEFORE_NAMESPACE();
namespace corvale {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<int16_t>;
using DU16 = hn::ScalableTag<uint16_t>;
using D32 = hn::ScalableTag<int32_t>;
using DH16 = hn::Half<D16>;
using DHU16 = hn::Half<DU16>;
using V32 = hn::Vec<D32>;
using V16 = hn::Vec<D16>;

// x / 2^k rounded half away from zero.
template <int k>
HWY_INLINE V32 RoundShift(V32 x) {
  const D32 d;
  return hn::ShiftRight<k>(hn::Add(hn::Add(x, hn::Set(d, 1 << (k - 1))), hn::ShiftRight<31>(x)));
}

// table[index] for a table of 64 entries and indices 0 ... 63: with AVX-512, two two-register
// permutes and a blend (the whole table sits in four registers); elsewhere a gather.
HWY_INLINE V32 Lookup64(const int32_t* table, V32 index) {
#if HWY_TARGET <= HWY_AVX3
  const __m512i low = _mm512_permutex2var_epi32(_mm512_loadu_si512(table), index.raw, _mm512_loadu_si512(table + 16));
  const __m512i high =
      _mm512_permutex2var_epi32(_mm512_loadu_si512(table + 32), index.raw, _mm512_loadu_si512(table + 48));
  const __mmask16 upper = _mm512_test_epi32_mask(index.raw, _mm512_set1_epi32(32));
  return V32{_mm512_mask_blend_epi32(upper, low, high)};
#else
  return hn::GatherIndex(D32(), table, index);
#endif
}

// The hue degree 0 ... 359 of each (cb, cr) lane; magnitudes within ChromaLimit(bits).
template <int kBits>
HWY_INLINE V32 HueDegree(V32 cb, V32 cr, const int32_t* reciprocalPairs) {
  constexpr int s = kBits - 6;
  constexpr int u = kBits - 12;  // the small form's scaling
  const D32 d;
  const V32 zero = hn::Zero(d);
  const V32 a = hn::Abs(cb);
  const V32 c = hn::Abs(cr);
  const V32 num = hn::Min(a, c);
  const V32 den = hn::Max(a, c);
  // Measured from the Cb axis when |Cb| > |Cr|, and on the Cb axis itself (Cr = 0, also 0, 0).
  const auto fromCbAxis = hn::Or(hn::Gt(a, c), hn::Eq(c, zero));
  const auto large = hn::Gt(den, hn::Set(d, (1 << s) - 1));
  V32 denSmall, numSmall;
  if constexpr (u >= 0) {
    denSmall = hn::ShiftRight<u>(den);
    numSmall = hn::ShiftRight<u>(num);
  } else {
    denSmall = hn::ShiftLeft<-u>(den);
    numSmall = hn::ShiftLeft<-u>(num);
  }
  // Large: r interpolates R at den / 2^s, g = (num * r) >> (s + 6). Small: r = R[den'] and
  // g = (R[den'] * num') >> 6 = ((num' << s) * r) >> (s + 6).
  const V32 index = hn::IfThenElse(large, hn::ShiftRight<s>(den), denSmall);
  const V32 frac = hn::IfThenElseZero(large, hn::And(den, hn::Set(d, (1 << s) - 1)));
  const V32 pair = Lookup64(reciprocalPairs, index);
  const V32 lowR = hn::And(pair, hn::Set(d, 0xFFFF));
  const V32 highR = hn::ShiftRight<16>(pair);
  const V32 blended = hn::Add(hn::Mul(lowR, hn::Sub(hn::Set(d, 1 << s), frac)), hn::Mul(highR, frac));
  const V32 r = hn::ShiftRight<s>(hn::Add(blended, hn::Set(d, 1 << (s - 1))));
  const V32 n = hn::IfThenElse(large, num, hn::ShiftLeft<s>(numSmall));
  V32 g = hn::ShiftRight<s + 6>(hn::Mul(n, r));
  if constexpr (u > 0) {
    // A scaled denominator of 0 reads as the full 64 (a pair on an axis has num = 0 and keeps 0).
    const auto empty = hn::And(hn::Not(large), hn::And(hn::Eq(denSmall, zero), hn::Gt(num, zero)));
    g = hn::IfThenElse(empty, hn::Set(d, 64), g);
  }
  // A[63] = A[64] = 45: the first 64 entries cover every g.
  g = hn::Min(g, hn::Set(d, 63));
  const V32 f = Lookup64(kArctanDegree, g);
  const V32 e = hn::IfThenElse(fromCbAxis, hn::Sub(hn::Set(d, 90), f), f);
  const V32 mirroredCr = hn::IfThenElse(hn::Lt(cr, zero), hn::Sub(hn::Set(d, 180), e), e);
  const V32 degree = hn::IfThenElse(hn::Lt(cb, zero), hn::Sub(hn::Set(d, 360), mirroredCr), mirroredCr);
  return hn::IfThenElse(hn::Eq(degree, hn::Set(d, 360)), zero, degree);
}

// The two packed factors of each lane's degree: with AVX-512 two 64-bit gathers of both at once,
// split into the even and odd halves; elsewhere one 32-bit gather of each.
HWY_INLINE void GatherFactors(const DegreeFactors& factors, V32 degree, V32* saturation, V32* rotation) {
#if HWY_TARGET <= HWY_AVX3
  const __m512i low = _mm512_i32gather_epi64(_mm512_castsi512_si256(degree.raw), factors.entries, 8);
  const __m512i high = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(degree.raw, 1), factors.entries, 8);
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  *saturation = V32{_mm512_permutex2var_epi32(low, even, high)};
  *rotation = V32{_mm512_permutex2var_epi32(low, odd, high)};
#else
  const D32 d;
  const V32 index = hn::Add(degree, degree);
  *saturation = hn::GatherIndex(d, factors.entries, index);
  *rotation = hn::GatherIndex(d, factors.entries + 1, index);
#endif
}

// Saturation, rotation and clamping of one vector of pairs.
template <int kBits>
HWY_INLINE void AdjustChroma(const DegreeFactors& factors, const int32_t* reciprocalPairs, V32& cb, V32& cr) {
  const D32 d;
  const V32 degree = HueDegree<kBits>(cb, cr, reciprocalPairs);
  V32 saturation, rotation;
  GatherFactors(factors, degree, &saturation, &rotation);
  const V32 q = hn::And(saturation, hn::Set(d, 0x3FFF));
  const V32 w = hn::ShiftRight<14>(saturation);
  if constexpr (kBits == 8) {
    const V32 m = hn::Mul(w, q);
    cb = hn::Add(cb, RoundShift<21>(hn::Mul(m, cb)));
    cr = hn::Add(cr, RoundShift<21>(hn::Mul(m, cr)));
  } else {
    cb = hn::Add(cb, RoundShift<14>(hn::Mul(w, RoundShift<7>(hn::Mul(q, cb)))));
    cr = hn::Add(cr, RoundShift<14>(hn::Mul(w, RoundShift<7>(hn::Mul(q, cr)))));
  }
  const V32 cosine = hn::And(rotation, hn::Set(d, 0xFFFF));
  const V32 sine = hn::ShiftRight<16>(rotation);
  const V32 turnedCb = RoundShift<14>(hn::Add(hn::Mul(cosine, cb), hn::Mul(sine, cr)));
  const V32 turnedCr = RoundShift<14>(hn::Sub(hn::Mul(cosine, cr), hn::Mul(sine, cb)));
  constexpr int32_t lo = -(1 << (kBits - 1));
  constexpr int32_t hi = (1 << (kBits - 1)) - 1;
  cb = hn::Min(hn::Max(turnedCb, hn::Set(d, lo)), hn::Set(d, hi));
  cr = hn::Min(hn::Max(turnedCr, hn::Set(d, lo)), hn::Set(d, hi));
}

#if HWY_TARGET == HWY_SCALAR

// One lane: pixel by pixel.
template <int kBits>
HWY_INLINE void AdjustPixels(const DegreeFactors& factors, const int32_t* reciprocalPairs, const int16_t* in,
                             int16_t* out, int64_t begin, int64_t end) {
  const D32 d;
  for (int64_t p = begin; p < end; ++p) {
    int32_t cb = in[3 * p + 1];
    int32_t cr = in[3 * p + 2];
    if constexpr (kBits == 8) {
      cb = static_cast<int8_t>(cb & 0xFF);
      cr = static_cast<int8_t>(cr & 0xFF);
    } else {
      constexpr int32_t limit = 63 * (1 << (kBits - 6)) - 1;
      cb = std::clamp(cb, -limit, limit);
      cr = std::clamp(cr, -limit, limit);
    }
    V32 cbv = hn::Set(d, cb);
    V32 crv = hn::Set(d, cr);
    AdjustChroma<kBits>(factors, reciprocalPairs, cbv, crv);
    out[3 * p] = in[3 * p];
    out[3 * p + 1] = static_cast<int16_t>(hn::GetLane(cbv));
    out[3 * p + 2] = static_cast<int16_t>(hn::GetLane(crv));
  }
}

HWY_NOINLINE void LookupPixels8Impl(const uint32_t* table, const int16_t* in, int16_t* out, int64_t begin,
                                    int64_t end) {
  for (int64_t p = begin; p < end; ++p) {
    const uint32_t entry = table[((in[3 * p + 1] ^ 0x80) & 0xFF) << 8 | ((in[3 * p + 2] ^ 0x80) & 0xFF)];
    out[3 * p] = in[3 * p];
    out[3 * p + 1] = static_cast<int16_t>(entry & 0xFFFF);
    out[3 * p + 2] = static_cast<int16_t>(entry >> 16);
  }
}

#else

// One vector of 16-bit chroma samples: widened, adjusted, narrowed.
template <int kBits>
HWY_INLINE V16 AdjustHalves(const DegreeFactors& factors, const int32_t* reciprocalPairs, V16 cb16, V16 cr16,
                            V16* crOut) {
  const D16 d16;
  const DH16 dh;
  const D32 d32;
  V32 cbLow = hn::PromoteTo(d32, hn::LowerHalf(dh, cb16));
  V32 crLow = hn::PromoteTo(d32, hn::LowerHalf(dh, cr16));
  V32 cbHigh = hn::PromoteTo(d32, hn::UpperHalf(dh, cb16));
  V32 crHigh = hn::PromoteTo(d32, hn::UpperHalf(dh, cr16));
  AdjustChroma<kBits>(factors, reciprocalPairs, cbLow, crLow);
  AdjustChroma<kBits>(factors, reciprocalPairs, cbHigh, crHigh);
  *crOut = hn::Combine(d16, hn::DemoteTo(dh, crHigh), hn::DemoteTo(dh, crLow));
  return hn::Combine(d16, hn::DemoteTo(dh, cbHigh), hn::DemoteTo(dh, cbLow));
}

// Runs body(in, out) over whole vectors of pixels, and once more over a zero-padded copy of the
// last partial vector.
template <class Body>
HWY_INLINE void ForPixelVectors(const int16_t* in, int16_t* out, int64_t begin, int64_t end, Body body) {
  const D16 d16;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d16));
  int64_t p = begin;
  for (; p + lanes <= end; p += lanes) body(in + 3 * p, out + 3 * p);
  if (p < end) {
    HWY_ALIGN int16_t source[3 * hn::MaxLanes(d16)] = {};
    HWY_ALIGN int16_t target[3 * hn::MaxLanes(d16)];
    const size_t bytes = static_cast<size_t>(end - p) * 3 * sizeof(int16_t);
    std::memcpy(source, in + 3 * p, bytes);
    body(source, target);
    std::memcpy(out + 3 * p, target, bytes);
  }
}

template <int kBits>
HWY_INLINE void AdjustPixels(const DegreeFactors& factors, const int32_t* reciprocalPairs, const int16_t* in,
                             int16_t* out, int64_t begin, int64_t end) {
  const D16 d16;
  ForPixelVectors(in, out, begin, end, [&](const int16_t* source, int16_t* target) {
    V16 y, cb, cr;
    hn::LoadInterleaved3(d16, source, y, cb, cr);
    if constexpr (kBits == 8) {
      // The low byte of each sample, as a signed byte.
      cb = hn::ShiftRight<8>(hn::ShiftLeft<8>(cb));
      cr = hn::ShiftRight<8>(hn::ShiftLeft<8>(cr));
    } else {
      // What the arctangent's table covers; the 14-bit range passes unchanged.
      constexpr int16_t limit = static_cast<int16_t>(63 * (1 << (kBits - 6)) - 1);
      cb = hn::Min(hn::Max(cb, hn::Set(d16, static_cast<int16_t>(-limit))), hn::Set(d16, limit));
      cr = hn::Min(hn::Max(cr, hn::Set(d16, static_cast<int16_t>(-limit))), hn::Set(d16, limit));
    }
    V16 crAdjusted;
    const V16 cbAdjusted = AdjustHalves<kBits>(factors, reciprocalPairs, cb, cr, &crAdjusted);
    hn::StoreInterleaved3(y, cbAdjusted, crAdjusted, d16, target);
  });
}

HWY_NOINLINE void LookupPixels8Impl(const uint32_t* table, const int16_t* in, int16_t* out, int64_t begin,
                                    int64_t end) {
  const D16 d16;
  const DU16 du16;
  const DH16 dh;
  const DHU16 dhu;
  const D32 d32;
  const hn::RebindToUnsigned<D32> du32;
  const auto* entries = reinterpret_cast<const int32_t*>(table);
  ForPixelVectors(in, out, begin, end, [&](const int16_t* source, int16_t* target) {
    V16 y, cb, cr;
    hn::LoadInterleaved3(d16, source, y, cb, cr);
    // (Cb + 128) * 256 + (Cr + 128) of the low bytes.
    const auto flip = hn::Set(du16, 0x80);
    const auto cbByte = hn::And(hn::Xor(hn::BitCast(du16, cb), flip), hn::Set(du16, 0xFF));
    const auto crByte = hn::And(hn::Xor(hn::BitCast(du16, cr), flip), hn::Set(du16, 0xFF));
    const auto index = hn::Or(hn::ShiftLeft<8>(cbByte), crByte);
    const V32 low = hn::GatherIndex(d32, entries, hn::BitCast(d32, hn::PromoteTo(du32, hn::LowerHalf(dhu, index))));
    const V32 high = hn::GatherIndex(d32, entries, hn::BitCast(d32, hn::PromoteTo(du32, hn::UpperHalf(dhu, index))));
    const V16 cbAdjusted = hn::Combine(d16, hn::DemoteTo(dh, hn::ShiftRight<16>(hn::ShiftLeft<16>(high))),
                                       hn::DemoteTo(dh, hn::ShiftRight<16>(hn::ShiftLeft<16>(low))));
    const V16 crAdjusted =
        hn::Combine(d16, hn::DemoteTo(dh, hn::ShiftRight<16>(high)), hn::DemoteTo(dh, hn::ShiftRight<16>(low)));
    hn::StoreInterleaved3(y, cbAdjusted, crAdjusted, d16, target);
  });
}

#endif  // HWY_TARGET == HWY_SCALAR

HWY_NOINLINE void AdjustPixels14Impl(const DegreeFactors& factors, const int32_t* reciprocalPairs, const int16_t* in,
                                     int16_t* out, int64_t begin, int64_t end) {
  AdjustPixels<14>(factors, reciprocalPairs, in, out, begin, end);
}

HWY_NOINLINE void AdjustPixels8Impl(const DegreeFactors& factors, const int32_t* reciprocalPairs, const int16_t* in,
                                    int16_t* out, int64_t begin, int64_t end) {
  AdjustPixels<8>(factors, reciprocalPairs, in, out, begin, end);
}

HWY_NOINLINE void FillChromaTable8Impl(const DegreeFactors& factors, const int32_t* reciprocalPairs, uint32_t* table,
                                       int32_t begin, int32_t end) {
  const D32 d;
  const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
  for (int32_t i = begin; i < end; i += lanes) {
    const V32 index = hn::Iota(d, i);
    V32 cb = hn::Sub(hn::ShiftRight<8>(index), hn::Set(d, 128));
    V32 cr = hn::Sub(hn::And(index, hn::Set(d, 0xFF)), hn::Set(d, 128));
    AdjustChroma<8>(factors, reciprocalPairs, cb, cr);
    const V32 packed = hn::Or(hn::And(cb, hn::Set(d, 0xFFFF)), hn::ShiftLeft<16>(cr));
    hn::StoreU(packed, d, reinterpret_cast<int32_t*>(table + i));
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace corvale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace corvale {

HWY_EXPORT(AdjustPixels14Impl);
HWY_EXPORT(AdjustPixels8Impl);
HWY_EXPORT(FillChromaTable8Impl);
HWY_EXPORT(LookupPixels8Impl);

void AdjustPixels14(const DegreeFactors& factors, const int16_t* in, int16_t* out, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(AdjustPixels14Impl)(factors, ReciprocalPairTable(), in, out, begin, end);
}

void AdjustPixels8(const DegreeFactors& factors, const int16_t* in, int16_t* out, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(AdjustPixels8Impl)(factors, ReciprocalPairTable(), in, out, begin, end);
}

void FillChromaTable8(const DegreeFactors& factors, uint32_t* table, int32_t begin, int32_t end) {
  HWY_DYNAMIC_DISPATCH(FillChromaTable8Impl)(factors, ReciprocalPairTable(), table, begin, end);
}

void LookupPixels8(const uint32_t* table, const int16_t* in, int16_t* out, int64_t begin, int64_t end) {
  HWY_DYNAMIC_DISPATCH(LookupPixels8Impl)(table, in, out, begin, end);
}

}  // namespace corvale
#endif  // HWY_ONCE
