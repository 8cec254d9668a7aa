// The strip plan. Threads: any.
#include "StripPlan.h"

#include <algorithm>

namespace nostrid {

std::optional<StripPlan> MakeStripPlan(uint64_t width, uint64_t height, uint64_t channels, uint64_t stripBytes) {
  if (width == 0 || height == 0 || channels == 0) return std::nullopt;
  const uint64_t S = 2 * width * height * channels;
  const uint64_t B = 2 * 2 * kStripOverlap * width * channels;
  // B is the bytes of the 24 overlap rows (12 above and 12 below) at 2 bytes a sample, so each
  // strip's own rows share only stripBytes - B.
  if (B >= stripBytes) return std::nullopt;  // 24 rows alone fill a strip
  const uint64_t N = S / (stripBytes - B) + 1;
  uint64_t R = height;
  if (N > 1) {
    const uint64_t q = height / N;
    // For example, 1000 x 1000 x 3 samples with 2,000,000 bytes gives S = 6,000,000, B = 144,000,
    // N = 4 and q = 250. R then rounds up to the next multiple of 4, which is 252.
    R = (height % N == 0 && q % 4 == 0) ? q : q - (q % 4) + 4;
  }
  // Rounding R up can let the first N-1 strips cover every row. The last strip would then have no
  // rows of its own.
  if (N > UINT32_MAX || (N - 1) * R >= height) return std::nullopt;
  return StripPlan{static_cast<uint32_t>(N), static_cast<uint32_t>(R)};
}

StripRows RowsOfStrip(const StripPlan& plan, uint32_t height, uint32_t s) {
  StripRows rows{};
  if (plan.count == 1) return StripRows{0, height, 0, height, 0};
  const uint32_t start = s * plan.rows;
  const bool last = s + 1 == plan.count;
  rows.firstOutput = start;
  rows.outputRows = last ? height - start : plan.rows;
  // The overlap never reaches outside the image (only very wide, short images come near it).
  rows.firstRead = start > kStripOverlap ? start - kStripOverlap : 0;
  // Inner strips skip 12 rows: with R = 252, strip 1 starts at row 252 and reads from row 240.
  // Strip 0 skips none.
  rows.skip = start - rows.firstRead;
  const uint64_t endRead = last ? height : std::min<uint64_t>(uint64_t{start} + plan.rows + kStripOverlap, height);
  rows.readRows = static_cast<uint32_t>(endRead) - rows.firstRead;
  return rows;
}

}  // namespace nostrid
