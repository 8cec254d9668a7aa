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

// x / 2^k rounded half away from zero (k >= 1).
constexpr int64_t RoundShift(int64_t x, int k) {
  return x >= 0 ? ((x >> (k - 1)) + 1) >> 1 : -((((-x) >> (k - 1)) + 1) >> 1);
}

// A hue parameter (steps of 20/128 degree) in whole degrees.
constexpr int32_t HueDegrees(int32_t hue) { return static_cast<int32_t>(RoundShift(20 * int64_t{hue}, 7)); }

}  // namespace corvale
