// Notifications and the simulator's threads: head answers on the message thread (with the head's
// delays on a manual clock), link echo-backs, the random trigger from another process, and the
// stop of the threads.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "SimulatorTestSupport.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Each test starts from the state SimulatorTest::SetUp gives it: fresh process-wide simulator
// state, an empty recorder, its own Veltrane.ini and its own event name; these helpers only add
// status writes, clock waits and message counts on top.
class SimulatorThreadsTest : public SimulatorTest {
 protected:
  // One recorder serves the whole process, so callbacks from every simulator a test makes land in
  // the same list; a test that loops over cases clears it itself.
  static CallbackRecorder& Recorder() { return CallbackRecorder::Instance(); }

  static tagVRELRESULT WriteStatus(TestSimulator& simulator, uint16_t value) {
    // The status word goes in as a two-byte E_PRMID_STATUS parameter; the tests below write 10,
    // 0x0100, 0x0000 and 0x0002 through it.
    return simulator.SetCameraParam(E_PRMID_STATUS, &value, 2);
  }

  // Waits until some thread sits in a timed wait on the (manual) process clock.
  static void WaitForTimedWaiter() {
    // Called before every ManualClock::Advance so the head's delay is already counting when the
    // clock moves; an advance made before the message thread starts its wait would not be seen by
    // that wait.
    ASSERT_TRUE(Eventually([] { return zq::platform::detail::TimedWaiterCount() >= 1; }));
  }

  static int Count(int32_t message) {
    // Counts in a snapshot taken under the recorder's mutex, so callbacks that arrive later are
    // not included.
    const std::vector<int32_t> messages = Recorder().Messages();
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
  }
};

// A board model and the first byte of register 0x0000 expected after a status write of 10.
struct InitialiseCase {
  const char* board;
  uint8_t byte0;
};

// SetUp resets process state only once per test, so each case resets it and clears the recorder
// itself before starting its own simulator.
TEST_F(SimulatorThreadsTest, StatusWriteOfTenInitialisesTheHeadOnTheMessageThread) {
  // ZQ13 starts from a cleared status byte to show its bits (0x60).
  const InitialiseCase cases[] = {{"ZQ10", 0x6B}, {"ZQ11", 0xE9}, {"ZQ13", 0x60}};
  for (const InitialiseCase& c : cases) {
    SCOPED_TRACE(c.board);
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    Recorder().Clear();
    auto simulator = Start(c.board);
    // Cleared after Start, once Initialize has set up the registers, and before the status write,
    // so the expected byte holds only what the write sets.
    if (std::string(c.board) == "ZQ13") TestSimulator::Registers().SetByte(0x0000, 0, 0x00);
    ASSERT_EQ(WriteStatus(*simulator, 10), VREL_OK);
    ASSERT_TRUE(Recorder().WaitFor(1));
    const CallbackCall call = Recorder().Calls()[0];
    EXPECT_EQ(call.message, VRELMSG_INIT_COMPLETE);
    // The recording callback receives the simulator itself as p2.
    EXPECT_EQ(call.p2, static_cast<void*>(simulator.get()));
    // The answer comes on the message thread, not on the thread that wrote the status.
    EXPECT_EQ(call.threadId, simulator->m_dwMessageThreadId.load());
    EXPECT_EQ(Register(0x0000)[0], c.byte0);
  }
}

