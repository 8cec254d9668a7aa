// The white and black balancers: gain and offset encodings, refused values that keep the old
// ones, the calibration flow with its accept count, the black-balance correction by binning, the
// software black balance and the evaluations from the head and from the image information.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PartsRig.h"
#include "parts/BlackBalancer.h"
#include "parts/WhiteBalancer.h"

namespace zq::parts::test {
namespace {

// Three bytes as the head answers a 4-byte read.
std::vector<uint16_t> Bytes(uint8_t b0, uint8_t b1, uint8_t b2) {
  // Packs the first two bytes into one word, low byte first, and puts the third byte alone in a
  // second word. For example, Bytes(100, 150, 200) gives {100 | 150 << 8, 200} = {38500, 200}.
  return {static_cast<uint16_t>(b0 | (b1 << 8)), static_cast<uint16_t>(b2)};
}

// The expected words put the whole part of a gain in the high byte and its fraction, in 1/128
// steps, in the low byte. For example, 2.5 gives 2 << 8 | 64 = 576, and 0.1 gives 0.1 × 128 =
// 12.8, rounded to 13, which reads back as 13 / 128 = 0.1015625.
TEST(WhiteBalancer, GainsAreWrittenInStepsOf128thAndReadBackQuantised) {
  const struct {
    double r, g, b;
    std::vector<uint16_t> words;
    double backR, backG, backB;
  } cases[] = {
      {1.0, 1.0, 1.0, {256, 256, 256}, 1.0, 1.0, 1.0},
      {0.1, 1.0, 5.0, {13, 256, 1280}, 0.1015625, 1.0, 5.0},
      // Rounded before encoding: the fraction never spills into the unused bit 7.
      {1.998, 2.5, 0.5, {512, 576, 64}, 2.0, 2.5, 0.5},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh rig, so LastWords sees only the write made by this case.
    PartsRig<CCoordinatesConverterZQ10> rig;
    // The second argument is the number of acceptances a calibration waits for, as the calibration
    // tests below show with 1, 2 and 3.
    CWhiteBalancerZQ10 wb(&rig.context, 2);
    ASSERT_EQ(wb.SetRGBGain(1, c.r, c.g, c.b), 1);
    EXPECT_EQ(rig.board.LastWords(E_PRMID_WB_GAINS), c.words);
    double r = 0, g = 0, b = 0;
    ASSERT_EQ(wb.GetRGBGain(1, &r, &g, &b), 1);
    EXPECT_DOUBLE_EQ(r, c.backR);
    EXPECT_DOUBLE_EQ(g, c.backG);
    EXPECT_DOUBLE_EQ(b, c.backB);
  }
}

// The accepted range runs from 0.1 to 5.0. A refused gain must leave both the board writes and the
// stored gains as they were.
TEST(WhiteBalancer, RefusedGainsKeepTheOldOnes) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CWhiteBalancerZQ10 wb(&rig.context, 2);
  ASSERT_EQ(wb.SetRGBGain(1, 2.0, 1.0, 3.0), 1);
  const size_t writes = rig.board.writes.size();
  // NaN compares false with everything, so it checks that the range test refuses it instead of
  // letting it through.
  for (double bad : {0.09, 5.01, -1.0, std::nan("")}) {
    EXPECT_EQ(wb.SetRGBGain(1, 1.0, bad, 1.0), 0) << bad;
    EXPECT_EQ(Pair(wb), Error(kCAM_WB_INVALID_GAIN));
  }
  EXPECT_EQ(rig.board.writes.size(), writes);
  double r = 0, g = 0, b = 0;
  wb.GetRGBGain(1, &r, &g, &b);
  EXPECT_EQ(r, 2.0);
  EXPECT_EQ(b, 3.0);
  // A first argument of 0 is refused with the synchronized-mode error before any output is
  // touched.
  EXPECT_EQ(wb.GetRGBGain(0, &r, &g, &b), 0);
  EXPECT_EQ(Pair(wb), Error(kCAM_WRONG_SYNCHRONIZED_MODE));
  // A null output pointer is reported as an invalid parameter.
  EXPECT_EQ(wb.GetRGBGain(1, nullptr, &g, &b), 0);
  EXPECT_EQ(Pair(wb), Error(kCAM_API_INVALID_PARAM));
}

TEST(WhiteBalancer, ModesAndRegions) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CWhiteBalancerZQ10 wb(&rig.context, 2);
  // Mode 0 is a known mode that cannot be set, while -1 is not a mode at all, so each gets its own
  // error code.
  EXPECT_EQ(wb.SetMode(1, static_cast<tagCAM_WB_MODE>(0)), 0);
  EXPECT_EQ(Pair(wb), Error(kCAM_WB_CANNOT_SET_SPECIFIED_WB));
  EXPECT_EQ(wb.SetMode(1, static_cast<tagCAM_WB_MODE>(-1)), 0);
  EXPECT_EQ(Pair(wb), Error(kCAM_WB_INVALID_MODE));
  EXPECT_EQ(wb.SetMode(1, static_cast<tagCAM_WB_MODE>(2)), 1);

