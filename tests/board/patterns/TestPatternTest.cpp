// CTestPattern: the synthetic patterns with their animation, and the effect stage.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "board/TestPattern.h"

namespace {

using Bytes = std::vector<uint8_t>;

class TestPatternTest : public ::testing::Test {
 protected:
  void SetUp() override { CTestPattern::ResetProcessStateForTests(); }
};

Bytes Identity() {
  Bytes table(256);
  std::iota(table.begin(), table.end(), 0);
  return table;
}

TEST_F(TestPatternTest, PatternZeroLeavesTheLastByteOfEachRow) {
  CTestPattern colour(0);
  Bytes frame(16, 0xAB);
  colour.DrawPattern(0, frame.data(), 4, 1);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 15), Bytes(15, 0));
  EXPECT_EQ(frame[15], 0xAB);
  EXPECT_EQ(CTestPattern::PatternBase(), 4);
}

TEST_F(TestPatternTest, MonochromePatternOneWritesOnlyTheFirstByteOfTwoPixelRows) {
  CTestPattern mono(1);
  EXPECT_EQ(mono.GetBytesPerPixel(), 1);
  CTestPattern::SetPatternBase(10);
  Bytes frame(4, 0xAB);
  mono.DrawPattern(1, frame.data(), 2, 2);
  EXPECT_EQ(frame, (Bytes{10, 0xAB, 12, 0xAB}));
  EXPECT_EQ(CTestPattern::PatternBase(), 14);
}

TEST_F(TestPatternTest, PatternTwoIsAColourRampWithAZeroFourthByte) {
  CTestPattern colour(0);
  CTestPattern::SetPatternBase(250);
  Bytes frame(16, 0xAB);
  colour.DrawPattern(2, frame.data(), 2, 2);
  // Row 0 base 250, row 1 base 254 (bytes wrap); by byte column: i/2, i, i/3, 0.
  EXPECT_EQ(frame, (Bytes{250, 251, 250, 0, 252, 255, 252, 0xAB, 254, 255, 254, 0, 0, 3, 0, 0xAB}));
}

TEST_F(TestPatternTest, CyclePatternAnimatesOnlyAtTheEndOfTheCycle) {
  CTestPattern colour(0);
  Bytes frame(8);
  colour.DrawCyclePattern(1, frame.data(), 2, 1, 0);
  EXPECT_EQ(CTestPattern::PatternBase(), 0);
  colour.DrawCyclePattern(1, frame.data(), 2, 1, 1);
  EXPECT_EQ(CTestPattern::PatternBase(), 4);
}

TEST_F(TestPatternTest, BayerPatternsCarryTheirRunningValueThroughTheImage) {
  CTestPattern mono(1);  // the raw pattern is four bytes per pixel on every object
  Bytes frame(8, 0xAB);
  mono.DrawBayerPattern(0, frame.data(), 1, 2);
  EXPECT_EQ(frame, (Bytes{0, 1, 2, 0xAB, 3, 4, 6, 0xAB}));
  EXPECT_EQ(CTestPattern::PatternBase(), 10);  // last running value 6, plus 4

  CTestPattern::SetPatternBase(0);
  mono.DrawBayerPattern(2, frame.data(), 1, 2);
  EXPECT_EQ(frame, (Bytes{0, 4, 6, 0xAB, 10, 14, 16, 0xAB}));
  EXPECT_EQ(CTestPattern::PatternBase(), 22);

  CTestPattern::SetPatternBase(0);
  mono.DrawBayerPattern(1, frame.data(), 2, 1);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 7), (Bytes{0, 1, 3, 4, 6, 7, 9}));
}

TEST_F(TestPatternTest, UnknownNumbersAndUnusableBuffersDrawNothing) {
  CTestPattern colour(0);
  Bytes frame(16, 0xAB);
  colour.DrawPattern(3, frame.data(), 2, 2);
  colour.DrawPattern(-1, frame.data(), 2, 2);
  colour.DrawBayerPattern(7, frame.data(), 2, 2);
  colour.DrawPattern(0, nullptr, 2, 2);
  colour.DrawPattern(0, frame.data(), 0, 2);
  colour.DrawBayerPattern(0, frame.data(), 2, -1);
  colour.DrawImageFile("x.bmp", nullptr, 2, 2, 0, 0, 0, 1, 0);
  EXPECT_EQ(frame, Bytes(16, 0xAB));
  EXPECT_EQ(CTestPattern::PatternBase(), 0);
}

TEST_F(TestPatternTest, EffectAppliesTheTablesPerSample) {
  CTestPattern colour(0);
  Bytes r(256), g(256), b(256);
  for (int k = 0; k < 256; ++k) {
    r[k] = static_cast<uint8_t>(k + 1);
    g[k] = static_cast<uint8_t>(k + 2);
    b[k] = static_cast<uint8_t>(k + 3);
  }
  Bytes frame = {10, 20, 30, 77};
  colour.ApplyEffect(frame.data(), 1, 1, 0, 0, 0, 0, CTestPattern::CBalance(), 0, 0, 0, r.data(), g.data(), b.data(),
                     nullptr);
  EXPECT_EQ(frame, (Bytes{13, 22, 31, 77}));

  // One byte per pixel: the B table.
  CTestPattern mono(1);
  Bytes sample = {10};
  mono.ApplyEffect(sample.data(), 1, 1, 1, 0, 0, 0, CTestPattern::CBalance(), 0, 0, 0, r.data(), g.data(), b.data(),
                   nullptr);
  EXPECT_EQ(sample, (Bytes{13}));
}

