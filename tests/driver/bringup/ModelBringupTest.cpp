// Each PCI-board model on the board simulator through the function interface: enumerated,
// created, initialised, ten live frames holding the simulator's pattern, one still image, deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BringupSupport.h"
#include "board/TestPattern.h"
#include "driver/CameraZQ10.h"
#include "driver/CameraZQ12.h"

namespace zq::driver::bringup {
namespace {

// Frame size that the live buffer and the pattern check assume: 680 x 512 pixels of 4 bytes each,
// so the live buffer holds 680 * 512 * 4 = 1,392,640 bytes.
constexpr int32_t kWidth = 680;
constexpr int32_t kHeight = 512;

// Parameterised by the model string. Model() feeds the SimulatorTest base, and CameraName()
// appends ":1" to give the name that enumeration must report and that creation takes, for example
// "ZQ11:1".
class ModelBringupTest : public SimulatorTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string Model() const override { return GetParam(); }
  std::string CameraName() const { return Model() + ":1"; }
};

// The fourth bytes of 32-bit pixels (the simulator's pattern writes them; neither the head's
// effect stage nor the LUT touches them).
std::vector<unsigned char> FourthBytes(const std::vector<unsigned char>& frame) {
  // Integer division by 4 gives one entry per 32-bit pixel, and byte 3 of pixel i lands at index
  // i.
  std::vector<unsigned char> bytes(frame.size() / 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = frame[i * 4 + 3];
  return bytes;
}

// Whether a delivered frame is pattern 0 drawn at some animation base (every pixel but each
// row's last, whose fourth byte the pattern leaves).
::testing::AssertionResult IsPatternFrame(const std::vector<unsigned char>& frame) {
  // Reads the animation base from the frame's own first fourth byte, draws pattern 0 at that base
  // into a zeroed scratch buffer of the same size, and compares fourth bytes pixel by pixel.
  const std::vector<unsigned char> fourth = FourthBytes(frame);
  CTestPattern pattern(0);
  std::vector<unsigned char> drawn(frame.size());
  CTestPattern::SetPatternBase(fourth[0]);
  pattern.DrawCyclePattern(0, drawn.data(), kWidth, kHeight, 0);
  const std::vector<unsigned char> expected = FourthBytes(drawn);
  for (int32_t y = 0; y < kHeight; ++y) {
    // x + 1 < kWidth skips column 679 of every row, and the first mismatch ends the check with its
    // coordinates and both values.
    for (int32_t x = 0; x + 1 < kWidth; ++x) {
      // Row-major index: pixel (3, 2) is 2 * 680 + 3 = 1363.
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      if (fourth[i] != expected[i]) {
        return ::testing::AssertionFailure()
               << "at (" << x << ", " << y << "): " << int{fourth[i]} << " not " << int{expected[i]};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_P(ModelBringupTest, EnumeratesCreatesInitialisesRunsLiveViewAndAStillAndDeletes) {
  // Two zeroed name slots of 33 bytes each; the enumeration is given room for two names but must
  // report exactly one, so the second slot stays unused.
  std::vector<std::vector<char>> storage(2, std::vector<char>(33, '\0'));
  std::vector<char*> names{storage[0].data(), storage[1].data()};
  ASSERT_EQ(CAM_EnumCameraEx(1, names.data(), 2, 33), 1);
  ASSERT_EQ(std::string(names[0]), CameraName());

  void* camera = CAM_CreateCameraEx(CameraName().c_str(), 1);
  ASSERT_NE(camera, nullptr);
  char type[32] = {};
  // The handle is a CCameraCore pointer passed as void*; the dynamic_cast confirms it is a
  // CCameraZQ before the static_cast on the next line relies on that.
  ASSERT_NE(dynamic_cast<CCameraZQ*>(static_cast<CCameraCore*>(camera)), nullptr);
  ASSERT_EQ(static_cast<CCameraZQ*>(camera)->GetTypeID(type, sizeof(type)), 1);
  // GetTypeID writes the class name, for example "CCameraZQ12".
  EXPECT_EQ(std::string(type), "CCamera" + Model());
  ReportLog log;
  // The callback is registered before init so that the init-complete report reaches the log;
  // WaitFor then blocks until the log holds one report of that kind.
  ASSERT_EQ(CAM_RegisterCallbackEx(camera, &ReportLog::Callback, &log), 1);
  // Pair(camera).first streams the camera's error code into the failure message.
  ASSERT_EQ(CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(1)), 1) << Pair(camera).first;
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
  ASSERT_EQ(log.Of(kCAM_CALLBACK_INIT_COMPLETE)[0].error, kCAM_NO_ERROR);

  // Every live frame is written into this one buffer, so each check reads the latest frame.
  std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  ASSERT_EQ(CAM_LV_StartMovieEx(camera, 0, buffer.data()), 1) << Pair(camera).first;
  // Each pass waits for the n-th frame report, checks it, and re-arms the next frame with
  // ContinueMovie, except after the tenth, so exactly ten frames are requested before the stop.
  for (size_t n = 1; n <= 10; ++n) {
    ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_LV_FRAME, n)) << "frame " << n;
    const Report report = log.Of(kCAM_CALLBACK_LV_FRAME).back();
    ASSERT_EQ(report.error, kCAM_NO_ERROR) << "frame " << n;
    // EXPECT rather than ASSERT, so a mismatch in one frame still lets the remaining frames run.
    EXPECT_TRUE(IsPatternFrame(buffer)) << "frame " << n;
    if (n < 10) {
      ASSERT_EQ(CAM_LV_ContinueMovieEx(camera, 0, buffer.data()), 1);
    }
  }
  ASSERT_EQ(CAM_LV_StopMovieEx(camera, 1), 1);

  // Still rows hold 3 bytes per pixel, padded to a multiple of 4: 3 * 680 = 2040 is already
  // aligned; a width of 681 would give (2043 + 3) / 4 * 4 = 2044.
  const size_t pitch = static_cast<size_t>((3 * kWidth + 3) / 4 * 4);
  std::vector<unsigned char> still(pitch * kHeight, 0);
  ASSERT_EQ(CAM_SIA_CaptureEx(camera, 0, still.data()), 1) << Pair(camera).first;
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(log.Of(kCAM_CALLBACK_SIA_IMAGE)[0].error, kCAM_NO_ERROR);
  // Only the first and last rows are checked for a nonzero byte, which shows that the capture
  // reached both ends of the buffer.
  EXPECT_TRUE(std::any_of(still.begin(), still.begin() + pitch, [](unsigned char v) { return v != 0; }));
  EXPECT_TRUE(std::any_of(still.end() - pitch, still.end(), [](unsigned char v) { return v != 0; }));

  ASSERT_EQ(CAM_DeleteCameraEx(camera, 1), 1) << Pair(camera).first;
  // Deleting the camera must also clear the current camera.
  EXPECT_EQ(CurrentCamera(), nullptr);
}

// Runs the same test for three models; the name generator uses the model string itself, so each
// instance is named after its model.
INSTANTIATE_TEST_SUITE_P(Models, ModelBringupTest, ::testing::Values("ZQ10", "ZQ11", "ZQ12"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace zq::driver::bringup

namespace zq::driver::bringup {
namespace {

// ZQ12 only, created directly by name without enumerating first.
class ZQ12SimulatorTest : public SimulatorTest {
 protected:
  std::string Model() const override { return "ZQ12"; }
};

TEST_F(ZQ12SimulatorTest, LiveFramesCarryTheirRecordAndAPixelShiftStillIsCutFromLargerShots) {
  void* camera = CAM_CreateCameraEx("ZQ12:1", 1);
  ASSERT_NE(camera, nullptr);
  // The ZQ12 type is needed to reach LiveFrameInformation and the still transfer sizes.
  auto* zq = dynamic_cast<CCameraZQ12*>(static_cast<CCameraCore*>(camera));
  ASSERT_NE(zq, nullptr);
  ReportLog log;
  ASSERT_EQ(CAM_RegisterCallbackEx(camera, &ReportLog::Callback, &log), 1);
  ASSERT_EQ(CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(1)), 1) << Pair(camera).first;
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
  ASSERT_EQ(log.Of(kCAM_CALLBACK_INIT_COMPLETE)[0].error, kCAM_NO_ERROR);
  // Powered on already.
  EXPECT_EQ(CAM_SetPowerStateEx(camera, 1, kCAM_POWER_ON), 0);
  // The refused call leaves kCAM_ALREADY_POWER_STATE_SET as the camera's error.
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_ALREADY_POWER_STATE_SET));
  CAM_SIA_IMAGE_INFO still{};
  // Still image information is refused before any image exists.
  EXPECT_EQ(CAM_SIA_GetImageInformation(camera, 1, &still), 0);
  EXPECT_EQ(Pair(camera).first, kCAM_API_CALLED_IN_INVALID_STATE) << "no frame yet";

  std::vector<unsigned char> buffer(680 * 512 * 4, 0);
  ASSERT_EQ(CAM_LV_StartMovieEx(camera, 0, buffer.data()), 1) << Pair(camera).first;
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  const Report frame = log.Of(kCAM_CALLBACK_LV_FRAME)[0];
  ASSERT_EQ(CAM_LV_StopMovieEx(camera, 1), 1);
  EXPECT_EQ(frame.error, kCAM_NO_ERROR);
  // The frame report's value is the address of the camera's live frame record, which still holds
  // 680 x 512 after the stop.
  ASSERT_EQ(frame.value, reinterpret_cast<uintptr_t>(&zq->LiveFrameInformation()));
  const CAM_FRAME_INFO& record = zq->LiveFrameInformation().frame;
  EXPECT_EQ(record.width, 680);
  EXPECT_EQ(record.height, 512);
  CAM_IMAGE_INFO info{};
  // After a live frame, the image information shows live set to 1 with the delivered width, while
  // still information stays refused.
  ASSERT_EQ(CAM_GetImageInformation(camera, 1, &info), 1);
  EXPECT_EQ(info.live, 1);
  EXPECT_EQ(info.deliveredWidth, 680);
  EXPECT_EQ(CAM_SIA_GetImageInformation(camera, 1, &still), 0) << "a live frame is not a still";

  // 2040 x 1536: shots of 2070 x 1548, the delivered image cut from them.
  ASSERT_EQ(CAM_SIA_SetImageSizeEx(camera, 1, 2040, 1536), 1) << Pair(camera).first;
  int32_t width = 0, height = 0, fullWidth = 0, fullHeight = 0;
  ASSERT_EQ(CAM_SIA_GetCaptureImageSizeEx(camera, 1, &width, &height, &fullWidth, &fullHeight), 1);
  EXPECT_EQ(width, 2040);
  EXPECT_EQ(height, 1536);
  // 690 is a third of the 2070-wide shot, so three column blocks of 690 pixels each are shot
  // separately.
  EXPECT_EQ(zq->GetSIATransSizeXPixel(4), 690);
  EXPECT_EQ(zq->GetSIATransSizeY(4), 1548);
  // 3 * 2040 = 6120 is already a multiple of 4, so the pitch is 6120.
  const size_t pitch = static_cast<size_t>((3 * 2040 + 3) / 4 * 4);
  std::vector<unsigned char> image(pitch * 1536, 0);
  ASSERT_EQ(CAM_SIA_CaptureEx(camera, 0, image.data()), 1) << Pair(camera).first;
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(log.Of(kCAM_CALLBACK_SIA_IMAGE)[0].error, kCAM_NO_ERROR);
  // Every column block got its shot: the last column of each third of the image is filled.
  for (int32_t x : {0, 689, 1380, 2039}) {
    bool filled = false;
    // Samples every 97th row (y = 0, 97, ..., 1455, 16 rows) at the middle byte of the pixel,
    // stopping at the first nonzero value.
    for (int32_t y = 0; y < 1536 && !filled; y += 97) filled = image[static_cast<size_t>(y) * pitch + x * 3 + 1] != 0;
    EXPECT_TRUE(filled) << "column " << x;
  }
  // Once a still has been captured, its information is given: the delivered 2040 x 1536 with extra
  // set to 0.
  ASSERT_EQ(CAM_SIA_GetImageInformation(camera, 1, &still), 1) << Pair(camera).first;
  EXPECT_EQ(still.width, 2040u);
  EXPECT_EQ(still.height, 1536u);
  EXPECT_EQ(still.extra, 0u);
  ASSERT_EQ(CAM_DeleteCameraEx(camera, 1), 1) << Pair(camera).first;
}

}  // namespace
}  // namespace zq::driver::bringup
