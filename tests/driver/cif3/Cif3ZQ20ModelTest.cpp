// The ZQ20 model: its class name, image-type geometry, the initialisation status of the active
// sensor and the rectangle test the channels pull part regions into a ROI with; on a scripted
// head: the sensor switch (polls on a running manual clock; its time-out on a manual clock the
// test advances), temperatures of each sensor, the software trigger, its armed capture and
// deletion while armed, the defaults of both channels, the live transfer lines of a ROI and the
// live and recording descriptors, the time-out of both channels' balancers; on the board
// simulator: both switches.
//
// Threads: the test's thread; the time-out test switches on a thread of its own while the test's
// thread advances the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Cif3ZQ20Support.h"
#include "driver/ErrorConverterZQ.h"
#include "parts/ExposureControllerZQ20.h"
#include "parts/BlackBalancer.h"
#include "parts/ImageProcessor.h"
#include "parts/WhiteBalancer.h"
#include "platform/Clock.h"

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
  const Case cases[] = {{0, 340, 256, 1},   {6, 340, 256, 1},   {1, 680, 512, 1},   {7, 680, 512, 1},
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
      {{10, 10, 20, 20}, {0, 0, 100, 100}, 0},      // within
      {{0, 0, 100, 100}, {0, 0, 100, 100}, 0},      // the same
      {{90, 90, 120, 120}, {0, 0, 100, 100}, 1},    // overlapping
      {{200, 200, 300, 300}, {0, 0, 100, 100}, 1},  // apart
      {{100, 0, 150, 50}, {0, 0, 100, 100}, 1},     // touching the right edge only
      {{5, 5, 5, 5}, {0, 0, 100, 100}, 1},          // empty: nothing in common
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

// The scripted head on the process clock as it is.
class ZQ20HeadTest : public ZQ20ModelTest {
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
};

// The switch's polls pass at once on a clock that runs whenever a thread waits.
class ZQ20SwitchTest : public ZQ20HeadTest {
 protected:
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
  EXPECT_EQ(Sent(E_INSID_RANDOM_OR_SW_TRIGGER_START), 0u);
  ASSERT_EQ(camera_->SetIPColor(1, kMono), 1) << Pair().first;
  SetManualShutter(1, 10000);
  ASSERT_EQ(camera_->RestartSWTrigger(), 1);
  EXPECT_EQ(camera_->State(), kCamStateSWTriggerArmed);
  EXPECT_GE(Sent(E_INSID_RANDOM_OR_SW_TRIGGER_START), 1u);
  // Back to colour: paused (instruction 63, state 4), the request kept.
  ASSERT_EQ(camera_->SetIPColor(1, kColour), 1) << Pair().first;
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_TRUE(camera_->SWTriggerRequested());
  EXPECT_GE(Sent(E_INSID_RANDOM_OR_SW_TRIGGER_STOP), 1u);
  // A user stop of a trigger that is not armed only clears the request.
  const size_t stops = Sent(E_INSID_RANDOM_OR_SW_TRIGGER_STOP);
  ASSERT_EQ(camera_->StopSWTrigger(1, 0), 1);
  EXPECT_FALSE(camera_->SWTriggerRequested());
  EXPECT_EQ(Sent(E_INSID_RANDOM_OR_SW_TRIGGER_STOP), stops);
}

TEST_F(ZQ20SwitchTest, TheTriggerRefusesAShutterOfOneTwentyThousandth) {
  ASSERT_EQ(camera_->SetIPColor(1, kMono), 1) << Pair().first;
  SetManualShutter(1, 20000);
  EXPECT_EQ(camera_->StartSWTrigger(1), 0);
  EXPECT_EQ(Pair().first, kCAM_SW_TRIGGER_SHUTTER_TOO_SHORT);
  EXPECT_FALSE(camera_->SWTriggerRequested());
  SetManualShutter(1, 10000);
  ASSERT_EQ(camera_->StartSWTrigger(1), 1) << Pair().first;
  EXPECT_EQ(camera_->State(), kCamStateSWTriggerArmed);
}

// Each sensor reads its own temperature parameter: 168 for the monochrome one, 97 for colour.
TEST_F(ZQ20SwitchTest, TheTemperatureIsReadFromTheActiveSensorsParameter) {
  board_->SetReadWords(E_PRMID_SENSOR_TEMPERATURE, {0x0100});
  board_->SetReadWords(E_PRMID_MONO_SENSOR_TEMPERATURE, {0x0200});
  struct Step {
    tagCAM_IP_COLOR_MODE colour;
    tagE_PRMID parameter;
  };
  const Step steps[] = {{kMono, E_PRMID_MONO_SENSOR_TEMPERATURE}, {kColour, E_PRMID_SENSOR_TEMPERATURE}};
  double temperatures[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(camera_->SetIPColor(1, steps[i].colour), 1) << Pair().first;
    const size_t before = board_->ParamReads().size();
    ASSERT_EQ(camera_->GetCCDTemperature(1, &temperatures[i]), 1) << Pair().first;
    const std::vector<int32_t> reads = board_->ParamReads();
    const std::vector<int32_t> during(reads.begin() + static_cast<std::ptrdiff_t>(before), reads.end());
    EXPECT_EQ(std::count(during.begin(), during.end(), steps[i].parameter), 1);
    const tagE_PRMID other = steps[i].parameter == E_PRMID_MONO_SENSOR_TEMPERATURE ? E_PRMID_SENSOR_TEMPERATURE
                                                                                   : E_PRMID_MONO_SENSOR_TEMPERATURE;
    EXPECT_EQ(std::count(during.begin(), during.end(), other), 0);
  }
  EXPECT_NE(temperatures[0], temperatures[1]);
}

// A head that never reports the other sensor ready: three polls of WaitTimeForCCDChange on the
// process clock, then the initialisation time-out; the colour sensor stays the active one.
TEST_F(ZQ20HeadTest, AHeadThatNeverAnswersTimesOutAfterThreePolls) {
  SetPollMs(200);
  board_->switchAnswers = false;
  zq::platform::ManualClock clock;
  const uint64_t start = clock.NowMs();
  std::atomic<bool> done{false};
  int result = -1;
  std::thread switcher([&] {
    result = camera_->SetIPColor(1, kMono);
    done.store(true);
  });
  // Before 600 ms have passed the switch is still polling, however long the wait in real time.
  while (clock.NowMs() - start < 590 && !done.load()) {
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_FALSE(done.load()) << "ended after " << clock.NowMs() - start << " ms";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done.load() && std::chrono::steady_clock::now() < deadline) {
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  switcher.join();
  EXPECT_GE(clock.NowMs() - start, 600u);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_INITIALIZE_TIMEOUT, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->State(), kCamStatePoweredOn);
  EXPECT_EQ(camera_->ColorMode(), 0);
  EXPECT_FALSE(camera_->SensorSwitching());
}

class ZQ20ArmedTest : public ZQ20HeadTest {
 protected:
  // The monochrome sensor made active without the switch's polls, then the trigger armed.
  void Arm() {
    camera_->m_colorMode = CCameraZQ20::kMonoSensor;
    SetManualShutter(1, 10000);
    ASSERT_EQ(camera_->StartSWTrigger(1), 1) << Pair().first;
    ASSERT_EQ(camera_->State(), kCamStateSWTriggerArmed);
  }
  std::vector<uint8_t> capture_ = std::vector<uint8_t>(size_t(1360) * 1024 * 3, 0);
};

// On the armed trigger a capture is the head's triggered shot; stopping it re-arms.
TEST_F(ZQ20ArmedTest, AnArmedCaptureSendsTheTriggeredShotAndStopReArms) {
  Arm();
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetSIAImageSizeAndMode(1, 1360, 1024, kCAM_SIA_SHIFT_SINGLE), 1) << Pair().first;
  ASSERT_EQ(camera_->CaptureSIA(0, capture_.data()), 1) << Pair().first;
  EXPECT_EQ(Sent(E_INSID_SOFTWARE_TRIGGER_SHOT), 1u);
  EXPECT_EQ(Sent(E_INSID_SIA_SINGLE_CAPTURE), 0u);
  EXPECT_EQ(camera_->State(), kCamStateStillCapture);
  EXPECT_TRUE(camera_->SWTriggerShot());
  ASSERT_EQ(camera_->StopSIA(1), 1) << Pair().first;
  EXPECT_EQ(camera_->State(), kCamStateSWTriggerArmed);
  EXPECT_FALSE(camera_->SWTriggerShot());
  EXPECT_EQ(camera_->SIAPhase(), 1);
  // The stopped shot's time-out is over too: long after it nothing is reported and the trigger
  // stays armed.
  clock.Advance(camera_->m_timeoutMs + 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_SIA_IMAGE), 0u);
  EXPECT_EQ(camera_->State(), kCamStateSWTriggerArmed);
}

