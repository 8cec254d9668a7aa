// CVrelAd's line-scan mode, end to end through the replacement kernel driver: the driver fills
// the double buffer and raises the data blocks, the line-scan thread computes.
#include <gtest/gtest.h>

#include <cstring>

#include "BoardDriverTestSupport.h"
#include "board/VrelAd.h"

namespace zq::board::test {
namespace {

using zq::boarddriver::ReplacementBoardDriver;

// Exposes the scan mode and whether the line-scan thread exists. The destructor stops both thread
// kinds while the derived object is still whole, before the base class is torn down.
class LineScanAd : public CVrelAd {
 public:
  ~LineScanAd() override {
    StopFrameworkThreads();
    StopLineScanThread();
  }
  int32_t ScanMode() const { return m_nScanMode.load(); }
  bool ThreadRunning() const { return m_pLineScanThread != nullptr; }
};

// Copies the samples' bytes in host order into the byte form that CompleteTransfer takes.
std::vector<uint8_t> Bytes(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

class LineScan : public ::testing::Test {
 protected:
  // Each test starts from an opened board with the callback recorder attached.
  // ASSERT_NO_FATAL_FAILURE ends SetUp if the helper's own assertions fail.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenWithRecorder(ad, 1)); }
  void TearDown() override {
    // Exit must also stop the line-scan thread; the check that follows depends on that.
    EXPECT_EQ(ad.Exit(), VREL_OK);
    EXPECT_FALSE(ad.ThreadRunning()) << "Exit stops the line-scan thread";
  }

  // channels x 12 bits, width samples a line, one line a packet; prepares with one output line
  // and starts the read into output.
  void Prepare(int32_t channels, int32_t width, uint16_t* output) {
    ASSERT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(channels)), VREL_OK);
    ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, width, 0), VREL_OK);
    ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_VERTICAL, 1, 0), VREL_OK);
    tagVREL_PACKETINFO info{};
    ad.GetPacketInfo(&info);
    // Bytes a line are 2 × channelFactor × width. One channel of width 4 gives 8, and the tests'
    // data puts 4 values on a line. Two channels of width 2 also give 8, with 4 interleaved values
    // a line.
    const uint32_t lineBytes = static_cast<uint32_t>(2 * info.channelFactor * width);
    ASSERT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), lineBytes, 1, 1, 0, 1, 0), VREL_OK);
    const std::vector<uint8_t> setup = board.LastInput(vrel_ioctl::kTransferSetup);
    EXPECT_EQ(setup[1], 1) << "driver flag B is set in line-scan mode";
    // Start mode 1 is used here. ReadData then queues exactly one transfer, which the replacement
    // driver holds until CompleteTransfer.
    ASSERT_EQ(ad.StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
    void* data = nullptr;
    ASSERT_EQ(ad.ReadData(output, &data, 0), VREL_OK);
    EXPECT_EQ(board.PendingTransfers(), 1u);
  }

  // One channel of 4 samples a line under a single mask, prepared and started as Prepare does.
  void PrepareOneChannel(uint16_t* output) {
    // Mask 1 selects only channel bit 0 for the single sequential line.
    int32_t masks[1] = {1};
    ASSERT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(1)), VREL_OK);
    ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 4, 0), VREL_OK);
    ASSERT_EQ(ad.SetSequentialInputChannel(1, masks), VREL_OK);
    Prepare(1, 4, output);
  }

  ReplacementBoardDriver board;
  LineScanAd ad;
};

