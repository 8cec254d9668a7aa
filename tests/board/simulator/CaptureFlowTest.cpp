// The capture thread's frame flow: live frames and still captures with their callbacks, delivery
// into the driver's buffer cut to the transfer size, stops, the external trigger, the held error
// and the other keys read between frames.
#include <algorithm>
#include <chrono>
#include <thread>

#include "../patterns/PictureFiles.h"
#include "SimulatorTestSupport.h"
#include "board/TestPattern.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

class CaptureFlowTest : public SimulatorTest {
 protected:
  static CallbackRecorder& Recorder() { return CallbackRecorder::Instance(); }
  static int Count(int32_t message) {
    const std::vector<int32_t> messages = Recorder().Messages();
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
  }
  static bool WaitForCount(int32_t message, int count) {
    return Eventually([&] { return Count(message) >= count; });
  }
  std::unique_ptr<TestSimulator> Make(const char* board) {
    SetKey("Board", board);
    return std::make_unique<TestSimulator>();
  }
  // The driver's side of a transfer: its buffer and the transfer size.
  // Data blocks reach the callback only after a transfer was prepared with the notify flag.
  static void Notify(TestSimulator& simulator) {
    ASSERT_EQ(simulator.PrepareToScan(VRELMSG_AD_DATA_READY, 0, 1, 1, 0, 1, 0), VREL_OK);
  }
  static void Arm(TestSimulator& simulator, Bytes& buffer, size_t transfer) {
    ASSERT_EQ(simulator.PrepareToScan(VRELMSG_AD_DATA_READY, static_cast<uint32_t>(transfer), 1, 1, 0, 1, 0), VREL_OK);
    ASSERT_EQ(simulator.ReadData(buffer.data(), nullptr, 0), VREL_OK);
  }
};

// --- Delivery ---

TEST_F(CaptureFlowTest, AFrameIsCutToTheTransferSizeAndNeedsABuffer) {
  auto simulator = Make("ZQ10");  // 680 x 512, four bytes a pixel
  simulator->CaptureLiveFrame();  // no buffer yet: nothing to write to, and no harm
  Bytes buffer(2000, 0xEE);
  ASSERT_EQ(simulator->ReadData(buffer.data(), nullptr, 0), VREL_OK);
  simulator->CaptureLiveFrame();  // no transfer size: nothing copied
  EXPECT_EQ(buffer, Bytes(2000, 0xEE));
  Arm(*simulator, buffer, 1000);
  CTestPattern::SetPatternBase(0);  // the frames so far animated the pattern
  simulator->CaptureLiveFrame();
  // Pattern 0 is 0 in row 0; the effect adds the gain of step 1 (20) to the samples.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), (Bytes{20, 20, 20, 0, 20, 20, 20, 0}));
  EXPECT_EQ(Bytes(buffer.begin() + 1000, buffer.end()), Bytes(1000, 0xEE));
}

TEST_F(CaptureFlowTest, PacketsPerReadMultiplyTheTransfer) {
  auto simulator = Make("ZQ10");
  Bytes buffer(4000, 0xEE);
  ASSERT_EQ(simulator->PrepareToScan(VRELMSG_AD_DATA_READY, 1000, 1, 1, 0, 3, 0), VREL_OK);
  ASSERT_EQ(simulator->ReadData(buffer.data(), nullptr, 0), VREL_OK);
  simulator->CaptureLiveFrame();
  EXPECT_NE(buffer[2999], 0xEE);
  EXPECT_EQ(Bytes(buffer.begin() + 3000, buffer.end()), Bytes(1000, 0xEE));
}

TEST_F(CaptureFlowTest, ZQ11FullReadoutIsBuiltAsideAndPacked) {
  auto simulator = Make("ZQ11");
  SetRegister(0x0600, {1});
  SetRegister(0x0602, {1});  // 8-bit samples: 1360 x 1024 bytes
  simulator->m_bEffectStageEnabled.store(0);
  const size_t pixels = 1360 * 1024;
  Bytes buffer(pixels + 16, 0xEE);
  Arm(*simulator, buffer, pixels + 16);
  simulator->CaptureLiveFrame();
  // Each byte is the B sample of pattern 0's pixel: j + (4x * j) / 2.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{1359, 1023}}) {
    EXPECT_EQ(buffer[static_cast<size_t>(y) * 1360 + x], static_cast<uint8_t>(y + (4 * x * y) / 2)) << x << "," << y;
  }
  EXPECT_EQ(Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(pixels), buffer.end()), Bytes(16, 0xEE));
}

