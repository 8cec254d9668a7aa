// The frame conversions against scalar references written from their definitions: every routine
// and orientation on random frames of widths 4 to 2448, with canaries around each destination.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "firewire/FrameConversion.h"

namespace {

// Every guard byte starts as this value, so any write past either end of a destination changes at
// least one of them.
constexpr uint8_t kCanary = 0xA5;
constexpr size_t kGuard = 64;

uint8_t Sat(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
// Rounds toward minus infinity, unlike integer division, which truncates toward zero: -5 / 2 gives
// -3 here but -2 with plain division. This matters for chroma below 128, where the products are
// negative.
int FloorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

// The 32-bit pixel (B, G, R, Y) of luma y with chroma u, v in the units of an orientation.
void Reference32Pixel(uint8_t* out, int y, int U, int V, int orientation) {
  // Orientations 1 and 2 use coefficients scaled by 4096 and the others scaled by 1024, so the
  // same pixel can differ by one between orientations. For U 255 (u 127), blue adds floor(127 ×
  // 7258 / 4096) = 225 in the fine form but floor(127 × 1814 / 1024) = 224 in the coarse form.
  const int u = U - 128, v = V - 128;
  const bool fine = orientation == 1 || orientation == 2;
  const int d = fine ? 4096 : 1024;
  const int bu = fine ? 7258 : 1814, gu = fine ? -1409 : -352, gv = fine ? -2925 : -731, rv = fine ? 5742 : 1435;
  out[0] = Sat(y + FloorDiv(u * bu, d));
  out[1] = Sat(y + FloorDiv(u * gu, d) + FloorDiv(v * gv, d));
  out[2] = Sat(y + FloorDiv(v * rv, d));
  // The fourth byte is the luma itself, clamped like the colour channels.
  out[3] = Sat(y);
}

// The source pixel that lands at output (x, r) for an orientation.
void SourceOf(int x, int r, int width, int height, int orientation, int* sx, int* sr) {
  *sx = (orientation == 2 || orientation == 3) ? width - 1 - x : x;
  *sr = (orientation == 1 || orientation == 3) ? height - 1 - r : r;
}

std::vector<uint8_t> Reference32(const std::vector<uint8_t>& in, int width, int height, int orientation) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (int r = 0; r < height; ++r) {
    for (int x = 0; x < width; ++x) {
      int sx, sr;
      SourceOf(x, r, width, height, orientation, &sx, &sr);
      // Each pair of pixels shares four bytes, U Y0 V Y1. The pair starts at the even column sx &
      // ~1, two bytes per pixel, and an odd column takes the second luma.
      const uint8_t* g = &in[(static_cast<size_t>(sr) * width + (sx & ~1)) * 2];
      Reference32Pixel(&out[(static_cast<size_t>(r) * width + x) * 4], (sx & 1) ? g[3] : g[1], g[0], g[2], orientation);
    }
  }
  return out;
}

uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 254 ? 255 : v); }

std::vector<uint8_t> Reference24(const std::vector<uint8_t>& in, int width, int height, int orientation) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
  for (int r = 0; r < height; ++r) {
    for (int x = 0; x < width; ++x) {
      int sx, sr;
      SourceOf(x, r, width, height, orientation, &sx, &sr);
      const uint8_t* g = &in[(static_cast<size_t>(sr) * width + (sx & ~1)) * 2];
      const int y = (sx & 1) ? g[3] : g[1];
      const float u = static_cast<float>(g[0] - 128), v = static_cast<float>(g[2] - 128);
      uint8_t* p = &out[(static_cast<size_t>(r) * width + x) * 3];
      // The green term carries an offset of 256, and the next lines add 256 back. Both float
      // products are truncated toward zero before clamping, which is where this form's rounding
      // differs from the fixed-point one.
      const int greenTerm = static_cast<int>(std::trunc(v * 0.714f + u * 0.344f + 256.0f));
      p[0] = Clamp255(static_cast<int>(std::trunc(u * 1.772f + static_cast<float>(y))));
      p[1] = Clamp255(y + 256 - greenTerm);
      p[2] = Clamp255(static_cast<int>(std::trunc(v * 1.402f + static_cast<float>(y))));
    }
  }
  return out;
}

