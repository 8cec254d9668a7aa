// CCameraBoardZQ55 against the replacement kernel driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "BoardDriverTestSupport.h"
#include "board/CameraBoardZQ55.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/MessageQueue.h"
#include "platform/Path.h"
#include "testsupport/TempDir.h"

namespace zq::board::test {
namespace {

using zq::boarddriver::ReplacementBoardDriver;
using zq::platform::kDeviceGenFailure;
using zq::platform::kDeviceInvalidParameter;

// Runs body on a thread under a manual clock and advances the clock by ms once the thread waits.
template <class Body>
void RunWithTimeOut(uint64_t ms, Body body, const std::function<bool()>& waiting = {}) {
  // Once the worker is waiting, advancing the manual clock makes the timeout fire at a known
  // point, instead of after real time passes.
  zq::platform::ManualClock clock;
  std::thread worker(body);
  // Without a predicate, any timed waiter counts as the body waiting. Tests with several waits
  // pass a predicate to pick the right one.
  if (waiting) {
    while (!waiting()) std::this_thread::yield();
  } else {
    while (zq::platform::detail::TimedWaiterCount() == 0) std::this_thread::yield();
  }
  clock.Advance(ms);
  worker.join();
}

// The operation has sent its n-th instruction and waits for its done notification.
bool WaitingAfterInstructions(const ReplacementBoardDriver& board, size_t n) {
  // Both conditions together mean the n-th instruction has gone out and its done notification is
  // now awaited under a timeout.
  return board.CountOf(vrel_ioctl::kSendInstruction) >= n && zq::platform::detail::TimedWaiterCount() > 0;
}

class RealBoard : public ::testing::Test {
 protected:
  // The default kind is ZQ10, kind 0; RealBoardKind3 passes ZQ12, which is kind 3.
  explicit RealBoard(int32_t kind = CVirtualCamera::kBoardKindZQ10) : zq(kind) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenWithRecorder(zq, 0));
    // Dropping the requests made by opening leaves only the test's own requests in the log, which
    // the exact counts below rely on.
    board.ClearRequests();
  }
  void TearDown() override { EXPECT_EQ(zq.Exit(), VREL_OK); }

  ReplacementBoardDriver board;
  CCameraBoardZQ55 zq;
};

class RealBoardKind3 : public RealBoard {
 protected:
  RealBoardKind3() : RealBoard(CVirtualCamera::kBoardKindZQ12) {}
};

// With no replacement driver present, Initialize fails yet still counts one driver user. Exit
// gives that user back, and a second Exit returns VREL_OK without lowering the count again.
TEST(RealBoardOpen, WithoutADeviceInitializeGivesOneAndExitSucceeds) {
  CCameraBoardZQ55 zq;
  const int32_t users = CVrelDriver::DriverUserCount();
  int32_t index = 0;
  EXPECT_EQ(zq.Initialize(0, &index), VREL_FAILED);
  EXPECT_EQ(CVrelDriver::DriverUserCount(), users + 1);
  EXPECT_EQ(zq.Exit(), VREL_OK);
  EXPECT_EQ(CVrelDriver::DriverUserCount(), users);
  EXPECT_EQ(zq.Exit(), VREL_OK) << "a second Exit gives nothing back";
  EXPECT_EQ(CVrelDriver::DriverUserCount(), users);
  uint16_t word = 0;
  int32_t bytes = 2;
  // After Exit, a parameter read has no device to talk to and reports VREL_IO_ERROR.
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_STATUS, &word, &bytes), VREL_IO_ERROR) << "no device";
}

// The driver user count is shared across boards: two Initialize calls add two users. The first
// Exit reports VREL_IO_ERROR because a user remains, and the second brings the count back to where
// it began.
TEST(RealBoardOpen, TwoBoardsShareTheDriverUserCount) {
  ReplacementBoardDriver::Options second;
  second.boardIndex = 1;
  ReplacementBoardDriver driver0;
  ReplacementBoardDriver driver1(second);
  CCameraBoardZQ55 a;
  CCameraBoardZQ55 b;
  int32_t index0 = 0, index1 = 1;
  const int32_t users = CVrelDriver::DriverUserCount();
  ASSERT_EQ(a.Initialize(0, &index0), VREL_OK);
  ASSERT_EQ(b.Initialize(0, &index1), VREL_OK);
  EXPECT_EQ(CVrelDriver::DriverUserCount(), users + 2);
  EXPECT_EQ(driver1.OpenFiles(), 1) << "the index picks the device";
  EXPECT_EQ(a.Exit(), VREL_IO_ERROR) << "users remain after the first Exit";
  EXPECT_EQ(b.Exit(), VREL_OK);
  EXPECT_EQ(CVrelDriver::DriverUserCount(), users);
}

