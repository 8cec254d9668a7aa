// The strip plan and the strip loop of the noise-reduction commands (white box).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "NrAlgorithm.h"
#include "NrStripRunner.h"
#include "NrTestSets.h"
#include "StripPlan.h"

namespace {

using nostrid::MakeStripPlan;
using nostrid::RowsOfStrip;

TEST(StripPlanTest, PlansOfKnownImages) {
  struct Case {
    uint32_t w, h, strips, rows;
  };
  const Case cases[] = {
      {4080, 3072, 8, 384}, {1360, 1024, 1, 1024}, {2, 2, 1, 2}, {32000, 57, 3, 20}, {32000, 29, 2, 16}};
  for (const Case& c : cases) {
    const auto plan = MakeStripPlan(c.w, c.h, 3);
    ASSERT_TRUE(plan) << c.w << "x" << c.h;
    EXPECT_EQ(plan->count, c.strips) << c.w << "x" << c.h;
    EXPECT_EQ(plan->rows, c.rows) << c.w << "x" << c.h;
  }
}

TEST(StripPlanTest, RowsOfTheStrips) {
  const auto plan = *MakeStripPlan(4080, 3072, 3);
  struct Case {
    uint32_t s, firstRead, lastRead, firstOutput, lastOutput, skip;
  };
  const Case cases[] = {{0, 0, 395, 0, 383, 0}, {1, 372, 779, 384, 767, 12}, {7, 2676, 3071, 2688, 3071, 12}};
  for (const Case& c : cases) {
    const auto rows = RowsOfStrip(plan, 3072, c.s);
    EXPECT_EQ(rows.firstRead, c.firstRead) << c.s;
    EXPECT_EQ(rows.firstRead + rows.readRows - 1, c.lastRead) << c.s;
    EXPECT_EQ(rows.firstOutput, c.firstOutput) << c.s;
    EXPECT_EQ(rows.firstOutput + rows.outputRows - 1, c.lastOutput) << c.s;
    EXPECT_EQ(rows.skip, c.skip) << c.s;
  }
  // Every output row is delivered once.
  uint32_t next = 0;
  for (uint32_t s = 0; s < plan.count; ++s) {
    const auto rows = RowsOfStrip(plan, 3072, s);
    EXPECT_EQ(rows.firstOutput, next);
    next += rows.outputRows;
  }
  EXPECT_EQ(next, 3072u);
}

TEST(StripPlanTest, ImagesThePlanCannotCoverAreRefused) {
  EXPECT_TRUE(MakeStripPlan(4000, 39200, 3));
  EXPECT_FALSE(MakeStripPlan(4000, 39201, 3));  // the last strip would have no rows of its own
  EXPECT_FALSE(MakeStripPlan(16000, 1761, 3));
  EXPECT_FALSE(MakeStripPlan(70000, 4, 3));  // 24 rows alone are more than a strip
  EXPECT_FALSE(MakeStripPlan(0, 4, 3));
}

// A three-strip image gives, row by row, what the algorithm gives on each strip's rows; near a
// seam that differs from one run over the whole image (12 overlap rows, a border of 14 rows for
// three 5x5 stages). A strip budget of 100,000 bytes makes 200 x 120 pixels three strips of 40 rows.
TEST(StripRunnerTest, ThreeStripsEqualPerStripRuns) {
  const uint32_t W = 200, H = 120;
  const uint64_t budget = 100000;
  std::mt19937 rng(11);
  nostrid::NrVarnParam param = nrtest::DefaultSet();
  const int16_t w5[6] = {36, 24, 16, 6, 4, 1};
  for (int s = 0; s < 3; ++s) {
    param.cKerSize[s] = 5;
    std::copy_n(w5, 6, param.cCffy[s]);
    std::copy_n(w5, 6, param.cCffc[s]);
  }
  std::vector<int16_t> image = nrtest::RandomImage(rng, W, H, 14);
  std::vector<uint16_t> samples(image.begin(), image.end());
  nostrid::NrInput input;
  input.desc = nostrid::NrImage{W, H, 3, 14, 1, 1, 0, 0, nullptr};
  input.signalType = QEL_SIGNAL_YCBCR;
  input.effectiveBits = 14;
  input.containerBits = 16;
  input.samples = samples.data();
  std::vector<int16_t> output(image.size(), 0);
  nostrid::NrStripRunner runner("Test", budget);
  ASSERT_EQ(runner.Check(&param, &input), S_OK);
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  ASSERT_EQ(runner.Run(&param, input, nostrid::NrOutput{output.data(), false},
                       [&](uint32_t d, uint32_t t) { progress.emplace_back(d, t); }),
            S_OK);
  EXPECT_EQ(progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

  const auto plan = *MakeStripPlan(W, H, 3, budget);
  ASSERT_EQ(plan.count, 3u);
  ASSERT_EQ(plan.rows, 40u);
  for (uint32_t s = 0; s < plan.count; ++s) {
    const auto rows = RowsOfStrip(plan, H, s);
    std::vector<int16_t> strip(image.begin() + size_t{rows.firstRead} * W * 3,
                               image.begin() + size_t{rows.firstRead + rows.readRows} * W * 3);
    std::vector<int16_t> result(strip.size());
    nostrid::NrImage in{W, rows.readRows, 3, 14, 1, 1, 0, 0, strip.data()};
    nostrid::NrImage out{};
    out.data = result.data();
    qelmodule::ErrorLogList log;
    nostrid::NrWork work(&log);
    nostrid::NrVarnParam copy = param;
    ASSERT_TRUE(nostrid::NoiseReductionVarn(&work, &in, &copy, &out));
    for (uint32_t r = 0; r < rows.outputRows; ++r) {
      const int16_t* want = result.data() + size_t{rows.skip + r} * W * 3;
      const int16_t* got = output.data() + size_t{rows.firstOutput + r} * W * 3;
      ASSERT_TRUE(std::equal(want, want + W * 3, got)) << "strip " << s << " row " << r;
    }
  }
  std::vector<int16_t> whole(image.size());
  nostrid::NrImage in{W, H, 3, 14, 1, 1, 0, 0, image.data()};
  nostrid::NrImage out{};
  out.data = whole.data();
  qelmodule::ErrorLogList log;
  nostrid::NrWork work(&log);
  nostrid::NrVarnParam copy = param;
  ASSERT_TRUE(nostrid::NoiseReductionVarn(&work, &in, &copy, &out));
  EXPECT_NE(output, whole);
  // Far from the seams (rows 0-20 read no row of another strip's share) the strips agree with it.
  EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 20 * W * 3, output.begin()));
}

