// CVrelAd against the replacement kernel driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "BoardDriverTestSupport.h"
#include "board/VrelAd.h"
#include "board/VrelNotice.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "testsupport/TempDir.h"

namespace zq::board::test {
namespace {

using zq::boarddriver::ReplacementBoardDriver;
using zq::platform::kDeviceGenFailure;
using zq::platform::kDeviceInvalidParameter;

// Notices (the original's message boxes) recorded by the tests.
std::vector<std::string>& Notices() {
  // Shared by every test; the tests that check notices clear it first.
  static std::vector<std::string> notices;
  return notices;
}
// Stores each notice as "title: text".
void RecordNotice(const char* title, const char* text, void*) { Notices().push_back(std::string(title) + ": " + text); }

class AdLayer : public ::testing::Test {
 protected:
  // The fixture opens the device at index 1 and then clears the recorded requests, so each test
  // sees only its own requests.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenWithRecorder(ad, 1));
    board.ClearRequests();
  }
  void TearDown() override { EXPECT_EQ(ad.Exit(), VREL_OK); }

  // 2 channels of 12 bits and the 680 x 512 region of the camera driver.
  void SetUpCameraGeometry() {
    // 2 channels of 12 bits make 4 bytes a pixel, so a 680-pixel line is 2720 bytes, the line size
    // used by the scan tests.
    ASSERT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(2)), VREL_OK);
    ASSERT_EQ(ad.SetBitsPerSample(12), VREL_OK);
    ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 680, 0), VREL_OK);
    ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_VERTICAL, 512, 0), VREL_OK);
    board.ClearRequests();
  }

  ReplacementBoardDriver board;
  CVrelAd ad;
};

TEST(AdLayerOpen, DevicePathFollowsTheSystemVersion) {
  {
    ReplacementBoardDriver::Options options;
    options.boardIndex = 3;
    options.registerAliases = false;
    ReplacementBoardDriver board3(options);
    CVrelAd ad;
    int32_t index = 3;
    // Mode 1 builds the device name from the index (board 3 here); mode 0 always opens board 0,
    // which this driver does not register.
    EXPECT_EQ(ad.Initialize(1, &index), VREL_OK) << "\\\\.\\VrelAd3 with mode 1";
    EXPECT_EQ(board3.OpenFiles(), 1);
    EXPECT_EQ(ad.Exit(), VREL_OK);
    EXPECT_EQ(ad.Initialize(0, &index), VREL_FAILED) << "mode 0 opens \\\\.\\VrelAd0, which is not there";
    EXPECT_EQ(ad.Exit(), VREL_OK);
  }
  ReplacementBoardDriver::Options options;
  options.registerAliases = false;
  ReplacementBoardDriver board0(options);
  CVrelAd ad;
  int32_t index = 5;
  EXPECT_EQ(ad.Initialize(0, &index), VREL_OK) << "mode 0: \\\\.\\VrelAd0 whatever the index";
  EXPECT_EQ(ad.Exit(), VREL_OK);
  // Mode 1 needs the index, so a null pointer is refused.
  EXPECT_EQ(ad.Initialize(1, nullptr), VREL_INVALID_ARG);
}

TEST(AdLayerOpen, OldestFamilyOpensAdTest0AndUnknownVersionsOpenNothing) {
  // Each set version chooses which device name, if any, the open uses; Restore at the end puts the
  // real version back for later tests.
  OsVersionAccess::Set({1, 4, 10});
  ReplacementBoardDriver board;  // registers \\.\AdTest0 as well
  CVrelAd ad;
  int32_t index = 7;
  EXPECT_EQ(ad.Initialize(1, &index), VREL_OK);
  EXPECT_EQ(ad.Exit(), VREL_OK);
  OsVersionAccess::Set({2, 10, 0});
  EXPECT_EQ(ad.Initialize(1, &index), VREL_INVALID_ARG);
  OsVersionAccess::Set({2, 5, 2});
  EXPECT_EQ(ad.Initialize(1, &index), VREL_INVALID_ARG);
  // The two refused versions opened nothing: the only open is the one from the first Initialize.
  EXPECT_EQ(board.OpenCount(), 1) << "nothing opened";
  OsVersionAccess::Set({2, 5, 1});
  index = 0;
  EXPECT_EQ(ad.Initialize(1, &index), VREL_OK);
  EXPECT_EQ(ad.Exit(), VREL_OK);
  OsVersionAccess::Restore();
}

