// Still capture of the CIF3 camera on the scripted board: the start and the head programming,
// the arming at board message 2, the completion of a camera-developed shot, the ends (stop,
// time-out, a failed arming), the progress, the dumps and the random trigger.
//
// Threads: the test's thread plays the board event thread (message 2 and the read-complete
// handler); the task and delivery threads report; time-outs run on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

#include "Cif3LiveSupport.h"
#include "parts/ExposureController.h"
#include "platform/Clock.h"
#include "platform/Ini.h"

namespace zq::driver::cif3test {
namespace {

class ZQ13StillTest : public ZQ13LiveTest {
 protected:
  // Swaps the base fixture's board for a StillBoard; the old camera is dropped before its board
  // slot, the same order the scripted fixtures' TearDown uses, and the fake work buffers recorded
  // so far are cleared.
  void SetUp() override {
    ZQ13LiveTest::SetUp();
    // The fixture's board is replaced by one that records the still side.
    camera_.reset();
    slot_.reset();
    buffers_.clear();
    // board_ and still_ point at the same StillBoard; still_ keeps the derived type for
    // CaptureWords() and RegionIndexes().
    board_ = still_ = new StillBoard(&fate_);
    board_->SetStatus(kHeadOn);
    slot_ = std::make_unique<bringup::BoardSlot>(board_);
    camera_ = std::make_unique<OpenZQ13>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    // Board events are connected only after InitializeCamera, as Ready() does in the scripted
    // fixture.
    board_->notify = camera_.get();
    ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
    camera_->SetState(kCamStateIdle);
    camera_->m_siaWidth = CCameraZQ13::kFullWidth;
    camera_->m_siaHeight = CCameraZQ13::kFullHeight;
    // Six bytes per full-size pixel; tests that need another layout reassign capture_ themselves.
    capture_.assign(static_cast<size_t>(CCameraZQ13::kFullWidth) * CCameraZQ13::kFullHeight * 6, 0);
  }
  // Board message 2: the head exposed a shot.
  void Exposed() { camera_->CameraBoardCallback(VRELMSG_SINGLE_EXPOSURE_DONE, 0, 0, nullptr, nullptr, nullptr); }
  // Writes a shot of the armed type where the transfer was armed, and completes it.
  void Deliver(uint8_t fill) {
    // Precondition: a transfer was armed, normally by Exposed(); a null block fails the assertion
    // before anything is written.
    auto* block = static_cast<uint8_t*>(board_->LastArmed());
    const uint32_t packet = board_->LastPacket();
    ASSERT_NE(block, nullptr);
    // The fill length is packet minus kBlockBytes, so the packet must be larger for the fill to
    // have any bytes.
    ASSERT_GT(packet, CCameraZQCIF3::kBlockBytes);
    std::memset(block, 0, packet);
    // The whole packet is zeroed first, so only the span after the header holds the fill value and
    // the bytes around it stay 0.
    std::memset(block + CCameraZQCIF3::kHeaderBytes, fill, packet - CCameraZQCIF3::kBlockBytes);
    // Runs the read-complete handler on the test's thread, standing in for the board event thread.
    camera_->ExecReadDataComplete(0, 0, nullptr, nullptr, nullptr);
  }
  // Counts over a copy of the board's instruction log, so each call reads one locked snapshot.
  int Count(int32_t instruction) {
    const std::vector<int32_t> all = board_->Instructions();
    return static_cast<int>(std::count(all.begin(), all.end(), instruction));
  }
  // percent keeps -1 if the call fails; the failing error code is printed with the expectation.
  int32_t Percent() {
    int32_t percent = -1;
    int32_t done = 0;
    int32_t total = 0;
    EXPECT_EQ(camera_->GetSIACaptureProgress(1, &percent, &done, &total), 1) << Pair().first;
    return percent;
  }

