// ZQ20 live view: the grey value of monochrome samples, the mask lines, the four frame copies on
// crafted frames (rows moved, grey, colour and monochrome at 16 bits, orientation, a rectangle
// outside the transfer) and the live record's fields; live view of both sensors on the board
// simulator, a sensor switch while it runs, live frames of the ROI's size on either sensor and
// across a switch; on the scripted head, a switch with frames pending on the board and task
// threads, the LUT mode a binning change selects in live view, a failed LUT step in the frame
// work, callback 6 of a one-time exposure (manual clock), and the live time-out with and without
// a recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "Cif3LiveSupport.h"
#include "Cif3ZQ20Support.h"
#include "cif3/Zq20LiveFrames.h"
#include "parts/ExposureControllerZQ20.h"
#include "parts/ImageProcessorZQ20.h"
#include "driver/PixelRoutines.h"
#include "platform/Clock.h"
#include "services/VideoRecorder.h"

namespace zq::driver::cif3test {
namespace {

using zq::cif3::Zq20CopyLiveFrame;
using zq::cif3::Zq20CopyResult;
using zq::cif3::Zq20CopyScratch;
using zq::cif3::Zq20LiveFrame;
using zq::cif3::Zq20LiveMaskRows;
using zq::cif3::Zq20MaskRows;

// A frame of 16-bit samples, w x h.
struct SampleFrame {
  int32_t width;
  int32_t height;
  std::vector<uint16_t> samples;
  SampleFrame(int32_t w, int32_t h, uint16_t fill = 0)
      : width(w), height(h), samples(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  uint16_t& At(int32_t x, int32_t y) { return samples[static_cast<size_t>(y) * width + x]; }
  Zq20LiveFrame Frame(bool colour, int32_t bytes) {
    Zq20LiveFrame f;
    f.pixels = reinterpret_cast<uint8_t*>(samples.data());
    f.transferWidth = width;
    f.transferHeight = height;
    f.source = {0, 0, width, height};
    f.colourSensor = colour;
    f.bytesAChannel = bytes;
    return f;
  }
};

// A frame of 32-bit pixels, w x h.
struct PixelFrame {
  int32_t width;
  int32_t height;
  std::vector<uint32_t> pixels;
  PixelFrame(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h)) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x00010203u * static_cast<uint32_t>(i + 1);
  }
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  Zq20LiveFrame Frame(int32_t bytes) {
    Zq20LiveFrame f;
    f.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    f.transferWidth = width;
    f.transferHeight = height;
    f.source = {0, 0, width, height};
    f.colourSensor = true;
    f.bytesAChannel = bytes;
    return f;
  }
};

uint32_t Pixel32(const std::vector<uint8_t>& image, size_t index) {
  uint32_t v = 0;
  std::memcpy(&v, image.data() + index * 4, 4);
  return v;
}

TEST(ZQ20LiveGrey, SamplesMapToGreyWithWhiteFrom16320) {
  struct Case {
    uint16_t sample;
    uint8_t grey;
  };
  const Case cases[] = {{0, 0}, {63, 0}, {64, 1}, {16319, 254}, {16320, 255}, {16383, 255}, {65535, 255}};
  for (const Case& c : cases) {
    SampleFrame frame(1, 1, c.sample);
    std::vector<uint8_t> dest(4, 0xEE);
    Zq20CopyScratch scratch;
    ASSERT_EQ(Zq20CopyLiveFrame(frame.Frame(false, 1), dest.data(), 1, 1, scratch), Zq20CopyResult::kCopied);
    EXPECT_EQ(dest, (std::vector<uint8_t>{c.grey, c.grey, c.grey, 0})) << c.sample;
  }
}

TEST(ZQ20LiveCopy, MonochromeSixteenBitsAreShiftedBySign) {
  struct Case {
    int32_t shift;
    uint16_t expected;
  };
  const Case cases[] = {{-2, 1024}, {0, 4096}, {2, 16384}, {-13, 0}};
  for (const Case& c : cases) {
    const SampleFrame frame(3, 2, 4096);
    // A smaller destination takes the packed path, the same size the direct one.
    for (int32_t destWidth : {3, 2}) {
      std::vector<uint16_t> dest(static_cast<size_t>(destWidth) * 2, 0xAAAA);
      Zq20CopyScratch scratch;
      SampleFrame copy = frame;
      Zq20LiveFrame g = copy.Frame(false, 2);
      g.shiftBits = c.shift;
      ASSERT_EQ(Zq20CopyLiveFrame(g, reinterpret_cast<uint8_t*>(dest.data()), destWidth, 2, scratch),
                Zq20CopyResult::kCopied);
      for (uint16_t v : dest) EXPECT_EQ(v, c.expected) << "shift " << c.shift << " width " << destWidth;
    }
  }
}

TEST(ZQ20LiveCopy, OrientationCodesPlaceTheCorners) {
  // 2 x 2 samples a b / c d.
  struct Case {
    int32_t code;
    std::vector<uint16_t> expected;
  };
  const Case cases[] = {{kPixelOrientNone, {1, 2, 3, 4}},
                        {kPixelOrientFlip, {3, 4, 1, 2}},
                        {kPixelOrientMirror, {2, 1, 4, 3}},
                        {kPixelOrientRotate180, {4, 3, 2, 1}}};
  for (const Case& c : cases) {
    SampleFrame frame(2, 2);
    frame.samples = {1, 2, 3, 4};
    Zq20LiveFrame f = frame.Frame(false, 2);
    f.orientation = c.code;
    std::vector<uint16_t> dest(4);
    Zq20CopyScratch scratch;
    ASSERT_EQ(Zq20CopyLiveFrame(f, reinterpret_cast<uint8_t*>(dest.data()), 2, 2, scratch), Zq20CopyResult::kCopied);
    EXPECT_EQ(dest, c.expected) << c.code;
  }
}

TEST(ZQ20LiveCopy, ColourRowsOfTheRectangleAreMovedAndMasked) {
  // The rectangle (1, 1) 3 x 3 of a 6 x 5 frame, one mask row at the top; straight into a
  // destination of its size and through the packed image with a rotation.
  for (int32_t code : {kPixelOrientNone, kPixelOrientRotate180}) {
    PixelFrame frame(6, 5);
    const PixelFrame original = frame;
    Zq20LiveFrame f = frame.Frame(1);
    f.source = {1, 1, 3, 3};
    f.mask = {1, 0};
    f.orientation = code;
    std::vector<uint8_t> dest(3 * 3 * 4, 0xEE);
    Zq20CopyScratch scratch;
    ASSERT_EQ(Zq20CopyLiveFrame(f, dest.data(), 3, 3, scratch), Zq20CopyResult::kCopied);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 3; ++x) {
        const uint32_t want = y == 0 ? 0u : original.At(1 + x, 1 + y);
        const size_t at =
            code == kPixelOrientNone ? static_cast<size_t>(y * 3 + x) : static_cast<size_t>(8 - (y * 3 + x));
        EXPECT_EQ(Pixel32(dest, at), want) << code << " " << x << "," << y;
      }
    }
    EXPECT_TRUE(scratch.image.empty() && scratch.resized.empty());
  }
}