TEST(AdLayerOpen, NoDeviceGivesOneAndExitSucceeds) {
  CVrelAd ad;
  int32_t index = 0;
  // With no replacement driver running the open fails, Exit still succeeds, and a read reports
  // VREL_NOT_READY.
  EXPECT_EQ(ad.Initialize(1, &index), VREL_FAILED);
  EXPECT_EQ(ad.Exit(), VREL_OK);
  void* data = nullptr;
  char buffer[16];
  EXPECT_EQ(ad.ReadData(buffer, &data, 0), VREL_NOT_READY);
}

TEST_F(AdLayer, BitsPerSampleAgainstChannels) {
  // Bits cannot be set before the channel count, and the refusal sends no sample-format request.
  EXPECT_EQ(ad.SetBitsPerSample(12), VREL_FAILED) << "channels not set";
  EXPECT_EQ(board.CountOf(vrel_ioctl::kSampleFormat), 0u);
  tagVREL_CHANNEL channels{};
  ad.GetNumberOfChannels(&channels);
  EXPECT_EQ(channels, 0);

  EXPECT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(2)), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kSampleFormat), 2u);
  EXPECT_EQ(ad.SetBitsPerSample(8), VREL_NOT_SUPPORTED) << "8 bits with two channels";
  EXPECT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(4)), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kSampleFormat), 4u);
  EXPECT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(6)), VREL_OK);
  // The sample-format word is 2 for 2 channels, 4 for 4 and 8 for 6; the later change to 12 bits
  // with 6 channels leaves it at 8.
  EXPECT_EQ(board.LastWord(vrel_ioctl::kSampleFormat), 8u);
  EXPECT_EQ(ad.SetBitsPerSample(12), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kSampleFormat), 8u);
  EXPECT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(1)), VREL_OK);
  // One channel of 12 bits gives word 1, and switching that channel to 8 bits gives word 0.
  EXPECT_EQ(board.LastWord(vrel_ioctl::kSampleFormat), 1u) << "one channel of 12 bits";
  EXPECT_EQ(ad.SetBitsPerSample(8), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kSampleFormat), 0u);
  board.ClearRequests();
  // With 8 bits stored, 2 or 3 channels and a 10-bit width are each refused without a request.
  EXPECT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(2)), VREL_NOT_SUPPORTED) << "two channels with 8 bits";
  EXPECT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(3)), VREL_NOT_SUPPORTED);
  EXPECT_EQ(ad.SetBitsPerSample(10), VREL_NOT_SUPPORTED);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kSampleFormat), 0u) << "refusals send nothing";
  EXPECT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(1)), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kSampleFormat), 0u) << "one channel keeps 8 bits";

  // The next sample-format request fails; SetBitsPerSample returns VREL_IO_ERROR and keeps 8 bits,
  // so 2 channels are still refused.
  board.FailControl(vrel_ioctl::kSampleFormat, kDeviceInvalidParameter, 1);
  EXPECT_EQ(ad.SetBitsPerSample(12), VREL_IO_ERROR);
  EXPECT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(2)), VREL_NOT_SUPPORTED) << "still 8 bits";
  tagVREL_CHANNEL most{};
  EXPECT_EQ(ad.QueryNumberOfChannels(&most), VREL_OK);
  // QueryNumberOfChannels gives 6, the largest count set earlier in this test.
  EXPECT_EQ(most, 6);
}

