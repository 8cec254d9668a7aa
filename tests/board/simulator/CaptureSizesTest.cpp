// Frame sizes and shot counts of the capture thread, per model and register setting.
#include "SimulatorTestSupport.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

// A register write made before a size is read: SetRegister receives code as the register address
// and bytes as the contents written from there.
struct Setting {
  uint16_t code;
  Bytes bytes;
};

// One expected result: a board model, an optional board kind override, the register writes, and
// the width, height and shot count the getters should report.
struct SizeCase {
  const char* name;
  const char* board;
  int32_t kind;  // -1: the board's own
  std::vector<Setting> settings;
  int32_t width;
  int32_t height;
  // Live cases put 0 here, and the live test never reads it.
  int shots;  // still cases: GetCaptureTransNum
};

class CaptureSizesTest : public SimulatorTest {
 protected:
  // Clears the process-wide simulator state first so registers or a kind from the previous case in
  // the same loop cannot carry over. The Board key is set before the simulator is built, and the
  // kind override and register writes come after construction.
  std::unique_ptr<TestSimulator> Make(const SizeCase& c) {
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    SetKey("Board", c.board);
    auto simulator = std::make_unique<TestSimulator>();
    if (c.kind >= 0) simulator->SetBoardKindForTests(c.kind);
    for (const Setting& setting : c.settings) SetRegister(setting.code, setting.bytes);
    return simulator;
  }
};

