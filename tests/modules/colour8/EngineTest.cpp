// The eight-axis engine, white box: its tables and rounding, the hue degree, the per-degree
// tables, both pixel loops and their checks, and the same bytes at any thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "AdjustTables.h"
#include "ColorAdjustEngine.h"

namespace corvale {
namespace {

// Eight axes 45 degrees apart, strictly ascending inside 0 ... 359, which the engine's checks
// require; every test that builds Parameters without angles gets these.
constexpr int32_t kAxes45[kAxes] = {0, 45, 90, 135, 180, 225, 270, 315};

// One flat parameter block, split into the angle, hue and saturation groups at their offsets, as
// the engine and BuildAxisTables read it.
struct Parameters {
  int32_t values[kParameterCount] = {};
  // Only the angle group is filled, so hue and saturation start at zero; the pointer must reach
  // kAxes values.
  explicit Parameters(const int32_t* angles = kAxes45) {
    for (int i = 0; i < kAxes; ++i) values[kAngleGroup + i] = angles[i];
  }
  // The accessors return references so a test can set one axis's value in place.
  int32_t& hue(int i) { return values[kHueGroup + i]; }
  int32_t& sat(int i) { return values[kSatGroup + i]; }
  int32_t& angle(int i) { return values[kAngleGroup + i]; }
};

// An image of Y, Cb, Cr samples and its description.
struct Image {
  std::vector<int16_t> samples;
  ColorImageDesc desc;
  // Samples are interleaved Y, Cb, Cr, three per pixel; widening to size_t before multiplying
  // keeps width times height from wrapping in 32 bits. The description points at the vector's own
  // buffer.
  Image(uint32_t width, uint32_t height, uint32_t bits) : samples(size_t{width} * height * 3) {
    desc = {width, height, 3, bits, kColourSpaceYCbCr, samples.data()};
  }
  // The pixel index is the pixel's position in the sample order, so its samples start at 3 *
  // pixel.
  void Set(size_t pixel, int16_t y, int16_t cb, int16_t cr) {
    samples[3 * pixel] = y;
    samples[3 * pixel + 1] = cb;
    samples[3 * pixel + 2] = cr;
  }
};

// Runs the entry of bits on input; the output image and the error-log lines.
struct AdjustRun {
  bool ok = false;
  // Starts as an empty 0 by 0 image; Adjust replaces it with one sized like the input.
  Image output{0, 0, 0};
  qelmodule::ErrorLogList lines;
};
// Picks the entry by effectiveBits: 8 goes to ColorAdjust8bit and any other depth to
// ColorAdjust14bit. Error lines the engine logs through the work object land in run.lines.
AdjustRun Adjust(const Image& input, const Parameters& parameters) {
  AdjustRun run;
  run.output = Image(input.desc.width, input.desc.height, 0);
  ColorAdjustWork work;
  work.AttachErrorLog(&run.lines);
  // Only the output buffer is given; the engine must fill in width, bits and the rest, and the
  // checks below hold it to that on success.
  ColorImageDesc out{};
  out.samples = run.output.samples.data();
  run.ok = input.desc.effectiveBits == 8 ? ColorAdjust8bit(&work, &input.desc, parameters.values, &out)
                                         : ColorAdjust14bit(&work, &input.desc, parameters.values, &out);
  if (run.ok) {
    EXPECT_EQ(out.width, input.desc.width);
    EXPECT_EQ(out.effectiveBits, input.desc.effectiveBits);
    EXPECT_EQ(out.samples, run.output.samples.data());
  }
  return run;
}

// Every chroma pair of a byte, one pixel each.
Image AllBytePairs() {
  // 65536 pixels, one per (Cb, Cr) pair, at index (cb + 128) * 256 + cr + 128. Y is cb + cr + 300,
  // so it differs between pairs (44 for -128, -128 up to 554 for 127, 127), and a pass that moved
  // luma would show.
  Image image(256, 256, 8);
  for (int cb = -128; cb < 128; ++cb) {
    for (int cr = -128; cr < 128; ++cr) {
      image.Set(static_cast<size_t>((cb + 128) * 256 + cr + 128), static_cast<int16_t>(cb + cr + 300),
                static_cast<int16_t>(cb), static_cast<int16_t>(cr));
    }
  }
  return image;
}

double ReferenceDegree(int cb, int cr) {
  // Cb is the sine and Cr the cosine, so 0 degrees lies along +Cr and 90 along +Cb; for example cb
  // = 5, cr = -5 gives 135.
  double d = std::atan2(cb, cr) * 180.0 / M_PI;
  return d < 0 ? d + 360.0 : d;
}

int AngleDistance(double a, double b) {
  double d = std::fabs(a - b);
  // The shorter way round the circle, rounded to whole degrees: 359 and 1 are 2 apart, not 358.
  return static_cast<int>(std::lround(std::fmin(d, 360.0 - d)));
}

TEST(EngineTablesTest, ValuesAndRounding) {
  // Worked values: 4096 / 3 = 1365.3 and 4096 / 63 = 65.0 truncate to the Q12 entries; 16384 * sin
  // 1 degree = 285.9 and 16384 * cos 20 degrees = 15395.9 round to the Q14 sine and cosine
  // entries.
  EXPECT_EQ(kReciprocalQ12[0], 0);
  EXPECT_EQ(kReciprocalQ12[3], 1365);
  EXPECT_EQ(kReciprocalQ12[63], 65);
  EXPECT_EQ(kReciprocalQ14[0], 16383);
  EXPECT_EQ(kReciprocalQ14[2], 5461);
  EXPECT_EQ(kReciprocalQ14[352], 46);
  EXPECT_EQ(kReciprocalQ14[353], 0);
  EXPECT_EQ(kReciprocalQ14[355], 0);
  EXPECT_EQ(kSineQ14[0], 0);
  EXPECT_EQ(kSineQ14[1], 286);
  EXPECT_EQ(kCosineQ14[0], 16384);
  EXPECT_EQ(kCosineQ14[20], 15396);
  EXPECT_EQ(kArctanDegree[32], 27);
  EXPECT_EQ(kArctanDegree[64], 45);

  // Hue parameters -128 ... 127 map to -20 ... 20 whole degrees, rounded, the same in either sign:
  // 3 gives 0 and 4 gives 1.
  EXPECT_EQ(HueDegrees(127), 20);
  EXPECT_EQ(HueDegrees(-128), -20);
  EXPECT_EQ(HueDegrees(3), 0);
  EXPECT_EQ(HueDegrees(4), 1);
  EXPECT_EQ(HueDegrees(-4), -1);
  EXPECT_EQ(RoundShift(3, 1), 2);    // 1.5 away from zero
  EXPECT_EQ(RoundShift(-3, 1), -2);  // -1.5 away from zero
  EXPECT_EQ(RoundShift(-5, 2), -1);  // -1.25
  EXPECT_EQ(RoundShift(-6, 2), -2);  // -1.5
}

TEST(EngineHueDegreeTest, NamedCasesAndQuadrantBoundaries) {
  struct Case {
    int cb, cr;
    uint32_t bits;
    int degree;
  };
  // Each case pairs with ReferenceDegree's convention. The origin gives 90, and near-axis extremes
  // such as (-1, 8000) give 0 rather than 360, so results stay in 0 ... 359.
  const Case cases[] = {
      {0, 0, 14, 90},    {0, 5, 14, 0},       {5, 5, 14, 45},       {5, -5, 14, 135}, {-5, 5, 14, 315},
      {-5, -5, 14, 225}, {5, 0, 14, 90},      {-5, 0, 14, 270},     {0, -5, 14, 180}, {-1, 8000, 14, 0},
      {8000, 1, 14, 90}, {1, -8000, 14, 180}, {-8000, -1, 14, 270}, {0, 0, 8, 90},    {1, 1, 8, 45},
      {-128, 0, 8, 270}, {0, -128, 8, 180},   {127, 0, 8, 90},      {-1, 127, 8, 0},  {-128, -128, 8, 225},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalcHueDegree(c.cb, c.cr, c.bits), c.degree) << c.cb << ", " << c.cr << " at " << c.bits;
  }
}

// Near the true angle for every byte pair and a grid of 14-bit pairs, up to the largest magnitude
// the arctangent covers: within 2 degrees (whole-degree table over a ratio in 64ths, truncated)
// once the larger magnitude reaches 2^(b - 3), within a few below (the reciprocal is
// interpolated linearly between steps of 2^(b - 6)).
TEST(EngineHueDegreeTest, FollowsTheTrueAngle) {
  for (int cb = -128; cb < 128; ++cb) {
    for (int cr = -128; cr < 128; ++cr) {
      // At the origin the degree 90 is a fixed answer, not an angle atan2 can check.
      if (cb == 0 && cr == 0) continue;
      const int tolerance = std::max(std::abs(cb), std::abs(cr)) >= 32 ? 2 : 4;
      ASSERT_LE(AngleDistance(CalcHueDegree(cb, cr, 8), ReferenceDegree(cb, cr)), tolerance) << cb << ", " << cr;
    }
  }
  const int limit = ChromaLimit(14);
  EXPECT_EQ(limit, 16127);
  // Neither stride divides 16127, so the grid never lands on a zero component, and the strides
  // keep the loop to about 55,000 calls.
  for (int cb = -limit; cb <= limit; cb += 97) {
    for (int cr = -limit; cr <= limit; cr += 89) {
      if (cb == 0 && cr == 0) continue;
      const int tolerance = std::max(std::abs(cb), std::abs(cr)) >= 2048 ? 2 : 4;
      ASSERT_LE(AngleDistance(CalcHueDegree(cb, cr, 14), ReferenceDegree(cb, cr)), tolerance) << cb << ", " << cr;
    }
  }
  // At the largest covered magnitude, the table ends still give exact quadrant answers.
  EXPECT_EQ(CalcHueDegree(limit, limit, 14), 45);
  EXPECT_EQ(CalcHueDegree(-limit, 1, 14), 270);
}

TEST(EngineTablesTest, HueShiftOfOneAxis) {
  Parameters p;
  p.hue(2) = 127;
  ColorAdjustWork work;
  // Angle group first, hue group second; the tables cover every whole degree.
  BuildAxisTables(&work, p.values + kAngleGroup, p.values + kHueGroup);
  // Axis 2 sits at 90 and takes the full 20 degrees. The shift falls to 0 at its neighbours 45 and
  // 135, and is about half at 67.
  EXPECT_EQ(work.hueShift[90], 20);
  EXPECT_EQ(work.hueShift[45], 0);
  EXPECT_EQ(work.hueShift[135], 0);
  EXPECT_NEAR(work.hueShift[67], 10, 1);
  // 67 lies between axis 1 at 45 and axis 2 at 90: distances 67 - 45 = 22 and 90 - 67 = 23.
  EXPECT_EQ(work.lowerAxis[67], 1);
  EXPECT_EQ(work.upperAxis[67], 2);
  EXPECT_EQ(work.lowerDistance[67], 22);
  EXPECT_EQ(work.upperDistance[67], 23);
  // 350 lies in the wrap sector from axis 7 at 315 to axis 0 at 360: distances 350 - 315 = 35 and
  // 360 - 350 = 10.
  EXPECT_EQ(work.lowerAxis[350], 7);
  EXPECT_EQ(work.upperAxis[350], 0);
  EXPECT_EQ(work.upperDistance[350], 10);
  EXPECT_EQ(work.lowerDistance[350], 35);
}

TEST(EngineTablesTest, NullGroupsLeaveTheTables) {
  qelmodule::ErrorLogList lines;
  ColorAdjustWork work;
  work.AttachErrorLog(&lines);
  // A sentinel value, so any write to the tables would show.
  work.hueShift[7] = 5;
  BuildAxisTables(&work, nullptr, kAxes45);
  EXPECT_EQ(work.hueShift[7], 5);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ERROR: Invalid input parameters"), std::string::npos);
}

// Zero parameters leave the input as it was while no sector is wider than 200 degrees; wider
// sectors drift by the rounding of the reciprocal table.
TEST(EngineTablesTest, ZeroParametersAndWideSectors) {
  // The narrow set's widest sector is 60 degrees. wide250 leaves 250 from 110 round to 360, and
  // wide345 leaves 345 from 15 round to 360.
  const int32_t narrow[kAxes] = {10, 60, 100, 160, 200, 250, 300, 350};
  const int32_t wide250[kAxes] = {0, 10, 20, 40, 60, 80, 100, 110};
  const int32_t wide345[kAxes] = {0, 2, 4, 6, 8, 10, 12, 15};
  struct Case {
    const int32_t* angles;
    int minimum, maximum;
  };
  for (const Case& c : {Case{kAxes45, 0, 0}, Case{narrow, 0, 0}, Case{wide250, 0, 2}, Case{wide345, -4, 0}}) {
    Parameters p(c.angles);
    ColorAdjustWork work;
    BuildAxisTables(&work, p.values + kAngleGroup, p.values + kHueGroup);
    // Starting at 0 makes each bound cover zero as well as the table's extremes.
    int lowest = 0, highest = 0;
    for (int d = 0; d < kDegrees; ++d) {
      lowest = std::min(lowest, work.hueShift[d]);
      highest = std::max(highest, work.hueShift[d]);
    }
    EXPECT_GE(lowest, c.minimum) << c.angles[7];
    EXPECT_LE(highest, c.maximum) << c.angles[7];
    // The strict checks make sure a wide sector really drifts, and in the stated direction.
    if (c.maximum > 0) {
      EXPECT_GT(highest, 0);
    }
    if (c.minimum < 0) {
      EXPECT_LT(lowest, 0);
    }
  }
  const Image bytes = AllBytePairs();
  const AdjustRun run = Adjust(bytes, Parameters(narrow));
  ASSERT_TRUE(run.ok);
  // Every pair comes back byte for byte, Y included.
  EXPECT_EQ(run.output.samples, bytes.samples);
}

TEST(EnginePixelTest, SaturationMinusOneTwentyEight) {
  Parameters p;
  for (int i = 0; i < kAxes; ++i) p.sat(i) = -128;
  const Image bytes = AllBytePairs();
  const AdjustRun run = Adjust(bytes, p);
  ASSERT_TRUE(run.ok);
  // Full desaturation on every axis zeroes both chroma samples of all 65536 pairs and keeps Y.
  for (size_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(run.output.samples[3 * i], bytes.samples[3 * i]);
    ASSERT_EQ(run.output.samples[3 * i + 1], 0) << i;
    ASSERT_EQ(run.output.samples[3 * i + 2], 0) << i;
  }
  Image deep(2, 1, 14);
  deep.Set(0, 5000, 8000, 0);
  deep.Set(1, 5000, -3000, 4000);
  const AdjustRun residue = Adjust(deep, p);
  ASSERT_TRUE(residue.ok);
  // At 14 bits a residue remains: Cb 8000 straight on the 90-degree axis keeps 2, and a pair off
  // the axes keeps up to 4 in either component.
  EXPECT_EQ(residue.output.samples[1], 2);
  EXPECT_EQ(residue.output.samples[2], 0);
  EXPECT_LE(std::abs(residue.output.samples[4]), 4);
  EXPECT_LE(std::abs(residue.output.samples[5]), 4);
}

TEST(EnginePixelTest, HueParameterTurnsColours) {
  Parameters p;
  p.hue(2) = 127;
  Image deep(3, 1, 14);
  deep.Set(0, 100, 4000, 0);     // 90 degrees
  deep.Set(1, 100, 2828, 2828);  // 45 degrees
  const double a67 = 67.0 * M_PI / 180.0;
  // 4000 * sin 67 degrees = 3682 and 4000 * cos 67 degrees = 1562 after truncation; the pixel sits
  // halfway between axes 1 and 2.
  deep.Set(2, 100, static_cast<int16_t>(4000 * std::sin(a67)), static_cast<int16_t>(4000 * std::cos(a67)));
  const AdjustRun run = Adjust(deep, p);
  ASSERT_TRUE(run.ok);
  const auto degree = [&](int pixel) {
    return ReferenceDegree(run.output.samples[3 * pixel + 1], run.output.samples[3 * pixel + 2]);
  };
  // 90 turns by the full 20 degrees, 45 lies on an unshifted axis, and 67 takes about half,
  // landing near 77; the radius of 4000 survives the turn.
  EXPECT_NEAR(degree(0), 110.0, 0.5);
  EXPECT_NEAR(degree(1), 45.0, 0.5);
  EXPECT_NEAR(degree(2), 77.0, 1.5);
  EXPECT_NEAR(std::hypot(run.output.samples[1], run.output.samples[2]), 4000.0, 3.0);
}

// An 8-bit chroma sample is its low byte as a signed value; 14-bit magnitudes beyond the
// arctangent's table are clamped.
TEST(EnginePixelTest, SampleReadings) {
  Image bytes(1, 1, 8);
  // Cb 200 has low byte 200, read as -56; Cr 0x017F has low byte 0x7F, read as 127. Default
  // parameters leave the values otherwise as read.
  bytes.Set(0, 77, 200, 0x017F);
  const AdjustRun run = Adjust(bytes, Parameters());
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output.samples[0], 77);
  EXPECT_EQ(run.output.samples[1], -56);
  EXPECT_EQ(run.output.samples[2], 127);