// Near a seam the strips differ from one run over the whole image: 12 overlap rows are fewer than
// the 14 rows of border three 5x5 stages read; an image that fits one strip is one run.
TEST(StripRunnerTest, OneStripIsOneRun) {
  std::mt19937 rng(12);
  const uint32_t W = 61, H = 45;
  const nostrid::NrVarnParam param = nrtest::DefaultSet();
  std::vector<int16_t> image = nrtest::RandomImage(rng, W, H, 14);
  std::vector<uint16_t> samples(image.begin(), image.end());
  nostrid::NrInput input;
  input.desc = nostrid::NrImage{W, H, 3, 14, 1, 1, 0, 0, nullptr};
  input.signalType = QEL_SIGNAL_YCBCR;
  input.effectiveBits = 14;
  input.containerBits = 16;
  input.samples = samples.data();
  std::vector<int16_t> output(image.size());
  nostrid::NrVarnParam runParam = param;
  nostrid::NrStripRunner runner("Test");
  ASSERT_EQ(runner.Run(&runParam, input, nostrid::NrOutput{output.data(), false}, [](uint32_t, uint32_t) {}), S_OK);
  std::vector<int16_t> whole(image.size());
  nostrid::NrImage in{W, H, 3, 14, 1, 1, 0, 0, image.data()};
  nostrid::NrImage out{};
  out.data = whole.data();
  qelmodule::ErrorLogList log;
  nostrid::NrWork work(&log);
  nostrid::NrVarnParam copy = param;
  ASSERT_TRUE(nostrid::NoiseReductionVarn(&work, &in, &copy, &out));
  EXPECT_EQ(output, whole);
}

}  // namespace
