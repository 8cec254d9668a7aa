// The ZQ40 on the simulated ZQ40BW head, through the function interface: enumeration, creation,
// initialisation (the DMA warm-up's live run before callback 0, then the defaults), grey live
// frames at both sizes, 8-bit and 16-bit stills, the temperatures and a light-path move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../bringup/BringupSupport.h"
#include "driver/CameraZQ40.h"

namespace zq::driver::zq40 {
namespace {

using bringup::Report;
using bringup::ReportLog;

// Fixture for one simulated ZQ40BW head. Each test calls Open itself before it uses camera_ or
// zq_, and TearDown copes with a camera that was never opened.
class ZQ40SimulatorTest : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    // The ini lists exactly one virtual camera, the simulator board with the ZQ40BW head.
    // EnumeratesAsZQ40BW therefore expects it as the first name, "ZQ40BW:1".
    WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ40BW\n");
  }
  void TearDown() override {
    // Stops a live run that a failed assertion left open, before the base tear-down runs. The null
    // checks skip this when Open never ran or when a test deleted the camera and cleared both
    // pointers.
    if (camera_ != nullptr && zq_ != nullptr && zq_->State() == kCamStateLiveView) CAM_LV_StopMovieEx(camera_, 1);
    SimulatorTest::TearDown();
  }
  void Open() {
    // Opens the camera by its enumerated name. A failing ASSERT here returns only from Open, not
    // from the calling test.
    camera_ = CAM_CreateCameraEx("ZQ40BW:1", 1);
    ASSERT_NE(camera_, nullptr);
    // The handle points at a CCameraCore. The dynamic_cast checks that the ZQ40 class was chosen
    // and gives direct access to State, GetTypeID and GetCameraType.
    zq_ = dynamic_cast<CCameraZQ40*>(static_cast<CCameraCore*>(camera_));
    ASSERT_NE(zq_, nullptr);
    // The callback must be registered before init, or the init-complete report would never reach
    // reports_.
    ASSERT_EQ(CAM_RegisterCallbackEx(camera_, &ReportLog::Callback, &reports_), 1);
    // Init is started asynchronously (argument 0), and its end is known only from the report
    // awaited below.
    ASSERT_EQ(CAM_InitCameraEx(camera_, 0, reinterpret_cast<void*>(1)), 1) << Pair(camera_).first;
    // By the first init-complete report the warm-up and the defaults must both be done, because
    // the state is required to be idle right after it.
    ASSERT_TRUE(reports_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(reports_.Of(kCAM_CALLBACK_INIT_COMPLETE)[0].error, kCAM_NO_ERROR);
    ASSERT_EQ(zq_->State(), kCamStateIdle);
  }
  // Ten frames of width x height, each handed back after its report; returns the last.
  std::vector<unsigned char> LiveFrames(int32_t width, int32_t height) {
    // Four bytes a pixel. The 0xAB fill marks bytes the driver never wrote, so the caller can
    // check full coverage.
    std::vector<unsigned char> buffer(static_cast<size_t>(width) * height * 4, 0xAB);
    // The later waits count from the reports already received, so this can run twice in one test.
    // The second size waits for reports 11 to 20.
    const size_t before = reports_.Count(kCAM_CALLBACK_LV_FRAME);
    EXPECT_EQ(CAM_LV_StartMovieEx(camera_, 0, buffer.data()), 1) << Pair(camera_).first;
    // Frame n waits for before+n reports. Frames 1 to 9 are each followed by ContinueMovieEx, and
    // the tenth is left in the buffer without a continue.
    for (size_t n = 1; n <= 10; ++n) {
      EXPECT_TRUE(reports_.WaitFor(kCAM_CALLBACK_LV_FRAME, before + n)) << "frame " << n;
      EXPECT_EQ(reports_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_NO_ERROR);
      if (n < 10) {
        EXPECT_EQ(CAM_LV_ContinueMovieEx(camera_, 0, buffer.data()), 1);
      }
    }
    // The stop is synchronous (argument 1), so the returned buffer holds the tenth frame and
    // TearDown finds the camera out of live view.
    EXPECT_EQ(CAM_LV_StopMovieEx(camera_, 1), 1);
    return buffer;
  }

  void* camera_ = nullptr;
  CCameraZQ40* zq_ = nullptr;
  ReportLog reports_;
};

TEST_F(ZQ40SimulatorTest, EnumeratesAsZQ40BW) {
  // Two zeroed 33-byte buffers, matching the 33 passed as each name's size.
  std::vector<std::vector<char>> storage(2, std::vector<char>(33, 0));
  char* names[2] = {storage[0].data(), storage[1].data()};
  // At least one camera must be found, and only the first name is checked.
  EXPECT_GE(CAM_EnumCameraEx(1, names, 2, 33), 1);
  EXPECT_STREQ(names[0], "ZQ40BW:1");
}

TEST_F(ZQ40SimulatorTest, InitialisesWithTheWarmUpFirstAndTheDefaultsAfter) {
  Open();
  char text[32] = {};
  ASSERT_EQ(zq_->GetTypeID(text, sizeof(text)), 1);
  EXPECT_STREQ(text, "CCameraZQ40");
  EXPECT_EQ(zq_->GetCameraType(), kCamTypeZQ40);
  // The warm-up's live run came and went before callback 0: no live frame was reported, and the
  // camera is idle with the defaults' values.
  EXPECT_EQ(reports_.Count(kCAM_CALLBACK_LV_FRAME), 0u);
  // Each read below is synchronous (argument 1) and is compared with the value the defaults set
  // after the warm-up.
  tagCAM_IP_COLOR_MODE color{};
  ASSERT_EQ(CAM_IP_GetColorEx(camera_, 1, &color), 1);
  EXPECT_EQ(color, 1);
  tagCAM_IP_NOISE_REDUCTION reduction{};
  ASSERT_EQ(CAM_IP_GetNoiseReductionModeEx(camera_, 1, &reduction), 1);
  EXPECT_EQ(reduction, 0);
  int32_t times = 0;
  ASSERT_EQ(CAM_IP_GetDarkImageTimesEx(camera_, 1, &times), 1);
  EXPECT_EQ(times, 1);
  int32_t shift = 0;
  ASSERT_EQ(CAM_SIA_GetShiftBitsFor16Ex(camera_, 1, &shift), 1);
  EXPECT_EQ(shift, 4);
  tagCAM_EXP_GAINED_EXPOSURE_MODE gained{};
  ASSERT_EQ(CAM_EXP_GetGainedExposureModeEx(camera_, 1, &gained), 1);
  EXPECT_EQ(gained, 0) << "the defaults run after the warm-up's gained mode 1";
  tagCAM_LIGHTPATH_SHUTTER_STATE light{};
  ASSERT_EQ(CAM_GetLightPathShutterStateEx(camera_, 1, &light), 1);
  EXPECT_EQ(light, 0);
  // Deleting explicitly and clearing both pointers keeps TearDown from calling State on a deleted
  // camera.
  ASSERT_EQ(CAM_DeleteCameraEx(camera_, 1), 1);
  camera_ = nullptr;
  zq_ = nullptr;
}

TEST_F(ZQ40SimulatorTest, GreyLiveFramesAtBothSizes) {
  Open();
  // The same open camera runs both sizes in turn. Live-frame reports pile up across the two, and
  // LiveFrames' starting count covers that.
  for (const auto& [width, height] : {std::pair{680, 512}, std::pair{1360, 1024}}) {
    ASSERT_EQ(CAM_LV_SetImageSizeEx(camera_, 1, width, height), 1) << width;
    const std::vector<unsigned char> frame = LiveFrames(width, height);
    // Every pixel was written (the buffer started as 0xAB) and is grey: three equal samples and
    // the fourth 0; the picture is not flat. (The head's effect stage changes the simulator's
    // pattern values, so the test checks their form rather than each value.)
    size_t distinct = 0;
    // distinct counts the changes between neighbouring grey values, starting from the first pixel.
    // For example, values 5,5,7,7,5 give 2.
    uint8_t last = frame[0];
    for (size_t i = 0; i < frame.size(); i += 4) {
      ASSERT_EQ(frame[i], frame[i + 1]) << width << ": pixel " << i / 4;
      ASSERT_EQ(frame[i], frame[i + 2]) << width << ": pixel " << i / 4;
      ASSERT_EQ(frame[i + 3], 0) << width << ": pixel " << i / 4;
      if (frame[i] != last) ++distinct, last = frame[i];
    }
    // A flat frame gives 0 changes. The pattern must change more often than once per pixel of one
    // row's width.
    EXPECT_GT(distinct, static_cast<size_t>(width)) << "the simulator's pattern, not a flat frame";
  }
}

TEST_F(ZQ40SimulatorTest, EightAndSixteenBitStills) {
  Open();
  // 8-bit grey, one byte a pixel.
  std::vector<unsigned char> grey(680 * 512 + 64, 0);
  // The capture is asynchronous, and only the still-image report shows it has finished.
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, grey.data()), 1) << Pair(camera_).first;
  ASSERT_TRUE(reports_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(reports_.Of(kCAM_CALLBACK_SIA_IMAGE)[0].error, kCAM_NO_ERROR);
  // This checks the first row, and the next line checks row 511. A non-zero value in each shows
  // the capture filled all 512 rows.
  EXPECT_TRUE(std::any_of(grey.begin(), grey.begin() + 680, [](unsigned char v) { return v != 0; }));
  EXPECT_TRUE(std::any_of(grey.begin() + 680 * 511, grey.begin() + 680 * 512, [](unsigned char v) { return v != 0; }));
  EXPECT_TRUE(std::all_of(grey.begin() + 680 * 512, grey.end(), [](unsigned char v) { return v == 0; }))
      << "nothing past the image";
  int32_t percent = 0, done = 0, total = 0;
  // Read after the completion report, the progress is 100. The done and total counts are not
  // checked.
  ASSERT_EQ(CAM_SIA_GetCaptureProgressEx(camera_, 1, &percent, &done, &total), 1);
  EXPECT_EQ(percent, 100);

  // 16-bit grey: samples of at most 12 bits shifted by the default 4.
  ASSERT_EQ(CAM_SIA_SetBytesAChannelEx(camera_, 1, 2), 1);
  std::vector<uint16_t> wide(680 * 512 + 32, 0);
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, wide.data()), 1) << Pair(camera_).first;
  ASSERT_TRUE(reports_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 2));
  EXPECT_EQ(reports_.Of(kCAM_CALLBACK_SIA_IMAGE)[1].error, kCAM_NO_ERROR);
  EXPECT_TRUE(std::any_of(wide.begin(), wide.begin() + 680 * 512, [](uint16_t v) { return v != 0; }));
  // With the default shift of 4, the low four bits of every sample are zero. For example, the
  // 12-bit value 0x0ABC becomes 0xABC0.
  EXPECT_TRUE(std::all_of(wide.begin(), wide.begin() + 680 * 512, [](uint16_t v) { return (v & 0x000F) == 0; }));
  EXPECT_TRUE(std::all_of(wide.begin() + 680 * 512, wide.end(), [](uint16_t v) { return v == 0; }));
}