TEST_F(TestPatternTest, SharpnessLooksAtTheRowBelowAndIsLimited) {
  CTestPattern colour(0);
  const Bytes identity = Identity();
  // 2 x 2: pixel (1, 0) is dark; its B and R neighbours are pixel (0, 1), its G neighbour would be
  // past the frame (no change, and no read past the buffer).
  Bytes frame = {100, 100, 100, 0, 20, 20, 20, 0, 200, 200, 200, 0, 20, 20, 20, 0};
  colour.ApplyEffect(frame.data(), 2, 2, 0, 0, 0, -1, CTestPattern::CBalance(), 0, 0, 0, identity.data(),
                     identity.data(), identity.data(), nullptr);
  EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 8), (Bytes{0, 20, 0, 0}));  // 20 - 40 gives 0
  // Pixel (0, 0): neighbour of B/R is (1, 0) - 20 vs 100, of G is (1, 1) - 20 vs 100.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{60, 60, 60, 0}));
  // The last row keeps its samples.
  EXPECT_EQ(Bytes(frame.begin() + 8, frame.end()), (Bytes{200, 200, 200, 0, 20, 20, 20, 0}));

  Bytes bright = {250, 250, 250, 0, 250, 250, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  colour.ApplyEffect(bright.data(), 2, 2, 0, 0, 0, 1, CTestPattern::CBalance(), 0, 0, 0, identity.data(),
                     identity.data(), identity.data(), nullptr);
  // Pixel (1, 0) against the dark row below: 250 + 40 limited; its G has no neighbour.
  EXPECT_EQ(Bytes(bright.begin() + 4, bright.begin() + 8), (Bytes{255, 250, 255, 0}));
}

TEST_F(TestPatternTest, TypesBalanceAndGain) {
  CTestPattern colour(0);
  const Bytes identity = Identity();
  CTestPattern::CBalance balance;
  balance.m_dWhiteR = 2.0;
  balance.m_dWhiteG = 1.0;
  balance.m_dWhiteB = 0.5;
  balance.m_lBlackR = 5;
  balance.m_lBlackG = 0;
  balance.m_lBlackB = 10;
  auto run = [&](int type, Bytes pixel, double cR = 0, double cG = 0, double cB = 0) {
    colour.ApplyEffect(pixel.data(), 1, 1, type, 20, 0, 0, balance, cR, cG, cB, identity.data(), identity.data(),
                       identity.data(), nullptr);
    return pixel;
  };
  // B' = 100 * 0.5 + 20 - 10 = 60, G' = 100 + 20 = 120, R' = 200 * 2 + 20 - 5 limited to 255.
  EXPECT_EQ(run(0, {100, 100, 200, 9}), (Bytes{60, 120, 255, 9}));
  // Luma: 0.299 * 255 + 0.587 * 120 + 0.114 * 60 = 153.525.
  EXPECT_EQ(run(1, {100, 100, 200, 9}), (Bytes{153, 153, 153, 9}));
  // Coefficients: 0.5 * 255 + 0.5 * 120 + 0.5 * 60 = 217.5; then limited at 255.
  EXPECT_EQ(run(5, {100, 100, 200, 9}, 0.5, 0.5, 0.5), (Bytes{217, 217, 217, 9}));
  EXPECT_EQ(run(5, {100, 100, 200, 9}, 1, 1, 1), (Bytes{255, 255, 255, 9}));
  // A black level above the sample gives 0, not a wrapped byte.
  balance.m_lBlackB = 200;
  EXPECT_EQ(run(0, {10, 0, 0, 0})[0], 0);

  // One byte per pixel takes the single-sample rule whatever the type.
  CTestPattern mono(1);
  Bytes sample = {100};
  mono.ApplyEffect(sample.data(), 1, 1, 1, 20, 0, 0, CTestPattern::CBalance(), 0, 0, 0, identity.data(),
                   identity.data(), identity.data(), nullptr);
  EXPECT_EQ(sample, (Bytes{120}));
}

TEST_F(TestPatternTest, NoiseFollowsOneSequenceAcrossFrames) {
  CTestPattern mono(1);
  const Bytes identity = Identity();
  Bytes first(8, 0), second(8, 0);
  mono.ApplyEffect(first.data(), 4, 2, 0, 0, 3, 0, CTestPattern::CBalance(), 0, 0, 0, identity.data(), identity.data(),
                   identity.data(), nullptr);
  mono.ApplyEffect(second.data(), 4, 2, 0, 0, 3, 0, CTestPattern::CBalance(), 0, 0, 0, identity.data(), identity.data(),
                   identity.data(), nullptr);
  uint32_t state = 1;
  Bytes expected;
  for (int i = 0; i < 16; ++i) {
    state = state * 214013u + 2531011u;
    expected.push_back(static_cast<uint8_t>((static_cast<int32_t>(state) >> 16) & 3));
  }
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(first, expected);
  EXPECT_EQ(CTestPattern::NoiseState(), state);
  // Without a mask the sequence stands still.
  mono.ApplyEffect(second.data(), 4, 2, 0, 0, 0, 0, CTestPattern::CBalance(), 0, 0, 0, identity.data(), identity.data(),
                   identity.data(), nullptr);
  EXPECT_EQ(CTestPattern::NoiseState(), state);
}

}  // namespace