TEST_F(SimulatorThreadsTest, UpdateModeBitIsSetAndClearedAfterTheHeadsDelay) {
  // Created before Start so the head delays that the simulator's threads wait out are measured on
  // this clock and move only with Advance.
  zq::platform::ManualClock clock;
  auto simulator = Start("ZQ11");
  // The update-mode flag is set at once by the write; the bit in register 0x0000 and the callback
  // wait for the 100 ms head delay.
  ASSERT_EQ(WriteStatus(*simulator, 0x0100), VREL_OK);
  EXPECT_EQ(TestSimulator::UpdateMode().load(), 1);
  WaitForTimedWaiter();
  // One millisecond short of the delay: the message thread is still waiting, so nothing is posted
  // and byte 1 of register 0x0000 is still 0x00.
  clock.Advance(99);
  WaitForTimedWaiter();
  EXPECT_EQ(Recorder().Calls().size(), 0u);
  EXPECT_EQ(Register(0x0000), (Bytes{0xE1, 0x00}));
  // The hundredth millisecond ends the delay, so the answer and the register bit follow.
  clock.Advance(1);
  ASSERT_TRUE(Recorder().WaitFor(1));
  EXPECT_EQ(Recorder().Messages(), (std::vector<int32_t>{VRELMSG_INIT_COMPLETE}));
  EXPECT_EQ(Register(0x0000), (Bytes{0xE1, 0x01}));

  // Leaving update mode: the bit goes after the delay, with callback 0 again.
  ASSERT_EQ(WriteStatus(*simulator, 0x0000), VREL_OK);
  // Leaving update mode clears the flag at once, but the register bit only goes after another 100
  // ms.
  EXPECT_EQ(TestSimulator::UpdateMode().load(), 0);
  WaitForTimedWaiter();
  clock.Advance(100);
  ASSERT_TRUE(Recorder().WaitFor(2));
  EXPECT_EQ(Recorder().Messages(), (std::vector<int32_t>{VRELMSG_INIT_COMPLETE, VRELMSG_INIT_COMPLETE}));
  EXPECT_EQ(Register(0x0000), (Bytes{0xE1, 0x00}));

  // Outside update mode a word without the bit posts nothing: the next answer is the power-on's.
  ASSERT_EQ(WriteStatus(*simulator, 0x0002), VREL_OK);
  // The power-on answer works as a marker: had the 0x0002 write posted anything, its callback
  // would be recorded before POWER_ON_DONE.
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_ON), VREL_OK);
  ASSERT_TRUE(Recorder().WaitFor(3));
  EXPECT_EQ(Recorder().Messages(),
            (std::vector<int32_t>{VRELMSG_INIT_COMPLETE, VRELMSG_INIT_COMPLETE, VRELMSG_POWER_ON_DONE}));
}

// The update start and end instructions behave like the status bit: flag at once, then byte 1 of
// register 0x0000 and the entered or left message after 100 ms.
TEST_F(SimulatorThreadsTest, UpdateInstructionsAnswerAfterTheHeadsDelay) {
  zq::platform::ManualClock clock;
  auto simulator = Start("ZQ12");
  ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_START), VREL_OK);
  EXPECT_EQ(TestSimulator::UpdateMode().load(), 1);
  WaitForTimedWaiter();
  clock.Advance(100);
  ASSERT_TRUE(Recorder().WaitFor(1));
  EXPECT_EQ(Register(0x0000)[1], 0x01);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_END), VREL_OK);
  EXPECT_EQ(TestSimulator::UpdateMode().load(), 0);
  WaitForTimedWaiter();
  clock.Advance(100);
  ASSERT_TRUE(Recorder().WaitFor(2));
  EXPECT_EQ(Recorder().Messages(), (std::vector<int32_t>{VRELMSG_UPDATE_MODE_ENTERED, VRELMSG_UPDATE_MODE_LEFT}));
  EXPECT_EQ(Register(0x0000)[1], 0x00);
}

TEST_F(SimulatorThreadsTest, ShutterReleaseCountsOneAfterTheHeadsDelay) {
  zq::platform::ManualClock clock;
  // Written before Start so the simulator reads the shutter count from the ini when it
  // initialises.
  SetKey("ShutterCount", "255");
  auto simulator = Start("ZQ10");
  uint16_t release = 1;
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_LIGHT_PATH, &release, 2), VREL_OK);
  // Right after the release register 0x0F20 is still absent; the count shows up in 0x0F21 only
  // after the delay.
  EXPECT_FALSE(Present(0x0F20));
  WaitForTimedWaiter();
  clock.Advance(100);
  ASSERT_TRUE(Recorder().WaitFor(1));
  EXPECT_EQ(Recorder().Messages(), (std::vector<int32_t>{VRELMSG_LIGHT_PATH_SHUTTER_DONE}));
  EXPECT_EQ(Register(0x0F21), (Bytes{0x00, 0x01, 0x00, 0x00}));
}

