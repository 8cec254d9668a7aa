// ZQ20 recording: frame rates by binning, the MPEG bit rate scaled to the recording size, and the
// rectangle scaling between the live-view and the recording width; on the simulator, the record
// mode reaching the recorder (0 drops frames when the buffer is full, 1 ends the recording), short
// recordings of both sensors read back, the refused starts; on the scripted head, a recording
// whose live view fails to start.
#include <gtest/gtest.h>

#include <string>

#include "../services/RecordingTestSupport.h"
#include "parts/ExposureControllerZQ20.h"
#include "services/VideoRecorder.h"
#include "Cif3ZQ20Support.h"
#include "cif3/Zq20LiveFrames.h"

namespace zq::driver::cif3test {
namespace {

// Each known binning writes its rate: binning 0 gives 15, 1 gives 29 and 2 gives 57. Binnings 3
// and -1 are refused and leave the output untouched.
TEST(ZQ20RecordArithmetic, FrameRatesByBinning) {
  struct Case {
    int32_t binning;
    bool known;
    uint32_t rate;
  };
  // The unknown cases expect 99 because that is the seed written into the output before the call,
  // so any write by a refused call would show.
  const Case cases[] = {{0, true, 15}, {1, true, 29}, {2, true, 57}, {3, false, 99}, {-1, false, 99}};
  for (const Case& c : cases) {
    uint32_t rate = 99;
    EXPECT_EQ(zq::cif3::Zq20RecordFrameRate(c.binning, &rate), c.known) << c.binning;
    EXPECT_EQ(rate, c.rate) << c.binning;
  }
  // A null output is refused even for binning 0, which is otherwise known.
  EXPECT_FALSE(zq::cif3::Zq20RecordFrameRate(0, nullptr));
}

// The cases show the configured rate scaled by the recording area over 1360 x 1024. 680 x 512 is a
// quarter, so 12000000 becomes 3000000. 340 x 256 is a sixteenth, which would give 12500 from
// 200000, but the result is held at 100000. A full-size 40000000 is held at 30000000, and zero
// stays zero.
TEST(ZQ20RecordArithmetic, BitRateScalesWithTheRecordingArea) {
  struct Case {
    uint32_t configured;
    int32_t width;
    int32_t height;
    uint32_t expected;
  };
  // 800000 at a quarter area gives 200000, which is above the lower bound, so it shows plain
  // scaling near that bound.
  const Case cases[] = {{12000000, 1360, 1024, 12000000}, {12000000, 680, 512, 3000000},
                        {200000, 340, 256, 100000},       {0, 680, 512, 0},
                        {40000000, 1360, 1024, 30000000}, {800000, 680, 512, 200000}};
  for (const Case& c : cases) {
    EXPECT_EQ(zq::cif3::Zq20RecordBitRate(c.configured, c.width, c.height), c.expected)
        << c.configured << " " << c.width << "x" << c.height;
  }
}

// Right and bottom are inclusive edges, scaled as (edge + 1) * ratio - 1 with the width ratio
// applied to both axes. For 340 to 1360 (ratio 4), right 109 becomes 110 * 4 - 1 = 439 and bottom
// 59 becomes 239. Scaling back with the widths swapped restores the live rectangle exactly.
TEST(ZQ20RecordArithmetic, RectanglesScaleByTheWidthRatioAndBack) {
  struct Case {
    tagRECT live;
    int32_t liveWidth;
    int32_t recordWidth;
    tagRECT recorded;
  };
  const Case cases[] = {{{0, 0, 339, 255}, 340, 680, {0, 0, 679, 511}},
                        {{10, 20, 109, 59}, 340, 1360, {40, 80, 439, 239}},
                        {{10, 20, 109, 59}, 680, 680, {10, 20, 109, 59}}};
  for (const Case& c : cases) {
    // Works on a copy so the case's live rectangle stays available for the round-trip check.
    tagRECT r = c.live;
    zq::cif3::Zq20ScaleRecordRect(r, c.liveWidth, c.recordWidth);
    EXPECT_EQ(r.left, c.recorded.left);
    EXPECT_EQ(r.top, c.recorded.top);
    EXPECT_EQ(r.right, c.recorded.right);
    EXPECT_EQ(r.bottom, c.recorded.bottom);
    // Swapping the widths scales the recorded rectangle back down to the live view's width.
    zq::cif3::Zq20ScaleRecordRect(r, c.recordWidth, c.liveWidth);
    EXPECT_EQ(r.left, c.live.left);
    EXPECT_EQ(r.top, c.live.top);
    EXPECT_EQ(r.right, c.live.right);
    EXPECT_EQ(r.bottom, c.live.bottom);
  }
}

// Reads the camera's recorder through a member pointer (no downcast of the camera).
struct RecorderAccess : CCameraZQ20 {
  using CCameraZQ20::m_pVideoRecorder;
};

// Parameterised over the record mode, which is passed straight into the start call and read back
// from the recorder.
class ZQ20RecordModeTest : public ZQ20SimulatorTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ZQ20RecordModeTest, RecordModeChoosesTheRecordersBufferMode) {
  Init(0);
  const int32_t recordMode = GetParam();
  constexpr uint32_t kChannel = 1;
  // Each mode gets its own file name, so the two instances do not write the same file.
  std::string name = ::testing::TempDir() + "zq20-record-mode-" + std::to_string(recordMode) + ".avi";
  ASSERT_EQ(CAM_REC_StartRecordEx(handle_, 0, kChannel, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(recordMode), nullptr,
                                  0, name.data(), static_cast<tagCAM_REC_FORMAT>(0), nullptr),
            1)
      << Error();
  // The using-declaration makes &RecorderAccess::m_pVideoRecorder a pointer to a CCameraZQ20
  // member. It can therefore be applied to camera_ directly, without casting the camera to
  // RecorderAccess.
  CVideoRecoder* recorder = (camera_->*(&RecorderAccess::m_pVideoRecorder)).get();
  ASSERT_NE(recorder, nullptr);
  // FitChannel looks up the record kept for channel 1. The start must have created it before the
  // buffer mode can be checked.
  const CVideoRecoder::tagRECORD* record = recorder->FitChannel(kChannel);
  ASSERT_NE(record, nullptr);
  // The recorder's buffer mode is the record mode's numeric value, unchanged.
  EXPECT_EQ(record->bufferMode, static_cast<uint32_t>(recordMode));
  EXPECT_EQ(CAM_REC_StopRecordEx(handle_, 0, kChannel, 1), 1) << Error();
}

// Runs the test once for mode 0 and once for mode 1.
INSTANTIATE_TEST_SUITE_P(Modes, ZQ20RecordModeTest, ::testing::Values(0, 1));

// --- On the board simulator ------------------------------------------------------------------------

// The simulator's head answers a sensor switch at once: poll it briefly.
constexpr int kSwitchPollMs = 20;

// Fixture for the recording tests on the simulator; it records on channel 1.
class ZQ20SimulatorRecordingTest : public ZQ20SimulatorTest {
 protected:
  // The recording geometry, smaller than the live view's so that its restoring shows.
  void SetRecordingGeometry() {
    // Binning 1 and 680 x 512 make up the recording geometry. Each case checks that the live
    // geometry comes back after the recording.
    ASSERT_EQ(CAM_REC_SetBinningModeEx(handle_, 1, static_cast<tagCAM_REC_BINNING_MODE>(1)), 1) << Error();
    ASSERT_EQ(CAM_REC_SetImageSizeEx(handle_, 1, 680, 512), 1) << Error();
  }
  // An ASSERT failure in this helper only leaves the helper, not the test. The caller's later
  // checks still run.
  void ExpectLiveGeometry(int32_t width, int32_t height, int binning) {
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(CAM_LV_GetImageSizeEx(handle_, 1, &w, &h), 1) << Error();
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    tagCAM_LV_BINNING_MODE b{};
    ASSERT_EQ(CAM_LV_GetBinningModeEx(handle_, 1, &b), 1) << Error();
    EXPECT_EQ(static_cast<int>(b), binning);
  }
  // Takes the path by non-const reference because the start call wants a mutable char buffer.
  // Record mode 0, an interval of 0 and format 0 are the defaults that a normal start uses.
  int Start(std::string& path, uint32_t interval = 0, int format = 0) {
    return CAM_REC_StartRecordEx(handle_, 0, kChannel, 0, interval, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0,
                                 path.data(), static_cast<tagCAM_REC_FORMAT>(format), nullptr);
  }
  static constexpr uint32_t kChannel = 1;
};

TEST_F(ZQ20SimulatorRecordingTest, AShortRecordingOfEachSensorReadsBack) {
  SetSwitchPollMs(kSwitchPollMs);
  Init(1);
  struct Case {
    const char* sensor;
    int colour;
    const char* pixelFormat;
  };
  // The pixel format ffprobe reports depends on the sensor: bgr24 for the colour one, pal8 for the
  // monochrome one.
  const Case cases[] = {{"colour", 0, "bgr24"}, {"monochrome", 1, "pal8"}};
  int status = 0;
  // A non-zero status means ffprobe was not found. The recordings still run, and only the
  // read-back of the file is skipped.
  zq::test::RunCapture("command -v ffprobe >/dev/null 2>&1", &status);
  size_t finished = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensor);
    // Colour mode 0 or 1 picks which sensor records in this case.
    ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(c.colour)), 1) << Error();
    int32_t liveWidth = 0;
    int32_t liveHeight = 0;
    // The live size and binning are saved before the recording geometry is set, so they can be
    // compared during and after the recording.
    ASSERT_EQ(CAM_LV_GetImageSizeEx(handle_, 1, &liveWidth, &liveHeight), 1) << Error();
    tagCAM_LV_BINNING_MODE liveBinning{};
    ASSERT_EQ(CAM_LV_GetBinningModeEx(handle_, 1, &liveBinning), 1) << Error();
    SetRecordingGeometry();
    std::string path = dir_.File(std::string("zq20-") + c.sensor + ".avi");
    // Frame callbacks from the earlier case are counted first, so the waits below count only this
    // recording's frames.
    const size_t before = log_.Count(kCAM_CALLBACK_REC_FRAME);
    ASSERT_EQ(Start(path), 1) << Error();
    // While recording, the live size is the one saved at the start.
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(CAM_LV_GetImageSizeEx(handle_, 1, &width, &height), 1) << Error();
    EXPECT_EQ(width, liveWidth);
    EXPECT_EQ(height, liveHeight);
    constexpr size_t kFrames = 3;
    // Waits for frame n of this recording. Each frame except the last is followed by a continue
    // call, so exactly three frames are asked for.
    for (size_t n = 1; n <= kFrames; ++n) {
      ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_REC_FRAME, before + n)) << n;
      EXPECT_EQ(log_.Of(kCAM_CALLBACK_REC_FRAME).back().error, kCAM_NO_ERROR) << n;
      if (n < kFrames) {
        ASSERT_EQ(CAM_REC_ContinueRecordEx(handle_, 0, nullptr), 1) << Error();
      }
    }
    ASSERT_EQ(CAM_REC_StopRecordEx(handle_, 0, kChannel, 0), 1) << Error();
    // finished keeps its count across the cases, so the second case waits for the second finished
    // callback.
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_REC_FINISHED, ++finished));
    // The recording record keeps the 680 width after the stop.
    EXPECT_EQ(camera_->RecordingRecord().width, 680);
    ExpectLiveGeometry(liveWidth, liveHeight, static_cast<int>(liveBinning));
    // Without ffprobe the file checks below are skipped, but the geometry checks above have
    // already run.
    if (status != 0) continue;
    const auto video = zq::test::ProbeVideo(path);
    EXPECT_EQ(video.count("width") ? video.at("width") : "", "680");
    EXPECT_EQ(video.count("height") ? video.at("height") : "", "512");
    EXPECT_EQ(video.count("pix_fmt") ? video.at("pix_fmt") : "", c.pixelFormat);
    ASSERT_TRUE(video.count("nb_read_frames"));
    // At least two of the three frames must read back from the file.
    EXPECT_GE(std::stoi(video.at("nb_read_frames")), static_cast<int>(kFrames) - 1);
  }
  // The skip comes after the loop so that both sensors' recordings were still exercised.
  if (status != 0) GTEST_SKIP() << "ffprobe not installed";
}

