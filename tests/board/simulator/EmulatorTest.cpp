// CCameraBoardZQEmulator: the simulator with a head's waits, followed step by step on a manual
// clock (no test waits for an exposure in real time).
#include <functional>
#include <thread>

#include "SimulatorTestSupport.h"
#include "board/CameraBoardZQEmulator.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

class TestEmulator : public CCameraBoardZQEmulator {
 public:
  ~TestEmulator() override { StopThreads(); }
  using CCameraBoardZQSimulator::m_bStopCapture;
  using CCameraBoardZQSimulator::m_dwHeadDelays;
  using CCameraBoardZQSimulator::m_dwMessageThreadId;
};

class EmulatorTest : public SimulatorTest {
 protected:
  std::unique_ptr<TestEmulator> Make(const char* board) {
    SetKey("Board", board);
    return std::make_unique<TestEmulator>();
  }

  // Runs wait on its own thread and moves the clock on by step ms whenever it sits in a head
  // delay; returns the number of steps it took. beforeStep(n) runs while the wait sits in its
  // step n, before the clock moves.
  static uint32_t Steps(zq::platform::ManualClock& clock, TestEmulator& emulator, const std::function<void()>& wait,
                        uint32_t step = 15, const std::function<void(uint32_t)>& beforeStep = {}) {
    std::atomic<bool> done{false};
    const uint32_t first = emulator.m_dwHeadDelays.load();
    std::thread waiter([&] {
      wait();
      done.store(true);
    });
    uint32_t steps = 0;
    for (;;) {
      EXPECT_TRUE(Eventually([&] {
        return done.load() ||
               (emulator.m_dwHeadDelays.load() - first == steps + 1 && zq::platform::detail::TimedWaiterCount() >= 1);
      }));
      if (done.load()) break;
      ++steps;
      if (beforeStep) beforeStep(steps);
      clock.Advance(step);
    }
    waiter.join();
    return steps;
  }
};

TEST_F(EmulatorTest, NameAndLevel) {
  auto emulator = Make("ZQ10");
  EXPECT_EQ(emulator->GetVirtualLevel(), E_VIRTUAL_LEVEL_EMULATOR);
  char name[32] = {};
  EXPECT_EQ(emulator->GetVirtualName(name, 22), 0);
  EXPECT_EQ(emulator->GetVirtualName(name, 23), 1);
  EXPECT_STREQ(name, "CCameraBoardZQEmulator");
  TestEmulator copy(*emulator);
  EXPECT_EQ(copy.GetVirtualLevel(), E_VIRTUAL_LEVEL_EMULATOR);
  EXPECT_EQ(copy.CurrentBoardKind(), CCameraBoardZQSimulator::kBoardKindZQ10);
}

TEST_F(EmulatorTest, StillExposureWaitsInFifteenMillisecondSteps) {
  zq::platform::ManualClock clock;
  auto emulator = Make("ZQ10");
  struct Case {
    Bytes exposure;  // denominator, numerator
    uint16_t times;
    uint32_t steps;
  };
  const Case cases[] = {
      {{1, 0, 1, 0}, 1, 67},    // 1 s: 1000 ms
      {{1, 0, 1, 0}, 3, 200},   // three shots' worth
      {{0x3C, 0, 1, 0}, 1, 2},  // 1/60 s: 16 ms
      {{0x64, 0, 1, 0}, 1, 0},  // 1/100 s: 10 ms, not waited
      {{0, 0, 1, 0}, 1, 0},     // no denominator
  };
  for (const Case& c : cases) {
    SetRegister(0x0108, c.exposure);
    const uint32_t steps = Steps(clock, *emulator, [&] { emulator->WaitSIAExposureTime(c.times); });
    EXPECT_EQ(steps, c.steps) << int{c.exposure[0]} << "/" << int{c.exposure[2]} << " x" << c.times;
  }
}

TEST_F(EmulatorTest, LongStillExposuresAreCutToSixteenBits) {
  zq::platform::ManualClock clock;
  auto emulator = Make("ZQ12");
  SetRegister(0x0108, {1, 0, 0x42, 0});  // 66 s: 66000 ms, kept to 16 bits: 464 ms
  EXPECT_EQ(Steps(clock, *emulator, [&] { emulator->WaitSIAExposureTime(1); }), 31u);
}

