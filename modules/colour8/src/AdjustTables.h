#pragma once
// The eight-colour engine's fixed tables (one source of truth: AdjustTables.cpp) and its two
// rounding helpers.
// Threads: constants and pure functions, any thread.
#include <cstdint>

namespace corvale {

inline constexpr int kReciprocalQ12Size = 64;
inline constexpr int kReciprocalQ14Size = 356;
inline constexpr int kRotationSize = 21;  // hue turns of 0 ... 20 degrees
inline constexpr int kArctanSize = 65;

extern const int32_t kReciprocalQ12[kReciprocalQ12Size];  // R
extern const int32_t kReciprocalQ14[kReciprocalQ14Size];  // Q
extern const int32_t kSineQ14[kRotationSize];             // S
extern const int32_t kCosineQ14[kRotationSize];           // C
extern const int32_t kArctanDegree[kArctanSize];          // A

// x / 2^k rounded half away from zero (k >= 1): the magnitude is rounded and the sign put back,
// without a branch (the sign of chroma products is unpredictable pixel by pixel).
constexpr int64_t RoundShift(int64_t x, int k) {
  const int64_t sign = x >> 63;  // 0 or -1
  const int64_t magnitude = (x ^ sign) - sign;
  const int64_t rounded = ((magnitude >> (k - 1)) + 1) >> 1;
  return (rounded ^ sign) - sign;
}

// A hue parameter (steps of 20/128 degree) in whole degrees.
constexpr int32_t HueDegrees(int32_t hue) { return static_cast<int32_t>(RoundShift(20 * int64_t{hue}, 7)); }

}  // namespace corvale