TEST_F(CaptureFlowTest, ZQ11FieldsAlternateTheirMark) {
  auto simulator = Make("ZQ11");
  SetRegister(0x0600, {1});  // two fields, 1360 x 512
  simulator->m_bEffectStageEnabled.store(0);
  Bytes buffer(1360 * 512 * 4, 0xEE);
  Arm(*simulator, buffer, buffer.size());
  Bytes marks;
  for (int frame = 0; frame < 4; ++frame) {
    simulator->CaptureLiveFrame();
    marks.push_back(buffer[3]);
  }
  EXPECT_EQ(marks[1], 128);
  EXPECT_EQ(marks[3], 128);
  EXPECT_NE(marks[0], 128);
  EXPECT_NE(marks[2], 128);
}

TEST_F(CaptureFlowTest, LiveSourcesThatAreNoPictureLeaveTheFrame) {
  auto simulator = Make("ZQ10");
  simulator->m_bEffectStageEnabled.store(0);
  SetKey("LiveImage", "01");  // not a pattern number: a path, and neither ".bmp" nor ".avi"
  simulator->CapturePassTail();
  Bytes buffer(680 * 512 * 4, 0xEE);
  Arm(*simulator, buffer, buffer.size());
  simulator->CaptureLiveFrame();
  EXPECT_EQ(buffer, Bytes(buffer.size(), 0));  // the head's untouched (cleared) frame
  EXPECT_EQ(CTestPattern::PatternBase(), 0);
}

TEST_F(CaptureFlowTest, Cif3FileSourcesAreCutToTheLiveWindow) {
  // A picture whose stored row r holds r in every byte.
  zq::board::pictest::WriteFile(m_dir.File("rows.bmp"), zq::board::pictest::MakeBitmap(1600, 1200, 8, [](int row, int) {
                                  return static_cast<uint8_t>(row);
                                }));
  SetKey("LiveImage", m_dir.File("rows.bmp").c_str());
  struct Case {
    uint16_t first;
    uint8_t row0, row1;
  };
  for (const Case c : {Case{100, 100, 101}, Case{1199, 1199 & 0xFF, 0}, Case{1300, 0, 0}}) {
    SCOPED_TRACE(c.first);
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    auto simulator = Make("ZQ13");  // its own frame buffers: rows outside the window are 0
    simulator->m_bEffectStageEnabled.store(0);
    simulator->CapturePassTail();
    SetRegister(0x0608, {static_cast<uint8_t>(c.first), static_cast<uint8_t>(c.first >> 8), 2, 0});
    const size_t frameBytes = 4096 + 1600 * 2 * 4 + 8192;
    Bytes buffer(frameBytes, 0xEE);
    Arm(*simulator, buffer, frameBytes);
    simulator->CaptureLiveFrame();
    EXPECT_EQ(Bytes(buffer.begin() + 4096, buffer.begin() + 4099), Bytes(3, c.row0));
    EXPECT_EQ(Bytes(buffer.begin() + 4096 + 6400, buffer.begin() + 4099 + 6400), Bytes(3, c.row1));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{0x44, 0x41, 0x45, 0x48}));
  }
}

TEST_F(CaptureFlowTest, TheZQ20PatternFollowsTheSelectedSensor) {
  zq::board::pictest::WriteFile(m_dir.File("grey.bmp"), zq::board::pictest::MakeBitmap(1360, 1024, 8, [](int row, int) {
                                  return static_cast<uint8_t>(row);
                                }));
  SetKey("LiveImage", m_dir.File("grey.bmp").c_str());
  auto simulator = Make("ZQ20");
  simulator->m_bEffectStageEnabled.store(0);
  simulator->CapturePassTail();
  SetRegister(0x0608, {10, 0, 2, 0});
  SetRegister(0x2608, {10, 0, 2, 0});
  const size_t colourBytes = 4096 + 1360 * 2 * 4 + 8192;
  Bytes buffer(colourBytes, 0xEE);
  Arm(*simulator, buffer, colourBytes);
  simulator->CaptureLiveFrame();
  EXPECT_EQ(Bytes(buffer.begin() + 4096, buffer.begin() + 4100), (Bytes{10, 10, 10, 0}));
  // The monochrome sensor: one byte a pixel, its rows from the same window.
  simulator->SetBoardKindForTests(CCameraBoardZQSimulator::kBoardKindZQ20Mono);
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  simulator->CaptureLiveFrame();
  EXPECT_EQ(Bytes(buffer.begin() + 4096, buffer.begin() + 4096 + 1360), Bytes(1360, 10));
  EXPECT_EQ(Bytes(buffer.begin() + 4096 + 1360, buffer.begin() + 4096 + 2720), Bytes(1360, 11));
}

// --- Through the capture thread ---

