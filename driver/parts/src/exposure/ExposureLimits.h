#pragma once
// The range check of a real exposure limit: a time with a denominator, at least the lower bound
// and at most 10 s, whose numerator fits in 14 bits and whose denominator fits in 16.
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

}  // namespace zq::parts
