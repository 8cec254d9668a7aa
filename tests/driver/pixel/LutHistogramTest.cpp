// Look-up tables and colour histograms.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "driver/PixelRoutines.h"

namespace zq::driver::pixeltest {
namespace {

TEST(ApplyLut, Bgra32MapsBytesTwoOneZeroAndKeepsByteThree) {
  // Fixed seeds keep the random tables and pixels the same on every run.
  std::mt19937 rng(1);
  std::array<uint8_t, 256> lut2{}, lut1{}, lut0{};
  for (auto* lut : {&lut2, &lut1, &lut0}) {
    for (auto& e : *lut) e = static_cast<uint8_t>(rng());
  }
  // Counts around 16-pixel steps, and a row of the widest frame.
  for (int32_t count : {1, 3, 8, 15, 16, 17, 31, 32, 33, 1000, 4800}) {
    // One guard word sits on each side: the call starts at data() + 1, and expected keeps the
    // guards unchanged, so a write outside the run fails the comparison.
    std::vector<uint32_t> pixels(count + 2);
    for (auto& p : pixels) p = rng();
    std::vector<uint32_t> expected = pixels;
    for (int32_t i = 1; i <= count; ++i) {
      const uint32_t x = pixels[i];
      // Byte 3 is kept; bytes 2, 1 and 0 go through lut2, lut1 and lut0 respectively.
      expected[i] = (x & 0xFF000000u) | (uint32_t{lut2[(x >> 16) & 0xFF]} << 16) |
                    (uint32_t{lut1[(x >> 8) & 0xFF]} << 8) | lut0[x & 0xFF];
    }
    ASSERT_EQ(ApplyLutBGRA32(pixels.data() + 1, count, 1, lut2.data(), lut1.data(), lut0.data()), 1);
    ASSERT_EQ(pixels, expected) << count;
  }
}

TEST(ApplyLut, Packed30IdentityClearsTheTopBits) {
  std::array<uint16_t, 1024> identity{};
  for (uint16_t i = 0; i < 1024; ++i) identity[i] = i;
  std::vector<uint32_t> pixels = {0xFFFFFFFFu, 0xC0000000u, 0x3FFFFFFFu, 0x12345678u, 0};
  ASSERT_EQ(ApplyLutPacked30(pixels.data(), 5, 1, identity.data(), identity.data(), identity.data()), 1);
  // With identity tables each 10-bit field maps to itself and bits 30-31 drop: 0xFFFFFFFF gives
  // 0x3FFFFFFF and 0xC0000000 gives 0.
  EXPECT_EQ(pixels, std::vector<uint32_t>({0x3FFFFFFFu, 0, 0x3FFFFFFFu, 0x12345678u & 0x3FFFFFFFu, 0}));
}

TEST(ApplyLut, Packed30CombinesTheThreeTablesAsShiftedOr) {
  std::mt19937 rng(2);
  std::array<uint16_t, 1024> low{}, mid{}, high{};
  for (auto* lut : {&low, &mid, &high}) {
    for (auto& e : *lut) e = static_cast<uint16_t>(rng());  // entries above 1023 spill over
  }
  std::vector<uint32_t> pixels(37);
  for (auto& p : pixels) p = rng();
  std::vector<uint32_t> expected = pixels;
  for (auto& x : expected) {
    // Entries are not masked to 10 bits, so a value above 1023 spills into the next field through
    // the OR; the call must do the same.
    x = (uint32_t{high[(x >> 20) & 0x3FF]} << 20) | (uint32_t{mid[(x >> 10) & 0x3FF]} << 10) | low[x & 0x3FF];
  }
  ASSERT_EQ(ApplyLutPacked30(pixels.data(), 37, 1, low.data(), mid.data(), high.data()), 1);
  EXPECT_EQ(pixels, expected);
}

struct Histograms {
  std::array<uint32_t, 256> red{}, green{}, blue{};
  // -7 marks outputs a call has not written, as the 24-bit test checks.
  int32_t redPeak = -7, greenPeak = -7, bluePeak = -7, first = -7, last = -7;
};

BITMAPINFOHEADER Header(int32_t width, int32_t height, uint16_t bits = 32) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(h);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  return h;
}

// Histograms the whole image with column step cs and row step rs.
int Whole(Histograms& h, const BITMAPINFOHEADER& header, const std::vector<uint32_t>& pixels, int32_t cs, int32_t rs) {
  return CalcRGBHistograms(h.red.data(), &h.redPeak, h.green.data(), &h.greenPeak, h.blue.data(), &h.bluePeak, &h.first,
                           &h.last, &header, pixels.data(), cs, rs);
}

TEST(Histograms, OnlyThirtyTwoBitImagesAreCounted) {
  Histograms h;
  h.red[3] = 9;
  const std::vector<uint32_t> pixels(16, 0x00102030);
  // A 24-bit header returns 0 and leaves the counters and outputs as they were.
  EXPECT_EQ(Whole(h, Header(4, 4, 24), pixels, 1, 1), 0);
  EXPECT_EQ(h.red[3], 9u);
  EXPECT_EQ(h.red[0x10], 0u);
  EXPECT_EQ(h.first, -7);
}

TEST(Histograms, AllBlackImage) {
  Histograms h;
  const std::vector<uint32_t> pixels(8 * 6, 0xFF000000u);  // byte 3 is not counted
  ASSERT_EQ(Whole(h, Header(8, 6), pixels, 1, 1), 1);
  EXPECT_EQ(h.first, 0);
  EXPECT_EQ(h.last, 0);
  EXPECT_EQ(h.redPeak, 0);
  EXPECT_EQ(h.greenPeak, 0);
  EXPECT_EQ(h.bluePeak, 0);
  // All 8 * 6 = 48 pixels land in bin 0 of each colour.
  EXPECT_EQ(h.red[0], 48u);
  EXPECT_EQ(h.blue[0], 48u);
}

TEST(Histograms, StepsOfTwoScaleByFourAndStepsOfOneDoNotScale) {
  std::mt19937 rng(4);
  const int32_t w = 640, hgt = 480;
  std::vector<uint32_t> pixels(w * hgt);
  for (auto& p : pixels) p = rng() & 0x00FFFFFFu;
  // Expected counts of the sampled pixels, times 4.
  std::array<uint32_t, 256> red{}, green{}, blue{};
  // Step 2 in both directions samples one pixel in four, each counted four times, so the totals
  // stay at the pixel count.
  for (int32_t r = 0; r < hgt; r += 2) {
    for (int32_t c = 0; c < w; c += 2) {
      const uint32_t p = pixels[r * w + c];
      ++red[(p >> 16) & 0xFF];
      ++green[(p >> 8) & 0xFF];
      ++blue[p & 0xFF];
    }
  }
  Histograms h;
  ASSERT_EQ(Whole(h, Header(w, hgt), pixels, 2, 2), 1);
  for (int bin = 0; bin < 256; ++bin) {
    ASSERT_EQ(h.red[bin], red[bin] * 4) << bin;
    ASSERT_EQ(h.green[bin], green[bin] * 4) << bin;
    ASSERT_EQ(h.blue[bin], blue[bin] * 4) << bin;
  }
  Histograms once;
  ASSERT_EQ(Whole(once, Header(w, hgt), pixels, 1, 1), 1);
  uint64_t total = 0;
  for (uint32_t c : once.red) total += c;
  // Step 1 counts each pixel once: 640 * 480 = 307200.
  EXPECT_EQ(total, static_cast<uint64_t>(w) * hgt);
}

TEST(Histograms, BinsAndPeaksFollowTheCounts) {
  // Red: 5 at bin 40, 5 at bin 90 (the lower wins the peak); green: bin 7 most; blue: bin 200 only.
  std::vector<uint32_t> pixels;
  auto px = [](uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; };
  for (int i = 0; i < 5; ++i) pixels.push_back(px(40, 7, 200));
  for (int i = 0; i < 5; ++i) pixels.push_back(px(90, i < 2 ? 8 : 7, 200));
  Histograms h;
  h.green[250] = 1;  // counters are not cleared: the existing count takes part
  ASSERT_EQ(Whole(h, Header(10, 1), pixels, 1, 1), 1);
  // first and last come out as the lowest and highest filled bins over all colours: 7 (green) and
  // 250, the count set before the call.
  EXPECT_EQ(h.first, 7);
  EXPECT_EQ(h.last, 250);
  EXPECT_EQ(h.redPeak, 40);
  EXPECT_EQ(h.greenPeak, 7);
  EXPECT_EQ(h.bluePeak, 200);
  // Green bin 7 gets 5 + 3 = 8: all five pixels of the first group and three of the second.
  EXPECT_EQ(h.green[7], 8u);
  EXPECT_EQ(h.green[250], 1u);
}

TEST(Histograms, RegionKeepsBinsPerColourAndScalesByTheWholeImage) {
  const int32_t w = 8, hgt = 4;
  std::vector<uint32_t> pixels(w * hgt, 0x00FFFFFFu);
  auto px = [](uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; };
  // The 4 x 2 region at (2, 1), sampled with column step 2: pixels (2,1), (4,1), (2,2), (4,2).
  pixels[1 * w + 2] = px(10, 20, 30);
  pixels[1 * w + 4] = px(10, 21, 31);
  pixels[2 * w + 2] = px(12, 20, 32);
  pixels[2 * w + 4] = px(11, 20, 33);
  pixels[1 * w + 3] = px(99, 99, 99);  // skipped by the column step
  Histograms h;
  int32_t rf = -7, rl = -7, gf = -7, gl = -7, bf = -7, bl = -7;
  const BITMAPINFOHEADER header = Header(w, hgt);
  ASSERT_EQ(CalcRGBHistogramsInRegion(h.red.data(), &rf, &rl, &h.redPeak, h.green.data(), &gf, &gl, &h.greenPeak,
                                      h.blue.data(), &bf, &bl, &h.bluePeak, &header, pixels.data(), 2, 1, 4, 2, 2, 1),
            1);
  // F = 32 / (32 / 2) = 2.
  EXPECT_EQ(h.red[10], 4u);
  // Red 10 occurs twice, giving 4; reds 11 and 12 occur once each, giving 2; green 20 occurs three
  // times, giving 6.
  EXPECT_EQ(h.red[11], 2u);
  EXPECT_EQ(h.red[12], 2u);
  EXPECT_EQ(h.red[99], 0u);
  EXPECT_EQ(h.green[20], 6u);
  EXPECT_EQ(rf, 10);
  EXPECT_EQ(rl, 12);
  EXPECT_EQ(gf, 20);
  EXPECT_EQ(gl, 21);
  EXPECT_EQ(bf, 30);
  EXPECT_EQ(bl, 33);
  // Among the tied blue bins 30 to 33, the lowest, 30, is the peak; red and green peak at their
  // most filled bins.
  EXPECT_EQ(h.redPeak, 10);
  EXPECT_EQ(h.greenPeak, 20);
  EXPECT_EQ(h.bluePeak, 30);
}

TEST(Histograms, StepsBelowOneAreRefused) {
  Histograms h;
  const std::vector<uint32_t> pixels(4, 0);
  // A step of 0 or below returns 0 and counts nothing.
  EXPECT_EQ(Whole(h, Header(2, 2), pixels, 0, 1), 0);
  EXPECT_EQ(Whole(h, Header(2, 2), pixels, 1, -1), 0);
  EXPECT_EQ(h.red[0], 0u);
}

}  // namespace
}  // namespace zq::driver::pixeltest