  const tagCAM_RECTANGLE_EX region{10, 20, 109, 69};
  // One region setting goes to the board as a single write of four words.
  ASSERT_EQ(wb.SetRegion(1, &region), 1);
  ASSERT_EQ(rig.board.WritesTo(E_PRMID_WB_AREA).size(), 1u);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_WB_AREA).size(), 4u);
  tagCAM_RECTANGLE_EX back{};
  ASSERT_EQ(wb.GetRegion(1, &back), 1);
  EXPECT_EQ(std::memcmp(&back, &region, sizeof(region)), 0);

  // This rectangle reaches far past the sensor. It is refused, the write count stays at one, and
  // the stored region keeps its old value.
  const tagCAM_RECTANGLE_EX off{0, 0, 5000, 5000};
  EXPECT_EQ(wb.SetRegion(1, &off), 0);
  EXPECT_EQ(Pair(wb), Error(kCAM_WB_INVALID_REGION));
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_WB_AREA).size(), 1u);
  wb.GetRegion(1, &back);
  EXPECT_EQ(std::memcmp(&back, &region, sizeof(region)), 0);
  // SetRegion2 returns 0 even for a region that SetRegion accepts.
  EXPECT_EQ(wb.SetRegion2(1, &region), 0);
}

TEST(WhiteBalancer, CalibrationWaitsForTheAcceptCountThenRunsOnTheNextFrame) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  // These words hold the averages R = 100, G = 150 and B = 200.
  rig.board.readWords[E_PRMID_WB_AVERAGES] = Bytes(100, 150, 200);
  CWhiteBalancerZQ10 wb(&rig.context, 3);
  ASSERT_EQ(wb.CalibrateBalance(0), 1);
  EXPECT_TRUE(wb.IsCalibrating());
  // Setters wait while a calibration runs; getters do not.
  EXPECT_EQ(wb.SetRGBGain(1, 1, 1, 1), 0);
  EXPECT_EQ(Pair(wb), Error(kCAM_API_CALLED_IN_INVALID_STATE));
  double r = 0, g = 0, b = 0;
  EXPECT_EQ(wb.GetRGBGain(1, &r, &g, &b), 1);
  // A second request while one is pending is refused.
  EXPECT_EQ(wb.CalibrateBalance(0), 0);

  int done = -1;
  // With an accept count of 3, two acceptances leave done at 0 and write no gains.
  for (int i = 0; i < 2; ++i) {
    wb.NotifyCalibrationRequestAcceptance();
    ASSERT_EQ(wb.ExecCalibrationProcess(&done), 1);
    EXPECT_EQ(done, 0) << i;
  }
  EXPECT_TRUE(rig.board.WritesTo(E_PRMID_WB_GAINS).empty());
  // The third acceptance reaches the count. The next process step reads the averages, writes the
  // gains and ends the calibration. The words 256 + 64 = 320 and 0.75 × 128 = 96 encode 1.5 and
  // 0.75.
  wb.NotifyCalibrationRequestAcceptance();
  ASSERT_EQ(wb.ExecCalibrationProcess(&done), 1);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(wb.IsCalibrating());
  // G/R = 1.5, G/B = 0.75.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_WB_GAINS), (std::vector<uint16_t>{256 + 64, 256, 96}));
}

