// Still images of the two-sensor camera: the sensor copy of camera-developed colour frames and of
// monochrome frames (grey mapping, mask rows, the sensor region, frames and regions that do not
// fit), the still geometry and progress plan, and captures on the scripted board and the
// simulator.
//
// Threads: the test's thread plays the board event thread; the task and delivery threads report.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cif3/StillDevelopCopy.h"
#include "driver/PixelRoutines.h"

namespace zq::driver::cif3test {
namespace {

using zq::cif3::RunSensorCopy;
using zq::cif3::SensorCopyJob;
using zq::cif3::StillCopyRect;

// A monochrome frame of width x height samples, filled row by row with the given values.
struct MonoFrame {
  MonoFrame(int32_t width, int32_t height) : width(width), height(height), samples(size_t(width) * height) {}
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(samples.data()); }
  int32_t width;
  int32_t height;
  std::vector<uint16_t> samples;
};

// A sensor-copy job at equal sizes (no scaling) that stores the whole destination.
SensorCopyJob PlainJob(uint8_t* frame, size_t frameBytes, int32_t width, int32_t height, bool monochrome,
                       void* capture) {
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

TEST(ZQ20SensorCopy, MonochromeSamplesBecomeGreyWith16320AndAboveWhite) {
  struct Case {
    uint16_t sample;
    uint8_t grey;
  };
  const Case cases[] = {{0, 0}, {64, 1}, {16319, 254}, {16320, 255}, {65535, 255}, {6400, 100}};
  MonoFrame frame(static_cast<int32_t>(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i) frame.samples[i] = cases[i].sample;
  std::vector<uint8_t> capture(Rgb24Pitch(frame.width), 0xEE);
  std::vector<uint8_t> scale(size_t(frame.width) * 6);
  std::vector<uint8_t> sensor(size_t(frame.width) * 6);
  const SensorCopyJob job = PlainJob(frame.Bytes(), frame.samples.size() * 2, frame.width, 1, true, capture.data());
  ASSERT_EQ(RunSensorCopy(job, scale.data(), sensor.data()), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].sample);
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
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 0);
    if (c.monochrome) {
      auto* samples = reinterpret_cast<uint16_t*>(frame.data());
      for (int i = 0; i < kWidth * kHeight; ++i) samples[i] = 64 * 50;
    } else {
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 4 == 3 ? 0 : 50;
    }
    std::vector<uint8_t> capture(size_t(kWidth) * kHeight * 6, 0xEE);
    std::vector<uint8_t> scale(size_t(kWidth) * kHeight * 6);
    std::vector<uint8_t> sensor(size_t(kWidth) * kHeight * 6);
    SensorCopyJob job = PlainJob(frame.data(), frame.size(), kWidth, kHeight, c.monochrome, capture.data());
    job.bytesAChannel = c.bytes;
    job.shiftBits = 0;
    job.maskLines = 3;
    ASSERT_EQ(RunSensorCopy(job, scale.data(), sensor.data()), 1);
    const size_t pitch = c.bytes == 2 ? size_t(kWidth) * 6 : Rgb24Pitch(kWidth);
    for (int32_t row = 0; row < kHeight; ++row) {
      const bool masked = row < 3 || row >= kHeight - 3;
      const uint8_t* first = capture.data() + pitch * row;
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
  for (int i = 0; i < kWidth * kHeight; ++i) std::memset(&frame[size_t(i) * 4], i, 3);
  std::vector<uint8_t> capture(Rgb24Pitch(2), 0xEE);
  std::vector<uint8_t> scale(2 * 6);
  SensorCopyJob job = PlainJob(frame.data(), frame.size(), kWidth, kHeight, false, capture.data());
  job.sensor = StillCopyRect{1, 1, 2, 1};
  job.destWidth = 2;
  job.destHeight = 1;
  job.rect = StillCopyRect{0, 0, 2, 1};
  ASSERT_EQ(RunSensorCopy(job, scale.data(), nullptr), 1);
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
    EXPECT_EQ(RunSensorCopy(job, scale.data(), sensor.data()), 0);
    EXPECT_EQ(capture[0], 0xEE);
  }
}

}  // namespace
}  // namespace zq::driver::cif3test