// HEAD_SERIAL is stored under code 0x0004, so its write code is 0x1004. That value is also the
// write instruction sent as the third request of each word.
TEST_F(RealBoard, ParameterWritesWordByWord) {
  uint16_t words[3] = {0x11, 0x22, 0x33};
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_HEAD_SERIAL, words, 6), VREL_OK);
  EXPECT_EQ(board.ParameterWords(0x0004, 3), (std::vector<uint16_t>{0x11, 0x22, 0x33}));
  const auto requests = board.Requests();
  // Each word takes five requests: select (code, word index, value), reset notification with (0,
  // 1), send the instruction, then query states 1 and 2.
  ASSERT_EQ(requests.size(), 15u) << "five requests a word";
  for (int word = 0; word < 3; ++word) {
    const auto* r = &requests[word * 5];
    EXPECT_EQ(r[0].code, vrel_ioctl::kSelectParamWord);
    EXPECT_EQ(U16(r[0].input, 0), 0x1004);
    EXPECT_EQ(U16(r[0].input, 2), word);
    EXPECT_EQ(U16(r[0].input, 4), words[word]);
    EXPECT_EQ(r[1].code, vrel_ioctl::kResetNotification);
    EXPECT_EQ(U32(r[1].input, 0), 0u);
    EXPECT_EQ(U32(r[1].input, 4), 1u);
    EXPECT_EQ(r[2].code, vrel_ioctl::kSendInstruction);
    EXPECT_EQ(U16(r[2].input, 0), 0x1004);
    EXPECT_EQ(r[3].code, vrel_ioctl::kQueryState);
    EXPECT_EQ(U32(r[3].input, 0), 1u);
    EXPECT_EQ(r[4].code, vrel_ioctl::kQueryState);
    EXPECT_EQ(U32(r[4].input, 0), 2u);
  }
  // Indexed and raw forms.
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_EEPROM, words, 4, 0x0100), VREL_OK);
  // Four bytes written at index 0x0100 put the second word, 0x22, at index 0x0101 under EEPROM
  // code 0x000A, so words go to consecutive indices.
  EXPECT_EQ(board.ParameterWord(0x000A, 0x0101), 0x22);
  // A raw id is used directly as a write code. 0x1234 stores under 0x0234 at the given index 7,
  // and without an index the word goes to index 0.
  EXPECT_EQ(zq.SetCameraParam(static_cast<uint32_t>(0x1234), words, 2, 7), VREL_OK);
  EXPECT_EQ(board.ParameterWord(0x0234, 7), 0x11);
  EXPECT_EQ(zq.SetCameraParam(static_cast<uint32_t>(0x1235), words, 2), VREL_OK);
  EXPECT_EQ(board.ParameterWord(0x0235, 0), 0x11);
  board.ClearRequests();
  // An id of 0x10000 does not fit a 16-bit code and is refused.
  EXPECT_EQ(zq.SetCameraParam(static_cast<uint32_t>(0x10000), words, 2), VREL_INVALID_ARG);
  // Zero bytes succeed without sending anything, while a negative count or a null buffer is
  // refused.
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_HEAD_SERIAL, words, 0), VREL_OK);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_HEAD_SERIAL, words, -2), VREL_INVALID_ARG);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_HEAD_SERIAL, nullptr, 2), VREL_INVALID_ARG);
  EXPECT_EQ(board.Requests().size(), 0u) << "0 bytes and refusals send nothing";
}

// SetWordStates sets what the two state queries and the read-data check report. (3, 4, 1) passes
// both writes and reads. A wrong first state (2) means the write was not accepted, a wrong second
// state (5) gives VREL_INVALID_ARG, and a read-data flag of 0 fails a read.
TEST_F(RealBoard, HeadStatesAfterAWord) {
  uint16_t word = 1;
  board.SetWordStates(2, 4, 1);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_HEAD_SERIAL, &word, 2), VREL_FAILED) << "write not accepted";
  board.SetWordStates(3, 5, 1);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_HEAD_SERIAL, &word, 2), VREL_INVALID_ARG) << "bad send status";
  int32_t bytes = 2;
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_HEAD_SERIAL, &word, &bytes), VREL_INVALID_ARG);
  board.SetWordStates(3, 4, 0);
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_HEAD_SERIAL, &word, &bytes), VREL_FAILED) << "no read data";
  board.SetWordStates(3, 4, 1);
  // Device errors map onto results: kDeviceInvalidParameter becomes VREL_INVALID_ARG and
  // kDeviceGenFailure becomes VREL_IO_ERROR.
  board.FailControl(vrel_ioctl::kSelectParamWord, kDeviceInvalidParameter, 1);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_HEAD_SERIAL, &word, 2), VREL_INVALID_ARG);
  board.FailControl(vrel_ioctl::kSelectParamWord, kDeviceGenFailure, 1);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_HEAD_SERIAL, &word, 2), VREL_IO_ERROR);
}

TEST_F(RealBoard, AWriteWhoseThirdWordTimesOutLeavesTheFirstTwoWritten) {
  uint16_t words[5] = {1, 2, 3, 4, 5};
  // Ten bytes are five words. After the second word no done notification arrives, so the third
  // word waits the full default timeout, while words already written stay written.
  board.DropDoneNotificationAfter(2);
  tagVRELRESULT result = VREL_OK;
  RunWithTimeOut(
      CCameraBoardZQ55::kDefaultTimeOutMs, [&] { result = zq.SetCameraParam(E_PRMID_HEAD_SERIAL, words, 10); },
      [&] { return WaitingAfterInstructions(board, 3); });
  EXPECT_EQ(result, VREL_TIMEOUT);
  EXPECT_EQ(board.ParameterWords(0x0004, 5), (std::vector<uint16_t>{1, 2, 0, 0, 0}));
  EXPECT_EQ(board.CountOf(vrel_ioctl::kTakeNotification), 1u) << "the pending notification is fetched";

  // Operation 43 does not fetch it.
  board.ClearRequests();
  // Here even the first word's notification is dropped, and the indexed form of the call times out
  // without taking a notification.
  board.DropDoneNotificationAfter(0);
  RunWithTimeOut(
      CCameraBoardZQ55::kDefaultTimeOutMs, [&] { result = zq.SetCameraParam(E_PRMID_HEAD_SERIAL, words, 2, 0); },
      [&] { return WaitingAfterInstructions(board, 1); });
  EXPECT_EQ(result, VREL_TIMEOUT);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kTakeNotification), 0u);
}