// Without the trigger armed the capture is the ordinary single shot.
TEST_F(ZQ20ArmedTest, AnIdleCaptureSendsTheSingleShot) {
  ASSERT_EQ(camera_->State(), kCamStateIdle);
  ASSERT_EQ(camera_->CaptureSIA(0, capture_.data()), 1) << Pair().first;
  EXPECT_EQ(Sent(E_INSID_SIA_SINGLE_CAPTURE), 1u);
  EXPECT_EQ(Sent(E_INSID_SOFTWARE_TRIGGER_SHOT), 0u);
  EXPECT_FALSE(camera_->SWTriggerShot());
  EXPECT_EQ(camera_->StopSIA(1), 1) << Pair().first;
}

// A capture whose pixel-shift programming the head refuses starts nothing: the trigger stays
// armed for the next shot.
// (Pixel shift is a colour-sensor still: the armed state is set directly.)
TEST_F(ZQ20ArmedTest, ARefusedShiftCaptureLeavesTheTriggerArmed) {
  ASSERT_EQ(camera_->SetSIAImageSizeAndMode(1, 4080, 3072, kCAM_SIA_SHIFT_NINE), 1) << Pair().first;
  camera_->SetState(kCamStateSWTriggerArmed);
  capture_.resize(size_t(4080) * 3072 * 3);
  board_->SetWriteResult(E_PRMID_SHIFT_PATTERN, VREL_FAILED);
  EXPECT_EQ(camera_->CaptureSIA(0, capture_.data()), 0);
  EXPECT_EQ(camera_->State(), kCamStateSWTriggerArmed);
  EXPECT_EQ(camera_->SIAPhase(), 1);
  EXPECT_FALSE(camera_->SWTriggerShot());
  EXPECT_EQ(Sent(E_INSID_SOFTWARE_TRIGGER_SHOT), 0u);
}