// Besides moving pixels by orientation, the copy reverses the three bytes of each pixel.
std::vector<uint8_t> ReferenceCopy(const std::vector<uint8_t>& in, int width, int height, int orientation) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
  for (int r = 0; r < height; ++r) {
    for (int x = 0; x < width; ++x) {
      int sx, sr;
      SourceOf(x, r, width, height, orientation, &sx, &sr);
      const uint8_t* s = &in[(static_cast<size_t>(sr) * width + sx) * 3];
      uint8_t* p = &out[(static_cast<size_t>(r) * width + x) * 3];
      p[0] = s[2];
      p[1] = s[1];
      p[2] = s[0];
    }
  }
  return out;
}

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = std::make_unique<CConversionTable>();
    BuildYuvTable(table.get());
  }
  // A destination with canaries on both sides.
  struct Guarded {
    // The storage holds the destination plus kGuard canary bytes on each side, and data() points
    // just past the front guard.
    explicit Guarded(size_t bytes) : storage(bytes + 2 * kGuard, kCanary), size(bytes) {}
    uint8_t* data() { return storage.data() + kGuard; }
    // Copies only the destination bytes, so they can be compared with a reference of exactly that
    // size.
    std::vector<uint8_t> Body() const {
      return {storage.begin() + kGuard, storage.begin() + kGuard + static_cast<long>(size)};
    }
    bool CanariesIntact() const {
      for (size_t i = 0; i < kGuard; ++i) {
        if (storage[i] != kCanary || storage[kGuard + size + i] != kCanary) return false;
      }
      return true;
    }
    std::vector<uint8_t> storage;
    size_t size;
  };
  std::unique_ptr<CConversionTable> table;
};

// Runs every parameterised test once with the wide-lane path and once with the eight-lane path.
// TearDown switches wide lanes back on so later tests see the default.
class ConversionPathTest : public ConversionTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    SetYuvToRgb32WideLanesForTests(GetParam());
  }
  void TearDown() override { SetYuvToRgb32WideLanesForTests(true); }
};

INSTANTIATE_TEST_SUITE_P(Lanes, ConversionPathTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Eight"; });

TEST_P(ConversionPathTest, EveryRoutineAndOrientationMatchesItsReference) {
  // A fixed seed gives the same random frames on every run.
  std::mt19937 random(42);
  // Every width is a multiple of 4, which the fixed-point routine requires (see the rejected
  // widths below). They range from one pixel group up to 2448.
  const int widths[] = {4, 8, 12, 20, 28, 36, 100, 1600, 2448};
  for (int width : widths) {
    // Wide frames get two rows and narrow ones three; either way the vertical orientations have
    // rows to move.
    const int height = width > 1000 ? 2 : 3;
    std::vector<uint8_t> yuv(static_cast<size_t>(width) * height * 2);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (auto& b : yuv) b = static_cast<uint8_t>(random());
    for (auto& b : rgb) b = static_cast<uint8_t>(random());
    for (int orientation = 0; orientation < 4; ++orientation) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " orientation " << orientation);
      Guarded out32(static_cast<size_t>(width) * height * 4);
      ASSERT_TRUE(YuvToRgb32(table.get(), out32.data(), yuv.data(), width, static_cast<uint32_t>(height), orientation));
      EXPECT_EQ(out32.Body(), Reference32(yuv, width, height, orientation));
      EXPECT_TRUE(out32.CanariesIntact());
      Guarded out24(static_cast<size_t>(width) * height * 3);
      ASSERT_TRUE(YuvToRgb24(table.get(), out24.data(), yuv.data(), static_cast<uint32_t>(width),
                             static_cast<uint32_t>(height), orientation));
      EXPECT_EQ(out24.Body(), Reference24(yuv, width, height, orientation));
      EXPECT_TRUE(out24.CanariesIntact());
      Guarded copy(static_cast<size_t>(width) * height * 3);
      ASSERT_TRUE(CopyRgb24Oriented(table.get(), copy.data(), rgb.data(), width, height, orientation));
      EXPECT_EQ(copy.Body(), ReferenceCopy(rgb, width, height, orientation));
      EXPECT_TRUE(copy.CanariesIntact());
    }
  }
}

TEST_F(ConversionTest, GreyGivesTheLumaInEveryChannel) {
  // Chroma 128 cancels every colour term, so each channel equals the luma. The source lumas are
  // 17, 200, 0, 255.
  const uint8_t yuv[8] = {128, 17, 128, 200, 128, 0, 128, 255};
  uint8_t out32[16], out24[12];
  // The loop runs orientations 0 and 3 only, and the second pass overwrites the first, so the
  // checks below see orientation 3.
  for (int orientation = 0; orientation < 4; orientation += 3) {
    ASSERT_TRUE(YuvToRgb32(table.get(), out32, yuv, 4, 1, orientation));
    ASSERT_TRUE(YuvToRgb24(table.get(), out24, yuv, 4, 1, orientation));
  }
  const uint8_t lumas[4] = {255, 0, 200, 17};  // orientation 3 reverses the row
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out32[4 * i + c], lumas[i]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out24[3 * i + c], lumas[i]);
  }
}

