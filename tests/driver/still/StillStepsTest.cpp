// The still pipeline's tables and helpers and the ZQ10's still steps, on an initialised camera.
#include <gtest/gtest.h>

#include <vector>

#include "StillSupport.h"
#include "services/Plugin.h"

namespace zq::driver::still {
namespace {

using StillStepsTest = StillCaptureTest;

// Lets the tables list plain numbers, including -1 and 13, which the mask table expects to give 0
// lines.
tagE_IMAGETYPE Type(int32_t t) { return static_cast<tagE_IMAGETYPE>(t); }

TEST_F(StillStepsTest, MaskLinesByImageTypeAndBinning) {
  struct Case {
    int32_t type;
    int32_t binning;
    int32_t lines;
  };
  // Each case is {image type, binning, mask lines}; type 2 gives 0, 1 and 0 lines for binnings 2,
  // 1 and 0, so the count depends on both arguments.
  const Case cases[] = {{11, 2, 3}, {2, 2, 0},  {1, 2, 3}, {2, 1, 1},  {0, 3, 4}, {10, 2, 2},
                        {12, 1, 1}, {12, 2, 0}, {2, 0, 0}, {13, 1, 0}, {-1, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(camera_->GetSIAMaskLineCount(Type(c.type), c.binning), c.lines) << c.type << "," << c.binning;
  }
}

TEST_F(StillStepsTest, CopyOperationOfTheFirstShotByAccumulateMode) {
  struct Case {
    int32_t mode;
    int32_t bytes;
    int32_t op;
    int32_t count;
  };
  // The first shot is stored whatever the mode: the add and the average start from it.
  const Case cases[] = {{0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}};
  for (const Case& c : cases) {
    int32_t op = 0;
    int32_t count = 0;
    // The arguments 5 and 0 are held fixed; only the accumulate mode and bytes per channel vary.
    ASSERT_EQ(camera_->DetermineMMXOperationForSIACopy(&op, &count, c.mode, 5, 0, c.bytes), 1);
    EXPECT_EQ(op, c.op) << c.mode;
    EXPECT_EQ(count, c.count) << c.mode;
  }
  // The sentinel 77 shows that a refused call, here mode 3, leaves op as it was.
  int32_t op = 77;
  int32_t count = 77;
  EXPECT_EQ(camera_->DetermineMMXOperationForSIACopy(&op, &count, 3, 5, 0, 1), 0);
  EXPECT_EQ(op, 77);
  // A null op pointer is refused with 0.
  EXPECT_EQ(camera_->DetermineMMXOperationForSIACopy(nullptr, &count, 0, 5, 0, 1), 0);
}

TEST_F(StillStepsTest, CopyRegionIsTheOverlapRelativeToThePart) {
  struct Case {
    tagCAM_RECTANGLE_EX trimming;
    tagCAM_RECTANGLE_EX image;
    int result;
    int32_t x, y, w, h;
  };
  // Rectangles are inclusive. First case: 199 - 100 + 1 = 100 wide, 89 - 50 + 1 = 40 high. Second:
  // x overlap 680..799 gives x 0 and width 120 relative to the part, y overlap 400..511 gives
  // height 112.
  const Case cases[] = {
      {{100, 50, 199, 89}, {0, 0, 679, 511}, 1, 100, 50, 100, 40},
      {{600, 400, 799, 599}, {680, 0, 1359, 511}, 1, 0, 400, 120, 112},  // second column of parts
      {{199, 89, 100, 50}, {0, 0, 679, 511}, 1, 100, 50, 100, 40},       // given right to left
      {{0, 0, 99, 99}, {680, 0, 1359, 511}, 0, 0, 0, 0, 0},              // no overlap
      {{0, 0, 679, 511}, {0, 512, 679, 1023}, 0, 0, 0, 0, 0},            // touching rows only
  };
  for (const Case& c : cases) {
    // The -1 sentinels show that a case without overlap writes zeros into all four outputs rather
    // than leaving them.
    int32_t x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(camera_->DetermineCopyRegionForTrimming(&c.trimming, &c.image, &x, &y, &w, &h), c.result);
    EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({c.x, c.y, c.w, c.h}));
  }
  int32_t x = 0, y = 0, w = 0, h = 0;
  // A null trimming rectangle or a null output pointer returns 0.
  EXPECT_EQ(camera_->DetermineCopyRegionForTrimming(nullptr, &cases[0].image, &x, &y, &w, &h), 0);
  EXPECT_EQ(camera_->DetermineCopyRegionForTrimming(&cases[0].trimming, &cases[0].image, nullptr, &y, &w, &h), 0);
}

TEST(StillCopyPosition, PartsFillRowsThenWrapAndPartOneRestarts) {
  // Three 100 x 50 parts per 300-wide row, two rows.
  std::vector<std::pair<int32_t, int32_t>> positions;
  // Parts are passed in order because the position comes from a cursor kept between calls: part 4
  // wraps to row 50, and part 7, after both rows are full, lands back at 0, 0.
  for (int32_t part = 1; part <= 7; ++part) {
    int32_t y = -1, x = -1;
    ASSERT_EQ(CCameraZQ::DetermineCopyPositionForTrimming(part, 50, 100, 100, 300, &y, &x), 1);
    positions.emplace_back(y, x);
  }
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0},    {0, 100},  {0, 200}, {50, 0},
                                                             {50, 100}, {50, 200}, {0, 0}};
  EXPECT_EQ(positions, expected);
  int32_t y = -1, x = -1;
  // A call for part 1 restarts the cursor at 0, 0 whatever came before.
  ASSERT_EQ(CCameraZQ::DetermineCopyPositionForTrimming(1, 50, 100, 100, 300, &y, &x), 1);
  EXPECT_EQ(std::make_pair(y, x), std::make_pair(0, 0));
  EXPECT_EQ(CCameraZQ::DetermineCopyPositionForTrimming(2, 50, 100, 100, 300, nullptr, &x), 0);
  // Sizes at the top of the range do not wrap the cursor into negative positions.
  ASSERT_EQ(CCameraZQ::DetermineCopyPositionForTrimming(1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, &y, &x), 1);
  ASSERT_EQ(CCameraZQ::DetermineCopyPositionForTrimming(2, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, &y, &x), 1);
  EXPECT_GE(y, 0);
  EXPECT_GE(x, 0);
}