  StillBoard* still_ = nullptr;
  std::vector<uint8_t> capture_;
};

// Both entry points must reject the null buffer while the state, the phase and the board's
// instruction log are still untouched.
TEST_F(ZQ13StillTest, ANullCaptureBufferIsRefusedBeforeAnythingChanges) {
  EXPECT_EQ(camera_->CaptureSIA(0, nullptr), 0);
  EXPECT_EQ(Pair().first, kCAM_API_INVALID_PARAM);
  EXPECT_EQ(camera_->StartRandomTriggerCapture(0, nullptr), 0);
  EXPECT_EQ(Pair().first, kCAM_API_INVALID_PARAM);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->SIAPhase(), 1);
  EXPECT_TRUE(board_->Instructions().empty());
}

TEST_F(ZQ13StillTest, ASingleShotIsArmedAtMessageTwoAndReportedOnce) {
  // The capture's time-outs run on this clock, so no wait here depends on real time.
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->CaptureSIA(0, capture_.data()), 1) << Pair().first;
  EXPECT_EQ(camera_->State(), kCamStateStillCapture);
  EXPECT_EQ(camera_->SIAPhase(), 2);
  EXPECT_EQ(Count(E_INSID_SIA_SINGLE_CAPTURE), 1);
  EXPECT_EQ(still_->CaptureWords(), std::vector<uint32_t>{0});
  EXPECT_EQ(still_->RegionIndexes(), std::vector<uint16_t>{0});
  EXPECT_TRUE(WorkBuffer().active);
  EXPECT_LT(Percent(), 100);

  Exposed();
  EXPECT_EQ(camera_->SIAPhase(), 3);
  // Message 2 arms the read into the first frame buffer with the packet size of type 2.
  EXPECT_EQ(board_->LastArmed(), camera_->m_frameBuffers[0].data());
  EXPECT_EQ(board_->LastPacket(), camera_->GetSIAPacketSize(2));
  // 50 ms stays inside the time-out, so the shot still completes normally.
  clock.Advance(50);
  Deliver(0x40);
  // The image callback comes from the delivery thread, so the test waits for it rather than
  // checking at once.
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  const bringup::Report report = log_.Of(kCAM_CALLBACK_SIA_IMAGE).back();
  EXPECT_EQ(report.value, 0u);
  EXPECT_EQ(report.error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->SIAPhase(), 1);
  EXPECT_EQ(Count(E_INSID_SIA_TRANSFER_READ), 1);
  EXPECT_EQ(Count(E_INSID_SIA_SINGLE_END), 1);
  EXPECT_EQ(Percent(), 100);
  EXPECT_EQ(camera_->SIACapturedFrames(), 1);
  // The inputs are released: the first work buffer deactivates.
  EXPECT_FALSE(WorkBuffer().active);
  // A late time-out finds the capture ended.
  clock.Advance(60000);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_SIA_IMAGE), 1u);
}

// Each end reports exactly one callback 3 with its error; a later time-out adds nothing.
TEST_F(ZQ13StillTest, EveryEndReportsOneCallbackWithItsError) {
  // failArming makes the board answer the arming read with VREL_FAILED; error is the callback's
  // expected error.
  struct Case {
    const char* name;
    bool failArming;
    int64_t error;
  };
  // The time-out case never sends message 2, so the 600 ms advance passes the 500 ms limit; the
  // failed-arming case fails at message 2 instead.
  const Case cases[] = {{"time-out", false, kCAM_SIA_CAPTURE_TIMEOUT}, {"failed arming", true, kCAM_SIA_CAPTURE_ERROR}};
  // Running total over both cases: the second case waits for a second callback, not the first.
  size_t reports = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zq::platform::ManualClock clock;
    ASSERT_EQ(camera_->SetTimeout(1, 500), 1);
    board_->readResult = c.failArming ? VREL_FAILED : VREL_OK;
    ASSERT_EQ(camera_->CaptureSIA(0, capture_.data()), 1) << Pair().first;
    if (c.failArming) Exposed();
    clock.Advance(600);
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, ++reports));
    // The second advance and the short sleep give any stray second callback time to appear before
    // the count is checked.
    clock.Advance(600);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log_.Count(kCAM_CALLBACK_SIA_IMAGE), reports);
    EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, c.error);
    EXPECT_EQ(camera_->State(), kCamStateIdle);
    EXPECT_EQ(camera_->SIAPhase(), 1);
  }
}

// After StopSIA the phase is back to 1, so the read completion that follows is ignored.
TEST_F(ZQ13StillTest, StopEndsTheCaptureWithoutACallback) {
  ASSERT_EQ(camera_->CaptureSIA(0, capture_.data()), 1) << Pair().first;
  Exposed();
  ASSERT_EQ(camera_->StopSIA(1), 1) << Pair().first;
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->SIAPhase(), 1);
  EXPECT_EQ(Count(E_INSID_SIA_SINGLE_END), 1);
  // A shot that arrives now is not taken.
  camera_->ExecReadDataComplete(0, 0, nullptr, nullptr, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_SIA_IMAGE), 0u);
  // Once idle, a second stop and a continue are both refused as calls in the wrong state.
  EXPECT_EQ(camera_->StopSIA(1), 0);
  EXPECT_EQ(Pair().first, kCAM_API_CALLED_IN_INVALID_STATE);
  EXPECT_EQ(camera_->ContinueSIACapture(0, capture_.data()), 0);
  EXPECT_EQ(Pair().first, kCAM_API_CALLED_IN_INVALID_STATE);
}

