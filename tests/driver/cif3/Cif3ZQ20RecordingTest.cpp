// ZQ20 recording: frame rates by binning, the MPEG bit rate scaled to the recording size, and the
// rectangle scaling between the live-view and the recording width; on the simulator, the record
// mode reaching the recorder (0 drops frames when the buffer is full, 1 ends the recording).
#include <gtest/gtest.h>

#include <string>

#include "Cif3ZQ20Support.h"
#include "cif3/Zq20LiveFrames.h"
#include "services/VideoRecorder.h"

namespace zq::driver::cif3test {
namespace {

TEST(ZQ20RecordArithmetic, FrameRatesByBinning) {
  struct Case {
    int32_t binning;
    bool known;
    uint32_t rate;
  };
  const Case cases[] = {{0, true, 15}, {1, true, 29}, {2, true, 57}, {3, false, 99}, {-1, false, 99}};
  for (const Case& c : cases) {
    uint32_t rate = 99;
    EXPECT_EQ(zq::cif3::Zq20RecordFrameRate(c.binning, &rate), c.known) << c.binning;
    EXPECT_EQ(rate, c.rate) << c.binning;
  }
  EXPECT_FALSE(zq::cif3::Zq20RecordFrameRate(0, nullptr));
}

TEST(ZQ20RecordArithmetic, BitRateScalesWithTheRecordingArea) {
  struct Case {
    uint32_t configured;
    int32_t width;
    int32_t height;
    uint32_t expected;
  };
  const Case cases[] = {{12000000, 1360, 1024, 12000000}, {12000000, 680, 512, 3000000}, {200000, 340, 256, 100000},
                        {0, 680, 512, 0},                 {40000000, 1360, 1024, 30000000}, {800000, 680, 512, 200000}};
  for (const Case& c : cases) {
    EXPECT_EQ(zq::cif3::Zq20RecordBitRate(c.configured, c.width, c.height), c.expected)
        << c.configured << " " << c.width << "x" << c.height;
  }
}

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
    tagRECT r = c.live;
    zq::cif3::Zq20ScaleRecordRect(r, c.liveWidth, c.recordWidth);
    EXPECT_EQ(r.left, c.recorded.left);
    EXPECT_EQ(r.top, c.recorded.top);
    EXPECT_EQ(r.right, c.recorded.right);
    EXPECT_EQ(r.bottom, c.recorded.bottom);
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

class ZQ20RecordModeTest : public ZQ20SimulatorTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ZQ20RecordModeTest, RecordModeChoosesTheRecordersBufferMode) {
  Init(0);
  const int32_t recordMode = GetParam();
  constexpr uint32_t kChannel = 1;
  std::string name = ::testing::TempDir() + "zq20-record-mode-" + std::to_string(recordMode) + ".avi";
  ASSERT_EQ(CAM_REC_StartRecordEx(handle_, 0, kChannel, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(recordMode),
                                  nullptr, 0, name.data(), static_cast<tagCAM_REC_FORMAT>(0), nullptr),
            1)
      << Error();
  CVideoRecoder* recorder = camera_->*(&RecorderAccess::m_pVideoRecorder);
  ASSERT_NE(recorder, nullptr);
  const CVideoRecoder::tagRECORD* record = recorder->FitChannel(kChannel);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->bufferMode, static_cast<uint32_t>(recordMode));
  EXPECT_EQ(CAM_REC_StopRecordEx(handle_, 0, kChannel, 1), 1) << Error();
}

INSTANTIATE_TEST_SUITE_P(Modes, ZQ20RecordModeTest, ::testing::Values(0, 1));

}  // namespace
}  // namespace zq::driver::cif3test
