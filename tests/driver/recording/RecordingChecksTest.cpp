// Recording without live frames: the writer and bit rate of each format, the file-name check,
// the scaling of regions while recording, the start's refusals and the rollback of what a failed
// start changed, the recorder queries and flush, and the recorder's notifications.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "RecordingSupport.h"
#include "testsupport/TempDir.h"

namespace zq::driver::recording {
namespace {

// These are the writer identifiers GetRecordCodec reports: AVI for format 0 and MPEG for formats 1
// to 3.
constexpr uint32_t kAvi = CCameraZQ::kRecWriterAvi;
constexpr uint32_t kMpeg = CCameraZQ::kRecWriterMpeg;

// One codec query gives a format and a frame area in pixels. It expects a return value (1
// accepted, 0 refused) and, when accepted, a writer and a bit rate.
struct CodecCase {
  int format;
  int64_t area;
  int result;
  uint32_t writer;
  uint32_t bitRate;
};

void ExpectCodecs(const std::vector<CodecCase>& cases) {
  for (const CodecCase& c : cases) {
    // Both outputs start at 7. For a refused format only the return value is compared, so whatever
    // the call left in them is not checked.
    uint32_t writer = 7;
    uint32_t bitRate = 7;
    EXPECT_EQ(CCameraZQ::GetRecordCodec(static_cast<tagCAM_REC_FORMAT>(c.format), c.area, &writer, &bitRate), c.result)
        << "format " << c.format << ", area " << c.area;
    if (c.result == 0) continue;
    EXPECT_EQ(writer, c.writer) << "format " << c.format;
    EXPECT_EQ(bitRate, c.bitRate) << "format " << c.format << ", area " << c.area;
  }
}

TEST(RecordCodecTest, MpegBitRatesScaleWithTheAreaBetweenAFloorAndACap) {
  zq::test::ScopedTempDir dir;  // no "Veltrane.ini" in the current folder: the defaults
  // Format 1's 30,000,000 at 680 x 512 scales with the area. 340 x 256 is a quarter, giving
  // 7,500,000. 30 x 30 would give about 77,600 and is raised to 100,000. 1360 x 1024 would be four
  // times and is held at 30,000,000. Format 3 at 170 x 128, a sixteenth, gives 312,500.
  ExpectCodecs({
      {0, 680 * 512, 1, kAvi, 0},
      {1, 680 * 512, 1, kMpeg, 30000000},
      {1, 340 * 256, 1, kMpeg, 7500000},
      {1, 30 * 30, 1, kMpeg, 100000},
      {1, 1360 * 1024, 1, kMpeg, 30000000},
      {2, 680 * 512, 1, kMpeg, 12000000},
      {3, 680 * 512, 1, kMpeg, 5000000},
      {3, 170 * 128, 1, kMpeg, 312500},
      {4, 680 * 512, 0, 0, 0},
      {5, 680 * 512, 0, 0, 0},
      {-1, 680 * 512, 0, 0, 0},
  });
}

TEST(RecordCodecTest, BitRatesAreReadFromTheMpegSectionOfTheCurrentFolder) {
  zq::test::ScopedTempDir dir;
  // The cases show the HIGH key replacing format 1's rate at 680 x 512, still scaled by area
  // (250,000 at a quarter). The LOW key replaces format 3's rate, while format 2 keeps 12,000,000.
  zq::test::WriteTextFile(dir.File("Veltrane.ini"), "[MPEG-1]\nCODEC_BIT_RATE_HIGH=1000000\nCODEC_BIT_RATE_LOW=0\n");
  ExpectCodecs({
      {1, 680 * 512, 1, kMpeg, 1000000},
      {1, 340 * 256, 1, kMpeg, 250000},
      {2, 680 * 512, 1, kMpeg, 12000000},
      {3, 680 * 512, 1, kMpeg, 0},  // a key of 0 leaves the rate to the writer
  });
}

// The extension is compared regardless of case, and only in the last path component, so
// dir.avi/clip has none. Format 4 takes .avi, and format 7 takes any extension but needs one. A
// path over 300 characters passes this check; the length limit shows only at start, below.
TEST(RecordFileNameTest, EachFormatWantsItsExtension) {
  const std::string longDir(300, 'd');
  struct Case {
    int format;
    const char* name;
    bool accepted;
  };
  const std::string deep = longDir + "/clip.avi";
  const Case cases[] = {
      {0, "clip.avi", true},      {0, "CLIP.AVI", true},  {0, "dir/clip.avi", true}, {0, "C:\\dir\\clip.avi", true},
      {0, deep.c_str(), true},    {0, "clip.mpg", false}, {0, "clip", false},        {0, "clip.", false},
      {0, "dir.avi/clip", false}, {0, nullptr, false},    {1, "clip.mpg", true},     {2, "clip.mpeg", true},
      {3, "clip.MPG", true},      {1, "clip.avi", false}, {4, "clip.avi", true},     {4, "clip.mpg", false},
      {7, "clip.xyz", true},      {7, "clip", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CCameraZQ::CheckRecordFileName(static_cast<tagCAM_REC_FORMAT>(c.format), c.name), c.accepted)
        << "format " << c.format << ", " << (c.name != nullptr ? c.name : "null");
  }
}

// While recording, rectangles scale by live / saved width, with right and bottom inclusive. At
// 1360 / 680, 109 becomes (109 + 1) x 2 - 1 = 219, and 219 goes back as (219 + 1) / 2 - 1 = 109.
// At 680 / 1360, 109 becomes 54. When not recording, nothing changes.
TEST(ConvertRecordRectTest, ScalesBetweenTheSavedAndTheRecordingWidthOnlyWhileRecording) {
  RecordingCamera camera;
  struct Case {
    int32_t live, saved;
    bool recording;
    int toRecording;
    tagRECT in, out;
  };
  const Case cases[] = {
      {1360, 680, true, 1, {10, 10, 109, 49}, {20, 20, 219, 99}},
      {1360, 680, true, 0, {20, 20, 219, 99}, {10, 10, 109, 49}},
      {680, 1360, true, 1, {10, 10, 109, 49}, {5, 5, 54, 24}},
      {680, 1360, true, 0, {5, 5, 54, 24}, {10, 10, 109, 49}},
      {680, 680, true, 1, {10, 10, 109, 49}, {10, 10, 109, 49}},
      {1360, 680, false, 1, {10, 10, 109, 49}, {10, 10, 109, 49}},
  };
  for (const Case& c : cases) {
    camera.SetRecordingWidths(c.live, c.saved, c.recording);
    tagRECT rect = c.in;
    camera.ConvertRecordRect(rect, c.toRecording);
    EXPECT_EQ(rect.left, c.out.left) << c.live << " / " << c.saved << " -> " << c.toRecording;
    EXPECT_EQ(rect.top, c.out.top);
    EXPECT_EQ(rect.right, c.out.right);
    EXPECT_EQ(rect.bottom, c.out.bottom);
  }
  camera.SetRecordingWidths(680, 680, false);
}

TEST(RecordFrameRateTest, TheZQ10sRateFollowsBinningAndWidth) {
  CCameraZQ10 camera;
  struct Case {
    int32_t width;
    int binning;
    uint32_t rate;
  };
  // Binning 1 gives 29 at 680 and at 1360, and binning 2 at 340 gives 57. Binning 0 gives 15 at
  // 680 and 8 at 1360, and binning 3 at 340 gives 15. A null rate output returns 0.
  for (const Case& c :
       {Case{680, 1, 29}, Case{1360, 1, 29}, Case{340, 2, 57}, Case{1360, 0, 8}, Case{680, 0, 15}, Case{340, 3, 15}}) {
    uint32_t rate = 0;
    EXPECT_EQ(camera.GetRECFrameRate(c.width, static_cast<tagCAM_REC_BINNING_MODE>(c.binning), &rate), 1);
    EXPECT_EQ(rate, c.rate) << c.width << " binning " << c.binning;
  }
  EXPECT_EQ(camera.GetRECFrameRate(680, static_cast<tagCAM_REC_BINNING_MODE>(0), nullptr), 0);
}

// --- On the simulated camera, idle ---------------------------------------------------------------

TEST_F(RecordingTest, AFrameIntervalOutsideItsRangeIsRefusedFirst) {
  const LiveSettings before = Live();
  const int32_t channels = camera_->ChannelCount();
  // The name clip.avi is valid, so 14, 1001 and 60000 fail on the interval alone.
  for (uint32_t interval : {14u, 1001u, 60000u}) {
    EXPECT_EQ(Start(1, "clip.avi", 0, interval), 0) << interval;
    EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_FRAMETIME, kCAM_NO_DETAIL_ERROR})) << interval;
  }
  // These pass the interval check and fail at the name.
  for (uint32_t interval : {0u, 15u, 1000u}) {
    EXPECT_EQ(Start(1, "clip.txt", 0, interval), 0) << interval;
    EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_FILENAME, kCAM_NO_DETAIL_ERROR})) << interval;
  }
  // A refused start leaves the state idle, opens no recorder channel and leaves the live settings
  // as they were.
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->ChannelCount(), channels) << "nothing reached the recorder";
  EXPECT_EQ(Live(), before);
}