// ISO reads from code 0x0100. Six bytes are three words, each with its own select, the read
// instruction 0x1003 and an acknowledgement, and the fourth output word is left untouched.
TEST_F(RealBoard, ParameterReadsAndATimedOutReadLeavesTheCount) {
  board.SetParameterWords(0x0100, 0, {7, 8, 9, 10});
  uint16_t words[4] = {};
  int32_t bytes = 6;
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_ISO, words, &bytes), VREL_OK);
  EXPECT_EQ(bytes, 6);
  EXPECT_EQ(words[0], 7);
  EXPECT_EQ(words[2], 9);
  EXPECT_EQ(words[3], 0);
  const auto selects = board.RequestsOf(vrel_ioctl::kSelectParamWord);
  ASSERT_EQ(selects.size(), 3u);
  EXPECT_EQ(U16(selects[0].input, 0), 0x0100) << "the read code";
  EXPECT_EQ(U16(board.RequestsOf(vrel_ioctl::kSendInstruction)[0].input, 0), 0x1003);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kAckReadWord), 3u);
  bytes = 4;
  // Index 2 starts at the third stored word, so the read gets 9 and 10.
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_ISO, words, &bytes, 2), VREL_OK);
  EXPECT_EQ(words[0], 9);
  EXPECT_EQ(words[1], 10);
  bytes = 5;
  // Five bytes round down to two whole words, and the count comes back as 4.
  EXPECT_EQ(zq.GetCameraParam(static_cast<uint32_t>(0x0100), words, &bytes), VREL_OK);
  EXPECT_EQ(bytes, 4) << "twice the words read";

  // The third word's read times out, and the byte count is not lowered to the number of words
  // already read.
  board.DropDoneNotificationAfter(2);
  bytes = 10;
  tagVRELRESULT result = VREL_OK;
  board.ClearRequests();
  RunWithTimeOut(
      CCameraBoardZQ55::kDefaultTimeOutMs, [&] { result = zq.GetCameraParam(E_PRMID_ISO, words, &bytes); },
      [&] { return WaitingAfterInstructions(board, 3); });
  EXPECT_EQ(result, VREL_TIMEOUT);
  EXPECT_EQ(bytes, 10) << "the count stays as given";
  board.ClearRequests();
  // A zero count succeeds with no requests at all, while a null count is refused.
  bytes = 0;
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_ISO, words, &bytes), VREL_OK);
  EXPECT_EQ(board.Requests().size(), 0u);
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_ISO, words, nullptr), VREL_INVALID_ARG);
}

// Each refusal happens before any request reaches the device: ids outside the table, read-only ids
// that have no write code, a write-only id that has no read code, a LUT id given an index, and
// instruction ids outside the table.
TEST_F(RealBoard, TableRefusalsSendNothing) {
  uint16_t words[2] = {1, 2};
  int32_t bytes = 2;
  EXPECT_EQ(zq.SetCameraParam(static_cast<tagE_PRMID>(kParameterIdCount), words, 2), VREL_INVALID_ARG);
  EXPECT_EQ(zq.SetCameraParam(static_cast<tagE_PRMID>(E_PRMID_FIRST - 1), words, 2), VREL_INVALID_ARG);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_SENSOR_TEMPERATURE, words, 2), VREL_INVALID_ARG) << "read only";
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_HEAD_MODEL, words, 2), VREL_INVALID_ARG) << "read only";
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_WB_WRITE_ONLY, words, &bytes), VREL_INVALID_ARG) << "write only";
  EXPECT_EQ(zq.GetCameraParam(static_cast<tagE_PRMID>(kParameterIdCount), words, &bytes), VREL_INVALID_ARG);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_LUT_GREEN, words, 2, 0), VREL_INVALID_ARG) << "LUT, indexed";
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_LUT_BLUE, words, &bytes, 0), VREL_INVALID_ARG);
  EXPECT_EQ(zq.InstructCamera(static_cast<tagE_INSID>(E_INSID_FIRST_INSTRUCTION - 1)), VREL_INVALID_ARG);
  EXPECT_EQ(zq.InstructCamera(static_cast<tagE_INSID>(kInstructionIdCount)), VREL_INVALID_ARG);
  EXPECT_EQ(board.Requests().size(), 0u);
  EXPECT_EQ(bytes, 2);

  // Id 175 carries code 0xFFFE in both directions and is passed to the device as is.
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_DEBUG_REGISTER_5, words, 2), VREL_OK) << "id 175 is not refused";
  EXPECT_EQ(U16(board.RequestsOf(vrel_ioctl::kSelectParamWord)[0].input, 0), 0xFFFE);
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_DEBUG_REGISTER_5, words, &bytes), VREL_OK);
  EXPECT_EQ(U16(board.RequestsOf(vrel_ioctl::kSelectParamWord)[1].input, 0), 0xFFFE);
}