TEST(ZQ20LiveCopy, GreyMaskRowsAreBlackAndTheScratchImageIsKept) {
  SampleFrame frame(4, 6, 64 * 100);
  Zq20LiveFrame f = frame.Frame(false, 1);
  f.mask = {2, 1};
  std::vector<uint8_t> dest(2 * 3 * 4, 0xEE);  // resized: through the scratch image
  Zq20CopyScratch scratch;
  ASSERT_EQ(Zq20CopyLiveFrame(f, dest.data(), 2, 3, scratch), Zq20CopyResult::kCopied);
  // Rows 0-1 and 5 of the six are black; halved, destination row 0 is black, 1 and 2 grey 100...
  EXPECT_EQ(Pixel32(dest, 0), 0u);
  EXPECT_EQ(Pixel32(dest, 2), 0x00646464u);
  const uint8_t* kept = scratch.image.data();
  ASSERT_EQ(Zq20CopyLiveFrame(f, dest.data(), 2, 3, scratch), Zq20CopyResult::kCopied);
  EXPECT_EQ(scratch.image.data(), kept);
}

TEST(ZQ20LiveCopy, ColourSixteenBitsTakeTheSamePixelsByEitherPath) {
  PixelFrame frame(4, 4);
  for (uint32_t& p : frame.pixels) p = (100u << 20) | (200u << 10) | 300u;
  frame.pixels[5] = (1u << 20) | (2u << 10) | 1023u;  // (1, 1)
  std::vector<uint16_t> direct(3 * 2 * 3), rotated(3 * 2 * 3);
  Zq20CopyScratch scratch;
  PixelFrame a = frame;
  Zq20LiveFrame fa = a.Frame(2);
  fa.source = {1, 1, 3, 2};
  ASSERT_EQ(Zq20CopyLiveFrame(fa, reinterpret_cast<uint8_t*>(direct.data()), 3, 2, scratch), Zq20CopyResult::kCopied);
  PixelFrame b = frame;
  Zq20LiveFrame fb = b.Frame(2);
  fb.source = {1, 1, 3, 2};
  fb.orientation = kPixelOrientRotate180;
  ASSERT_EQ(Zq20CopyLiveFrame(fb, reinterpret_cast<uint8_t*>(rotated.data()), 3, 2, scratch), Zq20CopyResult::kCopied);
  for (size_t i = 0; i < 6; ++i) {
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(direct[i * 3 + c], rotated[(5 - i) * 3 + c]) << i << " " << c;
  }
  EXPECT_NE(direct[0], direct[3]);
}

