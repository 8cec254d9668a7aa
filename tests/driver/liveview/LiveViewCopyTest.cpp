// What a delivered frame holds: the transfer resized into the destination, the soft zoom's
// region of the transfer, the mask lines of the binning combinations, the orientation, and the
// simulator's colour-difference frames.
#include <gtest/gtest.h>

#include <string>

#include "LiveViewSupport.h"
#include "board/ColorFormat.h"
#include "platform/Ini.h"

namespace zq::driver::liveview {
namespace {

using CopyTest = ScriptedLiveTest;

// Starts live view into buffer and delivers one frame of the transfer now in the DMA buffer.
void DeliverOneFrame(LiveCamera& camera, LiveReportLog& log, std::vector<unsigned char>& buffer,
                     zq::platform::ManualClock& clock, size_t frames = 1) {
  if (frames == 1) {
    ASSERT_EQ(camera.StartLVMovie(0, buffer.data()), 1);
  } else {
    ASSERT_EQ(camera.ContinueLVMovie(0, buffer.data()), 1);
  }
  clock.Advance(10);
  camera.Transfer();
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_LV_FRAME, frames));
  ASSERT_EQ(log.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_NO_ERROR);
}

const unsigned char* PixelAt(const std::vector<unsigned char>& image, int32_t width, int32_t x, int32_t y) {
  return image.data() + (static_cast<size_t>(y) * width + x) * 4;
}

TEST_F(CopyTest, MaskLineCountsFollowTheLargerBinning) {
  struct Row {
    int32_t lv;
    int32_t still;
    int32_t lines;
  };
  const Row rows[] = {{0, 0, 0},  {0, 1, 1},  {0, 2, 6},  {0, 3, 16}, {1, 0, 1}, {1, 1, 1},
                      {1, 2, 6},  {1, 3, 16}, {2, 0, 6},  {2, 1, 6},  {2, 2, 6}, {2, 3, 16},
                      {3, 0, 16}, {3, 1, 16}, {3, 2, 16}, {3, 3, 16}, {4, 0, 0}, {0, -1, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(CCameraZQ::GetLvMaskLineCount(r.lv, r.still), r.lines) << r.lv << "," << r.still;
  }
}

// Rows blanked at top and bottom of a delivered frame for the binning combination.
struct MaskCase {
  int32_t lvBinning;
  int32_t stillBinning;
  int32_t width;
  int32_t height;
  int32_t lines;
};

class MaskTest : public ScriptedLiveTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTest, BlanksTheRowsOfTheBinningCombination) {
  const MaskCase c = GetParam();
  zq::platform::ManualClock clock;
  if (c.lvBinning != 0) {
    ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(c.lvBinning)), 1);
  }
  if (c.stillBinning != 0) {
    ASSERT_EQ(camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(c.stillBinning)), 1);
  }
  ASSERT_EQ(camera_->SetLVImageSize(1, c.width, c.height), 1);
  FillDma(1360, 512, 0, 0x7F);  // enough for every transfer type here
  auto buffer = Buffer(c.width, c.height);
  DeliverOneFrame(*camera_, log_, buffer, clock);
  // Byte 3 passes the LUT untouched: 0x7F wherever the frame is not masked.
  for (int32_t y = 0; y < c.height; ++y) {
    const bool masked = y < c.lines || y >= c.height - c.lines;
    const unsigned char* first = PixelAt(buffer, c.width, 0, y);
    const unsigned char* last = PixelAt(buffer, c.width, c.width - 1, y);
    ASSERT_EQ(first[3], masked ? 0 : 0x7F) << "row " << y;
    ASSERT_EQ(last[3], masked ? 0 : 0x7F) << "row " << y;
    if (masked) {
      ASSERT_EQ(first[0] | first[1] | first[2], 0) << "row " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Combinations, MaskTest,
                         ::testing::Values(MaskCase{0, 0, 680, 512, 0},     // nothing blanked
                                           MaskCase{2, 0, 1360, 1024, 12},  // (6 x 1024) / 512
                                           MaskCase{2, 0, 340, 256, 3},     // (6 x 256) / 512
                                           MaskCase{1, 0, 680, 512, 1},
                                           MaskCase{0, 1, 680, 512, 1}),  // still binning too
                         [](const ::testing::TestParamInfo<MaskCase>& info) {
                           const MaskCase& c = info.param;
                           return "Lv" + std::to_string(c.lvBinning) + "Still" + std::to_string(c.stillBinning) +
                                  "Height" + std::to_string(c.height);
                         });

TEST_F(CopyTest, AFrameOfTheDestinationsSizeIsCopiedAsItIs) {
  zq::platform::ManualClock clock;
  FillDma(680, 512);
  auto buffer = Buffer(680, 512);
  DeliverOneFrame(*camera_, log_, buffer, clock);
  const auto& dma = camera_->m_frameBuffers[0];
  // Bytes 0 to 2 pass the image processor's LUT (hardware mode here: unchanged).
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), dma.begin()));
}

TEST_F(CopyTest, TheOrientationIsAppliedInTheCopy) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetIPOrientation(1, kCAM_IP_ORIENTATION_MIRROR, 0), 1);
  FillDma(680, 512);
  auto buffer = Buffer(680, 512);
  DeliverOneFrame(*camera_, log_, buffer, clock);
  const auto expected = PatternPixel(679 - 10, 20);
  const unsigned char* p = PixelAt(buffer, 680, 10, 20);
  EXPECT_EQ(std::vector<unsigned char>(p, p + 3), std::vector<unsigned char>(expected.begin(), expected.end()));
}

