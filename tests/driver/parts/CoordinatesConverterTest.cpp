// The coordinates converters: the model tables, conversions to and from sensor coordinates at the
// sensor's edges, orientation, zoom, the still trimming conversion and the trimmed windows of
// ZQ20.
#include "parts/CoordinatesConverter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace zq::parts::test {
namespace {

using ConverterFactory = std::function<std::unique_ptr<CCoordinatesConverterZQ>()>;

// Returns a factory rather than a converter, so each table row builds a fresh object of its model
// and no setting carries over from one row to the next.
template <typename T>
ConverterFactory Make() {
  return [] { return std::make_unique<T>(); };
}

// The tests treat right and bottom as inclusive, so Rect(0, 0, 1359, 1023) covers 1360 x 1024
// pixels.
tagCAM_RECTANGLE_EX Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, b}; }

std::string Str(const tagCAM_RECTANGLE_EX& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Sensor regions print as left, top, width, height, not as corners, so "0,0,20,20" is a 20 x 20
// block at the origin.
std::string Str(const tagCAM_CCD_REGION& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

// Prints sensor pixels over movie pixels for each axis. For example, "2/1 2/1" means two sensor
// pixels per movie pixel across and down, and "1/4" means a quarter.
std::string Str(const tagCAM_COORDINATESCONVERTCOEF& c) {
  return std::to_string(c.ccdX) + "/" + std::to_string(c.movieX) + " " + std::to_string(c.ccdY) + "/" +
         std::to_string(c.movieY);
}

// The casts from plain ints let the tables write enum values as numbers, including values outside
// the known range such as 9, 99 or -1, which are used to check the fallbacks.
auto Size(int v) { return static_cast<tagCAM_LV_IMAGE_SIZE>(v); }
auto Zoom(int v) { return static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(v); }
auto Bin(int v) { return static_cast<tagCAM_LV_BINNING_MODE>(v); }
auto Still(int v) { return static_cast<tagCAM_SIA_IMAGE_SIZE>(v); }
auto Orientation(int v) { return static_cast<tagCAM_IP_ORIENTATION>(v); }

// Each row gives a model, live-view size index, zoom rate and binning index, and expects the
// coefficient pair. The trailing notes on a row say which known entry an unknown or ignored input
// falls back to.
TEST(CoordinatesConverter, CoefficientTablesOfEveryModel) {
  const struct {
    const char* model;
    ConverterFactory make;
    int size, zoom, binning;
    const char* expected;  // sensor/movie across, sensor/movie down
  } cases[] = {
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 3, 0, 3, "4/1 1/2"},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 0, 0, 0, "2/1 2/1"},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 1, 2, 0, "1/4 1/4"},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 2, 3, 0, "1/1 1/1"},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 2, 0, 2, "8/1 2/1"},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 0, 1, 1, "1/1 1/1"},  // zoom with binning
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 9, 0, 0, "2/1 2/1"},  // unknown size: size 0
      {"ZQ40", Make<CCoordinatesConverterZQ40>(), 3, 0, 3, "4/1 1/2"},
      {"ZQ12", Make<CCoordinatesConverterZQ12>(), 1, 1, 0, "1/2 1/2"},
      {"ZQ13", Make<CCoordinatesConverterZQ13>(), 5, 0, 1, "1/1 1/2"},
      {"ZQ13", Make<CCoordinatesConverterZQ13>(), 4, 1, 0, "1/1 1/1"},
      {"ZQ13", Make<CCoordinatesConverterZQ13>(), 4, 0, 3, "2/1 1/4"},
      {"ZQ20", Make<CCoordinatesConverterZQ20>(), 8, 3, 2, "4/1 1/1"},  // no zoom on ZQ20
      {"ZQ20", Make<CCoordinatesConverterZQ20>(), 7, 0, 3, "2/1 2/1"},  // binning 3: binning 0
      {"ZQ20", Make<CCoordinatesConverterZQ20>(), 6, 0, 1, "1/1 1/2"},
  };
  for (const auto& c : cases) {
    auto converter = c.make();
    // The stream text names the row, since a failure inside the loop would not otherwise say which
    // case broke.
    EXPECT_EQ(Str(converter->GetCCDCoordinatesConv(Size(c.size), Zoom(c.zoom), Bin(c.binning))), c.expected)
        << c.model << " size " << c.size << " zoom " << c.zoom << " binning " << c.binning;
  }
}