TEST(ZQ20LiveCopy, ARectangleOutsideTheTransferReadsNothing) {
  const zq::cif3::Zq20SourceRect rects[] = {{5, 0, 3, 2}, {-1, 0, 2, 2}, {0, 3, 2, 2}, {0, 0, 0, 1}, {0, 0, 7, 1}};
  for (const auto& r : rects) {
    SampleFrame frame(6, 4, 77);
    Zq20LiveFrame f = frame.Frame(false, 2);
    f.source = r;
    std::vector<uint16_t> dest(16, 0xABCD);
    Zq20CopyScratch scratch;
    EXPECT_EQ(Zq20CopyLiveFrame(f, reinterpret_cast<uint8_t*>(dest.data()), 4, 4, scratch),
              Zq20CopyResult::kOutsideTransfer);
    for (uint16_t v : dest) ASSERT_EQ(v, 0xABCD);
  }
}

TEST(ZQ20LiveMask, LineCountsByBinningPair) {
  const int32_t expected[3][3] = {{0, 2, 12}, {1, 1, 6}, {3, 3, 3}};
  for (int32_t lv = 0; lv < 3; ++lv) {
    for (int32_t still = 0; still < 3; ++still) EXPECT_EQ(zq::cif3::Zq20MaskLineCount(lv, still), expected[lv][still]);
  }
  EXPECT_EQ(zq::cif3::Zq20MaskLineCount(3, 0), 0);
  EXPECT_EQ(zq::cif3::Zq20MaskLineCount(0, -1), 0);
}

TEST(ZQ20LiveMask, ARoiShortensTheBandsItReachesAndBandsStayInTheImage) {
  struct Case {
    int32_t m;
    bool roi;
    int32_t y;
    int32_t h;
    int32_t type;
    int32_t imageHeight;
    int32_t top;
    int32_t bottom;
  };
  const Case cases[] = {
      {12, false, 0, 0, 2, 1024, 12, 12},   // no ROI: m at both ends
      {12, true, 5, 100, 2, 100, 7, 0},     // starts within the band: m - y
      {12, true, 12, 100, 31, 100, 0, 0},   // y = m: nothing left on top
      {12, true, 20, 1000, 8, 1000, 0, 8},  // reaches the bottom band of 1024 lines
      {3, true, 0, 256, 34, 256, 3, 3},     // the whole frame of type 34
      {12, true, 0, 10, 2, 10, 10, 0},      // a ROI of fewer rows than the bands
      {6, false, 0, 0, 1, 8, 6, 2},         // never more than the image height together
      {0, true, 0, 5, 2, 5, 0, 0},
  };
  for (const Case& c : cases) {
    const Zq20MaskRows rows = Zq20LiveMaskRows(c.m, c.roi, c.y, c.h, c.type, c.imageHeight);
    EXPECT_EQ(rows.top, c.top) << c.m << " " << c.y << " " << c.h;
    EXPECT_EQ(rows.bottom, c.bottom) << c.m << " " << c.y << " " << c.h;
  }
}

