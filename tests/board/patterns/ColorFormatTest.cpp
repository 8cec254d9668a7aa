// CColorFormat: the 4:2:2 packings and unpackings, their tables, clipping, in-place conversion, and
// the refusal of sizes the packing cannot take; GetFrameBytesPerPixel.
#include <gtest/gtest.h>

#include <vector>

#include "board/ColorFormat.h"
#include "board/FrameBlockLayout.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pixels(std::initializer_list<std::initializer_list<uint8_t>> bgra) {
  Bytes out;
  for (const auto& pixel : bgra) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

TEST(ColorFormatTest, GreyRoundTripsThroughSignedYCbCr) {
  CColorFormat format;
  const Bytes grey = Pixels({{100, 100, 100, 7}, {100, 100, 100, 9}});
  Bytes group(4, 0xEE);
  ASSERT_TRUE(format.BGRAToYCbCr422(grey.data(), 2, 1, group.data()));
  EXPECT_EQ(group, (Bytes{100, 0, 100, 0}));
  // In place, 2 x 2: the buffer's first 8 bytes hold two groups and the 16 bytes receive four
  // pixels; each pixel's fourth byte keeps what the buffer held there.
  Bytes buffer = {100, 0, 100, 0, 50, 0, 50, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4, 0xC1, 0xC2, 0xC3, 0xC4};
  ASSERT_TRUE(format.YCbCr422ToBGRA(buffer.data(), 2, 2));
  // The second group's Cr (0xA4 = -92) tints its pixels: R = 50 - 130 limited, G = 50 + 66.
  EXPECT_EQ(buffer, (Bytes{100, 100, 100, 0, 100, 100, 100, 0xA4, 50, 116, 0, 0xB4, 50, 116, 0, 0xC4}));
}

TEST(ColorFormatTest, WhiteRoundTripsThroughColourDifference) {
  CColorFormat format;
  const Bytes white = Pixels({{255, 255, 255, 0}, {255, 255, 255, 0}});
  Bytes group(4);
  ASSERT_TRUE(format.BGRAToColorDifference(white.data(), 2, 1, group.data()));
  EXPECT_EQ(group, (Bytes{255, 128, 255, 128}));
  ASSERT_TRUE(format.BGRAToColorDifferenceFirst(white.data(), 2, 1, group.data()));
  EXPECT_EQ(group, (Bytes{255, 128, 255, 128}));
  Bytes out(8, 0x55);
  ASSERT_TRUE(format.ColorDifferenceToBGRA(group.data(), 2, 1, out.data()));
  EXPECT_EQ(out, (Bytes{255, 255, 255, 0x55, 255, 255, 255, 0x55}));
}

TEST(ColorFormatTest, ColourDifferenceAveragesOrTakesTheFirstPixel) {
  CColorFormat format;
  // Blue pixel then red pixel: Y = 85 each.
  const Bytes pair = Pixels({{255, 0, 0, 0}, {0, 0, 255, 0}});
  Bytes averaged(4), first(4);
  ASSERT_TRUE(format.BGRAToColorDifference(pair.data(), 2, 1, averaged.data()));
  ASSERT_TRUE(format.BGRAToColorDifferenceFirst(pair.data(), 2, 1, first.data()));
  EXPECT_EQ(averaged, (Bytes{85, 127 - 85 + 128, 85, 127 - 85 + 128}));
  EXPECT_EQ(first, (Bytes{85, 255, 85, 43}));  // 255 - 85 + 128 limited; 0 - 85 + 128
}

TEST(ColorFormatTest, SignedChromaIsLimitedAndStoredAsTwosComplement) {
  CColorFormat format;
  // Pure blue: Y = 29 * 255 >> 8 = 28, Cb = (9 * 255 - 9 * 28) >> 4 = 127, Cr = (91 * -28) >> 7 = -20.
  const Bytes blue = Pixels({{255, 0, 0, 0}, {255, 0, 0, 0}});
  Bytes group(4);
  ASSERT_TRUE(format.BGRAToYCbCr422(blue.data(), 2, 1, group.data()));
  EXPECT_EQ(group, (Bytes{28, 127, 28, static_cast<uint8_t>(-20)}));
}

