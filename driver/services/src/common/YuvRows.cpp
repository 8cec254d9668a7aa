// The row kernels of the YUV conversion on whole Highway vectors of the target (16 to 64 pixels
// a step), one copy per instruction set Highway builds, chosen on the first call; the pixels that do not fill a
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

// A constant GCC cannot see through: it keeps one multiply instead of a chain of shifts and adds
// for each constant factor (GCC turns vector multiplies by constants into those).
template <class V>
HWY_INLINE V Opaque(V v) {
#if ZQ_YUV_VECTORS && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
  asm("" : "+v"(v.raw));
#endif
  return v;
}

// Y of a whole vector of pixels, from their de-interleaved B, G and R bytes. The even and odd
// pixels are taken as the low and high bytes of 16-bit lanes (77 R + 150 G + 29 B + 128 <=
// 65408: exact in 16 bits), and the Y bytes land back in place without any lane crossing.
template <class D8>
HWY_INLINE hn::Vec<D8> LumaVector(D8 d8, hn::Vec<D8> b, hn::Vec<D8> g, hn::Vec<D8> r) {
  const hn::Repartition<uint16_t, D8> d16;
  const auto low = hn::Set(d16, 0xFF);
  const auto r77 = Opaque(hn::Set(d16, 77)), g150 = Opaque(hn::Set(d16, 150)), b29 = Opaque(hn::Set(d16, 29));
  const auto sum = [&](auto bw, auto gw, auto rw) {
    return hn::Add(hn::Add(hn::Mul(rw, r77), hn::Mul(gw, g150)), hn::Add(hn::Mul(bw, b29), hn::Set(d16, 128)));
  };
  const auto bw = hn::BitCast(d16, b), gw = hn::BitCast(d16, g), rw = hn::BitCast(d16, r);
  const auto even = sum(hn::And(bw, low), hn::And(gw, low), hn::And(rw, low));
  const auto odd = sum(hn::ShiftRight<8>(bw), hn::ShiftRight<8>(gw), hn::ShiftRight<8>(rw));
  return hn::BitCast(d8, hn::Or(hn::ShiftRight<8>(even), hn::AndNot(low, odd)));
}

#undef ZQ_YUV_PERMUTES
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
#define ZQ_YUV_PERMUTES 1
// On AVX-512 the 64 pixels of a step (192 bytes, 96 16-bit lanes) are split by two-table
// permutations of 16-bit lanes: lane q of part c is lane 3 q + c of the row, which holds the
// bytes 6 q + 2 c and 6 q + 2 c + 1. Part 0 thus holds B and G of pixel 2 q, part 1 R of pixel
// 2 q and B of pixel 2 q + 1, part 2 G and R of pixel 2 q + 1: the even and odd pixels' channels
// come out as the low and high bytes of 16-bit lanes, already in the order the luma and the
// block sums want. The first permutation takes the lanes below 64 (from the first two vectors),
// the second keeps those and adds the rest from the third vector.
struct RowSplit {
  alignas(64) uint16_t first[3][32];
  alignas(64) uint16_t second[3][32];
};
constexpr RowSplit MakeRowSplit() {
  RowSplit split{};
  for (int c = 0; c < 3; ++c) {
    for (int q = 0; q < 32; ++q) {
      const int lane = 3 * q + c;
      split.first[c][q] = static_cast<uint16_t>(lane < 64 ? lane : 0);
      split.second[c][q] = static_cast<uint16_t>(lane < 64 ? q : 32 + lane - 64);
    }
  }
  return split;
}
constexpr RowSplit kRowSplit = MakeRowSplit();