// For ZQ10, binning 3 leaves 1024 / 8 = 128 lines and binning 7 falls back to the full 1024. For
// ZQ40, binning 2 gives 256. For ZQ20, binning 3 gives the full frame while binning 2 quarters it.
// ZQ13 starts from 1600 columns, with 600 lines at binning 1 and 150 at binning 3.
TEST(CoordinatesConverter, FullSensorRegionByBinning) {
  const struct {
    const char* model;
    ConverterFactory make;
    int binning;
    const char* expected;
  } cases[] = {
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 0, "0,0,1360,1024"},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 3, "0,0,1360,128"},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 7, "0,0,1360,1024"},
      {"ZQ40", Make<CCoordinatesConverterZQ40>(), 2, "0,0,1360,256"},
      {"ZQ13", Make<CCoordinatesConverterZQ13>(), 1, "0,0,1600,600"},
      {"ZQ13", Make<CCoordinatesConverterZQ13>(), 3, "0,0,1600,150"},
      {"ZQ20", Make<CCoordinatesConverterZQ20>(), 2, "0,0,1360,256"},
      {"ZQ20", Make<CCoordinatesConverterZQ20>(), 3, "0,0,1360,1024"},
  };
  for (const auto& c : cases) {
    auto converter = c.make();
    // The binning must be set before the query, because the full region is read from the current
    // binning and not passed in.
    converter->SetLVBinningMode(Bin(c.binning));
    tagCAM_CCD_REGION full{};
    // This is an ASSERT, so a refused call ends the test instead of going on to compare the
    // zero-filled region.
    ASSERT_EQ(converter->GetCCDFullRegion(&full), 1);
    EXPECT_EQ(Str(full), c.expected) << c.model << " binning " << c.binning;
  }
}

// Each row checks the trimming scale and offset factor for a zoom, live-view size and still size,
// together with the still's pixel size. For example, ZQ10 still 4 is 4080 wide against the
// 680-wide live view at size 0, which gives scale 6.
TEST(CoordinatesConverter, TrimmingCoefficientsAndStillSizes) {
  const struct {
    const char* model;
    ConverterFactory make;
    int zoom, lvSize, still;
    double scale, offset;
    int width, height;
  } cases[] = {
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 0, 0, 4, 6.0, 3.0, 4080, 3072},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 1, 1, 2, 0.5, 1.0, 1360, 1024},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 0, 0, 5, 3.0, 1.5, 2070, 1548},
      {"ZQ10", Make<CCoordinatesConverterZQ10>(), 0, 0, 99, 0.5, 0.25, 340, 256},   // unknown: size 0
      {"ZQ13", Make<CCoordinatesConverterZQ13>(), 2, 5, 12, 3.0, 3.0, 4800, 3600},  // zoom ignored
      {"ZQ13", Make<CCoordinatesConverterZQ13>(), 0, 4, 3, 1.0, 0.5, 800, 600},     // unknown: size 8
      {"ZQ20", Make<CCoordinatesConverterZQ20>(), 1, 1, 2, 0.0, 0.0, 1360, 1024},   // zoom rows are 0
      {"ZQ20", Make<CCoordinatesConverterZQ20>(), 0, 7, 17, 6.0, 3.0, 4080, 3072},
      {"ZQ20", Make<CCoordinatesConverterZQ20>(), 0, 1, 5, 0.25, 0.25, 340, 256},
  };
  for (const auto& c : cases) {
    auto converter = c.make();
    // The argument order is zoom, then live-view size, then still size, which differs from the
    // order of the table fields.
    const tagCAM_TRIMMINGREGION_CONVERTCOEF conv =
        converter->GetTrimmingRegionConv(Zoom(c.zoom), Size(c.lvSize), Still(c.still));
    EXPECT_DOUBLE_EQ(conv.scale, c.scale) << c.model << " still " << c.still;
    EXPECT_DOUBLE_EQ(conv.offsetFactor, c.offset) << c.model << " still " << c.still;
    // Width and height take only the still size, so the zoom and live-view columns cannot change
    // them.
    EXPECT_EQ(converter->GetSIAWidth(Still(c.still)), c.width) << c.model << " still " << c.still;
    EXPECT_EQ(converter->GetSIAHeight(Still(c.still)), c.height) << c.model << " still " << c.still;
  }
}

