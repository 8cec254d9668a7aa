// Still capture of the ZQ10 on the board simulator, through the function interface: the head's
// exposure notification, the transfer into the DMA buffer, message 1224 and callback 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "StillSupport.h"

namespace zq::driver::still {
namespace {

class StillSimulatorTest : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    camera_ = CAM_CreateCameraEx("ZQ10:1", 1);
    ASSERT_NE(camera_, nullptr);
    // The handle is a void*, so it is cast to CCameraCore* before the dynamic_cast; a handle that
    // is not a ZQ10 gives null and stops the test here.
    zq_ = dynamic_cast<CCameraZQ10*>(static_cast<CCameraCore*>(camera_));
    ASSERT_NE(zq_, nullptr);
    // The callback is registered before initialisation so that the INIT_COMPLETE report, delivered
    // on another thread, reaches reports_ and can be awaited.
    ASSERT_EQ(CAM_RegisterCallbackEx(camera_, &StillReports::Callback, &reports_), 1);
    ASSERT_EQ(CAM_InitCameraEx(camera_, 0, reinterpret_cast<void*>(1)), 1);
    // Initialisation finishes asynchronously; waiting for its report before checking the state
    // keeps each test from starting while the camera is still busy.
    ASSERT_TRUE(reports_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(zq_->State(), kCamStateIdle);
  }

  // camera_ is the handle the CAM_ functions take; zq_ is the same object seen as CCameraZQ10,
  // used only to read State and SIAPhase.
  void* camera_ = nullptr;
  CCameraZQ10* zq_ = nullptr;
  StillReports reports_;
};

TEST_F(StillSimulatorTest, CapturesAnImageAndReportsItOnTheDeliveryThread) {
  // Pitch (3 * 680 + 3) / 4 * 4 = 2040 bytes, times 512 rows = 1,044,480 bytes; zero filled, so
  // any nonzero byte was written by the capture.
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512), 0);
  // On failure the first member of Pair(camera_) is printed next to the result.
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, buffer.data()), 1) << Pair(camera_).first;
  // WaitFor counts reports of this id cumulatively, so 1 means the first still report has arrived.
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  const Report report = reports_.Of(kStill)[0];
  EXPECT_EQ(report.error, kCAM_NO_ERROR);
  // An ordinary capture reports value 0; the pre-capture image of the last test reports 1.
  EXPECT_EQ(report.value, 0u);
  // The report comes on the delivery thread, never on the thread that called the capture.
  EXPECT_NE(report.thread, std::this_thread::get_id());
  EXPECT_EQ(zq_->State(), kCamStateIdle);
  // Phase 1 is the phase a capture returns to when it ends.
  EXPECT_EQ(zq_->SIAPhase(), 1);
  // The simulator's still pattern reached the buffer, top to bottom.
  const size_t pitch = Rgb24Pitch(680);
  // One nonzero byte in the first row and one in the last (2040 bytes each) show the transfer
  // covered the buffer from top to bottom.
  EXPECT_TRUE(std::any_of(buffer.begin(), buffer.begin() + pitch, [](unsigned char v) { return v != 0; }));
  EXPECT_TRUE(std::any_of(buffer.end() - pitch, buffer.end(), [](unsigned char v) { return v != 0; }));
  int32_t percent = 0, done = 0, total = 0;
  // The first argument 1 is the synchronized call mode; 0 is refused with
  // kCAM_WRONG_SYNCHRONIZED_MODE.
  ASSERT_EQ(CAM_SIA_GetCaptureProgressEx(camera_, 1, &percent, &done, &total), 1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(total, 1);
  // A second capture runs the same way.
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, buffer.data()), 1);
  // The count is cumulative, so 2 waits for the second capture's report.
  ASSERT_TRUE(reports_.WaitFor(kStill, 2));
  EXPECT_EQ(reports_.Of(kStill)[1].error, kCAM_NO_ERROR);
}

