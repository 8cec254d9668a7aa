// The ZQ20 model: its class name, image-type geometry, the initialisation status of the active
// sensor and the rectangle test the channels pull part regions into a ROI with.
#include <gtest/gtest.h>

#include "Cif3ZQ20Support.h"

namespace zq::driver::cif3test {
namespace {

TEST(ZQ20Model, NamesItsClassWithinTheCallersBuffer) {
  CCameraZQ20 camera;
  char text[32] = {};
  ASSERT_EQ(camera.GetTypeID(text, sizeof text), 1);
  EXPECT_STREQ(text, "CCameraZQ20");
  char shortText[6] = {};
  ASSERT_EQ(camera.GetTypeID(shortText, sizeof shortText), 1);
  EXPECT_STREQ(shortText, "CCame");
  EXPECT_EQ(camera.GetCameraType(), kCamTypeZQ20);
}

TEST(ZQ20Model, EveryImageTypeHasItsGeometry) {
  struct Case {
    int32_t type;
    int32_t words;
    int32_t lines;
    int32_t pixelsPerWord;
  };
  const Case cases[] = {{0, 340, 256, 1},  {6, 340, 256, 1},  {1, 680, 512, 1},  {7, 680, 512, 1},
                        {2, 1360, 1024, 1}, {8, 1360, 1024, 1}, {31, 717, 1050, 2}, {32, 359, 525, 2},
                        {33, 717, 525, 2},  {34, 180, 263, 2},  {35, 717, 263, 2}};
  CCameraZQ20 camera;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CCameraZQCIF3::TransData data;
    ASSERT_EQ(camera.GetImageTypeGeometry(c.type, &data), 1);
    EXPECT_EQ(data.words, c.words);
    EXPECT_EQ(data.lines, c.lines);
    EXPECT_EQ(data.packetBytes, static_cast<uint32_t>(c.words * c.lines * 4 + 12288));
    EXPECT_EQ(data.transfers, 1);
    EXPECT_EQ(camera.GetTransPixelsPerWord(c.type), c.pixelsPerWord);
    EXPECT_EQ(camera.GetSIATransData(c.type).packetBytes, data.packetBytes);
  }
  CCameraZQCIF3::TransData data;
  ASSERT_EQ(camera.GetImageTypeGeometry(33, &data), 1);
  EXPECT_EQ(data.packetBytes, 1517988u);  // 717 x 525 x 4 + 12288
  // Another type leaves the outputs as they were.
  CCameraZQCIF3::TransData untouched{7, 8, 9, 10};
  for (int32_t other : {3, 5, 9, 30, 36}) {
    EXPECT_EQ(camera.GetImageTypeGeometry(other, &untouched), 0) << other;
    EXPECT_EQ(untouched.words, 7);
    EXPECT_EQ(untouched.packetBytes, 9u);
  }
  EXPECT_EQ(camera.GetImageTypeGeometry(31, nullptr), 0);
}

TEST(ZQ20Model, TheSizeIdsLiveInTheChannels) {
  CCameraZQ20 camera;
  EXPECT_EQ(camera.GetLVImageSizeID(1360, 1024), 9);
  EXPECT_EQ(camera.GetSIAImageSizeID(1360, 1024), 18);
}

TEST(ZQ20Model, TheInitialisationStatusNeedsTheActiveSensorsReadyBits) {
  struct Case {
    int32_t colour;
    uint16_t status;
    uint16_t result;
  };
  const Case cases[] = {
      {0, 0x04E2, 0x0008}, {0, 0x04E3, 0x0008}, {0, 0x08E2, 0x000C}, {0, 0x06E2, 0x000C},
      {1, 0x08E2, 0x0008}, {1, 0x04E2, 0x000C}, {1, 0x0AE2, 0x000C}, {1, 0x0862, 0x000C},
  };
  OpenZQ20 camera;
  for (const Case& c : cases) {
    camera.m_colorMode = c.colour;
    EXPECT_EQ(camera.CheckCamInitStatus(c.status), c.result) << c.colour << " " << std::hex << c.status;
  }
}

TEST(ZQ20Model, ARectangleIsOutsideUnlessItLiesWithinTheOther) {
  struct Case {
    tagCAM_RECTANGLE_EX first;
    tagCAM_RECTANGLE_EX second;
    int outside;
  };
  const Case cases[] = {
      {{10, 10, 20, 20}, {0, 0, 100, 100}, 0},    // within
      {{0, 0, 100, 100}, {0, 0, 100, 100}, 0},    // the same
      {{90, 90, 120, 120}, {0, 0, 100, 100}, 1},  // overlapping
      {{200, 200, 300, 300}, {0, 0, 100, 100}, 1},  // apart
      {{100, 0, 150, 50}, {0, 0, 100, 100}, 1},   // touching the right edge only
      {{5, 5, 5, 5}, {0, 0, 100, 100}, 1},        // empty: nothing in common
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CCameraZQ20::IsRectOutside(&c.first, &c.second), c.outside)
        << c.first.left << "," << c.first.top << "," << c.first.right << "," << c.first.bottom;
  }
  const tagCAM_RECTANGLE_EX r{0, 0, 1, 1};
  EXPECT_EQ(CCameraZQ20::IsRectOutside(nullptr, &r), 0);
  EXPECT_EQ(CCameraZQ20::IsRectOutside(&r, nullptr), 0);
}

}  // namespace
}  // namespace zq::driver::cif3test
