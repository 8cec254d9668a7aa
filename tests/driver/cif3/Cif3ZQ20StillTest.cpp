// Still images of the two-sensor camera: the sensor copy of camera-developed colour frames and of
// monochrome frames (grey mapping, mask rows, the sensor region, frames and regions that do not
// fit), the still geometry and progress plan, and captures on the scripted board and the
// simulator.
//
// Threads: the test's thread plays the board event thread; the task and delivery threads report.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Cif3LiveSupport.h"
#include "ZQ20DisplayArea.h"
#include "board/CameraBoardZQSimulator.h"
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "cif3/StillDevelopCopy.h"
#include "driver/CamApi.h"
#include "driver/PixelRoutines.h"
#include "services/ModuleLoader.h"

namespace zq::driver::cif3test {
namespace {

using zq::cif3::RunSensorCopy;
using zq::cif3::SensorCopyJob;
using zq::cif3::StillCopyRect;

// A monochrome frame of width x height samples, filled row by row with the given values.
struct MonoFrame {
  // Holds one 16-bit sample per pixel, width * height of them, all starting at zero.
  MonoFrame(int32_t width, int32_t height) : width(width), height(height), samples(size_t(width) * height) {}
  // Gives the samples as raw bytes for the job's frame pointer; the frame size in bytes is twice
  // the sample count.
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(samples.data()); }
  int32_t width;
  int32_t height;
  std::vector<uint16_t> samples;
};

// A sensor-copy job at equal sizes (no scaling) that stores the whole destination.
SensorCopyJob PlainJob(uint8_t* frame, size_t frameBytes, int32_t width, int32_t height, bool monochrome,
                       void* capture) {
  // The sensor region, destination and rectangle all cover the whole frame, so no cropping or
  // scaling happens. Fields not set here keep SensorCopyJob's own initial values.
  SensorCopyJob job;
  job.frame = frame;
  job.frameBytes = frameBytes;
  job.transferWidth = width;
  job.transferHeight = height;
  job.monochrome = monochrome;
  job.sensor = StillCopyRect{0, 0, width, height};
  job.destWidth = width;
  job.destHeight = height;
  job.rect = StillCopyRect{0, 0, width, height};
  job.operation = kPixelOpStore;
  job.orientation = kPixelOrientNone;
  job.capture = capture;
  return job;
}

// RGB24 rows of the capture buffer are padded to 4 bytes.
size_t Rgb24Pitch(int32_t width) { return (size_t(width) * 3 + 3) / 4 * 4; }

// The cases show grey = sample / 64, rounded down and held at 255. 6400 gives 100, 16319 gives 254
// and 16320 gives exactly 255.
TEST(ZQ20SensorCopy, MonochromeSamplesBecomeGreyWith16320AndAboveWhite) {
  struct Case {
    uint16_t sample;
    uint8_t grey;
  };
  const Case cases[] = {{0, 0}, {64, 1}, {16319, 254}, {16320, 255}, {65535, 255}, {6400, 100}};
  // One row with one sample for each case.
  MonoFrame frame(static_cast<int32_t>(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i) frame.samples[i] = cases[i].sample;
  // The capture is one padded RGB24 row filled with 0xEE. For 6 pixels that is (18 + 3) / 4 * 4 =
  // 20 bytes.
  std::vector<uint8_t> capture(Rgb24Pitch(frame.width), 0xEE);
  // The scale and sensor scratch buffers get 6 bytes a pixel.
  std::vector<uint8_t> scale(size_t(frame.width) * 6);
  std::vector<uint8_t> sensor(size_t(frame.width) * 6);
  const SensorCopyJob job = PlainJob(frame.Bytes(), frame.samples.size() * 2, frame.width, 1, true, capture.data());
  ASSERT_EQ(RunSensorCopy(job, scale.data(), sensor.data()), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].sample);
    // All three bytes of a monochrome pixel get the same grey.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(capture[i * 3 + c], cases[i].grey);
  }
}

