// Still capture image sizes of the ZQ10 on a scripted board: CCD type, pre-capture and trimming.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "BringupSupport.h"
#include "ScriptedBoard.h"
#include "driver/CameraZQ10.h"

namespace zq::driver::bringup {
namespace {

// Each test makes a ZQ10 through the public create call; BoardSlot hands it the scripted board,
// whose RegisterCallback only returns OK, so init completion is delivered by calling the static
// board callback directly, and WaitFor(1) waits for the resulting report.
class SettingsGapsTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    board_ = new ScriptedBoard(&fate_);
    // Scripted reply for reads of the status parameter.
    board_->readWords[E_PRMID_STATUS] = {0x0029};
    slot_ = std::make_unique<BoardSlot>(board_);
    camera_ = dynamic_cast<CCameraZQ10*>(static_cast<CCameraCore*>(CAM_CreateCameraEx("ZQ10:1", 1)));
    ASSERT_NE(camera_, nullptr);
    ASSERT_EQ(camera_->RegisterCallback(&ReportLog::Callback, &log_), 1);
    ASSERT_EQ(camera_->InitCamera(0, nullptr), 1);
    CCameraZQ::PreCameraBoardCallback(VRELMSG_INIT_COMPLETE, 0, 0, nullptr, nullptr, camera_);
    ASSERT_TRUE(log_.WaitFor(1));
  }

  // (w, h, w2, h2) as the camera reports them; all -1 when the call fails.
  std::array<int32_t, 4> CaptureSize() {
    std::array<int32_t, 4> size{-1, -1, -1, -1};
    // On failure every field is -1, so a failed call shows up in the comparison rather than
    // leaving partly filled outputs.
    if (camera_->GetSIACaptureImageSize(1, &size[0], &size[1], &size[2], &size[3]) == 0) return {-1, -1, -1, -1};
    return size;
  }

  void PreCapture(int value) {
    ASSERT_EQ(camera_->SetSIAPreCaptureMode(1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(value)), 1);
  }

  BoardFate fate_;
  ScriptedBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  ReportLog log_;
  CCameraZQ10* camera_ = nullptr;
};

using Size4 = std::array<int32_t, 4>;

// CCD types 1 and 2 override a 1360 x 1024 request, an active trimming region and pre-capture:
// type 1 gives 1434 x 1050 for both pairs.
TEST_F(SettingsGapsTest, SpecialCcdTypesDeliverTheirFixedSizeWhateverIsRequested) {
  ASSERT_EQ(camera_->SetSIAImageSize(1, 1360, 1024), 1);
  const tagCAM_RECTANGLE_EX region{10, 20, 109, 119};
  ASSERT_EQ(camera_->SetSIATrimmingRegion(1, &region), 1);
  PreCapture(1);
  struct Case {
    int type;
    Size4 expected;
  };
  for (const Case& c : {Case{1, {1434, 1050, 1434, 1050}}, Case{2, {4302, 3150, 4302, 3150}}}) {
    ASSERT_EQ(camera_->SetSIACCDImageType(1, static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(c.type)), 1);
    EXPECT_EQ(CaptureSize(), c.expected) << "CCD type " << c.type;
  }
}

TEST_F(SettingsGapsTest, WithoutTrimmingPreCaptureSplitsRequestedAndDestinationSizes) {
  struct Case {
    const char* name;
    int32_t width, height;
    int preCapture;
    Size4 expected;
  };
  // With pre-capture, the requested width and height stay while the destination drops to 1360 x
  // 1024 for larger sizes; at 680 x 512 it is unchanged.
  const Case cases[] = {
      {"no pre-capture, size id 4", 4080, 3072, 0, {4080, 3072, 4080, 3072}},
      {"pre-capture, size id 4", 4080, 3072, 1, {4080, 3072, 1360, 1024}},
      {"pre-capture, size id 3", 2040, 1536, 1, {2040, 1536, 1360, 1024}},
      {"pre-capture, small size id 1", 680, 512, 1, {680, 512, 680, 512}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(camera_->SetSIAImageSize(1, c.width, c.height), 1) << c.name;
    PreCapture(c.preCapture);
    EXPECT_EQ(CaptureSize(), c.expected) << c.name;
  }
}

TEST_F(SettingsGapsTest, TrimmingReportsTheConvertedRegionSize) {
  const tagCAM_RECTANGLE_EX region{10, 20, 109, 119};
  ASSERT_EQ(camera_->SetSIATrimmingRegion(1, &region), 1);
  const Size4 atLiveSize = CaptureSize();
  // Inclusive bounds: 109 - 10 + 1 = 100 wide and 119 - 20 + 1 = 100 high.
  EXPECT_EQ(atLiveSize, (Size4{100, 100, 100, 100})) << "still and live view both 680 x 512";

  ASSERT_EQ(camera_->SetSIAImageSize(1, 1360, 1024), 1);
  // 1360 is twice the live width of 680, so the region doubles to 200.
  EXPECT_EQ(CaptureSize(), (Size4{200, 200, 200, 200})) << "the region scales to the still size";

  // Pre-capture on a large size: the first image is trimmed from the full still, the second
  // from the pre-capture image.
  ASSERT_EQ(camera_->SetSIAImageSize(1, 4080, 3072), 1);
  PreCapture(1);
  // 4080 is six times 680, so the first pair is 600; the pre-capture image of 1360 is twice 680,
  // so the second pair is 200.
  const Size4 preCaptured = CaptureSize();
  EXPECT_EQ(preCaptured[0], 600);
  EXPECT_EQ(preCaptured[1], 600);
  EXPECT_EQ(preCaptured[2], 200);
  EXPECT_EQ(preCaptured[3], 200);

  // A null region turns trimming off.
  ASSERT_EQ(camera_->SetSIATrimmingRegion(1, nullptr), 1);
  EXPECT_EQ(CaptureSize(), (Size4{4080, 3072, 1360, 1024})) << "trimming off again";
}

// A null h2 output is refused as an invalid parameter, and mode 0 in the first argument as the
// wrong synchronized mode.
TEST_F(SettingsGapsTest, CaptureSizeRefusesMissingOutputsAndMode0) {
  int32_t w = 0, h = 0, w2 = 0;
  EXPECT_EQ(camera_->GetSIACaptureImageSize(1, &w, &h, &w2, nullptr), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_API_INVALID_PARAM));
  int32_t h2 = 0;
  EXPECT_EQ(camera_->GetSIACaptureImageSize(0, &w, &h, &w2, &h2), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
}

}  // namespace
}  // namespace zq::driver::bringup
