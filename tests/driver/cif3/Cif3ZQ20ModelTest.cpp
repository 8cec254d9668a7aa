// The ZQ20 model: its class name, image-type geometry, the initialisation status of the active
// sensor and the rectangle test the channels pull part regions into a ROI with; on a scripted
// head: the sensor switch (polls on a running manual clock), temperatures of each sensor, the
// software trigger and its armed capture, the defaults of both channels and the live transfer
// lines of a ROI.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Cif3ZQ20Support.h"
#include "driver/ErrorConverterZQ.h"
#include "parts/ExposureControllerZQ20.h"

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


constexpr auto kColour = static_cast<tagCAM_IP_COLOR_MODE>(0);
constexpr auto kMono = static_cast<tagCAM_IP_COLOR_MODE>(1);

class ZQ20SwitchTest : public ZQ20ModelTest {
 protected:
  void SetPollMs(int ms) {
    WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ10\n[DEBUG]\nWaitTimeForCCDChange=" +
             std::to_string(ms) + "\n");
  }
  size_t Sent(int32_t id) {
    const std::vector<int32_t> sent = board_->Instructions();
    return static_cast<size_t>(std::count(sent.begin(), sent.end(), id));
  }
  // The manual shutter time of the active sensor, straight on its exposure controller.
  void SetManualShutter(uint32_t numerator, uint32_t denominator) {
    tagCAM_RATIONAL speed{numerator, denominator};
    CExposureControllerZQ20* exposure = camera_->ActiveChannel()->ExposureController();
    ASSERT_EQ(exposure->SetMode(1, static_cast<tagCAM_EXP_MODE>(0)), 1);
    ASSERT_EQ(exposure->SetManualShutterSpeed(1, &speed), 1);
  }
  RunningClock clock_;
};

TEST_F(ZQ20SwitchTest, TheActiveSensorAnswersAtOnce) {
  const size_t before = board_->Instructions().size();
  EXPECT_EQ(camera_->SetIPColor(1, kColour), 1);
  EXPECT_EQ(board_->Instructions().size(), before);
  EXPECT_EQ(camera_->ColorMode(), 0);
  EXPECT_EQ(camera_->SetIPColor(0, kMono), 0);
  EXPECT_EQ(Pair().first, kCAM_WRONG_SYNCHRONIZED_MODE);
  EXPECT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(2)), 0);
  EXPECT_EQ(Pair().first, kCAM_IP_INVALID_COLOR_MODE);
}

TEST_F(ZQ20SwitchTest, APendingHeadErrorIsConverted) {
  SetPollMs(10);
  board_->switchAnswers = false;
  board_->cameraError = 0x0010;
  CErrorConverterZQ converter(nullptr);
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  converter.ConvertCameraError(0x0010, &error, &detail);
  ASSERT_NE(error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->SetIPColor(1, kMono), 0);
  EXPECT_EQ(Pair(), std::make_pair(static_cast<int>(error), static_cast<int>(detail)));
  EXPECT_EQ(camera_->State(), kCamStatePoweredOn);
}

TEST_F(ZQ20SwitchTest, ARefusedSwitchInstructionLeavesTheStateAsItWas) {
  board_->instructionResults[E_INSID_INIT_CAMERA_MONO] = VREL_FAILED;
  EXPECT_EQ(camera_->SetIPColor(1, kMono), 0);
  EXPECT_NE(Pair().first, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->ColorMode(), 0);
  EXPECT_FALSE(camera_->SensorSwitching());
}

TEST_F(ZQ20SwitchTest, TheTriggerArmsOnTheMonochromeSensorAndPausesForTheColourOne) {
  SetManualShutter(1, 10000);
  ASSERT_EQ(camera_->StartSWTrigger(1), 1) << Pair().first;  // colour active: only the request
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_TRUE(camera_->SWTriggerRequested());
  EXPECT_EQ(Sent(kInsZQ20SWTriggerArm), 0u);
  ASSERT_EQ(camera_->SetIPColor(1, kMono), 1) << Pair().first;
  SetManualShutter(1, 10000);
  ASSERT_EQ(camera_->RestartSWTrigger(), 1);
  EXPECT_EQ(camera_->State(), kCamStateSWTriggerArmed);
  EXPECT_GE(Sent(kInsZQ20SWTriggerArm), 1u);
  // Back to colour: paused (instruction 63, state 4), the request kept.
  ASSERT_EQ(camera_->SetIPColor(1, kColour), 1) << Pair().first;
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_TRUE(camera_->SWTriggerRequested());
  EXPECT_GE(Sent(kInsZQ20SWTriggerStop), 1u);
  // A user stop of a trigger that is not armed only clears the request.
  const size_t stops = Sent(kInsZQ20SWTriggerStop);
  ASSERT_EQ(camera_->StopSWTrigger(1, 0), 1);
  EXPECT_FALSE(camera_->SWTriggerRequested());
  EXPECT_EQ(Sent(kInsZQ20SWTriggerStop), stops);
}

TEST_F(ZQ20SwitchTest, TheTriggerRefusesAShutterOfOneTwentyThousandth) {
  ASSERT_EQ(camera_->SetIPColor(1, kMono), 1) << Pair().first;
  SetManualShutter(1, 20000);
  EXPECT_EQ(camera_->StartSWTrigger(1), 0);
  EXPECT_EQ(Pair().first, 189);
  EXPECT_FALSE(camera_->SWTriggerRequested());
  SetManualShutter(1, 10000);
  ASSERT_EQ(camera_->StartSWTrigger(1), 1) << Pair().first;
  EXPECT_EQ(camera_->State(), kCamStateSWTriggerArmed);
}

TEST_F(ZQ20ModelTest, TheDefaultsOfBothChannelsLeaveTheNoErrorPair) {
  camera_->SetErrors(kCAM_API_INVALID_PARAM, 5);
  // The automatic target would choose the value itself.
  for (int32_t key : {0, 1}) Channel(key)->ExposureController()->SetAutoAETargetValueMode(0);
  InitDefaults();
  EXPECT_EQ(Pair(), std::make_pair(0, 1000));
  // Each sensor keeps its own target.
  for (const auto& [key, expected] : {std::pair<int32_t, uint32_t>{0, 87}, {1, 160}}) {
    ASSERT_NE(Channel(key), nullptr);
    uint32_t target = 0;
    ASSERT_EQ(Channel(key)->ExposureController()->GetTargetValue(1, &target), 1);
    EXPECT_EQ(target, expected) << key;
  }
}

}  // namespace
}  // namespace zq::driver::cif3test