TEST_F(EmulatorTest, LiveExposureOnlyWhereTheHeadSetsIt) {
  zq::platform::ManualClock clock;
  struct Case {
    const char* board;
    uint8_t liveOn;
    Bytes live;   // id 29
    Bytes still;  // id 27
    uint32_t steps;
  };
  const Case cases[] = {
      {"ZQ11", 1, {30, 0, 1, 0}, {1, 0, 1, 0}, 3},             // the shorter: 33 ms
      {"ZQ12", 1, {1, 0, 1, 0}, {0x3C, 0, 1, 0}, 2},           // 16 ms from id 27
      {"ZQ40BW", 1, {1, 0, 2, 0}, {1, 0, 1, 0}, 67},           // 1000 ms
      {"ZQ11", 0, {30, 0, 1, 0}, {1, 0, 1, 0}, 0},             // live exposure off
      {"ZQ10", 1, {30, 0, 1, 0}, {1, 0, 1, 0}, 0},             // never on ZQ10
      {"ZQ11", 1, {0, 0, 1, 0}, {1, 0, 1, 0}, 0},              // no denominator in id 29
      {"ZQ11", 1, {1, 0, 0xFF, 0xFF}, {1, 0, 0xFF, 0xFF}, 0},  // beyond 600,000 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    auto emulator = Make(c.board);
    SetRegister(0x0109, {c.liveOn});
    SetRegister(0x010A, c.live);
    SetRegister(0x0108, c.still);
    EXPECT_EQ(Steps(clock, *emulator, [&] { emulator->WaitLVExposureTime(1); }), c.steps);
  }
}

TEST_F(EmulatorTest, AStopEndsAnExposureAtItsNextStep) {
  zq::platform::ManualClock clock;
  auto emulator = Make("ZQ11");
  SetRegister(0x0108, {1, 0, 1, 0});
  const uint32_t steps = Steps(
      clock, *emulator, [&] { emulator->WaitSIAExposureTime(1); }, 15,
      [&](uint32_t step) {
        if (step == 2) emulator->m_bStopCapture.store(1);
      });
  EXPECT_EQ(steps, 2u);
}

TEST_F(EmulatorTest, EchoBackStepsAndBoardInitialisationTakeTheirTime) {
  zq::platform::ManualClock clock;
  auto emulator = Make("ZQ11");
  EXPECT_EQ(Steps(
                clock, *emulator, [&] { emulator->WaitLnkEchoBackTimer(20); }, 20),
            1u);
  EXPECT_EQ(Steps(
                clock, *emulator, [&] { emulator->InitializeZQBoard(); }, 100),
            1u);
  // Through the message thread: the status write of 10 answers after the board's 100 ms.
  ASSERT_EQ(emulator->Initialize(0, nullptr), VREL_OK);
  ASSERT_EQ(emulator->RegisterCallback(&CallbackRecorder::Callback, nullptr), VREL_OK);
  uint16_t value = 10;
  const uint32_t before = emulator->m_dwHeadDelays.load();
  ASSERT_EQ(emulator->SetCameraParam(E_PRMID_STATUS, &value, 2), VREL_OK);
  ASSERT_TRUE(Eventually(
      [&] { return emulator->m_dwHeadDelays.load() > before && zq::platform::detail::TimedWaiterCount() >= 1; }));
  EXPECT_TRUE(CallbackRecorder::Instance().Calls().empty());
  clock.Advance(100);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  EXPECT_EQ(CallbackRecorder::Instance().Messages(), (std::vector<int32_t>{VRELMSG_INIT_COMPLETE}));
}

TEST_F(EmulatorTest, ExitDoesNotWaitOutAnExposure) {
  zq::platform::ManualClock clock;
  auto emulator = Make("ZQ12");
  SetRegister(0x0108, {1, 0, 0x10, 0});  // 16 s
  ASSERT_EQ(emulator->Initialize(0, nullptr), VREL_OK);
  const uint32_t before = emulator->m_dwHeadDelays.load();
  ASSERT_EQ(emulator->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE), VREL_OK);  // still: exposure first
  ASSERT_TRUE(Eventually([&] { return emulator->m_dwHeadDelays.load() > before; }));
  EXPECT_EQ(emulator->Exit(), VREL_OK);  // the clock never moves
  EXPECT_EQ(emulator->m_dwMessageThreadId.load(), 0u);
}

}  // namespace
}  // namespace zq::board::simtest
