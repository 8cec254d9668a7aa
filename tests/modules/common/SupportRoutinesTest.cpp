// Error-log lines, colour conversions and the hue angle.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "modules/common/SupportRoutines.h"

namespace {

using namespace qelmodule;

// Without an attached list, or with no object, messages are dropped silently; after attaching,
// each line starts with a level word padded to a fixed width, and an unrecognised level is written
// as Unknown.
TEST(ErrorLogTest, LinesCarryLevelDateTimeAndMessage) {
  ErrorLogList list;
  ErrorLogOwner object;
  AddErrorLog(&object, kLogError, "no list %d", 1);  // dropped, no failure
  AddErrorLog(nullptr, kLogError, "no object");
  object.AttachErrorLog(&list);
  AddErrorLog(&object, kLogError, "width %d", 7);
  AddErrorLog(&object, kLogWarning, "w");
  AddErrorLog(&object, kLogInfo, "i");
  AddErrorLog(&object, 4003, "u");
  ASSERT_EQ(list.size(), 4u);
  // "ERROR yyyy/mm/dd hh:mm:ss width 7"
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, width = 0, consumed = 0;
  // %n records how many characters were read, so the next check shows nothing follows the message.
  ASSERT_EQ(std::sscanf(list[0].c_str(), "ERROR %4d/%2d/%2d %2d:%2d:%2d width %d%n", &year, &month, &day, &hour,
                        &minute, &second, &width, &consumed),
            7)
      << list[0];
  EXPECT_EQ(static_cast<size_t>(consumed), list[0].size());
  // Zero-padded date and time fields make the line exactly as long as a sample line of the same
  // shape.
  EXPECT_EQ(list[0].size(), std::string("ERROR 2026/12/12 20:00:00 width 7").size());
  EXPECT_GE(year, 2000);
  EXPECT_EQ(width, 7);
  EXPECT_EQ(list[1].substr(0, 6), "WARN  ");
  EXPECT_EQ(list[2].substr(0, 6), "INFO  ");
  EXPECT_EQ(list[3].substr(0, 8), "Unknown ");
}

// The line stays below the buffer, leaving room for its terminator, ends within three bytes of it,
// and is not cut inside a two-byte character.
TEST(ErrorLogTest, LongMessagesAreCutAtACharacter) {
  ErrorLogList list;
  ErrorLogOwner object;
  object.AttachErrorLog(&list);
  std::string message;
  while (message.size() < 3000) message += "\xC3\xA9";  // a two-byte character, repeated
  AddErrorLog(&object, kLogError, "%s", message.c_str());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_LE(list[0].size(), kErrorLogLineBuffer - 1);
  EXPECT_GT(list[0].size(), kErrorLogLineBuffer - 4);
  // Ends on a whole character: the last lead byte is followed by its continuation byte.
  const std::string& text = list[0];
  const size_t lead = text.find_last_of('\xC3');
  // The last lead byte is second from the end, so its continuation byte is the final byte.
  EXPECT_EQ(lead, text.size() - 2);
}

// The three samples sit next to each other, so &a serves as a 1 x 1 image of three channels.
struct Pixel {
  int16_t a, b, c;
};

Pixel ToYCbCr(Pixel p) {
  ConvertRGBToYCbCr(&p.a, 1, 1);
  return p;
}
Pixel ToRGB(Pixel p, unsigned bits) {
  ConvertYCbCrToRGB(&p.a, 1, 1, bits);
  return p;
}

TEST(ConversionTest, KnownPixels) {
  // Only red is set, so the results follow its weights: 0.299 * 1000 = 299 for Y, about -0.1687 *
  // 1000 for Cb, and 0.5 * 1000 for Cr.
  const Pixel ycc = ToYCbCr({0, 0, 1000});  // B, G, R
  EXPECT_EQ(ycc.a, 299);
  EXPECT_EQ(ycc.b, -168);
  EXPECT_EQ(ycc.c, 500);

  struct Case {
    Pixel ycc;
    unsigned bits;
    Pixel bgr;
  };
  // bits sets the clamp maximum 2^bits - 1: 14 gives 16383, and 0 clamps everything to 0.
  const Case cases[] = {
      {{17000, 0, 0}, 14, {16383, 16383, 16383}},  // clamped to the maximum
      {{-5, 0, 0}, 14, {0, 0, 0}},                 // and to 0
      {{1000, 0, 0}, 16, {1000, 1000, 1000}},      // a 16-bit maximum does not clamp everything
      {{30000, 0, 2000}, 16, {30000, static_cast<int16_t>(28571), static_cast<int16_t>(32804)}},
      {{100, 0, 0}, 0, {0, 0, 0}},
      {{1000, 0, 0}, 40, {1000, 1000, 1000}},  // bits beyond the samples' 16
  };
  for (const Case& c : cases) {
    const Pixel bgr = ToRGB(c.ycc, c.bits);
    EXPECT_EQ(bgr.a, c.bgr.a) << c.ycc.a << " bits " << c.bits;
    EXPECT_EQ(bgr.b, c.bgr.b) << c.ycc.a << " bits " << c.bits;
    EXPECT_EQ(bgr.c, c.bgr.c) << c.ycc.a << " bits " << c.bits;
  }
}

// Converting there and back may lose a few units to integer rounding, here at most 3.
TEST(ConversionTest, RoundTripStaysClose) {
  const Pixel bgr = {1200, 3400, 5600};
  const Pixel back = ToRGB(ToYCbCr(bgr), 14);
  EXPECT_NEAR(back.a, bgr.a, 3);
  EXPECT_NEAR(back.b, bgr.b, 3);
  EXPECT_NEAR(back.c, bgr.c, 3);
}

// Zero or negative sizes and null buffers leave memory untouched and do not fail.
TEST(ConversionTest, EmptyOrNullImagesAreLeftAlone) {
  Pixel p = {1, 2, 3};
  ConvertRGBToYCbCr(&p.a, 1, 0);
  ConvertRGBToYCbCr(&p.a, 0, 1);
  ConvertYCbCrToRGB(&p.a, 1, -1, 14);
  ConvertRGBToYCbCr(nullptr, 4, 4);
  ConvertYCbCrToRGB(nullptr, 4, 4, 14);
  EXPECT_EQ(p.a, 1);
  EXPECT_EQ(p.b, 2);
  EXPECT_EQ(p.c, 3);
}

// Fixed-seed samples include negatives and values above the 14-bit maximum, so clamping is
// exercised; 67 x 53 divides unevenly among 4 and 7 threads.
TEST(ConversionTest, SameOutputForAnyThreadCount) {
  const int width = 67;
  const int height = 53;
  std::vector<int16_t> input(static_cast<size_t>(width) * height * 3);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> sample(-2000, 20000);
  for (int16_t& s : input) s = static_cast<int16_t>(sample(random));

  const auto run = [&](int threads) {
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::vector<int16_t> forward = input;
    ConvertRGBToYCbCr(forward.data(), width, height);
    std::vector<int16_t> back = input;
    ConvertYCbCrToRGB(back.data(), width, height, 14);
    omp_set_num_threads(previous);
    forward.insert(forward.end(), back.begin(), back.end());
    return forward;
  };
  const std::vector<int16_t> single = run(1);
  EXPECT_EQ(run(4), single);
  EXPECT_EQ(run(7), single);
  // The parallel rows cover the whole image: the last pixel is converted.
  Pixel last = {input[input.size() - 3], input[input.size() - 2], input[input.size() - 1]};
  // A lone pixel converted on its own must match the last pixel of the whole image.
  const Pixel expected = ToYCbCr(last);
  EXPECT_EQ(single[input.size() - 3], expected.a);
}

// The angle is in whole degrees, measured from +Cr toward +Cb: (1, 0) gives 90 and (0, -1) gives
// 180. At -0.5 degrees the value 359.5 rounds to 360 and wraps to 0, while -1.5 degrees gives 359.
// The origin gives 180 and NaN gives 0.
TEST(HueAngleTest, Table) {
  const double degree = 3.14159265358979323846 / 180.0;
  struct Case {
    double cb, cr;
    uint16_t angle;
  };
  const Case cases[] = {
      {0, 0, 180},
      {1, 0, 90},
      {-1, 0, 270},
      {0, -1, 180},
      {0, 1, 0},
      {1, 1, 45},
      {-1, -1, 225},
      {1, -1, 135},
      {-1, 1, 315},
      {std::sin(-0.5 * degree), std::cos(-0.5 * degree), 0},
      {std::sin(-1.5 * degree), std::cos(-1.5 * degree), 359},
      {std::nan(""), 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CalcHueAngle(c.cb, c.cr), c.angle) << c.cb << ", " << c.cr;
}

}  // namespace