TEST(ZQ20LiveRecord, FieldsComeFromTheImageInformation) {
  CAM_IMAGE_INFO_V2 info{};
  info.width = 680;
  info.height = 512;
  info.shutterFirst = 11;
  info.shutterSecond = 12;
  info.param18 = 9;
  info.param16 = -5;
  info.aeAverage[0] = 1;
  info.aeAverage[1] = 5;
  info.aeAverage[2] = 7;
  info.aeAverage[3] = 3;
  info.aeX = 10;
  info.aeY = 20;
  info.aeW = 30;
  info.aeH = 40;
  info.wbAverage[0] = 21;
  info.wbAverage[1] = 23;
  info.wbAverage[2] = 22;
  info.wbAverage[3] = 24;
  info.bbAverage[0] = 31;
  info.bbAverage[1] = 32;
  info.bbAverage[2] = 34;
  info.bbAverage[3] = 33;
  info.bbX = 2;
  info.bbY = 3;
  info.bbW = 4;
  info.bbH = 5;
  info.param29 = 77;
  info.trailerTable[0] = 0x11223344;
  info.trailerTable[255] = -1;
  for (int i = 0; i < 4; ++i) info.bbSum[i] = 1000u + static_cast<uint64_t>(i);
  CAM_LV_FRAME_INFO record{};
  zq::cif3::Zq20FillCommonRecord(record.frame, info, 1);
  zq::cif3::Zq20FillLiveRecord(record, info);
  const CAM_FRAME_INFO& f = record.frame;
  EXPECT_EQ(f.width, 680);
  EXPECT_EQ(f.height, 512);
  EXPECT_EQ(f.colorMode, 1);
  EXPECT_EQ(f.exposureWord1, 11);
  EXPECT_EQ(f.exposureWord2, 12);
  EXPECT_EQ(f.aeRed, 1);
  EXPECT_EQ(f.aeGreen, 7);
  EXPECT_EQ(f.aeBlue, 3);
  EXPECT_EQ(f.aeRight, 40);
  EXPECT_EQ(f.aeBottom, 60);
  EXPECT_EQ(f.wbGreen, 23);
  EXPECT_EQ(f.frameCount, 77);
  EXPECT_EQ(f.reserved116, 9);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  int32_t v = 0;
  std::memcpy(&v, bytes + 120, 4);
  EXPECT_EQ(v, -5);
  std::memcpy(&v, bytes + 124, 4);
  EXPECT_EQ(v, 0x11223344);
  std::memcpy(&v, bytes + 124 + 1020, 4);
  EXPECT_EQ(v, -1);
  const int32_t bb[7] = {31, 34, 33, 2, 3, 6, 8};
  for (int i = 0; i < 7; ++i) {
    std::memcpy(&v, bytes + 1148 + 4 * i, 4);
    EXPECT_EQ(v, bb[i]) << i;
  }
  uint64_t sum = 0;
  std::memcpy(&sum, bytes + 1240 + 24, 8);
  EXPECT_EQ(sum, 1003u);
}

TEST(ZQ20LiveRecord, FocusValueRoundsUpFromHalfTheDivisor) {
  struct Case {
    uint64_t sum;
    int32_t gain;
    uint16_t w;
    uint16_t h;
    int32_t expected;
  };
  const Case cases[] = {{63, 1, 1, 1, 0},   {64, 1, 1, 1, 1}, {191, 1, 1, 1, 1}, {192, 1, 1, 1, 2},
                        {1280, 3, 2, 5, 3}, {5, 7, 0, 3, 0},  {5, 7, 3, 0, 0}};
  for (const Case& c : cases) {
    CAM_IMAGE_INFO_V2 info{};
    info.focusSum = c.sum;
    info.expGain = c.gain;
    info.focusW = c.w;
    info.focusH = c.h;
    EXPECT_EQ(zq::cif3::Zq20FocusValue(info), c.expected) << c.sum << " " << c.w << "x" << c.h;
  }
}

// Another thread holds the live-view mutex with live view paused, as a setting (a sensor switch)
// does while it waits for the head: the transfer completion (board thread) and the frame work
// (task thread) drop their frame instead of waiting for the mutex.
TEST_F(ZQ13LiveTest, FramesFindingLiveViewPausedByAHeldSettingAreDropped) {
  std::vector<uint8_t> dest(1600u * 1200u * 4u);
  Start(dest);
  WriteFrame([](size_t i) { return static_cast<uint8_t>(i); });
  std::promise<void> paused;
  std::promise<void> release;
  std::thread holder([&]() {
    std::unique_lock lock(*camera_->m_lvMutex);
    camera_->PauseLVMovie();
    paused.set_value();
    release.get_future().wait();
    camera_->RestartLVMovie();
  });
  paused.get_future().wait();
  const struct {
    const char* thread;
    std::function<void()> call;
  } frames[] = {{"board", [this]() { Complete(); }},
                {"task", [this]() { camera_->meExecLV1FrameComplete(0, 0, nullptr); }}};
  // A call that waits is let go by the release below, so that a failure cannot hang the test.
  std::vector<std::future<void>> calls;
  for (const auto& frame : frames) {
    calls.push_back(std::async(std::launch::async, frame.call));
    const bool returned = calls.back().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(returned) << frame.thread << " thread waited for the held mutex";
    if (!returned) break;
  }
  EXPECT_EQ(camera_->m_lvState.load(), E_CAMSTATE_LV_PAUSED_RUNNING);
  release.set_value();
  holder.join();
  calls.clear();
  EXPECT_EQ(camera_->m_lvState.load(), E_CAMSTATE_LV_RUNNING);
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).size(), 0u);
  EXPECT_EQ(camera_->StopLVMovie(1), 1);
}

