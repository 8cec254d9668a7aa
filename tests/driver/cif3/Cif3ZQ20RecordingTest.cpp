// ZQ20 recording: frame rates by binning, the MPEG bit rate scaled to the recording size, and the
// rectangle scaling between the live-view and the recording width.
#include <gtest/gtest.h>

#include "cif3/Zq20LiveFrames.h"

namespace zq::driver::cif3test {
namespace {

TEST(ZQ20RecordArithmetic, FrameRatesByBinning) {
  struct Case {
    int32_t binning;
    bool known;
    uint32_t rate;
  };
  const Case cases[] = {{0, true, 15}, {1, true, 29}, {2, true, 57}, {3, false, 99}, {-1, false, 99}};
  for (const Case& c : cases) {
    uint32_t rate = 99;
    EXPECT_EQ(zq::cif3::Zq20RecordFrameRate(c.binning, &rate), c.known) << c.binning;
    EXPECT_EQ(rate, c.rate) << c.binning;
  }
  EXPECT_FALSE(zq::cif3::Zq20RecordFrameRate(0, nullptr));
}

TEST(ZQ20RecordArithmetic, BitRateScalesWithTheRecordingArea) {
  struct Case {
    uint32_t configured;
    int32_t width;
    int32_t height;
    uint32_t expected;
  };
  const Case cases[] = {{12000000, 1360, 1024, 12000000}, {12000000, 680, 512, 3000000}, {200000, 340, 256, 100000},
                        {0, 680, 512, 0},                 {40000000, 1360, 1024, 30000000}, {800000, 680, 512, 200000}};
  for (const Case& c : cases) {
    EXPECT_EQ(zq::cif3::Zq20RecordBitRate(c.configured, c.width, c.height), c.expected)
        << c.configured << " " << c.width << "x" << c.height;
  }
}

TEST(ZQ20RecordArithmetic, RectanglesScaleByTheWidthRatioAndBack) {
  struct Case {
    tagRECT live;
    int32_t liveWidth;
    int32_t recordWidth;
    tagRECT recorded;
  };
  const Case cases[] = {{{0, 0, 339, 255}, 340, 680, {0, 0, 679, 511}},
                        {{10, 20, 109, 59}, 340, 1360, {40, 80, 439, 239}},
                        {{10, 20, 109, 59}, 680, 680, {10, 20, 109, 59}}};
  for (const Case& c : cases) {
    tagRECT r = c.live;
    zq::cif3::Zq20ScaleRecordRect(r, c.liveWidth, c.recordWidth);
    EXPECT_EQ(r.left, c.recorded.left);
    EXPECT_EQ(r.top, c.recorded.top);
    EXPECT_EQ(r.right, c.recorded.right);
    EXPECT_EQ(r.bottom, c.recorded.bottom);
    zq::cif3::Zq20ScaleRecordRect(r, c.recordWidth, c.liveWidth);
    EXPECT_EQ(r.left, c.live.left);
    EXPECT_EQ(r.top, c.live.top);
    EXPECT_EQ(r.right, c.live.right);
    EXPECT_EQ(r.bottom, c.live.bottom);
  }
}

}  // namespace
}  // namespace zq::driver::cif3test