// Exit is called while the message thread waits out a head delay on a clock that never advances,
// so it can only return if it breaks that wait.
TEST_F(SimulatorThreadsTest, ExitDoesNotWaitForAHeadDelay) {
  zq::platform::ManualClock clock;
  auto simulator = Start("ZQ11");
  ASSERT_EQ(WriteStatus(*simulator, 0x0100), VREL_OK);
  WaitForTimedWaiter();
  EXPECT_EQ(simulator->Exit(), VREL_OK);  // the clock never moves
  EXPECT_EQ(simulator->m_dwMessageThreadId.load(), 0u);
  // The interrupted status answer is dropped, not raised.
  EXPECT_EQ(Recorder().Calls().size(), 0u);
}

struct AnswerCase {
  tagE_INSID instruction;
  int32_t callback;
};

// Each instruction must add exactly one answer before the next is sent, so the newest recorded
// call belongs to the current case.
TEST_F(SimulatorThreadsTest, InstructionsAnswerWithTheirCallbacks) {
  const AnswerCase cases[] = {{E_INSID_INITIALISE, VRELMSG_HEAD_INITIALISED},
                              {E_INSID_POWER_ON, VRELMSG_POWER_ON_DONE},
                              {E_INSID_POWER_OFF, VRELMSG_POWER_OFF_DONE},
                              {E_INSID_LINK_OPEN, VRELMSG_LINK_OPEN_DONE},
                              {E_INSID_LINK_CLOSE, VRELMSG_LINK_CLOSE_DONE},
                              {E_INSID_LINK_SEND, VRELMSG_LINK_FRAME_SENT},
                              {E_INSID_LINK_RECEIVE, VRELMSG_LINK_FRAME_READY},
                              {E_INSID_INIT_CAMERA, VRELMSG_INIT_CAMERA_DONE},
                              {E_INSID_INIT_CAMERA_MONO, VRELMSG_INIT_CAMERA_MONO_DONE},
                              {E_INSID_POWER_ON_DEFAULT_EEPROM, VRELMSG_POWER_ON_DONE}};
  auto simulator = Start("ZQ20");
  size_t expected = 0;
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.instruction);
    ASSERT_EQ(simulator->InstructCamera(c.instruction), VREL_OK);
    ASSERT_TRUE(Recorder().WaitFor(++expected));
    const CallbackCall call = Recorder().Calls().back();
    EXPECT_EQ(call.message, c.callback);
    EXPECT_EQ(call.threadId, simulator->m_dwMessageThreadId.load());
  }
  // Instruction 37 marks the head initialised like a status write of 10.
  EXPECT_EQ(Register(0x0000)[0], 0xE2);
}

// Starts from ZQ11, whose board kind reads 2: a plain camera init keeps it, mono init moves it to
// 6, and only from 6 does a plain init lead to 5.
TEST_F(SimulatorThreadsTest, SensorSelectionSwitchesOnlyBetweenTheZQ20Sensors) {
  auto simulator = Start("ZQ11");
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA), VREL_OK);
  ASSERT_TRUE(Recorder().WaitFor(1));
  EXPECT_EQ(simulator->CurrentBoardKind(), 2);  // only kind 6 returns to 5
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA_MONO), VREL_OK);
  ASSERT_TRUE(Recorder().WaitFor(2));
  EXPECT_EQ(simulator->CurrentBoardKind(), 6);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA), VREL_OK);
  ASSERT_TRUE(Recorder().WaitFor(3));
  EXPECT_EQ(simulator->CurrentBoardKind(), 5);
  EXPECT_EQ(Recorder().Messages(),
            (std::vector<int32_t>{VRELMSG_INIT_CAMERA_DONE, VRELMSG_INIT_CAMERA_MONO_DONE, VRELMSG_INIT_CAMERA_DONE}));
}