// The six channel vectors (even and odd pixels' B, G, R in 16-bit lanes) of 64 pixels from bgr.
struct EvenOdd {
  hn::Vec512<uint16_t> be, ge, re, bo, go, ro;
};
HWY_INLINE EvenOdd SplitRow(const uint8_t* bgr) {
  const __m512i a = _mm512_loadu_si512(bgr);
  const __m512i b = _mm512_loadu_si512(bgr + 64);
  const __m512i c = _mm512_loadu_si512(bgr + 128);
  hn::Vec512<uint16_t> part[3];
  for (int k = 0; k < 3; ++k) {
    const __m512i low = _mm512_permutex2var_epi16(a, _mm512_load_si512(kRowSplit.first[k]), b);
    part[k] = hn::Vec512<uint16_t>{_mm512_permutex2var_epi16(low, _mm512_load_si512(kRowSplit.second[k]), c)};
  }
  const hn::Full512<uint16_t> d16;
  const auto low = hn::Set(d16, 0xFF);
  return {hn::And(part[0], low),      hn::ShiftRight<8>(part[0]), hn::And(part[1], low),
          hn::ShiftRight<8>(part[1]), hn::And(part[2], low),      hn::ShiftRight<8>(part[2])};
}

// The Y bytes of the 64 pixels in order: the even pixel's in the low byte of each 16-bit lane.
HWY_INLINE hn::Vec512<uint8_t> LumaEvenOdd(const EvenOdd& p) {
  const hn::Full512<uint16_t> d16;
  const auto r77 = Opaque(hn::Set(d16, 77)), g150 = Opaque(hn::Set(d16, 150)), b29 = Opaque(hn::Set(d16, 29));
  const auto sum = [&](auto bw, auto gw, auto rw) {
    return hn::Add(hn::Add(hn::Mul(rw, r77), hn::Mul(gw, g150)), hn::Add(hn::Mul(bw, b29), hn::Set(d16, 128)));
  };
  const auto even = sum(p.be, p.ge, p.re);
  const auto odd = sum(p.bo, p.go, p.ro);
  return hn::BitCast(hn::Full512<uint8_t>(), hn::Or(hn::ShiftRight<8>(even), hn::And(odd, hn::Set(d16, 0xFF00))));
}
#else
#define ZQ_YUV_PERMUTES 0
#endif

// Whole vectors of the target (up to 64 pixels a step on AVX-512), the same integer arithmetic.
void Luma16(const uint8_t* bgr, uint8_t* y, uint32_t n) {
  uint32_t i = 0;
#if ZQ_YUV_VECTORS
  const hn::ScalableTag<uint8_t> d8;
  const uint32_t step = static_cast<uint32_t>(hn::Lanes(d8));
  for (; i + step <= n; i += step) {
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, bgr + 3 * static_cast<size_t>(i), b, g, r);
    hn::StoreU(LumaVector(d8, b, g, r), d8, y + i);
  }
#endif
  for (; i < n; ++i) y[i] = Luma(bgr + 3 * static_cast<size_t>(i));
}