TEST_F(AdLayer, LineGeometryWordAndRegionLimits) {
  tagVREL_ACTIVEREGION region{};
  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 680, 0), VREL_NOT_READY) << "channels not set";
  ASSERT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(2)), VREL_OK);
  ASSERT_EQ(ad.SetBitsPerSample(12), VREL_OK);
  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 680, 0), VREL_OK);
  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_VERTICAL, 512, 0), VREL_OK);
  // The geometry word packs the vertical extent minus 1 in the high 16 bits and the horizontal
  // minus 1 in the low: (511 << 16) | 679 = 0x01FF02A7.
  EXPECT_EQ(board.LastWord(vrel_ioctl::kLineGeometry), 0x01FF02A7u);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kTimingWindows), 0u) << "constructed clock source: geometry only";

  board.ClearRequests();
  // 4096 is refused horizontally, while 4095 horizontally and 4096 vertically are accepted below;
  // 0, a negative extent and an axis of 2 are refused, and none of these sends a request.
  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 4096, 0), VREL_NOT_SUPPORTED);
  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 0, 0), VREL_INVALID_ARG);
  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_VERTICAL, -3, 0), VREL_INVALID_ARG);
  EXPECT_EQ(ad.SetActiveExtent(static_cast<tagVREL_AXIS>(2), 10, 0), VREL_NOT_SUPPORTED);
  EXPECT_EQ(board.Requests().size(), 0u) << "refusals send nothing";
  int32_t extent = 0, offset = 0;
  EXPECT_EQ(ad.GetActiveExtent(VREL_AXIS_HORIZONTAL, &extent, &offset), VREL_OK);
  EXPECT_EQ(extent, 680) << "a refused region leaves the stored one";

  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 4095, 3), VREL_OK);
  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_VERTICAL, 4096, 4), VREL_OK);
  EXPECT_EQ(ad.GetActiveExtent(VREL_AXIS_VERTICAL, &extent, &offset), VREL_OK);
  EXPECT_EQ(extent, 4096);
  EXPECT_EQ(offset, 4);
  (void)region;

  // The next geometry request fails with VREL_FAILED, and the stored extent stays at 4095 because
  // it is only saved after the board accepts it.
  board.FailControl(vrel_ioctl::kLineGeometry, kDeviceGenFailure, 1);
  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 100, 0), VREL_FAILED);
  EXPECT_EQ(ad.GetActiveExtent(VREL_AXIS_HORIZONTAL, &extent, &offset), VREL_OK);
  EXPECT_EQ(extent, 4095) << "stored only after the board accepted it";
}

TEST_F(AdLayer, SamplingClockDividerAndSelect) {
  // A rate of 0 and source 3 give VREL_INVALID_ARG; 20000001, 15000000 and 4000 Hz give
  // VREL_NOT_SUPPORTED, with no request sent for any of them.
  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(1), 0), VREL_INVALID_ARG);
  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(1), 20000001), VREL_NOT_SUPPORTED);
  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(1), 15000000), VREL_NOT_SUPPORTED);
  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(1), 4000), VREL_NOT_SUPPORTED) << "divider 2499";
  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(3), 1000000), VREL_INVALID_ARG);
  EXPECT_EQ(board.Requests().size(), 0u);

  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(1), 20000000), VREL_OK);
  // Source 1 sends a divider word and the select word 2 << 5: 20 MHz gives divider 2048, 5 MHz
  // gives 1 and 10 MHz gives 0.
  EXPECT_EQ(board.LastWord(vrel_ioctl::kClockDivider), 2048u);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kClockSelect), 2u << 5);
  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(1), 5000000), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kClockDivider), 1u);
  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(1), 10000000), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kClockDivider), 0u);
  board.ClearRequests();
  // Sources 2 and 4 send only a select word (14 << 5 and 12 << 5) and no divider.
  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(2), 1), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kClockSelect), 14u << 5);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kClockDivider), 0u);
  EXPECT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(4), 1), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kClockSelect), 12u << 5);
  uint32_t hz = 0;
  EXPECT_EQ(ad.QuerySamplingClock(&hz), VREL_OK);
  // The query gives 20000000 after these calls, not the last requested rate of 10000000.
  EXPECT_EQ(hz, 20000000u);
}