TEST(ZQ20SensorCopy, MaskRowsAreClearedAtBothEndsOfTheSensorRegion) {
  // Both sample widths, colour and monochrome: 3 rows of 10 masked at each end.
  struct Case {
    bool monochrome;
    int32_t bytes;
  };
  for (const Case& c : {Case{true, 1}, Case{true, 2}, Case{false, 1}}) {
    SCOPED_TRACE(c.monochrome ? "monochrome" : "colour");
    SCOPED_TRACE(c.bytes);
    constexpr int32_t kWidth = 2;
    constexpr int32_t kHeight = 10;
    // Four bytes a pixel is enough for both layouts: 16-bit samples, or colour pixels with a
    // fourth byte.
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 0);
    if (c.monochrome) {
      auto* samples = reinterpret_cast<uint16_t*>(frame.data());
      // 64 * 50 = 3200 maps to grey 50 at one byte a channel and stays 3200 at two bytes with no
      // shift.
      for (int i = 0; i < kWidth * kHeight; ++i) samples[i] = 64 * 50;
    } else {
      // Colour pixels hold 50 in their three colour bytes and 0 in the fourth.
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 4 == 3 ? 0 : 50;
    }
    std::vector<uint8_t> capture(size_t(kWidth) * kHeight * 6, 0xEE);
    std::vector<uint8_t> scale(size_t(kWidth) * kHeight * 6);
    std::vector<uint8_t> sensor(size_t(kWidth) * kHeight * 6);
    SensorCopyJob job = PlainJob(frame.data(), frame.size(), kWidth, kHeight, c.monochrome, capture.data());
    job.bytesAChannel = c.bytes;
    job.shiftBits = 0;
    // With 3 mask lines on 10 rows, rows 0 to 2 and 7 to 9 are cleared, and rows 3 to 6 keep their
    // value.
    job.maskLines = 3;
    ASSERT_EQ(RunSensorCopy(job, scale.data(), sensor.data()), 1);
    // At two bytes a channel a row is 6 bytes a pixel with no padding (12 bytes here). At one byte
    // it is padded RGB24 (6 rounded up to 8).
    const size_t pitch = c.bytes == 2 ? size_t(kWidth) * 6 : Rgb24Pitch(kWidth);
    for (int32_t row = 0; row < kHeight; ++row) {
      const bool masked = row < 3 || row >= kHeight - 3;
      const uint8_t* first = capture.data() + pitch * row;
      // At two bytes the first channel is read as a little-endian 16-bit value.
      const uint32_t value = c.bytes == 2 ? uint32_t(first[0] | first[1] << 8) : first[0];
      EXPECT_EQ(value, masked ? 0u : (c.bytes == 2 ? 64u * 50 : 50u)) << "row " << row;
    }
  }
}

TEST(ZQ20SensorCopy, ColourTakesTheSensorRegionOutOfTheTransfer) {
  // A 4 x 3 transfer whose middle 2 x 1 is the sensor region; each pixel's colour bytes hold its
  // index.
  constexpr int32_t kWidth = 4;
  constexpr int32_t kHeight = 3;
  std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 0);
  // Each pixel's three colour bytes hold its index, and its fourth byte stays 0.
  for (int i = 0; i < kWidth * kHeight; ++i) std::memset(&frame[size_t(i) * 4], i, 3);
  std::vector<uint8_t> capture(Rgb24Pitch(2), 0xEE);
  std::vector<uint8_t> scale(2 * 6);
  SensorCopyJob job = PlainJob(frame.data(), frame.size(), kWidth, kHeight, false, capture.data());
  // The 2 x 1 region at (1, 1) covers transfer pixels 1 * 4 + 1 = 5 and 6.
  job.sensor = StillCopyRect{1, 1, 2, 1};
  job.destWidth = 2;
  job.destHeight = 1;
  job.rect = StillCopyRect{0, 0, 2, 1};
  // The colour copy is given no sensor scratch buffer and still succeeds.
  ASSERT_EQ(RunSensorCopy(job, scale.data(), nullptr), 1);
  // The first destination pixel comes from transfer pixel 5 and the second, 3 bytes on, from pixel
  // 6.
  EXPECT_EQ(capture[0], 5);
  EXPECT_EQ(capture[3], 6);
}