// The default timeout is 500 ms and 30000 is the largest value accepted. -1 compared as unsigned
// is far above that, and each refusal keeps the previous value.
TEST_F(RealBoard, TimeOutsAndNames) {
  int32_t ms = 0;
  EXPECT_EQ(zq.GetTimeOut(&ms), VREL_OK);
  EXPECT_EQ(ms, 500);
  EXPECT_EQ(zq.SetTimeOut(30001), VREL_INVALID_ARG);
  EXPECT_EQ(zq.SetTimeOut(-1), VREL_INVALID_ARG) << "compared unsigned";
  EXPECT_EQ(zq.GetTimeOut(&ms), VREL_OK);
  EXPECT_EQ(ms, 500);
  EXPECT_EQ(zq.SetTimeOut(30000), VREL_OK);
  EXPECT_EQ(zq.GetTimeOut(&ms), VREL_OK);
  EXPECT_EQ(ms, 30000);
  EXPECT_EQ(zq.GetTimeOut(nullptr), VREL_INVALID_ARG);

  // The name "CCameraBoardZQ55" is 16 characters and needs 17 bytes with its terminator. 16 or 0
  // bytes return 0 and leave the buffer alone; 17 bytes copy the name and return 1.
  char name[32] = "unchanged";
  EXPECT_EQ(zq.GetVirtualName(name, 16), 0);
  EXPECT_STREQ(name, "unchanged");
  EXPECT_EQ(zq.GetVirtualName(name, 0), 0);
  EXPECT_EQ(zq.GetVirtualName(name, 17), 1);
  EXPECT_STREQ(name, "CCameraBoardZQ55");
  EXPECT_EQ(zq.GetVirtualLevel(), E_VIRTUAL_LEVEL_REAL);
  EXPECT_EQ(board.Requests().size(), 0u);
}

// Green is table 1. 4096 words are 8192 bytes, written in one memory block whose table number is
// at offset 0 and byte count at offset 16; the block is freed after the write.
TEST_F(RealBoard, LutBlocks) {
  std::vector<uint16_t> table(4096);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i * 3);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_LUT_GREEN, table.data(), 8192), VREL_OK);
  EXPECT_EQ(board.Lut(1), table);
  const auto written = board.LastInput(vrel_ioctl::kWriteLut);
  EXPECT_EQ(U32(written, 0), 1u) << "table number";
  EXPECT_EQ(U32(written, 16), 8192u);
  EXPECT_EQ(board.MemoryBlocks(), 0u) << "the block went back";

  board.ClearRequests();
  std::vector<uint16_t> bigger(4097, 1);
  // 8194 bytes exceed the 8192-byte table. The write is refused before any request, and the stored
  // table keeps its values.
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_LUT_GREEN, bigger.data(), 8194), VREL_INVALID_ARG)
      << "the original sent 8192 of 8194 bytes and reported success";
  EXPECT_EQ(board.Requests().size(), 0u);
  EXPECT_EQ(board.Lut(1), table);

  // A 10000-byte read is capped at the 8192-byte table, and the count is lowered to match.
  std::vector<uint16_t> read(5000, 0xFFFF);
  int32_t bytes = 10000;
  EXPECT_EQ(zq.GetCameraParam(E_PRMID_LUT_GREEN, read.data(), &bytes), VREL_OK);
  EXPECT_EQ(bytes, 8192);
  EXPECT_EQ(U32(board.LastInput(vrel_ioctl::kReadLut), 16), 8192u);
  EXPECT_TRUE(std::equal(table.begin(), table.end(), read.begin()));
  EXPECT_EQ(read[4096], 0xFFFF) << "nothing past the block";

  // A refused memory block gives VREL_NO_RESOURCES. A write error gives VREL_INVALID_ARG, and the
  // block is still returned.
  board.RefuseMemory(true);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_LUT_RED, table.data(), 100), VREL_NO_RESOURCES);
  board.RefuseMemory(false);
  board.FailControl(vrel_ioctl::kWriteLut, kDeviceInvalidParameter, 1);
  EXPECT_EQ(zq.SetCameraParam(E_PRMID_LUT_RED, table.data(), 100), VREL_INVALID_ARG);
  EXPECT_EQ(board.MemoryBlocks(), 0u);
}