// Each case fails on its first frame because the accept count is 1. A zero red or blue average has
// no ratio, and Bytes(10, 200, 100) gives G/R = 20, above the limit of 5. A failure still sets
// done to 1, ends the calibration and writes nothing.
TEST(WhiteBalancer, CalibrationFailuresOnTheFrame) {
  const struct {
    const char* what;
    std::vector<uint16_t> averages;
  } cases[] = {
      {"red 0", Bytes(0, 100, 100)},
      {"blue 0", Bytes(100, 100, 0)},
      {"gain beyond 5", Bytes(10, 200, 100)},
  };
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ10> rig;
    rig.board.readWords[E_PRMID_WB_AVERAGES] = c.averages;
    CWhiteBalancerZQ10 wb(&rig.context, 1);
    ASSERT_EQ(wb.CalibrateBalance(0), 1);
    wb.NotifyCalibrationRequestAcceptance();
    int done = 0;
    EXPECT_EQ(wb.ExecCalibrationProcess(&done), 0) << c.what;
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Pair(wb), Error(kCAM_WB_CALIBRATE_ERROR)) << c.what;
    EXPECT_TRUE(rig.board.WritesTo(E_PRMID_WB_GAINS).empty());
    EXPECT_FALSE(wb.IsCalibrating());
  }
}

// No acceptance is ever sent, so each process step reports done 0 and the request stays pending. A
// second StopCalibration after the first still returns 1.
TEST(WhiteBalancer, WithoutTimeOutAPendingCalibrationStaysUntilStopped) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CWhiteBalancerZQ10 wb(&rig.context, 2);
  ASSERT_EQ(wb.CalibrateBalance(0), 1);
  int done = -1;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(wb.ExecCalibrationProcess(&done), 1);
    EXPECT_EQ(done, 0);
  }
  EXPECT_TRUE(wb.IsCalibrating());
  EXPECT_EQ(wb.StopCalibration(), 1);
  EXPECT_FALSE(wb.IsCalibrating());
  EXPECT_EQ(wb.StopCalibration(), 1);
}

// The ZQ12 balancer reads its sums from the shared image information rather than from the board,
// so changes to info below are seen by later calls.
TEST(WhiteBalancer, ZQ12AveragesAndCalibrationFromTheSums) {
  PartsRig<CCoordinatesConverterZQ12> rig;
  CAM_IMAGE_INFO info{};
  info.wbSum[kCamPhaseRed] = 1000;
  info.wbSum[kCamPhaseGreenRed] = 2000;
  info.wbSum[kCamPhaseGreenBlue] = 2000;
  info.wbSum[kCamPhaseBlue] = 500;
  CWhiteBalancerZQ12 wb(&rig.context, &info, 1);
  tagCAM_AREA_AVE_EX average{};
  ASSERT_EQ(wb.AvePixels(1, &average), 1);
  // These averages match each sum scaled so that the green mean, (2000 + 2000) / 2, maps to 255.
  // That gives 1000 → 127.5 → 128 and 500 → 63.75 → 64.
  EXPECT_EQ(average.red, 128);
  EXPECT_EQ(average.green, 255);
  EXPECT_EQ(average.blue, 64);

  ASSERT_EQ(wb.CalibrateBalance(0), 1);
  wb.NotifyCalibrationRequestAcceptance();
  int done = 0;
  ASSERT_EQ(wb.ExecCalibrationProcess(&done), 1);
  // With a green mean of 2000, red 1000 gives a gain of 2 (0x200) and blue 500 gives a gain of 4
  // (0x400).
  EXPECT_EQ(rig.board.LastWords(E_PRMID_WB_GAINS), (std::vector<uint16_t>{0x200, 0x100, 0x400}));

  // Sums near the 32-bit limit are added in 64 bits; a gain of 8 or more is refused, not wrapped.
  info.wbSum[kCamPhaseGreenRed] = 0xFFFFFFFFu;
  info.wbSum[kCamPhaseGreenBlue] = 0xFFFFFFFFu;
  info.wbSum[kCamPhaseRed] = 0x40000000u;
  info.wbSum[kCamPhaseBlue] = 0x40000000u;
  ASSERT_EQ(wb.CalibrateBalance(0), 1);
  wb.NotifyCalibrationRequestAcceptance();
  ASSERT_EQ(wb.ExecCalibrationProcess(&done), 1);
  // The green mean is 0x1FFFFFFFE / 2 = 0xFFFFFFFF, and 0xFFFFFFFF / 0x40000000 is just under 4,
  // which rounds to 0x400.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_WB_GAINS), (std::vector<uint16_t>{0x400, 0x100, 0x400}));
  // A red sum of 100 gives a gain in the tens of millions, so the calibration fails and the last
  // gains written stay as they were.
  info.wbSum[kCamPhaseRed] = 100;
  ASSERT_EQ(wb.CalibrateBalance(0), 1);
  wb.NotifyCalibrationRequestAcceptance();
  EXPECT_EQ(wb.ExecCalibrationProcess(&done), 0);
  EXPECT_EQ(Pair(wb), Error(kCAM_WB_CALIBRATE_ERROR));
}

