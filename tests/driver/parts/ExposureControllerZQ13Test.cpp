// The ZQ13 exposure controller: histogram coefficients (words, carry, cache, refusals), their
// automatic choice, the automatic target value, the exposure rotation, the SFL2 value from the
// head's histogram and the SFL2 step, the AE areas written on change, ISO codes and gain, and the
// SFL2 thresholds of Veltrane.ini.
#include "parts/ExposureControllerZQ13.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "PartsRig.h"
#include "parts/AutoExposureState.h"
#include "testsupport/TempDir.h"

namespace zq::parts::test {
namespace {

using Words = std::vector<uint16_t>;
// Casts a raw number to the exposure-mode enum, so the tests can name modes such as 0, 1, 2 and 9
// directly.
auto Mode(int v) { return static_cast<tagCAM_EXP_MODE>(v); }

// Opens the SFL2 step's helpers.
class Probe : public CExposureControllerZQ13 {
 public:
  using CExposureControllerZQ13::CExposureControllerZQ13;
  using CExposureControllerZQ13::DetermineTargetValueForSaturationInSFLAuto2;
  using CExposureControllerZQ13::GetAeValueForSFLAuto2;
};

// Automatic exposure state is kept at module level, outside any controller, so it is reset before
// and after each test; otherwise targets or counters from one test would show up in the next.
struct Fixture : ::testing::Test {
  void SetUp() override { ResetAutoExposureModuleState(); }
  void TearDown() override { ResetAutoExposureModuleState(); }
  PartsRig<CCoordinatesConverterZQ13> rig;
  // Every controller in a test gets this same record, so a test that changes its fields changes
  // what its controllers see.
  CAM_IMAGE_INFO_V2 record{};
};

using ExposureControllerZQ13 = Fixture;

// Coefficients are written as fixed point with 8 fractional bits: 1.5 gives 0x0180 and 0.25 gives
// 0x0040. Values from 0 up to but not including 2.0 are accepted. A value of 2.0, a negative value
// or NaN is refused with the parameter error, and nothing is written.
TEST_F(ExposureControllerZQ13, HistogramCoefficientWords) {
  const struct {
    double r, g, b;
    int result;
    Words words;
  } cases[] = {
      {1.5, 0.25, 0.0, 1, {0x0180, 0x0040, 0x0000}},
      {0.999, 0.0, 0.0, 1, {0x0100, 0, 0}},  // the rounded-up fraction carries
      {1.999, 1.0, 0.5, 1, {0x01FF, 0x0100, 0x0080}},
      {2.0, 0.0, 0.0, 0, {}},
      {-0.1, 0.0, 0.0, 0, {}},
      {std::nan(""), 0.0, 0.0, 0, {}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh rig, so the check for no writes sees only that case's board.
    PartsRig<CCoordinatesConverterZQ13> r;
    CExposureControllerZQ13 ec(&r.context, &record);
    EXPECT_EQ(ec.SetHistCoef(1, c.r, c.g, c.b), c.result) << c.r;
    if (c.result == 1) {
      EXPECT_EQ(r.board.LastWords(E_PRMID_AE_HIST_COEF), c.words) << c.r;
    } else {
      EXPECT_EQ(Pair(ec), Error(kCAM_API_INVALID_PARAM));
      EXPECT_TRUE(r.board.WritesTo(E_PRMID_AE_HIST_COEF).empty());
    }
  }
  CExposureControllerZQ13 ec(&rig.context, &record);
  ASSERT_EQ(ec.SetHistCoef(1, 1.5, 0.25, 0.0), 1);
  // The same coefficients a second time cause no second write, because the controller writes only
  // on change.
  ASSERT_EQ(ec.SetHistCoef(1, 1.5, 0.25, 0.0), 1);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_AE_HIST_COEF).size(), 1u);
  // The preset words are what the board returns on a read, so GetHistCoef decodes 0x0180 back to
  // 0x180 / 256 = 1.5.
  rig.board.readWords[E_PRMID_AE_HIST_COEF] = {0x0180, 0x0040, 0x0000};
  double r = 0, g = 0, b = 0;
  ASSERT_EQ(ec.GetHistCoef(1, &r, &g, &b), 1);
  EXPECT_EQ(r, 1.5);
  EXPECT_EQ(g, 0.25);
  EXPECT_EQ(b, 0.0);
  // Without a board: refused without an error.
  CExposureControllerZQ13 boardless(&rig.boardless, &record);
  EXPECT_EQ(boardless.SetHistCoef(1, 1.0, 0.0, 0.0), 0);
  EXPECT_EQ(boardless.GetHistCoef(1, &r, &g, &b), 0);
  EXPECT_EQ(Pair(boardless), (std::pair<int, int>{kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}));
}

// In colour mode 0 the full weight 0x100 goes to one channel (0 red, 1 green, 2 blue), picked from
// the AE averages. Red wins at 120 against greens 80/90 and blue 60. Blue at 130 beats red 120.
// With red at 50 the greens (80, 90) beat blue 60, but greens of 80 and 60 lose to blue 90.
TEST_F(ExposureControllerZQ13, CoefficientsFollowTheBrightestChannelInColourMode0) {
  const struct {
    uint32_t r, g1, g2, b;
    Words words;
    int channel;
  } cases[] = {
      {120, 80, 90, 60, {0x100, 0, 0}, 0},
      {120, 80, 90, 130, {0, 0, 0x100}, 2},
      {50, 80, 90, 60, {0, 0x100, 0}, 1},
      {50, 80, 60, 90, {0, 0, 0x100}, 2},
  };
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ13> r;
    CAM_IMAGE_INFO_V2 info{};
    info.aeAverage[kCamPhaseRed] = c.r;
    info.aeAverage[kCamPhaseGreenRed] = c.g1;
    info.aeAverage[kCamPhaseGreenBlue] = c.g2;
    info.aeAverage[kCamPhaseBlue] = c.b;
    CExposureControllerZQ13 ec(&r.context, &info);
    ASSERT_EQ(ec.SetIPColor(static_cast<tagCAM_IP_COLOR_MODE>(0)), 1);
    EXPECT_EQ(r.board.LastWords(E_PRMID_AE_HIST_COEF), c.words) << c.r << " " << c.b;
    EXPECT_EQ(ec.HistogramChannel(), c.channel);
  }
  // SFL2 mode 0 uses the luminance weights; mode 2 clears them; colour 5 uses the custom weights.
  CExposureControllerZQ13 ec(&rig.context, &record);
  // The luminance weights 77, 150 and 29 add up to 256, which is 1.0 in the same 8-bit fixed
  // point.
  ASSERT_EQ(ec.SetSFL2Param(1, static_cast<tagCAM_AE_SFL2_MODE>(0), 0.001, 0.001), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_HIST_COEF), (Words{77, 150, 29}));
  ASSERT_EQ(ec.SetSFL2Param(1, static_cast<tagCAM_AE_SFL2_MODE>(2), 0.001, 0.001), 1);
  ASSERT_EQ(ec.SetIPColor(static_cast<tagCAM_IP_COLOR_MODE>(1)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_HIST_COEF), (Words{0, 0, 0}));
  // In colour mode 5 the custom weights are written as they are set: 0.5, 0.25 and 0.75 become
  // 0x80, 0x40 and 0xC0.
  ASSERT_EQ(ec.SetIPColor(static_cast<tagCAM_IP_COLOR_MODE>(5)), 1);
  ASSERT_EQ(ec.SetCustomBWCoefficient(0.5, 0.25, 0.75), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_HIST_COEF), (Words{0x80, 0x40, 0xC0}));
  // SFL2 modes 0 and 2 are accepted; mode 3 is refused.
  EXPECT_EQ(ec.SetSFL2Param(1, static_cast<tagCAM_AE_SFL2_MODE>(3), 0.001, 0.001), 0);
  EXPECT_EQ(Pair(ec), Error(kCAM_API_INVALID_PARAM));
}