// On kind 0, every instruction resets the notification with (3, 8) and then polls the state until
// it reports done. Five not-done polls plus the final done poll make 6 queries.
TEST_F(RealBoard, InstructionsPollTheNotificationDoneStateOnKindZero) {
  board.SetNotificationDonePolls(5);
  EXPECT_EQ(zq.InstructCamera(E_INSID_READ_PARAM), VREL_OK);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kQueryState), 6u) << "kind 0 waits for every instruction";
  const auto reset = board.LastInput(vrel_ioctl::kResetNotification);
  EXPECT_EQ(U32(reset, 0), 3u);
  EXPECT_EQ(U32(reset, 4), 8u);
  EXPECT_EQ(board.Instructions().back(), 0x1003);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kTakeNotification), 0u);

  // -1 makes the state never report done, so the wait runs until the manual clock passes 100 ms.
  board.SetNotificationDonePolls(-1);
  board.ClearRequests();
  tagVRELRESULT result = VREL_OK;
  RunWithTimeOut(
      100, [&] { result = zq.InstructCamera(E_INSID_LV_START); },
      [&] { return board.CountOf(vrel_ioctl::kQueryState) > 0; });
  EXPECT_EQ(result, VREL_TIMEOUT) << "state 8 for 100 ms";
  EXPECT_EQ(board.CountOf(vrel_ioctl::kTakeNotification), 1u) << "fetched and discarded";

  // A query failure and a reset failure each end the instruction with the mapped device error.
  board.SetNotificationDonePolls(0);
  board.FailControl(vrel_ioctl::kQueryState, kDeviceInvalidParameter, 1);
  EXPECT_EQ(zq.InstructCamera(E_INSID_LV_START), VREL_INVALID_ARG);
  board.FailControl(vrel_ioctl::kResetNotification, kDeviceGenFailure, 1);
  EXPECT_EQ(zq.InstructCamera(E_INSID_LV_START), VREL_IO_ERROR);
}

// Kind 3 polls only for codes 0x1100 to 0x12FF. Other instructions succeed after a fixed pause of
// at least 570 µs without a single state query, even though polls are set never to finish.
TEST_F(RealBoardKind3, InstructionsPollOnlyForCodes1100To12FF) {
  board.SetNotificationDonePolls(-1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zq.InstructCamera(E_INSID_READ_PARAM), VREL_OK) << "0x1003 returns after the pause";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(570));
  EXPECT_EQ(board.CountOf(vrel_ioctl::kQueryState), 0u);
  board.SetNotificationDonePolls(2);
  EXPECT_EQ(zq.InstructCamera(E_INSID_LV_START), VREL_OK) << "0x1100 polls";
  EXPECT_EQ(board.CountOf(vrel_ioctl::kQueryState), 3u);
  EXPECT_EQ(zq.InstructCamera(E_INSID_HEAD_COMMAND_66), VREL_OK) << "0x1300 does not";
  EXPECT_EQ(board.CountOf(vrel_ioctl::kQueryState), 3u);
}

// Kind 3 packets carry an 8192-byte header. (Packet − 8192) / 2720 lines truncates the extra 100
// bytes, which leaves 512 lines, the value recorded in the transfer setup.
TEST_F(RealBoardKind3, PacketsCarryAnEightKilobyteHeader) {
  ASSERT_EQ(zq.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(2)), VREL_OK);
  ASSERT_EQ(zq.SetBitsPerSample(12), VREL_OK);
  ASSERT_EQ(zq.SetActiveExtent(VREL_AXIS_HORIZONTAL, 680, 0), VREL_OK);
  ASSERT_EQ(zq.SetActiveExtent(VREL_AXIS_VERTICAL, 512, 0), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kLineGeometry), 0x01FF02A7u);
  const uint32_t packet = 8192 + 2720 * 512 + 100;
  EXPECT_EQ(zq.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), packet, 1, 1, 0, 1, 0), VREL_OK)
      << "no limits, no exact-multiple rule";
  const auto setup = board.LastInput(vrel_ioctl::kTransferSetup);
  EXPECT_EQ(setup[0], 1);
  EXPECT_EQ(setup[1], 0);
  EXPECT_EQ(U32(setup, 4), 1u);
  EXPECT_EQ(U32(setup, 8), packet);
  EXPECT_EQ(U32(setup, 12), 512u) << "the lines themselves";
  board.ClearRequests();
  // 8000 bytes cannot hold the header. 8192 + 100 leaves 100 bytes, less than one 2720-byte line,
  // which gives 0 lines.
  EXPECT_EQ(zq.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 8000, 1, 1, 0, 1, 0), VREL_INVALID_ARG)
      << "a packet smaller than its header";
  EXPECT_EQ(zq.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 8192 + 100, 1, 1, 0, 1, 0), VREL_INVALID_ARG)
      << "0 lines";
  EXPECT_EQ(board.Requests().size(), 0u);
  tagVREL_PACKETINFO info{};
  zq.GetPacketInfo(&info);
  EXPECT_EQ(info.linesPerPacket, 512);
}