TEST_F(ZQ40SimulatorTest, ColourModeTwoCapturesFullSizeAndScalesDown) {
  Open();
  // In colour mode 2 the still still fills exactly the 680x512 one-byte layout. Row 511 is written
  // and the tail stays zero, so the result comes out at that size.
  ASSERT_EQ(CAM_IP_SetColorEx(camera_, 1, static_cast<tagCAM_IP_COLOR_MODE>(2)), 1) << Pair(camera_).first;
  std::vector<unsigned char> grey(680 * 512 + 64, 0);
  ASSERT_EQ(CAM_SIA_CaptureEx(camera_, 0, grey.data()), 1) << Pair(camera_).first;
  ASSERT_TRUE(reports_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(reports_.Of(kCAM_CALLBACK_SIA_IMAGE)[0].error, kCAM_NO_ERROR);
  EXPECT_TRUE(std::any_of(grey.begin() + 680 * 511, grey.begin() + 680 * 512, [](unsigned char v) { return v != 0; }));
  EXPECT_TRUE(std::all_of(grey.begin() + 680 * 512, grey.end(), [](unsigned char v) { return v == 0; }));
}

TEST_F(ZQ40SimulatorTest, TemperaturesAndALightPathMove) {
  Open();
  // The target temperature is set and read back synchronously and must come back unchanged.
  ASSERT_EQ(CAM_SetCCDTargetTemperatureEx(camera_, 1, -10), 1) << Pair(camera_).first;
  int32_t target = 0;
  ASSERT_EQ(CAM_GetCCDTargetTemperatureEx(camera_, 1, &target), 1);
  EXPECT_EQ(target, -10);
  double ccd = 0.0;
  // Only the success of reading temperature type 4 is checked, not its value.
  EXPECT_EQ(CAM_GetTemperatureEx(camera_, 1, static_cast<tagCAM_TEMPERATURE_TYPE_EX>(4), &ccd), 1);

  uint32_t before = 0;
  ASSERT_EQ(CAM_GetLightPathShutterCounterEx(camera_, 1, &before), 1);
  // The shutter move is asynchronous (argument 0). Completion is the light-path report, after
  // which state 2 is read back synchronously.
  ASSERT_EQ(CAM_SetLightPathShutterStateEx(camera_, 0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(2)), 1)
      << Pair(camera_).first;
  ASSERT_TRUE(reports_.WaitFor(kCAM_CALLBACK_LIGHTPATH_SHUTTER, 1));
  EXPECT_EQ(reports_.Of(kCAM_CALLBACK_LIGHTPATH_SHUTTER)[0].error, kCAM_NO_ERROR);
  tagCAM_LIGHTPATH_SHUTTER_STATE state{};
  ASSERT_EQ(CAM_GetLightPathShutterStateEx(camera_, 1, &state), 1);
  EXPECT_EQ(state, 2);
}

}  // namespace
}  // namespace zq::driver::zq40
