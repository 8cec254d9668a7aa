// A ZQ13 on the board simulator with its CIF3 extension, through the function interface: created
// as "ZQ13:1", initialised with its defaults, ten live frames of the simulator's pattern, an ROI
// read as a line window, and raw live frames of 14-bit samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "../services/RecordingTestSupport.h"
#include "Cif3LiveSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "driver/CamApi.h"
#include "driver/CamError.h"
#include "parts/ROIController.h"
#include "services/ModuleLoader.h"

namespace zq::driver::cif3test {
namespace {

using bringup::ReportLog;

class ZQ13SimulatorTest : public SimulatorCameraTest<CCameraZQ13> {
 protected:
  std::string Model() const override { return "ZQ13"; }
  // Runs frames live frames into dest, answering each callback 2 with a continue.
  void RunFrames(std::vector<uint8_t>& dest, int frames) {
    const size_t before = log_.Count(kCAM_CALLBACK_LV_FRAME);
    ASSERT_EQ(CAM_LV_StartMovieEx(handle_, 0, dest.data()), 1) << Error();
    for (int i = 1; i <= frames; ++i) {
      ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, before + static_cast<size_t>(i))) << i;
      ASSERT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_NO_ERROR) << i;
      if (i < frames) {
        ASSERT_EQ(CAM_LV_ContinueMovieEx(handle_, 0, dest.data()), 1) << Error();
      }
    }
    ASSERT_EQ(CAM_LV_StopMovieEx(handle_, 1), 1) << Error();
  }
};

TEST_F(ZQ13SimulatorTest, DefaultsAfterInitialisation) {
  Init(1);
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(CAM_LV_GetImageSizeEx(handle_, 1, &width, &height), 1);
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 1200);
  EXPECT_EQ(camera_->GetLVImageSizeID(width, height), 5);
  int32_t bits = 0;
  ASSERT_EQ(CAM_SIA_GetShiftBitsFor16Ex(handle_, 1, &bits), 1);
  EXPECT_EQ(bits, 4);
  // The defaults ask for a target of 87, but the automatic target is on: exposure mode 1 takes
  // its own, 84.
  int automatic = 0;
  ASSERT_EQ(CAM_AE_GetAutoAETargetValueMode(handle_, 1, &automatic), 1);
  EXPECT_EQ(automatic, 1);
  uint32_t target = 0;
  ASSERT_EQ(CAM_AE_GetTargetValueEx(handle_, 1, &target), 1);
  EXPECT_EQ(target, 84u);
  int32_t iso = 0;
  ASSERT_EQ(CAM_EXP_GetIsoEx(handle_, 1, &iso), 1);
  EXPECT_EQ(iso, 200);
  tagCAM_WB_MODE wb{};
  ASSERT_EQ(CAM_WB_GetModeEx(handle_, 1, &wb), 1);
  EXPECT_EQ(wb, 2);
}

TEST_F(ZQ13SimulatorTest, LiveFramesAndAnROIWindow) {
  Init(0);
  std::vector<uint8_t> dest(1600u * 1200u * 4u, 0);
  RunFrames(dest, 10);
  // The simulator's pattern: not one flat value.
  EXPECT_NE(std::count(dest.begin(), dest.end(), dest[0]), static_cast<long>(dest.size()));
  const tagCAM_RECTANGLE_EX roi{0, 100, 1599, 299};
  ASSERT_EQ(CAM_LV_SetROI(handle_, 1, &roi), 1) << Error();
  const auto* controller = camera_->ROIController();
  ASSERT_NE(controller, nullptr);
  int32_t first = 0;
  int32_t count = 0;
  controller->LineWindow(&first, &count);
  EXPECT_EQ(first, 96);
  EXPECT_EQ(count, 256);
  std::vector<uint8_t> part(1600u * 200u * 4u + 64, 0xA7);
  RunFrames(part, 3);
  EXPECT_EQ(camera_->LVDestWidth(), 1600);
  EXPECT_EQ(camera_->LVDestHeight(), 200);
  EXPECT_EQ(camera_->GetLvTransSizeY(camera_->LVImageType()), 256);
  for (size_t i = part.size() - 64; i < part.size(); ++i) ASSERT_EQ(part[i], 0xA7) << i;
}

TEST_F(ZQ13SimulatorTest, RawLiveFramesCarryFourteenBitSamples) {
  Init(0);
  ASSERT_EQ(CAM_LV_SetCCDImageTypeEx(handle_, 1, static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(1)), 1) << Error();
  constexpr size_t kSamples = 1688u * 1248u;
  std::vector<uint8_t> dest(kSamples * 2 + 64, 0xA7);
  RunFrames(dest, 3);
  EXPECT_EQ(camera_->LVImageType(), 31);
  const auto* samples = reinterpret_cast<const uint16_t*>(dest.data());
  uint16_t highest = 0;
  for (size_t i = 0; i < kSamples; ++i) highest = std::max(highest, samples[i]);
  EXPECT_LT(highest, 1u << 14);
  EXPECT_GT(highest, 255u);
  for (size_t i = kSamples * 2; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xA7) << i;
  // Every frame's block was parsed (its trailer lies right behind the samples); one that could
  // not be would have come as a failed frame.
  EXPECT_EQ(camera_->FrameRecord().width, 1688);
}

