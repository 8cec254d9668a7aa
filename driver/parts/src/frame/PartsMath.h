#pragma once
// Conversions the parts use where a value from outside (a region, a time, a frame size) could be
// out of range: a double or 64-bit value is clamped to the 32-bit range instead of being
// converted with undefined results.
#include <cmath>
#include <cstdint>
#include <limits>

namespace zq::parts {

constexpr int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Truncates toward zero; NaN gives 0.
inline int32_t ClampToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The same for unsigned 32-bit results; negative values and NaN give 0.
inline uint32_t ClampToUInt32(double value) {
  if (std::isnan(value) || value <= 0.0) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

}  // namespace zq::parts