TEST(ColorFormatTest, TablesAndClampingOfTheInPlaceConversion) {
  CColorFormat format;
  EXPECT_EQ(format.ClampEntry(0), 0);
  EXPECT_EQ(format.ClampEntry(126), 0);
  EXPECT_EQ(format.ClampEntry(127), 0);
  EXPECT_EQ(format.ClampEntry(200), 73);
  EXPECT_EQ(format.ClampEntry(382), 255);
  EXPECT_EQ(format.ClampEntry(383), 255);
  EXPECT_EQ(format.ClampEntry(511), 255);
  EXPECT_EQ(format.RedTerm(0x80), (-128 * 359) >> 8);
  EXPECT_EQ(format.BlueTerm(127), (127 * 227) >> 7);
  EXPECT_EQ(format.GreenTerm(0xFF, 0x01), (-1 * 1463 + 1 * 705) >> 11);

  // Y = 255 with Cb = 127 reaches 480 on B: limited to 255, not looked up past the table.
  Bytes buffer(16, 0);
  buffer[0] = 255;
  buffer[1] = 127;
  buffer[2] = 0;
  buffer[3] = 0x80;  // Cr = -128: R = 0 - 180 limited to 0
  ASSERT_TRUE(format.YCbCr422ToBGRA(buffer.data(), 4, 1));
  // Pixel 0 (Y 255): B 255 + 225 limited, G 255 + 48 limited, R 255 - 180. Pixel 1 (Y 0): B 225,
  // G 48, R limited to 0.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{255, 255, 75}));
  EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.begin() + 7), (Bytes{225, 48, 0}));
}

TEST(ColorFormatTest, OffsetAndUnsignedChromaUseFloatingPointAndTruncate) {
  CColorFormat format;
  const Bytes offset = {100, 138, 100, 118};  // Cb' = +10, Cr' = -10
  Bytes out(8, 0);
  ASSERT_TRUE(format.YCbCr422ToBGRAOffset(offset.data(), 2, 1, out.data()));
  // B = 100 + 17.734375, G = 100 - 3.4423828125 + 7.1435546875, R = 100 - 14.0234375.
  EXPECT_EQ(out[0], 117);
  EXPECT_EQ(out[1], 103);
  EXPECT_EQ(out[2], 85);
  const Bytes unsignedChroma = {100, 10, 100, 0};
  ASSERT_TRUE(format.YCbCr422ToBGRAUnsigned(unsignedChroma.data(), 2, 1, out.data()));
  EXPECT_EQ(out[0], 117);
  EXPECT_EQ(out[1], 96);  // 100 - 3.44
  EXPECT_EQ(out[2], 100);
}

TEST(ColorFormatTest, GroupsCarryOnFromRowToRow) {
  CColorFormat format;
  // 2 x 2 pixels: two groups, one per row, written one after the other.
  const Bytes pixels = Pixels({{10, 10, 10, 0}, {10, 10, 10, 0}, {200, 200, 200, 0}, {200, 200, 200, 0}});
  Bytes groups(8);
  ASSERT_TRUE(format.BGRAToYCbCr422(pixels.data(), 2, 2, groups.data()));
  EXPECT_EQ(groups, (Bytes{10, 0, 10, 0, 200, 0, 200, 0}));
}

TEST(ColorFormatTest, UnusableSizesAndBuffersTouchNothing) {
  CColorFormat format;
  Bytes source(64, 1), destination(64, 0xCC);
  const Bytes untouched = destination;
  struct Case {
    int32_t width, height;
  };
  for (const Case c : {Case{3, 1}, Case{0, 2}, Case{2, 0}, Case{-2, 1}}) {
    SCOPED_TRACE(c.width);
    EXPECT_FALSE(format.BGRAToYCbCr422(source.data(), c.width, c.height, destination.data()));
    EXPECT_FALSE(format.ColorDifferenceToBGRA(source.data(), c.width, c.height, destination.data()));
    EXPECT_FALSE(format.YCbCr422ToBGRA(destination.data(), c.width, c.height));
  }
  EXPECT_FALSE(format.BGRAToColorDifference(nullptr, 2, 1, destination.data()));
  EXPECT_FALSE(format.YCbCr422ToBGRAOffset(source.data(), 2, 1, nullptr));
  EXPECT_FALSE(format.YCbCr422ToBGRA(destination.data(), 2, 1));  // 2 pixels: not a multiple of 4
  EXPECT_EQ(destination, untouched);
}

TEST(FrameBytesPerPixelTest, FormatsAndFlags) {
  struct Case {
    int32_t format, flag, bytes;
  };
  const Case cases[] = {{0, 0, 4}, {0, 1, 4}, {1, 0, 1}, {1, 1, 2}, {1, 2, 1}, {5, 3, 2},
                        {4, 0, 2}, {2, 0, 0}, {3, 1, 0}, {6, 0, 0}, {7, 0, 0}, {9, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetFrameBytesPerPixel(c.format, c.flag), c.bytes) << c.format << "/" << c.flag;
}

}  // namespace