// ZQ40 refuses setters and calibration requests. Its process step returns 1 without touching done,
// and it never writes to the board.
TEST(WhiteBalancer, ZQ40AnswersNotSupported) {
  PartsRig<CCoordinatesConverterZQ40> rig;
  CWhiteBalancerZQ40 wb(&rig.context);
  EXPECT_EQ(wb.SetRGBGain(1, 1, 1, 1), 0);
  EXPECT_EQ(Pair(wb), Error(kCAM_NOT_SUPPORTED));
  EXPECT_EQ(wb.CalibrateBalance(1), 0);
  int done = 7;
  EXPECT_EQ(wb.ExecCalibrationProcess(&done), 1);
  EXPECT_EQ(done, 7);
  EXPECT_TRUE(rig.board.writes.empty());
}

// --- Black balancer ------------------------------------------------------------------------------

TEST(BlackBalancer, OffsetsAreCorrectedByTheBinningCoefficient) {
  // With correction 1 and live-view binning 2 (coefficient 4), the written offsets are 100 / 4 =
  // 25, 102 / 4 = 25.5 → 26 and 103 / 4 = 25.75 → 26. GetRGBOffset returns the values requested,
  // while GetRGBHWOffset returns the values written.
  PartsRig<CCoordinatesConverterZQ10> rig;
  CBlackBalancerZQ bb(&rig.context, 2);
  ASSERT_EQ(bb.SetRGBOffsetCorrection(static_cast<tagE_BB_CORRECTION>(1)), 1);
  ASSERT_EQ(bb.SetLVBinningMode(static_cast<tagCAM_LV_BINNING_MODE>(2)), 1);
  ASSERT_EQ(bb.SetRGBOffset(1, 100, 102, 103), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_BB_OFFSET), (std::vector<uint16_t>{25, 26, 26}));
  int16_t r = 0, g = 0, b = 0;
  bb.GetRGBOffset(1, &r, &g, &b);
  EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({100, 102, 103}));
  bb.GetRGBHWOffset(&r, &g, &b);
  EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({25, 26, 26}));

  // Still binning 3 (coefficient 8) at still start.
  bb.SetSIABinningMode(static_cast<tagCAM_SIA_BINNING_MODE>(3));
  // With coefficient 8, 100 / 8 = 12.5, 102 / 8 = 12.75 and 103 / 8 = 12.875 all round to 13.
  ASSERT_EQ(bb.CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(1)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_BB_OFFSET), (std::vector<uint16_t>{13, 13, 13}));
  // Correction mode 2 is an invalid parameter, and correction kind 2 is refused.
  EXPECT_EQ(bb.CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(2)), 0);
  EXPECT_EQ(Pair(bb), Error(kCAM_API_INVALID_PARAM));
  EXPECT_EQ(bb.SetRGBOffsetCorrection(static_cast<tagE_BB_CORRECTION>(2)), 0);
}

// With the default correction kind 0, a correction call succeeds but writes nothing.
TEST(BlackBalancer, CorrectionKind0WritesNothing) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CBlackBalancerZQ bb(&rig.context, 2);
  EXPECT_EQ(bb.CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(1)), 1);
  EXPECT_TRUE(rig.board.writes.empty());
  EXPECT_EQ(bb.CorrectCurrentRGBOffset(0, static_cast<tagE_BB_CORRECTION_MODE>(1)), 0);
  EXPECT_EQ(Pair(bb), Error(kCAM_WRONG_SYNCHRONIZED_MODE));
}