TEST_F(ExposureControllerZQ13, AutomaticTargetValue) {
  CExposureControllerZQ13 ec(&rig.context, &record);
  // With no contrast or mode set yet, the effective target is 150.
  EXPECT_EQ(ec.EffectiveTargetValue(), 150u);
  uint32_t target = 0;
  // While the automatic mode is on, each change of contrast, exposure mode, colour mode or custom
  // weights gives a new target from the table: 118, then 84, then 62.
  ASSERT_EQ(ec.SetContrastMode(static_cast<tagCAM_IP_CONTRAST_MODE>(1)), 1);
  ASSERT_EQ(ec.SetMode(1, Mode(2)), 1);
  ASSERT_EQ(ec.GetTargetValue(1, &target), 1);
  EXPECT_EQ(target, 118u);
  ASSERT_EQ(ec.SetMode(1, Mode(1)), 1);
  ASSERT_EQ(ec.GetTargetValue(1, &target), 1);
  EXPECT_EQ(target, 84u);
  ASSERT_EQ(ec.SetCustomBWCoefficient(0.5, 0.5, 0.5), 1);
  ASSERT_EQ(ec.SetIPColor(static_cast<tagCAM_IP_COLOR_MODE>(5)), 1);
  ASSERT_EQ(ec.GetTargetValue(1, &target), 1);
  EXPECT_EQ(target, 62u);
  // With the automatic mode off a contrast change leaves the target.
  ASSERT_EQ(ec.SetAutoAETargetValueMode(0), 1);
  ASSERT_EQ(ec.SetContrastMode(static_cast<tagCAM_IP_CONTRAST_MODE>(2)), 1);
  ASSERT_EQ(ec.GetTargetValue(1, &target), 1);
  EXPECT_EQ(target, 62u);
  int autoMode = 1;
  ASSERT_EQ(ec.GetAutoAETargetValueMode(&autoMode), 1);
  EXPECT_EQ(autoMode, 0);

  // The table by group, row and contrast.
  const struct {
    int expMode, color;
    double weights;  // each weight
    int contrast;
    uint32_t value;
  } rows[] = {{0, 0, 1.0, 0, 164}, {3, 1, 1.0, 2, 174}, {8, 5, 0.3, 3, 188}, {7, 5, 0.9, 1, 59},
              {10, 5, 0.9, 0, 39}, {4, 5, 0.5, 2, 150}, {12, 5, 0.4, 1, 74}, {1, 0, 1.0, 4, 0}};
  for (const auto& row : rows) {
    // The condition is filled as a leading 0, exposure mode, colour mode, contrast, and all three
    // weights equal. The last row shows that contrast 4 yields 0.
    tagAE_TARGET_CONDITION condition{0, row.expMode, row.color, row.contrast, {row.weights, row.weights, row.weights}};
    EXPECT_EQ(LookUpAutoAETargetValue(condition), row.value) << row.expMode << " " << row.contrast;
  }
}