TEST_F(AdLayer, TimingWindowsOfClockSourcesOneAndTwo) {
  ASSERT_EQ(ad.SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(1)), VREL_OK);
  ASSERT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(1), 20000000), VREL_OK);
  ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 100, 20), VREL_OK);
  ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_VERTICAL, 50, 10), VREL_OK);
  std::vector<uint8_t> words = board.LastInput(vrel_ioctl::kTimingWindows);
  // With extents 100 (offset 20) and 50 (offset 10) the eight words are 2, 62, 2, 130, 6, 48, 16,
  // 98, following the sums written out here.
  const int32_t expected1[8] = {2, 50 + 10 + 2, 2, 100 + 20 + 10, 10 - 4, 50 - 2, 20 - 4, 100 - 2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int32_t>(U32(words, 4 * i)), expected1[i]) << "word " << i + 1;
  board.ClearRequests();
  // An extent of 3 with an offset of 2 adds up to 5, below the minimum of 6, and no request is
  // sent.
  EXPECT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 3, 2), VREL_NOT_SUPPORTED) << "W + X below 6";
  EXPECT_EQ(board.Requests().size(), 0u);

  ASSERT_EQ(ad.SetSamplingClock(static_cast<tagVREL_CLOCKSOURCE>(2), 0), VREL_OK);
  ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 100, 20), VREL_OK);
  words = board.LastInput(vrel_ioctl::kTimingWindows);
  const uint32_t geometry = board.LastWord(vrel_ioctl::kLineGeometry);
  // Under source 2 the geometry word is (49 << 16) + 49, and word 4 of the timing windows repeats
  // that geometry word.
  EXPECT_EQ(geometry, (49u << 16) + 200u / 4 - 1);
  const int32_t expected2[8] = {6, 48, 16, static_cast<int32_t>(geometry), 6, 48, 16, 98};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int32_t>(U32(words, 4 * i)), expected2[i]) << "word " << i + 1;
}

