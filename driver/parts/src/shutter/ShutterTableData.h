#pragma once
// The constant shutter-time lists behind the table classes (one array per list).
#include <cstdint>

namespace zq::parts::shutter {

struct ShutterPair {
  uint32_t numerator;
  uint32_t denominator;
};

// One row of the ZQ10 list: 31 unsigned 32-bit values.
struct ShutterRowZQ10 {
  uint32_t reference;
  uint32_t fwNumerator;
  uint32_t fwDenominator;
  uint32_t appNumerator;
  uint32_t appDenominator;
  ShutterPair adjusted[13];  // steps -6 .. +6
};
static_assert(sizeof(ShutterRowZQ10) == 31 * sizeof(uint32_t));

constexpr int32_t kShutterCountZQ40BW = 711;
constexpr int32_t kShutterCountZQ10 = 401;
constexpr int32_t kShutterCountZQ13 = 408;

extern const ShutterPair kShutterTableZQ40BW[kShutterCountZQ40BW];
extern const ShutterRowZQ10 kShutterTableZQ10[kShutterCountZQ10];
// Also the list of both ZQ20 sensors.
extern const ShutterPair kShutterTableZQ13[kShutterCountZQ13];

}  // namespace zq::parts::shutter