TEST_F(ExposureControllerZQ13, ExposureRotation) {
  CExposureControllerZQ13 ec(&rig.context, &record);
  // Mode 0 is set before the manual rotation is written.
  ASSERT_EQ(ec.SetMode(1, Mode(0)), 1);
  const CExposureTime& table = ec.ShutterTable();
  // Three valid indices are spread across the table, the last at its maximum, so that both ends of
  // the range are used.
  const int32_t picks[3] = {table.GetMinIndex() + 10, table.GetMinIndex() + 40, table.GetMaxIndex()};
  tagCAM_ROTATE_RATIONALS times{};
  for (int i = 0; i < 3; ++i) times.rationals[i] = table.GetAppRational(picks[i]);
  ASSERT_EQ(ec.SetManualShutterSpeed2(1, &times, 3), 1);
  Words expected;
  for (int32_t index : picks) {
    expected.push_back(static_cast<uint16_t>(table.GetFWDenominator(index)));
    expected.push_back(static_cast<uint16_t>(table.GetFWNumerator(index)));
  }
  // The board always gets ten denominator/numerator pairs. Slots not given (4 to 10 here) are
  // filled with 1/200, sent as 200 then 1.
  for (int i = 3; i < 10; ++i) expected.insert(expected.end(), {200, 1});
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SHUTTER), expected);
  tagCAM_ROTATE_RATIONALS back{};
  ASSERT_EQ(ec.GetManualShutterSpeed2(1, &back), 1);
  EXPECT_EQ(back.rationals[1].numerator, table.GetFWNumerator(picks[1]));
  EXPECT_EQ(back.rationals[9].denominator, 200u);
  // ManualShutterSpeed reports the first rotation entry.
  EXPECT_EQ(ec.ManualShutterSpeed().numerator, table.GetFWNumerator(picks[0]));

  // A time beyond the table, or with no denominator, among the first three: 36, nothing written.
  for (tagCAM_RATIONAL bad : {tagCAM_RATIONAL{100, 1}, tagCAM_RATIONAL{1, 0}}) {
    tagCAM_ROTATE_RATIONALS wrong = times;
    wrong.rationals[2] = bad;
    const size_t before = rig.board.writes.size();
    // Every entry is checked before anything is written, so the board's write count stays
    // unchanged.
    EXPECT_EQ(ec.SetManualShutterSpeed2(1, &wrong, 3), 0);
    EXPECT_EQ(Pair(ec), Error(kCAM_EXP_INVALID_SHUTTER_SPEED));
    EXPECT_EQ(rig.board.writes.size(), before);
  }
  EXPECT_EQ(ec.SetManualShutterSpeed2(1, nullptr, 3), 0);
  EXPECT_EQ(Pair(ec), Error(kCAM_API_INVALID_PARAM));

  // The rotation count goes to the board as a single word and is read back as 3.
  ASSERT_EQ(ec.SetRotationCount(1, 3), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_ROTATION_COUNT), Words{3});
  uint32_t count = 0;
  ASSERT_EQ(ec.GetRotationCount(1, &count), 1);
  EXPECT_EQ(count, 3u);
}