// Right and bottom may reach width - 1 and height - 1 of the live view, but not beyond. A negative
// left is refused as well.
TEST(CoordinatesConverter, RegionsUpToTheSensorEdgeAreAcceptedAndBeyondRefused) {
  CCoordinatesConverterZQ10 converter;
  const struct {
    int size, width, height;
    tagCAM_RECTANGLE_EX region;
    bool accepted;
    const char* ccd;
  } cases[] = {
      {1, 1360, 1024, Rect(0, 0, 1359, 1023), true, "0,0,1360,1024"},
      {1, 1360, 1024, Rect(0, 0, 1360, 1023), false, ""},
      {1, 1360, 1024, Rect(0, 0, 1359, 1024), false, ""},
      {1, 1360, 1024, Rect(-1, 0, 10, 10), false, ""},
      {0, 680, 512, Rect(0, 0, 679, 511), true, "0,0,1360,1024"},
      {0, 680, 512, Rect(1, 0, 680, 511), false, ""},
      {0, 680, 512, Rect(5, 6, 14, 25), true, "10,12,20,40"},
  };
  // A single converter is reused, so each row sets its own size index and dimensions before
  // converting.
  for (const auto& c : cases) {
    converter.SetLVImageSize(c.width, c.height, Size(c.size));
    // The 7s are a marker: a refused conversion must return 0 and leave all four fields as they
    // were.
    tagCAM_CCD_REGION out{7, 7, 7, 7};
    // The last argument 0 keeps the orientation in force. The orientation test shows that 1
    // ignores it.
    EXPECT_EQ(converter.ConvertToCCDCoordinates(&c.region, &out, 0), c.accepted ? 1 : 0) << Str(c.region);
    // The last row at size 0 doubles every value. Left 5 becomes 10 and top 6 becomes 12, and the
    // width (14 - 5 + 1) * 2 = 20 and height (25 - 6 + 1) * 2 = 40.
    EXPECT_EQ(Str(out), c.accepted ? std::string(c.ccd) : std::string("7,7,7,7")) << Str(c.region);
  }
}

// A 10 x 10 corner becomes 20 x 20 sensor pixels and lands at the flipped edge. Orientation 1
// moves it to top 1024 - 20 = 1004, orientation 2 to left 1360 - 20 = 1340, and orientation 3 does
// both. Ignoring the orientation at 3 gives the unflipped place.
TEST(CoordinatesConverter, OrientationIsUndoneUnlessIgnored) {
  CCoordinatesConverterZQ10 converter;  // 680 x 512, two sensor pixels a movie pixel
  const tagCAM_RECTANGLE_EX corner = Rect(0, 0, 9, 9);
  const struct {
    int orientation, ignore;
    const char* ccd;
    const char* back;
  } cases[] = {
      {0, 0, "0,0,20,20", "0,0,9,9"},       {1, 0, "0,1004,20,20", "0,0,9,9"}, {2, 0, "1340,0,20,20", "0,0,9,9"},
      {3, 0, "1340,1004,20,20", "0,0,9,9"}, {3, 1, "0,0,20,20", "0,0,9,9"},
  };
  for (const auto& c : cases) {
    // The orientation is set on the shared converter each time, so each row overrides the one
    // before.
    converter.SetLVOrientation(Orientation(c.orientation));
    tagCAM_CCD_REGION ccd{};
    ASSERT_EQ(converter.ConvertToCCDCoordinates(&corner, &ccd, c.ignore), 1);
    EXPECT_EQ(Str(ccd), c.ccd) << "orientation " << c.orientation;
    tagCAM_RECTANGLE_EX back{};
    // Converting back with the same ignore flag undoes the forward step, which is why every row
    // returns to 0,0,9,9.
    ASSERT_EQ(converter.ConvertToMovieCoordinates(&ccd, &back, c.ignore), 1);
    EXPECT_EQ(Str(back), c.back) << "orientation " << c.orientation;
  }
}