// Deleting an armed camera disarms the head before it goes off.
TEST_F(ZQ20ArmedTest, DeletingAnArmedCameraDisarmsTheHead) {
  Arm();
  const std::shared_ptr<std::vector<int32_t>> journal = board_->journal;
  const size_t before = journal->size();
  EXPECT_EQ(camera_->DeleteCamera(1), 1) << Pair().first;
  board_ = nullptr;  // freed with the camera's board
  const std::vector<int32_t> after(journal->begin() + static_cast<std::ptrdiff_t>(before), journal->end());
  const auto disarm = std::find(after.begin(), after.end(), E_INSID_RANDOM_OR_SW_TRIGGER_STOP);
  ASSERT_NE(disarm, after.end());
  const auto off = std::find(after.begin(), after.end(), E_INSID_POWER_OFF);
  EXPECT_TRUE(off == after.end() || disarm < off);
}

TEST_F(ZQ20ModelTest, TheDefaultsOfBothChannelsLeaveTheNoErrorPair) {
  camera_->SetErrors(kCAM_API_INVALID_PARAM, 5);
  // The automatic target would choose the value itself.
  for (int32_t key : {0, 1}) Channel(key)->ExposureController()->SetAutoAETargetValueMode(0);
  InitDefaults();
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}));
  // Each sensor keeps its own target.
  for (const auto& [key, expected] : {std::pair<int32_t, uint32_t>{0, 87}, {1, 160}}) {
    ASSERT_NE(Channel(key), nullptr);
    uint32_t target = 0;
    ASSERT_EQ(Channel(key)->ExposureController()->GetTargetValue(1, &target), 1);
    EXPECT_EQ(target, expected) << key;
  }
}

