// The ROI controllers: the line window for a user rectangle (alignment, rounding, the line block,
// the end of the sensor), what goes to the head, the refused rectangles and the geometry the live
// view reads back.
#include "parts/ROIController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PartsRig.h"

namespace zq::parts::test {
namespace {

// Right and bottom are inclusive, so Rect(0, 100, 1599, 299) is 1600 columns by 200 lines, as the
// positionHeight of 200 in the first case shows.
tagCAM_RECTANGLE_EX Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, b}; }

// Rectangles are compared as "left,top,right,bottom" strings so that a failure prints all four
// coordinates at once.
std::string Str(const tagCAM_RECTANGLE_EX& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(ROIController, LineWindowsOnZQ13) {
  const struct {
    const char* what;
    int binning;
    bool whole;  // null rectangle
    tagCAM_RECTANGLE_EX roi;
    int lineReadout;
    int32_t first, count, positionTop, positionHeight;
    int active;
  } cases[] = {
      {"aligned down to 16, rounded up to 64", 0, false, Rect(0, 100, 1599, 299), 1, 96, 256, 4, 200, 1},
      {"line read-out off", 0, false, Rect(0, 100, 1599, 299), 0, 0, 1200, 100, 200, 1},
      {"moved up to end on the last line", 0, false, Rect(0, 1100, 1599, 1199), 1, 1072, 128, 28, 100, 1},
      {"a small rectangle", 0, false, Rect(10, 10, 20, 20), 1, 0, 64, 10, 11, 1},
      {"the whole image", 0, true, Rect(0, 0, 0, 0), 1, 0, 1200, 0, 1200, 0},
      {"the whole image given", 0, false, Rect(0, 0, 1599, 1199), 1, 0, 1200, 0, 1200, 0},
      {"binning 1: beyond the 320-line block", 1, false, Rect(0, 0, 1599, 799), 1, 0, 600, 0, 400, 1},
      {"binning 1: half a sensor line a live-view line", 1, false, Rect(0, 200, 1599, 399), 1, 96, 128, 4, 100, 1},
      {"binning 1: 600 lines, refitted to 16", 1, false, Rect(0, 1120, 1599, 1199), 1, 528, 72, 32, 40, 1},
  };
  for (const auto& c : cases) {
    // A fresh rig for each row, so the single window write checked below is this row's own.
    PartsRig<CCoordinatesConverterZQ13> rig;
    rig.converter.SetLVBinningMode(static_cast<tagCAM_LV_BINNING_MODE>(c.binning));
    CROIControllerZQ roi(&rig.context);
    // A null rectangle asks for the whole image; an explicit full-size rectangle gives the same
    // window, and both leave the ROI inactive.
    ASSERT_EQ(roi.SetROI(1, c.whole ? nullptr : &c.roi, c.lineReadout), 1) << c.what;
    int32_t first = -1;
    int32_t count = -1;
    roi.LineWindow(&first, &count);
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    // Each SetROI sends exactly one window write, whose two words are the first line and the line
    // count.
    ASSERT_EQ(rig.board.WritesTo(E_PRMID_LV_WINDOW).size(), 1u) << c.what;
    EXPECT_EQ(rig.board.LastWords(E_PRMID_LV_WINDOW),
              (std::vector<uint16_t>{static_cast<uint16_t>(c.first), static_cast<uint16_t>(c.count)}))
        << c.what;
    // The position counts from the window's first line, not from the top of the sensor.
    EXPECT_EQ(roi.PositionInWindow().top, c.positionTop) << c.what;
    EXPECT_EQ(roi.PositionInWindow().height, static_cast<uint32_t>(c.positionHeight)) << c.what;
    EXPECT_EQ(roi.IsROIActive(), c.active) << c.what;
    // The windows always start on a 16-line boundary and end on the sensor.
    EXPECT_EQ(first % 16, 0) << c.what;
    // In binning 1 the sensor has 600 lines, so the window must end there.
    EXPECT_LE(first + count, c.binning == 0 ? 1200 : 600) << c.what;
  }
}

TEST(ROIController, RefusedRectanglesChangeNothing) {
  PartsRig<CCoordinatesConverterZQ13> rig;
  CROIControllerZQ roi(&rig.context);
  const tagCAM_RECTANGLE_EX good = Rect(0, 100, 1599, 299);
  ASSERT_EQ(roi.SetROI(1, &good, 1), 1);
  // Taken after the good ROI so that the final check catches any write made by a refusal.
  const size_t writes = rig.board.writes.size();
  const struct {
    const char* what;
    int mode;
    tagCAM_RECTANGLE_EX roi;
    int error;
  } cases[] = {
      {"all zeros", 1, Rect(0, 0, 0, 0), kCAM_LV_INVALID_ROI_RECT},
      {"a pixel too wide", 1, Rect(0, 0, 1600, 1199), kCAM_LV_INVALID_ROI_RECT},
      {"above the image", 1, Rect(0, -1, 10, 10), kCAM_LV_INVALID_ROI_RECT},
      {"right of left", 1, Rect(10, 10, 5, 20), kCAM_LV_INVALID_ROI_RECT},
      {"bottom above top", 1, Rect(10, 20, 30, 10), kCAM_LV_INVALID_ROI_RECT},
      {"call mode 0", 0, Rect(0, 100, 1599, 299), kCAM_WRONG_SYNCHRONIZED_MODE},
  };
  for (const auto& c : cases) {
    // An all-zero rectangle is refused although a null pointer means the whole image, and right
    // 1600 is one past the last column of the 1600-wide image; call mode 0 is refused with its own
    // code.
    EXPECT_EQ(roi.SetROI(c.mode, &c.roi, 1), 0) << c.what;
    EXPECT_EQ(Pair(roi), Error(c.error)) << c.what;
    tagCAM_RECTANGLE_EX stored{};
    int lineReadout = -1;
    ASSERT_EQ(roi.GetROI(1, &stored, &lineReadout), 1);
    EXPECT_EQ(Str(stored), Str(good)) << c.what;
    EXPECT_EQ(lineReadout, 1) << c.what;
    int32_t first = -1;
    // The count pointer may be null when only the first line is wanted.
    roi.LineWindow(&first, nullptr);
    EXPECT_EQ(first, 96) << c.what;
  }
  EXPECT_EQ(rig.board.writes.size(), writes);
}

TEST(ROIController, AFailedHeadWriteKeepsTheOldROI) {
  PartsRig<CCoordinatesConverterZQ13> rig;
  CROIControllerZQ roi(&rig.context);
  const tagCAM_RECTANGLE_EX first = Rect(0, 100, 1599, 299);
  ASSERT_EQ(roi.SetROI(1, &first, 1), 1);
  // From here the fake board answers every window write with a timeout, which the controller
  // reports as a communication timeout.
  rig.board.writeResults[E_PRMID_LV_WINDOW] = VREL_TIMEOUT;
  const tagCAM_RECTANGLE_EX second = Rect(0, 1100, 1599, 1199);
  EXPECT_EQ(roi.SetROI(1, &second, 0), 0);
  EXPECT_EQ(Pair(roi), Error(kCAM_COM_TIMEOUT));  // the head did not answer in time
  tagCAM_RECTANGLE_EX stored{};
  int lineReadout = -1;
  ASSERT_EQ(roi.GetROI(1, &stored, &lineReadout), 1);
  EXPECT_EQ(Str(stored), Str(first));
  EXPECT_EQ(lineReadout, 1);
  // Top 4 is the first ROI's offset in its window; the second rectangle with read-out off would
  // have given 1100.
  EXPECT_EQ(roi.PositionInWindow().top, 4);

  // Without a board nothing can be sent.
  CROIControllerZQ boardless(&rig.boardless);
  // A context with a null board makes SetROI fail with an invalid-parameter error instead of
  // sending.
  EXPECT_EQ(boardless.SetROI(1, &first, 1), 0);
  EXPECT_EQ(Pair(boardless), Error(kCAM_API_INVALID_PARAM));
}

TEST(ROIController, GeometryForTheLiveView) {
  PartsRig<CCoordinatesConverterZQ13> rig;
  CROIControllerZQ roi(&rig.context);
  const tagCAM_RECTANGLE_EX wanted = Rect(0, 100, 1599, 299);
  ASSERT_EQ(roi.SetROI(1, &wanted, 1), 1);

  tagCAM_RECTANGLE_EX out{};
  ASSERT_EQ(roi.GetROIForImageType(&out, 0), 1);
  EXPECT_EQ(Str(out), "0,96,1599,351");
  ASSERT_EQ(roi.GetROIForImageType(&out, 18), 1);
  EXPECT_EQ(Str(out), "0,96,199,351");
  ASSERT_EQ(roi.GetROIForImageType(&out, 25), 1);
  EXPECT_EQ(Str(out), "0,96,799,351");

  // The ROI inside the window, at 1600 x 1200 (type 2) and at 800 x 600 (type 1).
  ASSERT_EQ(roi.GetLVROI(&out, 2), 1);
  EXPECT_EQ(Str(out), "0,4,1599,203");
  ASSERT_EQ(roi.GetLVROI(&out, 1), 1);
  EXPECT_EQ(Str(out), "0,2,799,101");
  int32_t width = 0;
  rig.converter.GetLVImageSize(&width, nullptr, nullptr);
  EXPECT_EQ(width, 1600);  // the converter's size is restored

  tagCAM_CCD_REGION ccd{};
  // The region is the user rectangle in sensor lines, top 100 and 200 high, not the padded window.
  ASSERT_EQ(roi.GetROIRegion(1, &ccd), 1);
  EXPECT_EQ(ccd.top, 100);
  EXPECT_EQ(ccd.height, 200u);

  // The stored ROI follows a change of the live-view size.
  rig.converter.SetLVImageSize(800, 600, static_cast<tagCAM_LV_IMAGE_SIZE>(4));
  ASSERT_EQ(roi.GetROI(1, &out, nullptr), 1);
  // At 800 x 600 the stored rows 100 to 299 read back as 50 to 149.
  EXPECT_EQ(Str(out), "0,50,799,149");

  // A null output and call mode 0 fail with different errors.
  EXPECT_EQ(roi.GetLVROI(nullptr, 2), 0);
  EXPECT_EQ(Pair(roi), Error(kCAM_API_INVALID_PARAM));
  EXPECT_EQ(roi.GetROIRegion(0, &ccd), 0);
  EXPECT_EQ(Pair(roi), Error(kCAM_WRONG_SYNCHRONIZED_MODE));
}

TEST(ROIController, OrientationOnlyCountsWithoutLineReadout) {
  PartsRig<CCoordinatesConverterZQ13> rig;
  rig.converter.SetLVOrientation(kCAM_IP_ORIENTATION_FLIP);
  CROIControllerZQ roi(&rig.context);
  const tagCAM_RECTANGLE_EX wanted = Rect(0, 100, 1599, 299);
  ASSERT_EQ(roi.SetROI(1, &wanted, 1), 1);
  EXPECT_EQ(roi.PositionInWindow().top, 4);
  ASSERT_EQ(roi.SetROI(1, &wanted, 0), 1);
  // With read-out on, the padded window ignores the flip; with it off the whole sensor is read and
  // rows 100 to 299 flip to 1199 - 299 = 900 through 1199 - 100 = 1099.
  EXPECT_EQ(roi.PositionInWindow().top, 900);  // flipped: lines 900 to 1099
  tagCAM_IP_ORIENTATION orientation{};
  rig.converter.GetLVOrientation(&orientation);
  // The converter's orientation is left as it was set.
  EXPECT_EQ(orientation, kCAM_IP_ORIENTATION_FLIP);
}

// The block size depends on binning and not on the sensor (768 at binning 0 for both), while
// sensors 0 and 1 send the window to parameters 79 and 158.
TEST(ROIController, ZQ20SensorChannels) {
  const struct {
    int sensor, binning;
    int32_t block, parameter;
  } cases[] = {{0, 0, 768, 79}, {1, 0, 768, 158}, {0, 1, 448, 79}, {1, 2, 192, 158}};
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ20> rig;
    rig.converter.SetLVBinningMode(static_cast<tagCAM_LV_BINNING_MODE>(c.binning));
    CROIControllerZQ20 roi(&rig.context, c.sensor);
    EXPECT_EQ(roi.GetLineBlockSize(), c.block);
    const tagCAM_RECTANGLE_EX wanted = Rect(100, 100, 299, 199);
    ASSERT_EQ(roi.SetROI(1, &wanted, 1), 1);
    EXPECT_EQ(rig.board.WritesTo(c.parameter).size(), 1u) << "sensor " << c.sensor;
  }

  PartsRig<CCoordinatesConverterZQ20> rig;
  CROIControllerZQ20 roi(&rig.context, 0);
  const tagCAM_RECTANGLE_EX wanted = Rect(100, 100, 299, 199);
  ASSERT_EQ(roi.SetROI(1, &wanted, 1), 1);
  // Rows 100 to 199 align to 96, and 104 lines round up to 128, as on ZQ13.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_LV_WINDOW), (std::vector<uint16_t>{96, 128}));
  tagCAM_RECTANGLE_EX out{};
  ASSERT_EQ(roi.GetLVROI(&out, 0), 1);
  EXPECT_EQ(Str(out), "100,4,299,103");
  rig.converter.SetLVBinningMode(static_cast<tagCAM_LV_BINNING_MODE>(1));
  ASSERT_EQ(roi.GetLVROI(&out, 0), 1);
  // After the switch to binning 1 the columns halve (100 to 50, 299 to 149) while the
  // window-relative rows 4 to 103 stay.
  EXPECT_EQ(Str(out), "50,4,149,103");
  ASSERT_EQ(roi.GetROIForImageType(&out, 31), 1);
  // The bottom is 96 + 128 - 1 = 223.
  EXPECT_EQ(Str(out), "0,96,716,223");
}

}  // namespace
}  // namespace zq::parts::test