TEST(CoordinatesConverter, MovieCoordinatesTruncateTowardZero) {
  CCoordinatesConverterZQ10 converter;  // size 0: one movie pixel for two sensor pixels
  // The zoom origin (100, 50) is in sensor pixels. Movie coordinates converted after this are
  // measured from it, so a region that starts above and to the left of the origin comes out
  // negative.
  ASSERT_EQ(converter.SetLVZoom(100, 50, Zoom(0)), 1);
  const tagCAM_CCD_REGION leftOfOrigin{97, 47, 5, 5};
  tagCAM_RECTANGLE_EX movie{};
  ASSERT_EQ(converter.ConvertToMovieCoordinates(&leftOfOrigin, &movie, 0), 1);
  // -1.5 becomes -1 (not -2), 2.5 becomes 2.
  EXPECT_EQ(Str(movie), "-1,-1,0,0");
}

// With zoom rate 1 at origin (0, 0), ZQ40 reports a full movie region centred on zero, and
// ConvertCCDAxis moves sensor (0, 0) to (680, 512). ZQ10 with the same zoom keeps its region
// starting at 0. Both regions span 1360 x 1024.
TEST(CoordinatesConverter, ZQ40MirrorsTheZoomOriginInTheFullMovieRegion) {
  CCoordinatesConverterZQ40 zq40;
  ASSERT_EQ(zq40.SetLVZoom(0, 0, Zoom(1)), 1);
  tagCAM_RECTANGLE_EX full{};
  ASSERT_EQ(zq40.GetMovieFullRegion(&full), 1);
  EXPECT_EQ(Str(full), "-680,-512,679,511");
  int32_t x = 0;
  int32_t y = 0;
  // ConvertCCDAxis rewrites x and y in place, which is why they start at 0 and are checked
  // afterwards.
  zq40.ConvertCCDAxis(&x, &y, Zoom(1));
  EXPECT_EQ(x, 680);
  EXPECT_EQ(y, 512);

  CCoordinatesConverterZQ10 zq10;
  ASSERT_EQ(zq10.SetLVZoom(0, 0, Zoom(1)), 1);
  ASSERT_EQ(zq10.GetMovieFullRegion(&full), 1);
  EXPECT_EQ(Str(full), "0,0,1359,1023");
}

// At still 4, ZQ10 scales 10 x 10 to 60 x 60 and ZQ12 also shifts it by (30, 12). At still 3 the
// shift is (15, 6). Orientation 1 negates the shift's y, 2 negates its x and 3 negates both. Still
// 2 is not shifted.
TEST(CoordinatesConverter, ZQ12MovesTheLargeStillSizes) {
  const tagCAM_RECTANGLE_EX region = Rect(0, 0, 9, 9);
  const struct {
    int still, orientation;
    const char* zq10;
    const char* zq12;
  } cases[] = {
      {4, 0, "0,0,59,59", "30,12,89,71"}, {4, 3, "0,0,59,59", "-30,-12,29,47"}, {3, 1, "0,0,29,29", "15,-6,44,23"},
      {3, 2, "0,0,29,29", "-15,6,14,35"}, {2, 3, "0,0,19,19", "0,0,19,19"},
  };
  for (const auto& c : cases) {
    CCoordinatesConverterZQ10 zq10;
    CCoordinatesConverterZQ12 zq12;
    // Both converters get the same still size and orientation through the base-class pointer, so
    // any difference in output comes from the model alone.
    for (CCoordinatesConverterZQ* converter :
         {static_cast<CCoordinatesConverterZQ*>(&zq10), static_cast<CCoordinatesConverterZQ*>(&zq12)}) {
      converter->SetSIAImageSize(Still(c.still));
      converter->SetLVOrientation(Orientation(c.orientation));
    }
    tagCAM_RECTANGLE_EX out10{};
    tagCAM_RECTANGLE_EX out12{};
    // Flag 0 converts for the still size that was set. The next test shows that 1 picks the
    // pre-capture size instead.
    ASSERT_EQ(zq10.ConvertTrimmingRegion(&region, &out10, 0), 1);
    ASSERT_EQ(zq12.ConvertTrimmingRegion(&region, &out12, 0), 1);
    EXPECT_EQ(Str(out10), c.zq10) << "still " << c.still << " orientation " << c.orientation;
    EXPECT_EQ(Str(out12), c.zq12) << "still " << c.still << " orientation " << c.orientation;
  }
}