// Kind 0 requires a packet that is a whole number of lines: 2720 × 3 + 2 is refused as
// unsupported, while 2720 × 512 is accepted.
TEST_F(RealBoard, KindZeroPacketsAreWholeLines) {
  ASSERT_EQ(zq.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(2)), VREL_OK);
  ASSERT_EQ(zq.SetActiveExtent(VREL_AXIS_HORIZONTAL, 680, 0), VREL_OK);
  ASSERT_EQ(zq.SetActiveExtent(VREL_AXIS_VERTICAL, 512, 0), VREL_OK);
  EXPECT_EQ(zq.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720 * 3 + 2, 1, 1, 0, 1, 0), VREL_NOT_SUPPORTED);
  EXPECT_EQ(zq.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720 * 512, 1, 1, 0, 1, 0), VREL_OK)
      << "1.4 MB: no 256 KiB limit on the real board";
  EXPECT_EQ(U32(board.LastInput(vrel_ioctl::kTransferSetup), 12), 512u);
  EXPECT_EQ(zq.StartScan(static_cast<tagVREL_STARTSTOPMODES>(0)), VREL_OK) << "mode 0 is accepted here";
  EXPECT_EQ(board.LastWord(vrel_ioctl::kStartTransfer), 0u);

  std::vector<uint8_t> frame(2720 * 512, 0);
  void* data = nullptr;
  EXPECT_EQ(zq.ReadData(frame.data(), &data, 0), VREL_OK);
  // The notification's callback and the completed transfer's data-ready callback arrive on
  // different threads. The transfer fills the frame with 0x3C.
  board.RaiseNotification(0x0001);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  ASSERT_TRUE(board.CompleteTransfer(std::vector<uint8_t>(frame.size(), 0x3C)));
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(2));
  const auto calls = CallbackRecorder::Instance().Calls();
  EXPECT_EQ(calls[0].message, VRELMSG_INIT_COMPLETE);
  EXPECT_EQ(calls[1].message, VRELMSG_AD_DATA_READY);
  EXPECT_NE(calls[0].threadId, calls[1].threadId) << "data blocks run on the board's message thread";
  EXPECT_EQ(frame[12345], 0x3C);
  EXPECT_EQ(zq.StopScan(static_cast<tagVREL_STARTSTOPMODES>(0)), VREL_OK);
}

// Each notification code maps to one callback message, in the order raised; both 0x0008 and 0x0014
// give VRELMSG_POWER_ON_DONE. The final 0x0001 shows the two ignored codes were handled before it
// without producing a callback.
TEST_F(RealBoard, NotificationsBecomeCallbacks) {
  const struct {
    uint16_t code;
    int32_t callback;
  } table[] = {{0x0001, VRELMSG_INIT_COMPLETE},
               {0x0005, VRELMSG_HEAD_ERROR},
               {0x0202, VRELMSG_SINGLE_EXPOSURE_DONE},
               {0x0203, VRELMSG_SHIFT_EXPOSURE_DONE},
               {0x0200, VRELMSG_EXT_TRIGGER},
               {0x0209, VRELMSG_DARK_CAPTURE_START},
               {0x0006, VRELMSG_LIGHT_PATH_SHUTTER_DONE},
               {0x0F00, VRELMSG_UPDATE_AREA_PREPARED},
               {0x0F01, VRELMSG_UPDATE_PACKET_WRITTEN},
               {0x0F02, VRELMSG_UPDATE_PACKET_RESENT},
               {0x0F03, VRELMSG_UPDATE_WRITE_FAILED},
               {0x0F04, VRELMSG_UPDATE_MODE_ENTERED},
               {0x0F05, VRELMSG_UPDATE_MODE_LEFT},
               {0x000A, VRELMSG_HEAD_INITIALISED},
               {0x0008, VRELMSG_POWER_ON_DONE},
               {0x0009, VRELMSG_POWER_OFF_DONE},
               {0x000B, VRELMSG_LINK_OPEN_DONE},
               {0x000C, VRELMSG_LINK_CLOSE_DONE},
               {0x000D, VRELMSG_LINK_FRAME_SENT},
               {0x000F, VRELMSG_LINK_FRAME_READY},
               {0x0010, VRELMSG_INIT_CAMERA_DONE},
               {0x0012, VRELMSG_INIT_CAMERA_MONO_DONE},
               {0x0F06, VRELMSG_HEAD_UPDATE_STARTED},
               {0x0014, VRELMSG_POWER_ON_DONE}};
  std::vector<int32_t> expected;
  for (const auto& entry : table) {
    board.RaiseNotification(entry.code);
    expected.push_back(entry.callback);
  }
  board.RaiseNotification(0x0003);  // no read pending: nothing
  board.RaiseNotification(0x7777);  // unknown: nothing
  board.RaiseNotification(0x0001);
  expected.push_back(VRELMSG_INIT_COMPLETE);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(expected.size()));
  ASSERT_TRUE(board.WaitIdle());
  EXPECT_EQ(CallbackRecorder::Instance().Messages(), expected);
  for (const auto& call : CallbackRecorder::Instance().Calls()) {
    EXPECT_EQ(call.wParam, 0u);
    EXPECT_EQ(call.lParam, 0);
    // Every callback gets the board itself, as a CVrelCore, in p2.
    EXPECT_EQ(call.p2, static_cast<CVrelCore*>(&zq));
  }
}

// When the driver leaves the code out of lParam, the board fetches it, with one request for the
// notification and another for the async completion.
TEST_F(RealBoard, NotificationCodesAreFetchedWhenLParamIsZero) {
  board.SetNotificationCodeInLParam(false);
  board.RaiseNotification(0x0F06);
  board.RaiseAsyncCompletion(0x0203);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(2));
  EXPECT_EQ(CallbackRecorder::Instance().Messages(),
            (std::vector<int32_t>{VRELMSG_HEAD_UPDATE_STARTED, VRELMSG_SHIFT_EXPOSURE_DONE}));
  EXPECT_EQ(board.CountOf(vrel_ioctl::kTakeNotification), 1u);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kTakeAsyncCompletion), 1u);
}