  Image deep(2, 1, 14);
  // 14-bit chroma is clamped to -8192 ... 8191, the signed 14-bit range.
  deep.Set(0, 0, 32767, 0);
  deep.Set(1, 0, -32768, -32768);
  const AdjustRun clamped = Adjust(deep, Parameters());
  ASSERT_TRUE(clamped.ok);
  EXPECT_EQ(clamped.output.samples[1], 8191);
  EXPECT_EQ(clamped.output.samples[4], -8192);
  EXPECT_EQ(clamped.output.samples[5], -8192);
}

TEST(EngineCheckTest, EachFailureAddsItsLine) {
  struct Case {
    int index;  // parameter index to change, -1 for none
    int32_t value;
    int32_t colourSpace;
    const char* line;
  };
  // Valid ranges as the cases show: hue and saturation -128 ... 127, angles 0 ... 359, strictly
  // ascending, so a repeated 45 fails. The last case uses colour space 0, which is refused; the
  // others set 1.
  const Case cases[] = {
      {kHueGroup + 3, 200, 1, "Hue parameter invalid: Hue_Param[3]=200"},
      {kHueGroup + 0, -129, 1, "Hue parameter invalid: Hue_Param[0]=-129"},
      {kSatGroup + 5, 128, 1, "Saturation parameter invalid: Sat_Param[5]=128"},
      {kAngleGroup + 7, 360, 1, "Angle of axis invalid: Ang_Org_Param[7]=360"},
      {kAngleGroup + 0, -1, 1, "Angle of axis invalid: Ang_Org_Param[0]=-1"},
      {kAngleGroup + 2, 45, 1, "Axis are not all ascending"},
      {-1, 0, 1, "After swap, Axis are not all ascending"},  // parameters set below
      {-1, 0, 0, "Input image is not YCbCr space-color format"},
  };
  for (const Case& c : cases) {
    for (uint32_t bits : {8u, 14u}) {
      Image image(2, 2, bits);
      image.desc.colourSpace = c.colourSpace;
      Parameters p;
      if (c.index >= 0) p.values[c.index] = c.value;
      // rfind at position 0 is a prefix test; this case needs its own parameter block rather than
      // a single changed value.
      if (std::string(c.line).rfind("After swap", 0) == 0) {
        p = Parameters();
        p.angle(0) = 5;
        p.angle(1) = 45;
        p.hue(0) = -128;  // 5 - 20 wraps to 345, above the next axis
      }
      const AdjustRun run = Adjust(image, p);
      EXPECT_FALSE(run.ok) << c.line;
      ASSERT_EQ(run.lines.size(), 1u) << c.line;
      // Every failure line begins with "ERROR " and ends with its case's text, at both depths.
      EXPECT_EQ(run.lines[0].rfind("ERROR ", 0), 0u) << run.lines[0];
      EXPECT_EQ(run.lines[0].substr(run.lines[0].size() - std::string(c.line).size()), c.line) << run.lines[0];
    }
  }
  // Null descriptions or parameters.
  for (uint32_t bits : {8u, 14u}) {
    qelmodule::ErrorLogList lines;
    ColorAdjustWork work;
    work.AttachErrorLog(&lines);
    Image image(1, 1, bits);
    ColorImageDesc out{};
    // The 8-bit entry gets null parameters and the 14-bit entry a null input description; each
    // names itself in its one line.
    const bool ok = bits == 8 ? ColorAdjust8bit(&work, &image.desc, nullptr, &out)
                              : ColorAdjust14bit(&work, nullptr, Parameters().values, &out);
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(bits == 8 ? "Invalid parameters of ColorAdjust8bit()"
                                      : "Invalid parameters of ColorAdjust14bit()"),
              std::string::npos);
  }
}