TEST_F(ExposureControllerZQ13, Sfl2ValueFromTheHistogram) {
  Probe ec(&rig.context, &record);
  const struct {
    const char* what;
    tagCAM_RECTANGLE_EX region;
    std::vector<std::pair<int, int32_t>> bins;  // bin, count
    uint16_t obOffset;
    uint32_t top;
    double fraction;
  } cases[] = {
      // n = 100 x 100 / 4 = 2500, T = 2 + 10 = 12: the running sum passes 12 at bin 150.
      {"running sum", {0, 0, 99, 99}, {{200, 5}, {150, 10}, {20, 500}}, 0, 150, 0.0},
      // Nothing above the threshold: the walk stops at bin 0.
      {"empty", {0, 0, 99, 99}, {}, 0, 0, 0.0},
      {"too few", {0, 0, 99, 99}, {{3, 12}}, 0, 0, 0.0},
      // w = (16383 - 704) >> 6 = 244: bins 245 to 255 are saturated.
      {"saturated", {0, 0, 99, 99}, {{255, 5}, {245, 245}, {244, 1000}}, 704, 245, 250.0 / 2500},
      {"offset beyond the range", {0, 0, 99, 99}, {{255, 5}, {245, 245}}, 0, 245, 0.0},
      // A region under four pixels: n = 0, T = 10, no fraction.
      {"tiny region", {0, 0, 1, 0}, {{255, 11}}, 704, 255, 0.0},
  };
  for (const auto& c : cases) {
    // The record is cleared for each case, so bins from an earlier case do not add to the running
    // sum.
    record = CAM_IMAGE_INFO_V2{};
    for (const auto& [bin, count] : c.bins) record.trailerTable[bin] = count;
    record.obOffset = c.obOffset;
    ec.SetRegionBuffer(c.region);
    // The outputs start at 999 and -1, so the checks show that the call really wrote both.
    uint32_t top = 999;
    double fraction = -1;
    // "too few" traces the strict threshold: 12 counts at bin 3 only reach T = 12 and do not pass
    // it, so the walk ends at 0. In "offset beyond the range", w = 16383 >> 6 = 255, so no bin
    // counts as saturated.
    ASSERT_EQ(ec.GetAeValueForSFLAuto2(1600, 1200, &top, &fraction), 1) << c.what;
    EXPECT_EQ(top, c.top) << c.what;
    EXPECT_DOUBLE_EQ(fraction, c.fraction) << c.what;
  }
  // Any top fraction is held to a count: NaN and negative ones cut nothing, a huge one everything.
  record = CAM_IMAGE_INFO_V2{};
  record.trailerTable[200] = 11;
  ec.SetRegionBuffer({0, 0, 99, 99});
  const struct {
    double fraction;
    uint32_t top;
  } fractions[] = {{std::nan(""), 200}, {-5.0, 200}, {1e300, 0}, {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& f : fractions) {
    // The top fraction is turned into a count. NaN and negative values count as zero, so 11 > 10
    // gives 200. Huge or infinite values raise the threshold above every bin, so the walk ends at
    // 0.
    ASSERT_EQ(ec.SetSFL2Param(1, static_cast<tagCAM_AE_SFL2_MODE>(1), f.fraction, 0.001), 1);
    uint32_t top = 999;
    double fraction = -1;
    ASSERT_EQ(ec.GetAeValueForSFLAuto2(1600, 1200, &top, &fraction), 1);
    EXPECT_EQ(top, f.top) << f.fraction;
  }
  Probe none(&rig.context, nullptr);
  uint32_t top = 0;
  double fraction = 0;
  // Without an image record the helper returns 0.
  EXPECT_EQ(none.GetAeValueForSFLAuto2(1600, 1200, &top, &fraction), 0);
}

TEST_F(ExposureControllerZQ13, Sfl2StepRunsEveryFifthFrameTowardsTheTarget) {
  CExposureControllerZQ13 ec(&rig.context, &record);
  // Mode 9 is the SFL2 automatic mode that ExecAeControl steps here.
  ASSERT_EQ(ec.SetMode(1, Mode(9)), 1);
  ec.SetRegionBuffer({0, 0, 99, 99});
  record.trailerTable[240] = 100;
  // A gain of 256 is unity, so the value equals the top bin 240.
  record.expGain = 256;
  const tagCAM_RATIONAL before = ec.AeShutterSpeed();
  uint32_t value = 1;
  // On frames 1 to 4 the SFL2 value stays 0; only the fifth call updates it and the shutter time.
  for (int frame = 1; frame <= 5; ++frame) {
    ASSERT_EQ(ec.ExecAeControl(nullptr, nullptr, 1600, 1200, 32, nullptr, nullptr), 1);
    ASSERT_EQ(ec.GetSFL2AeValue(1, &value), 1);
    if (frame < 5) {
      EXPECT_EQ(value, 0u) << frame;
    }
  }
  // (256 x 240) >> 8 = 240 against the automatic target of mode 9 (118): over, a shorter time.
  EXPECT_EQ(value, 240u);
  EXPECT_EQ(ec.ExecutionCounter(9), 5);
  const tagCAM_RATIONAL after = ec.AeShutterSpeed();
  EXPECT_LE(static_cast<double>(after.numerator) / after.denominator,
            static_cast<double>(before.numerator) / before.denominator);
  // The value is refused when the first argument is 0, with the synchronized-mode error.
  EXPECT_EQ(ec.GetSFL2AeValue(0, &value), 0);
  EXPECT_EQ(Pair(ec), Error(kCAM_WRONG_SYNCHRONIZED_MODE));
}

TEST_F(ExposureControllerZQ13, SaturationTargetsFromTheConfiguration) {
  {
    // This controller is built before any Veltrane.ini is written, so it uses the built-in
    // thresholds. A time of 2 s gets target 1, 1 s gets 10, 1/8 s gets 50, and 1/100 s or shorter
    // gets 100.
    Probe ec(&rig.context, &record);
    const struct {
      tagCAM_RATIONAL t;
      uint32_t target;
    } defaults[] = {{{2, 1}, 1}, {{1, 1}, 10}, {{1, 8}, 50}, {{1, 100}, 100}, {{1, 1000}, 100}};
    for (const auto& d : defaults) {
      EXPECT_EQ(ec.DetermineTargetValueForSaturationInSFLAuto2(d.t), d.target);
    }
  }
  zq::test::ScopedTempDir folder;
  zq::test::WriteTextFile(folder.File("Veltrane.ini"),
                          "[SFL2]\nBorderValue1=4.0\nBorderValue2=\nTempTargetValue1=7\nTempTargetValue4=\n");
  // This controller is built after the file is written and picks up its values. Empty keys fall
  // back to their defaults.
  Probe ec(&rig.context, &record);
  EXPECT_EQ(ec.Sfl2Configuration().border[0], 4.0);
  EXPECT_EQ(ec.Sfl2Configuration().border[1], 0.125);  // empty: the default
  EXPECT_EQ(ec.Sfl2Configuration().tempTarget[0], 7);
  EXPECT_EQ(ec.Sfl2Configuration().tempTarget[3], 100);
  // With the first border raised to 4.0 s, 5 s is above it and gets the configured 7, while 2 s
  // falls to the next band, 10.
  EXPECT_EQ(ec.DetermineTargetValueForSaturationInSFLAuto2({5, 1}), 7u);
  EXPECT_EQ(ec.DetermineTargetValueForSaturationInSFLAuto2({2, 1}), 10u);
}

TEST_F(ExposureControllerZQ13, AeAreasAreWrittenToBothParametersOnChange) {
  CExposureControllerZQ13 ec(&rig.context, &record);
  const tagCAM_RECTANGLE_EX region{100, 50, 299, 249};
  // SetRegion writes both the AE area and the histogram area, but only when the region changes.
  ASSERT_EQ(ec.SetRegion(1, &region), 1);
  ASSERT_EQ(ec.SetRegion(1, &region), 1);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_AE_AREA).size(), 1u);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_AE_HIST_AREA).size(), 1u);
  // The histogram area is sent as left, top, width, height: 299 - 100 + 1 = 200, and 249 - 50 + 1
  // = 200.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_HIST_AREA), (Words{100, 50, 200, 200}));
  // SetRegion2 writes the AE area again, even though the region is the same as before.
  ASSERT_EQ(ec.SetRegion2(1, &region), 1);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_AE_AREA).size(), 2u);
  tagCAM_RECTANGLE_EX back{};
  ASSERT_EQ(ec.GetRegion2(1, &back), 1);
  EXPECT_EQ(back.right, 299);
  // Without a board the region is kept and nothing is written.
  CExposureControllerZQ13 boardless(&rig.boardless, &record);
  ASSERT_EQ(boardless.SetRegion(1, &region), 1);
  ASSERT_EQ(boardless.GetRegion(1, &back), 1);
  EXPECT_EQ(back.left, 100);
  // A failed head write stores nothing and is tried again next time.
  rig.board.writeResults[E_PRMID_AE_HIST_AREA] = VREL_TIMEOUT;
  const tagCAM_RECTANGLE_EX other{0, 0, 99, 99};
  EXPECT_EQ(ec.SetRegion(1, &other), 0);
  rig.board.writeResults.clear();
  // After the failure the same region is written again, as 0, 0, 100, 100, because the failed call
  // stored nothing.
  ASSERT_EQ(ec.SetRegion(1, &other), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_HIST_AREA), (Words{0, 0, 100, 100}));
}