TEST_F(RealBoard, LinkNotificationsGoToTheLinkThreadsWhenSet) {
  // The posted messages need a queue on this thread, and the queue is destroyed at the end of the
  // test.
  zq::platform::EnsureMessageQueue();
  const uint32_t self = zq::platform::CurrentThreadId();
  // With a link thread set, 0x000D goes to the downlink thread and 0x000F to the uplink thread as
  // posted VRELMSG_CAMERA_NOTIFY messages instead of callbacks.
  zq.SetDownlinkSendThreadID(self);
  board.RaiseNotification(0x000D);
  zq::platform::ThreadMessage message;
  ASSERT_TRUE(zq::platform::GetMessageTimed(message, 5000));
  EXPECT_EQ(message.message, static_cast<uint32_t>(VRELMSG_CAMERA_NOTIFY));
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_EQ(message.lParam, 0);
  zq.SetUplinkReceiveThreadID(self);
  board.RaiseNotification(0x000F);
  ASSERT_TRUE(zq::platform::GetMessageTimed(message, 5000));
  EXPECT_EQ(message.message, static_cast<uint32_t>(VRELMSG_CAMERA_NOTIFY));
  board.RaiseAsyncCompletion(0x000E);
  ASSERT_TRUE(zq::platform::GetMessageTimed(message, 5000));
  EXPECT_EQ(message.message, static_cast<uint32_t>(VRELMSG_ASYNC_COMPLETE));
  EXPECT_EQ(board.AsyncAcknowledgements(), (std::vector<uint16_t>{0x100E})) << "acknowledged with factor 14 first";
  ASSERT_TRUE(board.WaitIdle());
  EXPECT_TRUE(CallbackRecorder::Instance().Calls().empty()) << "no callback while the threads are set";

  // Once the thread IDs are cleared, the same three events become callbacks again, and async code
  // 0x000E becomes VRELMSG_LINK_FRAME_WAITING.
  zq.SetDownlinkSendThreadID(0);
  zq.SetUplinkReceiveThreadID(0);
  board.RaiseNotification(0x000D);
  board.RaiseNotification(0x000F);
  board.RaiseAsyncCompletion(0x000E);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(3));
  EXPECT_EQ(CallbackRecorder::Instance().Messages(),
            (std::vector<int32_t>{VRELMSG_LINK_FRAME_SENT, VRELMSG_LINK_FRAME_READY, VRELMSG_LINK_FRAME_WAITING}));
  zq::platform::DestroyMessageQueue();
}

// Async codes 0x0005, 0x0200, 0x0202 and 0x0203 become callbacks. 0x0009 gives none but stays
// pending, so CompleteAsynchronous acknowledges it as 0x1009.
TEST_F(RealBoard, AsynchronousCompletions) {
  board.RaiseAsyncCompletion(0x0005);
  board.RaiseAsyncCompletion(0x0200);
  board.RaiseAsyncCompletion(0x0202);
  board.RaiseAsyncCompletion(0x0203);
  board.RaiseAsyncCompletion(0x0009);  // not a completion the board reports
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(4));
  ASSERT_TRUE(board.WaitIdle());
  EXPECT_EQ(CallbackRecorder::Instance().Messages(),
            (std::vector<int32_t>{VRELMSG_HEAD_ERROR, VRELMSG_EXT_TRIGGER, VRELMSG_SINGLE_EXPOSURE_DONE,
                                  VRELMSG_SHIFT_EXPOSURE_DONE}));
  EXPECT_EQ(zq.CompleteAsynchronous(), VREL_OK);
  EXPECT_EQ(board.AsyncAcknowledgements(), (std::vector<uint16_t>{0x1009})) << "the pending code with 0x1000";
  // The explicit form adds 0x1000 to the code it is given: 0x0203 is acknowledged as 0x1203.
  EXPECT_EQ(zq.CompleteAsynchronousWithInterFactor(0x0203), VREL_OK);
  EXPECT_EQ(board.AsyncAcknowledgements().back(), 0x1203);
  board.FailControl(vrel_ioctl::kAckAsyncCompletion, kDeviceInvalidParameter, 1);
  EXPECT_EQ(zq.CompleteAsynchronousWithInterFactor(1), VREL_INVALID_ARG);
}

// The error word is read from code 0x0001, index 0, and then cleared by writing 0.
TEST_F(RealBoard, CameraErrorIsReadAndCleared) {
  board.SetParameterWords(0x0001, 0, {0x41});
  int32_t error = 0;
  EXPECT_EQ(zq.GetCameraError(&error), VREL_OK);
  EXPECT_EQ(error, 0x41);
  EXPECT_EQ(board.ParameterWord(0x0001, 0), 0);
  board.SetParameterWords(0x0001, 0, {0x60});
  board.SetWordStates(3, 4, 0);  // the read fails with 1
  const uint32_t written = board.WordsWritten();
  error = -1;
  // When the read fails, the error output is left as it was and the clearing write is skipped, so
  // 0x60 stays stored.
  EXPECT_EQ(zq.GetCameraError(&error), VREL_FAILED) << "the read's failure";
  EXPECT_EQ(error, -1);
  EXPECT_EQ(board.WordsWritten(), written) << "no zero is written after a failed read";
  EXPECT_EQ(board.ParameterWord(0x0001, 0), 0x60);
  EXPECT_EQ(zq.GetCameraError(nullptr), VREL_INVALID_ARG);
}

