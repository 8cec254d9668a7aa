// The module's constant tables: the reciprocal table, the default filter, the given values of the
// three curve sets and the properties every row of every set keeps (the made 10-bit and 14-bit
// rows included).
#include <gtest/gtest.h>

#include <numeric>

#include "DRCorrection.h"
#include "EngineSupport.h"
#include "HalationTables.h"

namespace {

using namespace pavvick;

// Entry 0 is 2^19 and entry 128 is 2^18; Reciprocal(1024) is 2^19 / 1024 = 512, and
// Reciprocal(8192) is 64.
TEST(HalationTables, ReciprocalTableAndReciprocal) {
  EXPECT_EQ(kReciprocalTable[0], 524288u);
  EXPECT_EQ(kReciprocalTable[1], 520224u);
  EXPECT_EQ(kReciprocalTable[128], 262144u);
  EXPECT_EQ(CCrdcVeskDRCorrection::Reciprocal(1024), 512u);
  EXPECT_EQ(CCrdcVeskDRCorrection::Reciprocal(8192), 64u);
  // About 2^19 / d over the whole range.
  for (uint32_t d = 1; d <= 16383; d += 37) {
    const double expected = 524288.0 / d;
    EXPECT_NEAR(CCrdcVeskDRCorrection::Reciprocal(d), expected, expected * 0.002 + 1.0) << d;
  }
}

// The 2001 total is checked together with entries of 1 to 5, mirrored left to right, top to bottom
// and across the diagonal.
TEST(HalationTables, DefaultFilterSumsTo2001AndIsSymmetric) {
  EXPECT_EQ(std::accumulate(kDefaultFilterCoef.begin(), kDefaultFilterCoef.end(), 0), 2001);
  for (int r = 0; r < kFilterSide; ++r) {
    for (int c = 0; c < kFilterSide; ++c) {
      const int32_t value = kDefaultFilterCoef[r * kFilterSide + c];
      EXPECT_GE(value, 1);
      EXPECT_LE(value, 5);
      EXPECT_EQ(value, kDefaultFilterCoef[r * kFilterSide + (kFilterSide - 1 - c)]);
      EXPECT_EQ(value, kDefaultFilterCoef[(kFilterSide - 1 - r) * kFilterSide + c]);
      EXPECT_EQ(value, kDefaultFilterCoef[c * kFilterSide + r]);
    }
  }
}

TEST(HalationTables, GivenValues) {
  // 8-bit row 0 through the curve: input 14 in segment 0, input 15 at knot 1.
  halationtest::VeskalParam record = halationtest::DefaultRecord(200, 100, DrDomain::k8bit, 0);
  // Input 14 is interpolated inside segment 0 to 850, and input 15 lands on knot 1 at 910.
  EXPECT_EQ(CCrdcVeskDRCorrection::ToneCurve(DrDomain::k8bit, 14, record), 850);
  EXPECT_EQ(CCrdcVeskDRCorrection::ToneCurve(DrDomain::k8bit, 15, record), 910);

  const CurveSet& deep = CurveTables(CurveDepth::k14bit);
  EXPECT_EQ(deep.in[10][14], 3984);
  EXPECT_EQ(deep.out[10][14], 256794);
  EXPECT_EQ(deep.slp[10][14], 1767);
  // A copy of row 0's outputs, indexed by knot.
  const CurveRow deepFirst = deep.out[0];
  EXPECT_EQ(deepFirst[1], 29127);
  EXPECT_EQ(deepFirst[2], 51873);
  EXPECT_EQ(deepFirst[14], 248062);
  const CurveSet& ten = CurveTables(CurveDepth::k10bit);
  EXPECT_EQ(ten.out[0][0], 0);
  EXPECT_EQ(ten.out[0][1], 3641);
  EXPECT_EQ(ten.out[0][2], 6484);
  EXPECT_EQ(ten.out[0][14], 31008);
  // The given rows of the deeper sets are kept as given.
  EXPECT_EQ(ten.in[5][14], 655);
  EXPECT_EQ(ten.slp[10][0], 2188373);
  EXPECT_EQ(deep.in[5][1], 771);
  EXPECT_EQ(deep.slp[5][14], 7459);
}

struct SetLimits {
  CurveDepth depth;
  int32_t maxIn;
  int32_t maxOut;
  // Nonzero q is the slope precision passed to OutputsByRule to rebuild the outputs from the
  // inputs and slopes.
  int q;  // 0: the outputs are given, not made by the rule
};

class CurveSetProperties : public ::testing::TestWithParam<SetLimits> {};

TEST_P(CurveSetProperties, EveryRowKeepsTheSetsProperties) {
  const SetLimits limits = GetParam();
  const CurveSet& set = CurveTables(limits.depth);
  for (int row = 0; row < kCurveLevels; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(set.in[row][0], 0);
    EXPECT_EQ(set.out[row][0], 0);
    for (int k = 0; k < kCurveKnots; ++k) {
      EXPECT_GE(set.in[row][k], 0);
      // Inputs reach at most 2^n - 1 for the set's depth, and outputs 8191, 32767 or 262143.
      EXPECT_LE(set.in[row][k], limits.maxIn);
      EXPECT_GE(set.out[row][k], 0);
      EXPECT_LE(set.out[row][k], limits.maxOut);
      EXPECT_GE(set.slp[row][k], 0);
      // Every slope must fit below 2^22.
      EXPECT_LT(set.slp[row][k], 1 << 22);
      if (k > 0) {
        EXPECT_GT(set.in[row][k], set.in[row][k - 1]) << k;
      }
    }
    if (limits.q != 0) {
      EXPECT_EQ(set.out[row], OutputsByRule(set.in[row], set.slp[row], limits.q));
    }
    if (row > 0) {
      for (int k = 0; k < kCurveKnots; ++k) {
        // A higher level never raises an input knot or lowers an output knot, and its first slope
        // must rise strictly.
        EXPECT_LE(set.in[row][k], set.in[row - 1][k]) << k;
        EXPECT_GE(set.out[row][k], set.out[row - 1][k]) << k;
      }
      EXPECT_GT(set.slp[row][0], set.slp[row - 1][0]);
    }
    // A made row lies between its given neighbours (levels 0, 50, 100).
    if (limits.q != 0 && row % 5 != 0) {
      // Rows 1 to 4 lie between rows 0 and 5, and rows 6 to 9 between 5 and 10; row 7, for
      // example, is checked against rows 5 and 10.
      const int below = row < 5 ? 0 : 5;
      const int above = below + 5;
      for (int k = 0; k < kCurveKnots; ++k) {
        EXPECT_LE(set.in[row][k], set.in[below][k]);
        EXPECT_GE(set.in[row][k], set.in[above][k]);
        EXPECT_GE(set.out[row][k], set.out[below][k]);
        EXPECT_LE(set.out[row][k], set.out[above][k]);
      }
    }
  }
}

// The 8-bit set has q 0, so its outputs are not rebuilt and its rows are not checked against
// neighbours.
INSTANTIATE_TEST_SUITE_P(Sets, CurveSetProperties,
                         ::testing::Values(SetLimits{CurveDepth::k8bit, 255, 8191, 0},
                                           SetLimits{CurveDepth::k10bit, 1023, 32767, kSlopeBits10},
                                           SetLimits{CurveDepth::k14bit, 16383, 262143, kSlopeBits14}));

}  // namespace
