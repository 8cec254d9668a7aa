// The row kernels of the YUV conversion on 128-bit Highway vectors (16 pixels a step), one copy
// per instruction set Highway builds, chosen on the first call; the pixels that do not fill a
// step, and processors without SSSE3, take the same arithmetic one pixel at a time.
//
// Threads: free functions without state; any thread.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "common/YuvRows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "common/YuvRows.h"

HWY_BEFORE_NAMESPACE();
namespace zq::services {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#undef ZQ_YUV_VECTORS
#if HWY_TARGET == HWY_SCALAR
#define ZQ_YUV_VECTORS 0
#else
#define ZQ_YUV_VECTORS 1
#endif

inline uint8_t Luma(const uint8_t* p) { return static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8); }

inline void Chroma(const uint8_t* p, const uint8_t* q, uint8_t* u, uint8_t* v) {
  const int32_t b = p[0] + p[3] + q[0] + q[3];
  const int32_t g = p[1] + p[4] + q[1] + q[4];
  const int32_t r = p[2] + p[5] + q[2] + q[5];
  *u = static_cast<uint8_t>(((128 * b - 85 * g - 43 * r + 511) >> 10) + 128);
  *v = static_cast<uint8_t>(((128 * r - 107 * g - 21 * b + 511) >> 10) + 128);
}

void Luma16(const uint8_t* bgr, uint8_t* y, uint32_t n) {
  uint32_t i = 0;
#if ZQ_YUV_VECTORS
  const hn::FixedTag<uint8_t, 16> d8;
  const hn::FixedTag<uint8_t, 8> d8h;
  const hn::FixedTag<uint16_t, 8> d16;
  const hn::FixedTag<int16_t, 8> di16;
  // 77 R + 150 G + 29 B + 128 <= 65408: exact in 16 bits.
  const auto luma = [&](auto b, auto g, auto r) {
    const auto sum = hn::Add(hn::Add(hn::Mul(r, hn::Set(d16, 77)), hn::Mul(g, hn::Set(d16, 150))),
                             hn::Add(hn::Mul(b, hn::Set(d16, 29)), hn::Set(d16, 128)));
    return hn::DemoteTo(d8h, hn::BitCast(di16, hn::ShiftRight<8>(sum)));
  };
  for (; i + 16 <= n; i += 16) {
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, bgr + 3 * static_cast<size_t>(i), b, g, r);
    const auto lo = luma(hn::PromoteTo(d16, hn::LowerHalf(d8h, b)), hn::PromoteTo(d16, hn::LowerHalf(d8h, g)),
                         hn::PromoteTo(d16, hn::LowerHalf(d8h, r)));
    const auto hi = luma(hn::PromoteTo(d16, hn::UpperHalf(d8h, b)), hn::PromoteTo(d16, hn::UpperHalf(d8h, g)),
                         hn::PromoteTo(d16, hn::UpperHalf(d8h, r)));
    hn::StoreU(hn::Combine(d8, hi, lo), d8, y + i);
  }
#endif
  for (; i < n; ++i) y[i] = Luma(bgr + 3 * static_cast<size_t>(i));
}

void Chroma16(const uint8_t* top, const uint8_t* bottom, uint8_t* u, uint8_t* v, uint32_t blocks) {
  uint32_t k = 0;
#if ZQ_YUV_VECTORS
  const hn::FixedTag<uint8_t, 16> d8;
  const hn::FixedTag<uint16_t, 8> d16;
  const hn::FixedTag<int16_t, 4> di16h;
  const hn::FixedTag<int16_t, 8> di16;
  const hn::FixedTag<int32_t, 4> d32;
  const hn::FixedTag<uint8_t, 4> d8q;
  // The sum of pixels 2k and 2k + 1 of a channel: at most 510 in 16 bits.
  const auto pairs = [&](hn::Vec<decltype(d8)> x) {
    const auto w = hn::BitCast(d16, x);
    return hn::Add(hn::And(w, hn::Set(d16, 0xFF)), hn::ShiftRight<8>(w));
  };
  // (c0 x0 + c1 x1 + c2 x2 + 511) >> 10, plus 128, as bytes (between 0 and 255 by construction).
  const auto level = [&](auto x0, auto x1, auto x2, int32_t c0, int32_t c1, int32_t c2) {
    const auto sum = hn::Add(hn::Add(hn::Mul(x0, hn::Set(d32, c0)), hn::Mul(x1, hn::Set(d32, c1))),
                             hn::Add(hn::Mul(x2, hn::Set(d32, c2)), hn::Set(d32, 511)));
    return hn::DemoteTo(d8q, hn::Add(hn::ShiftRight<10>(sum), hn::Set(d32, 128)));
  };
  const auto wide = [&](auto x, bool upper) {
    const auto s = hn::BitCast(di16, x);
    return hn::PromoteTo(d32, upper ? hn::UpperHalf(di16h, s) : hn::LowerHalf(di16h, s));
  };
  for (; k + 8 <= blocks; k += 8) {
    hn::Vec<decltype(d8)> b0, g0, r0, b1, g1, r1;
    hn::LoadInterleaved3(d8, top + 6 * static_cast<size_t>(k), b0, g0, r0);
    hn::LoadInterleaved3(d8, bottom + 6 * static_cast<size_t>(k), b1, g1, r1);
    const auto b = hn::Add(pairs(b0), pairs(b1));
    const auto g = hn::Add(pairs(g0), pairs(g1));
    const auto r = hn::Add(pairs(r0), pairs(r1));
    for (const bool upper : {false, true}) {
      const auto bw = wide(b, upper);
      const auto gw = wide(g, upper);
      const auto rw = wide(r, upper);
      const size_t at = k + (upper ? 4 : 0);
      hn::StoreU(level(bw, gw, rw, 128, -85, -43), d8q, u + at);
      hn::StoreU(level(rw, gw, bw, 128, -107, -21), d8q, v + at);
    }
  }
#endif
  for (; k < blocks; ++k) Chroma(top + 6 * static_cast<size_t>(k), bottom + 6 * static_cast<size_t>(k), u + k, v + k);
}

}  // namespace HWY_NAMESPACE
}  // namespace zq::services
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zq::services {

HWY_EXPORT(Luma16);
HWY_EXPORT(Chroma16);

void LumaRow(const uint8_t* bgr, uint8_t* y, uint32_t n) { HWY_DYNAMIC_DISPATCH(Luma16)(bgr, y, n); }
void ChromaRows(const uint8_t* top, const uint8_t* bottom, uint8_t* u, uint8_t* v, uint32_t blocks) {
  HWY_DYNAMIC_DISPATCH(Chroma16)(top, bottom, u, v, blocks);
}

}  // namespace zq::services
#endif  // HWY_ONCE
