// The correction engine on its own: validation, the whole-image pass (grid, edges, planes), the
// strip pass (gains, placement by absolute rows), thread counts, the strip plans and the sample
// copies of the commands.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <random>
#include <string>

#include "DRCorrection.h"
#include "EngineSupport.h"
#include "HalationCommandCore.h"
#include "TwoThreads.h"

namespace {

using namespace halationtest;
using pavvick::CCrdcVeskDRCorrection;
using pavvick::kGridCells;
using pavvick::kGridColumns;
using pavvick::kToneBins;

// True when any logged line holds part as a substring; used where a call may log more than one
// line and only one message matters.
bool Contains(const qelmodule::ErrorLogList& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// One row of the parameterised test: the field set to value on an otherwise valid 200 x 100
// default record, the domain it is checked in, and the text the single error line must contain.
struct ValidationCase {
  const char* name;
  int field;
  int32_t value;
  DrDomain domain;
  // When null, Validate must return true and log nothing.
  const char* message;  // null: passes
};

class Validation : public ::testing::TestWithParam<ValidationCase> {};

// Only one field differs from the defaults, so a failure can come from that field alone; a failing
// record must log exactly one line, holding both ERROR and the expected message.
TEST_P(Validation, FirstBadFieldIsReported) {
  const ValidationCase& c = GetParam();
  VeskalParam record = DefaultRecord(200, 100, c.domain);
  record[c.field] = c.value;
  qelmodule::ErrorLogList lines;
  CCrdcVeskDRCorrection engine;
  engine.AttachErrorLog(&lines);
  // Validate's result must equal whether a message is expected.
  EXPECT_EQ(engine.Validate(record, c.domain), c.message == nullptr);
  if (c.message != nullptr) {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERROR"), std::string::npos);
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

// AsymIn8 and AsymIn14 put the same 400 in the same field: it fails in the 8-bit domain and passes
// in the 14-bit one, so this field's range depends on the domain. Test names come from the name
// member, so each case shows under its own name.
INSTANTIATE_TEST_SUITE_P(
    Fields, Validation,
    ::testing::Values(ValidationCase{"DivBit17", veskal::kLpfCoefSumDivBit, 17, DrDomain::k8bit,
                                     "LpfCoefSumDivBit parameter invalid: LfpCoefSumDivBit = 17"},
                      ValidationCase{"AsymIn8", veskal::kAsymmetryIn + 3, 400, DrDomain::k8bit,
                                     "AsymmetryIn parameter invalid: AsymmetryIn[3] = 400"},
                      ValidationCase{"AsymIn14", veskal::kAsymmetryIn + 3, 400, DrDomain::k14bit, nullptr},
                      ValidationCase{"Strength", veskal::kStrength, 256, DrDomain::k8bit,
                                     "Strength parameter invalid: Strength = 256"},
                      ValidationCase{"Matrix", veskal::kYCbCr2Rgb + 4, -2048, DrDomain::k14bit,
                                     "YCbCr2Rgb colour matrix  parameter invalid: YCbCr2Rgb[4] = -2048"},
                      ValidationCase{"Filter", veskal::kFilterCoef + 1088, 8, DrDomain::k8bit,
                                     "FilterCoef parameter invalid: FilterCoef[1088] = 8"},
                      ValidationCase{"Bin", veskal::kNoiseSupBin + 7, -1, DrDomain::k8bit,
                                     "NoiseSupBin parameter invalid: NoiseSupBin[7] = -1"}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// Three fields are broken and the samples are null, yet only one line is logged, naming
// AsymmetryOut[2]: validation runs before the null check, stops at the first bad field in the
// engine's order, and neither the filter coefficient nor the slope is reported.
TEST(Validation, OnlyTheFirstOfTwoBadFields) {
  VeskalParam record = DefaultRecord(200, 100, DrDomain::k8bit);
  record[veskal::kFilterCoef] = 9;
  record[veskal::kAsymmetrySlp + 2] = -5;
  record[veskal::kAsymmetryOut + 2] = 9000;  // index 2: Out is checked before Slp
  qelmodule::ErrorLogList lines;
  CCrdcVeskDRCorrection engine;
  engine.AttachErrorLog(&lines);
  EXPECT_FALSE(engine.WholeImagePass(DrDomain::k8bit, nullptr, record));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("AsymmetryOut[2] = 9000"), std::string::npos) << lines[0];
}

// A null image is refused with a logged line. With kExecSwitch 0 the whole-image pass succeeds
// without building planes, and the strip pass then leaves the strip equal to the input.
TEST(WholeImagePass, NullSamplesAndExecSwitchZero) {
  VeskalParam record = DefaultRecord(200, 100, DrDomain::k8bit);
  qelmodule::ErrorLogList lines;
  CCrdcVeskDRCorrection engine;
  engine.AttachErrorLog(&lines);
  EXPECT_FALSE(engine.WholeImagePass(DrDomain::k8bit, nullptr, record));
  EXPECT_TRUE(Contains(lines, "Input image is NULL"));
  record[veskal::kExecSwitch] = 0;
  const std::vector<int16_t> image = Scene(200, 100, 255);
  EXPECT_TRUE(engine.WholeImagePass(DrDomain::k8bit, image.data(), record));
  EXPECT_EQ(engine.Planes(), nullptr);
  std::vector<int16_t> strip = image;
  EXPECT_TRUE(engine.StripPass(DrDomain::k8bit, strip.data(), record, 1, 1, 100));
  EXPECT_EQ(strip, image);
}

TEST(WholeImagePass, UniformImageFillsOneBinsPlane) {
  // Tone of 100 through the level-50 curve of the 8-bit set lies in bin 7 (above 7168).
  for (DrDomain domain : {DrDomain::k8bit, DrDomain::k14bit}) {
    VeskalParam record = DefaultRecord(160, 120, domain);
    record[veskal::kAsymMode] = 0;
    // 20 in 8 bits and 20 * 64 in 14 bits stand for the same level, since the 14-bit range is 64
    // times (2^6) the 8-bit one.
    const int value = domain == DrDomain::k8bit ? 20 : 20 * 64;
    const int32_t tone = CCrdcVeskDRCorrection::ToneCurve(domain, value, record);
    // The bin is the tone's top bits: bins are 1024 tone units wide in the 8-bit domain and 32768
    // in the 14-bit one.
    const int bin = domain == DrDomain::k8bit ? tone >> 10 : tone >> 15;
    const std::vector<int16_t> image = MakeImage(160, 120, [=](int, int, int) { return value; });
    // Plane b occupies planes[b * kGridCells] up to the next plane, one value per grid cell.
    std::vector<int32_t> planes(kGridCells * kToneBins);
    CCrdcVeskDRCorrection engine;
    // Only the plane tap is given; the three taps are, in order, the grid, the planes and the
    // gains, as the other tests use them.
    engine.SetTaps({nullptr, planes.data(), nullptr});
    ASSERT_TRUE(engine.WholeImagePass(domain, image.data(), record));
    for (int b = 0; b < kToneBins; ++b) {
      // Every 97th cell is checked: a uniform image must put 4095 in each checked cell of its one
      // bin and 0 in every other plane.
      for (int cell = 0; cell < kGridCells; cell += 97) {
        EXPECT_EQ(planes[b * kGridCells + cell], b == bin ? 4095 : 0) << b;
      }
    }
  }
}

TEST(WholeImagePass, EdgeAdaptation) {
  VeskalParam record = DefaultRecord(160, 120, DrDomain::k8bit, 0);
  // Dark image: no cell in bins 4 to 7.
  {
    const std::vector<int16_t> image = MakeImage(160, 120, [](int x, int, int) { return x % 20; });
    CCrdcVeskDRCorrection engine;
    ASSERT_TRUE(engine.WholeImagePass(DrDomain::k8bit, image.data(), record));
    // With the upper bins empty each edge stays at a bin boundary, Edge(i) = (i + 1) * 1024, e.g.
    // Edge(4) = 5 * 1024 = 5120.
    EXPECT_EQ(engine.Edge(4), 5120);
    EXPECT_EQ(engine.Edge(5), 6144);
    EXPECT_EQ(engine.Edge(6), 7168);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(engine.Slope(i), 512);
  }
  // Bright image: every cell in bin 7.
  {
    const std::vector<int16_t> image = MakeImage(160, 120, [](int, int, int) { return 250; });
    CCrdcVeskDRCorrection engine;
    ASSERT_TRUE(engine.WholeImagePass(DrDomain::k8bit, image.data(), record));
    // With every cell in bin 7, Edge(6) moves down from 7168 to 6912, and each slope is the
    // Reciprocal of the gap between neighbouring edges, 8192 being the top: Slope(7) spans 8192 -
    // 6912 = 1280, Slope(6) spans 6912 - 6144 = 768.
    EXPECT_EQ(engine.Edge(6), 6912);
    EXPECT_EQ(engine.Slope(7), CCrdcVeskDRCorrection::Reciprocal(8192 - 6912));
    EXPECT_EQ(engine.Slope(6), CCrdcVeskDRCorrection::Reciprocal(6912 - 6144));
  }
}

TEST(WholeImagePass, GridSamplingAndCellsWithoutSample) {
  // 121 x 91: the last column and row reach grid column 79 and row 59.
  {
    VeskalParam record = DefaultRecord(121, 91, DrDomain::k8bit);
    // Only channel 1, G in the B, G, R order, is nonzero, and each grid cell is expected to equal
    // that G value.
    const std::vector<int16_t> image =
        MakeImage(121, 91, [](int x, int y, int c) { return c == 1 ? (x + y) % 256 : 0; });
    std::vector<int32_t> grid(kGridCells, -1);
    CCrdcVeskDRCorrection engine;
    engine.SetTaps({grid.data(), nullptr, nullptr});
    ASSERT_TRUE(engine.WholeImagePass(DrDomain::k8bit, image.data(), record));
    // StepX and StepY are fixed-point steps with 13 fraction bits; a pixel maps to the grid cell
    // in which its centre, half a step in, falls.
    const auto column = [&](int x) { return ((engine.StepX() >> 1) + x * engine.StepX()) >> 13; };
    const auto row = [&](int y) { return ((engine.StepY() >> 1) + y * engine.StepY()) >> 13; };
    EXPECT_EQ(column(120), 79);
    EXPECT_EQ(row(90), 59);
    // Each cell holds the first pixel that maps to it.
    int firstX = 0;
    while (column(firstX) < 79) ++firstX;
    int firstY = 0;
    while (row(firstY) < 59) ++firstY;
    EXPECT_EQ(grid[59 * kGridColumns + 79], (firstX + firstY) % 256);
    // Pixel (0, 0) has G value 0, and it is the first pixel of cell 0.
    EXPECT_EQ(grid[0], 0);
  }
  // 1445 wide: grid column 79 gets no sample and repeats column 78.
  {
    VeskalParam record = DefaultRecord(1445, 91, DrDomain::k8bit);
    const std::vector<int16_t> image = MakeImage(1445, 91, [](int x, int, int) { return x % 200; });
    std::vector<int32_t> grid(kGridCells, -1);
    CCrdcVeskDRCorrection engine;
    engine.SetTaps({grid.data(), nullptr, nullptr});
    ASSERT_TRUE(engine.WholeImagePass(DrDomain::k8bit, image.data(), record));
    EXPECT_EQ(engine.StepX(), 448);
    // The last pixel, x = 1444, lands in (224 + 1444 * 448) >> 13 = 647136 >> 13 = 78, so no pixel
    // reaches column 79 and each row's cell 79 must repeat cell 78.
    EXPECT_EQ(((engine.StepX() >> 1) + 1444 * engine.StepX()) >> 13, 78);
    for (int r = 0; r < 60; ++r) EXPECT_EQ(grid[r * kGridColumns + 79], grid[r * kGridColumns + 78]);
  }
}

TEST(StripPass, GainsOfBlackPixelsAndOfStrengthZero) {
  for (DrDomain domain : {DrDomain::k8bit, DrDomain::k14bit}) {
    const int maxValue = domain == DrDomain::k8bit ? 255 : 16383;
    const int width = 130;
    const int height = 95;
    std::vector<int16_t> image = Scene(width, height, maxValue);
    // Pixel 7i starts at sample offset i * 3 * 7; pixels 0, 7, ..., 203 are made black in all
    // three channels, across the first two rows of 130.
    for (int i = 0; i < 30; ++i) std::fill_n(image.begin() + i * 3 * 7, 3, 0);  // black pixels
    VeskalParam record = DefaultRecord(width, height, domain);
    record[veskal::kStrength] = 30;
    std::vector<int32_t> gains(static_cast<size_t>(width) * height);
    {
      CCrdcVeskDRCorrection engine;
      engine.SetTaps({nullptr, nullptr, gains.data()});
      ASSERT_TRUE(engine.WholeImagePass(domain, image.data(), record));
      std::vector<int16_t> strip = image;
      ASSERT_TRUE(engine.StripPass(domain, strip.data(), record, 1, 1, height));
      const int unit = domain == DrDomain::k8bit ? 4 : 16;
      // A black pixel's gain is (64 - Strength) * unit: with strength 30 that is 34 * 4 = 136 for
      // 8 bits and 34 * 16 = 544 for 14 bits.
      for (int i = 0; i < 30; ++i) EXPECT_EQ(gains[i * 7], (64 - 30) * unit);
    }
    record[veskal::kStrength] = 0;
    record[veskal::kSaturation] = 0;
    {
      CCrdcVeskDRCorrection engine;
      engine.SetTaps({nullptr, nullptr, gains.data()});
      ASSERT_TRUE(engine.WholeImagePass(domain, image.data(), record));
      std::vector<int16_t> strip = image;
      ASSERT_TRUE(engine.StripPass(domain, strip.data(), record, 1, 1, height));
      // Unity gain is 256 for 8 bits and 1024 for 14 bits, which equals 64 * 4 and 64 * 16, so the
      // black-pixel formula at strength 0 agrees with it.
      const int one = domain == DrDomain::k8bit ? 256 : 1024;
      for (int32_t gain : gains) ASSERT_EQ(gain, one);
      // Only the rounding of the two conversions remains.
      for (size_t i = 0; i < image.size(); ++i) ASSERT_LE(std::abs(strip[i] - image[i]), 2) << i;
    }
  }
}

TEST(StripPass, ResultDoesNotDependOnTheStrips) {
  const int width = 131;
  const int height = 120;
  for (const auto& [domain, blend] :
       {std::pair{DrDomain::k8bit, 1}, std::pair{DrDomain::k14bit, 0}, std::pair{DrDomain::k14bit, 1}}) {
    {
      const std::vector<int16_t> image = Scene(width, height, domain == DrDomain::k8bit ? 255 : 16383);
      VeskalParam record = DefaultRecord(width, height, domain);
      record[veskal::kBlendMode] = blend;
      const std::vector<int16_t> whole = Correct(image, record, domain, 1, height);
      ASSERT_FALSE(whole.empty());
      // The correction must change the scene, so the equal results below are not the trivial ones
      // of an untouched image.
      EXPECT_NE(whole, image);
      EXPECT_EQ(Correct(image, record, domain, 4, 30), whole);  // strips that divide the height
      // Three strips of 41 rows cover 123 of 120 rows: the last starts at 120 - 41 = 79 and shares
      // rows 79 to 81 with the second, which Correct reads again from the input.
      EXPECT_EQ(Correct(image, record, domain, 3, 41), whole);  // the custom plan: the last overlaps
      EXPECT_EQ(Correct(image, record, domain, 8, 15), whole);
    }
  }
}

TEST(StripPass, StripsOutsideTheImageOrWithoutPlanesFail) {
  const std::vector<int16_t> image = Scene(130, 100, 255);
  VeskalParam record = DefaultRecord(130, 100, DrDomain::k8bit);
  qelmodule::ErrorLogList lines;
  CCrdcVeskDRCorrection engine;
  engine.AttachErrorLog(&lines);
  std::vector<int16_t> strip = image;
  // Before any whole-image pass there are no planes, so a strip is refused.
  EXPECT_FALSE(engine.StripPass(DrDomain::k8bit, strip.data(), record, 1, 1, 100));  // no planes yet
  ASSERT_TRUE(engine.WholeImagePass(DrDomain::k8bit, image.data(), record));
  // Strip 3 of 2 does not exist; strip 2 of 3 with 60 rows starts at row 60 and would end at row
  // 120, past the 100-row image.
  EXPECT_FALSE(engine.StripPass(DrDomain::k8bit, strip.data(), record, 2, 3, 50));
  EXPECT_FALSE(engine.StripPass(DrDomain::k8bit, strip.data(), record, 3, 2, 60));
  EXPECT_TRUE(engine.StripPass(DrDomain::k8bit, strip.data(), record, 1, 1, 100));
  // The last strip released the planes.
  EXPECT_EQ(engine.Planes(), nullptr);
  EXPECT_FALSE(engine.StripPass(DrDomain::k8bit, strip.data(), record, 1, 1, 100));
  // At least one of these refusals logs this line.
  EXPECT_TRUE(Contains(lines, "Error OrvexThumScaleLpfMix8bit"));
}

TEST(StripPass, SameSamplesForAnyThreadCount) {
  const int width = 173;
  const int height = 131;
  const std::vector<int16_t> image = Scene(width, height, 16383);
  const VeskalParam record = DefaultRecord(width, height, DrDomain::k14bit, 70);
  const int threads = omp_get_max_threads();
  std::vector<int16_t> first;
  for (int count : {1, 2, 8}) {
    // Each count is set before its run, and the program's earlier maximum is restored after the
    // loop, so later tests see their usual thread count.
    omp_set_num_threads(count);
    const std::vector<int16_t> result = Correct(image, record, DrDomain::k14bit, 1, height);
    if (first.empty()) {
      first = result;
    } else {
      EXPECT_EQ(result, first) << count;
    }
  }
  omp_set_num_threads(threads);
}

TEST(RandomRecords, NeverReadOutsideTheirArrays) {
  // A fixed seed makes every run of the test draw the same records and images.
  std::mt19937 random(35);
  for (int run = 0; run < 24; ++run) {
    const int width = 121 + static_cast<int>(random() % 40);
    const int height = 91 + static_cast<int>(random() % 30);
    const DrDomain domain = random() % 2 ? DrDomain::k8bit : DrDomain::k14bit;
    VeskalParam record = DefaultRecord(width, height, domain);
    // Half the runs change many fields within their ranges, the rest put any values in a few.
    for (int n = 0; n < 20; ++n) {
      // Indices 0 and 1 are never drawn, so they keep the values DefaultRecord gave them.
      const int field = 2 + static_cast<int>(random() % (veskal::kValues - 2));
      // Odd runs draw values from 0 to 7; even runs keep the raw 32-bit values, negative ones
      // included once cast.
      record[field] = run % 2 ? static_cast<int32_t>(random() % 8) : static_cast<int32_t>(random());
    }
    const std::vector<int16_t> image =
        MakeImage(width, height, [&](int, int, int) { return static_cast<int16_t>(random()); });
    qelmodule::ErrorLogList lines;
    CCrdcVeskDRCorrection engine;
    engine.AttachErrorLog(&lines);
    // A refused record must have logged a reason; an accepted one must also pass a single strip
    // covering the whole height.
    if (!engine.WholeImagePass(domain, image.data(), record)) {
      EXPECT_FALSE(lines.empty());
      continue;
    }
    std::vector<int16_t> strip = image;
    EXPECT_TRUE(engine.StripPass(domain, strip.data(), record, 1, 1, height));
  }
}

TEST(StripPlans, RegularAndCustom) {
  const pavvick::StripPlan large = pavvick::RegularStripPlan(3, 4000, 2002);
  // Seven strips of 286 rows cover 2002 rows exactly (7 x 286), and each strip holds 3 * 4000 *
  // 286 = 24024000 / 7 samples.
  EXPECT_EQ(large.count, 7);
  EXPECT_EQ(large.rows, 286);
  EXPECT_EQ(large.samples, 24024000 / 7);
  const pavvick::StripPlan prime = pavvick::RegularStripPlan(3, 10000, 1009);
  // 1009 rows are taken as one strip of all 1009 rows.
  EXPECT_EQ(prime.count, 1);
  EXPECT_EQ(prime.rows, 1009);
  const pavvick::StripPlan small = pavvick::RegularStripPlan(3, 121, 91);
  EXPECT_EQ(small.count, 1);

  const pavvick::StripPlan custom = pavvick::CustomStripPlan(3, 4000, 2002);
  EXPECT_EQ(custom.count, 4);
  // Four strips of 501 rows cover 2004 rows, two more than the image: the last strip starts at
  // total - samples, not at 3 * samples, and so overlaps the third.
  EXPECT_EQ(custom.rows, 2002 / 4 + 1);
  EXPECT_EQ(custom.Start(0), 0);
  EXPECT_EQ(custom.Start(2), 2 * custom.samples);
  EXPECT_EQ(custom.Start(3), custom.total - custom.samples);
  EXPECT_LT(custom.Start(3), custom.Start(2) + custom.samples);  // overlaps the strip before
  const pavvick::StripPlan one = pavvick::CustomStripPlan(3, 200, 100);
  // A 200 x 100 image is planned as one strip of all 100 rows.
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(one.rows, 100);
}

TEST(SampleCopies, DepthsGoIntoTheFourteenBitClassAndBack) {
  struct Case {
    int bits;
    uint16_t sample;
    int16_t work;
    uint16_t back;
  };
  for (const Case& c : {Case{10, 1023, 16368, 1023}, Case{12, 4095, 16380, 4095}, Case{14, 12345, 12345, 12345},
                        Case{16, 65535, 16383, 65532}, Case{16, 40001, 10000, 40000}}) {
    // Samples are scaled by 2^shift: 10-bit 1023 << 4 = 16368 and back; for 16 bits the shift is
    // -2, so 65535 >> 2 = 16383 comes back as 65532 and 40001 as 40000, the two low bits lost.
    const int shift = 14 - c.bits;
    int16_t work = 0;
    pavvick::CopyIntoWork(&c.sample, false, shift, 0, 1, &work);
    EXPECT_EQ(work, c.work) << c.bits;
    uint16_t back = 0;
    pavvick::CopyOutOfWork(&work, shift, 0, 1, &back);
    EXPECT_EQ(back, c.back) << c.bits;
  }
  const uint8_t byte = 200;
  int16_t work = 0;
  // With the byte flag set the value is copied unscaled, 200 staying 200, although shift is 6.
  pavvick::CopyIntoWork(&byte, true, 6, 0, 1, &work);
  EXPECT_EQ(work, 200);
  uint8_t low = 0;
  pavvick::CopyOutOfWork8(&work, 0, 1, &low);
  EXPECT_EQ(low, 200);
}

}  // namespace