// Offsets must lie between 0 and 1023. A single bad channel refuses the whole triple without
// writing it.
TEST(BlackBalancer, OutOfRangeOffsetsAreRefusedAndKeepTheOldOnes) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CBlackBalancerZQ bb(&rig.context, 2);
  ASSERT_EQ(bb.SetRGBOffset(1, 1023, 5, 6), 1);
  const size_t writes = rig.board.writes.size();
  for (int16_t bad : {int16_t{-1}, int16_t{1024}, int16_t{32767}}) {
    EXPECT_EQ(bb.SetRGBOffset(1, 0, bad, 0), 0) << bad;
    EXPECT_EQ(Pair(bb), Error(kCAM_BB_INVALID_OFFSET));
  }
  EXPECT_EQ(rig.board.writes.size(), writes);
  int16_t r = 0, g = 0, b = 0;
  bb.GetRGBOffset(1, &r, &g, &b);
  EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({1023, 5, 6}));

  // When the board write fails, the call returns 0 and the hardware offsets keep their last
  // written values.
  rig.board.writeResults[E_PRMID_BB_OFFSET] = VREL_FAILED;
  EXPECT_EQ(bb.SetRGBOffset(1, 1, 2, 3), 0);
  bb.GetRGBHWOffset(&r, &g, &b);
  EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({1023, 5, 6}));
  EXPECT_EQ(bb.SetMode(1, static_cast<tagCAM_BB_MODE>(1)), 0);
  EXPECT_EQ(Pair(bb), Error(kCAM_BB_INVALID_MODE));
}

// While software black balance is on, the head is held at zero offsets. New offsets are stored and
// reported by GetRGBHWOffset but not written, and switching the mode off writes them.
TEST(BlackBalancer, SoftwareBlackBalanceHoldsTheHeadAtZero) {
  PartsRig<CCoordinatesConverterZQ40> rig;
  CBlackBalancerZQ bb(&rig.context, 2);
  ASSERT_EQ(bb.SetRGBOffset(1, 40, 50, 60), 1);
  ASSERT_EQ(bb.SetSWBBMode(1, nullptr, nullptr), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_BB_OFFSET), (std::vector<uint16_t>{0, 0, 0}));
  ASSERT_EQ(bb.SetRGBOffset(1, 7, 8, 9), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_BB_OFFSET), (std::vector<uint16_t>{0, 0, 0}));
  int16_t r = 0, g = 0, b = 0;
  bb.GetRGBHWOffset(&r, &g, &b);
  EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({7, 8, 9}));
  ASSERT_EQ(bb.SetSWBBMode(0, nullptr, nullptr), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_BB_OFFSET), (std::vector<uint16_t>{7, 8, 9}));
  // Switching on with a failing head write keeps the mode off.
  rig.board.writeResults[E_PRMID_BB_OFFSET] = VREL_FAILED;
  // The failed zero write leaves the mode off, so the next offset goes straight to the head.
  EXPECT_EQ(bb.SetSWBBMode(1, nullptr, nullptr), 0);
  rig.board.writeResults.clear();
  ASSERT_EQ(bb.SetRGBOffset(1, 3, 3, 3), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_BB_OFFSET), (std::vector<uint16_t>{3, 3, 3}));
}