TEST_F(AdLayer, AmplifierFilterChannelsAndModes) {
  EXPECT_EQ(ad.SetAmplifierGain(static_cast<tagVREL_CHANNEL>(1), 100), VREL_OK);
  std::vector<uint8_t> words = board.LastInput(vrel_ioctl::kAmplifier);
  // The amplifier request carries channel 1, a selector (0 for gain), the value and the gain in
  // hundredths of a decibel.
  EXPECT_EQ(U32(words, 0), 1u);
  EXPECT_EQ(U32(words, 4), 0u);
  EXPECT_EQ(U32(words, 8), 100u);
  EXPECT_EQ(U32(words, 12), 2000u) << "20 log10(100 / 10) dB in hundredths";
  EXPECT_EQ(ad.SetAmplifierGain(static_cast<tagVREL_CHANNEL>(1), 20), VREL_OK);
  // A gain of 20 gives 20 log10(20 / 10) = 6.02 dB, sent as 602.
  EXPECT_EQ(U32(board.LastInput(vrel_ioctl::kAmplifier), 12), 602u);
  board.ClearRequests();
  EXPECT_EQ(ad.SetAmplifierGain(static_cast<tagVREL_CHANNEL>(1), 0), VREL_INVALID_ARG);
  EXPECT_EQ(ad.SetAmplifierGain(static_cast<tagVREL_CHANNEL>(1), -5), VREL_INVALID_ARG);
  EXPECT_EQ(board.Requests().size(), 0u);
  EXPECT_EQ(ad.SetAmplifierOffset(static_cast<tagVREL_CHANNEL>(2), 77), VREL_OK);
  words = board.LastInput(vrel_ioctl::kAmplifier);
  // The selector is 1 for the offset and 2 for the black level, each followed by its value.
  EXPECT_EQ(U32(words, 4), 1u);
  EXPECT_EQ(U32(words, 8), 77u);
  EXPECT_EQ(ad.SetBlackLevel(static_cast<tagVREL_CHANNEL>(2), 12), VREL_OK);
  EXPECT_EQ(U32(board.LastInput(vrel_ioctl::kAmplifier), 4), 2u);
  board.FailControl(vrel_ioctl::kAmplifier, kDeviceInvalidParameter, 1);
  EXPECT_EQ(ad.SetBlackLevel(static_cast<tagVREL_CHANNEL>(2), 12), VREL_IO_ERROR);

  // The filter accepts from 5000 to 20000000; a failed filter request gives VREL_INVALID_ARG, not
  // an I/O error.
  EXPECT_EQ(ad.SetLowPassFilter(static_cast<tagVREL_CHANNEL>(1), 4999), VREL_INVALID_ARG);
  EXPECT_EQ(ad.SetLowPassFilter(static_cast<tagVREL_CHANNEL>(1), 20000001), VREL_INVALID_ARG);
  EXPECT_EQ(ad.SetLowPassFilter(static_cast<tagVREL_CHANNEL>(1), 5000), VREL_OK);
  board.FailControl(vrel_ioctl::kLowPassFilter, kDeviceGenFailure, 1);
  EXPECT_EQ(ad.SetLowPassFilter(static_cast<tagVREL_CHANNEL>(1), 5000), VREL_INVALID_ARG);

  tagVREL_CHANNEL list[2] = {static_cast<tagVREL_CHANNEL>(5), static_cast<tagVREL_CHANNEL>(6)};
  board.ClearRequests();
  // One request per entry, each with its 1-based position and its channel: (1, 5) and (2, 6).
  EXPECT_EQ(ad.AssignChannels(2, list), VREL_OK);
  const auto assigned = board.RequestsOf(vrel_ioctl::kAssignChannel);
  ASSERT_EQ(assigned.size(), 2u);
  EXPECT_EQ(U32(assigned[0].input, 0), 1u);
  EXPECT_EQ(U32(assigned[0].input, 4), 5u);
  EXPECT_EQ(U32(assigned[1].input, 0), 2u);
  EXPECT_EQ(U32(assigned[1].input, 4), 6u);
  // An empty list sends a single request whose first word is 0.
  EXPECT_EQ(ad.AssignChannels(0, nullptr), VREL_OK);
  EXPECT_EQ(U32(board.LastInput(vrel_ioctl::kAssignChannel), 0), 0u);
  EXPECT_EQ(ad.AssignChannels(1, list), VREL_NOT_SUPPORTED);
  EXPECT_EQ(ad.AssignChannels(2, nullptr), VREL_INVALID_ARG);

  EXPECT_EQ(ad.SetSamplingMode(static_cast<tagVREL_SAMPLINGMODE>(3)), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kSamplingMode), 3u);
  board.FailControl(vrel_ioctl::kSamplingMode, kDeviceGenFailure, 1);
  // The two modes map a driver failure differently: the sampling mode gives VREL_NOT_SUPPORTED,
  // the synchronous mode VREL_IO_ERROR.
  EXPECT_EQ(ad.SetSamplingMode(static_cast<tagVREL_SAMPLINGMODE>(3)), VREL_NOT_SUPPORTED);
  EXPECT_EQ(ad.SetXYZSynchronous(static_cast<tagVREL_SCANSYNCHRONOUSMODE>(1)), VREL_OK);
  EXPECT_EQ(board.LastWord(vrel_ioctl::kSynchronousMode), 1u);
  board.FailControl(vrel_ioctl::kSynchronousMode, kDeviceGenFailure, 1);
  EXPECT_EQ(ad.SetXYZSynchronous(static_cast<tagVREL_SCANSYNCHRONOUSMODE>(1)), VREL_IO_ERROR);

  EXPECT_EQ(ad.SetCallbackCondition(static_cast<tagVREL_PERMITION>(1), VRELMSG_CAMERA_NOTIFY, 5, -6), VREL_OK);
  words = board.LastInput(vrel_ioctl::kSetCallbackCondition);
  EXPECT_EQ(U32(words, 0), 1u);
  // The condition carries the permission, the message number (1231 for VRELMSG_CAMERA_NOTIFY),
  // then 64-bit wParam and lParam at offsets 8 and 16; the -6 comes back exactly.
  EXPECT_EQ(U32(words, 4), 1231u);
  EXPECT_EQ(U64(words, 8), 5u);
  EXPECT_EQ(static_cast<int64_t>(U64(words, 16)), -6);
  EXPECT_EQ(ad.SetMarkingCondition(1, 2), VREL_OK);
  EXPECT_EQ(ad.ScheduleForActivation(), VREL_OK);
  EXPECT_EQ(ad.Reset(), VREL_OK);
  EXPECT_EQ(ad.SetDefaultState(), VREL_OK);
}

