// The default curves, filled in once from their rows.
#include "base/BuiltInTables.h"

namespace lumbrel {
namespace {

template <std::size_t N>
std::array<uint16_t, kCurveEntries> Interpolate(const std::array<CurveRow, N>& rows) {
  std::array<uint16_t, kCurveEntries> curve{};
  for (std::size_t r = 0; r + 1 < N; ++r) {
    const uint32_t x0 = rows[r].index, x1 = rows[r + 1].index;
    const uint32_t y0 = rows[r].value, y1 = rows[r + 1].value;
    for (uint32_t x = x0; x <= x1; ++x) {
      // Rounded to nearest: exact at both rows, never decreasing between them.
      curve[x] = static_cast<uint16_t>(y0 + ((y1 - y0) * (x - x0) * 2 + (x1 - x0)) / (2 * (x1 - x0)));
    }
  }
  return curve;
}

}  // namespace

const std::array<uint16_t, kCurveEntries>& DefaultGammaCurve() {
  static const std::array<uint16_t, kCurveEntries> curve = Interpolate(kGammaRows);
  return curve;
}

const std::array<uint16_t, kCurveEntries>& DefaultToneCurve() {
  static const std::array<uint16_t, kCurveEntries> curve = Interpolate(kToneRows);
  return curve;
}

}  // namespace lumbrel