// Accumulating 3 lines in averaging mode (second argument 0) switches the board to scan mode 1 and
// starts the thread immediately, before any scan is prepared.
TEST_F(LineScan, AveragingUsesIntegerDivision) {
  ASSERT_EQ(ad.SetLineKalmanForLineScan(3, 0), VREL_OK);
  EXPECT_EQ(ad.ScanMode(), 1);
  EXPECT_TRUE(ad.ThreadRunning());
  uint16_t output[4] = {};
  ASSERT_NO_FATAL_FAILURE(PrepareOneChannel(output));
  tagVREL_PACKETINFO info{};
  ad.GetPacketInfo(&info);
  // 1 sequential line × 3 accumulated × 2 buffer halves = 6.
  EXPECT_EQ(info.packetsPerRead, 6) << "sequential lines x accumulation x 2";
  // Three repeats of one line in the first half, anything in the second.
  const std::vector<uint16_t> half = {1, 10, 100, 4000, 1, 20, 100, 4000, 2, 30, 101, 4000};
  // The first half holds three lines of 4 samples and the second half twelve sevens, so the driver
  // fills both halves of the double buffer at once.
  std::vector<uint16_t> both = half;
  both.insert(both.end(), half.size(), 7);
  // wParam 11 and lParam 12 come back unchanged in the single data-ready callback for the three
  // blocks.
  ASSERT_TRUE(board.CompleteTransfer(Bytes(both), 3, 11, 12)) << "three data blocks make one computation";
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  const auto calls = CallbackRecorder::Instance().Calls();
  EXPECT_EQ(calls[0].message, VRELMSG_AD_DATA_READY);
  EXPECT_EQ(calls[0].wParam, 11u);
  EXPECT_EQ(calls[0].lParam, 12);
  EXPECT_EQ(output[0], 1) << "(1 + 1 + 2) / 3";
  EXPECT_EQ(output[1], 20);
  // Column 3 sums to 100 + 100 + 101 = 301, and 301 / 3 truncates to 100; column 2 gives (10 + 20
  // + 30) / 3 = 20.
  EXPECT_EQ(output[2], 100);
  EXPECT_EQ(output[3], 4000);

  // The next three blocks compute the other half.
  for (int i = 0; i < 3; ++i) board.RaiseEvent(VRELMSG_AD_DATA_READY, 0, 0);
  // Three more raised blocks compute the second half, which is all sevens, and produce the second
  // report.
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(2));
  EXPECT_EQ(output[0], 7);
  EXPECT_EQ(CallbackRecorder::Instance().Calls().size(), 2u) << "only every third block is reported";
}

TEST_F(LineScan, SaturatingAccumulationCapsAt4095) {
  // Mode 1 sums the three lines instead of averaging them: 1 + 1 + 2 = 4 and 10 + 20 + 30 = 60,
  // while 2000 + 2000 + 100 = 4100 and 3 × 4000 are both capped at 4095.
  ASSERT_EQ(ad.SetLineKalmanForLineScan(3, 1), VREL_OK);
  uint16_t output[4] = {};
  ASSERT_NO_FATAL_FAILURE(PrepareOneChannel(output));
  std::vector<uint16_t> both = {1, 10, 2000, 4000, 1, 20, 2000, 4000, 2, 30, 100, 4000};
  both.insert(both.end(), 12, 0);
  ASSERT_TRUE(board.CompleteTransfer(Bytes(both), 3));
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  EXPECT_EQ(output[0], 4);
  EXPECT_EQ(output[1], 60);
  EXPECT_EQ(output[2], 4095) << "4100 capped";
  EXPECT_EQ(output[3], 4095);
}

