// The ZQ36 head's region geometry: ROI alignment, area fitting and mapping, bounds and the crop.
#include <gtest/gtest.h>

#include <vector>

#include "firewire/ToskerRegions.h"

namespace {

using namespace fwroi;

// The table has exactly three rows: row 1 is the 1224 output width and row 2 scales the sensor by
// 4. Looking up kRecordWidth returns row 0, so the recording width is treated as the full-width
// row. A width not in the table, such as 800, gives null rather than a nearest row.
TEST(ToskerRegionsTest, OutputWidthTableHoldsTheThreeWidthsAndTheRecordWidthCountsAsFull) {
  size_t count = 0;
  const OutputWidth* rows = OutputWidths(&count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(rows[1].width, 1224);
  EXPECT_EQ(rows[2].sensorScale, 4);
  EXPECT_EQ(FindOutputWidth(kRecordWidth), &rows[0]);
  EXPECT_EQ(FindOutputWidth(800), nullptr);
}

TEST(ToskerRegionsTest, AlignROIWidensToTheAlignmentAndMinimum) {
  struct Case {
    int32_t width;
    FwRect roi, aligned;
  };
  // Traced from the first case at width 2448, {100,50,1000,700} becomes {96,32,1024,704}: left and
  // top drop to 96 and 32, right and bottom rise to 1024 and 704, so the ROI only widens. At 1224
  // a 100 x 100 ROI at the origin grows to 160 x 128. At 612 a tiny ROI grows to 80 x 64 from the
  // origin.
  const Case cases[] = {
      {2448, {100, 50, 1000, 700}, {96, 32, 1024, 704}},
      {1224, {0, 0, 100, 100}, {0, 0, 160, 128}},
      {2448, {0, 0, 2448, 1920}, {0, 0, 2448, 1920}},
      // Too narrow at the right edge: the minimum grows to the left.
      {1224, {1200, 0, 1224, 960}, {1064, 0, 1224, 960}},
      {612, {3, 5, 20, 30}, {0, 0, 80, 64}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AlignROI(c.width, c.roi), c.aligned) << c.width << " " << c.roi.left << "," << c.roi.top;
  }
  // ScaleUpROI doubles the coordinates at 1224 (160 x 128 becomes 320 x 256), multiplies them by
  // four at 612, and leaves them as they are at 2448. ScaleDownROI at 612 divides by four and
  // drops the remainder, so {4,9,12,17} gives {1,2,3,4}.
  EXPECT_EQ(ScaleUpROI(1224, AlignROI(1224, {0, 0, 100, 100})), (FwRect{0, 0, 320, 256}));
  EXPECT_EQ(ScaleUpROI(612, {1, 2, 3, 4}), (FwRect{4, 8, 12, 16}));
  EXPECT_EQ(ScaleDownROI(612, {4, 9, 12, 17}), (FwRect{1, 2, 3, 4}));
  EXPECT_EQ(ScaleUpROI(2448, {1, 2, 3, 4}), (FwRect{1, 2, 3, 4}));
}

TEST(ToskerRegionsTest, CheckROIBoundsKeepsTheROIInsideTheFrame) {
  struct Case {
    FwRect roi;
    int32_t width;
    bool ok;
  };
  // The frame is 1224 x 960 at width 1224 and 612 x 480 at 612, so a right of 1300 or a bottom of
  // 961 fails there. A rectangle with right not above left ({10,10,10,20}) or bottom below top
  // ({10,30,20,20}) fails, and so does a negative left or top.
  const Case cases[] = {
      {{100, 50, 1000, 700}, 2448, true}, {{0, 0, 1224, 960}, 1224, true}, {{0, 0, 1300, 100}, 1224, false},
      {{0, 0, 1224, 961}, 1224, false},   {{10, 10, 10, 20}, 2448, false}, {{10, 30, 20, 20}, 2448, false},
      {{-8, 0, 100, 100}, 2448, false},   {{0, -8, 100, 100}, 612, false}, {{0, 0, 612, 480}, 612, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckROIBounds(c.roi, c.width), c.ok) << c.roi.left << "," << c.roi.top << "," << c.roi.right;
  }
}

TEST(ToskerRegionsTest, CheckROIGeometryAppliesTheAreaRulesOfTheLiveWidth) {
  struct Case {
    FwRect region;
    int32_t width;
    bool ok;
  };
  // At 2448, {32,32,160,128} (128 x 96) passes, but a left of 16, a width of 96 or 140, a height
  // of 64, or a right past 2448 each fail. At 612 a 32 x 24 area at (8,8) passes, and one 28 wide
  // does not. At 1224 a 64 x 48 area ending at row 960 passes, but one ending at 976 fails. The
  // same {8,8,136,104} passes at 800 but fails at 2448.
  const Case cases[] = {
      {{0, 0, 2448, 1920}, 2448, true}, {{32, 32, 160, 128}, 2448, true}, {{16, 0, 144, 96}, 2448, false},
      {{0, 0, 96, 96}, 2448, false},    {{0, 0, 128, 64}, 2448, false},   {{2336, 0, 2464, 96}, 2448, false},
      {{0, 0, 140, 96}, 2448, false},   {{8, 8, 40, 32}, 612, true},      {{8, 8, 36, 32}, 612, false},
      {{0, 912, 64, 960}, 1224, true},  {{0, 928, 64, 976}, 1224, false}, {{8, 8, 136, 104}, 800, true},
      {{8, 8, 136, 104}, 2448, false},  {{64, 64, 32, 128}, 2448, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckROIGeometry(c.region, c.width), c.ok)
        << c.width << ": " << c.region.left << "," << c.region.top << "," << c.region.right << "," << c.region.bottom;
  }
}

// The result is relative to the aligned ROI's origin. In the second case the aligned ROI
// {96,32,1024,704} is 928 x 672, so the 2000 x 2000 area becomes {0,0,928,672}. In the last case
// 40 and 100 round up to 64 and 128, and 300 and 250 round down to 288 and 224.
TEST(ToskerRegionsTest, AdjustRegionToROIFitsTheAreaIntoTheAlignedROI) {
  // Full sensor: aligned to 32 and widened to the 128 x 96 minimum from the origin.
  EXPECT_EQ(AdjustRegionToROI(2448, 1920, kFullSensor, {10, 10, 100, 50}), (FwRect{0, 0, 128, 96}));
  // An area larger than the ROI is cut to the aligned ROI's size.
  EXPECT_EQ(AdjustRegionToROI(2448, 1920, {96, 32, 1024, 704}, {0, 0, 2000, 2000}), (FwRect{0, 0, 928, 672}));
  // The full output frame stays as it is.
  EXPECT_EQ(AdjustRegionToROI(1224, 960, kFullSensor, {0, 0, 1224, 960}), (FwRect{0, 0, 1224, 960}));
  // Alignment rounds inwards: left up, right down.
  EXPECT_EQ(AdjustRegionToROI(2448, 1920, kFullSensor, {40, 100, 300, 250}), (FwRect{64, 128, 288, 224}));
}

TEST(ToskerRegionsTest, MapRegionMovesAlignsAndClampsANegativeTopToZero) {
  const FwRect aligned{96, 32, 1024, 704};
  const FwRect requested{100, 50, 1000, 700};
  // The requested ROI lies (100-96, 50-32) = (4, 18) inside the aligned one, so {0,-30,64,40}
  // shifts to {4,-12,68,58}. The top is then clamped to 0.
  EXPECT_EQ(MapRegion(2, aligned, requested, {0, -30, 64, 40}), (FwRect{4, 0, 68, 58}));
  // Too small: grown to 32 x 24, towards the origin at the far edge.
  EXPECT_EQ(MapRegion(8, aligned, aligned, {8, 8, 16, 16}), (FwRect{8, 8, 40, 32}));
  // The right and bottom stay at the aligned ROI's 928 x 672 limit, while left and top move back
  // by 32 and 24.
  EXPECT_EQ(MapRegion(8, aligned, aligned, {920, 664, 928, 672}), (FwRect{896, 648, 928, 672}));
}

TEST(ToskerRegionsTest, OffsetAndInside) {
  // The region shifts by the first rectangle's left and top minus the second's: (96-100, 32-50) =
  // (-4, -18), so {10,10,20,20} becomes {6,-8,16,2}.
  EXPECT_EQ(OffsetRegion({96, 32, 0, 0}, {100, 50, 0, 0}, {10, 10, 20, 20}), (FwRect{6, -8, 16, 2}));
  // A region fits only within the ROI's own size, 928 x 672, starting from 0. A right of 929 or a
  // left of -1 is outside.
  EXPECT_TRUE(RegionInside({96, 32, 1024, 704}, {0, 0, 928, 672}));
  EXPECT_FALSE(RegionInside({96, 32, 1024, 704}, {0, 0, 929, 672}));
  EXPECT_FALSE(RegionInside({96, 32, 1024, 704}, {-1, 0, 10, 10}));
  EXPECT_TRUE(IsNotFullFrame({0, 0, 2448, 1919}));
  EXPECT_FALSE(IsNotFullFrame(kFullSensor));
}

TEST(ToskerRegionsTest, CropRegionCopiesTheInnerRowsAndNothingMore) {
  // Four bytes per pixel, so each outer row is 32 bytes.
  const FwRect outer{10, 20, 18, 26};  // 8 x 6
  std::vector<uint8_t> source(8 * 6 * 4);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i);
  const FwRect inner{12, 21, 15, 24};  // 3 x 3 at (2, 1)
  // The 3 x 3 crop needs 36 bytes. The 8 extra bytes are guards that must keep 0xEE.
  std::vector<uint8_t> destination(3 * 3 * 4 + 8, 0xEE);
  ASSERT_TRUE(CropRegion(source.data(), destination.data(), inner, outer, 4));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 12; ++x) {
      // Destination row y is packed at 12 bytes per row and must equal outer row y+1 starting at
      // byte 8, which is pixel column 2 of the source.
      EXPECT_EQ(destination[static_cast<size_t>(y * 12 + x)], source[static_cast<size_t>((y + 1) * 32 + 8 + x)]);
    }
  }
  for (size_t i = 36; i < destination.size(); ++i) EXPECT_EQ(destination[i], 0xEE);

  std::vector<uint8_t> untouched(64, 0xEE);
  // An inner rectangle reaching past the outer right edge (19 > 18) or left edge (9 < 10), or a
  // null source, makes CropRegion fail without writing a byte.
  EXPECT_FALSE(CropRegion(source.data(), untouched.data(), {12, 21, 19, 24}, outer, 4));
  EXPECT_FALSE(CropRegion(source.data(), untouched.data(), {9, 21, 12, 24}, outer, 4));
  EXPECT_FALSE(CropRegion(nullptr, untouched.data(), inner, outer, 4));
  for (uint8_t b : untouched) EXPECT_EQ(b, 0xEE);
}

}  // namespace
