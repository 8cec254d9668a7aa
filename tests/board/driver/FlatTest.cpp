// The flat board function interface, forwarding to the real board.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "BoardDriverTestSupport.h"
#include "board/VrelFlat.h"

namespace zq::board::test {
namespace {

using zq::boarddriver::ReplacementBoardDriver;

// Drives one board through every flat function in turn: create, initialize on device index 0,
// register the recorder callback, then the setters, one scan cycle, the camera parameter calls,
// and finally exit and release. Each flat call returns the board method's own result, so every
// VREL_OK here shows the call was forwarded and not answered by the flat layer.
TEST(FlatFunctions, CreateDriveAndRelease) {
  ReplacementBoardDriver driver;
  CCameraBoardZQ55* board = nullptr;
  ASSERT_EQ(vrelCreate(&board), VREL_OK);
  ASSERT_NE(board, nullptr);
  // A freshly created board reports kind 0, the kind BoardKindOfModel gives for ZQ10.
  EXPECT_EQ(board->GetBoardKind(), 0);
  int32_t index = 0;
  ASSERT_EQ(vrelInitialize(board, 0, &index), VREL_OK);
  // Clearing before registering keeps calls left over from earlier tests out of the recorder, so
  // Calls()[0] is the notification raised just below.
  CallbackRecorder::Instance().Clear();
  EXPECT_EQ(vrelRegisterCallback(board, &CallbackRecorder::Callback), VREL_OK);
  // Code 0x0001 becomes VRELMSG_INIT_COMPLETE on the board's own thread, which is why the test
  // waits for the call instead of reading it at once.
  driver.RaiseNotification(0x0001);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  EXPECT_EQ(CallbackRecorder::Instance().Calls()[0].userData, board) << "the board is the user data";

  EXPECT_EQ(vrelSetNumberOfChannels(board, static_cast<tagVREL_CHANNEL>(2)), VREL_OK);
  EXPECT_EQ(vrelSetBitsPerSample(board, 12), VREL_OK);
  EXPECT_EQ(vrelSetActiveExtent(board, VREL_AXIS_HORIZONTAL, 680, 0), VREL_OK);
  EXPECT_EQ(vrelSetActiveExtent(board, VREL_AXIS_VERTICAL, 512, 0), VREL_OK);
  // Each extent is written as its count minus one: 680 samples give 679 = 0x02A7 in the low half
  // and 512 lines give 511 = 0x01FF in the high half.
  EXPECT_EQ(driver.LastWord(vrel_ioctl::kLineGeometry), 0x01FF02A7u);
  tagVREL_CHANNEL channels{};
  EXPECT_EQ(vrelGetNumberOfChannels(board, &channels), VREL_OK);
  EXPECT_EQ(channels, 2);
  // Get returns the channel count that was set, 2, while Query returns the count the board offers,
  // 6.
  EXPECT_EQ(vrelQueryNumberOfChannels(board, &channels), VREL_OK);
  EXPECT_EQ(channels, 6);
  uint32_t hz = 0;
  EXPECT_EQ(vrelQuerySamplingClock(board, &hz), VREL_OK);
  EXPECT_EQ(vrelSetSamplingClock(board, static_cast<tagVREL_CLOCKSOURCE>(4), 0), VREL_OK);
  EXPECT_EQ(vrelSetAmplifierGain(board, static_cast<tagVREL_CHANNEL>(1), 10), VREL_OK);
  EXPECT_EQ(vrelSetAmplifierOffset(board, static_cast<tagVREL_CHANNEL>(1), 10), VREL_OK);
  EXPECT_EQ(vrelSetLowPassFilter(board, static_cast<tagVREL_CHANNEL>(1), 10000), VREL_OK);
  EXPECT_EQ(vrelAssignChannels(board, 0, nullptr), VREL_OK);
  EXPECT_EQ(vrelSetSamplingMode(board, static_cast<tagVREL_SAMPLINGMODE>(0)), VREL_OK);
  EXPECT_EQ(vrelSetXYZSynchronous(board, static_cast<tagVREL_SCANSYNCHRONOUSMODE>(0)), VREL_OK);
  EXPECT_EQ(vrelSetTimeOut(board, 2000), VREL_OK);
  int32_t ms = 0;
  EXPECT_EQ(vrelGetTimeOut(board, &ms), VREL_OK);
  EXPECT_EQ(ms, 2000);
  // 2720 bytes a line for 680 samples, times 512 lines, makes the packet exactly one frame, so the
  // packet info reports 512 lines a packet.
  EXPECT_EQ(vrelPrepareToScan(board, static_cast<tagVREL_MESSAGE>(0), 2720 * 512, 1, 1, 0, 1, 0), VREL_OK);
  tagVREL_PACKETINFO info{};
  EXPECT_EQ(vrelGetPacketInfo(board, &info), VREL_OK);
  EXPECT_EQ(info.linesPerPacket, 512);
  EXPECT_EQ(vrelStartScan(board, static_cast<tagVREL_STARTSTOPMODES>(0)), VREL_OK);
  EXPECT_EQ(vrelStopScan(board, static_cast<tagVREL_STARTSTOPMODES>(0)), VREL_OK);
  EXPECT_EQ(vrelSetMarkingCondition(board, 1, 2), VREL_OK);
  EXPECT_EQ(vrelScheduleForActivation(board), VREL_OK);
  EXPECT_EQ(vrelReset(board), VREL_OK);
  EXPECT_EQ(vrelSetDefaultState(board), VREL_OK);
  EXPECT_EQ(vrelSetLoggingLevel(board, VREL_LOGGING_OFF), VREL_OK);
  int32_t category = 0, size = 0;
  // Component category is not supported by this board, and the flat function passes
  // VREL_NOT_SUPPORTED through unchanged.
  EXPECT_EQ(vrelQueryComponentCategory(board, &category, &size), VREL_NOT_SUPPORTED);
  EXPECT_EQ(vrelSetCallbackCondition(board, static_cast<tagVREL_PERMITION>(1), VRELMSG_AD_DATA_READY, 0, 0), VREL_OK);

  uint16_t words[2] = {5, 6};
  // The plain call writes both words (4 bytes) and the Ex call writes only the first word at index
  // 5, so the plain read gets 6 as its second word and the indexed read gets 5 back.
  EXPECT_EQ(vrelSetCameraParameter(board, E_PRMID_HEAD_SERIAL, words, 4), VREL_OK);
  EXPECT_EQ(vrelSetCameraParameterEx(board, E_PRMID_HEAD_SERIAL, words, 2, 5), VREL_OK);
  int32_t bytes = 4;
  uint16_t read[2] = {};
  EXPECT_EQ(vrelGetCameraParameter(board, E_PRMID_HEAD_SERIAL, read, &bytes), VREL_OK);
  EXPECT_EQ(read[1], 6);
  bytes = 2;
  EXPECT_EQ(vrelGetCameraParameterEx(board, E_PRMID_HEAD_SERIAL, read, &bytes, 5), VREL_OK);
  EXPECT_EQ(read[0], 5);
  EXPECT_EQ(vrelInstructCamera(board, E_INSID_READ_PARAM), VREL_OK);
  int32_t error = -1;
  EXPECT_EQ(vrelGetCameraError(board, &error), VREL_OK);
  EXPECT_EQ(error, 0);
  tagE_CONFIGSTATUS status{};
  EXPECT_EQ(vrelGetFPGAConfigurationStatus(board, &status), VREL_OK);
  uint64_t a, b, c, d, e;
  // The version query fails with VREL_FAILED instead of throwing when the library file it reads
  // cannot be found.
  EXPECT_EQ(vrelQueryComponentVersion(board, &a, &b, &c, &d, &e), VREL_FAILED) << "no VrelAd.dll";

  EXPECT_EQ(vrelExit(board), VREL_OK);
  EXPECT_EQ(vrelRelease(board), VREL_OK);
  // After exit and release, no device handle stays open in the replacement driver.
  EXPECT_EQ(driver.OpenFiles(), 0);
}

// Releasing null is a successful no-op, while every other entry point refuses a null board or a
// null out pointer with VREL_INVALID_ARG.
TEST(FlatFunctions, NullArguments) {
  EXPECT_EQ(vrelRelease(nullptr), VREL_OK);
  EXPECT_EQ(vrelCreate(nullptr), VREL_INVALID_ARG);
  EXPECT_EQ(vrelInitialize(nullptr, 0, nullptr), VREL_INVALID_ARG);
  EXPECT_EQ(vrelExit(nullptr), VREL_INVALID_ARG);
  EXPECT_EQ(vrelReadData(nullptr, nullptr, nullptr, 0), VREL_INVALID_ARG);
}

// Release alone does all of Exit's work: the device is closed and the shared driver user count
// falls back to 0.
TEST(FlatFunctions, ReleaseWithoutExitLeavesNothingBehind) {
  ReplacementBoardDriver driver;
  CCameraBoardZQ55* board = nullptr;
  ASSERT_EQ(vrelCreate(&board), VREL_OK);
  int32_t index = 0;
  ASSERT_EQ(vrelInitialize(board, 0, &index), VREL_OK);
  EXPECT_EQ(vrelRelease(board), VREL_OK);
  EXPECT_EQ(driver.OpenFiles(), 0);
  EXPECT_EQ(CVrelDriver::DriverUserCount(), 0);
}

// A board whose operations throw: the flat functions fail instead of letting the exception out.
class ThrowingBoard : public CCameraBoardZQ55 {
 public:
  // Each override throws a different kind of object: std::bad_alloc, another std::exception, and a
  // plain int. Together they reach every path by which the flat layer turns an exception into a
  // result.
  tagVRELRESULT SetTimeOut(int32_t) override { throw std::bad_alloc(); }
  tagVRELRESULT GetCameraError(int32_t*) override { throw std::runtime_error("board failed"); }
  tagVRELRESULT InstructCamera(tagE_INSID) override { throw 7; }
};

// The board is never initialized, and the overridden methods throw before touching a device.
// std::bad_alloc maps to VREL_NO_RESOURCES; any other exception, standard or not, maps to
// VREL_FAILED.
TEST(FlatFunctions, AnExceptionInsideFailsTheCall) {
  ThrowingBoard board;
  int32_t error = 0;
  EXPECT_EQ(vrelSetTimeOut(&board, 2000), VREL_NO_RESOURCES);
  EXPECT_EQ(vrelGetCameraError(&board, &error), VREL_FAILED);
  EXPECT_EQ(vrelInstructCamera(&board, E_INSID_READ_PARAM), VREL_FAILED);
}

}  // namespace
}  // namespace zq::board::test