// The capture regions: a single shot reads index 4 binned by 1, else 0; the shift modes read 0
// and their second region.
TEST_F(ZQ13StillTest, CaptureRegionIndexesFollowTheShiftModeAndBinning) {
  struct Case {
    int32_t shift;
    int32_t binning;
    std::vector<uint16_t> indexes;
  };
  // Each case lists the indexes the region query must add; the trace key is shift*10+binning, e.g.
  // 1 for a single shot with binning 1.
  const Case cases[] = {{0, 1, {4}}, {0, 2, {0}}, {1, 0, {0, 12}}, {2, 0, {0, 16}}, {3, 0, {0, 20}}, {4, 0, {0, 16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift * 10 + c.binning);
    camera_->m_siaShiftMode = c.shift;
    camera_->m_siaBinning = c.binning;
    // RegionIndexes() grows across the whole test, so only the tail added by this query is
    // compared.
    const size_t before = still_->RegionIndexes().size();
    uint32_t first[4] = {};
    uint32_t second[4] = {};
    ASSERT_EQ(camera_->GetSIACaptureRegion(first, second), 1);
    const std::vector<uint16_t> all = still_->RegionIndexes();
    EXPECT_EQ(std::vector<uint16_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.indexes);
  }
}

TEST_F(ZQ13StillTest, ShiftPatternAndCaptureWordByMode) {
  struct Case {
    int32_t shift;
    int32_t cycle;
    uint16_t pattern;
  };
  // Pattern by case: shift 1 gives 0, shifts 2 and 4 give 1, shift 3 gives 2 with cycle 0, 5 with
  // cycle 3 and 0 with cycle 4.
  const Case cases[] = {{1, 0, 0}, {2, 0, 1}, {4, 0, 1}, {3, 0, 2}, {3, 3, 5}, {3, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift * 10 + c.cycle);
    ASSERT_EQ(camera_->SetSIACaptureModeToFW(c.shift, c.cycle), 1);
    EXPECT_EQ(board_->Last(E_PRMID_SHIFT_PATTERN), std::vector<uint16_t>{c.pattern});
  }
  ASSERT_EQ(camera_->SetSIACaptureWord(9), 1);
  EXPECT_EQ(still_->CaptureWords().back(), 9u);
}

// Any shutter up to a frame of 15 per second (1/1000 s among them) counts as that frame.
// CCD type 8 with four shots: one cycle (93 = 1, capture word 4, instruction 60), each shot's
// pixels appended behind the previous ones, no development, the end on the task thread.
TEST_F(ZQ13StillTest, FourRawShotsAreAppendedAndEndTheSeriesOnce) {
  camera_->m_siaCcdType = 8;
  camera_->m_siaShiftMode = 2;
  // Two bytes per raw pixel; capture_ is resized to hold four shots back to back.
  const size_t shotBytes = static_cast<size_t>(CCameraZQ13::kRawWidth) * CCameraZQ13::kRawHeight * 2;
  capture_.assign(shotBytes * 4, 0);
  ASSERT_EQ(camera_->CaptureSIA(0, capture_.data()), 1) << Pair().first;
  EXPECT_EQ(Count(60), 1);
  EXPECT_EQ(board_->Last(E_PRMID_SHIFT_PATTERN), std::vector<uint16_t>{1});
  EXPECT_EQ(still_->CaptureWords(), std::vector<uint32_t>{4});
  for (int shot = 0; shot < 4; ++shot) {
    SCOPED_TRACE(shot);
    Exposed();
    // Each message 2 moves the series to phase 4; between shots it returns to 2 for the next one.
    ASSERT_EQ(camera_->SIAPhase(), 4);
    Deliver(static_cast<uint8_t>(shot + 1));
    if (shot < 3) {
      EXPECT_EQ(camera_->SIAPhase(), 2);
    }
  }
  // The last shot's end is reported from the task thread, so the test waits for the callback.
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(Count(E_INSID_SIA_TRANSFER_READ), 4);
  EXPECT_EQ(Count(61), 1);
  for (int shot = 0; shot < 4; ++shot) {
    const auto first = capture_.begin() + static_cast<std::ptrdiff_t>(shotBytes * shot);
    // Shot n was delivered with fill n+1, so each slice having only that value shows the shots
    // were appended in order.
    EXPECT_TRUE(std::all_of(first, first + static_cast<std::ptrdiff_t>(shotBytes), [shot](uint8_t b) {
      return b == shot + 1;
    })) << shot;
  }
  // The sleep lets a duplicate end callback show up before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_SIA_IMAGE), 1u);
}

TEST_F(ZQ13StillTest, ExpectedCaptureTimeOfAPlainShot) {
  tagCAM_RATIONAL shutter{};
  ASSERT_EQ(camera_->m_pExposureController->GetShutterSpeed(&shutter), 1);
  ASSERT_GT(shutter.denominator, 0u);
  ASSERT_LE(static_cast<double>(shutter.numerator) / shutter.denominator, 1.0 / 15.0);
  // Single type 2 with binning 0 at a shutter of at most 1/15 s must give an expected duration of
  // 403.
  camera_->m_siaSingleType.store(2);
  camera_->m_siaBinning = 0;
  ASSERT_EQ(camera_->StartSIACaptureProgressTime(), 1);
  EXPECT_EQ(camera_->ExpectedSIADurationForTests(), 403);
}

TEST_F(ZQ13StillTest, DumpsOneFilePerShotWithoutOverwriting) {
  // OutputRawFile=1 turns the dumps on; clearing the INI cache makes the camera read the new file.
  WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ10\n[DEBUG]\nOutputRawFile=1\n");
  zq::platform::ClearIniCache();
  for (int shot = 0; shot < 2; ++shot) {
    ASSERT_EQ(camera_->CaptureSIA(0, capture_.data()), 1) << Pair().first;
    Exposed();
    Deliver(static_cast<uint8_t>(0x10 + shot));
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, static_cast<size_t>(shot + 1)));
  }
  std::vector<std::string> dumps;
  if (DIR* folder = opendir(dir_.Path().c_str())) {
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      // Only names starting with "CaptureSIA_(" count; two files after two shots shows the second
      // did not replace the first.
      if (name.rfind("CaptureSIA_(", 0) == 0) dumps.push_back(name);
    }
    closedir(folder);
  }
  ASSERT_EQ(dumps.size(), 2u);
  const uint32_t packet = camera_->GetSIAPacketSize(2);
  for (const std::string& name : dumps) {
    // Each dump holds exactly one type-2 packet.
    EXPECT_EQ(zq::test::ReadTextFile(dir_.File(name)).size(), packet) << name;
  }
}

