// The CIF3 camera features on a ZQ13 with a scripted board: the trigger delay words and range,
// the exposure rotation and automatic target through a recording exposure controller, halation
// without the extended image processor, regions in live-view-ROI coordinates, the live bytes a
// channel, bleach correction, the random-trigger condition and the AFE data words.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "Cif3LiveSupport.h"
#include "driver/CamError.h"
#include "parts/ExposureControllerModels.h"

namespace zq::driver::cif3test {
namespace {

// An exposure controller that records the rotation and target calls and answers a chosen
// automatic-target mode.
class RecordingExposure : public CExposureControllerZQ12 {
 public:
  using CExposureControllerZQ12::CExposureControllerZQ12;
  int autoTarget = 0;
  int rotationCount = -1;
  int shutterCount = -1;
  int targets = 0;
  uint32_t lastTarget = 0;
  int GetAutoAETargetValueMode(int* mode) override {
    *mode = autoTarget;
    return 1;
  }
  int SetTargetValue(int, uint32_t target) override {
    ++targets;
    lastTarget = target;
    return 1;
  }
  int SetManualShutterSpeed2(int, tagCAM_ROTATE_RATIONALS*, int32_t count) override {
    shutterCount = count;
    return 1;
  }
  int SetRotationCount(int, uint32_t count) override {
    rotationCount = static_cast<int>(count);
    return 1;
  }
};

using Cif3FeaturesTest = ZQ13LiveTest;

TEST_F(Cif3FeaturesTest, TriggerDelayWordsAndRange) {
  ASSERT_EQ(camera_->SetExternalTriggerCondition(1, 0, 0, 2.0, 0, 1, 1), 1) << Pair().first;
  EXPECT_EQ(board_->Last(131), (std::vector<uint16_t>{10000, 20000}));
  const std::vector<uint16_t> control = board_->Last(130);
  ASSERT_EQ(control.size(), 1u);
  // The mask 0x001C covers bits 0x0004, 0x0008 and 0x0010. All three must be set by the arguments
  // invert 0, edge 1 and enable 1.
  EXPECT_EQ(control[0] & 0x001C, 0x001C);  // invert 0 sets 0x0004; edge and enable set theirs
  const size_t delays = board_->Writes(131).size();
  // 2.0001 lies just past the 2.0 accepted above, and -0.1 just below zero. NaN compares false
  // with both bounds, so it needs a case of its own.
  for (double bad : {2.0001, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(camera_->SetExternalTriggerCondition(1, 0, 0, bad, 0, 0, 0), 0) << bad;
    EXPECT_EQ(Pair().first, kCAM_API_PARAM_OUT_OF_RANGE) << bad;
  }
  EXPECT_EQ(board_->Writes(131).size(), delays);
  board_->SetReadWords(E_PRMID_TRIGGER_DELAY, {10000, 5000});
  double delay = 0;
  // Every output but the delay is null, and the getter still succeeds, filling only the pointer it
  // is given.
  ASSERT_EQ(camera_->GetExternalTriggerCondition(1, nullptr, nullptr, &delay, nullptr, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(delay, 0.5);
}

TEST_F(Cif3FeaturesTest, ExposureRotationCountsAndShutters) {
  // The camera's owning pointer takes the raw object through reset and deletes it. The test keeps
  // the raw pointer only to read the recorded calls while the controller stays installed.
  auto* exposure = new RecordingExposure(camera_->m_partsContext.get(), nullptr);
  camera_->m_pExposureController.reset(exposure);
  // 0 and 11 fall on either side of the counts accepted below, and both are refused with the
  // rotation-count error, not a parameter error.
  for (uint32_t bad : {0u, 11u}) {
    EXPECT_EQ(camera_->SetExposureRotation(1, bad, nullptr), 0) << bad;
    EXPECT_EQ(Pair().first, kCAM_EXP_INVALID_ROTATION_COUNT) << bad;
  }
  EXPECT_EQ(camera_->SetExposureRotation(1, 2, nullptr), 0);
  EXPECT_EQ(Pair().first, kCAM_API_INVALID_PARAM);
  EXPECT_EQ(exposure->rotationCount, -1);
  // A single rotation needs no shutter list, and only the count is passed on.
  ASSERT_EQ(camera_->SetExposureRotation(1, 1, nullptr), 1);
  EXPECT_EQ(exposure->rotationCount, 1);
  EXPECT_EQ(exposure->shutterCount, -1);  // only the count
  tagCAM_ROTATE_RATIONALS shutters{};
  // With a list, the controller receives 3 both as the shutter count and as the rotation count.
  ASSERT_EQ(camera_->SetExposureRotation(1, 3, &shutters), 1);
  EXPECT_EQ(exposure->shutterCount, 3);
  EXPECT_EQ(exposure->rotationCount, 3);
}

TEST_F(Cif3FeaturesTest, ATargetWhileTheAutomaticTargetIsOnLeavesIt) {
  auto* exposure = new RecordingExposure(camera_->m_partsContext.get(), nullptr);
  camera_->m_pExposureController.reset(exposure);
  // With the automatic target reported on, SetEXPTargetValue still answers success but passes no
  // target on.
  exposure->autoTarget = 1;
  EXPECT_EQ(camera_->SetEXPTargetValue(1, 120), 1);
  EXPECT_EQ(exposure->targets, 0);
  exposure->autoTarget = 0;
  EXPECT_EQ(camera_->SetEXPTargetValue(1, 120), 1);
  EXPECT_EQ(exposure->targets, 1);
  EXPECT_EQ(exposure->lastTarget, 120u);
  // Call mode 0 is refused for the target, as for the other setters here that take a call mode.
  EXPECT_EQ(camera_->SetEXPTargetValue(0, 120), 0);
  EXPECT_EQ(Pair().first, kCAM_WRONG_SYNCHRONIZED_MODE);
}

TEST_F(Cif3FeaturesTest, HalationAndNoiseReductionNeedTheExtendedProcessor) {
  // Clearing the flag makes the camera report that it has no extended image processor.
  camera_->m_extendImageProcessor = 0;
  std::atomic<bool> held{false};
  std::promise<void> release;
  // The refusal comes without waiting for the live-view mutex, which another thread holds.
  std::thread holder([&] {
    std::lock_guard lock(*camera_->m_lvMutex);
    held.store(true);
    release.get_future().wait();
  });
  while (!held.load()) std::this_thread::yield();
  // The call runs on its own thread, so that if it blocked on the mutex, the test could stop
  // waiting instead of hanging.
  auto refused = std::async(std::launch::async, [&] {
    return camera_->SetAntiHalationMode(1, static_cast<tagCAM_IP_ANTI_HALATION_MODE>(1), 10, 64, 30);
  });
  const bool quick = refused.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // The holder is released and joined before the assertion, because a failing ASSERT would return
  // with a joinable thread, and destroying that thread ends the program.
  release.set_value();
  holder.join();
  ASSERT_TRUE(quick);
  EXPECT_EQ(refused.get(), 0);
  EXPECT_EQ(Pair().first, kCAM_NOT_SUPPORTED);
  EXPECT_EQ(camera_->SetDevNoiseReductionMode(1, static_cast<tagCAM_IP_DEV_NR_MODE>(1)), 0);
  EXPECT_EQ(Pair().first, kCAM_NOT_SUPPORTED);
  // 7 is a nonzero sentinel, so the expected 0 proves the call wrote the output.
  int available = 7;
  ASSERT_EQ(camera_->IsAntiHalationAvailable(1, &available), 1);
  EXPECT_EQ(available, 0);
  int state = 0;
  // The WDR state read fails with a different error, one naming the unconnected extended
  // processor.
  EXPECT_EQ(camera_->GetWDRState(1, &state), 0);
  EXPECT_EQ(Pair().first, kCAM_IFCARD_UNCONNETED_EDIP);
}

TEST_F(Cif3FeaturesTest, RegionsAreGivenInROICoordinates) {
  // The bounds are inclusive: the ROI spans columns 100 to 899 and rows 50 to 649, which is 800 x
  // 600.
  const tagCAM_RECTANGLE_EX roi{100, 50, 899, 649};
  ASSERT_EQ(camera_->SetLVROI(1, &roi), 1) << Pair().first;
  tagCAM_RECTANGLE_EX applied{};
  ASSERT_EQ(camera_->GetLVROI(1, &applied), 1);
  ASSERT_EQ(applied.left, 100);
  ASSERT_EQ(applied.top, 50);
  // The region is given relative to the ROI. The controller stores it in full-frame coordinates,
  // offset by the ROI origin: 0+100, 0+50, 99+100 = 199 and 99+50 = 149.
  const tagCAM_RECTANGLE_EX region{0, 0, 99, 99};
  ASSERT_EQ(camera_->SetEXPAeRegion(1, &region), 1) << Pair().first;
  tagCAM_RECTANGLE_EX stored{};
  ASSERT_EQ(camera_->m_pExposureController->GetRegion(1, &stored), 1);
  EXPECT_EQ(stored.left, 100);
  EXPECT_EQ(stored.top, 50);
  EXPECT_EQ(stored.right, 199);
  EXPECT_EQ(stored.bottom, 149);
  tagCAM_RECTANGLE_EX back{};
  // The getter subtracts the origin again and returns the coordinates as given.
  ASSERT_EQ(camera_->GetEXPAeRegion(1, &back), 1);
  EXPECT_EQ(back.left, 0);
  EXPECT_EQ(back.top, 0);
  EXPECT_EQ(back.right, 99);
  EXPECT_EQ(back.bottom, 99);
  struct Case {
    const char* what;
    std::function<int(tagCAM_RECTANGLE_EX*)> set;
    int error;
  };
  // Each region setter checks against the ROI and has an error code of its own.
  const std::vector<Case> beyond = {
      {"AE", [&](tagCAM_RECTANGLE_EX* r) { return camera_->SetEXPAeRegion(1, r); }, kCAM_AE_INVALID_REGION},
      {"focus", [&](tagCAM_RECTANGLE_EX* r) { return camera_->SetFCSRegion(1, r); }, kCAM_FCS_INVALID_REGION},
      {"white", [&](tagCAM_RECTANGLE_EX* r) { return camera_->SetWBRegion(1, r); }, kCAM_WB_INVALID_REGION},
      {"black", [&](tagCAM_RECTANGLE_EX* r) { return camera_->SetBBRegion(1, r); }, kCAM_BB_INVALID_REGION},
  };
  for (const Case& c : beyond) {
    // Right 800 is frame column 900, one past the ROI's right edge at 899.
    tagCAM_RECTANGLE_EX outside{0, 0, 800, 99};  // one column past the ROI's width
    EXPECT_EQ(c.set(&outside), 0) << c.what;
    EXPECT_EQ(Pair().first, c.error) << c.what;
  }
}

TEST_F(Cif3FeaturesTest, LiveBytesAChannelAndBleachCorrection) {
  // 3 bytes a channel is refused.
  EXPECT_EQ(camera_->SetLVBytesAChannel(1, 3), 0);
  EXPECT_EQ(Pair().first, kCAM_LV_INVALID_BYTES_A_CHANNEL);
  ASSERT_EQ(camera_->SetLVBytesAChannel(1, 2), 1);
  // The board word is the byte count less one: 2 bytes is written as word 1, while the camera's
  // member keeps 2.
  EXPECT_EQ(board_->Last(74), std::vector<uint16_t>{1});
  EXPECT_EQ(camera_->m_lvBytesAChannel, 2);
  // The scripted word overrides the echo of the last write. Word 2 has no byte count, so the
  // getter reports an undefined parameter.
  board_->SetReadWords(E_PRMID_LV_BYTES_A_CHANNEL, {2});
  int32_t bytes = 0;
  EXPECT_EQ(camera_->GetLVBytesAChannel(1, &bytes), 0);
  EXPECT_EQ(Pair().first, kCAM_IFCARD_UNDEFINED_PARAM_ERROR);
  board_->SetReadWords(E_PRMID_LV_BYTES_A_CHANNEL, {1});
  ASSERT_EQ(camera_->GetLVBytesAChannel(1, &bytes), 1);
  EXPECT_EQ(bytes, 2);
  // Mode 2 is refused, and mode 1 is accepted and read back.
  EXPECT_EQ(camera_->SetBleachCorrectionMode(1, static_cast<tagCAM_IP_BLEACH_CORRECTION_MODE>(2)), 0);
  EXPECT_EQ(Pair().first, kCAM_IP_INVALID_BLEACH_CORRECTION_MODE);
  ASSERT_EQ(camera_->SetBleachCorrectionMode(1, static_cast<tagCAM_IP_BLEACH_CORRECTION_MODE>(1)), 1);
  tagCAM_IP_BLEACH_CORRECTION_MODE bleach{};
  ASSERT_EQ(camera_->GetBleachCorrectionMode(1, &bleach), 1);
  EXPECT_EQ(bleach, 1);
}

TEST_F(Cif3FeaturesTest, RandomTriggerConditionAndAFEData) {
  ASSERT_EQ(camera_->SetRandomTriggerCondition(1, 5, 3), 1) << Pair().first;
  // Parameter 92 receives {1, 1} for the arguments 5 and 3.
  EXPECT_EQ(board_->Last(92), (std::vector<uint16_t>{1, 1}));
  EXPECT_EQ(camera_->SetRandomTriggerCondition(0, 1, 1), 0);
  EXPECT_EQ(Pair().first, kCAM_WRONG_SYNCHRONIZED_MODE);
  // The AFE address goes alone to index 0 of parameter 109. The 32-bit data follows as a separate
  // write from index 1, low half first: 0xCDEF, then 0x89AB.
  ASSERT_EQ(camera_->SetAFEData(1, 0x0123, 0x89ABCDEF), 1);
  const auto writes = board_->Writes(109);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].firstIndex, 0);
  EXPECT_EQ(writes[0].words, std::vector<uint16_t>{0x0123});
  EXPECT_EQ(writes[1].firstIndex, 1);
  EXPECT_EQ(writes[1].words, (std::vector<uint16_t>{0xCDEF, 0x89AB}));
}

}  // namespace
}  // namespace zq::driver::cif3test