TEST_F(ZQ13SimulatorTest, ARecordingReadsBack) {
  Init(0);
  std::string path = dir_.File("zq13.avi");
  constexpr uint32_t kChannel = 1;
  ASSERT_EQ(CAM_REC_StartRecordEx(handle_, 0, kChannel, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0,
                                  path.data(), static_cast<tagCAM_REC_FORMAT>(0), nullptr),
            1)
      << Error();
  constexpr size_t kFrames = 5;
  for (size_t n = 1; n <= kFrames; ++n) {
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_REC_FRAME, n)) << n;
    if (n < kFrames) {
      ASSERT_EQ(CAM_REC_ContinueRecordEx(handle_, 0, nullptr), 1) << Error();
    }
  }
  ASSERT_EQ(CAM_REC_StopRecordEx(handle_, 0, kChannel, 0), 1) << Error();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_REC_FINISHED, 1));
  // The recorded frames carry the model's recording record.
  EXPECT_EQ(camera_->RecordingRecord().width, 1600);
  int status = 0;
  zq::test::RunCapture("command -v ffprobe >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "ffprobe not installed";
  const auto video = zq::test::ProbeVideo(path);
  EXPECT_EQ(video.count("width") ? video.at("width") : "", "1600");
  EXPECT_EQ(video.count("height") ? video.at("height") : "", "1200");
  ASSERT_TRUE(video.count("nb_read_frames"));
  EXPECT_GE(std::stoi(video.at("nb_read_frames")), static_cast<int>(kFrames) - 1);
}

}  // namespace
}  // namespace zq::driver::cif3test

namespace zq::driver::cif3test {
namespace {

// Stills on the extended simulator: the camera-developed 8-bit still, the 16-bit still developed
// by the modules and the four-shot pixel-shift still combined and developed once, each reported
// by one callback 3 (0, 0) and back in state 4 with progress 100.
TEST_F(ZQ13SimulatorTest, StillsEndToEnd) {
  struct Case {
    const char* name;
    int32_t bytes;
    int32_t shift;
  };
  const Case cases[] = {{"8-bit", 1, 0}, {"16-bit developed", 2, 0}, {"four shots", 1, 2}};
  Init(1);
  std::vector<uint8_t> capture(static_cast<size_t>(CCameraZQ13::kFullWidth) * CCameraZQ13::kFullHeight * 6);
  size_t reports = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CAM_SIA_SetBytesAChannelEx(handle_, 1, c.bytes), 1) << Error();
    ASSERT_EQ(CAM_SIA_SetImageSizeAndMode(handle_, 1, CCameraZQ13::kFullWidth, CCameraZQ13::kFullHeight,
                                          static_cast<tagCAM_SIA_SHIFT_MODE>(c.shift)),
              1)
        << Error();
    std::fill(capture.begin(), capture.end(), 0);
    ASSERT_EQ(CAM_SIA_CaptureEx(handle_, 0, capture.data()), 1) << Error();
    int32_t percent = 0;
    int32_t captured = 0;
    int32_t times = 0;
    ASSERT_EQ(CAM_SIA_GetCaptureProgressEx(handle_, 1, &percent, &captured, &times), 1) << Error();
    EXPECT_LE(percent, 100);
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, ++reports))
        << "phase phase " << camera_->SIAPhase() << " state " << camera_->State() << " shots "
        << camera_->SIAShiftShots() << " error " << Error();
    const bringup::Report report = log_.Of(kCAM_CALLBACK_SIA_IMAGE).back();
    EXPECT_EQ(report.value, 0u);
    ASSERT_EQ(report.error, kCAM_NO_ERROR);
    EXPECT_EQ(camera_->State(), kCamStateIdle);
    ASSERT_EQ(CAM_SIA_GetCaptureProgressEx(handle_, 1, &percent, &captured, &times), 1) << Error();
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(captured, 1);
    const size_t bytes =
        static_cast<size_t>(CCameraZQ13::kFullWidth) * CCameraZQ13::kFullHeight * 3 * static_cast<size_t>(c.bytes);
    EXPECT_TRUE(std::any_of(capture.begin(), capture.begin() + static_cast<std::ptrdiff_t>(bytes),
                            [](uint8_t b) { return b != 0; }));
    CAM_SIA_IMAGE_INFO info{};
    ASSERT_EQ(CAM_SIA_GetImageInformation(handle_, 1, &info), 1) << Error();
    EXPECT_EQ(info.bytesAChannel, static_cast<uint32_t>(c.bytes));
  }
}

}  // namespace
}  // namespace zq::driver::cif3test