TEST_F(RecordingTest, NamesWithoutTheFormatsExtensionAndOverlongNamesAreRefused) {
  const int32_t channels = camera_->ChannelCount();
  const std::string longest = std::string(250, 'a') + ".avi";  // 254 characters
  const std::string tooLong = std::string(251, 'a') + ".avi";  // 255 characters
  struct Case {
    const char* name;
    int format;
  };
  // Each case fails at the name: no extension, the wrong extension for its format, or 255
  // characters.
  for (const Case& c :
       {Case{"clip", 0}, Case{"clip.mpg", 0}, Case{"clip.avi", 1}, Case{"clip.avi", 3}, Case{tooLong.c_str(), 0}}) {
    EXPECT_EQ(Start(1, c.name, c.format), 0) << c.name;
    EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_FILENAME, kCAM_NO_DETAIL_ERROR})) << c.name;
  }
  // A null name with format 0, passed through the full call, is refused the same way.
  EXPECT_EQ(camera_->StartRECRecord(0, 1, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, nullptr,
                                    static_cast<tagCAM_REC_FORMAT>(0), nullptr),
            0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_FILENAME, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->ChannelCount(), channels);
  // 254 characters pass the name check; format 4 is refused after it.
  EXPECT_EQ(Start(1, longest, 4), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_FORMAT, kCAM_NO_DETAIL_ERROR}));
}