// The camera's time-out reaches the white and black balancers of both channels (the camera has
// none of its own), and channels made after it was set start with it.
TEST_F(ZQ20ModelTest, TheTimeOutReachesTheBalancersOfBothChannelsAndOfChannelsMadeLater) {
  auto balancerTimeouts = [this] {
    std::vector<uint32_t> timeouts;
    for (int32_t key : {CCameraZQ20::kColorSensor, CCameraZQ20::kMonoSensor}) {
      CCameraZQ20Sub* channel = Channel(key);
      if (channel == nullptr || channel->WhiteBalancer() == nullptr || channel->BlackBalancer() == nullptr)
        return timeouts;
      timeouts.push_back(channel->WhiteBalancer()->CalibrationTimeout());
      timeouts.push_back(channel->BlackBalancer()->CalibrationTimeout());
    }
    return timeouts;
  };
  ASSERT_EQ(balancerTimeouts(), (std::vector<uint32_t>{0, 0, 0, 0}));
  ASSERT_EQ(camera_->SetTimeout(1, 250), 1) << Pair().first;
  uint32_t stored = 0;
  ASSERT_EQ(camera_->GetTimeout(1, &stored), 1);
  EXPECT_EQ(stored, 250u);
  EXPECT_EQ(balancerTimeouts(), (std::vector<uint32_t>{250, 250, 250, 250}));
  // A refused call (call mode 0) hands nothing on.
  EXPECT_EQ(camera_->SetTimeout(0, 40), 0);
  EXPECT_EQ(balancerTimeouts(), (std::vector<uint32_t>{250, 250, 250, 250}));

  camera_->DeleteCameraParts();
  camera_->DeleteCameraCommonParts();
  ASSERT_EQ(camera_->CreateCameraCommonParts(), 1);
  ASSERT_EQ(camera_->CreateCameraParts(), 1);
  EXPECT_EQ(balancerTimeouts(), (std::vector<uint32_t>{250, 250, 250, 250}));
  ASSERT_EQ(camera_->SetTimeout(1, 0), 1);
  EXPECT_EQ(balancerTimeouts(), (std::vector<uint32_t>{0, 0, 0, 0}));
}

// With the extended image processor the defaults also switch the colour sensor's halation and
// noise reduction off; a refusal there leaves the channel's error pair in the camera.
TEST_F(ZQ20ModelTest, ARefusedHalationOrNoiseReductionDefaultLeavesTheChannelsPair) {
  constexpr int32_t kSwitchHalation = 12;
  constexpr int32_t kSwitchNoiseReduction = 13;
  camera_->m_extendImageProcessor = 1;
  for (int32_t index : {kSwitchHalation, kSwitchNoiseReduction}) {
    SCOPED_TRACE(index);
    board_->refusedParam = zq::parts::kImageProcessorParamIds[0].switchArray;
    board_->refusedIndex = index;
    camera_->SetErrors(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR);
    EXPECT_EQ(camera_->InitDefaultZQ(), 0);
    CCameraZQ20Sub* colour = Channel(CCameraZQ20::kColorSensor);
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(colour->ErrorCode(), kCAM_NO_ERROR);
    EXPECT_EQ(Pair(), std::make_pair(static_cast<int>(colour->ErrorCode()), static_cast<int>(colour->DetailCode())));
  }
  board_->refusedIndex = -1;
  InitDefaults();
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}));
}

// The live transfer of a ROI: the lines of the ROI's window (whole blocks of 64 lines), two more
// from the monochrome sensor, or its whole frame (1050 lines of type 31) once they reach the
// frame's 1024.
TEST_F(ZQ20SwitchTest, TheLiveTransferOfARoiCountsTheSensorsExtraLines) {
  struct Case {
    tagCAM_IP_COLOR_MODE sensor;
    int32_t roiBottom;
    int32_t windowLines;
    int32_t lines;
  };
  const Case cases[] = {{kMono, 1000, 1024, 1050},   {kMono, 700, 704, 706},   {kMono, 2, 64, 66},
                        {kColour, 1000, 1024, 1024}, {kColour, 700, 704, 704}, {kColour, 2, 64, 64}};
  InitDefaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sensor) + " " + std::to_string(c.roiBottom));
    ASSERT_EQ(camera_->SetIPColor(1, c.sensor), 1) << Pair().first;
    const tagCAM_RECTANGLE_EX roi{100, 1, 499, c.roiBottom};
    ASSERT_EQ(camera_->SetLVROI(1, &roi), 1) << Pair().first;
    tagCAM_RECTANGLE_EX window{};
    ASSERT_EQ(camera_->ActiveChannel()->GetROIForImageType(&window), 1);
    EXPECT_EQ(window.bottom - window.top + 1, c.windowLines);
    const CCameraZQCIF3::TransData data = camera_->GetLvTransData(31);
    EXPECT_EQ(data.words, 717);
    EXPECT_EQ(data.lines, c.lines);
    EXPECT_EQ(data.packetBytes, static_cast<uint32_t>(717 * c.lines * 4) + CCameraZQCIF3::kBlockBytes);
    ASSERT_EQ(camera_->SetLVROI(1, nullptr), 1);
    // Without a ROI the transfer is the type's whole frame.
    EXPECT_EQ(camera_->GetLvTransData(31).lines, 1050);
  }
}