TEST_F(ConversionTest, FullBlueChromaRoundsDifferentlyInTheTwoForms) {
  // U 255, luma 128, V 128. Coarse green: floor(127 × -352 / 1024) = -44, giving 84. Float green:
  // the term is trunc(127 × 0.344 + 256) = 299, so 128 + 256 - 299 = 85.
  const uint8_t yuv[8] = {255, 128, 128, 128, 255, 128, 128, 128};
  uint8_t out32[16], out24[12];
  ASSERT_TRUE(YuvToRgb32(table.get(), out32, yuv, 4, 1, 0));
  ASSERT_TRUE(YuvToRgb24(table.get(), out24, yuv, 4, 1, 0));
  EXPECT_EQ(out32[0], 255);
  EXPECT_EQ(out32[1], 84);
  EXPECT_EQ(out32[2], 128);
  EXPECT_EQ(out24[0], 255);
  EXPECT_EQ(out24[1], 85);
  EXPECT_EQ(out24[2], 128);
}

// Orientation 5 is outside 0 to 3: every routine still returns true, but the canary-filled buffer
// must stay untouched.
TEST_F(ConversionTest, UnknownOrientationWritesNothing) {
  const uint8_t yuv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> out(16, kCanary);
  EXPECT_TRUE(YuvToRgb32(table.get(), out.data(), yuv, 4, 1, 5));
  EXPECT_TRUE(YuvToRgb24(table.get(), out.data(), yuv, 4, 1, 5));
  EXPECT_TRUE(CopyRgb24Oriented(table.get(), out.data(), yuv, 2, 1, 5));
  EXPECT_EQ(out, std::vector<uint8_t>(16, kCanary));
}

TEST_F(ConversionTest, VerticalFlipPutsTheSecondRowFirst) {
  // Row 0 has luma 10 and row 1 luma 90, with neutral chroma. After the flip, byte 0 is the first
  // pixel of the output's first row and byte 16 starts its second row (4 pixels × 4 bytes).
  const uint8_t yuv[16] = {128, 10, 128, 10, 128, 10, 128, 10, 128, 90, 128, 90, 128, 90, 128, 90};
  uint8_t out[32];
  ASSERT_TRUE(YuvToRgb32(table.get(), out, yuv, 4, 2, 1));
  EXPECT_EQ(out[0], 90);
  EXPECT_EQ(out[16], 10);
}

TEST_F(ConversionTest, MirroredCopyReversesTheRowBytes) {
  const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};  // R1 G1 B1 R2 G2 B2
  uint8_t out[6];
  ASSERT_TRUE(CopyRgb24Oriented(table.get(), out, rgb, 2, 1, 2));
  // Pixel 0 comes from source pixel 1, whose bytes 4 5 6 are reversed to 6 5 4, and likewise for
  // pixel 1.
  const uint8_t expected[6] = {6, 5, 4, 3, 2, 1};
  EXPECT_EQ(0, std::memcmp(out, expected, 6));
}

TEST_F(ConversionTest, WidthsTheFixedPointRoutineCannotTakeWriteNothing) {
  const std::vector<uint8_t> yuv(64, 100);
  std::vector<uint8_t> out(256, kCanary);
  // Widths that are zero, negative or not a multiple of 4 are refused. A null destination, source
  // or table is refused too, and the buffer must keep its canaries.
  for (int width : {0, -4, 2, 6, 7}) {
    EXPECT_FALSE(YuvToRgb32(table.get(), out.data(), yuv.data(), width, 1, 0)) << width;
  }
  EXPECT_FALSE(YuvToRgb32(table.get(), nullptr, yuv.data(), 4, 1, 0));
  EXPECT_FALSE(YuvToRgb32(table.get(), out.data(), nullptr, 4, 1, 0));
  EXPECT_FALSE(YuvToRgb24(nullptr, out.data(), yuv.data(), 4, 1, 0));
  EXPECT_EQ(out, std::vector<uint8_t>(256, kCanary));
}

TEST_F(ConversionTest, TableEntriesFollowTheirDefinitions) {
  // trunc(127 × 1.402 + 128) is 306, which Clamp255 turns into 255.
  EXPECT_EQ(table->red[128][255], Clamp255(static_cast<int>(std::trunc(127.0f * 1.402f + 128.0f))));
  EXPECT_EQ(table->blue[0][0], 0);
  EXPECT_EQ(table->clampShifted[10][0], 255);
  EXPECT_EQ(table->clampShifted[10][300], 0);
  // 299 is trunc(127 × 0.344 + 256), the green term for U 255 with V 128, as in the full-blue
  // test.
  EXPECT_EQ(table->greenTerm[255][128], 299);
}

TEST(SwapQuadletTest, BusBytesOf1394BecomeItsValue) {
  const uint8_t bytes[4] = {'1', '3', '9', '4'};
  uint32_t host;
  std::memcpy(&host, bytes, 4);
  // On a little-endian host the memcpy reads the ASCII bytes as 0x34393331, and the swap gives
  // them back in bus order. The next line shows the swap is a plain reversal of the four bytes.
  EXPECT_EQ(SwapQuadlet(host), 0x31333934u);
  EXPECT_EQ(SwapQuadlet(0x11223344u), 0x44332211u);
}

}  // namespace