TEST_F(AdLayer, PrepareToScanChecksAndSetUpRecord) {
  // Before any region is accepted, a scan cannot be set up.
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720, 1, 1, 0, 1, 0), VREL_NOT_READY)
      << "no region accepted yet";
  SetUpCameraGeometry();
  tagVREL_PACKETINFO before{};
  ad.GetPacketInfo(&before);
  // 2719 bytes hold no whole 2720-byte line, and 5444 bytes are two lines plus 4 bytes, so both
  // are refused before lines per packet changes.
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2719, 1, 1, 0, 1, 0), VREL_INVALID_ARG) << "0 lines";
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720 * 2 + 4, 1, 1, 0, 1, 0), VREL_NOT_SUPPORTED)
      << "not a whole number of lines";
  tagVREL_PACKETINFO after{};
  ad.GetPacketInfo(&after);
  EXPECT_EQ(after.linesPerPacket, before.linesPerPacket) << "lines per packet stored only after the checks";

  Notices().clear();
  SetVrelNoticeSink(&RecordNotice, nullptr);
  // A horizontal extent of 2 with 2 channels of 2 bytes gives 8-byte lines, so line counts are
  // easy to reach.
  ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 2, 0), VREL_OK);  // 8-byte lines
  board.ClearRequests();
  // 4097 lines of 8 bytes is 32776 bytes; it is refused with a notice naming both numbers, while
  // 4096 lines pass.
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 8 * 4097, 1, 1, 0, 1, 0), VREL_NOT_SUPPORTED);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0], "Error: bps = 4096, ulPacketSize = 32776");
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 8 * 4096, 1, 1, 0, 1, 0), VREL_OK) << "4096 lines";
  ASSERT_EQ(ad.SetActiveExtent(VREL_AXIS_HORIZONTAL, 680, 0), VREL_OK);
  // 97 lines of 2720 bytes (263,840 bytes) are refused with a second notice, while 96 lines
  // (261,120 bytes) are accepted below.
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720 * 97, 1, 1, 0, 1, 0), VREL_NOT_SUPPORTED)
      << "263,840 bytes";
  EXPECT_EQ(Notices().size(), 2u);
  SetVrelNoticeSink(nullptr, nullptr);

  board.ClearRequests();
  // Arguments 1 and 5 become the flag bytes 1 and 1, and a packets-per-read count of 0 is sent as
  // 1.
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720 * 96, 1, 5, 0, 0, 7), VREL_OK);
  const std::vector<uint8_t> setup = board.LastInput(vrel_ioctl::kTransferSetup);
  ASSERT_EQ(setup.size(), 16u);
  EXPECT_EQ(setup[0], 1) << "driver flag A as 0 or 1";
  EXPECT_EQ(setup[1], 1) << "driver flag B as 0 or 1";
  EXPECT_EQ(setup[2], 0);
  EXPECT_EQ(setup[3], 0);
  EXPECT_EQ(U32(setup, 4), 1u) << "packets per read 0 becomes 1";
  EXPECT_EQ(U32(setup, 8), 2720u * 96);
  // The packet of 96 lines is sent as its byte count and as 95, the line count minus 1.
  EXPECT_EQ(U32(setup, 12), 95u) << "lines per packet - 1";
  ad.GetPacketInfo(&after);
  EXPECT_EQ(after.linesPerPacket, 96);
  EXPECT_EQ(after.packetBytes, 2720 * 96);
  EXPECT_EQ(after.bytesPerSample, 2);
  EXPECT_EQ(after.channelFactor, 2);
  EXPECT_EQ(board.MemoryBlocks(), 0u);

  // The buffer flag makes the driver hand out one memory block of the packet size; a second setup
  // gives the old block back, so the count stays 1.
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720, 1, 0, 1, 2, 0), VREL_OK);
  EXPECT_EQ(board.MemoryBlocks(), 1u) << "buffer flag: a driver buffer of the packet";
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720, 1, 0, 1, 2, 0), VREL_OK);
  EXPECT_EQ(board.MemoryBlocks(), 1u) << "the old one went back";
  board.FailControl(vrel_ioctl::kTransferSetup, kDeviceGenFailure, 1);
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720, 1, 0, 0, 1, 0), VREL_IO_ERROR);
  // A negative packets-per-read count is refused.
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720, 1, 0, 0, -1, 0), VREL_INVALID_ARG);
}