TEST(ZQ20SensorCopy, RegionsAndFramesThatDoNotFitAreRefusedWithoutWriting) {
  constexpr int32_t kWidth = 8;
  constexpr int32_t kHeight = 4;
  MonoFrame frame(kWidth, kHeight);
  std::vector<uint8_t> capture(size_t(kWidth) * kHeight * 6, 0xEE);
  std::vector<uint8_t> scale(size_t(kWidth) * kHeight * 6);
  std::vector<uint8_t> sensor(size_t(kWidth) * kHeight * 6);
  struct Case {
    const char* name;
    StillCopyRect sensor;
    size_t frameBytes;
    StillCopyRect rect;
    int32_t bytes;
  };
  const size_t full = frame.samples.size() * 2;
  const StillCopyRect whole{0, 0, kWidth, kHeight};
  // Each case breaks one limit against the 8 x 4 transfer. Examples: 1 + 8 columns is more than 8;
  // 3 + 2 rows is more than 4; 0x7FFFFFF0 + 0x7FFFFFF0 overflows int32; a 63-byte frame is below 8
  // * 4 * 2 = 64; a rectangle from x 4 with width 8 runs past the 8-wide destination.
  const Case cases[] = {
      {"region right of the transfer", {1, 0, kWidth, kHeight}, full, whole, 1},
      {"region below the transfer", {0, 3, kWidth, 2}, full, whole, 1},
      {"negative origin", {-1, 0, 2, 2}, full, whole, 1},
      {"empty region", {0, 0, 0, kHeight}, full, whole, 1},
      {"huge region", {0x7FFFFFF0, 0, 0x7FFFFFF0, 1}, full, whole, 1},
      {"transfer beyond the receive buffer", whole, full - 1, whole, 1},
      {"rectangle outside the destination", whole, full, {4, 0, kWidth, kHeight}, 1},
      {"three bytes a channel", whole, full, whole, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SensorCopyJob job = PlainJob(frame.Bytes(), c.frameBytes, kWidth, kHeight, true, capture.data());
    job.sensor = c.sensor;
    job.rect = c.rect;
    job.bytesAChannel = c.bytes;
    // Every case is refused with 0.
    EXPECT_EQ(RunSensorCopy(job, scale.data(), sensor.data()), 0);
    // The first capture byte keeps its 0xEE fill, so the refusal comes before any write.
    EXPECT_EQ(capture[0], 0xEE);
  }
}

// --- The camera's still operations on the scripted board -------------------------------------------

class OpenZQ20 : public CCameraZQ20 {
 public:
  using CCameraZQ20::CCameraZQ20;
  using CCameraZQ20::m_colorMode;
  using CCameraZQ20::m_extendImageProcessor;
  using CCameraZQ20::m_frameBuffers;
  using CCameraZQ20::m_siaCaptureBuffer;
  using CCameraZQ20::m_siaDestHeight;
  using CCameraZQ20::m_siaDestWidth;
  using CCameraZQ20::m_siaPhase;
  using CCameraZQ20::m_siaSingleType;
  using CCameraZQ20::m_swTriggerShot;
  // Calls Exit while the derived object is still whole, before the base destructor runs.
  ~OpenZQ20() override { this->Exit(); }
};

class ZQ20StillTest : public ScriptedCameraTest<StillBoard, OpenZQ20> {
 protected:
  // Both sensors get display-area words, so each channel's ReadDisplayArea in SetUp can succeed.
  void PrepareBoard(StillBoard& board) override {
    board.SetReadWords(E_PRMID_DISPLAY_AREA, DisplayAreaWords(false));
    board.SetReadWords(E_PRMID_MONO_DISPLAY_AREA, DisplayAreaWords(true));
  }
  void SetUp() override {
    ScriptedCameraTest::SetUp();
    // An ASSERT failure in the base SetUp only leaves that function, so the fixture checks for it
    // before going on.
    if (HasFatalFailure()) return;
    Ready();
    if (HasFatalFailure()) return;
    // Both sensor channels must exist and read their display areas before any test uses them.
    for (int32_t key : {CCameraZQ20::kColorSensor, CCameraZQ20::kMonoSensor}) {
      ASSERT_NE(camera_->Channel(key), nullptr);
      ASSERT_EQ(camera_->Channel(key)->ReadDisplayArea(), 1);
    }
  }
  CCameraZQ20Sub& Active() { return *camera_->ActiveChannel(); }
  // Makes the monochrome sensor the active one without the switch's head work.
  void UseMonochrome() { camera_->m_colorMode = CCameraZQ20::kMonoSensor; }
  // Board message 2, then the shot of the armed type with pixel words from fill(i).
  template <typename Fill>
  void DeliverShot(Fill fill) {
    // The exposure-done message comes first, so the camera arms its transfer block before it is
    // filled.
    camera_->CameraBoardCallback(VRELMSG_SINGLE_EXPOSURE_DONE, 0, 0, nullptr, nullptr, nullptr);
    auto* block = static_cast<uint8_t*>(board_->LastArmed());
    const uint32_t packet = board_->LastPacket();
    ASSERT_NE(block, nullptr);
    // The packet must be larger than the block overhead, or no pixel words would fit.
    ASSERT_GT(packet, CCameraZQCIF3::kBlockBytes);
    // The whole packet, header included, is cleared before the pixel words are written after the
    // header.
    std::memset(block, 0, packet);
    auto* pixels = reinterpret_cast<uint16_t*>(block + CCameraZQCIF3::kHeaderBytes);
    // (packet - kBlockBytes) / 2 words are filled, one 16-bit sample each.
    for (size_t i = 0; i < (packet - CCameraZQCIF3::kBlockBytes) / 2; ++i) pixels[i] = fill(i);
    // Completing the read hands the filled block to the still path.
    camera_->ExecReadDataComplete(0, 0, nullptr, nullptr, nullptr);
  }
};

// The cases map sensor, CCD type, bytes a channel and binning to a single-image type and a
// destination size. The develop buffer depends only on binning: 3011400 = 1434 * 1050 * 2, 753900
// = 718 * 525 * 2 and 189360 = 360 * 263 * 2, twice the CCD type 1 area at each binning.
TEST_F(ZQ20StillTest, StillGeometryFollowsTheActiveChannel) {
  struct Case {
    bool monochrome;
    int32_t ccdType;
    int32_t bytes;
    int32_t binning;
    int32_t singleType;
    int32_t destWidth;  // still size 1360 x 1024 for developed stills
    int32_t destHeight;
    uint32_t developBytes;
  };
  const Case cases[] = {
      {false, 0, 1, 0, 2, 1360, 1024, 3011400},  {false, 0, 1, 1, 1, 1360, 1024, 753900},
      {false, 0, 1, 2, 0, 1360, 1024, 189360},   {false, 0, 2, 0, 31, 1360, 1024, 3011400},
      {false, 0, 2, 2, 34, 1360, 1024, 189360},  {true, 0, 1, 1, 32, 1360, 1024, 753900},
      {false, 1, 1, 0, 31, 1434, 1050, 3011400}, {false, 1, 1, 1, 32, 718, 525, 753900},
      {false, 1, 1, 2, 34, 360, 263, 189360},    {false, 7, 1, 1, 33, 1434, 525, 753900},
      {false, 8, 1, 2, 35, 1434, 263, 189360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mono " << c.monochrome << " ccd " << c.ccdType << " bytes " << c.bytes
                                    << " binning " << c.binning);
    camera_->m_colorMode = c.monochrome ? 1 : 0;
    CCameraZQ20Sub& channel = Active();
    ASSERT_EQ(channel.SetSIACCDImageType(c.ccdType), 1);
    ASSERT_EQ(channel.SetSIABytesAChannel(c.bytes), 1);
    ASSERT_EQ(channel.SetSIABinningMode(c.binning), 1);
    tagE_IMAGETYPE type{};
    ASSERT_EQ(camera_->SelectSIASingleImageTypeID(&type), 1);
    EXPECT_EQ(type, c.singleType);
    int32_t width = 0;
    int32_t height = 0;
    camera_->DetermineSIADestinationSizeForCopy(&width, &height);
    EXPECT_EQ(width, c.destWidth);
    EXPECT_EQ(height, c.destHeight);
    EXPECT_EQ(camera_->GetSIADevelopBufferSize(), c.developBytes);
    tagE_IMAGETYPE shift{};
    ASSERT_EQ(camera_->SelectSIAShiftImageTypeID(&shift), 1);
    // The shift image type is 31 in every case.
    EXPECT_EQ(shift, 31);
    // Puts the channel back to binning 0, CCD type 0 and one byte, so each case starts from the
    // same settings.
    channel.SetSIABinningMode(0);
    channel.SetSIACCDImageType(0);
    channel.SetSIABytesAChannel(1);
  }
}

TEST_F(ZQ20StillTest, MaskLinesByBinningSpareTheTrimmedSizes) {
  struct Case {
    int32_t width;
    int32_t height;
    int32_t binning;
    int32_t lines;
  };
  // A 1360 x 1024 still masks 0, 1 or 3 lines at binning 0, 1 or 2. The trimmed sizes 1216 x 912,
  // 608 x 456 and 304 x 228 mask none.
  const Case cases[] = {{1360, 1024, 0, 0}, {1360, 1024, 1, 1}, {1360, 1024, 2, 3},
                        {1216, 912, 2, 0},  {608, 456, 2, 0},   {304, 228, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " binning " << c.binning);
    ASSERT_EQ(Active().SetSIAImageSizeAndMode(c.width, c.height, 0), 1);
    EXPECT_EQ(camera_->GetSIAMaskLineCount(static_cast<tagE_IMAGETYPE>(2), c.binning), c.lines);
  }
}

TEST_F(ZQ20StillTest, CorrectTimesAndDevelopmentStepsFollowTheirTables) {
  EXPECT_EQ(camera_->GetSIACorrectTime(0, 0, 1), 270);
  EXPECT_EQ(camera_->GetSIACorrectTime(0, 0, 2), 400);
  EXPECT_EQ(camera_->GetSIACorrectTime(0, 2, 0), 120);
  EXPECT_EQ(camera_->GetSIACorrectTime(0, 1, 1), 0);
  EXPECT_EQ(camera_->GetSIACorrectTime(0, 0, 31), 0);
  // Every pixel-shift shot counts one step, so every shift mode plans its shots.
  struct Steps {
    int32_t mode;
    int32_t bleach;
    int halation;
    int noiseReduction;
    uint16_t steps;
  };
  // The steps table covers every shift mode: mode 0 gives 2, mode 1 gives 11, mode 2 gives 6 and
  // mode 3 gives 38. Bleach adds one in modes 1 and 3, and mode 0 with all three options gives 4.
  const Steps table[] = {{0, 0, 0, 0, 2}, {0, 1, 1, 1, 4},  {1, 0, 0, 0, 11}, {1, 1, 0, 0, 12}, {2, 0, 0, 0, 6},
                         {4, 1, 0, 0, 7}, {3, 0, 0, 0, 38}, {3, 1, 1, 0, 40}, {5, 0, 0, 0, 2}};
  for (const Steps& s : table) {
    SCOPED_TRACE(testing::Message() << "mode " << s.mode << " bleach " << s.bleach);
    EXPECT_EQ(CCameraZQ20::ZQ20DevelopmentSteps(s.mode, s.bleach, s.halation, s.noiseReduction), s.steps);
  }
}

TEST_F(ZQ20StillTest, ExpectedDurationsFollowExposureAccumulationAndMode) {
  struct Case {
    const char* name;
    uint32_t numerator;
    uint32_t denominator;
    int32_t accumulateMode;
    int32_t times;
    int32_t bytes;
    int64_t expected;
  };
  // Two bytes a channel gives an expected duration of 0 even at the same 1/1000 s shutter that
  // gives 133 at one byte.
  const Case cases[] = {
      {"1/1000 s, one shot", 1, 1000, 0, 1, 1, 133},
      {"1 s, three accumulated", 1, 1, 1, 3, 1, 3200},
      {"two bytes a channel", 1, 1000, 0, 1, 2, 0},
  };
  ASSERT_EQ(Active().SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)), 1) << Active().ErrorCode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tagCAM_RATIONAL shutter{c.numerator, c.denominator};
    ASSERT_EQ(Active().SetEXPManualShutterSpeed(&shutter), 1) << Active().ErrorCode();
    // Accumulate mode, times and bytes are set again in every case, so no value carries over from
    // the previous case.
    ASSERT_EQ(Active().SetSIAAccumulateMode(c.accumulateMode), 1);
    ASSERT_EQ(Active().SetSIAAccumulateTimes(c.times), 1);
    ASSERT_EQ(Active().SetSIABytesAChannel(c.bytes), 1);
    camera_->m_siaSingleType.store(31);  // no correction
    ASSERT_EQ(camera_->StartSIACaptureProgressTime(), 1) << Pair().first;
    EXPECT_EQ(camera_->ExpectedSIADurationForTests(), c.expected);
  }
  // A pixel-shift capture reports the development's progress instead.
  ASSERT_EQ(Active().SetSIABytesAChannel(1), 1);
  ASSERT_EQ(Active().SetSIAImageSizeAndMode(4080, 3072, 1), 1) << Active().ErrorCode();
  ASSERT_EQ(camera_->StartSIACaptureProgressTime(), 1);
  // At 4080 x 3072 in mode 1 the expected duration is 0.
  EXPECT_EQ(camera_->ExpectedSIADurationForTests(), 0);
}