TEST_F(CopyTest, TwoTransferFramesAreOrientedOnceWhole) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  ASSERT_EQ(camera_->SetIPOrientation(1, kCAM_IP_ORIENTATION_FLIP, 0), 1);
  FillDma(1360, 512, 0, 0x01);
  FillDma(1360, 512, 1360 * 512 * 4, 0x02);
  auto buffer = Buffer();
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  clock.Advance(10);
  camera_->Transfer();
  camera_->Transfer();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  // Flipped top to bottom: the second part's last row is on top.
  EXPECT_EQ(PixelAt(buffer, 1360, 5, 0)[3], 0x02);
  EXPECT_EQ(PixelAt(buffer, 1360, 5, 0)[1], 511 & 0xFF);
  EXPECT_EQ(PixelAt(buffer, 1360, 5, 1023)[3], 0x01);
  EXPECT_EQ(PixelAt(buffer, 1360, 5, 1023)[1], 0);
}

// Zoom x4 and x8: the head delivers a 680 x 512 transfer zoomed by 2; the source of the copy is
// the part of it at the stored soft-zoom offsets, half (x4) or a quarter (x8) of its size.
struct SoftZoomCase {
  double rate;
  int32_t x;
  int32_t y;
  int32_t divisor;
};

class SoftZoomTest : public ScriptedLiveTest, public ::testing::WithParamInterface<SoftZoomCase> {};

TEST_P(SoftZoomTest, TheSourceIsTheStoredRegionOfTheTransfer) {
  const SoftZoomCase c = GetParam();
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetLVZoom(1, c.x, c.y, c.rate), 1);
  const int32_t offsetX = camera_->m_softZoomX;
  const int32_t offsetY = camera_->m_softZoomY;
  const int32_t sourceWidth = 680 / c.divisor;
  const int32_t sourceHeight = 512 / c.divisor;
  ASSERT_LE(offsetX + sourceWidth, 680);
  ASSERT_LE(offsetY + sourceHeight, 512);
  FillDma(680, 512);
  auto buffer = Buffer(680, 512);
  DeliverOneFrame(*camera_, log_, buffer, clock);
  // Destination pixel (X, Y) shows source pixel (X / d, Y / d) of the region.
  for (int32_t y = 0; y < 512; y += 37) {
    for (int32_t x = 0; x < 680; x += 41) {
      const auto expected = PatternPixel(offsetX + x / c.divisor, offsetY + y / c.divisor);
      const unsigned char* p = PixelAt(buffer, 680, x, y);
      ASSERT_EQ(std::vector<unsigned char>(p, p + 3), std::vector<unsigned char>(expected.begin(), expected.end()))
          << "(" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, SoftZoomTest,
                         ::testing::Values(SoftZoomCase{4.0, 1020, 768, 2},  // offsets at their largest
                                           SoftZoomCase{4.0, 900, 600, 2}, SoftZoomCase{8.0, 1190, 896, 4},
                                           SoftZoomCase{8.0, 100, 50, 4}),  // the head's part only
                         [](const ::testing::TestParamInfo<SoftZoomCase>& info) {
                           const SoftZoomCase& c = info.param;
                           return "Rate" + std::to_string(static_cast<int>(c.rate)) + "At" + std::to_string(c.x) + "x" +
                                  std::to_string(c.y);
                         });

TEST_F(CopyTest, SimulatorColourDifferenceFramesAreUnpackedFirst) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->Board()->GetVirtualLevel(), E_VIRTUAL_LEVEL_SIMULATOR);
  zq::platform::WriteIniString(IniPath(), "Simulator", "YUV", "1");
  // Groups of two pixels: Y0, C1 (blue difference), Y1, C2 (red difference).
  unsigned char* dma = camera_->m_frameBuffers[0].data();
  for (size_t i = 0; i < static_cast<size_t>(680) * 512 / 2; ++i) {
    dma[i * 4 + 0] = static_cast<unsigned char>(60 + i % 7);
    dma[i * 4 + 1] = 150;
    dma[i * 4 + 2] = static_cast<unsigned char>(90 + i % 5);
    dma[i * 4 + 3] = 110;
  }
  std::vector<unsigned char> expected(static_cast<size_t>(680) * 512 * 4, 0);
  ASSERT_TRUE(CColorFormat().ColorDifferenceToBGRA(dma, 680, 512, expected.data()));
  auto buffer = Buffer(680, 512);
  DeliverOneFrame(*camera_, log_, buffer, clock);
  for (size_t i = 0; i < expected.size(); i += 4) {
    ASSERT_EQ(buffer[i], expected[i]) << i;
    ASSERT_EQ(buffer[i + 1], expected[i + 1]) << i;
    ASSERT_EQ(buffer[i + 2], expected[i + 2]) << i;
  }
}

TEST_F(CopyTest, WithoutTheKeyTheFrameIsTakenAsIs) {
  zq::platform::ManualClock clock;
  zq::platform::WriteIniString(IniPath(), "Simulator", "YUV", "3");
  FillDma(680, 512);
  auto buffer = Buffer(680, 512);
  DeliverOneFrame(*camera_, log_, buffer, clock);
  const auto expected = PatternPixel(300, 200);
  const unsigned char* p = PixelAt(buffer, 680, 300, 200);
  EXPECT_EQ(std::vector<unsigned char>(p, p + 3), std::vector<unsigned char>(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace zq::driver::liveview
