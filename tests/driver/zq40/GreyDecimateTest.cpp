// The whole-factor grey down-scaling of the monochrome camera's stills: the same pixels as the
// nearest-neighbour resize, in place and into another buffer, for 8-bit and 16-bit samples.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/PixelRoutines.h"

namespace {

// Each sample width (1 or 2 bytes) and factor is checked against ResizeImageNearest on a 1360 x
// 1024 source. Each listed factor divides both sides evenly; for factor 8, w = 1360 / 8 = 170 and
// h = 1024 / 8 = 128.
TEST(GreyDecimateTest, EqualsTheNearestResizeForWholeFactors) {
  for (const int32_t bytes : {1, 2}) {
    for (const int32_t factor : {1, 2, 4, 8}) {
      const int32_t w = 1360 / factor;
      const int32_t h = 1024 / factor;
      std::vector<uint8_t> source(static_cast<size_t>(1360) * 1024 * bytes);
      // The pattern mixes low and high index bits, so neighbouring pixels and rows differ and a
      // wrongly picked sample shows up as a mismatch.
      for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
      std::vector<uint8_t> expected(static_cast<size_t>(w) * h * bytes);
      const ImagePlaneRecord from{source.data(), 1360, 1024, 1, bytes, 1360 * bytes};
      const ImagePlaneRecord to{expected.data(), w, h, 1, bytes, w * bytes};
      ASSERT_EQ(ResizeImageNearest(&to, &from), 1);
      std::vector<uint8_t> separate(expected.size(), 0);
      ASSERT_EQ(DecimateGrey(separate.data(), w, h, source.data(), factor, bytes), 1);
      EXPECT_EQ(separate, expected) << bytes << " bytes, factor " << factor;
      // In place, destination and source share one buffer. Only the first w * h * bytes bytes are
      // compared, because the rest of the buffer still holds source data.
      std::vector<uint8_t> inPlace = source;
      ASSERT_EQ(DecimateGrey(inPlace.data(), w, h, inPlace.data(), factor, bytes), 1);
      EXPECT_EQ(0, std::memcmp(inPlace.data(), expected.data(), expected.size()))
          << bytes << " bytes, factor " << factor;
    }
  }
}

// Each call breaks one input: a null destination, a zero width, a zero factor, or 3-byte samples
// where the other test uses only 1 and 2. Each one must return 0.
TEST(GreyDecimateTest, RefusesWhatItCannotDo) {
  std::vector<uint8_t> image(64, 0);
  EXPECT_EQ(DecimateGrey(nullptr, 4, 4, image.data(), 2, 1), 0);
  EXPECT_EQ(DecimateGrey(image.data(), 0, 4, image.data(), 2, 1), 0);
  EXPECT_EQ(DecimateGrey(image.data(), 4, 4, image.data(), 0, 1), 0);
  EXPECT_EQ(DecimateGrey(image.data(), 4, 4, image.data(), 2, 3), 0);
}

}  // namespace
