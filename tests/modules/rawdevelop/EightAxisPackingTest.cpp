// The eight-axis step's packing kernels against the plain formulas: Y, Cb, Cr into 3 x 16-bit
// samples for the eight-colour module (Y rounded to 14 bits, chroma clamped to its range, stored
// in two's complement) and back (Y times 16), over blocks of any length and start.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ColourKernels.h"

namespace keddrin::test {
namespace {

TEST(EightAxisPackingTest, PackAndUnpackMatchThePlainFormulas) {
  struct Block {
    int64_t count, begin, end;
  };
  // Lengths around every vector width, blocks that start and end anywhere.
  constexpr Block kBlocks[] = {{1, 0, 1}, {7, 0, 7}, {64, 0, 64}, {203, 0, 203}, {203, 5, 197}, {1000, 333, 1000}};
  std::mt19937 rng(11);
  for (const Block& block : kBlocks) {
    SCOPED_TRACE(::testing::Message() << block.count << " samples, " << block.begin << " .. " << block.end);
    const auto n = static_cast<size_t>(block.count);
    std::vector<uint32_t> y(n);
    std::vector<short> cr(n), cb(n);
    for (size_t i = 0; i < n; ++i) {
      // Y over 18 bits and beyond, chroma over the whole 16-bit range (both clamps reached).
      y[i] = rng() % (1u << 19);
      cr[i] = static_cast<short>(static_cast<uint16_t>(rng()));
      cb[i] = static_cast<short>(static_cast<uint16_t>(rng()));
    }
    std::vector<uint16_t> packed(3 * n, 0xABCD);
    EightAxisJob job;
    job.Y = y.data();
    job.Cr = cr.data();
    job.Cb = cb.data();
    job.packed = packed.data();
    EightAxisPackSamples(job, block.begin, block.end);
    for (size_t i = 0; i < n; ++i) {
      const bool inside = static_cast<int64_t>(i) >= block.begin && static_cast<int64_t>(i) < block.end;
      const uint16_t luma = inside ? static_cast<uint16_t>(std::min<uint32_t>(((y[i] >> 3) + 1) >> 1, 16383)) : 0xABCD;
      const uint16_t blue = inside ? static_cast<uint16_t>(std::clamp<int32_t>(cb[i], -8192, 8191)) : 0xABCD;
      const uint16_t red = inside ? static_cast<uint16_t>(std::clamp<int32_t>(cr[i], -8192, 8191)) : 0xABCD;
      ASSERT_EQ(packed[3 * i], luma) << i;
      ASSERT_EQ(packed[3 * i + 1], blue) << i;
      ASSERT_EQ(packed[3 * i + 2], red) << i;
    }
    std::vector<uint16_t> adjusted(3 * n);
    for (auto& sample : adjusted) sample = static_cast<uint16_t>(rng());
    const std::vector<uint32_t> yBefore = y;
    const std::vector<short> crBefore = cr, cbBefore = cb;
    job.adjusted = adjusted.data();
    EightAxisUnpackSamples(job, block.begin, block.end);
    for (size_t i = 0; i < n; ++i) {
      const bool inside = static_cast<int64_t>(i) >= block.begin && static_cast<int64_t>(i) < block.end;
      ASSERT_EQ(y[i], inside ? uint32_t{adjusted[3 * i]} << 4 : yBefore[i]) << i;
      ASSERT_EQ(cb[i], inside ? static_cast<short>(adjusted[3 * i + 1]) : cbBefore[i]) << i;
      ASSERT_EQ(cr[i], inside ? static_cast<short>(adjusted[3 * i + 2]) : crBefore[i]) << i;
    }
  }
}

}  // namespace
}  // namespace keddrin::test