// --- On the board simulator ------------------------------------------------------------------------

// The simulator's head answers a sensor switch at once: poll it briefly.
constexpr int kSwitchPollMs = 20;

class ZQ20SimulatorLiveTest : public ZQ20SimulatorTest {
 protected:
  // Runs frames live frames into dest, answering each callback 2 with a continue; each reports
  // the live record's address. Live view is left running.
  void RunFrames(std::vector<uint8_t>& dest, int frames, bool start = true) {
    const size_t before = log_.Count(kCAM_CALLBACK_LV_FRAME);
    if (start) {
      ASSERT_EQ(CAM_LV_StartMovieEx(handle_, 0, dest.data()), 1) << Error();
    }
    for (int i = 1; i <= frames; ++i) {
      ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, before + static_cast<size_t>(i))) << i;
      const bringup::Report report = log_.Of(kCAM_CALLBACK_LV_FRAME).back();
      ASSERT_EQ(report.error, kCAM_NO_ERROR) << i;
      EXPECT_EQ(report.value, reinterpret_cast<uintptr_t>(&camera_->LiveRecord())) << i;
      ASSERT_EQ(CAM_LV_ContinueMovieEx(handle_, 0, dest.data()), 1) << Error();
    }
  }
  void Stop() {
    ASSERT_EQ(CAM_LV_StopMovieEx(handle_, 1), 1) << Error();
    EXPECT_EQ(camera_->State(), kCamStateIdle);
  }
};

TEST_F(ZQ20SimulatorLiveTest, LiveViewOnEachSensor) {
  SetSwitchPollMs(kSwitchPollMs);
  Init(1);
  struct Case {
    const char* sensor;
    int colour;
  };
  const Case cases[] = {{"colour", 0}, {"monochrome", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensor);
    ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(c.colour)), 1) << Error();
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(CAM_LV_GetImageSizeEx(handle_, 1, &width, &height), 1) << Error();
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    std::vector<uint8_t> dest(static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + 64, 0xA7);
    RunFrames(dest, 3);
    Stop();
    // The simulator's picture: not one flat value; nothing written beyond the frame.
    const size_t frameBytes = dest.size() - 64;
    EXPECT_NE(std::count(dest.begin(), dest.begin() + static_cast<long>(frameBytes), dest[0]),
              static_cast<long>(frameBytes));
    for (size_t i = frameBytes; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xA7) << i;
    EXPECT_EQ(camera_->LiveRecord().frame.width, width);
    EXPECT_EQ(camera_->LiveRecord().frame.height, height);
  }
}

TEST_F(ZQ20SimulatorLiveTest, ASensorSwitchDuringLiveView) {
  SetSwitchPollMs(kSwitchPollMs);
  Init(1);
  std::vector<uint8_t> dest(size_t(1360) * 1024 * 4, 0);
  RunFrames(dest, 2);
  ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1) << Error();
  tagCAM_IP_COLOR_MODE colour{};
  ASSERT_EQ(CAM_IP_GetColorEx(handle_, 1, &colour), 1);
  EXPECT_EQ(colour, 1);
  // Frames keep coming from the other sensor.
  RunFrames(dest, 2, false);
  ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(0)), 1) << Error();
  RunFrames(dest, 2, false);
  Stop();
}