TEST_F(ZQ20StillTest, AGreyStillIsCapturedThroughTheSensorCopy) {
  UseMonochrome();
  std::vector<uint8_t> capture(size_t(1360) * 1024 * 3, 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, capture.data()), 1) << Pair().first;
  // The monochrome still at these settings is armed as type 31.
  EXPECT_EQ(camera_->m_siaSingleType.load(), 31);
  // Left half 16319 (grey 254), right half 16320 (white).
  DeliverShot([](size_t i) { return static_cast<uint16_t>(i % 1434 < 717 ? 16319 : 16320); });
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  const bringup::Report report = log_.Of(kCAM_CALLBACK_SIA_IMAGE).back();
  // A finished still reports value 0 with no error. The camera is then idle and in still phase 1.
  EXPECT_EQ(report.value, 0u);
  EXPECT_EQ(report.error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->SIAPhase(), 1);
  // Row 512 of a 1360-pixel RGB24 still starts 512 * 1360 * 3 bytes in. 1360 * 3 = 4080 is a
  // multiple of 4, so the rows need no padding.
  const size_t middle = size_t(512) * 1360 * 3;
  // The row's first pixel has grey 254 and its last pixel, 1359 * 3 bytes on, is white.
  EXPECT_EQ(capture[middle], 254);
  EXPECT_EQ(capture[middle + 1359 * 3], 255);
}