// Both rows of a block row in one pass (each pixel de-interleaved once): their Y, and the U and
// V of the full blocks. The block sums and the level in 16-bit lanes. With g = 4 g1 + g0 and r = 4 r1 + r0 (g0, r0 in
// 0..3), 128 b - 85 g - 43 r + 511 = 4 (32 b - 85 g1 - 43 r1) + t, t = 511 - 85 g0 - 43 r0 in
// 127..511, so its floor by 4 is 32 b - 85 g1 - 43 r1 + (t >> 2), which lies in -32640..32767 for
// block sums up to 1020: the level's floor by 1024 is that >> 8, exact in signed 16 bits. V is
// the same with (r, g, b) and (107, 21).
void PairRows16(const uint8_t* top, const uint8_t* bottom, uint8_t* yTop, uint8_t* yBottom, uint8_t* u, uint8_t* v,
                uint32_t width) {
  const uint32_t blocks = width / 2;
  uint32_t k = 0;
#if ZQ_YUV_VECTORS
  const hn::ScalableTag<uint8_t> d8;
  const hn::Half<decltype(d8)> d8h;
  const hn::Repartition<int16_t, decltype(d8)> d16;
  const hn::RebindToUnsigned<decltype(d16)> du16;
  const uint32_t step = static_cast<uint32_t>(hn::Lanes(d16));  // blocks a step
  // The sum of pixels 2k and 2k + 1 of a channel: at most 510.
  const auto pairs = [&](hn::Vec<decltype(d8)> x) {
    const auto w = hn::BitCast(du16, x);
    return hn::BitCast(d16, hn::Add(hn::And(w, hn::Set(du16, 0xFF)), hn::ShiftRight<8>(w)));
  };
  const auto level = [&](auto main, auto x1, auto x0, auto y1, auto y0, int16_t cx, int16_t cy) {
    const auto cxv = Opaque(hn::Set(d16, cx)), cyv = Opaque(hn::Set(d16, cy));
    const auto t = hn::Sub(hn::Sub(hn::Set(d16, 511), hn::Mul(x0, cxv)), hn::Mul(y0, cyv));
    const auto q =
        hn::Add(hn::Sub(hn::Sub(hn::ShiftLeft<5>(main), hn::Mul(x1, cxv)), hn::Mul(y1, cyv)), hn::ShiftRight<2>(t));
    return hn::DemoteTo(d8h, hn::Add(hn::ShiftRight<8>(q), hn::Set(d16, 128)));
  };
  const auto three = hn::Set(d16, 3);
  // The last step ends at the last full block and overlaps the one before (the overlapped
  // outputs are written again with the same values): only an odd last pixel is left.
  for (; k < blocks && blocks >= step; k += step) {
    if (k + step > blocks) k = blocks - step;
    const size_t at = 2 * static_cast<size_t>(k);
#if ZQ_YUV_PERMUTES
    (void)pairs;
    const EvenOdd p0 = SplitRow(top + 3 * at);
    const EvenOdd p1 = SplitRow(bottom + 3 * at);
    hn::StoreU(LumaEvenOdd(p0), d8, yTop + at);
    hn::StoreU(LumaEvenOdd(p1), d8, yBottom + at);
    const auto b = hn::BitCast(d16, hn::Add(hn::Add(p0.be, p0.bo), hn::Add(p1.be, p1.bo)));
    const auto g = hn::BitCast(d16, hn::Add(hn::Add(p0.ge, p0.go), hn::Add(p1.ge, p1.go)));
    const auto r = hn::BitCast(d16, hn::Add(hn::Add(p0.re, p0.ro), hn::Add(p1.re, p1.ro)));
#else
    hn::Vec<decltype(d8)> b0, g0, r0, b1, g1, r1;
    hn::LoadInterleaved3(d8, top + 3 * at, b0, g0, r0);
    hn::LoadInterleaved3(d8, bottom + 3 * at, b1, g1, r1);
    hn::StoreU(LumaVector(d8, b0, g0, r0), d8, yTop + at);
    hn::StoreU(LumaVector(d8, b1, g1, r1), d8, yBottom + at);
    const auto b = hn::Add(pairs(b0), pairs(b1));
    const auto g = hn::Add(pairs(g0), pairs(g1));
    const auto r = hn::Add(pairs(r0), pairs(r1));
#endif
    const auto bHigh = hn::ShiftRight<2>(b), gHigh = hn::ShiftRight<2>(g), rHigh = hn::ShiftRight<2>(r);
    const auto bLow = hn::And(b, three), gLow = hn::And(g, three), rLow = hn::And(r, three);
    hn::StoreU(level(b, gHigh, gLow, rHigh, rLow, 85, 43), d8h, u + k);
    hn::StoreU(level(r, gHigh, gLow, bHigh, bLow, 107, 21), d8h, v + k);
  }
#endif
  for (uint32_t i = 2 * k; i < width; ++i) {
    yTop[i] = Luma(top + 3 * static_cast<size_t>(i));
    yBottom[i] = Luma(bottom + 3 * static_cast<size_t>(i));
  }
  for (; k < blocks; ++k) Chroma(top + 6 * static_cast<size_t>(k), bottom + 6 * static_cast<size_t>(k), u + k, v + k);
}

}  // namespace HWY_NAMESPACE
}  // namespace zq::services
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zq::services {

HWY_EXPORT(Luma16);
HWY_EXPORT(PairRows16);

void LumaRow(const uint8_t* bgr, uint8_t* y, uint32_t n) { HWY_DYNAMIC_DISPATCH(Luma16)(bgr, y, n); }
void PairRows(const uint8_t* top, const uint8_t* bottom, uint8_t* yTop, uint8_t* yBottom, uint8_t* u, uint8_t* v,
              uint32_t width) {
  HWY_DYNAMIC_DISPATCH(PairRows16)(top, bottom, yTop, yBottom, u, v, width);
}

}  // namespace zq::services
#endif  // HWY_ONCE