TEST_F(AdLayer, StartAndStop) {
  // Mode 0 is refused before any start request goes to the driver.
  EXPECT_EQ(ad.StartScan(static_cast<tagVREL_STARTSTOPMODES>(0)), VREL_NOT_SUPPORTED);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kStartTransfer), 0u);
  EXPECT_EQ(ad.StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  EXPECT_TRUE(board.Scanning());
  EXPECT_EQ(ad.StopScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  EXPECT_FALSE(board.Scanning());
  board.FailControl(vrel_ioctl::kStartTransfer, kDeviceInvalidParameter, 1);
  EXPECT_EQ(ad.StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_IO_ERROR);
}

TEST_F(AdLayer, NotifiedReadReturnsAtOnceAndTheDataArrivesAsMessage1224) {
  SetUpCameraGeometry();
  ASSERT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720 * 4, 1, 1, 0, 1, 0), VREL_OK);
  ASSERT_EQ(ad.StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  std::vector<uint8_t> buffer(2720 * 4, 0);
  void* data = nullptr;
  // With the notify flag the read returns at once and leaves one transfer pending; the caller's
  // buffer is the data pointer.
  EXPECT_EQ(ad.ReadData(buffer.data(), &data, 0), VREL_OK) << "a pending read with the notify flag";
  EXPECT_EQ(data, buffer.data());
  EXPECT_EQ(board.PendingTransfers(), 1u);
  std::vector<uint8_t> frame(2720 * 4);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  // Completing the transfer fills the buffer and raises VRELMSG_AD_DATA_READY with the 3 and 4
  // given here and the layer object as user data.
  ASSERT_TRUE(board.CompleteTransfer(frame, 1, 3, 4));
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  const auto calls = CallbackRecorder::Instance().Calls();
  EXPECT_EQ(calls[0].message, VRELMSG_AD_DATA_READY);
  EXPECT_EQ(calls[0].wParam, 3u);
  EXPECT_EQ(calls[0].lParam, 4);
  EXPECT_EQ(calls[0].userData, &ad);
  EXPECT_EQ(buffer, frame);

  // After a stop, late data blocks are dropped.
  ASSERT_EQ(ad.StopScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  // After the stop, the data message raised by the board is not delivered but the camera notice
  // is, so the record holds the earlier data message and this notice.
  board.RaiseEvent(VRELMSG_AD_DATA_READY, 0, 0);
  board.RaiseEvent(VRELMSG_CAMERA_NOTIFY, 0, 9);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(2));
  EXPECT_EQ(CallbackRecorder::Instance().Messages(),
            (std::vector<int32_t>{VRELMSG_AD_DATA_READY, VRELMSG_CAMERA_NOTIFY}));
}

TEST_F(AdLayer, WaitingReadEndsWithTheDataOrTimesOut) {
  SetUpCameraGeometry();
  // Without the notify flag (the 0 after the byte count) the read waits for the data itself.
  ASSERT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720, 0, 1, 0, 1, 0), VREL_OK);
  ASSERT_EQ(ad.StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  board.SetTransferSource([](uint8_t* bytes, uint32_t size, uint64_t) {
    for (uint32_t i = 0; i < size; ++i) bytes[i] = 0x42;
  });
  std::vector<uint8_t> buffer(2720, 0);
  void* data = nullptr;
  EXPECT_EQ(ad.ReadData(buffer.data(), &data, 0), VREL_OK);
  EXPECT_EQ(buffer[2719], 0x42);
  // The waiting read returns the filled buffer and raises no callback.
  EXPECT_EQ(CallbackRecorder::Instance().Calls().size(), 0u) << "without the notify flag no callback";

  board.SetTransferSource(nullptr);
  zq::platform::ManualClock clock;
  tagVRELRESULT result = VREL_OK;
  std::thread reader([&] { result = ad.ReadData(buffer.data(), &data, 0); });
  while (zq::platform::detail::TimedWaiterCount() == 0) std::this_thread::yield();
  clock.Advance(CVrelAd::kDataWaitMs);
  reader.join();
  EXPECT_EQ(result, VREL_TIMEOUT);
}

TEST_F(AdLayer, ReadIntoTheDriverBuffer) {
  SetUpCameraGeometry();
  void* data = nullptr;
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720, 1, 1, 0, 1, 0), VREL_OK);
  // A null buffer needs the driver buffer set up by the buffer flag; without it the read reports
  // VREL_NOT_READY.
  EXPECT_EQ(ad.ReadData(nullptr, &data, 0), VREL_NOT_READY) << "no driver buffer";
  EXPECT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720, 1, 1, 1, 1, 0), VREL_OK);
  EXPECT_EQ(ad.ReadData(nullptr, &data, 0), VREL_OK);
  ASSERT_NE(data, nullptr);
  // The fill request holds the 2720-byte size at offset 0 and, at offset 8, the address handed
  // back as data.
  const auto fill = board.LastInput(vrel_ioctl::kFillBuffer);
  EXPECT_EQ(U32(fill, 0), 2720u);
  EXPECT_EQ(U64(fill, 8), reinterpret_cast<uintptr_t>(data));
  ASSERT_TRUE(board.CompleteTransfer(std::vector<uint8_t>(2720, 0x99)));
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  EXPECT_EQ(static_cast<uint8_t*>(data)[100], 0x99);
  board.FailControl(vrel_ioctl::kFillBuffer, kDeviceGenFailure, 1);
  // A failed fill that is not left pending gives VREL_FAILED.
  EXPECT_EQ(ad.ReadData(nullptr, &data, 0), VREL_FAILED) << "a failure that is not a pending read gives 1";
}