TEST_F(ExposureControllerZQ13, IsoCodesAndGain) {
  CExposureControllerZQ13 ec(&rig.context, &record);
  // ISO values map to codes: 100 gives 0 and 3200 gives 5. 6400 is refused.
  ASSERT_EQ(ec.SetIso(1, 100), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_ISO), Words{0});
  ASSERT_EQ(ec.SetIso(1, 3200), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_ISO), Words{5});
  EXPECT_EQ(ec.SetIso(1, 6400), 0);
  EXPECT_EQ(Pair(ec), Error(kCAM_EXP_INVALID_ISO));
  int32_t iso = 0;
  ASSERT_EQ(ec.GetIso(1, &iso), 1);
  EXPECT_EQ(iso, 3200);
  // GetIso answers from the value stored by the last successful set and never reads the board.
  EXPECT_EQ(rig.board.ReadsOf(E_PRMID_ISO), 0);

  const struct {
    int32_t gain, second;
    int result;
  } gains[] = {{1023, 3, 1}, {1024, 0, 0}, {5, 4, 0}, {-1, 0, 0}, {0, -1, 0}};
  // The gain is accepted from 0 to 1023 and the second value from 0 to 3. Anything outside is
  // refused with the ISO-gain error, and no write happens.
  for (const auto& g : gains) {
    rig.board.writes.clear();
    EXPECT_EQ(ec.SetIsoGain(1, g.gain, g.second), g.result) << g.gain << " " << g.second;
    if (g.result == 1) {
      EXPECT_EQ(rig.board.LastWords(E_PRMID_ISO_GAIN), (Words{1023, 3}));
    } else {
      EXPECT_EQ(Pair(ec), Error(kCAM_EXP_INVALID_ISO_GAIN));
      EXPECT_TRUE(rig.board.writes.empty());
    }
  }
  // Words read from the board are held to the same ranges, so 0xFFFF comes back as 1023 and 3.
  rig.board.readWords[E_PRMID_ISO_GAIN] = {0xFFFF, 0xFFFF};
  int32_t gain = 0, second = 0;
  ASSERT_EQ(ec.GetIsoGain(1, &gain, &second), 1);
  EXPECT_EQ(gain, 1023);
  EXPECT_EQ(second, 3);
}

}  // namespace
}  // namespace zq::parts::test