// The words a live view and a recording describe themselves with: the active channel's size id
// (the channel's table: 680 x 512 is 0, 1360 x 1024 is 1, 1216 x 912 is 6), binning and ROI.
TEST_F(ZQ20ModelTest, TheLiveAndRecordingDescriptorsCarryTheChannelsSettings) {
  struct Case {
    const char* name;
    int32_t binning;
    int32_t width;
    int32_t height;
    tagCAM_RECTANGLE_EX roi;  // all 0: none
    tagCAM_LV_CONDITION live;
  };
  const Case cases[] = {
      {"whole", 0, 1360, 1024, {0, 0, 0, 0}, {1360, 1024, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"binned", 1, 680, 512, {0, 0, 0, 0}, {680, 512, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"trimmed", 0, 1216, 912, {0, 0, 0, 0}, {1216, 912, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"roi", 0, 1360, 1024, {100, 200, 499, 455}, {400, 256, 1, 0, 0, 0, 0, 0, 100, 200, 499, 455}},
  };
  InitDefaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(camera_->SetLVROI(1, nullptr), 1) << Pair().first;
    ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(c.binning)), 1) << Pair().first;
    ASSERT_EQ(camera_->SetLVImageSize(1, c.width, c.height), 1) << Pair().first;
    const bool roi = c.roi.right != 0;
    if (roi) {
      ASSERT_EQ(camera_->SetLVROI(1, &c.roi), 1) << Pair().first;
    }
    tagCAM_LV_CONDITION live{};
    ASSERT_EQ(camera_->GetLVImageDescriptor(&live), 1);
    tagCAM_IP_ORIENTATION orientation{};
    int32_t flag = 0;
    ASSERT_EQ(camera_->GetIPOrientation(1, &orientation, &flag), 1);
    tagCAM_LV_CONDITION expected = c.live;
    expected.orientation = orientation;
    EXPECT_EQ(std::memcmp(&live, &expected, sizeof live), 0)
        << live.width << "x" << live.height << " size " << live.imageSize << " binning " << live.binningMode << " roi "
        << live.roiLeft << "," << live.roiTop << "," << live.roiRight << "," << live.roiBottom;

    ASSERT_EQ(camera_->SetRECBinningMode(1, static_cast<tagCAM_REC_BINNING_MODE>(c.binning)), 1) << Pair().first;
    ASSERT_EQ(camera_->SetRECImageSize(1, c.width, c.height), 1) << Pair().first;
    tagCAM_LV_CONDITION rec{};
    ASSERT_EQ(camera_->GetRECImageDescriptor(&rec), 1);
    EXPECT_EQ(rec.width, c.width);
    EXPECT_EQ(rec.height, c.height);
    EXPECT_EQ(rec.imageSize, c.live.imageSize);
    EXPECT_EQ(rec.binningMode, c.binning);
    EXPECT_EQ(rec.orientation, orientation);
    EXPECT_EQ(rec.roiLeft | rec.roiTop | rec.roiRight | rec.roiBottom, 0);
  }
  EXPECT_EQ(camera_->GetLVImageDescriptor(nullptr), 0);
  EXPECT_EQ(camera_->GetRECImageDescriptor(nullptr), 0);
}

// On the board simulator both switches succeed and each sensor then reads its own temperature.
TEST_F(ZQ20SimulatorTest, BothSensorSwitchesSucceedOnTheSimulator) {
  Init(1);
  WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ20\n[DEBUG]\nWaitTimeForCCDChange=100\n");
  for (const auto colour : {kMono, kColour}) {
    SCOPED_TRACE(colour);
    ASSERT_EQ(camera_->SetIPColor(1, colour), 1) << Error();
    EXPECT_EQ(camera_->ColorMode(), colour);
    EXPECT_EQ(camera_->State(), kCamStateIdle);
    EXPECT_FALSE(camera_->SensorSwitching());
    double temperature = -1000;
    EXPECT_EQ(camera_->GetCCDTemperature(1, &temperature), 1) << Error();
  }
}

}  // namespace
}  // namespace zq::driver::cif3test