TEST_F(ZQ20StillTest, ADisplayAreaOutsideTheTransferEndsTheStillWith101) {
  UseMonochrome();
  std::vector<uint16_t> words = DisplayAreaWords(true);
  words[2] = 1500;  // the full read-out of binning 0 is wider than the 1434 samples sent
  board_->SetReadWords(E_PRMID_MONO_DISPLAY_AREA, words);
  ASSERT_EQ(Active().ReadDisplayArea(), 1);
  std::vector<uint8_t> capture(size_t(1360) * 1024 * 3, 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, capture.data()), 1) << Pair().first;
  DeliverShot([](size_t) { return uint16_t{4096}; });
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  const bringup::Report report = log_.Of(kCAM_CALLBACK_SIA_IMAGE).back();
  EXPECT_EQ(report.value, 0u);
  // The refused copy ends the still with kCAM_SIA_CAPTURE_ERROR, and the camera goes back to idle.
  EXPECT_EQ(report.error, kCAM_SIA_CAPTURE_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(capture[0], 0xEE);
}

// A triggered shot ends armed for the next trigger, whether it was delivered or the head failed.
TEST_F(ZQ20StillTest, ATriggeredShotReturnsToTheArmedStateOnEveryPath) {
  struct Case {
    const char* name;
    bool headFails;
    uint64_t value;
    int64_t error;
  };
  // When the head fails the report carries value 3 and kCAM_SIA_CAPTURE_ERROR. A delivered shot
  // reports 0 with no error.
  const Case cases[] = {{"delivered", false, 0, kCAM_NO_ERROR}, {"head failed", true, 3, kCAM_SIA_CAPTURE_ERROR}};
  UseMonochrome();
  std::vector<uint8_t> capture(size_t(1360) * 1024 * 3, 0xEE);
  size_t reports = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the result of the transfer-read instruction for this case.
    board_->instructionResults[E_INSID_SIA_TRANSFER_READ] = c.headFails ? VREL_FAILED : VREL_OK;
    camera_->m_siaSingleType.store(31);
    // The capture buffer, destination size, zeroed frame buffer, state, phase 3 and trigger flag
    // recreate a triggered shot in the middle of its transfer, without a board event.
    camera_->m_siaCaptureBuffer.store(capture.data());
    camera_->m_siaDestWidth.store(1360);
    camera_->m_siaDestHeight.store(1024);
    std::memset(camera_->m_frameBuffers[0].data(), 0, camera_->GetSIAPacketSize(31));
    camera_->SetState(kCamStateStillCapture);
    camera_->m_siaPhase.store(3);
    camera_->m_swTriggerShot.store(true);
    // The completion returns 0 on both paths.
    EXPECT_EQ(camera_->ExecSIATriggerComplete(), 0);
    // reports counts across the cases, so each case waits for one more image report.
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, ++reports));
    const bringup::Report report = log_.Of(kCAM_CALLBACK_SIA_IMAGE).back();
    EXPECT_EQ(report.value, c.value);
    EXPECT_EQ(report.error, c.error);
    // Both paths go back to the armed state in phase 1 with the trigger flag cleared.
    EXPECT_EQ(camera_->State(), kCamStateSWTriggerArmed);
    EXPECT_EQ(camera_->SIAPhase(), 1);
    EXPECT_FALSE(camera_->SWTriggerShot());
  }
}