TEST_F(RealBoard, FpgaConfigurationState) {
  tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
  EXPECT_EQ(zq.GetFPGAConfigurationStatus(&status), VREL_OK);
  EXPECT_EQ(status, E_CONFIGSTATUS_CONFIGURED);
  board.SetFpgaConfigured(false);
  EXPECT_EQ(zq.GetFPGAConfigurationStatus(&status), VREL_OK);
  EXPECT_EQ(status, E_CONFIGSTATUS_NOT_CONFIGURED);
  board.SetFpgaConfigured(true);
  // When the state query fails, the status is set to not configured and VREL_IO_ERROR is returned.
  board.FailControl(vrel_ioctl::kFpgaState, kDeviceGenFailure, 1);
  status = E_CONFIGSTATUS_CONFIGURED;
  EXPECT_EQ(zq.GetFPGAConfigurationStatus(&status), VREL_IO_ERROR);
  EXPECT_EQ(status, E_CONFIGSTATUS_NOT_CONFIGURED);
}

// After SetDebugMode(1, …), registers can still be read and written. Two registers read from
// offset 4 put offset 8 in values[1], so registers are 4 bytes apart.
TEST_F(RealBoard, RegistersAreNotLockedByTheDebugPermission) {
  EXPECT_EQ(zq.SetDebugMode(1, 0, 0, nullptr), VREL_OK);
  board.SetRegister(0, 8, 0x1234);
  CVirtualCamera& camera = zq;
  uint32_t values[2] = {};
  EXPECT_EQ(camera.ReadRegister(static_cast<tagVREL_SPACE>(0), 4, 2, values), VREL_OK);
  EXPECT_EQ(values[1], 0x1234u);
  EXPECT_EQ(camera.WriteRegister(static_cast<tagVREL_SPACE>(0), 4, 2, values), VREL_OK);
  EXPECT_EQ(board.Register(0, 8), 0x1234u);
  board.FailControl(vrel_ioctl::kWriteRegister, kDeviceInvalidParameter, 1);
  // A register write error gives VREL_IO_ERROR, where parameter paths map the same device error to
  // VREL_INVALID_ARG.
  EXPECT_EQ(camera.WriteRegister(static_cast<tagVREL_SPACE>(0), 4, 2, values), VREL_IO_ERROR);
}

TEST_F(RealBoard, Versions) {
  char text[64] = {};
  EXPECT_EQ(zq.GetVersion(text), VREL_OK);
  EXPECT_STREQ(text, "1.0.0.1") << "the board library's own version record";
  EXPECT_EQ(zq.GetVersion(nullptr), VREL_FAILED);

  // GetSysVersion looks for Drivers/VrelAD.sys under the system folder. Copying the test's own
  // module there gives a file with a version record, reported with commas.
  zq::test::ScopedTempDir folder;
  zq::platform::SetSystemFolderForTests(folder.Path());
  EXPECT_EQ(zq.GetSysVersion(text), VREL_FAILED) << "no VrelAD.sys";
  const std::string library = zq::platform::ModulePathOf(reinterpret_cast<const void*>(&zq::platform::SystemFolder));
  std::filesystem::create_directories(folder.Path() + "Drivers");
  std::filesystem::copy_file(library, folder.Path() + "Drivers/VrelAD.sys");
  EXPECT_EQ(zq.GetSysVersion(text), VREL_OK);
  EXPECT_STREQ(text, "1, 0, 0, 1");
  EXPECT_EQ(zq.QueryFileVersion((folder.Path() + "nothing").c_str(), text), VREL_INVALID_ARG);
  // Clears the folder override so later tests see the default system folder.
  zq::platform::SetSystemFolderForTests("");
}

// A copy keeps the timeout and kind but has no board mutex or device. Its Exit leaves the source
// board's device open.
TEST_F(RealBoard, CopiesAreClosedAndBoardsDeleteThroughTheInterface) {
  ASSERT_EQ(zq.SetTimeOut(1234), VREL_OK);
  CCameraBoardZQ55 copy(zq);
  int32_t ms = 0;
  EXPECT_EQ(copy.GetTimeOut(&ms), VREL_OK);
  EXPECT_EQ(ms, 1234);
  EXPECT_EQ(copy.GetBoardKind(), 0);
  EXPECT_EQ(copy.InstructCamera(E_INSID_READ_PARAM), VREL_IO_ERROR) << "no board mutex, no device";
  EXPECT_EQ(copy.Exit(), VREL_OK);
  EXPECT_EQ(board.OpenFiles(), 1);

  ReplacementBoardDriver::Options second;
  second.boardIndex = 2;
  ReplacementBoardDriver other(second);
  std::unique_ptr<CVirtualCamera> owned(new CCameraBoardZQ55(CVirtualCamera::kBoardKindZQ13));
  int32_t index = 2;
  ASSERT_EQ(owned->Initialize(0, &index), VREL_OK);
  EXPECT_EQ(other.OpenFiles(), 1);
  // Deleting through the CVirtualCamera pointer runs the board's full destructor, so device index
  // 2 is closed without Exit.
  owned.reset();  // without Exit: the whole board goes, threads and device included
  EXPECT_EQ(other.OpenFiles(), 0);
}

}  // namespace
}  // namespace zq::board::test