// A live-view ROI on either sensor, set while live view runs or before it starts, then live
// frames of the ROI's size (the frame work reads the size through the active channel's ROI, the
// camera's own ROI controller stays unused); a sensor switch with an ROI set on both sensors.
TEST_F(ZQ20SimulatorLiveTest, LiveFramesTakeTheSizeOfTheROIOnEitherSensor) {
  SetSwitchPollMs(kSwitchPollMs);
  Init(1);
  struct Case {
    const char* name;
    int colour;
    bool duringLiveView;
    tagCAM_RECTANGLE_EX roi;
  };
  const Case cases[] = {
      {"colour, set during live view", 0, true, {0, 0, 679, 511}},
      {"colour, set before the start", 0, false, {100, 64, 499, 363}},
      {"monochrome, set during live view", 1, true, {0, 0, 679, 511}},
      {"monochrome, set before the start", 1, false, {40, 32, 359, 271}},
  };
  std::vector<uint8_t> dest(size_t(1360) * 1024 * 4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(c.colour)), 1) << Error();
    ASSERT_EQ(CAM_LV_SetROI(handle_, 1, nullptr), 1) << Error();
    if (c.duringLiveView) RunFrames(dest, 2);
    ASSERT_EQ(CAM_LV_SetROI(handle_, 1, &c.roi), 1) << Error();
    if (c.duringLiveView) Stop();
    RunFrames(dest, 3);
    Stop();
    const int32_t width = c.roi.right - c.roi.left + 1;
    const int32_t height = c.roi.bottom - c.roi.top + 1;
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(CAM_LV_GetImageSizeEx(handle_, 1, &w, &h), 1) << Error();
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(camera_->LiveRecord().frame.width, width);
    EXPECT_EQ(camera_->LiveRecord().frame.height, height);
  }
  // The colour sensor keeps its ROI while the monochrome one, without an ROI, delivers its whole
  // picture; switching back brings frames of the ROI's size again.
  const tagCAM_RECTANGLE_EX colourROI{0, 0, 339, 255};
  ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1) << Error();
  ASSERT_EQ(CAM_LV_SetROI(handle_, 1, nullptr), 1) << Error();
  ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(0)), 1) << Error();
  ASSERT_EQ(CAM_LV_SetROI(handle_, 1, &colourROI), 1) << Error();
  RunFrames(dest, 2);
  EXPECT_EQ(camera_->LiveRecord().frame.width, 340);
  EXPECT_EQ(camera_->LiveRecord().frame.height, 256);
  const size_t before = log_.Count(kCAM_CALLBACK_LV_FRAME);
  ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1) << Error();
  // The picture grew beyond the buffer handed over with the last continue: that frame is
  // reported (73) and the continue hands over a buffer of the new size.
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, before + 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_LV_MOVIE_ERROR);
  ASSERT_EQ(CAM_LV_ContinueMovieEx(handle_, 0, dest.data()), 1) << Error();
  RunFrames(dest, 2, false);
  EXPECT_EQ(camera_->LiveRecord().frame.width, 1360);
  EXPECT_EQ(camera_->LiveRecord().frame.height, 1024);
  ASSERT_EQ(CAM_IP_SetColorEx(handle_, 1, static_cast<tagCAM_IP_COLOR_MODE>(0)), 1) << Error();
  RunFrames(dest, 2, false);
  EXPECT_EQ(camera_->LiveRecord().frame.width, 340);
  EXPECT_EQ(camera_->LiveRecord().frame.height, 256);
  Stop();
}

// A sensor switch while live view runs, with a frame arriving meanwhile on the board thread (the
// transfer completion) and on the task thread (the frame work): both drop their frame instead of
// waiting for the live-view mutex the switch holds, and the switch succeeds.
TEST_F(ZQ20ModelTest, ASwitchWithFramesPendingOnTheBoardAndTaskThreadsSucceeds) {
  WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ10\n[DEBUG]\nWaitTimeForCCDChange=" +
           std::to_string(kSwitchPollMs) + "\n");
  InitDefaults();
  std::vector<uint8_t> dest(size_t(1360) * 1024 * 8, 0);
  ASSERT_EQ(camera_->StartLVMovie(0, dest.data()), 1) << Pair().first;
  camera_->m_lvStartStamp.store(0);
  ASSERT_EQ(camera_->State(), kCamStateLiveView);
  // The calls are kept here, not in the hook: one that waits for the mutex is let go once the
  // switch ends, so that a failure cannot hang the test.
  std::vector<std::future<void>> calls;
  bool returned[2] = {false, false};
  board_->onSwitch = [&]() {
    calls.push_back(
        std::async(std::launch::async, [this]() { camera_->ExecReadDataComplete(0, 0, nullptr, nullptr, nullptr); }));
    calls.push_back(std::async(std::launch::async, [this]() { camera_->meExecLV1FrameComplete(0, 0, nullptr); }));
    for (size_t i = 0; i < calls.size(); ++i) {
      returned[i] = calls[i].wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
  };
  EXPECT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1) << Pair().first;
  board_->onSwitch = nullptr;
  EXPECT_TRUE(returned[0]) << "board thread waited for the switch";
  EXPECT_TRUE(returned[1]) << "task thread waited for the switch";
  calls.clear();
  EXPECT_EQ(camera_->m_colorMode, 1);
  EXPECT_EQ(camera_->m_lvState.load(), E_CAMSTATE_LV_RUNNING);
  EXPECT_EQ(camera_->State(), kCamStateLiveView);
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).size(), 0u);
  EXPECT_EQ(camera_->StopLVMovie(1), 1) << Pair().first;
}