TEST_F(StillStepsTest, TransferTypesBySizeBinningCcdTypeAndPreCapture) {
  struct Case {
    int32_t width;
    int32_t height;
    int32_t binning;
    int32_t ccd;
    int preCapture;
    int32_t single;  // 0: none
    int32_t shift;
    int isShift;
  };
  // Each case is {width, height, binning, ccd, pre-capture, single type, shift type, is shift};
  // for example, 2040 x 1536 has only shift type 4, and with pre-capture it also has single type
  // 3; CCD types 1 and 2 at 680 x 512 give 29 and 30.
  const Case cases[] = {
      {340, 256, 2, 0, 0, 1, 0, 0},   {340, 256, 0, 0, 0, 2, 0, 0},   {680, 512, 0, 0, 0, 2, 0, 0},
      {680, 512, 0, 0, 1, 2, 0, 0},   {1360, 1024, 0, 0, 0, 3, 0, 0}, {2040, 1536, 0, 0, 0, 0, 4, 1},
      {2040, 1536, 0, 0, 1, 3, 4, 1}, {4080, 3072, 0, 0, 1, 3, 5, 1}, {680, 512, 0, 1, 0, 29, 0, 0},
      {680, 512, 0, 2, 0, 0, 30, 1},
  };
  for (const Case& c : cases) {
    // The CCD type and binning are reset to 0 before the size is set, so the previous case's
    // binning or CCD type cannot get this size refused; the binning and CCD type for this case are
    // applied afterwards.
    ASSERT_EQ(camera_->SetSIACCDImageType(1, static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(0)), 1);
    ASSERT_EQ(camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(0)), 1);
    ASSERT_EQ(camera_->SetSIAImageSize(1, c.width, c.height), 1);
    ASSERT_EQ(camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(c.binning)), 1);
    ASSERT_EQ(camera_->SetSIACCDImageType(1, static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(c.ccd)), 1);
    ASSERT_EQ(camera_->SetSIAPreCaptureMode(1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(c.preCapture)), 1);
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " b" +
                             std::to_string(c.binning) + " ccd" + std::to_string(c.ccd) + " pre" +
                             std::to_string(c.preCapture);
    tagE_IMAGETYPE type = Type(0);
    // Select returns 1 only when a type applies, and the type is compared only then.
    EXPECT_EQ(camera_->SelectSIASingleImageTypeID(&type), c.single != 0 ? 1 : 0) << what;
    if (c.single != 0) {
      EXPECT_EQ(type, c.single) << what;
    }
    type = Type(0);
    EXPECT_EQ(camera_->SelectSIAShiftImageTypeID(&type), c.shift != 0 ? 1 : 0) << what;
    if (c.shift != 0) {
      EXPECT_EQ(type, c.shift) << what;
    }
    int32_t sizeId = 0;
    // The size id from width and height, together with the CCD type, decides whether
    // IsSIAShiftImage says shift.
    sizeId = camera_->GetSIAImageSizeID(c.width, c.height);
    EXPECT_EQ(camera_->IsSIAShiftImage(static_cast<tagCAM_SIA_IMAGE_SIZE>(sizeId),
                                       static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(c.ccd)),
              c.isShift)
        << what;
  }
}