TEST(CoordinatesConverter, PreCaptureStillSizeAndWhichArgumentSelectsIt) {
  const tagCAM_RECTANGLE_EX region = Rect(0, 0, 9, 9);
  CCoordinatesConverterZQ10 zq10;
  zq10.SetSIAImageSize(Still(4));
  tagCAM_RECTANGLE_EX out{};
  // The still size was set to 4, yet the pre-capture conversion uses still size 2, which doubles
  // 10 x 10 to 20 x 20.
  ASSERT_EQ(zq10.ConvertTrimmingRegionForPreCaptureImage(&region, &out), 1);
  EXPECT_EQ(Str(out), "0,0,19,19");  // still size 2
  ASSERT_EQ(zq10.ConvertTrimmingRegion(&region, &out, 2), 1);
  EXPECT_EQ(Str(out), "0,0,59,59");  // only 1 selects the pre-capture size here

  CCoordinatesConverterZQ13 zq13;  // 1600 x 1200 at still size 9
  zq13.SetSIAImageSize(Still(12));
  // ZQ13 at still 9 is 1600 x 1200, the same as its starting live view, so the region keeps its
  // size.
  ASSERT_EQ(zq13.ConvertTrimmingRegion(&region, &out, 2), 1);
  EXPECT_EQ(Str(out), "0,0,9,9");  // any nonzero value: still size 9
}