// --- On the board simulator ------------------------------------------------------------------------

class ZQ20SimulatorStillTest : public SimulatorCameraTest<CCameraZQ20> {
 protected:
  std::string Model() const override { return "ZQ20"; }
  void SetUp() override {
    SimulatorCameraTest::SetUp();
    if (HasFatalFailure()) return;
    // SetUp waits for the init-complete callback, so every test starts on an initialised camera.
    ASSERT_EQ(CAM_InitCameraEx(handle_, 0, reinterpret_cast<void*>(1)), 1) << camera_->ErrorCode();
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    // Without default LUT files beside the library the initialisation ends with a warning.
    const int64_t error = log_.Of(kCAM_CALLBACK_INIT_COMPLETE).front().error;
    ASSERT_TRUE(error == kCAM_NO_ERROR || IsCamWarning(error)) << error;
  }
};

TEST_F(ZQ20SimulatorStillTest, StillsOfBothSensorsAndATriggeredOne) {
  std::vector<uint8_t> capture(size_t(1360) * 1024 * 3, 0);
  ASSERT_EQ(CAM_SIA_CaptureEx(handle_, 0, capture.data()), 1) << camera_->ErrorCode();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);

  // Colour mode 1 switches the capture to the monochrome sensor.
  ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1) << camera_->ErrorCode();
  ASSERT_EQ(CAM_SIA_CaptureEx(handle_, 0, capture.data()), 1) << camera_->ErrorCode();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 2));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, kCAM_NO_ERROR);
  // A grey still: the three bytes of a pixel agree.
  const size_t middle = size_t(512) * 1360 * 3 + 680 * 3;
  EXPECT_EQ(capture[middle], capture[middle + 1]);
  EXPECT_EQ(capture[middle], capture[middle + 2]);

  ASSERT_EQ(CAM_SIA_StartSWTrigger(handle_, 1), 1) << camera_->ErrorCode();
  // Starting the software trigger leaves the camera armed. The capture below is taken from that
  // state.
  ASSERT_EQ(camera_->State(), kCamStateSWTriggerArmed);
  ASSERT_EQ(CAM_SIA_CaptureEx(handle_, 0, capture.data()), 1) << camera_->ErrorCode();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 3));
  const bringup::Report report = log_.Of(kCAM_CALLBACK_SIA_IMAGE).back();
  EXPECT_EQ(report.value, 0u);
  EXPECT_EQ(report.error, kCAM_NO_ERROR);
  // After the triggered still the camera is armed again with the shot flag cleared, and the
  // trigger can then be stopped.
  EXPECT_EQ(camera_->State(), kCamStateSWTriggerArmed);
  EXPECT_FALSE(camera_->SWTriggerShot());
  EXPECT_EQ(CAM_SIA_StopSWTrigger(handle_, 1), 1);
}

}  // namespace
}  // namespace zq::driver::cif3test