TEST_F(CaptureSizesTest, LiveSizes) {
  // The window height is the third and fourth bytes of 0x0608, low byte first. For example, {0x58,
  // 0x02} is 0x0258 = 600, {0, 2} is 512 and {0, 1} is 256, while a height of 0 gives the full
  // height.
  const SizeCase cases[] = {
      {"ZQ13 full width, window height", "ZQ13", -1, {}, 1600, 1200, 0},
      {"ZQ13 window height 0 follows the width", "ZQ13", -1, {{0x0608, {0, 0, 0, 0}}}, 1600, 1200, 0},
      {"ZQ13 window height 600", "ZQ13", -1, {{0x0608, {0, 0, 0x58, 0x02}}}, 1600, 600, 0},
      {"ZQ13 binning 1", "ZQ13", -1, {{0x0601, {1}}}, 800, 600, 0},
      {"ZQ13 binning 2", "ZQ13", -1, {{0x0601, {2}}}, 340, 250, 0},
      {"ZQ20 binning 1", "ZQ20", -1, {{0x0601, {1}}}, 680, 512, 0},
      {"ZQ20 window height 0", "ZQ20", -1, {{0x0608, {0, 0, 0, 0}}}, 1360, 1024, 0},
      {"ZQ20 window height 512", "ZQ20", -1, {{0x0608, {0, 0, 0, 2}}}, 1360, 512, 0},
      {"ZQ20 mono reads its own bank", "ZQ20", 6, {{0x0601, {1}}, {0x2601, {2}}}, 340, 250, 0},
      {"ZQ20 mono window", "ZQ20", 6, {{0x2608, {0, 0, 0, 1}}}, 1360, 256, 0},
      {"ZQ12 full readout", "ZQ12", -1, {{0x0600, {1}}}, 1360, 1024, 0},
      {"ZQ40BW full readout", "ZQ40BW", -1, {{0x0600, {1}}}, 1360, 1024, 0},
      {"ZQ11 full readout, format set", "ZQ11", -1, {{0x0600, {1}}, {0x0602, {1}}}, 1360, 1024, 0},
      {"ZQ11 full readout, format 0", "ZQ11", -1, {{0x0600, {1}}, {0x0602, {0}}}, 1360, 512, 0},
      {"ZQ10 full readout", "ZQ10", -1, {{0x0600, {1}}}, 1360, 512, 0},
      {"ZQ10 binning 2", "ZQ10", -1, {{0x0601, {2}}}, 340, 256, 0},
      {"ZQ12 binning 3", "ZQ12", -1, {{0x0601, {3}}}, 170, 128, 0},
      {"ZQ11 no settings", "ZQ11", -1, {}, 680, 512, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto simulator = Make(c);
    // Both outputs start at -1 so that a getter which writes nothing fails both checks.
    int32_t width = -1, height = -1;
    simulator->GetLiveImageSize(width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

// Each row also checks the shot count from GetCaptureTransNum on the same simulator, for example
// 12 shots for ZQ10 with F 3.
TEST_F(CaptureSizesTest, StillSizesAndShotCounts) {
  // F: 0x0700, B: 0x0701, D: 0x0702, E: 0x0703, T: 0x0F01.
  const SizeCase cases[] = {
      {"ZQ10 F3", "ZQ10", -1, {{0x0700, {3}}, {0x0701, {0}}}, 1360, 768, 12},
      {"ZQ10 F1", "ZQ10", -1, {{0x0700, {1}}}, 1360, 512, 2},
      {"ZQ10 F2", "ZQ10", -1, {{0x0700, {2}}}, 680, 1536, 3},
      {"ZQ10 F0 by B 2", "ZQ10", -1, {{0x0700, {0}}, {0x0701, {2}}}, 340, 256, 1},
      {"ZQ10 F0 by B 1", "ZQ10", -1, {{0x0700, {0}}, {0x0701, {1}}}, 680, 512, 1},
      {"ZQ11 T2", "ZQ11", -1, {{0x0F01, {2}}, {0x0700, {3}}}, 1434, 630, 15},
      {"ZQ12 T1", "ZQ12", -1, {{0x0F01, {1}}}, 1434, 525, 2},
      {"ZQ11 D1 E0 F3", "ZQ11", -1, {{0x0702, {1}}, {0x0703, {0}}, {0x0700, {3}}}, 1360, 3072, 3},
      {"ZQ11 D5 E1 F3", "ZQ11", -1, {{0x0702, {5}}, {0x0703, {1}}, {0x0700, {3}}}, 1360, 1536, 6},
      {"ZQ11 D5 E1 F2", "ZQ11", -1, {{0x0702, {5}}, {0x0703, {1}}, {0x0700, {2}}}, 680, 1536, 3},
      {"ZQ11 D2 F3", "ZQ11", -1, {{0x0702, {2}}, {0x0700, {3}}}, 1360, 768, 12},
      {"ZQ12 D1 E0 F3", "ZQ12", -1, {{0x0702, {1}}, {0x0700, {3}}}, 1380, 3096, 3},
      {"ZQ12 D1 E1 F3", "ZQ12", -1, {{0x0702, {1}}, {0x0703, {1}}, {0x0700, {3}}}, 1380, 1548, 6},
      {"ZQ12 D1 F1", "ZQ12", -1, {{0x0702, {1}}, {0x0700, {1}}}, 1360, 1024, 1},
      {"ZQ12 D0 F3", "ZQ12", -1, {{0x0700, {3}}}, 1380, 774, 12},
      {"ZQ12 D0 F2", "ZQ12", -1, {{0x0700, {2}}}, 690, 1548, 3},
      {"ZQ40BW F0", "ZQ40BW", -1, {{0x0700, {0}}}, 170, 128, 1},
      {"ZQ40BW F3", "ZQ40BW", -1, {{0x0700, {3}}}, 1360, 1024, 1},
      {"ZQ13 D0 B0", "ZQ13", -1, {}, 1600, 1200, 1},
      {"ZQ13 D6 B1", "ZQ13", -1, {{0x0702, {6}}, {0x0701, {1}}}, 844, 624, 1},
      {"ZQ13 D7 B0", "ZQ13", -1, {{0x0702, {7}}}, 1688, 1248, 1},
      {"ZQ20 D6 B2", "ZQ20", -1, {{0x0702, {6}}, {0x0701, {2}}}, 359, 263, 1},
      {"ZQ20 D1 B1", "ZQ20", -1, {{0x0702, {1}}, {0x0701, {1}}}, 680, 512, 1},
      {"ZQ20 mono reads its own bank", "ZQ20", 6, {{0x2702, {6}}, {0x2701, {1}}, {0x0702, {0}}}, 717, 525, 1},
      {"ZQ20 mono T2 gives one shot", "ZQ20", 6, {{0x0F01, {2}}}, 1360, 1024, 1},
  };
  // Every case builds a fresh simulator through Make, so the register writes of one row never
  // reach the next.
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto simulator = Make(c);
    int32_t width = -1, height = -1;
    simulator->GetStillImageSize(width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(simulator->GetCaptureTransNum(), c.shots);
  }
}

TEST_F(CaptureSizesTest, UnlistedSettingsLeaveTheStillSizeAlone) {
  // These register values have no size, so the getter must return without touching its outputs.
  // The shots column is not checked here.
  const SizeCase cases[] = {
      {"ZQ10 F4", "ZQ10", -1, {{0x0700, {4}}}, 0, 0, 1},
      {"ZQ10 F0 B3", "ZQ10", -1, {{0x0701, {3}}}, 0, 0, 1},
      {"ZQ13 B2", "ZQ13", -1, {{0x0701, {2}}}, 0, 0, 1},
      {"ZQ20 B3", "ZQ20", -1, {{0x0701, {3}}}, 0, 0, 1},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto simulator = Make(c);
    // 11 and 13 are sentinels: any write by GetStillImageSize changes them and fails the test.
    int32_t width = 11, height = 13;
    simulator->GetStillImageSize(width, height);
    EXPECT_EQ(width, 11);
    EXPECT_EQ(height, 13);
  }
}

// With m_bTriggerCapture set, the ZQ13 still size comes from register 0x070C. Size 1 gives 1600 x
// 1200, and 0 and 5 both give 4800 x 3600. Size 6 leaves the 7 x 7 inputs unchanged.
TEST_F(CaptureSizesTest, TriggerCapturesOfZQ13TakeTheirOwnSize) {
  SetKey("Board", "ZQ13");
  // One simulator serves every case, with no reset between them, so each iteration only rewrites
  // 0x070C.
  TestSimulator simulator;
  simulator.m_bTriggerCapture.store(1);
  struct Case {
    uint8_t size;
    int32_t width, height;
  };
  for (const Case c : {Case{1, 1600, 1200}, Case{0, 4800, 3600}, Case{5, 4800, 3600}, Case{6, 7, 7}}) {
    SetRegister(0x070C, {c.size});
    int32_t width = 7, height = 7;
    simulator.GetStillImageSize(width, height);
    EXPECT_EQ(width, c.width) << int{c.size};
    EXPECT_EQ(height, c.height) << int{c.size};
  }
}

// The pre-capture shot count depends on the board and on D (0x0702). For example, ZQ12 gives 2
// shots with D 0 but 1 shot with D 5, while ZQ10 and ZQ13 give 2 shots with D 1.
TEST_F(CaptureSizesTest, PreCaptureShots) {
  struct Case {
    const char* board;
    uint8_t d;
    int shots;
  };
  for (const Case c :
       {Case{"ZQ11", 1, 1}, Case{"ZQ12", 5, 1}, Case{"ZQ12", 0, 2}, Case{"ZQ10", 1, 2}, Case{"ZQ13", 1, 2}}) {
    // The state is reset before each case because every case builds a simulator for a different
    // board.
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    SetKey("Board", c.board);
    TestSimulator simulator;
    // D is written after construction, and the count is read straight from that register setting.
    SetRegister(0x0702, {c.d});
    EXPECT_EQ(simulator.GetPreCaptureTransNum(), c.shots) << c.board << " " << int{c.d};
  }
}

}  // namespace
}  // namespace zq::board::simtest