TEST_F(ZQ20SimulatorRecordingTest, RefusedStartsLeaveTheLiveGeometry) {
  SetSwitchPollMs(kSwitchPollMs);
  Init(1);
  int32_t liveWidth = 0;
  int32_t liveHeight = 0;
  ASSERT_EQ(CAM_LV_GetImageSizeEx(handle_, 1, &liveWidth, &liveHeight), 1) << Error();
  tagCAM_LV_BINNING_MODE liveBinning{};
  ASSERT_EQ(CAM_LV_GetBinningModeEx(handle_, 1, &liveBinning), 1) << Error();
  SetRecordingGeometry();
  std::string avi = dir_.File("zq20.avi");
  // A directory path followed by 255 'n' characters is cut back to exactly 255 characters. Its
  // last four are replaced with ".avi", giving a 255-character path that ends in ".avi".
  std::string longName = dir_.File(std::string(255, 'n'));
  longName.resize(255);
  longName.replace(longName.size() - 4, 4, ".avi");
  // Each case breaks one start parameter: interval 14, a 255-character path or format 4. Each is
  // expected to raise its own error code.
  const struct {
    const char* name;
    std::string* path;
    uint32_t interval;
    int format;
    tagCAM_ERROR error;
  } cases[] = {
      {"interval 14", &avi, 14, 0, kCAM_REC_INVALID_FRAMETIME},
      {"255-character name", &longName, 0, 0, kCAM_REC_INVALID_FILENAME},
      {"format 4", &avi, 0, 4, kCAM_REC_INVALID_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused start returns 0, sets its error and leaves the camera idle. The live geometry
    // stays as it was, even though a different recording geometry was set.
    EXPECT_EQ(Start(*c.path, c.interval, c.format), 0);
    EXPECT_EQ(Error(), c.error);
    EXPECT_EQ(camera_->State(), kCamStateIdle);
    ExpectLiveGeometry(liveWidth, liveHeight, static_cast<int>(liveBinning));
  }
}

// A recording from state 4 whose live view fails to start: the channel just started is stopped
// again, 76, and the live geometry of the start is back.
TEST_F(ZQ20ModelTest, ARecordingWhoseLiveViewFailsToStartStopsItsChannel) {
  InitDefaults();
  int32_t liveWidth = 0;
  int32_t liveHeight = 0;
  ASSERT_EQ(camera_->GetLVImageSize(1, &liveWidth, &liveHeight), 1);
  tagCAM_LV_BINNING_MODE liveBinning{};
  ASSERT_EQ(camera_->GetLVBinningMode(1, &liveBinning), 1);
  // The recording geometry differs from the live one, so a failure to restore the live geometry
  // would show.
  ASSERT_EQ(camera_->SetRECBinningMode(1, static_cast<tagCAM_REC_BINNING_MODE>(1)), 1) << Pair().first;
  ASSERT_EQ(camera_->SetRECImageSize(1, 680, 512), 1) << Pair().first;
  // An exposure mode whose live LUT mode is 1: the live start writes the linear LUT, refused here.
  ASSERT_EQ(camera_->ActiveChannel()->ExposureController()->SetMode(1, static_cast<tagCAM_EXP_MODE>(2)), 1);
  // A failed write to the red LUT makes the live start fail partway through the recording start.
  board_->SetWriteResult(E_PRMID_LUT_RED, VREL_FAILED);
  std::string path = dir_.File("zq20.avi");
  EXPECT_EQ(camera_->StartRECRecord(0, 1, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, path.data(),
                                    static_cast<tagCAM_REC_FORMAT>(0), nullptr),
            0);
  // The start fails with kCAM_REC_START_ERROR rather than with the board's write result.
  EXPECT_EQ(Pair().first, kCAM_REC_START_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  ASSERT_NE(camera_->m_pVideoRecorder.get(), nullptr);
  // The recorder object still exists, but the channel started for this recording is no longer
  // running.
  EXPECT_FALSE(camera_->m_pVideoRecorder->AskRunning(-1));
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(camera_->GetLVImageSize(1, &width, &height), 1);
  EXPECT_EQ(width, liveWidth);
  EXPECT_EQ(height, liveHeight);
  tagCAM_LV_BINNING_MODE binning{};
  ASSERT_EQ(camera_->GetLVBinningMode(1, &binning), 1);
  EXPECT_EQ(binning, liveBinning);
}

}  // namespace
}  // namespace zq::driver::cif3test
