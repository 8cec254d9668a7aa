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

// Samples either random or drawn from the ends of the byte range (block sums whose low two bits
// and whose size reach every corner of the 16-bit chroma arithmetic); pictures at every byte
// offset from an aligned address.
TEST(YuvConvert, EverySizeMatchesTheFormulasOnEveryInstructionSet) {
  zq::driver::pixeltest::ForEachSimdTarget([] {
    std::mt19937 rng(5);
    const int32_t sizes[][2] = {{1, 1},   {2, 2},   {3, 3},   {1, 7},   {7, 1},   {15, 4},   {16, 2},
                                {17, 5},  {31, 3},  {32, 2},  {33, 9},  {63, 2},  {64, 3},   {65, 2},
                                {127, 3}, {128, 2}, {129, 4}, {130, 1}, {680, 4}, {1361, 3}, {1600, 1200}};
    const uint8_t ends[] = {0, 1, 2, 3, 252, 253, 254, 255};
    for (const auto& s : sizes) {
      for (const bool extremes : {false, true}) {
        for (const size_t offset : {size_t{0}, size_t{1}, size_t{3}}) {
          if (s[0] * s[1] > 100000 && (extremes || offset != 0)) continue;  // the large frame once
          const int32_t w = s[0], h = s[1];
          SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (extremes ? " extremes" : " random") + " offset " +
                       std::to_string(offset));
          const size_t rowBytes = (3 * static_cast<size_t>(w) + 3) & ~size_t{3};
          std::vector<uint8_t> storage(rowBytes * h + offset);
          const auto rgb = storage.begin() + static_cast<ptrdiff_t>(offset);
          for (auto b = rgb; b != storage.end(); ++b) *b = extremes ? ends[rng() % 8] : static_cast<uint8_t>(rng());
          // Extremes in the first pixels: all white, all black, pure colours.
          if (rowBytes * h >= 12) {
            for (int k = 0; k < 3; ++k) rgb[k] = 255, rgb[3 + k] = 0;
            rgb[6] = 255, rgb[7] = 0, rgb[8] = 0, rgb[9] = 0, rgb[10] = 0, rgb[11] = 255;
          }
          const std::vector<uint8_t> picture(rgb, storage.end());
          const std::vector<uint8_t> expected = ReferenceYuv(picture, rowBytes, w, h);
          std::vector<uint8_t> yuvStorage(expected.size() + 16 + offset, 0xAB);
          uint8_t* const yuv = yuvStorage.data() + offset;
          CVideoRecoder recorder;
          const RECT rect{0, 0, w, h};
          ASSERT_TRUE(recorder.YuvConvert(&rect, &*rgb, yuv));
          ASSERT_EQ(std::vector<uint8_t>(yuv, yuv + expected.size()), expected);
          EXPECT_EQ(yuv[expected.size()], 0xAB) << "nothing after the V plane";
        }
      }
    }
  });
}

}  // namespace