TEST_F(ZQ13StillTest, RandomTriggerStartContinueAndStop) {
  camera_->m_siaShiftMode = 2;
  // Shift mode 2 is refused with its own error before any capture starts; shift 0 is then
  // accepted.
  EXPECT_EQ(camera_->StartRandomTriggerCapture(0, capture_.data()), 0);
  EXPECT_EQ(Pair().first, kCAM_SIA_CANNOT_RANDOM_TRIGGER);
  camera_->m_siaShiftMode = 0;

  ASSERT_EQ(camera_->StartRandomTriggerCapture(0, capture_.data()), 1) << Pair().first;
  EXPECT_EQ(camera_->State(), kCamStateTriggerCapture);
  EXPECT_EQ(Count(E_INSID_RANDOM_OR_SW_TRIGGER_START), 1);
  Exposed();
  Deliver(0x20);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  // A random-trigger shot reports value 3; the state stays in trigger capture with the phase back
  // at 1, waiting for a continue.
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().value, 3u);
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateTriggerCapture);
  EXPECT_EQ(camera_->SIAPhase(), 1);

  // Continue issues exactly one transfer read and moves the phase to 2, without a new start
  // instruction.
  ASSERT_EQ(camera_->ContinueRandomTriggerCapture(0, capture_.data()), 1) << Pair().first;
  EXPECT_EQ(Count(E_INSID_SIA_TRANSFER_READ), 1);
  EXPECT_EQ(camera_->SIAPhase(), 2);
  ASSERT_EQ(camera_->StopRandomTriggerCapture(1), 1) << Pair().first;
  EXPECT_EQ(Count(E_INSID_RANDOM_OR_SW_TRIGGER_STOP), 1);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
}

}  // namespace
}  // namespace zq::driver::cif3test