TEST_F(LineScan, TheLaterMaskEntryKeepsAChannelBit) {
  // Two sequential lines, with each channel taken from the line whose mask entry holds its bit.
  ASSERT_EQ(ad.SetLinesSequentialForLineScan(2), VREL_OK);
  ASSERT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(2)), VREL_OK);
  ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 2, 0), VREL_OK);
  int32_t shortList[1] = {3};
  // The mask list must have one entry for each sequential line.
  EXPECT_EQ(ad.SetSequentialInputChannel(1, shortList), VREL_INVALID_ARG) << "one entry for two sequential lines";
  EXPECT_EQ(shortList[0], 3) << "a refusal leaves the caller's array";
  int32_t masks[2] = {3, 2};
  // Masks 3 and 2 both claim channel bit value 2. The later entry keeps it, so the earlier entry
  // is rewritten in the caller's array to 1.
  ASSERT_EQ(ad.SetSequentialInputChannel(2, masks), VREL_OK);
  EXPECT_EQ(masks[0], 1) << "bit 1 went to the later entry";
  EXPECT_EQ(masks[1], 2);
  uint16_t output[4] = {};
  Prepare(2, 2, output);
  // Sequential line 0 then line 1, values (pixel, channel) interleaved.
  std::vector<uint16_t> both = {11, 12, 13, 14, 21, 22, 23, 24};
  both.insert(both.end(), 8, 0);
  ASSERT_TRUE(board.CompleteTransfer(Bytes(both), 2));
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  EXPECT_EQ(output[0], 11) << "channel 0 from line 0";
  EXPECT_EQ(output[1], 22) << "channel 1 from line 1";
  EXPECT_EQ(output[2], 13);
  EXPECT_EQ(output[3], 24);
}

// Each switch into scan mode 1 starts the thread and each switch back to mode 0 stops it. The two
// setters decide the mode together, as the steps below show.
TEST_F(LineScan, ModeSwitchesStartAndStopTheThread) {
  EXPECT_EQ(ad.ScanMode(), 0);
  EXPECT_FALSE(ad.ThreadRunning());
  ASSERT_EQ(ad.SetLinesSequentialForLineScan(2), VREL_OK);
  EXPECT_EQ(ad.ScanMode(), 1);
  EXPECT_TRUE(ad.ThreadRunning());
  ASSERT_EQ(ad.SetLinesSequentialForLineScan(0), VREL_OK);
  EXPECT_EQ(ad.ScanMode(), 0) << "no accumulation: back to frame mode";
  EXPECT_FALSE(ad.ThreadRunning());

  ASSERT_EQ(ad.SetLineKalmanForLineScan(4, 0), VREL_OK);
  ASSERT_EQ(ad.SetLinesSequentialForLineScan(0), VREL_OK);
  EXPECT_EQ(ad.ScanMode(), 1) << "accumulation keeps line-scan mode with one sequential line";
  ASSERT_EQ(ad.SetLineKalmanForLineScan(0, 0), VREL_OK);
  EXPECT_EQ(ad.ScanMode(), 0);
  EXPECT_FALSE(ad.ThreadRunning());
  ASSERT_EQ(ad.SetLineKalmanForLineScan(2, 0), VREL_OK);
  EXPECT_TRUE(ad.ThreadRunning()) << "Exit in TearDown stops it";
}

// With a read already pending, a second ReadData fails and no second transfer is queued. This
// happens even without StartScan.
TEST_F(LineScan, ReadModeTwoWithAReadPendingGivesOne) {
  ASSERT_EQ(ad.SetLineKalmanForLineScan(1, 0), VREL_OK);
  ASSERT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(1)), VREL_OK);
  ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 4, 0), VREL_OK);
  ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_VERTICAL, 1, 0), VREL_OK);
  ASSERT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 8, 1, 1, 0, 4, 0), VREL_OK);
  uint16_t output[16] = {};
  void* data = nullptr;
  EXPECT_EQ(ad.ReadData(output, &data, 0), VREL_OK);
  EXPECT_EQ(ad.ReadData(output, &data, 0), VREL_FAILED);
  EXPECT_EQ(board.PendingTransfers(), 1u);
  EXPECT_EQ(ad.StopScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  // ReadDataForLineScan refuses a null output. It also fails when the pending read did not
  // complete at once.
  EXPECT_EQ(ad.ReadDataForLineScan(nullptr), VREL_INVALID_ARG);
  EXPECT_EQ(ad.ReadDataForLineScan(output), VREL_FAILED) << "0 only when the read completed at once";
}

}  // namespace
}  // namespace zq::board::test