// In live view a new binning also selects the LUT mode of the exposure mode: mode 2 takes the
// linear LUT (written to the head), which a binning change in state 4 leaves alone.
TEST_F(ZQ20ModelTest, ABinningChangeInLiveViewSelectsTheLUTModeOfTheExposureMode) {
  InitDefaults();
  ASSERT_EQ(camera_->ActiveChannel()->ExposureController()->SetMode(1, static_cast<tagCAM_EXP_MODE>(0)), 1);
  std::vector<uint8_t> dest(size_t(1360) * 1024 * 8, 0);
  ASSERT_EQ(camera_->StartLVMovie(0, dest.data()), 1) << Pair().first;
  ASSERT_EQ(camera_->State(), kCamStateLiveView);
  // Straight on the controller: the camera's own exposure-mode setting would change the LUT mode.
  ASSERT_EQ(camera_->ActiveChannel()->ExposureController()->SetMode(1, static_cast<tagCAM_EXP_MODE>(2)), 1);
  const size_t before = board_->Writes(E_PRMID_LUT_RED).size();
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(1)), 1) << Pair().first;
  EXPECT_GT(board_->Writes(E_PRMID_LUT_RED).size(), before);
  EXPECT_EQ(camera_->StopLVMovie(1), 1) << Pair().first;

  ASSERT_EQ(camera_->State(), kCamStateIdle);
  const size_t stopped = board_->Writes(E_PRMID_LUT_RED).size();
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(0)), 1) << Pair().first;
  EXPECT_EQ(board_->Writes(E_PRMID_LUT_RED).size(), stopped);
}

// --- Frame work and time-out on the scripted head ------------------------------------------------

// The channel's own image processor, reachable for a test that takes it away for one frame.
struct ChannelParts : CCameraZQ20Sub {
  using CCameraZQ20Sub::m_imageProcessor;
};

class ZQ20FrameWorkTest : public ZQ20ModelTest {
 protected:
  void SetUp() override {
    ZQ20ModelTest::SetUp();
    InitDefaults();
  }
  void Start() {
    ASSERT_EQ(camera_->StartLVMovie(0, dest_.data()), 1) << Pair().first;
    camera_->m_lvStartStamp.store(0);
    ASSERT_EQ(camera_->State(), kCamStateLiveView);
  }
  // One frame's work on this thread, as the task thread does once a transfer has completed;
  // returns its callback 2.
  bringup::Report Frame() {
    const size_t before = log_.Count(kCAM_CALLBACK_LV_FRAME);
    camera_->m_lvState.store(E_CAMSTATE_LV_FRAME_COMPLETE);
    camera_->meExecLV1FrameComplete(0, 0, nullptr);
    EXPECT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, before + 1));
    return log_.Of(kCAM_CALLBACK_LV_FRAME).back();
  }
  // Whether every work buffer has been deactivated, waiting up to five seconds for the timer
  // thread, which deactivates them after its report.
  static bool AllInactive() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto inactive = []() {
      return std::none_of(buffers_.begin(), buffers_.end(), [](const auto& b) { return b->active.load(); });
    };
    while (!inactive() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return inactive();
  }
  // Moves the manual clock on in steps of 100 ms until a report id arrives (the timer thread may
  // start its wait after a step; five seconds of real time at most).
  bool AdvanceUntil(zq::platform::ManualClock& clock, tagCAM_CALLBACK_ID id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (log_.Count(id) == 0 && std::chrono::steady_clock::now() < deadline) {
      clock.Advance(100);
      const auto step = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
      while (log_.Count(id) == 0 && std::chrono::steady_clock::now() < step) std::this_thread::yield();
    }
    return log_.Count(id) != 0;
  }
  // Stops live view under a manual clock: the stop ends with a short drain sleep on the process
  // clock, which only an advancing clock lets pass, so the stop runs on a thread of its own while
  // this thread moves the clock on.
  int StopAdvancing(zq::platform::ManualClock& clock) {
    std::atomic<bool> done{false};
    int result = 0;
    std::thread stopper([&] {
      result = camera_->StopLVMovie(1);
      done.store(true);
    });
    while (!done.load()) {
      clock.Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopper.join();
    return result;
  }
  static bool AnyActive() {
    return std::any_of(buffers_.begin(), buffers_.end(), [](const auto& b) { return b->active.load(); });
  }
  std::vector<uint8_t> dest_ = std::vector<uint8_t>(size_t(1360) * 1024 * 8, 0);
};

// A frame whose LUT step fails is still delivered, its callback 2 carrying 6; the next frame is
// clean again.
TEST_F(ZQ20FrameWorkTest, AFailedLUTStepReportsSixInCallbackTwo) {
  Start();
  CCameraZQ20Sub* channel = camera_->ActiveChannel();
  std::unique_ptr<CImageProcesserZQ20> processor = std::move(channel->*(&ChannelParts::m_imageProcessor));
  ASSERT_NE(processor, nullptr);
  const bringup::Report failed = Frame();
  channel->*(&ChannelParts::m_imageProcessor) = std::move(processor);
  EXPECT_EQ(failed.error, kCAM_API_INTERNAL_ERROR);
  EXPECT_EQ(failed.value, reinterpret_cast<uintptr_t>(&camera_->LiveRecord()));
  EXPECT_EQ(Frame().error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->StopLVMovie(1), 1) << Pair().first;
}