TEST_F(SimulatorThreadsTest, LinkNotificationsCanBeSwitchedOffAndOn) {
  auto simulator = Start("ZQ12");
  uint16_t test[2] = {256, 0};
  // Behavior mode {256, 0} switches link notifications off, so the link send right after it raises
  // nothing.
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_BEHAVIOR_MODE, test, 4), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_LINK_SEND), VREL_OK);  // link send: silent
  uint8_t link[4] = {7, 7, 7, 7};
  // All four bytes are set to 7 so the bytes that link open clears (the first and third) show.
  TestSimulator::Registers().Store(0x0901, link, 4);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_LINK_OPEN), VREL_OK);  // link open: clears and answers
  ASSERT_TRUE(Recorder().WaitFor(1));
  EXPECT_EQ(Register(0x0901), (Bytes{0, 7, 0, 7}));
  ASSERT_EQ(simulator->InstructCamera(E_INSID_LINK_SEND), VREL_OK);
  ASSERT_TRUE(Recorder().WaitFor(2));
  // Only two calls: the silent send before the link open left none, and the send after it answers
  // again.
  EXPECT_EQ(Recorder().Messages(), (std::vector<int32_t>{VRELMSG_LINK_OPEN_DONE, VRELMSG_LINK_FRAME_SENT}));
}

// The send block written at 0x44000 is copied back to 0x40000 by the echo-back thread once the
// delay given as behavior mode 9 has passed.
TEST_F(SimulatorThreadsTest, LinkSendEchoesBackTheSentBlock) {
  auto simulator = Start("ZQ12");
  // The send block: its first word is its length.
  uint32_t block[2] = {0x00AA0006, 0xDDEEBBCC};
  ASSERT_EQ(simulator->WriteRegister(static_cast<tagVREL_SPACE>(0), 0x44000, 2, block), VREL_OK);
  uint16_t test[2] = {9, 40};
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_BEHAVIOR_MODE, test, 4), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_LINK_SEND), VREL_OK);
  // Two calls: the send's answer from the message thread, then the waiting frame from the
  // echo-back thread.
  ASSERT_TRUE(Recorder().WaitFor(2));
  const std::vector<CallbackCall> calls = Recorder().Calls();
  EXPECT_EQ(calls[0].message, VRELMSG_LINK_FRAME_SENT);
  EXPECT_EQ(calls[0].threadId, simulator->m_dwMessageThreadId.load());
  EXPECT_EQ(calls[1].message, VRELMSG_LINK_FRAME_WAITING);
  EXPECT_EQ(calls[1].threadId, simulator->m_dwEchoBackThreadId.load());
  EXPECT_EQ(simulator->m_echoSteps.load(), 2u);  // 40 ms in steps of 20
  EXPECT_EQ(simulator->m_echoStepMs.load(), 20u);
  uint32_t received[2] = {};
  ASSERT_EQ(simulator->ReadRegister(static_cast<tagVREL_SPACE>(0), 0x40000, 2, received), VREL_OK);
  EXPECT_EQ(received[0], 0x00AA0006u);
  EXPECT_EQ(received[1], 0x0000BBCCu);  // six bytes were copied
}

TEST_F(SimulatorThreadsTest, ShortEchoBackAnswersAtOnce) {
  auto simulator = Start("ZQ10");
  // 19 ms is under one 20 ms step, so WaitLnkEchoBackTimer is never entered and the echo-back
  // answers at once.
  uint16_t test[2] = {9, 19};
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_BEHAVIOR_MODE, test, 4), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_LINK_SEND), VREL_OK);
  ASSERT_TRUE(Recorder().WaitFor(2));
  EXPECT_EQ(Recorder().Messages(), (std::vector<int32_t>{VRELMSG_LINK_FRAME_SENT, VRELMSG_LINK_FRAME_WAITING}));
  EXPECT_EQ(simulator->m_echoSteps.load(), 0u);
}