TEST_F(AdLayer, ReadDataToFileRefusesAShortCountAndWritesRecords) {
  zq::test::ScopedTempDir folder;
  SetUpCameraGeometry();
  ASSERT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720 * 2, 1, 1, 0, 1, 0), VREL_OK);
  board.ClearRequests();
  // Each record is 4 bytes, so 1359 records are 5436 bytes, short of the 5440-byte packet; the
  // call is refused with no read started and no file made.
  EXPECT_EQ(vrel2ReadDataToFile(&ad, 1359), VREL_INVALID_ARG) << "4 bytes a record: 5436 < 5440";
  EXPECT_EQ(board.PendingTransfers(), 0u);
  EXPECT_FALSE(std::ifstream("READFILE.BIN").good());
  EXPECT_EQ(vrel2ReadDataToFile(nullptr, 10), VREL_INVALID_ARG);

  ASSERT_EQ(ad.StartScan(static_cast<tagVREL_STARTSTOPMODES>(1)), VREL_OK);
  board.SetTransferSource([](uint8_t* bytes, uint32_t size, uint64_t) {
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
  });
  // 1360 records fill the packet exactly; the file holds the 5440 bytes, and byte 300 is 300 % 256
  // = 44.
  EXPECT_EQ(vrel2ReadDataToFile(&ad, 1360), VREL_OK);
  std::ifstream file("READFILE.BIN", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(content.size(), 5440u);
  EXPECT_EQ(static_cast<uint8_t>(content[300]), 300 % 256);
}

TEST_F(AdLayer, ReadDataToFileNeverLeavesAReadIntoItsFreedBuffer) {
  zq::test::ScopedTempDir folder;
  SetUpCameraGeometry();
  ASSERT_EQ(ad.PrepareToScan(static_cast<tagVREL_MESSAGE>(0), 2720, 1, 1, 0, 1, 0), VREL_OK);
  zq::platform::ManualClock clock;
  tagVRELRESULT result = VREL_FAILED;
  // No scan was started, so the read never completes; advancing the clock once the writer waits
  // lets it time out.
  std::thread writer([&] { result = vrel2ReadDataToFile(&ad, 680); });
  while (zq::platform::detail::TimedWaiterCount() == 0) std::this_thread::yield();
  clock.Advance(CVrelAd::kDataWaitMs);
  writer.join();
  EXPECT_EQ(result, VREL_OK);
  // After the timeout the pending read is cancelled, so a late completion finds nothing to fill.
  EXPECT_EQ(board.PendingTransfers(), 0u) << "the read that never ended was cancelled";
  EXPECT_FALSE(board.CompleteTransfer(std::vector<uint8_t>(2720, 1)));
}

TEST_F(AdLayer, CopiesTakeTheConfigurationAndStartClosed) {
  SetUpCameraGeometry();
  // The copy takes the stored channels and region but no open device: a read reports
  // VREL_NOT_READY and the board still counts one open file.
  CVrelAd copy(ad);
  int32_t extent = 0, offset = 0;
  EXPECT_EQ(copy.GetActiveExtent(VREL_AXIS_VERTICAL, &extent, &offset), VREL_OK);
  EXPECT_EQ(extent, 512);
  tagVREL_CHANNEL channels{};
  copy.GetNumberOfChannels(&channels);
  EXPECT_EQ(channels, 2);
  void* data = nullptr;
  uint8_t buffer[16];
  EXPECT_EQ(copy.ReadData(buffer, &data, 0), VREL_NOT_READY);
  EXPECT_EQ(copy.Exit(), VREL_OK);
  EXPECT_EQ(board.OpenFiles(), 1) << "the copy shares nothing of the original's device";
}

}  // namespace
}  // namespace zq::board::test
