// Resizing with orientation, orientation in place and the nearest-neighbour resize, against
// references written from the definitions, plus their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SimdTargets.h"
#include "driver/PixelRoutines.h"

namespace zq::driver::pixeltest {
namespace {

using Resize = int (*)(void*, int32_t, int32_t, const void*, int32_t, int32_t, int32_t);
using Orient = int (*)(void*, int32_t, int32_t, int32_t);

// Spare bytes before and after each image; they hold random data that must come through unchanged,
// so a write outside the image fails the comparison.
constexpr size_t kGuard = 32;

// Fills a buffer with bytes from the generator; with a fixed seed, every run sees the same data.
std::vector<uint8_t> Random(size_t bytes, std::mt19937& rng) {
  std::vector<uint8_t> v(bytes);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Row size of a 24-bit image padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to
// 16.
size_t Padded24(int32_t width) { return ((3 * static_cast<size_t>(width) + 3) / 4) * 4; }

// 16.16 fixed point, truncated toward zero: Fixed(2.0) is 131072 and Fixed(-2.0) is -131072.
int32_t Fixed(double v) { return static_cast<int32_t>(v * 65536.0); }

// The resize and orientation of one call, pixel by pixel from the definition. `pitch` is the row
// distance of the equal-size orientations.
bool ReferenceResize(uint8_t* dst, int32_t dw, int32_t dh, const uint8_t* src, int32_t sw, int32_t sh, int32_t code,
                     size_t px, size_t pitch) {
  // Equal sizes: codes 0 and 1 copy the packed image, and codes 10 to 12 reflect it at `pitch`,
  // touching only pixel bytes so row padding keeps its old value. The copies use memcpy, so dst
  // and src must be separate buffers.
  if (dw == sw && dh == sh) {
    switch (code) {
      case 0:
      case 1:
        std::memcpy(dst, src, static_cast<size_t>(dw) * dh * px);
        return true;
      case 10:
      case 11:
      case 12:
        for (int32_t i = 0; i < dh; ++i) {
          for (int32_t j = 0; j < dw; ++j) {
            // Code 10 keeps the rows and mirrors the columns, code 11 flips the rows and keeps the
            // columns, and code 12 does both.
            const int32_t si = code == 10 ? i : dh - 1 - i;
            const int32_t sj = code == 11 ? j : dw - 1 - j;
            std::memcpy(dst + i * pitch + j * px, src + si * pitch + sj * px, px);
          }
        }
        return true;
      default:
        return false;
    }
  }
  // Resizing maps each destination pixel back to a source pixel: the scales are destination over
  // source, and a mirrored axis gets a negative scale with its origin at the last destination
  // column or row.
  double sx = static_cast<double>(dw) / sw, sy = static_cast<double>(dh) / sh, ox = 0, oy = 0;
  if (code == 10 || code == 12) sx = -sx, ox = dw - 1;
  if (code == 11 || code == 12) sy = -sy, oy = dh - 1;
  // Unknown codes are refused here, before anything is written, so the buffer keeps its bytes.
  if (code != 0 && code != 1 && code != 10 && code != 11 && code != 12) return false;
  const double det = sx * sy;
  // Inverting the map gives a step of source / destination per pixel and a start of -origin /
  // scale, both in 16.16. Mirrored halving of 4 columns to 2: sx = -0.5 and ox = 1, so xStep =
  // -131072 and xStart = 131072, and columns 2 and 0 are read.
  const int32_t xStep = Fixed(sy / det), yStep = Fixed(sx / det);
  const int32_t xStart = Fixed(-(ox * sy) / det), yStart = Fixed(-(sx * oy) / det);
  for (int32_t i = 0; i < dh; ++i) {
    const int32_t y = yStart + i * yStep;
    for (int32_t j = 0; j < dw; ++j) {
      const int32_t x = xStart + j * xStep;
      // The resized output is packed at dw * px bytes per row, unlike the equal-size orientations.
      uint8_t* d = dst + (static_cast<size_t>(i) * dw + j) * px;
      // A sample position outside the source (negative, or past the last row or column) gives a
      // zeroed pixel.
      if (x < 0 || (x >> 16) >= sw || y < 0 || (y >> 16) >= sh) {
        std::memset(d, 0, px);
      } else {
        std::memcpy(d, src + (static_cast<size_t>(y >> 16) * sw + (x >> 16)) * px, px);
      }
    }
  }
  return true;
}

// One resize routine under test with its pixel size in bytes; `padded` makes the equal-size
// orientations use the 4-byte-aligned row pitch.
struct ResizeRoutine {
  const char* name;
  Resize fn;
  size_t px;
  bool padded;  // RGB24: equal-size orientations at the padded pitch
};
const ResizeRoutine kResizes[] = {{"ResizeOrient16", ResizeOrient16, 2, false},
                                  {"ResizeOrient24", ResizeOrient24, 3, true},
                                  {"ResizeOrient32", ResizeOrient32, 4, false},
                                  {"ResizeOrient48", ResizeOrient48, 6, false}};

class ResizeTable : public ::testing::TestWithParam<size_t> {};

// Runs every size pair with every code, including the refused codes 5, -1 and 2, for which the
// routine must return 0 and leave the buffer as the reference leaves it.
void CheckEverySize(const ResizeRoutine& r) {
  std::mt19937 rng(42);
  const int32_t sizes[][4] = {{4, 3, 4, 3},
                              {5, 7, 5, 7},
                              {8, 4, 8, 4},
                              {4, 1, 2, 1},
                              {2, 1, 4, 1},
                              {17, 9, 8, 5},
                              {8, 5, 17, 9},
                              {340, 4, 680, 8},
                              {680, 8, 340, 4},
                              {33, 3, 20, 7},
                              {1, 1, 5, 3},
                              {7, 7, 3, 3},
                              {100, 2, 99, 2},
                              {3, 100, 3, 99},
                              // Halving and doubling of odd widths, one-pixel rows and columns, and
                              // rows as wide as the largest frames.
                              {2042, 4, 1021, 2},
                              {1021, 2, 2042, 4},
                              {9, 5, 4, 2},
                              {3, 1, 6, 2},
                              {2, 9, 1, 4},
                              {1, 9, 2, 18},
                              {9600, 2, 4800, 1},
                              {4800, 1, 9600, 2},
                              // Equal sizes, halving and doubling around the 16- and 8-pixel groups
                              // of the 3- and 6-byte moves.
                              {47, 3, 47, 3},
                              {97, 2, 97, 2},
                              {34, 2, 17, 1},
                              {98, 3, 49, 2},
                              {17, 1, 34, 2},
                              {49, 2, 98, 3},
                              // Rows longer than the parts a row is moved in, at ratios that take
                              // a column table.
                              {1501, 3, 601, 2},
                              {601, 2, 1501, 3}};
  for (const auto& s : sizes) {
    const int32_t sw = s[0], sh = s[1], dw = s[2], dh = s[3];
    for (int32_t code : {0, 1, 10, 11, 12, 5, -1, 2}) {
      SCOPED_TRACE(std::string(r.name) + " " + std::to_string(sw) + "x" + std::to_string(sh) + " -> " +
                   std::to_string(dw) + "x" + std::to_string(dh) + " code " + std::to_string(code));
      const bool equal = sw == dw && sh == dh;
      // Only the 24-bit routine, at equal sizes with an orientation code, works at the padded
      // pitch; its resizes and plain copies stay packed.
      const bool paddedRows = equal && r.padded && code >= 10;
      const size_t pitch = paddedRows ? Padded24(dw) : dw * r.px;
      const size_t srcBytes = paddedRows ? pitch * sh : sw * sh * r.px;
      const size_t dstBytes = paddedRows ? pitch * dh : dw * dh * r.px;
      // Aligned images, and images at odd addresses.
      for (const size_t shift : {size_t{0}, size_t{3}}) {
        const std::vector<uint8_t> src = Random(srcBytes + 2 * kGuard, rng);
        std::vector<uint8_t> actual = Random(dstBytes + 2 * kGuard, rng);
        std::vector<uint8_t> expected = actual;
        // With shift 3 the destination sits 3 bytes and the source 1 byte into their guards, so
        // neither image starts at an aligned address.
        const uint8_t* from = src.data() + kGuard - shift / 3;
        const bool known = ReferenceResize(expected.data() + kGuard + shift, dw, dh, from, sw, sh, code, r.px, pitch);
        // The routine must return 1 exactly when the reference knows the code, and must then match
        // the reference byte for byte, guards included.
        ASSERT_EQ(r.fn(actual.data() + kGuard + shift, dw, dh, from, sw, sh, code), known ? 1 : 0);
        ASSERT_EQ(actual, expected);
      }
    }
  }
}

TEST_P(ResizeTable, MatchesTheDefinitionForEverySizeAndCode) {
  const ResizeRoutine& r = kResizes[GetParam()];
  ForEachSimdTarget([&] { CheckEverySize(r); });
}

// Names each instantiated test after its routine rather than its index.
std::string ResizeName(const ::testing::TestParamInfo<size_t>& info) { return kResizes[info.param].name; }
INSTANTIATE_TEST_SUITE_P(Routines, ResizeTable, ::testing::Range<size_t>(0, std::size(kResizes)), ResizeName);

TEST(ResizeOrient, HalvingARowTakesColumnsZeroAndTwoOrTwoAndZeroMirrored) {
  const uint32_t row[4] = {10, 11, 12, 13};
  uint32_t out[2] = {};
  ASSERT_EQ(ResizeOrient32(out, 2, 1, row, 4, 1, kPixelOrientNone), 1);
  EXPECT_EQ(out[0], 10u);
  EXPECT_EQ(out[1], 12u);
  ASSERT_EQ(ResizeOrient32(out, 2, 1, row, 4, 1, kPixelOrientMirror), 1);
  EXPECT_EQ(out[0], 12u);
  EXPECT_EQ(out[1], 10u);
}

TEST(ResizeOrient, DoublingARowRepeatsEachColumn) {
  const uint16_t row[2] = {5, 6};
  uint16_t out[4] = {};
  ASSERT_EQ(ResizeOrient16(out, 4, 1, row, 2, 1, kPixelOrientNone), 1);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 4), std::vector<uint16_t>({5, 5, 6, 6}));
}

TEST(ResizeOrient, EqualSizesWithCodeOneCopyAndNullPointersFail) {
  const uint32_t src[6] = {1, 2, 3, 4, 5, 6};
  uint32_t dst[6] = {};
  ASSERT_EQ(ResizeOrient32(dst, 3, 2, src, 3, 2, kPixelOrientNoneResize), 1);
  EXPECT_EQ(std::memcmp(dst, src, sizeof(src)), 0);
  EXPECT_EQ(ResizeOrient32(nullptr, 3, 2, src, 3, 2, kPixelOrientNone), 0);
  EXPECT_EQ(ResizeOrient32(dst, 3, 2, nullptr, 3, 2, kPixelOrientNone), 0);
}

// The output overwrites the start of its own source, and the result must equal the one written
// into a separate buffer.
TEST(ResizeOrient, ShrinkingInOneBufferGivesTheSameImage) {
  std::mt19937 rng(3);
  const int32_t sw = 680, sh = 512, dw = 340, dh = 256;
  std::vector<uint32_t> image(sw * sh);
  for (auto& p : image) p = rng();
  std::vector<uint32_t> expected(dw * dh);
  ASSERT_EQ(ResizeOrient32(expected.data(), dw, dh, image.data(), sw, sh, kPixelOrientNone), 1);
  ASSERT_EQ(ResizeOrient32(image.data(), dw, dh, image.data(), sw, sh, kPixelOrientNone), 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
}

// Each orientation run with source and destination in one buffer must give what it gives into a
// separate buffer.
TEST(ResizeOrient, EqualSizeOrientationInOneBufferSwapsInPlace) {
  std::mt19937 rng(5);
  for (int32_t code : {10, 11, 12}) {
    std::vector<uint32_t> image(7 * 5);
    for (auto& p : image) p = rng();
    std::vector<uint32_t> expected(image.size());
    ASSERT_EQ(ResizeOrient32(expected.data(), 7, 5, image.data(), 7, 5, code), 1);
    ASSERT_EQ(ResizeOrient32(image.data(), 7, 5, image.data(), 7, 5, code), 1);
    EXPECT_EQ(image, expected) << "code " << code;
  }
}

// A zero or negative size is refused before anything is written.
TEST(ResizeOrient, BadSizesReturnZeroWithoutWriting) {
  uint32_t dst[4] = {7, 7, 7, 7};
  const uint32_t src[4] = {1, 2, 3, 4};
  EXPECT_EQ(ResizeOrient32(dst, 0, 2, src, 2, 2, 0), 0);
  EXPECT_EQ(ResizeOrient32(dst, 2, 2, src, -2, 2, 0), 0);
  EXPECT_EQ(dst[0], 7u);
}

// --- In place -------------------------------------------------------------------------------

struct OrientRoutine {
  const char* name;
  Orient fn;
  size_t px;
  // Marks the 24-bit routine, whose rows are rounded up to 4 bytes and whose padding bytes must
  // survive.
  bool padded;
};
const OrientRoutine kOrients[] = {{"Orient32InPlace", Orient32InPlace, 4, false},
                                  {"OrientRGB24InPlace", OrientRGB24InPlace, 3, true},
                                  {"OrientRGB48InPlace", OrientRGB48InPlace, 6, false}};

class OrientTable : public ::testing::TestWithParam<size_t> {};

// The expected copy changes only for codes 10 to 12; codes 0 and 1 and the refused codes must
// leave the image as it was.
TEST_P(OrientTable, MatchesTheDefinitionAndKeepsPadding) {
  const OrientRoutine& r = kOrients[GetParam()];
  ForEachSimdTarget([&] {
    std::mt19937 rng(11);
    // Widths around one and two vectors of every pixel size, and as wide as the largest frames.
    for (int32_t w : {1, 2, 3, 4, 5, 7, 8, 16, 33, 63, 64, 65, 97, 130, 4800}) {
      for (int32_t h : {1, 2, 3, 4, 5}) {
        for (int32_t code : {0, 1, 10, 11, 12, 5, -1}) {
          SCOPED_TRACE(std::string(r.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " code " +
                       std::to_string(code));
          const size_t pitch = r.padded ? Padded24(w) : w * r.px;
          // The image at an odd address.
          const size_t at = kGuard + (w % 2);
          std::vector<uint8_t> image = Random(pitch * h + 2 * kGuard, rng);
          std::vector<uint8_t> expected = image;
          // Code 1 is not in this list: in place it is refused, and the image stays as it was.
          const bool known = code == 0 || code == 10 || code == 11 || code == 12;
          // The reference gets the untouched image as its source and a separate copy as its
          // destination, so its memcpy never reads bytes it has already written.
          if (code >= 10) ReferenceResize(expected.data() + at, w, h, image.data() + at, w, h, code, r.px, pitch);
          ASSERT_EQ(r.fn(image.data() + at, w, h, code), known ? 1 : 0);
          ASSERT_EQ(image, expected);
        }
      }
    }
  });
}

std::string OrientName(const ::testing::TestParamInfo<size_t>& info) { return kOrients[info.param].name; }
INSTANTIATE_TEST_SUITE_P(Routines, OrientTable, ::testing::Range<size_t>(0, std::size(kOrients)), OrientName);

TEST(OrientInPlace, Rgb24RotationOfThreeByThreeSwapsRowsAndKeepsPadding) {
  // 3 x 3 pixels, 9 bytes of pixels in rows of 12.
  uint8_t image[36];
  for (int i = 0; i < 36; ++i) image[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(OrientRGB24InPlace(image, 3, 3, kPixelOrientRotate180), 1);
  // Rows hold 9 pixel bytes plus 3 padding bytes: bytes 9 to 11, 21 to 23 and 33 to 35 keep their
  // values, while rows 0 and 2 swap with their pixel order reversed.
  const uint8_t expected[36] = {30, 31, 32, 27, 28, 29, 24, 25, 26, 9,  10, 11,  // last row reversed
                                18, 19, 20, 15, 16, 17, 12, 13, 14, 21, 22, 23,  // middle row mirrored
                                6,  7,  8,  3,  4,  5,  0,  1,  2,  33, 34, 35};
  EXPECT_EQ(std::vector<uint8_t>(image, image + 36), std::vector<uint8_t>(expected, expected + 36));
}

TEST(OrientInPlace, CodeOneIsRefused) {
  uint32_t image[2] = {1, 2};
  EXPECT_EQ(Orient32InPlace(image, 2, 1, kPixelOrientNoneResize), 0);
  EXPECT_EQ(image[0], 1u);
  EXPECT_EQ(Orient32InPlace(image, 2, 1, kPixelOrientNone), 1);
  EXPECT_EQ(image[0], 1u);
}

// Each resize routine is tried at equal and at different sizes, so both branches must refuse these
// codes; a and b are large enough for 3 x 3 pixels of 6 bytes.
TEST(OrientationCodes, FiveAndMinusOneAreRefusedEverywhere) {
  uint8_t a[64] = {};
  uint8_t b[64] = {};
  for (int32_t code : {5, -1}) {
    for (Resize fn : {ResizeOrient16, ResizeOrient24, ResizeOrient32, ResizeOrient48}) {
      EXPECT_EQ(fn(a, 2, 2, b, 2, 2, code), 0);
      EXPECT_EQ(fn(a, 2, 2, b, 3, 3, code), 0);
    }
    for (Orient fn : {Orient32InPlace, OrientRGB24InPlace, OrientRGB48InPlace}) EXPECT_EQ(fn(a, 2, 2, code), 0);
  }
}

// --- Nearest neighbour ----------------------------------------------------------------------

void CheckNearestFormats() {
  std::mt19937 rng(21);
  // Pairs of bytes per sample and samples per pixel; each pair is run with every size pair.
  const int32_t formats[][2] = {{1, 1}, {1, 3}, {1, 4}, {2, 1}, {2, 3}};
  const int32_t sizes[][4] = {{10, 6, 5, 3}, {5, 3, 10, 6},   {7, 7, 3, 4},       {1360, 2, 680, 1},
                              {3, 5, 3, 5},  {131, 4, 65, 2}, {65, 2, 131, 4},    {9600, 2, 4800, 1},
                              {1, 3, 2, 6},  {2, 6, 1, 3},    {3001, 5, 1234, 3}, {2002, 4, 1001, 2}};
  for (const auto& f : formats) {
    for (const auto& s : sizes) {
      const int32_t bytes = f[0], ch = f[1], sw = s[0], sh = s[1], dw = s[2], dh = s[3];
      SCOPED_TRACE(std::to_string(bytes) + " bytes x " + std::to_string(ch) + ", " + std::to_string(sw) + "x" +
                   std::to_string(sh) + " -> " + std::to_string(dw) + "x" + std::to_string(dh));
      const int32_t px = bytes * ch;
      // 1-byte images get a pitch with some slack; 2-byte images are packed.
      const int32_t srcPitch = bytes == 1 ? sw * px + 5 : sw * px;
      const int32_t dstPitch = bytes == 1 ? dw * px + 3 : dw * px;
      const std::vector<uint8_t> src = Random(static_cast<size_t>(srcPitch) * sh, rng);
      // The destination has kGuard extra bytes at its end, which must stay as they were.
      std::vector<uint8_t> dst = Random(static_cast<size_t>(dstPitch) * dh + kGuard, rng);
      std::vector<uint8_t> expected = dst;
      // The source position is the destination position times source / destination in 16.16,
      // truncated. 10 columns to 5 gives a step of 131072, so column j reads source column 2j; 5
      // to 10 gives 32768, so each column is read twice.
      const int64_t xStep = (static_cast<int64_t>(sw) << 16) / dw, yStep = (static_cast<int64_t>(sh) << 16) / dh;
      for (int32_t i = 0; i < dh; ++i) {
        for (int32_t j = 0; j < dw; ++j) {
          std::memcpy(&expected[i * dstPitch + j * px], &src[((i * yStep) >> 16) * srcPitch + ((j * xStep) >> 16) * px],
                      px);
        }
      }
      // This test builds the records from data, width, height, samples per pixel, bytes per sample
      // and byte pitch, in that order.
      const ImagePlaneRecord d{dst.data(), dw, dh, ch, bytes, dstPitch};
      const ImagePlaneRecord so{const_cast<uint8_t*>(src.data()), sw, sh, ch, bytes, srcPitch};
      ASSERT_EQ(ResizeImageNearest(&d, &so), 1);
      ASSERT_EQ(dst, expected);
    }
  }
}

TEST(ResizeImageNearest, MatchesTheDefinitionForEverySupportedFormat) { ForEachSimdTarget(CheckNearestFormats); }

// Planes that differ in samples per pixel return 1 without copying; 2-byte samples at 4 per pixel
// are refused with 0, and so is a null plane.
TEST(ResizeImageNearest, DifferentFormatsCopyNothingAndUnsupportedOnesFail) {
  std::vector<uint8_t> dst(12, 0x55), src(12, 0xAA);
  const ImagePlaneRecord grey{dst.data(), 2, 2, 1, 1, 2};
  const ImagePlaneRecord colour{src.data(), 2, 2, 3, 1, 6};
  EXPECT_EQ(ResizeImageNearest(&grey, &colour), 1);
  EXPECT_EQ(dst, std::vector<uint8_t>(12, 0x55));
  const ImagePlaneRecord wide4d{dst.data(), 1, 1, 4, 2, 8};
  const ImagePlaneRecord wide4s{src.data(), 1, 1, 4, 2, 8};
  EXPECT_EQ(ResizeImageNearest(&wide4d, &wide4s), 0);
  EXPECT_EQ(dst, std::vector<uint8_t>(12, 0x55));
  EXPECT_EQ(ResizeImageNearest(nullptr, &colour), 0);
}

}  // namespace
}  // namespace zq::driver::pixeltest