TEST_F(RecordingTest, CallModeOneIsRefusedAndAnyOtherModePasses) {
  // Call mode 1 is refused before the frame interval or the name is looked at.
  EXPECT_EQ(camera_->StartRECRecord(1, 1, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, nullptr,
                                    static_cast<tagCAM_REC_FORMAT>(0), nullptr),
            0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->StartRECRecord(2, 1, 0, 14, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, nullptr,
                                    static_cast<tagCAM_REC_FORMAT>(0), nullptr),
            0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_FRAMETIME, kCAM_NO_DETAIL_ERROR}))
      << "mode 2 goes on to the next check";
}

// A start that fails after live view was adapted to the recording puts live view back: size,
// binning and zoom, with no channel left running.
TEST_F(RecordingTest, AFailedStartPutsLiveViewBackAndLeavesNoChannelRunning) {
  // These give a live view other than the defaults: recording size 340 x 256, binning 2 and zoom
  // 2.0. Live() is captured only after them.
  ASSERT_EQ(camera_->SetRECImageSize(1, 340, 256), 1);
  ASSERT_EQ(camera_->SetRECBinningMode(1, static_cast<tagCAM_REC_BINNING_MODE>(2)), 1);
  ASSERT_EQ(camera_->SetLVZoom(1, 100, 60, 2.0), 1);
  const LiveSettings before = Live();
  ASSERT_EQ(before.rate, 2.0);
  // The right edge 5000 lies outside the recorded frame. Because it is set on channel 3, only the
  // channel-3 case fails at the region.
  const tagCAM_RECTANGLE_EX outsideTheFrame{0, 0, 5000, 100};
  ASSERT_EQ(camera_->SetRECTrimmingRegion(1, 3, &outsideTheFrame), 1);
  struct Case {
    const char* what;
    uint32_t channel;
    const char* name;
    int format;
    int error;
  };
  const Case cases[] = {
      {"format 4", 1, "clip.avi", 4, kCAM_REC_INVALID_FORMAT},
      {"an unknown format", 1, "clip.avi", 9, kCAM_REC_INVALID_FORMAT},
      {"a folder that does not exist", 1, "missing/clip.avi", 0, kCAM_REC_START_ERROR},
      {"a region outside the recorded frame", 3, "clip.avi", 0, kCAM_REC_INVALID_TRIMMINGREGION},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Start(c.channel, c.name, c.format), 0) << c.what;
    EXPECT_EQ(Error(), (std::pair<int, int>{c.error, kCAM_NO_DETAIL_ERROR})) << c.what;
    EXPECT_EQ(camera_->State(), kCamStateIdle) << c.what;
    EXPECT_FALSE(camera_->RecordingFlag()) << c.what;
    EXPECT_FALSE(camera_->AnyChannelRecording()) << c.what;
    EXPECT_EQ(Live(), before) << c.what;
    EXPECT_EQ(camera_->LiveWidth(), 680) << c.what;
    EXPECT_EQ(camera_->LiveBinning(), 0) << c.what;
    EXPECT_EQ(camera_->LiveZoomValue(), 1) << c.what;
  }
  // The start that failed on a missing folder left no file behind.
  EXPECT_FALSE(std::ifstream("missing/clip.avi").good());
}