TEST_F(StillStepsTest, CorrectTimesAndLutModesFollowTheHardwareFlag) {
  struct Case {
    int32_t flag;
    int32_t binning;
    int32_t type;
    int32_t ms;
  };
  // Each case is {flag, binning, type, ms}; flag 1 gives shorter times than flag 0 for type 2 at
  // binning 0 (270 against 360), and unlisted combinations or flag 2 give 0.
  const Case cases[] = {{0, 0, 2, 360}, {1, 0, 2, 270}, {0, 0, 5, 2310},  {1, 0, 4, 1430}, {0, 2, 1, 150},
                        {1, 2, 1, 120}, {0, 1, 2, 230}, {1, 1, 30, 2640}, {0, 2, 2, 0},    {0, 1, 3, 0},
                        {2, 0, 2, 0},   {0, 3, 29, 0},  {0, 0, 7, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(camera_->GetSIACorrectTime(c.flag, c.binning, c.type), c.ms) << c.flag << c.binning << c.type;
  }
  // Rows are the flag and columns the binning: flag 0 gives LUT mode 1 for binnings 1 to 3, flag 1
  // gives 0 throughout; flag 2 and binning 4 fall outside and give 0.
  const int32_t lut[2][4] = {{0, 1, 1, 1}, {0, 0, 0, 0}};
  for (int32_t flag = 0; flag < 2; ++flag) {
    for (int32_t binning = 0; binning < 4; ++binning) {
      EXPECT_EQ(camera_->GetIPLUTModeForSIA(flag, binning), lut[flag][binning]) << flag << binning;
    }
  }
  EXPECT_EQ(camera_->GetIPLUTModeForSIA(2, 1), 0);
  EXPECT_EQ(camera_->GetIPLUTModeForSIA(0, 4), 0);
}

TEST_F(StillStepsTest, MaskBlanksTopAndBottomLinesOnly) {
  // A 4 x 10 image of all-ones pixels; with 3 lines, rows 0 to 2 and 7 to 9 become 0 and rows 3 to
  // 6 keep their value.
  std::vector<uint32_t> image(4 * 10, 0xFFFFFFFFu);
  ASSERT_EQ(camera_->MaskTopAndBottomOfSIAImageData(image.data(), 4, 10, 3), 1);
  for (int32_t row = 0; row < 10; ++row) {
    const uint32_t expected = row < 3 || row >= 7 ? 0u : 0xFFFFFFFFu;
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(image[4 * row + x], expected) << row;
  }
  // More lines than the image has blank it once, without writing outside it.
  ASSERT_EQ(camera_->MaskTopAndBottomOfSIAImageData(image.data(), 4, 10, 50), 1);
  for (uint32_t v : image) EXPECT_EQ(v, 0u);
}

TEST_F(StillStepsTest, PluginRecordDescribesTheCaptureBuffer) {
  std::vector<unsigned char> buffer(16);
  // On the StillBoard nothing completes the exposure, so the 16-byte buffer is never filled;
  // stopping at once still leaves it recorded as the capture buffer.
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  ASSERT_EQ(camera_->StopSIA(1), 1);
  PLUGIN_IMAGE image{};
  ASSERT_EQ(camera_->PluginGetSIAImageInfo(image), 1);
  EXPECT_EQ(image.data, buffer.data());
  EXPECT_EQ(image.width, 680u);
  EXPECT_EQ(image.height, 512u);
  EXPECT_EQ(image.channels, 3u);
  EXPECT_EQ(image.bytesPerChannel, 1u);
  EXPECT_EQ(image.bits, 8u);
  // 680 pixels times 3 one-byte channels gives a stride of 2040.
  EXPECT_EQ(image.stride, 2040u);
  ASSERT_EQ(camera_->SetSIAImageSize(1, 340, 256), 1);
  ASSERT_EQ(camera_->SetSIABytesAChannel(1, 2), 1);
  ASSERT_EQ(camera_->PluginGetSIAImageInfo(image), 1);
  EXPECT_EQ(image.width, 340u);
  EXPECT_EQ(image.bytesPerChannel, 2u);
  // Two bytes a channel make 16 bits.
  EXPECT_EQ(image.bits, 16u);
  EXPECT_EQ(image.stride, 2040u);
}

// Refused still settings give their errors and keep the size, binning and trimming in force.
TEST_F(StillStepsTest, RefusedSizesBinningsAndTrimmingKeepTheSettings) {
  // The size and trimming are set first, and the writes cleared, so that any board write counted
  // later comes from a refused call.
  ASSERT_EQ(camera_->SetSIAImageSize(1, 1360, 1024), 1);
  const tagCAM_RECTANGLE_EX region{10, 20, 109, 119};
  ASSERT_EQ(camera_->SetSIATrimmingRegion(1, &region), 1);
  board_->ClearWrites();
  struct Case {
    const char* what;
    std::function<int()> call;
    int error;
  };
  const tagCAM_RECTANGLE_EX outside{0, 0, 5000, 5000};
  // Covers a size with no id (1000 x 1000), a known size without a capture size (4140 x 3096),
  // binning 3, binning 2 where 1360 x 1024 does not allow it, and a trimming reaching 5000.
  const Case cases[] = {
      {"unknown size", [&] { return camera_->SetSIAImageSize(1, 1000, 1000); }, kCAM_SIA_INVALID_IMAGE_SIZE},
      {"size without a capture size", [&] { return camera_->SetSIAImageSize(1, 4140, 3096); },
       kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE},
      {"binning 3", [&] { return camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(3)); },
       kCAM_SIA_INVALID_BINNING_MODE},
      {"binning 2 at 1360 x 1024",
       [&] { return camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(2)); },
       kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE},
      {"trimming outside", [&] { return camera_->SetSIATrimmingRegion(1, &outside); },
       kCAM_SIA_INVALID_TRIMMING_REGION},
  };
  for (const Case& c : cases) {
    // Each refused call returns 0 and leaves its error in PairOf, then the size, binning and
    // trimming are read back unchanged.
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(PairOf(), ErrorPair(c.error)) << c.what;
    int32_t w = 0, h = 0;
    ASSERT_EQ(camera_->GetSIAImageSize(1, &w, &h), 1);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1360, 1024)) << c.what;
    tagCAM_SIA_BINNING_MODE binning{};
    ASSERT_EQ(camera_->GetSIABinningMode(1, &binning), 1);
    EXPECT_EQ(binning, 0) << c.what;
    tagCAM_RECTANGLE_EX trimming{};
    ASSERT_EQ(camera_->GetSIATrimmingRegion(1, &trimming), 1);
    EXPECT_EQ(std::vector<int32_t>({trimming.left, trimming.top, trimming.right, trimming.bottom}),
              std::vector<int32_t>({10, 20, 109, 119}))
        << c.what;
  }
  // No refused binning reached the board's binning parameter.
  EXPECT_EQ(board_->WritesOf(E_PRMID_SIA_BINNING), 0u);
}

}  // namespace
}  // namespace zq::driver::still