// The same output bytes at 1, 2, 3 and 8 threads, for both entries, with parameters that use
// every step (hue turns, gains up and down, wrap-around sector).
TEST(EngineThreadsTest, SameBytesAtAnyThreadCount) {
  // The wrap sector runs from 330 round to 20. Hue and saturation include both extremes and zero,
  // so every step of the pixel loops is taken.
  const int32_t angles[kAxes] = {20, 70, 100, 150, 200, 240, 290, 330};
  Parameters p(angles);
  const int32_t hue[kAxes] = {40, -60, 100, -128, 0, 127, -30, 64};
  const int32_t sat[kAxes] = {-128, 127, 60, -20, 0, 90, -100, 33};
  for (int i = 0; i < kAxes; ++i) {
    p.hue(i) = hue[i];
    p.sat(i) = sat[i];
  }
  // Saved so the process-wide thread count is set back for later tests.
  const int previous = omp_get_max_threads();
  for (uint32_t bits : {8u, 14u}) {
    // 300 by 230 is 69,000 pixels.
    Image image(300, 230, bits);  // enough pixels for the parallel loops and the 8-bit cache
    // Seeded by the depth, so each depth's image is the same on every run.
    std::mt19937 random(bits);
    const int half = 1 << (bits - 1);
    for (size_t i = 0; i < image.samples.size(); ++i) {
      // Every sample, Y included, is uniform in -half ... half - 1; at 8 bits that is -128 ...
      // 127.
      image.samples[i] = static_cast<int16_t>(static_cast<int>(random() % (2 * half)) - half);
    }
    std::vector<int16_t> first;
    // The single-thread output is the reference each later thread count must match exactly.
    for (int threads : {1, 2, 3, 8}) {
      omp_set_num_threads(threads);
      const AdjustRun run = Adjust(image, p);
      ASSERT_TRUE(run.ok);
      if (first.empty()) {
        first = run.output.samples;
      } else {
        EXPECT_EQ(run.output.samples, first) << threads << " threads at " << bits << " bits";
      }
    }
  }
  omp_set_num_threads(previous);
}

}  // namespace
}  // namespace corvale