TEST_F(RecordingTest, StopContinueAndFlushOutsideARecording) {
  EXPECT_EQ(camera_->StopRECRecord(0, 1, 0), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->ContinueRECRecord(0, nullptr), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}));
  char avi[] = "kept.avi";
  char mpeg[] = "kept.mpg";
  // A flush in mode 1 is refused. In mode 0 the name must suit the channel's format, and even a
  // valid name fails when nothing is kept, writing no file.
  EXPECT_EQ(camera_->FlushRECBuffer(1, 5, avi), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->FlushRECBuffer(0, 5, mpeg), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_FILENAME, kCAM_NO_DETAIL_ERROR}))
      << "a channel that never recorded flushes as AVI";
  EXPECT_EQ(camera_->FlushRECBuffer(0, 5, nullptr), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_FILENAME, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->FlushRECBuffer(0, 5, avi), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_START_ERROR, kCAM_NO_DETAIL_ERROR})) << "nothing is kept to flush";
  EXPECT_FALSE(std::ifstream("kept.avi").good());
}

TEST_F(RecordingTest, RecorderQueriesOfAnIdleChannel) {
  // Outputs start at 9, so the zeros below show that an idle channel reports nothing taken,
  // dropped or written.
  uint32_t taken = 9, dropped = 9;
  tagCAM_DISK_SIZE_EX bytes{9};
  EXPECT_EQ(camera_->GetRECRecordState(1, 4, &taken, &dropped, &bytes), 1);
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(bytes.bytes, 0u);
  // Unlike StartRECRecord, these queries accept mode 1 and refuse mode 0.
  EXPECT_EQ(camera_->GetRECRecordState(0, 4, &taken, &dropped, &bytes), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  uint32_t reserved = 0, elapsed = 9, length = 9, queued = 9, userBytes = 9;
  EXPECT_EQ(camera_->GetRECRecordProgress(1, 4, nullptr, &elapsed, &length, &queued, &userBytes), 1);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(camera_->GetRECRecordProgress(1, 4, &reserved, &elapsed, &length, &queued, &userBytes), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR}))
      << "the reserved output must be null";
  EXPECT_EQ(camera_->ResetRECRecordState(1, 4), 1);
  EXPECT_EQ(camera_->ResetRECRecordState(0, 4), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
}

TEST_F(RecordingTest, TrimmingRegionsAreKeptInUserCoordinates) {
  tagCAM_RECTANGLE_EX region{};
  // With no region set, the whole 680 x 512 live view comes back, with right and bottom inclusive.
  ASSERT_EQ(camera_->GetRECTrimmingRegion(1, 6, &region), 1);
  EXPECT_EQ(region.right, 679) << "no region: the whole live view";
  EXPECT_EQ(region.bottom, 511);
  const tagCAM_RECTANGLE_EX set{10, 20, 109, 119};
  ASSERT_EQ(camera_->SetRECTrimmingRegion(1, 6, &set), 1);
  ASSERT_EQ(camera_->GetRECTrimmingRegion(1, 6, &region), 1);
  EXPECT_EQ(region.left, 10);
  EXPECT_EQ(region.top, 20);
  EXPECT_EQ(region.right, 109);
  EXPECT_EQ(region.bottom, 119);
  EXPECT_EQ(camera_->GetRECTrimmingRegion(1, 6, nullptr), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR}));
}

