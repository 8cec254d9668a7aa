// The recorder's colour conversion against a pixel-by-pixel reference of its formulas, over sizes
// with odd widths and heights, one-pixel rows and columns and the largest frames, on every
// instruction set its vector rows are built for.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../pixel/SimdTargets.h"
#include "services/VideoRecorder.h"

namespace {

// Y per pixel, U and V per 2 x 2 block averaged over the pixels the block has.
std::vector<uint8_t> ReferenceYuv(const std::vector<uint8_t>& rgb, size_t rowBytes, int32_t w, int32_t h) {
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = &rgb[y * rowBytes + 3 * x];
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8);
    }
  }
  for (int32_t by = 0; by < ch; ++by) {
    for (int32_t bx = 0; bx < cw; ++bx) {
      int32_t b = 0, g = 0, r = 0, n = 0;
      for (int32_t y = 2 * by; y < 2 * by + 2 && y < h; ++y) {
        for (int32_t x = 2 * bx; x < 2 * bx + 2 && x < w; ++x, ++n) {
          const uint8_t* p = &rgb[y * rowBytes + 3 * x];
          b += p[0], g += p[1], r += p[2];
        }
      }
      const size_t at = static_cast<size_t>(w) * h + static_cast<size_t>(by) * cw + bx;
      out[at] = static_cast<uint8_t>((((128 * b - 85 * g - 43 * r) * (4 / n) + 511) >> 10) + 128);
      out[at + static_cast<size_t>(cw) * ch] =
          static_cast<uint8_t>((((128 * r - 107 * g - 21 * b) * (4 / n) + 511) >> 10) + 128);
    }
  }
  return out;
}

TEST(YuvConvert, EverySizeMatchesTheFormulasOnEveryInstructionSet) {
  zq::driver::pixeltest::ForEachSimdTarget([] {
    std::mt19937 rng(5);
    const int32_t sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {1, 7}, {7, 1}, {15, 4}, {16, 2}, {17, 5},
                                {31, 3}, {32, 2}, {33, 9}, {680, 4}, {1361, 3}, {1600, 1200}};
    for (const auto& s : sizes) {
      const int32_t w = s[0], h = s[1];
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      const size_t rowBytes = (3 * static_cast<size_t>(w) + 3) & ~size_t{3};
      std::vector<uint8_t> rgb(rowBytes * h);
      for (auto& b : rgb) b = static_cast<uint8_t>(rng());
      // Extremes in the first pixels: all white, all black, pure colours.
      if (rgb.size() >= 12) {
        for (int k = 0; k < 3; ++k) rgb[k] = 255, rgb[3 + k] = 0;
        rgb[6] = 255, rgb[7] = 0, rgb[8] = 0, rgb[9] = 0, rgb[10] = 0, rgb[11] = 255;
      }
      const std::vector<uint8_t> expected = ReferenceYuv(rgb, rowBytes, w, h);
      std::vector<uint8_t> yuv(expected.size() + 16, 0xAB);
      CVideoRecoder recorder;
      const RECT rect{0, 0, w, h};
      ASSERT_TRUE(recorder.YuvConvert(&rect, rgb.data(), yuv.data()));
      ASSERT_EQ(std::vector<uint8_t>(yuv.begin(), yuv.begin() + static_cast<ptrdiff_t>(expected.size())), expected);
      EXPECT_EQ(yuv[expected.size()], 0xAB) << "nothing after the V plane";
    }
  });
}

}  // namespace
