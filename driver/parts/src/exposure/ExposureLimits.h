#pragma once
// The range check of a real exposure limit: a time with a denominator, at least the lower bound
// and at most 10 s, whose numerator fits in 14 bits and whose denominator fits in 16; and the
// head words that carry it.
#include "driver/CamEnums.h"

namespace zq::parts {

constexpr double kRealExposureLimitLongest = 10.0;
constexpr uint32_t kRealExposureNumeratorMax = 0x3FFF;
constexpr uint32_t kRealExposureDenominatorMax = 0xFFFF;

inline bool IsValidRealExposureLimit(const tagCAM_RATIONAL* limit, double shortest) {
  if (limit == nullptr || limit->denominator == 0) return false;
  if (limit->numerator > kRealExposureNumeratorMax || limit->denominator > kRealExposureDenominatorMax) return false;
  const double seconds = static_cast<double>(limit->numerator) / limit->denominator;
  return seconds >= shortest && seconds <= kRealExposureLimitLongest;
}

// The two words of head parameter 29 that carry a real exposure limit: denominator, then numerator.
struct RealExposureLimitWords {
  uint16_t words[2] = {0, 0};

  RealExposureLimitWords() = default;
  // limit: checked by IsValidRealExposureLimit, so both parts fit in a word.
  explicit RealExposureLimitWords(const tagCAM_RATIONAL& limit)
      : words{static_cast<uint16_t>(limit.denominator), static_cast<uint16_t>(limit.numerator)} {}
  tagCAM_RATIONAL Limit() const { return tagCAM_RATIONAL{words[1], words[0]}; }
};

}  // namespace zq::parts