TEST_F(SimulatorThreadsTest, StoppedEchoBackRaisesNothing) {
  auto simulator = Start("ZQ10");
  // Set before the send so the first 20 ms step of the 60 ms echo-back parks on m_echoRelease.
  simulator->m_holdEchoBack.store(true);
  uint16_t test[2] = {9, 60};
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_BEHAVIOR_MODE, test, 4), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_LINK_SEND), VREL_OK);
  // m_echoEntered is set from inside the overridden step, so the stop request below arrives while
  // the echo-back thread is mid-step.
  ASSERT_TRUE(simulator->m_echoEntered.Wait(kWaitMs));
  EXPECT_EQ(simulator->EchoBackMessageStop(), 1);
  // The hold is cleared before the release so no later step blocks on the gate.
  simulator->m_holdEchoBack.store(false);
  simulator->m_echoRelease.Set();
  // The next echo-back is raised: by then the stopped one has been passed over.
  test[1] = 0;
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_BEHAVIOR_MODE, test, 4), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_LINK_SEND), VREL_OK);
  ASSERT_TRUE(Recorder().WaitFor(3));
  EXPECT_EQ(Recorder().Messages(),
            (std::vector<int32_t>{VRELMSG_LINK_FRAME_SENT, VRELMSG_LINK_FRAME_SENT, VRELMSG_LINK_FRAME_WAITING}));
  EXPECT_EQ(simulator->m_echoSteps.load(), 1u);
  // The cancel flag is back to 0 once the stopped echo-back has been passed over, so the next one
  // raises its message.
  EXPECT_EQ(simulator->m_bCancelEchoBack.load(), 0);
}

// A behavior-mode value for a link test and the byte it leaves in the third place of register
// 0x0901.
struct LinkTestCase {
  uint16_t value;
  uint8_t linkByte;
};

TEST_F(SimulatorThreadsTest, LinkTestsLeaveTheirStatusAndErrorWithCallbackOne) {
  // Values 5, 6 and 7 each leave a different single bit: 1, 2 and 4.
  const LinkTestCase cases[] = {{5, 1}, {6, 2}, {7, 4}};
  auto simulator = Start("ZQ12");
  size_t expected = 0;
  for (const LinkTestCase& c : cases) {
    SCOPED_TRACE(c.value);
    // Reset per case so each case sees only its own five 20 ms steps (100 ms / 20 ms = 5).
    simulator->m_echoSteps.store(0);
    uint16_t test[2] = {c.value, 100};
    ASSERT_EQ(simulator->SetCameraParam(E_PRMID_BEHAVIOR_MODE, test, 4), VREL_OK);
    // The behavior-mode write starts the link test by itself; no instruction follows.
    ASSERT_TRUE(Recorder().WaitFor(++expected));
    const CallbackCall call = Recorder().Calls().back();
    EXPECT_EQ(call.message, VRELMSG_HEAD_ERROR);
    EXPECT_EQ(call.threadId, simulator->m_dwEchoBackThreadId.load());
    EXPECT_EQ(simulator->m_echoSteps.load(), 5u);
    EXPECT_EQ(Register(0x0901)[2], c.linkByte);
    // Register 0x0001 holds 0x59 as its first byte, which GetCameraError then reports as the error
    // 89 (0x59).
    EXPECT_EQ(Register(0x0001), (Bytes{0x59, 0x00}));
  }
  int32_t error = 0;
  EXPECT_EQ(simulator->GetCameraError(&error), VREL_OK);
  EXPECT_EQ(error, 89);
}

// How a code is raised, the code, and the callback message it must produce.
struct CodeCase {
  tagVREL_MESSAGE via;
  uint16_t code;
  int32_t callback;  // -1: none
};

