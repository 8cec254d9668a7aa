// Still-image settings of the base camera with the ZQ10's sizes, on a scripted board.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "BringupSupport.h"
#include "ScriptedBoard.h"
#include "driver/CameraZQ10.h"

namespace zq::driver::bringup {
namespace {

// Each test starts from a ZQ10 that has been created, given a report callback, initialised and
// told that initialisation completed, all against a ScriptedBoard whose write record is then
// emptied; the live-view and record tests below reuse it under other names.
class StillSettingsTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    board_ = new ScriptedBoard(&fate_);
    // Scripted before the camera is created and initialised, so any status read during set-up
    // returns this word.
    board_->readWords[E_PRMID_STATUS] = {0x0029};
    slot_ = std::make_unique<BoardSlot>(board_);
    // The created object is reached through CCameraCore; dynamic_cast yields null unless it is a
    // CCameraZQ10, which the next assertion catches.
    camera_ = dynamic_cast<CCameraZQ10*>(static_cast<CCameraCore*>(CAM_CreateCameraEx("ZQ10:1", 1)));
    ASSERT_NE(camera_, nullptr);
    ASSERT_EQ(camera_->RegisterCallback(&ReportLog::Callback, &log_), 1);
    ASSERT_EQ(camera_->InitCamera(0, nullptr), 1);
    // Raises the board's init-complete notification by hand; waiting for one report confirms it
    // has reached log_ before any test body runs.
    CCameraZQ::PreCameraBoardCallback(VRELMSG_INIT_COMPLETE, 0, 0, nullptr, nullptr, camera_);
    ASSERT_TRUE(log_.WaitFor(1));
    // Emptied so that each test's checks on writes see only the calls that test makes.
    board_->writes.clear();
  }

  // Passed to the board by address; declared first, it is destroyed after every other member.
  BoardFate fate_;
  ScriptedBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  ReportLog log_;
  CCameraZQ10* camera_ = nullptr;
};

// Every rejected setter must return 0, leave its own error code, write nothing to the board and
// leave the stored value as it was.
TEST_F(StillSettingsTest, RangeChecksGiveTheirErrorsAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<int(CCameraZQ10&)> call;
    int error;
  };
  // Bounds pair with the next test: accumulate times 0 and 65 fail where 64 passes, and shift -16
  // fails where -15 and 15 pass. 100 x 100 is an unknown size, while 2070 x 1548 gets the separate
  // code for a size that cannot be set. The last case shows the check order: synchronised mode 0
  // is refused before the out-of-range 65 is looked at.
  const Case cases[] = {
      {"accumulate mode 3",
       [](CCameraZQ10& c) { return c.SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(3)); },
       kCAM_SIA_INVALID_ACCUMULATE_MODE},
      {"accumulate times 0", [](CCameraZQ10& c) { return c.SetSIAAccumulateTimes(1, 0); },
       kCAM_SIA_INVALID_ACCUMULATE_TIMES},
      {"accumulate times 65", [](CCameraZQ10& c) { return c.SetSIAAccumulateTimes(1, 65); },
       kCAM_SIA_INVALID_ACCUMULATE_TIMES},
      {"bytes 3", [](CCameraZQ10& c) { return c.SetSIABytesAChannel(1, 3); }, kCAM_SIA_INVALID_BYTES_A_CHANNEL},
      {"shift -16", [](CCameraZQ10& c) { return c.SetSIAShiftBitsFor16(1, -16); }, kCAM_SIA_INVALID_SHIFT_BITS_FOR_16},
      {"size 100 x 100", [](CCameraZQ10& c) { return c.SetSIAImageSize(1, 100, 100); }, kCAM_SIA_INVALID_IMAGE_SIZE},
      {"size id 5 not acceptable", [](CCameraZQ10& c) { return c.SetSIAImageSize(1, 2070, 1548); },
       kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE},
      {"binning 3", [](CCameraZQ10& c) { return c.SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(3)); },
       kCAM_SIA_INVALID_BINNING_MODE},
      {"CCD type 3", [](CCameraZQ10& c) { return c.SetSIACCDImageType(1, static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(3)); },
       kCAM_SIA_INVALID_CCD_IMAGE_TYPE},
      {"mode 0 wins", [](CCameraZQ10& c) { return c.SetSIAAccumulateTimes(0, 65); }, kCAM_WRONG_SYNCHRONIZED_MODE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(*camera_), 0) << c.what;
    EXPECT_EQ(Pair(camera_), ErrorPair(c.error)) << c.what;
  }
  // Across all ten rejections the board received no write at all.
  EXPECT_TRUE(board_->writes.empty());
  int32_t times = 0;
  // Still 1, the value left by set-up, although 0 and 65 were both offered.
  ASSERT_EQ(camera_->GetSIAAccumulateTimes(1, &times), 1);
  EXPECT_EQ(times, 1);
}