TEST_F(CaptureFlowTest, ALiveStartGivesOneFrameAndItsDataBlock) {
  auto simulator = Start("ZQ12");
  SetRegister(0x0602, {1});
  const size_t frameBytes = 4096 + 680 * 512 + 4096;
  Bytes buffer(frameBytes, 0xEE);
  Arm(*simulator, buffer, frameBytes);
  ASSERT_EQ(simulator->StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  ASSERT_TRUE(WaitForCount(VRELMSG_AD_DATA_READY, 1));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{0x44, 0x41, 0x45, 0x48}));
  EXPECT_EQ(Bytes(buffer.begin() + 4096 + 680 * 512, buffer.begin() + 4096 + 680 * 512 + 4),
            (Bytes{0x54, 0x4F, 0x4F, 0x46}));
  EXPECT_EQ(Recorder().Calls().back().threadId, simulator->m_dwMessageThreadId.load());
  EXPECT_EQ(simulator->m_lStartCount.load(), 0);
}

TEST_F(CaptureFlowTest, StillShotsWaitForTheGateAndThePartTaken) {
  auto simulator = Start("ZQ10");
  SetRegister(0x0700, {1});  // two shots of 1360 x 512
  Bytes buffer(1360 * 512 * 4, 0xEE);
  Arm(*simulator, buffer, buffer.size());
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE), VREL_OK);
  ASSERT_TRUE(WaitForCount(2, 1));  // the step code 0x0202, then the shot waits for the gate
  EXPECT_EQ(Count(VRELMSG_AD_DATA_READY), 0);
  TestSimulator::ShotGate().store(1);
  ASSERT_TRUE(WaitForCount(VRELMSG_AD_DATA_READY, 1));
  EXPECT_EQ(Count(2), 1);  // the next shot waits for the part to be taken
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_TRANSFER_READ), VREL_OK);
  ASSERT_TRUE(WaitForCount(VRELMSG_AD_DATA_READY, 2));
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_TRANSFER_READ), VREL_OK);
  EXPECT_EQ(Recorder().Messages(), (std::vector<int32_t>{VRELMSG_SINGLE_EXPOSURE_DONE, VRELMSG_AD_DATA_READY,
                                                         VRELMSG_SINGLE_EXPOSURE_DONE, VRELMSG_AD_DATA_READY}));
  EXPECT_NE(buffer[0], 0xEE);
}

TEST_F(CaptureFlowTest, AStopEndsAStillAfterTheCurrentShotAndOpensTheGate) {
  auto simulator = Start("ZQ10");
  SetRegister(0x0700, {3});  // twelve shots, step code 0x0203 (callback 3)
  Notify(*simulator);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_SINGLE_TRANSFER), VREL_OK);  // the gate is open from the start
  ASSERT_TRUE(WaitForCount(VRELMSG_AD_DATA_READY, 1));
  // Closed again, the gate shows when the capture has ended (it ends with the gate open).
  TestSimulator::ShotGate().store(0);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_SINGLE_END), VREL_OK);  // stop while the part is pending
  ASSERT_TRUE(Eventually([] { return TestSimulator::ShotGate().load() == 1; }));
  EXPECT_EQ(Recorder().Messages(), (std::vector<int32_t>{VRELMSG_SHIFT_EXPOSURE_DONE, VRELMSG_AD_DATA_READY}));
  // The next start is a live frame.
  ASSERT_EQ(simulator->InstructCamera(E_INSID_LV_START), VREL_OK);
  ASSERT_TRUE(WaitForCount(VRELMSG_AD_DATA_READY, 2));
  EXPECT_EQ(Count(3), 1);
  EXPECT_EQ(simulator->m_dwCapturesTaken.load(), 2u);
}

TEST_F(CaptureFlowTest, AStopWhileWaitingForTheGateEndsTheCapture) {
  auto simulator = Start("ZQ11");
  Notify(*simulator);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE), VREL_OK);
  ASSERT_TRUE(WaitForCount(2, 1));
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_TRANSFER_ABORT), VREL_OK);
  ASSERT_TRUE(Eventually([] { return TestSimulator::ShotGate().load() == 1; }));
  EXPECT_EQ(Count(VRELMSG_AD_DATA_READY), 0);
  EXPECT_EQ(simulator->Exit(), VREL_OK);
}

TEST_F(CaptureFlowTest, PreCaptureShotsComeFirst) {
  auto simulator = Start("ZQ12");
  SetRegister(0x0705, {1});  // pre-capture: two shots (D is 0)
  Notify(*simulator);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_SINGLE_TRANSFER), VREL_OK);  // still start, the gate open
  for (int shot = 1; shot <= 2; ++shot) {
    ASSERT_TRUE(WaitForCount(VRELMSG_AD_DATA_READY, shot)) << shot;
    ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_TRANSFER_READ), VREL_OK);
  }
  // The pre-capture closes the gate behind it; the shot proper waits for it again. ZQ12 raises
  // its steps through 1233: callback 2 for each pre-capture shot and for the shot.
  ASSERT_TRUE(WaitForCount(2, 3));
  EXPECT_EQ(Count(VRELMSG_AD_DATA_READY), 2);
  TestSimulator::ShotGate().store(1);
  ASSERT_TRUE(WaitForCount(VRELMSG_AD_DATA_READY, 3));
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_TRANSFER_READ), VREL_OK);
}