TEST_F(RecordingTest, RecorderNotificationsBecomeReports) {
  // SitCallback takes the camera as an integer. A value of 0 means no camera, so the call returns
  // 0 and makes no report.
  const auto self = reinterpret_cast<int64_t>(static_cast<CCameraZQ*>(camera_));
  EXPECT_EQ(CCameraZQ::SitCallback(3, 9, 0), 0) << "no camera: nothing";
  // Code 6 becomes a REC_EVENT_8 report carrying the value 9, and code -1 becomes a REC_FINISHED
  // report. The wait is for the second, and the size check then requires exactly these two.
  CCameraZQ::SitCallback(6, 9, self);
  CCameraZQ::SitCallback(-1, 9, self);
  ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_REC_FINISHED, 1));
  const std::vector<RecReport> reports = log_.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].id, kCAM_CALLBACK_REC_EVENT_8);
  EXPECT_EQ(reports[0].value, 9u);
  EXPECT_EQ(reports[0].value2, 5) << "the stop reason";
  EXPECT_EQ(reports[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(reports[1].id, kCAM_CALLBACK_REC_FINISHED);
  EXPECT_EQ(reports[1].value2, 0);
  // No recording ended here: the camera was left as it was.
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->LiveWidth(), 680);
}

TEST_F(RecordingTest, AnEndReportOfTheApplicationIsOnlyDelivered) {
  // The live width is set away from the default, so a restore would show as 680.
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  ASSERT_EQ(camera_->OnRegisteredCallback(kCAM_CALLBACK_REC_FINISHED, 0, 0, kCAM_NO_ERROR), 1);
  ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_REC_FINISHED, 1));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->LiveWidth(), 1360) << "nothing was put back";
}

// Initialised without the default settings: the recorder has no frame size yet.
class RecordingWithoutDefaultsTest : public bringup::SimulatorTest {
 protected:
  // The callback is registered before InitCamera so the init-complete report reaches the log that
  // SetUp waits on.
  void SetUp() override {
    bringup::SimulatorTest::SetUp();
    camera_ = new RecordingCamera();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    ASSERT_EQ(camera_->RegisterCallback(&RecordingLog::Callback, &log_), 1);
    ASSERT_EQ(camera_->InitCamera(0, nullptr), 1);
    ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_INIT_COMPLETE, 1));
  }
  void TearDown() override {
    camera_->DeleteCamera(1);
    delete camera_;
    bringup::SimulatorTest::TearDown();
  }
  RecordingLog log_;
  RecordingCamera* camera_ = nullptr;
};

TEST_F(RecordingWithoutDefaultsTest, TheImageSizeReportsTheDefaultUntilOneIsSet) {
  int32_t width = 0, height = 0;
  // The recorder itself holds width 0, yet GetRECImageSize reports 680 x 512 until a size is set.
  ASSERT_TRUE(camera_->RecorderImageSize(&width, &height));
  ASSERT_EQ(width, 0);
  ASSERT_EQ(camera_->GetRECImageSize(1, &width, &height), 1);
  EXPECT_EQ(width, 680);
  EXPECT_EQ(height, 512);
  // 300 x 200 is refused as a parameter error, while 340 x 256 below is accepted.
  EXPECT_EQ(camera_->SetRECImageSize(1, 300, 200), 0);
  EXPECT_EQ(Pair(camera_), (std::pair<int, int>{kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR}));
  ASSERT_EQ(camera_->SetRECImageSize(1, 340, 256), 1);
  ASSERT_EQ(camera_->GetRECImageSize(1, &width, &height), 1);
  EXPECT_EQ(width, 340);
  EXPECT_EQ(height, 256);
  EXPECT_EQ(camera_->GetRECImageSize(1, nullptr, &height), 0);
  EXPECT_EQ(Pair(camera_), (std::pair<int, int>{kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR}));
}

}  // namespace
}  // namespace zq::driver::recording