TEST_F(SimulatorThreadsTest, NotificationCodesMapToCallbacksOnTheCallingThread) {
  const CodeCase cases[] = {
      {VRELMSG_CAMERA_NOTIFY, 0x0001, VRELMSG_INIT_COMPLETE},
      {VRELMSG_CAMERA_NOTIFY, 0x0005, VRELMSG_HEAD_ERROR},
      {VRELMSG_CAMERA_NOTIFY, 0x0202, VRELMSG_SINGLE_EXPOSURE_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x0203, VRELMSG_SHIFT_EXPOSURE_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x0200, VRELMSG_EXT_TRIGGER},
      {VRELMSG_CAMERA_NOTIFY, 0x0209, VRELMSG_DARK_CAPTURE_START},
      {VRELMSG_CAMERA_NOTIFY, 0x0006, VRELMSG_LIGHT_PATH_SHUTTER_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x0F00, VRELMSG_UPDATE_AREA_PREPARED},
      {VRELMSG_CAMERA_NOTIFY, 0x0F01, VRELMSG_UPDATE_PACKET_WRITTEN},
      {VRELMSG_CAMERA_NOTIFY, 0x0F02, VRELMSG_UPDATE_PACKET_RESENT},
      {VRELMSG_CAMERA_NOTIFY, 0x0F03, VRELMSG_UPDATE_WRITE_FAILED},
      {VRELMSG_CAMERA_NOTIFY, 0x0F04, VRELMSG_UPDATE_MODE_ENTERED},
      {VRELMSG_CAMERA_NOTIFY, 0x0F05, VRELMSG_UPDATE_MODE_LEFT},
      {VRELMSG_CAMERA_NOTIFY, 0x000A, VRELMSG_HEAD_INITIALISED},
      {VRELMSG_CAMERA_NOTIFY, 0x0008, VRELMSG_POWER_ON_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x0014, VRELMSG_POWER_ON_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x0009, VRELMSG_POWER_OFF_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x000B, VRELMSG_LINK_OPEN_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x000C, VRELMSG_LINK_CLOSE_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x000F, VRELMSG_LINK_FRAME_READY},
      {VRELMSG_CAMERA_NOTIFY, 0x000D, VRELMSG_LINK_FRAME_SENT},
      {VRELMSG_CAMERA_NOTIFY, 0x0010, VRELMSG_INIT_CAMERA_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x0012, VRELMSG_INIT_CAMERA_MONO_DONE},
      {VRELMSG_CAMERA_NOTIFY, 0x0F06, -1},
      {VRELMSG_CAMERA_NOTIFY, 0x000E, -1},
      {VRELMSG_CAMERA_NOTIFY, 0x0003, -1},
      {VRELMSG_CAMERA_NOTIFY, 0x0004, -1},
      {VRELMSG_ASYNC_COMPLETE, 0x0005, VRELMSG_HEAD_ERROR},
      {VRELMSG_ASYNC_COMPLETE, 0x0202, VRELMSG_SINGLE_EXPOSURE_DONE},
      {VRELMSG_ASYNC_COMPLETE, 0x0203, VRELMSG_SHIFT_EXPOSURE_DONE},
      {VRELMSG_ASYNC_COMPLETE, 0x0200, VRELMSG_EXT_TRIGGER},
      {VRELMSG_ASYNC_COMPLETE, 0x000E, VRELMSG_LINK_FRAME_WAITING},
      {VRELMSG_ASYNC_COMPLETE, 0x0001, -1},
  };
  // Not Initialized, so HookCallback has no message thread to hand off to: the expectations
  // further down require each callback to run on the calling thread.
  TestSimulator simulator;
  ASSERT_EQ(simulator.RegisterCallback(&CallbackRecorder::Callback, nullptr), VREL_OK);
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.via) + " code " + std::to_string(c.code));
    Recorder().Clear();
    // Once with the code as the argument, once through the process-wide code.
    EXPECT_EQ(simulator.HookCallback(c.via, 0, c.code), VREL_OK);
    // With a zero code argument HookCallback uses this process-wide code instead, so both paths
    // must give the same callback.
    TestSimulator::NotifyCode().store(c.code);
    EXPECT_EQ(simulator.HookCallback(c.via, 0, 0), VREL_OK);
    const std::vector<CallbackCall> calls = Recorder().Calls();
    // Codes with -1 must raise nothing by either path; 0x0001 maps to a callback through
    // VRELMSG_CAMERA_NOTIFY but not through VRELMSG_ASYNC_COMPLETE.
    if (c.callback < 0) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 2u);
    for (const CallbackCall& call : calls) {
      EXPECT_EQ(call.message, c.callback);
      EXPECT_EQ(call.threadId, zq::platform::CurrentThreadId());
    }
  }
}

TEST_F(SimulatorThreadsTest, NotificationsRaisedAtOnceKeepTheirOwnCodes) {
  TestSimulator simulator;
  ASSERT_EQ(simulator.RegisterCallback(&CallbackRecorder::Callback, nullptr), VREL_OK);
  constexpr int kEach = 300;
  // Each thread raises its own code 300 times at the same time as the other thread.
  auto raise = [&simulator](uint16_t code) {
    for (int i = 0; i < kEach; ++i) simulator.HookCallback(VRELMSG_CAMERA_NOTIFY, 0, code);
  };
  std::thread powerOn(raise, 0x0008);
  std::thread powerOff(raise, 0x0009);
  powerOn.join();
  powerOff.join();
  // Exactly kEach of each message shows no call was lost and none took the other thread's code.
  EXPECT_EQ(Count(14), kEach);
  EXPECT_EQ(Count(15), kEach);
}