// Accepted values return 1 and reach the board as codes rather than as the values given.
TEST_F(StillSettingsTest, AcceptedValuesAreStoredAndWritten) {
  EXPECT_EQ(camera_->SetSIAAccumulateTimes(1, 64), 1);
  EXPECT_EQ(camera_->SetSIAShiftBitsFor16(1, -15), 1);
  EXPECT_EQ(camera_->SetSIAShiftBitsFor16(1, 15), 1);
  // 1360 x 1024 reaches the board as the single word 1, and the getter gives back the pixel size.
  ASSERT_EQ(camera_->SetSIAImageSize(1, 1360, 1024), 1);
  EXPECT_EQ(board_->LastWords(E_PRMID_SIA_SIZE), std::vector<uint16_t>{1});
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(camera_->GetSIAImageSize(1, &width, &height), 1);
  EXPECT_EQ(width, 1360);
  EXPECT_EQ(height, 1024);
  // Size id 2 allows binning 0 only.
  EXPECT_EQ(camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(1)), 0);
  // The refused binning keeps the size; only after switching to 340 x 256 is binning 2 accepted,
  // so the size must be set before the binning.
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE));
  ASSERT_EQ(camera_->SetSIAImageSize(1, 340, 256), 1);
  ASSERT_EQ(camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(2)), 1);
  EXPECT_EQ(board_->LastWords(E_PRMID_SIA_BINNING), std::vector<uint16_t>{2});
  ASSERT_EQ(camera_->SetSIABytesAChannel(1, 2), 1);
  // 2 bytes a channel is written as 1, while the CCD type 2 below is written unchanged.
  EXPECT_EQ(board_->LastWords(E_PRMID_SIA_BYTES_A_CHANNEL), std::vector<uint16_t>{1});
  ASSERT_EQ(camera_->SetSIACCDImageType(1, static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(2)), 1);
  EXPECT_EQ(board_->LastWords(E_PRMID_SIA_CCD_TYPE), std::vector<uint16_t>{2});
}

// A null region is accepted and switches trimming off; a region beyond the image is refused, one
// inside it is stored and read back, and a null output of the getter is refused.
TEST_F(StillSettingsTest, TrimmingRegion) {
  EXPECT_EQ(camera_->SetSIATrimmingRegion(1, nullptr), 1) << "null switches trimming off";
  // Right and bottom of 5000 lie beyond the image, so the whole region is refused.
  const tagCAM_RECTANGLE_EX outside{0, 0, 5000, 5000};
  EXPECT_EQ(camera_->SetSIATrimmingRegion(1, &outside), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_SIA_INVALID_TRIMMING_REGION));
  // Read back field by field: left 10 and bottom 119 come back as given.
  const tagCAM_RECTANGLE_EX inside{10, 20, 109, 119};
  ASSERT_EQ(camera_->SetSIATrimmingRegion(1, &inside), 1);
  tagCAM_RECTANGLE_EX read{};
  ASSERT_EQ(camera_->GetSIATrimmingRegion(1, &read), 1);
  EXPECT_EQ(read.left, 10);
  EXPECT_EQ(read.bottom, 119);
  EXPECT_EQ(camera_->GetSIATrimmingRegion(1, nullptr), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_API_INVALID_PARAM));
}

// The getter checks what the board returns: 7 is no known type and gives the undefined-parameter
// error, while 1 is passed back as type 1.
TEST_F(StillSettingsTest, CcdTypeReadBackMustBeKnown) {
  board_->readWords[E_PRMID_SIA_CCD_TYPE] = {7};
  tagCAM_SIA_CCD_IMAGE_TYPE type{};
  EXPECT_EQ(camera_->GetSIACCDImageType(1, &type), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_IFCARD_UNDEFINED_PARAM_ERROR));
  board_->readWords[E_PRMID_SIA_CCD_TYPE] = {1};
  ASSERT_EQ(camera_->GetSIACCDImageType(1, &type), 1);
  EXPECT_EQ(type, 1);
}

}  // namespace
}  // namespace zq::driver::bringup

namespace zq::driver::bringup {
namespace {

using LiveSettingsTest = StillSettingsTest;

// A rate of 3 is refused outright, and positions are checked against a range that depends on the
// rate: x 681 fails at rate 2, while x 1020 passes at rate 4. The accepted 1020, 768 reach the
// board as 680, 512 with zoom code 1.
TEST_F(LiveSettingsTest, ZoomChecksAndTheSoftZoomSplit) {
  EXPECT_EQ(camera_->SetLVZoom(1, 0, 0, 3.0), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_LV_INVALID_ZOOM));
  EXPECT_EQ(camera_->SetLVZoom(1, 681, 0, 2.0), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_LV_INVALID_ZOOM_REGION));
  // Checked before the third refusal, so it covers only the first two.
  EXPECT_TRUE(board_->writes.empty());
  ASSERT_EQ(camera_->SetLVZoom(1, 900, 100, 2.0), 0) << "900 lies outside 0..680 at rate 2";
  ASSERT_EQ(camera_->SetLVZoom(1, 1020, 768, 4.0), 1);
  EXPECT_EQ(board_->LastWords(E_PRMID_LV_ZOOM_POSITION), (std::vector<uint16_t>{680, 512}));
  EXPECT_EQ(board_->LastWords(E_PRMID_LV_ZOOM_CODE), std::vector<uint16_t>{1});
  // Zoom 4 allows binning 0 only.
  EXPECT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(2)), 0);
  // Binning 2 is a valid mode that zoom 4 cannot take and gets the cannot-set code; 3 is out of
  // range and gets the invalid code.
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE));
  EXPECT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(3)), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_LV_INVALID_BINNING_MODE));
}