TEST_F(CaptureFlowTest, TriggerStillsOfTheNewestGenerationReportStepThree) {
  auto simulator = Start("ZQ13");
  SetRegister(0x070C, {1});  // a 1600 x 1200 trigger still
  Notify(*simulator);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_SHIFT_CAPTURE), VREL_OK);
  ASSERT_TRUE(WaitForCount(VRELMSG_AD_DATA_READY, 1));
  EXPECT_EQ(Recorder().Messages().front(), 3);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_TRANSFER_READ), VREL_OK);
}

// --- Between frames ---

TEST_F(CaptureFlowTest, ExternalTriggerGivesOneCallbackAndIsReset) {
  auto simulator = Start("ZQ10");
  SetKey("ExternalTrigger", "1");
  ASSERT_TRUE(Eventually([&] { return Key("ExternalTrigger") == "0"; }));
  ASSERT_TRUE(WaitForCount(4, 1));
  // Let the capture thread run a few more passes (each ~15 ms): the reset key gives no second trigger.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(Count(4), 1);
}

TEST_F(CaptureFlowTest, ZQ11AndZQ12TriggerOnceUntilTheDriverClearsTheBit) {
  for (const char* board : {"ZQ11", "ZQ12"}) {
    SCOPED_TRACE(board);
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    Recorder().Clear();
    auto simulator = Make(board);
    ASSERT_EQ(simulator->RegisterCallback(&CallbackRecorder::Callback, nullptr), VREL_OK);
    SetKey("ExternalTrigger", "1");
    simulator->CapturePassTail();
    EXPECT_EQ(Count(4), 1);
    EXPECT_EQ(Register(0x0F0C)[0] & 1, 1);
    EXPECT_EQ(Key("ExternalTrigger"), "0");
    SetKey("ExternalTrigger", "1");
    simulator->CapturePassTail();
    EXPECT_EQ(Count(4), 1);
    EXPECT_EQ(Key("ExternalTrigger"), "0");
    SetRegister(0x0F0C, {0, 0});
    SetKey("ExternalTrigger", "1");
    simulator->CapturePassTail();
    EXPECT_EQ(Count(4), 2);
  }
}

TEST_F(CaptureFlowTest, HeldErrorsSetTheErrorWordAndStatus) {
  auto simulator = Make("ZQ11");
  SetKey("HoldError", "");
  simulator->CapturePassTail();
  EXPECT_EQ(Register(0x0001), (Bytes{0, 0}));
  EXPECT_EQ(Register(0x0000), (Bytes{0xEB, 0x00}));
  SetRegister(0x0000, {0xE1, 0x00});
  SetKey("HoldError", "33");
  simulator->CapturePassTail();
  EXPECT_EQ(Register(0x0001), (Bytes{33, 0}));
  EXPECT_EQ(Register(0x0000), (Bytes{0xE0, 0x00}));
  SetRegister(0x0001, {0, 0});
  SetKey("HoldError", "0");
  simulator->CapturePassTail();
  EXPECT_EQ(Register(0x0001), (Bytes{0, 0}));
}

TEST_F(CaptureFlowTest, TemperatureAndObLevelFollowTheirKeys) {
  auto simulator = Make("ZQ20");
  simulator->CapturePassTail();
  EXPECT_EQ(Register(0x0800), (Bytes{0, 5}));
  SetKey("CCDTemperature", "-3");
  SetKey("OB", "48");
  simulator->CapturePassTail();
  EXPECT_EQ(Register(0x0800), (Bytes{0, 0xFD}));
  EXPECT_EQ(Register(0x0509), (Bytes{48}));
  // The monochrome sensor has its own registers.
  simulator->SetBoardKindForTests(CCameraBoardZQSimulator::kBoardKindZQ20Mono);
  SetKey("OB", "7");
  simulator->CapturePassTail();
  EXPECT_EQ(Register(0x2509), (Bytes{7}));
  EXPECT_EQ(Register(0x0509), (Bytes{48}));
}

TEST_F(CaptureFlowTest, AeValueIsRefreshedOnEveryPass) {
  auto simulator = Make("ZQ12");
  SetKey("ExposureRange", "wide");
  SetRegister(0x0108, {1, 0, 4, 0});  // 4 s: above 3 s on the wide range
  simulator->CapturePassTail();
  EXPECT_EQ(Register(0x0105), (Bytes{200, 200, 200, 0x64}));
}

}  // namespace
}  // namespace zq::board::simtest