// Per the expected values, rect 0 and rect 4 place the full frame and the full-scale window, and
// rect 1 and rect 5 place their half-scale pair. A region is moved by the difference of the two x
// and y values: (50 - 10, 70 - 20) = (40, 50) and (24 - 4, 14 - 4) = (20, 10).
TEST(CoordinatesConverter, ZQ20PlacesTrimmedWindowsByTheDisplayArea) {
  CCoordinatesConverterZQ20 converter;  // 1360 x 1024, live-view size 1
  tagCAM_ZQ_DISP_AREA area{};
  area.rect[0] = {10, 20, 1360, 1024};
  area.rect[4] = {50, 70, 1216, 912};
  area.rect[1] = {4, 4, 680, 512};
  area.rect[5] = {24, 14, 608, 456};
  // The display area must be stored before conversion, since the window offsets are read from it.
  ASSERT_EQ(converter.SetDispArea(&area), 1);

  // From the full-scale window (size 6) to the full frame (size 1): moved by rect 4 - rect 0.
  const tagCAM_LV_CONDITION window{1216, 912, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The converter is still at its starting state of 1360 x 1024 at size 1, so the region is
  // carried from the window to the full frame.
  const tagCAM_RECTANGLE_EX inWindow = Rect(0, 0, 99, 99);
  tagCAM_RECTANGLE_EX out{};
  ASSERT_EQ(converter.ConvertRegionInCurrentLVCondition(&window, &inWindow, &out, 0), 1);
  EXPECT_EQ(Str(out), "40,50,139,149");

  // And back: from the full frame to the window.
  const tagCAM_LV_CONDITION frame{1360, 1024, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The current condition switches to the window, so the frame region from the step above is
  // carried back into it.
  converter.SetLVImageSize(1216, 912, Size(6));
  // The same object is passed as input and output, and the result is still the original window
  // region.
  ASSERT_EQ(converter.ConvertRegionInCurrentLVCondition(&frame, &out, &out, 0), 1);
  EXPECT_EQ(Str(out), "0,0,99,99");

  // Sensor coordinates of a window region include the window's place.
  tagCAM_CCD_REGION ccd{};
  // Size 6 is one sensor pixel per movie pixel here. The sensor region is therefore 100 x 100,
  // placed at the window's offset (40, 50).
  ASSERT_EQ(converter.ConvertToCCDCoordinates(&inWindow, &ccd, 0), 1);
  EXPECT_EQ(Str(ccd), "40,50,100,100");

  // The half-scale window (size 7) into the half-scale frame (size 0).
  converter.SetLVImageSize(680, 512, Size(0));
  // The current condition is now the half-scale frame (size 0), so the offset comes from rect 5
  // minus rect 1.
  const tagCAM_LV_CONDITION halfWindow{608, 456, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(converter.ConvertRegionInCurrentLVCondition(&halfWindow, &inWindow, &out, 0), 1);
  EXPECT_EQ(Str(out), "20,10,119,109");

  // A null earlier condition is refused with 0.
  EXPECT_EQ(converter.ConvertRegionInCurrentLVCondition(nullptr, &inWindow, &out, 0), 0);
}

// Each row gives a region under an earlier live-view condition and expects it under the condition
// set on the converter. In that condition the first three fields are width, height and size index,
// and the eighth field 2 marks a mirrored view.
TEST(CoordinatesConverter, RegionsFollowTheLiveViewCondition) {
  const struct {
    tagCAM_LV_CONDITION earlier;
    int width, height, size, zoomX, zoomY, zoom, orientation;
    tagCAM_RECTANGLE_EX region;
    const char* expected;
  } cases[] = {
      // 680 x 512 to 1360 x 1024: twice the size.
      {{680, 512, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1360, 1024, 1, 0, 0, 0, 0, Rect(10, 20, 109, 119), "20,40,219,239"},
      // Into a zoom x2 at sensor origin (100, 50).
      {{680, 512, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 680, 512, 0, 100, 50, 1, 0, Rect(10, 20, 109, 119), "-80,-10,119,189"},
      // Given mirrored, read unmirrored.
      {{680, 512, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}, 680, 512, 0, 0, 0, 0, 0, Rect(0, 0, 9, 9), "670,0,679,9"},
  };
  for (const auto& c : cases) {
    // A fresh converter for each row keeps one row's zoom and orientation out of the next.
    CCoordinatesConverterZQ10 converter;
    converter.SetLVImageSize(c.width, c.height, Size(c.size));
    ASSERT_EQ(converter.SetLVZoom(c.zoomX, c.zoomY, Zoom(c.zoom)), 1);
    converter.SetLVOrientation(Orientation(c.orientation));
    tagCAM_RECTANGLE_EX out{};
    ASSERT_EQ(converter.ConvertRegionInCurrentLVCondition(&c.earlier, &c.region, &out, 0), 1);
    EXPECT_EQ(Str(out), c.expected) << Str(c.region);
  }
}

TEST(CoordinatesConverter, BadInputChangesNothing) {
  CCoordinatesConverterZQ20 converter;
  tagCAM_ZQ_DISP_AREA area{};
  // A display area with zero sizes is still accepted. Only the stored x of rect 4 is checked after
  // the null call.
  area.rect[4] = {8, 9, 0, 0};
  ASSERT_EQ(converter.SetDispArea(&area), 1);
  EXPECT_EQ(converter.SetDispArea(nullptr), 0);
  EXPECT_EQ(converter.DispArea().rect[4].x, 8);

  // A zoom rate outside 0 to 3 is refused and never reaches a table.
  CCoordinatesConverterZQ10 zq10;
  ASSERT_EQ(zq10.SetLVZoom(12, 34, Zoom(2)), 1);
  // Zoom rates 4 and -1 are both refused, and the stored origin (12, 34) and rate 2 must survive
  // them.
  EXPECT_EQ(zq10.SetLVZoom(1, 1, Zoom(4)), 0);
  EXPECT_EQ(zq10.SetLVZoom(1, 1, Zoom(-1)), 0);
  int32_t x = 0;
  int32_t y = 0;
  tagCAM_LV_ZOOM_RATE_VALUE rate{};
  zq10.GetLVZoom(&x, &y, &rate);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(rate, 2);
  // Called directly with an unknown rate, these getters fall back: the rate coefficient is 1.0,
  // and the table answers as for zoom 0.
  EXPECT_DOUBLE_EQ(zq10.GetLVZoomRateCoef(Zoom(7)), 1.0);
  EXPECT_EQ(Str(zq10.GetCCDCoordinatesConv(Size(0), Zoom(9), Bin(0))), "2/1 2/1");

  const tagCAM_RECTANGLE_EX region = Rect(0, 0, 9, 9);
  // A null input or a null output is refused with 0.
  EXPECT_EQ(zq10.ConvertToCCDCoordinates(nullptr, nullptr, 0), 0);
  EXPECT_EQ(zq10.ConvertToCCDCoordinates(&region, nullptr, 0), 0);
  EXPECT_EQ(zq10.ConvertTrimmingRegion(&region, nullptr, 0), 0);
  EXPECT_EQ(zq10.GetMovieFullRegion(nullptr), 0);
  // Huge regions do not overflow: they are refused.
  const tagCAM_RECTANGLE_EX huge = Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  tagCAM_CCD_REGION ccd{1, 2, 3, 4};
  // The rectangle spans the whole int32 range. It is refused, and the output keeps its seeded
  // 1,2,3,4.
  EXPECT_EQ(zq10.ConvertToCCDCoordinates(&huge, &ccd, 0), 0);
  EXPECT_EQ(Str(ccd), "1,2,3,4");
}

// Line regions make right and bottom exclusive (13 becomes 14 and 24 becomes 25), and the reverse
// conversion subtracts the 1 again, so the round trip returns 3,4,13,24.
TEST(CoordinatesConverter, PixelAndLineRegions) {
  CCoordinatesConverterZQ10 converter;
  tagRECT line{};
  ASSERT_EQ(converter.ConvertPixelRegionToLineRegion(Rect(3, 4, 13, 24), &line), 1);
  EXPECT_EQ(line.left, 3);
  EXPECT_EQ(line.top, 4);
  EXPECT_EQ(line.right, 14);
  EXPECT_EQ(line.bottom, 25);
  tagCAM_RECTANGLE_EX pixel{};
  ASSERT_EQ(converter.ConvertLineRegionToPixelRegion(line, &pixel), 1);
  EXPECT_EQ(Str(pixel), "3,4,13,24");
}

// Each model starts with its own live-view width, height and size index and its own still size.
// The values are joined into one string so that a single failure shows all four.
TEST(CoordinatesConverter, ModelStartingGeometry) {
  int32_t w = 0;
  int32_t h = 0;
  tagCAM_LV_IMAGE_SIZE size{};
  tagCAM_SIA_IMAGE_SIZE still{};
  CCoordinatesConverterZQ10 zq10;
  zq10.GetLVImageSize(&w, &h, &size);
  zq10.GetSIAImageSize(&still);
  EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(size) + " " + std::to_string(still),
            "680x512 0 1");
  CCoordinatesConverterZQ13 zq13;
  zq13.GetLVImageSize(&w, &h, &size);
  zq13.GetSIAImageSize(&still);
  EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(size) + " " + std::to_string(still),
            "1600x1200 5 9");
  CCoordinatesConverterZQ20 zq20;
  zq20.GetLVImageSize(&w, &h, &size);
  zq20.GetSIAImageSize(&still);
  EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(size) + " " + std::to_string(still),
            "1360x1024 1 2");
}

}  // namespace
}  // namespace zq::parts::test
