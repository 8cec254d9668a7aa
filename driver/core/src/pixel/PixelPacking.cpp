// Re-packing of pixel runs on Highway vectors of at most 256 bits, one copy per instruction set
// that Highway builds, chosen on the first call. Whatever does not fill a vector is moved pixel by
// pixel with the same arithmetic.
//
// Thread-safe: pure functions.
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/PixelPacking.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel/PixelPacking.h"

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

}  // namespace HWY_NAMESPACE
}  // namespace zq::driver::pixel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zq::driver::pixel {

HWY_EXPORT(Bytes24);
HWY_EXPORT(Grey);
HWY_EXPORT(Packed);

void PackBytes24(uint8_t* out, const uint8_t* in, int32_t count) { HWY_DYNAMIC_DISPATCH(Bytes24)(out, in, count); }
void GreyToTriples(uint32_t* out, const uint16_t* in, int32_t count, uint32_t mask, uint32_t left, uint32_t right,
                   bool cut) {
  HWY_DYNAMIC_DISPATCH(Grey)(out, in, count, mask, left, right, cut);
}
void PackedToTriples(uint32_t* out, const uint32_t* in, int32_t count, uint32_t left, uint32_t right) {
  HWY_DYNAMIC_DISPATCH(Packed)(out, in, count, left, right);
}

}  // namespace zq::driver::pixel
#endif  // HWY_ONCE
