// The row kernels of the combinations, one copy per instruction set that Highway builds, chosen
// on the first call (see CombineRows.h). Full vectors in the middle of a row, the same
// arithmetic one sample at a time at its ends.
//
// Threads: each call writes the target samples of its row only.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "CombineRows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "CombineRows.h"
#include "Shift3CCDImageCombine.h"

HWY_BEFORE_NAMESPACE();
namespace tindrel {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void InterleaveRow3Impl(const uint16_t* const (&sources)[3], size_t count, uint16_t* target) {
  const hn::ScalableTag<uint16_t> d;
  const size_t lanes = hn::Lanes(d);
  const uint16_t* s0 = sources[0];
  const uint16_t* s1 = sources[1];
  const uint16_t* s2 = sources[2];
  size_t c = 0;
  const auto one = [&](size_t at) {
    target[3 * at] = s0[at];
    target[3 * at + 1] = s1[at];
    target[3 * at + 2] = s2[at];
  };
  // The rows go straight to memory (streaming stores) from the first column triple whose target
  // starts a vector: a result row is written once and not read again here.
  const uintptr_t vectorBytes = lanes * sizeof(uint16_t);
  while (c < count && c < vectorBytes && reinterpret_cast<uintptr_t>(target + 3 * c) % vectorBytes != 0) one(c++);
  if (reinterpret_cast<uintptr_t>(target + 3 * c) % vectorBytes == 0) {
    HWY_ALIGN uint16_t staged[3 * hn::MaxLanes(d)];
    for (; c + lanes <= count; c += lanes) {
      hn::StoreInterleaved3(hn::LoadU(d, s0 + c), hn::LoadU(d, s1 + c), hn::LoadU(d, s2 + c), d, staged);
      uint16_t* to = target + 3 * c;
      hn::Stream(hn::Load(d, staged), d, to);
      hn::Stream(hn::Load(d, staged + lanes), d, to + lanes);
      hn::Stream(hn::Load(d, staged + 2 * lanes), d, to + 2 * lanes);
    }
    hwy::FlushStream();
  }
  for (; c + lanes <= count; c += lanes) {
    hn::StoreInterleaved3(hn::LoadU(d, s0 + c), hn::LoadU(d, s1 + c), hn::LoadU(d, s2 + c), d, target + 3 * c);
  }
  for (; c < count; ++c) {
    target[3 * c] = s0[c];
    target[3 * c + 1] = s1[c];
    target[3 * c + 2] = s2[c];
  }
}

// The plane table of the shot count, for a row parity: [even column, odd column].
template <bool kThirtySix, bool kOddRow>
constexpr const PlaneSources (&TableOf())[2] {
  return kThirtySix ? kPlanes36Shots[kOddRow ? 1 : 0] : kPlanes4Shots[kOddRow ? 1 : 0];
}

// One site j of a row, as the conversion's arithmetic defines it.
template <bool kThirtySix, bool kOddRow>
HWY_INLINE void OneSite(const uint16_t* const (&samples)[4], size_t j, uint16_t* const (&plane)[3], size_t at) {
  const PlaneSources& take = TableOf<kThirtySix, kOddRow>()[j & 1u];
  const auto sample = [&](uint8_t n) { return uint32_t{samples[n][j - kSampleColumnShift[n]]}; };
  plane[0][at] = static_cast<uint16_t>(sample(take.plane0));
  plane[1][at] = static_cast<uint16_t>((sample(take.green1) + sample(take.green2)) >> 1);
  plane[2][at] = static_cast<uint16_t>(sample(take.plane2));
}

template <class D>
struct SiteVectors {
  hn::Vec<D> plane0, green, plane2;
};

// The planes of the sites j ... j + lanes - 1 (j even: lane parity is column parity). Each of
// the four samples is loaded once; the table picks between them per lane parity.
template <bool kThirtySix, bool kOddRow, class D>
HWY_INLINE SiteVectors<D> LoadSites(D d, const uint16_t* const (&samples)[4], size_t j) {
  constexpr PlaneSources kEven = TableOf<kThirtySix, kOddRow>()[0];
  constexpr PlaneSources kOdd = TableOf<kThirtySix, kOddRow>()[1];
  const hn::Vec<D> s[4] = {
      hn::LoadU(d, samples[0] + (j - kSampleColumnShift[0])), hn::LoadU(d, samples[1] + (j - kSampleColumnShift[1])),
      hn::LoadU(d, samples[2] + (j - kSampleColumnShift[2])), hn::LoadU(d, samples[3] + (j - kSampleColumnShift[3]))};
  const hn::Vec<D> green1 = hn::OddEven(s[kOdd.green1], s[kEven.green1]);
  hn::Vec<D> green = green1;
  if constexpr (kEven.green1 != kEven.green2 || kOdd.green1 != kOdd.green2) {
    // (g1 + g2) >> 1 without leaving 16 bits: the common bits plus half the differing ones.
    const hn::Vec<D> green2 = hn::OddEven(s[kOdd.green2], s[kEven.green2]);
    green = hn::Add(hn::And(green1, green2), hn::ShiftRight<1>(hn::Xor(green1, green2)));
  }
  return SiteVectors<D>{hn::OddEven(s[kOdd.plane0], s[kEven.plane0]), green,
                        hn::OddEven(s[kOdd.plane2], s[kEven.plane2])};
}

template <bool kOddRow>
void ParityRow1Rows(const uint16_t* const (&samples)[4], uint32_t begin, uint32_t end, uint16_t* const (&plane)[3]) {
  const hn::ScalableTag<uint16_t> d;
  const size_t lanes = hn::Lanes(d);
  size_t j = begin;
  if (j < end && (j & 1u) != 0) {
    OneSite<false, kOddRow>(samples, j, plane, j);
    ++j;
  }
  if (lanes % 2 == 0) {
    for (; j + lanes <= end; j += lanes) {
      const auto v = LoadSites<false, kOddRow>(d, samples, j);
      hn::StoreU(v.plane0, d, plane[0] + j);
      hn::StoreU(v.green, d, plane[1] + j);
      hn::StoreU(v.plane2, d, plane[2] + j);
    }
  }
  for (; j < end; ++j) OneSite<false, kOddRow>(samples, j, plane, j);
}

void ParityRow1Impl(const uint16_t* const (&samples)[4], bool oddRow, uint32_t begin, uint32_t end,
                    uint16_t* const (&plane)[3]) {
  if (oddRow) {
    ParityRow1Rows<true>(samples, begin, end, plane);
  } else {
    ParityRow1Rows<false>(samples, begin, end, plane);
  }
}

template <bool kOddRow>
void ParityRow3Rows(const uint16_t* const (&phases)[3][4], uint32_t begin, uint32_t end, uint16_t* const (&plane)[3]) {
  const hn::ScalableTag<uint16_t> d;
  const size_t lanes = hn::Lanes(d);
  const auto one = [&](size_t j) {
    for (size_t m = 0; m < 3; ++m) OneSite<true, kOddRow>(phases[m], j, plane, 3 * j + m);
  };
  size_t j = begin;
  if (j < end && (j & 1u) != 0) one(j++);
  if (lanes % 2 == 0) {
    for (; j + lanes <= end; j += lanes) {
      const auto v0 = LoadSites<true, kOddRow>(d, phases[0], j);
      const auto v1 = LoadSites<true, kOddRow>(d, phases[1], j);
      const auto v2 = LoadSites<true, kOddRow>(d, phases[2], j);
      hn::StoreInterleaved3(v0.plane0, v1.plane0, v2.plane0, d, plane[0] + 3 * j);
      hn::StoreInterleaved3(v0.green, v1.green, v2.green, d, plane[1] + 3 * j);
      hn::StoreInterleaved3(v0.plane2, v1.plane2, v2.plane2, d, plane[2] + 3 * j);
    }
  }
  for (; j < end; ++j) one(j);
}

void ParityRow3Impl(const uint16_t* const (&phases)[3][4], bool oddRow, uint32_t begin, uint32_t end,
                    uint16_t* const (&plane)[3]) {
  if (oddRow) {
    ParityRow3Rows<true>(phases, begin, end, plane);
  } else {
    ParityRow3Rows<false>(phases, begin, end, plane);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace tindrel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tindrel {

HWY_EXPORT(InterleaveRow3Impl);
HWY_EXPORT(ParityRow1Impl);
HWY_EXPORT(ParityRow3Impl);

void InterleaveRow3(const uint16_t* const (&sources)[3], size_t count, uint16_t* target) {
  HWY_DYNAMIC_DISPATCH(InterleaveRow3Impl)(sources, count, target);
}
void ParityRow1(const uint16_t* const (&samples)[4], bool oddRow, uint32_t begin, uint32_t end,
                uint16_t* const (&plane)[3]) {
  HWY_DYNAMIC_DISPATCH(ParityRow1Impl)(samples, oddRow, begin, end, plane);
}
void ParityRow3(const uint16_t* const (&phases)[3][4], bool oddRow, uint32_t begin, uint32_t end,
                uint16_t* const (&plane)[3]) {
  HWY_DYNAMIC_DISPATCH(ParityRow3Impl)(phases, oddRow, begin, end, plane);
}

}  // namespace tindrel
#endif  // HWY_ONCE