TEST_F(SimulatorThreadsTest, DataBlocksReachTheCallbackThroughTheMessageThreadWithTheNotifyFlag) {
  auto simulator = Start("ZQ12");
  // The third argument, 0 here, keeps the notify flag off, so the next data-ready hook is not
  // raised.
  ASSERT_EQ(simulator->PrepareToScan(VRELMSG_AD_DATA_READY, 4096, 0, 0, 0, 1, 0), VREL_OK);
  ASSERT_EQ(simulator->HookCallback(VRELMSG_AD_DATA_READY, 1, 2), VREL_OK);  // not raised
  // The power-on answer comes after the block was handled.
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_ON), VREL_OK);
  ASSERT_TRUE(Recorder().WaitFor(1));
  // The same setup with the third argument set to 1 turns the notify flag on, so the next
  // data-ready hook is raised.
  ASSERT_EQ(simulator->PrepareToScan(VRELMSG_AD_DATA_READY, 4096, 1, 0, 0, 1, 0), VREL_OK);
  ASSERT_EQ(simulator->StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  ASSERT_EQ(simulator->HookCallback(VRELMSG_AD_DATA_READY, 3, 4), VREL_OK);
  ASSERT_TRUE(Recorder().WaitFor(2));
  // The capture thread's own frame (the start queued one) may follow with another 1224.
  const std::vector<int32_t> messages = Recorder().Messages();
  EXPECT_EQ(std::vector<int32_t>(messages.begin(), messages.begin() + 2),
            (std::vector<int32_t>{14, VRELMSG_AD_DATA_READY}));
  // The data block reaches the callback from the message thread, not from the thread that hooked
  // it.
  EXPECT_EQ(Recorder().Calls()[1].threadId, simulator->m_dwMessageThreadId.load());
}

TEST_F(SimulatorThreadsTest, RandomTriggerThreadStartsOnceAndStops) {
  auto simulator = Start("ZQ13");
  EXPECT_EQ(simulator->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_START), VREL_OK);
  const uint32_t first = simulator->m_dwRandomTriggerThreadId.load();
  EXPECT_NE(first, 0u);
  // A second start while the trigger thread runs fails and leaves the first thread in place.
  EXPECT_EQ(simulator->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_START), VREL_FAILED);
  // The board mutex was given back on the early return.
  std::thread other([&] { EXPECT_EQ(simulator->InstructCamera(E_INSID_READ_PARAM), VREL_OK); });
  other.join();
  EXPECT_EQ(simulator->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_STOP), VREL_OK);
  EXPECT_EQ(simulator->m_dwRandomTriggerThreadId.load(), 0u);
  EXPECT_EQ(simulator->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_STOP), VREL_OK);  // nothing runs: nothing to stop
  EXPECT_EQ(simulator->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_START), VREL_OK);
  EXPECT_NE(simulator->m_dwRandomTriggerThreadId.load(), 0u);
  // A restart after the stop makes a new thread with a new id.
  EXPECT_NE(simulator->m_dwRandomTriggerThreadId.load(), first);
  EXPECT_EQ(simulator->Exit(), VREL_OK);
  // Exit stops the random trigger thread and clears its id.
  EXPECT_EQ(simulator->m_dwRandomTriggerThreadId.load(), 0u);
}