// A one-time automatic exposure that runs out of time: callback 6 comes once, carrying the mode
// the run ended from and its time-out error, and the mode is manual again (manual clock).
TEST_F(ZQ20FrameWorkTest, AOneTimeExposureReportsTheModeItEndedFromInCallbackSix) {
  zq::platform::ManualClock clock;
  constexpr tagCAM_EXP_MODE kOneTime = static_cast<tagCAM_EXP_MODE>(7);
  constexpr int32_t kOneTimeTimeoutMs = 1000;
  ASSERT_EQ(camera_->SetEXPOneTimeAEConditions(1, 3, kOneTimeTimeoutMs), 1) << Pair().first;
  ASSERT_EQ(camera_->SetEXPMode(0, kOneTime), 1) << Pair().first;
  Start();
  for (int frame = 0; frame < 40 && log_.Count(kCAM_CALLBACK_AE_ONE_TIME_DONE) == 0; ++frame) {
    clock.Advance(kOneTimeTimeoutMs / 4);
    EXPECT_EQ(Frame().error, kCAM_NO_ERROR) << frame;
    ASSERT_EQ(camera_->ContinueLVMovie(0, dest_.data()), 1) << Pair().first;
  }
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_AE_ONE_TIME_DONE, 1));
  const auto reports = log_.Of(kCAM_CALLBACK_AE_ONE_TIME_DONE);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].value, static_cast<uint64_t>(kOneTime));
  EXPECT_EQ(reports[0].error, kCAM_EXP_AE_NORMAL_ONETIME_TIMEOUT);
  tagCAM_EXP_MODE mode = kOneTime;
  ASSERT_EQ(camera_->GetEXPMode(1, &mode), 1);
  EXPECT_EQ(mode, static_cast<tagCAM_EXP_MODE>(0));
  EXPECT_EQ(StopAdvancing(clock), 1) << Pair().first;
}

// The live time-out without a recording: callback 2 reports 74, live view stops and the work
// buffers are deactivated.
TEST_F(ZQ20FrameWorkTest, ALiveTimeOutReportsSeventyFourInCallbackTwo) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetTimeout(1, 500), 1) << Pair().first;
  Start();
  ASSERT_TRUE(AnyActive());
  ASSERT_TRUE(AdvanceUntil(clock, kCAM_CALLBACK_LV_FRAME));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_LV_MOVIE_TIMEOUT);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_REC_FRAME), 0u);
  EXPECT_TRUE(AllInactive());
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->m_lvState.load(), E_CAMSTATE_LV_STOPPED);
}

// The live time-out during a recording: the recording channels stop, callback 7 reports 74 and
// callback 2 does not; the work buffers are deactivated.
TEST_F(ZQ20FrameWorkTest, ALiveTimeOutWhileRecordingStopsTheRecordingAndReportsInCallbackSeven) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetTimeout(1, 500), 1) << Pair().first;
  ASSERT_EQ(camera_->SetRECBinningMode(1, static_cast<tagCAM_REC_BINNING_MODE>(1)), 1) << Pair().first;
  ASSERT_EQ(camera_->SetRECImageSize(1, 680, 512), 1) << Pair().first;
  std::string path = dir_.File("zq20-timeout.avi");
  ASSERT_EQ(camera_->StartRECRecord(0, 1, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, path.data(),
                                    static_cast<tagCAM_REC_FORMAT>(0), nullptr),
            1)
      << Pair().first;
  ASSERT_EQ(camera_->State(), kCamStateRecording);
  ASSERT_NE(camera_->m_pVideoRecorder.get(), nullptr);
  ASSERT_TRUE(camera_->m_pVideoRecorder->AskRunning(-1));
  ASSERT_TRUE(AnyActive());
  ASSERT_TRUE(AdvanceUntil(clock, kCAM_CALLBACK_REC_FRAME));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_REC_FRAME).back().error, kCAM_LV_MOVIE_TIMEOUT);
  EXPECT_TRUE(AllInactive());
  EXPECT_FALSE(camera_->m_pVideoRecorder->AskRunning(-1));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  for (const bringup::Report& r : log_.Of(kCAM_CALLBACK_LV_FRAME)) EXPECT_NE(r.error, kCAM_LV_MOVIE_TIMEOUT);
}

}  // namespace
}  // namespace zq::driver::cif3test
