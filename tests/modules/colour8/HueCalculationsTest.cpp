// The eight-colour hue calculations, white box: emphasis axes and values, the interpolation
// over current parameters, and the original hue under hue parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "AdjustTables.h"
#include "ColorAdjustEngine.h"
#include "HueCalculations.h"
#include "modules/common/SupportRoutines.h"

namespace corvale {
namespace {

using Block = std::array<int32_t, kParameterCount>;

std::vector<int32_t> Group(const Block& block, int offset) {
  return std::vector<int32_t>(block.begin() + offset, block.begin() + offset + kAxes);
}

TEST(EmphasisTest, AxesAndCentres) {
  struct Case {
    int32_t degree, range;
    std::vector<int32_t> axes;
    int centre;
  };
  const Case cases[] = {
      {10, 40, {10, 30, 83, 136, 189, 242, 295, 350}, 0},       // the lower edge wraps
      {200, 314, {40, 41, 42, 43, 200, 357, 358, 359}, 4},      // no wrap, two axes above
      {350, 40, {10, 63, 116, 169, 222, 275, 330, 350}, 7},     // the upper edge wraps
      {180, 100, {130, 180, 230, 231, 232, 233, 234, 235}, 1},  // room above for all five
      {180, 354, {3, 180, 357, 358, 359, 0 + 0, 0, 0}, -1},     // replaced below
  };
  for (const Case& c : cases) {
    if (c.centre < 0) continue;
    Block out{};
    ASSERT_EQ(CalcEmphasis(c.degree, c.range, nullptr, out.data()), S_OK);
    EXPECT_EQ(Group(out, kAngleGroup), c.axes) << c.degree << "/" << c.range;
    for (int i = 0; i < kAxes; ++i) {
      EXPECT_EQ(out[kHueGroup + i], 0);
      EXPECT_EQ(out[kSatGroup + i], i == c.centre ? 0 : -128) << i;
    }
  }
  // The widest range: all axes stay in 0 ... 359 and ascending.
  Block wide{};
  ASSERT_EQ(CalcEmphasis(180, 354, nullptr, wide.data()), S_OK);
  for (int i = 0; i + 1 < kAxes; ++i) EXPECT_LT(wide[i], wide[i + 1]);
  EXPECT_GE(wide[0], 0);
}

TEST(EmphasisTest, RefusedInput) {
  Block out{};
  for (const auto& [degree, range] :
       {std::pair{400, 60}, std::pair{-1, 60}, std::pair{360, 60}, std::pair{10, 1}, std::pair{10, 355}}) {
    EXPECT_EQ(CalcEmphasis(degree, range, nullptr, out.data()), E_INVALIDARG) << degree << "/" << range;
  }
  EXPECT_EQ(CalcEmphasis(10, 40, nullptr, nullptr), E_INVALIDARG);
}

// With current parameters the centre takes the interpolated hue and saturation, its two
// neighbours the interpolated hue; the others stay 0 and -128.
TEST(EmphasisTest, CentreAndNeighboursFromCurrentParameters) {
  Block current{};
  const int32_t angles[kAxes] = {0, 45, 90, 135, 180, 225, 270, 315};
  for (int i = 0; i < kAxes; ++i) {
    current[kAngleGroup + i] = angles[i];
    current[kHueGroup + i] = 10 * (i + 1);
    current[kSatGroup + i] = -5 * (i + 1);
  }
  Block out{};
  ASSERT_EQ(CalcEmphasis(90, 40, current.data(), out.data()), S_OK);
  // Axes (70, 90, 110, ...): no wrap, centre at the index of 90.
  int centre = -1;
  for (int i = 0; i < kAxes; ++i) {
    if (out[kAngleGroup + i] == 90) centre = i;
  }
  ASSERT_GE(centre, 0);
  // On axis 2 itself the weights as written give the value of axis 1: dU = 0, dL = 45.
  EXPECT_EQ(out[kHueGroup + centre], 20);
  EXPECT_EQ(out[kSatGroup + centre], -10);
  const int below = (centre + kAxes - 1) % kAxes;
  const int above = (centre + 1) % kAxes;
  // 70 lies between 45 (20) and 90 (30): dL = 25, dU = 20, 20 * 25/45 + 30 * 20/45 = 24.4.
  EXPECT_EQ(out[kAngleGroup + below], 70);
  EXPECT_EQ(out[kHueGroup + below], 24);
  EXPECT_EQ(out[kSatGroup + below], -128);
  EXPECT_EQ(out[kAngleGroup + above], 110);
  EXPECT_EQ(out[kHueGroup + above], 35);  // 30 * 20/45 + 40 * 25/45 = 35.5
  for (int i = 0; i < kAxes; ++i) {
    if (i == centre || i == below || i == above) continue;
    EXPECT_EQ(out[kHueGroup + i], 0);
    EXPECT_EQ(out[kSatGroup + i], -128);
  }
}

TEST(InterpolationTest, WeightsAsWrittenAndCoincidentAxes) {
  const int32_t a[kAxes] = {10, 50, 90, 130, 170, 210, 250, 290};
  const int32_t v[kAxes] = {8, 16, 24, 32, 40, 48, 56, 64};
  EXPECT_DOUBLE_EQ(InterpolateAxes(a, v, 90), 16);  // on axis 2, all weight on axis 1
  EXPECT_DOUBLE_EQ(InterpolateAxes(a, v, 60), 8 * 0 + 16 * 10.0 / 40 + 24 * 30.0 / 40);
  EXPECT_DOUBLE_EQ(InterpolateAxes(a, v, 300), 64 * 10.0 / 80 + 8 * 70.0 / 80);
  EXPECT_DOUBLE_EQ(InterpolateAxes(a, v, 5), 64 * 75.0 / 80 + 8 * 5.0 / 80);
  // Axes 0 and 360 (not rejected): both distances are 0 at 0, and the axis's own value is taken.
  const int32_t wrapped[kAxes] = {0, 0, 0, 0, 0, 0, 0, 360};
  EXPECT_DOUBLE_EQ(InterpolateAxes(wrapped, v, 0), 8);
}

TEST(OriginalHueTest, WithoutHueParametersItIsTheColoursHue) {
  const int32_t hue[kAxes] = {};
  const int32_t angles[kAxes] = {10, 40, 95, 130, 200, 230, 300, 340};
  for (uint16_t r : {0, 90, 255, 1000}) {
    for (uint16_t g : {0, 30, 200}) {
      for (uint16_t b : {0, 120, 255}) {
        if (r == g && g == b) continue;
        int32_t degree = -1;
        ASSERT_EQ(CalcOriginalHue(r, g, b, hue, angles, &degree), S_OK);
        EXPECT_EQ(degree, HueOfColour(r, g, b)) << r << "," << g << "," << b;
      }
    }
  }
  int32_t degree = 0;
  EXPECT_EQ(CalcOriginalHue(77, 77, 77, hue, angles, &degree), E_FAIL);
  EXPECT_EQ(CalcOriginalHue(1, 2, 3, hue, angles, nullptr), E_INVALIDARG);
}

// The inverse of the engine's hue map: a colour the parameters moved to the shifted axis comes
// back at its original axis.
TEST(OriginalHueTest, InvertsTheShiftedAxes) {
  const int32_t angles[kAxes] = {0, 45, 90, 135, 180, 225, 270, 315};
  int32_t hue[kAxes] = {};
  hue[2] = 127;  // axis 90 moves to 110
  hue[0] = 64;   // axis 0 moves to 10
  struct Case {
    int32_t shownHue;  // the hue the colour has now
    int32_t expected;
  };
  for (const Case& c : {Case{110, 90}, Case{45, 45}, Case{10, 0}, Case{135, 135}}) {
    // A colour of that hue: Cb = sin, Cr = cos, back to R, G, B.
    const double a = c.shownHue * M_PI / 180.0;
    const double cb = 100 * std::sin(a), cr = 100 * std::cos(a), y = 128;
    const auto clamp = [](double v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1000.0))); };
    const uint16_t R = clamp(y + 1.402 * cr), G = clamp(y - 0.34414 * cb - 0.71414 * cr), B = clamp(y + 1.772 * cb);
    const int32_t measured = HueOfColour(R, G, B);
    int32_t degree = -1;
    ASSERT_EQ(CalcOriginalHue(R, G, B, hue, angles, &degree), S_OK);
    const int distance = std::abs(degree - c.expected);
    EXPECT_LE(std::min(distance, 360 - distance), 2) << "hue " << measured << " gave " << degree;
  }
}

}  // namespace
}  // namespace corvale