TEST_F(StillSimulatorTest, AccumulatedCaptureReportsOnceAfterTheLastShot) {
  // Accumulate mode 2 with 3 times takes three shots but reports once, after the third; progress
  // then reads 3 of 3.
  ASSERT_EQ(CAM_SIA_SetAccumulateModeEx(camera_, 1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(2)), 1);
  ASSERT_EQ(CAM_SIA_SetAccumulateTimesEx(camera_, 1, 3), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512), 0);
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, buffer.data()), 1);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
  int32_t percent = 0, done = 0, total = 0;
  ASSERT_EQ(CAM_SIA_GetCaptureProgressEx(camera_, 1, &percent, &done, &total), 1);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(total, 3);
  // The marker is queued behind any pending report, so once it arrives a second still report would
  // already be in the log; the size check then proves there was only one.
  ASSERT_EQ(zq_->ReserveReport(kMarker, 1, 0), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kMarker, 1));
  EXPECT_EQ(reports_.Of(kStill).size(), 1u);
}

TEST_F(StillSimulatorTest, StopDuringTheExposureEndsTheCaptureWithoutAReport) {
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512), 0);
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, buffer.data()), 1);
  // Stop right after CaptureEx, while the exposure runs; the camera is idle as soon as the call
  // returns.
  ASSERT_EQ(CAM_SIA_StopEx(camera_, 1), 1);
  EXPECT_EQ(zq_->State(), kCamStateIdle);
  ASSERT_EQ(zq_->ReserveReport(kMarker, 1, 0), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kMarker, 1));
  // Reports up to the marker are all delivered, so an empty still list shows the stopped capture
  // queued none.
  EXPECT_TRUE(reports_.Of(kStill).empty());
  // The camera captures again afterwards.
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, buffer.data()), 1);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
}

// 340 x 256 without binning: the head sends 680 x 512, the camera resamples it into a buffer of
// exactly 340 x 256 (a write past it is caught).
TEST_F(StillSimulatorTest, SmallImageWithoutBinningFillsItsOwnSize) {
  // Pitch (3 * 340 + 3) / 4 * 4 = 1020, times 256 = 261,120 bytes, so the buffer is exactly one
  // 340 x 256 image and the last row must be filled.
  ASSERT_EQ(CAM_SIA_SetImageSizeEx(camera_, 1, 340, 256), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(340, 256), 0);
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, buffer.data()), 1);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
  const size_t pitch = Rgb24Pitch(340);
  EXPECT_TRUE(std::any_of(buffer.end() - pitch, buffer.end(), [](unsigned char v) { return v != 0; }));
}

// Pre-capture on the simulator: the 1360 x 1024 image (value 1), then after ContinueSIACapture
// the 2040 x 1536 pixel-shift image in three parts (value 0).
TEST_F(StillSimulatorTest, PreCaptureThenContinueDeliversBothImages) {
  // The size is set before pre-capture mode 1; the pre-capture buffer is 1360 x 1024 (pitch 4080)
  // and the main buffer 2040 x 1536 (pitch 6120).
  ASSERT_EQ(CAM_SIA_SetImageSizeEx(camera_, 1, 2040, 1536), 1);
  ASSERT_EQ(CAM_SIA_SetPreCaptureModeEx(camera_, 1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(1)), 1);
  std::vector<unsigned char> preCapture(Rgb24Bytes(1360, 1024), 0);
  std::vector<unsigned char> main(Rgb24Bytes(2040, 1536), 0);
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, preCapture.data()), 1);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].value, 1u);
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
  // The continue call takes the main buffer; its report is the second still report, with value 0.
  ASSERT_EQ(CAM_SIA_ContinueCaptureEx(camera_, 0, main.data()), 1) << Pair(camera_).first;
  ASSERT_TRUE(reports_.WaitFor(kStill, 2));
  EXPECT_EQ(reports_.Of(kStill)[1].value, 0u);
  EXPECT_EQ(reports_.Of(kStill)[1].error, kCAM_NO_ERROR);
  EXPECT_EQ(zq_->State(), kCamStateIdle);
  const size_t pitch = Rgb24Pitch(2040);
  EXPECT_TRUE(std::any_of(main.end() - pitch, main.end(), [](unsigned char v) { return v != 0; }));
}

}  // namespace
}  // namespace zq::driver::still