// Setting the same live size twice writes the full-size flag once; a refused size, a refused bit
// depth and an unsupported shift leave the stored size and the board as they were.
TEST_F(LiveSettingsTest, FullSizeFlagIsWrittenOnceAndBitsAreChecked) {
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  // The second identical call writes nothing to the flag register.
  EXPECT_EQ(board_->WritesTo(E_PRMID_LV_FULL_SIZE).size(), 1u);
  EXPECT_EQ(board_->LastWords(E_PRMID_LV_FULL_SIZE), std::vector<uint16_t>{1});
  EXPECT_EQ(camera_->SetLVImageSize(1, 1000, 1000), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_LV_INVALID_IMAGE_SIZE));
  EXPECT_EQ(camera_->SetLVBitAPixel(1, 12), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_LV_INVALID_BIT_A_PIXEL));
  // The refused 12-bit request writes nothing to the bytes-a-channel register.
  EXPECT_TRUE(board_->WritesTo(E_PRMID_LV_BYTES_A_CHANNEL).empty());
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(camera_->GetLVImageSize(1, &width, &height), 1);
  EXPECT_EQ(width, 1360);
  EXPECT_EQ(height, 1024);
  // The ZQ10 reports this setter as not supported rather than checking the value.
  EXPECT_EQ(camera_->SetLVShiftBitsFor16(1, 2), 0) << "not on this head";
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_NOT_SUPPORTED));
}

}  // namespace
}  // namespace zq::driver::bringup

namespace zq::driver::bringup {
namespace {

using RecordSettingsTest = StillSettingsTest;

// Record settings give generic error codes: an unknown size, a null output and binning 3 all give
// the invalid-parameter code, unlike the still and live setters.
TEST_F(RecordSettingsTest, SizeBinningAndTrimming) {
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(camera_->GetRECImageSize(1, &width, &height), 1);
  // Before any record size is set, the getter returns 680 x 512.
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(680, 512)) << "reported before any size";
  EXPECT_EQ(camera_->SetRECImageSize(1, 1000, 1000), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_API_INVALID_PARAM));
  ASSERT_EQ(camera_->SetRECImageSize(1, 1360, 1024), 1);
  ASSERT_EQ(camera_->GetRECImageSize(1, &width, &height), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(1360, 1024));
  EXPECT_EQ(camera_->GetRECImageSize(1, nullptr, &height), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_API_INVALID_PARAM));

  EXPECT_EQ(camera_->SetRECBinningMode(1, static_cast<tagCAM_REC_BINNING_MODE>(3)), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_API_INVALID_PARAM));
  // Synchronised mode 0 is refused even with the valid binning 1.
  EXPECT_EQ(camera_->SetRECBinningMode(0, static_cast<tagCAM_REC_BINNING_MODE>(1)), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
  ASSERT_EQ(camera_->SetRECBinningMode(1, static_cast<tagCAM_REC_BINNING_MODE>(2)), 1);
  tagCAM_REC_BINNING_MODE binning{};
  ASSERT_EQ(camera_->GetRECBinningMode(1, &binning), 1);
  EXPECT_EQ(binning, 2);

  const tagCAM_RECTANGLE_EX region{10, 20, 109, 219};
  // The region is kept under index 3 and all four sides read back unchanged.
  ASSERT_EQ(camera_->SetRECTrimmingRegion(1, 3, &region), 1);
  tagCAM_RECTANGLE_EX read{};
  ASSERT_EQ(camera_->GetRECTrimmingRegion(1, 3, &read), 1);
  EXPECT_EQ(read.left, 10);
  EXPECT_EQ(read.top, 20);
  EXPECT_EQ(read.right, 109);
  EXPECT_EQ(read.bottom, 219);
  // A null region is accepted and then reads back as the whole live-view image: left 0 to right
  // 679 spans 680 columns.
  ASSERT_EQ(camera_->SetRECTrimmingRegion(1, 3, nullptr), 1);
  ASSERT_EQ(camera_->GetRECTrimmingRegion(1, 3, &read), 1);
  EXPECT_EQ(read.left, 0);
  EXPECT_EQ(read.right, 679) << "no region: the whole live-view image";
}

}  // namespace
}  // namespace zq::driver::bringup
