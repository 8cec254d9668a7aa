// The YCbCr run kernel on whole Highway vectors of the target (4 to 16 groups a step), one copy
// per instruction set Highway builds, chosen on the first call; the groups that do not fill a
// step, and processors without SSSE3, take the same arithmetic one group at a time.
//
// The chroma terms are the class's table entries computed in 32-bit lanes: B term (cb x 227) >> 7,
// R term (cr x 359) >> 8, G term (cr x 1463 + cb x 705) >> 11, arithmetic shifts of the signed
// chroma bytes; each result limited to 0 to 255, which is what the clamp table gives.
//
// Threads: free functions without state; any thread.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "patterns/YCbCrRuns.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "patterns/YCbCrRuns.h"

HWY_BEFORE_NAMESPACE();
namespace zq::board {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#undef ZQ_YCBCR_VECTORS
#if HWY_TARGET == HWY_SCALAR
#define ZQ_YCBCR_VECTORS 0
#else
#define ZQ_YCBCR_VECTORS 1
#endif

inline uint8_t Limit(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Group k of the run: its two pixels, at positions first and second of out.
inline void DecodeGroup(const uint8_t* groups, const uint8_t* fourth, uint8_t* out, size_t k, size_t first,
                        size_t second) {
  const uint8_t* group = groups + 4 * k;
  const int32_t cb = static_cast<int8_t>(group[1]);
  const int32_t cr = static_cast<int8_t>(group[3]);
  const int32_t blue = (cb * 227) >> 7;
  const int32_t red = (cr * 359) >> 8;
  const int32_t green = (cr * 1463 + cb * 705) >> 11;
  const int32_t luma[2] = {group[0], group[2]};
  const uint8_t alpha[2] = {fourth[8 * k + 3], fourth[8 * k + 7]};
  const size_t at[2] = {first, second};
  for (int p = 0; p < 2; ++p) {
    uint8_t* pixel = out + 4 * at[p];
    pixel[0] = Limit(luma[p] + blue);
    pixel[1] = Limit(luma[p] - green);
    pixel[2] = Limit(luma[p] + red);
    pixel[3] = alpha[p];
  }
}

void Run(const uint8_t* groups, const uint8_t* fourth, uint8_t* out, size_t count, bool mirrored) {
  const size_t last = 2 * count - 1;  // the last pixel position
  size_t k = count;
#if ZQ_YCBCR_VECTORS
  const hn::ScalableTag<int32_t> di;
  const hn::RebindToUnsigned<decltype(di)> du;
  const hn::Repartition<uint8_t, decltype(du)> d8;
  const size_t step = hn::Lanes(di);
  const size_t vectorGroups = count - count % step;
#else
  const size_t vectorGroups = 0;
#endif
  // The groups beyond the last whole vector first (the highest ones), from the last down.
  while (k > vectorGroups) {
    --k;
    const size_t p = 2 * k;
    DecodeGroup(groups, fourth, out, k, mirrored ? last - p : p, mirrored ? last - p - 1 : p + 1);
  }
#if ZQ_YCBCR_VECTORS
  const auto byteMask = hn::Set(di, 0xFF);
  const auto blueFactor = hn::Set(di, 227), redFactor = hn::Set(di, 359);
  const auto greenRed = hn::Set(di, 1463), greenBlue = hn::Set(di, 705);
  const auto zero = hn::Zero(di), most = hn::Set(di, 255);
  const auto fourthByte = hn::Set(du, 0xFF000000u);
  const auto limit = [&](hn::Vec<decltype(di)> v) { return hn::Min(hn::Max(v, zero), most); };
  const auto pixels = [&](hn::Vec<decltype(di)> y, hn::Vec<decltype(di)> blue, hn::Vec<decltype(di)> green,
                          hn::Vec<decltype(di)> red, hn::Vec<decltype(du)> alpha) {
    const auto b = limit(hn::Add(y, blue));
    const auto g = limit(hn::Sub(y, green));
    const auto r = limit(hn::Add(y, red));
    const auto bgr = hn::Or(b, hn::Or(hn::ShiftLeft<8>(g), hn::ShiftLeft<16>(r)));
    return hn::Or(hn::BitCast(du, bgr), hn::And(alpha, fourthByte));
  };
  while (k > 0) {
    k -= step;
    // Everything this step reads is loaded before its pixels are stored (in place they overlap).
    const auto group = hn::BitCast(di, hn::LoadU(d8, groups + 4 * k));
    hn::Vec<decltype(du)> alpha0, alpha1;
    hn::LoadInterleaved2(du, reinterpret_cast<const uint32_t*>(fourth + 8 * k), alpha0, alpha1);
    const auto y0 = hn::And(group, byteMask);
    const auto y1 = hn::And(hn::ShiftRight<16>(group), byteMask);
    const auto cb = hn::ShiftRight<24>(hn::ShiftLeft<16>(group));
    const auto cr = hn::ShiftRight<24>(group);
    const auto blue = hn::ShiftRight<7>(hn::Mul(cb, blueFactor));
    const auto red = hn::ShiftRight<8>(hn::Mul(cr, redFactor));
    const auto green = hn::ShiftRight<11>(hn::Add(hn::Mul(cr, greenRed), hn::Mul(cb, greenBlue)));
    const auto pixel0 = pixels(y0, blue, green, red, alpha0);
    const auto pixel1 = pixels(y1, blue, green, red, alpha1);
    if (mirrored) {
      auto* at = reinterpret_cast<uint32_t*>(out + 4 * (last + 1 - 2 * (k + step)));
      hn::StoreInterleaved2(hn::Reverse(du, pixel1), hn::Reverse(du, pixel0), du, at);
    } else {
      hn::StoreInterleaved2(pixel0, pixel1, du, reinterpret_cast<uint32_t*>(out + 8 * k));
    }
  }
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace zq::board
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zq::board {

HWY_EXPORT(Run);

void DecodeYCbCrRun(const uint8_t* groups, const uint8_t* fourth, uint8_t* out, size_t count, bool mirrored) {
  if (count == 0) return;
  HWY_DYNAMIC_DISPATCH(Run)(groups, fourth, out, count, mirrored);
}

}  // namespace zq::board
#endif  // HWY_ONCE
