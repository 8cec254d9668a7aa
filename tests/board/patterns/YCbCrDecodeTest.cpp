// CColorFormat's YCbCr decoding (in place, and straight into a destination in each placement)
// byte for byte against the table-driven pixel loop it replaced, over random frames (fourth
// bytes included), many widths and heights with one-row frames and refused sizes, on every
// instruction set its vector kernel is built for.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../driver/pixel/SimdTargets.h"
#include "board/ColorFormat.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Placement = CColorFormat::Placement;

// The former in-place loop: from the end, two groups in and four pixels out a step, the chroma
// terms and the clamp from the tables.
bool ReferenceInPlace(const CColorFormat& format, uint8_t* buffer, int32_t width, int32_t height) {
  if (buffer == nullptr || width <= 0 || height <= 0 || width % 2 != 0) return false;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels % 4 != 0) return false;
  const auto clamp = [&](int32_t v) -> uint8_t {
    const int32_t k = v + 127;
    if (k < 0) return 0;
    if (k >= 512) return 255;
    return format.ClampEntry(k);
  };
  for (size_t quad = pixels / 4; quad-- > 0;) {
    const uint8_t* in = buffer + quad * 8;
    const uint8_t groups[8] = {in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7]};
    uint8_t* out = buffer + quad * 16;
    for (int g = 0; g < 2; ++g) {
      const uint8_t* group = groups + 4 * g;
      const int32_t rOff = format.RedTerm(group[3]);
      const int32_t bOff = format.BlueTerm(group[1]);
      const int32_t gOff = format.GreenTerm(group[3], group[1]);
      const int32_t luma[2] = {group[0], group[2]};
      for (int p = 0; p < 2; ++p) {
        uint8_t* pixel = out + 8 * g + 4 * p;
        pixel[0] = clamp(luma[p] + bOff);
        pixel[1] = clamp(luma[p] - gOff);
        pixel[2] = clamp(luma[p] + rOff);
      }
    }
  }
  return true;
}

// The decoded frame placed: pixel (row, column) of the frame at its mirrored / flipped place.
Bytes Place(const Bytes& frame, int32_t width, int32_t height, Placement placement) {
  const bool mirrored = placement == Placement::kMirrored || placement == Placement::kTurned;
  const bool flipped = placement == Placement::kFlipped || placement == Placement::kTurned;
  Bytes out(frame.size());
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      const int32_t toRow = flipped ? height - 1 - row : row;
      const int32_t toColumn = mirrored ? width - 1 - column : column;
      for (int32_t k = 0; k < 4; ++k) {
        out[(static_cast<size_t>(toRow) * width + toColumn) * 4 + k] =
            frame[(static_cast<size_t>(row) * width + column) * 4 + k];
      }
    }
  }
  return out;
}

TEST(YCbCrDecodeTest, MatchesTheTableLoopInPlaceAndInEveryPlacementOnEveryInstructionSet) {
  zq::driver::pixeltest::ForEachSimdTarget([] {
    CColorFormat format;
    std::mt19937 rng(11);
    // Chroma from the ends of the signed range (where B reaches beyond the clamp table) or random.
    const uint8_t ends[] = {0x80, 0x81, 0x82, 0xFE, 0xFF, 0x00, 0x01, 0x7E, 0x7F};
    struct Size {
      int32_t width, height;
    };
    std::vector<Size> sizes = {{1360, 6}, {340, 3}, {680, 2}, {3, 4}, {5, 2}, {2, 1}, {6, 1}};
    for (int32_t width = 2; width <= 70; width += 2) {
      for (int32_t height = 1; height <= 4; ++height) sizes.push_back({width, height});
    }
    for (const Size s : sizes) {
      for (const bool extremes : {false, true}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + (extremes ? " extremes" : " random"));
        const size_t bytes = static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4;
        Bytes frame(bytes);
        for (size_t i = 0; i < bytes; ++i) {
          const bool chroma = i % 2 == 1;
          frame[i] = extremes ? (chroma ? ends[rng() % 9] : (rng() % 2 == 0 ? 0 : 255)) : static_cast<uint8_t>(rng());
        }
        Bytes expected = frame;
        const bool accepted = ReferenceInPlace(format, expected.data(), s.width, s.height);

        Bytes inPlace = frame;
        ASSERT_EQ(format.YCbCr422ToBGRA(inPlace.data(), s.width, s.height), accepted);
        ASSERT_EQ(inPlace, expected);

        for (const Placement placement :
             {Placement::kAsIs, Placement::kMirrored, Placement::kFlipped, Placement::kTurned}) {
          SCOPED_TRACE(static_cast<int>(placement));
          Bytes destination(bytes + 8, 0xC5);
          const Bytes source = frame;
          ASSERT_EQ(format.YCbCr422ToBGRA(source.data(), s.width, s.height, destination.data(), placement), accepted);
          EXPECT_EQ(source, frame) << "the frame is only read";
          const Bytes placed = accepted ? Place(expected, s.width, s.height, placement) : Bytes(bytes, 0xC5);
          ASSERT_EQ(Bytes(destination.begin(), destination.begin() + static_cast<ptrdiff_t>(bytes)), placed);
          EXPECT_EQ(destination[bytes], 0xC5) << "nothing after the frame";
        }
      }
    }
  });
}

TEST(YCbCrDecodeTest, RefusesBuffersAndSizesTheInPlaceConversionRefuses) {
  CColorFormat format;
  Bytes frame(64, 1), destination(64, 0xCC);
  const Bytes untouched = destination;
  EXPECT_FALSE(format.YCbCr422ToBGRA(nullptr, 2, 2, destination.data(), Placement::kAsIs));
  EXPECT_FALSE(format.YCbCr422ToBGRA(frame.data(), 2, 2, nullptr, Placement::kTurned));
  EXPECT_FALSE(format.YCbCr422ToBGRA(frame.data(), 2, 1, destination.data(), Placement::kFlipped));  // 2 pixels
  EXPECT_FALSE(format.YCbCr422ToBGRA(frame.data(), 3, 4, destination.data(), Placement::kMirrored));
  EXPECT_FALSE(format.YCbCr422ToBGRA(frame.data(), 0, 4, destination.data(), Placement::kAsIs));
  EXPECT_EQ(destination, untouched);
}

}  // namespace