TEST(BlackBalancer, SoftwareEvaluationThroughTheTables) {
  PartsRig<CCoordinatesConverterZQ40> rig;
  // Only the first byte, 10, enters the expected values. The bytes 99 never appear in them.
  rig.board.readWords[E_PRMID_BB_EVALUATION] = Bytes(10, 99, 99);
  std::vector<uint8_t> table8(3 * 256);
  // Only the first 256 entries are filled, with doubled values capped at 255, so table8[10] = 20.
  // The 16-bit table holds i + 1.
  for (int i = 0; i < 256; ++i) table8[i] = static_cast<uint8_t>(i * 2 > 255 ? 255 : i * 2);
  std::vector<int16_t> table16(4096);
  for (int i = 0; i < 4096; ++i) table16[i] = static_cast<int16_t>(i + 1);
  CBlackBalancerZQ bb(&rig.context, 2);
  ASSERT_EQ(bb.SetRGBOffset(1, 32, 0, 0), 1);
  ASSERT_EQ(bb.SetOBCorrection(64), 1);
  ASSERT_EQ(bb.SetSWBBMode(1, table8.data(), table16.data()), 1);
  tagCAM_AREA_AVE_EX average{};
  ASSERT_EQ(bb.AvePixels(1, &average), 1);
  // table8[10] - (64 >> 4) + (32 >> 4) = 20 - 4 + 2.
  EXPECT_EQ(average.red, 18);
  EXPECT_EQ(average.blue, 18);
  // With table 2, the first byte is read at index 160, ten times 16. The offsets are used
  // unshifted, which gives 161 − 64 + 32 = 129.
  bb.SelectLUT(2);
  ASSERT_EQ(bb.AvePixels(1, &average), 1);
  // table16[160] - 64 + 32.
  EXPECT_EQ(average.green, 161 - 64 + 32);
  EXPECT_EQ(bb.AvePixels(1, nullptr), 0);
}

// Each case sends two acceptances to a balancer whose count is 2, so the first process step runs
// the calibration.
TEST(BlackBalancer, CalibrationSetsOneOffsetFromTheLevelAndTheTarget) {
  const struct {
    const char* what;
    uint8_t r, g, b, target;
    int correction, binning;
    int expectResult;
    uint16_t offset;
  } cases[] = {
      {"largest level minus target", 20, 30, 25, 10, 0, 0, 1, 320},
      {"target above level gives 0", 5, 5, 5, 10, 0, 0, 1, 0},
      {"binning coefficient scales the level", 20, 20, 20, 10, 1, 1, 1, 480},
      {"out of range is a calibration error", 255, 255, 255, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ10> rig;
    rig.board.readWords[E_PRMID_BB_EVALUATION] = Bytes(c.r, c.g, c.b);
    rig.board.readWords[E_PRMID_BB_TARGET] = {c.target};
    CBlackBalancerZQ bb(&rig.context, 2);
    bb.SetRGBOffsetCorrection(static_cast<tagE_BB_CORRECTION>(c.correction));
    bb.SetLVBinningMode(static_cast<tagCAM_LV_BINNING_MODE>(c.binning));
    ASSERT_EQ(bb.CalibrateBalance(0), 1);
    bb.NotifyCalibrationRequestAcceptance();
    bb.NotifyCalibrationRequestAcceptance();
    int done = 0;
    EXPECT_EQ(bb.ExecCalibrationProcess(&done), c.expectResult) << c.what;
    EXPECT_EQ(done, 1);
    if (c.expectResult == 1) {
      // Written corrected by the coefficient; asked for as computed.
      const uint16_t written =
          static_cast<uint16_t>(c.offset / CBlackBalancerZQ::GetOffsetCorrectionCoef(c.correction, c.binning));
      EXPECT_EQ(rig.board.LastWords(E_PRMID_BB_OFFSET), (std::vector<uint16_t>{written, written, written})) << c.what;
    } else {
      EXPECT_EQ(Pair(bb), Error(kCAM_BB_CALIBRATE_ERROR)) << c.what;
    }
  }
}

// A negative left edge is refused. With no board, SetRegion returns 0, and GetRegion reports the
// default region, whose right edge is 679.
TEST(BlackBalancer, RegionNeedsABoardAndASensorArea) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CBlackBalancerZQ bb(&rig.context, 2);
  const tagCAM_RECTANGLE_EX region{0, 0, 99, 99};
  ASSERT_EQ(bb.SetRegion(1, &region), 1);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_BB_AREA).size(), 1u);
  const tagCAM_RECTANGLE_EX off{-5, 0, 99, 99};
  EXPECT_EQ(bb.SetRegion(1, &off), 0);
  EXPECT_EQ(Pair(bb), Error(kCAM_BB_INVALID_REGION));
  CBlackBalancerZQ boardless(&rig.boardless, 2);
  EXPECT_EQ(boardless.SetRegion(1, &region), 0);
  tagCAM_RECTANGLE_EX back{};
  boardless.GetRegion(1, &back);
  EXPECT_EQ(back.right, 679);
}

}  // namespace
}  // namespace zq::parts::test