TEST_F(SimulatorThreadsTest, RandomTriggerFromAnotherProcessTakesOneStillUntilRearmed) {
  // The signalling process is forked before any thread of this test exists.
  const std::string name = CCameraBoardZQSimulator::RandomTriggerEventName();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child closes its copy of the write end; otherwise its read would never see end of file
    // when the parent closes its own.
    close(pipeFds[1]);
    char command = 0;
    while (read(pipeFds[0], &command, 1) == 1) {
      if (command == 's') zq::platform::CrossProcessEvent::Signal(name);
    }
    // _exit leaves without the parent's exit handlers or gtest teardown running in the child.
    _exit(0);
  }
  close(pipeFds[0]);
  auto signal = [&] { ASSERT_EQ(write(pipeFds[1], "s", 1), 1); };

  auto simulator = Start("ZQ13");
  ASSERT_EQ(simulator->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_START), VREL_OK);
  signal();
  // Each signal is counted as a random trigger input before the check on starts, so the test knows
  // the input was handled and not just slow.
  ASSERT_TRUE(Eventually([&] { return simulator->m_dwRandomTriggerInputs.load() == 1; }));
  EXPECT_TRUE(Eventually([&] { return simulator->StartsSeen() == 1u; }));
  // A triggered still: capture mode 1 with the trigger capture flag cleared, which disarms further
  // inputs.
  EXPECT_EQ(simulator->m_nCaptureMode.load(), 1);
  EXPECT_EQ(simulator->m_bTriggerCapture.load(), 0);
  // Disarmed: a second input takes nothing.
  signal();
  ASSERT_TRUE(Eventually([&] { return simulator->m_dwRandomTriggerInputs.load() == 2; }));
  EXPECT_TRUE(Eventually([&] { return simulator->StartsSeen() == 1u; }));
  // The driver takes the frame (part taken) and so re-arms.
  ASSERT_EQ(simulator->InstructCamera(E_INSID_SIA_TRANSFER_READ), VREL_OK);
  signal();
  ASSERT_TRUE(Eventually([&] { return simulator->m_dwRandomTriggerInputs.load() == 3; }));
  EXPECT_TRUE(Eventually([&] { return simulator->StartsSeen() == 2u; }));

  // Closing the write end ends the child's read loop; waitpid then reaps it and checks it exited
  // with 0.
  close(pipeFds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Four threads each run 50 rounds of mixed calls; every status write of 10 must give one answer
// (callback 0) and every StartScan one start, 200 of each.
TEST_F(SimulatorThreadsTest, ConcurrentOperationsKeepCountsAndAnswers) {
  auto simulator = Start("ZQ11");
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(WriteStatus(*simulator, 10), VREL_OK);
        EXPECT_EQ(simulator->StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
        // Each thread writes its own words and its own 0x44000 + 4 * t register, so the writes
        // never target the same address.
        uint16_t words[2] = {static_cast<uint16_t>(t), static_cast<uint16_t>(i)};
        EXPECT_EQ(simulator->SetCameraParam(E_PRMID_LV_FULL_SIZE, words, 4), VREL_OK);
        int32_t bytes = 4;
        EXPECT_EQ(simulator->GetCameraParam(E_PRMID_STATUS, words, &bytes), VREL_OK);
        uint32_t value = static_cast<uint32_t>(i);
        EXPECT_EQ(simulator->WriteRegister(static_cast<tagVREL_SPACE>(0), 0x44000 + 4 * t, 1, &value), VREL_OK);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(Recorder().WaitFor(kThreads * kEach));
  EXPECT_EQ(Count(0), kThreads * kEach);
  EXPECT_TRUE(Eventually([&] { return simulator->StartsSeen() == static_cast<uint32_t>(kThreads * kEach); }));
  // Two hundred repeated initialisations leave the same first byte that ZQ11 shows after one.
  EXPECT_EQ(Register(0x0000)[0], 0xE9);
}

TEST_F(SimulatorThreadsTest, DestructionWithoutExitStopsTheThreads) {
  auto simulator = Start("ZQ10");
  // Twenty answers are posted and may still be queued when the simulator is destroyed.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(WriteStatus(*simulator, 10), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_RANDOM_OR_SW_TRIGGER_START), VREL_OK);
  // reset runs ~TestSimulator, which calls StopThreads without Exit having been called.
  simulator.reset();  // ASan and TSan watch the threads that were still answering
  // Callbacks already under way have finished; none comes later.
  const size_t calls = Recorder().Calls().size();
  // At most one callback per status write: destruction may drop queued answers but never adds any.
  EXPECT_LE(calls, 20u);
}

}  // namespace
}  // namespace zq::board::simtest
