// The ZQ13 focus indicator and balancers: measurements and averages from the CIF3 footer record
// (no board needed), the areas written only when they changed, the 12-bit black offsets and the
// calibration that fails when the target lies above the level.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PartsRig.h"
#include "parts/BlackBalancer.h"
#include "parts/FocusIndicator.h"
#include "parts/WhiteBalancer.h"

namespace zq::parts::test {
namespace {

using Words = std::vector<uint16_t>;

// For each of the three parts a repeated identical region is written once, as left, top, width and
// height: 299 - 100 + 1 = 200 and 249 - 50 + 1 = 200.
TEST(Zq13Parts, ARegionSetTwiceIsWrittenOnceAndTheSecondRegionAlwaysWrites) {
  PartsRig<CCoordinatesConverterZQ13> rig;
  CAM_IMAGE_INFO_V2 record{};
  CFocusIndicatorZQ13 focus(&rig.context, &record);
  CWhiteBalancerZQ13 wb(&rig.context, &record, 1);
  CBlackBalancerZQ13 bb(&rig.context, &record, 1);
  const tagCAM_RECTANGLE_EX region{100, 50, 299, 249};
  const struct {
    const char* what;
    int32_t param;
    std::function<int(const tagCAM_RECTANGLE_EX*)> set;
    std::function<int(const tagCAM_RECTANGLE_EX*)> set2;
  } parts[] = {
      {"focus", E_PRMID_FOCUS_AREA, [&](auto* r) { return focus.SetRegion(1, r); },
       [&](auto* r) { return focus.SetRegion2(1, r); }},
      {"white", E_PRMID_WB_AREA, [&](auto* r) { return wb.SetRegion(1, r); },
       [&](auto* r) { return wb.SetRegion2(1, r); }},
      {"black", E_PRMID_BB_AREA, [&](auto* r) { return bb.SetRegion(1, r); },
       [&](auto* r) { return bb.SetRegion2(1, r); }},
  };
  for (const auto& part : parts) {
    ASSERT_EQ(part.set(&region), 1) << part.what;
    ASSERT_EQ(part.set(&region), 1) << part.what;
    ASSERT_EQ(rig.board.WritesTo(part.param).size(), 1u) << part.what;
    EXPECT_EQ(rig.board.LastWords(part.param), (Words{100, 50, 200, 200})) << part.what;
    // SetRegion2 writes again although the region equals the stored one.
    ASSERT_EQ(part.set2(&region), 1) << part.what;
    EXPECT_EQ(rig.board.WritesTo(part.param).size(), 2u) << part.what;
  }
  // A refused write is not remembered: the next identical region is written again.
  PartsRig<CCoordinatesConverterZQ13> failing;
  // The fake board answers writes to the white-balance area with a timeout, so SetRegion returns
  // 0.
  failing.board.writeResults[E_PRMID_WB_AREA] = VREL_TIMEOUT;
  CWhiteBalancerZQ13 wb2(&failing.context, &record, 1);
  EXPECT_EQ(wb2.SetRegion(1, &region), 0);
  failing.board.writeResults.clear();
  // The identical region is sent again instead of being skipped as unchanged, so the refused
  // region was not kept as the current one.
  EXPECT_EQ(wb2.SetRegion(1, &region), 1);
  EXPECT_EQ(failing.board.WritesTo(E_PRMID_WB_AREA).size(), 1u);
}

// Only the footer record is read, so a boardless context is enough. The white sums 1000, 2000,
// 2000 and 500 scale so that the green sum gives 255: 1000 gives 127.5, rounded to 128, and 500
// gives 63.75, rounded to 64.
TEST(Zq13Parts, AveragesComeFromTheRecordWithoutABoard) {
  PartsRig<CCoordinatesConverterZQ13> rig;
  CAM_IMAGE_INFO_V2 record{};
  record.wbSum[kCamPhaseRed] = 1000;
  record.wbSum[kCamPhaseGreenRed] = 2000;
  record.wbSum[kCamPhaseGreenBlue] = 2000;
  record.wbSum[kCamPhaseBlue] = 500;
  record.bbAverage[kCamPhaseRed] = 12;
  record.bbAverage[kCamPhaseGreenRed] = 9;
  record.bbAverage[kCamPhaseGreenBlue] = 14;
  record.bbAverage[kCamPhaseBlue] = 7;
  record.focusSum = 100000;
  record.focusW = 10;
  record.focusH = 10;
  record.expGain = 256;
  CWhiteBalancerZQ13 wb(&rig.boardless, &record, 1);
  CBlackBalancerZQ13 bb(&rig.boardless, &record, 1);
  CFocusIndicatorZQ13 focus(&rig.boardless, &record);
  tagCAM_AREA_AVE_EX average{};
  ASSERT_EQ(wb.AvePixels(1, &average), 1);
  EXPECT_EQ((Words{uint16_t(average.red), uint16_t(average.green), uint16_t(average.blue)}), (Words{128, 255, 64}));
  ASSERT_EQ(bb.AvePixels(1, &average), 1);
  // The black averages pass through: green reads 14 from the two green phases 9 and 14.
  EXPECT_EQ((Words{uint16_t(average.red), uint16_t(average.green), uint16_t(average.blue)}), (Words{12, 14, 7}));
  // Focus: (100000 / 100) x 256 >> 7 = 2000, >> 3 = 250.
  ASSERT_EQ(focus.AvePixels(1, &average), 1);
  EXPECT_EQ(average.red, 250);
  record.focusSum = 200000;
  ASSERT_EQ(focus.AvePixels(1, &average), 1);
  // 200000 gives 4000 >> 3 = 500, which is capped at 255.
  EXPECT_EQ(average.blue, 255);

  // Without a record: white gives zeros, black and focus refuse without an error.
  CWhiteBalancerZQ13 wbNone(&rig.boardless, nullptr, 1);
  CBlackBalancerZQ13 bbNone(&rig.boardless, nullptr, 1);
  CFocusIndicatorZQ13 focusNone(&rig.boardless, nullptr);
  // Pre-filled with 9 so that the zeros written by the white balancer show.
  average = {9, 9, 9};
  ASSERT_EQ(wbNone.AvePixels(1, &average), 1);
  EXPECT_EQ(average.green, 0);
  EXPECT_EQ(bbNone.AvePixels(1, &average), 0);
  EXPECT_EQ(focusNone.AvePixels(0, &average), 0);
  EXPECT_EQ(Pair(focusNone), (std::pair<int, int>{kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}));
}

// The value is 12345 / (10 x 10) = 123 by integer division; the gain of 1024 doesn't enter it.
TEST(Zq13Parts, FocusValueIsTheSumPerPixelWithoutTheGain) {
  PartsRig<CCoordinatesConverterZQ13> rig;
  CAM_IMAGE_INFO_V2 record{};
  record.focusSum = 12345;
  record.focusW = 10;
  record.focusH = 10;
  record.expGain = 1024;  // not used by the measurement
  CFocusIndicatorZQ13 focus(&rig.context, &record);
  // Start(1) comes before the calculation that the getter reports.
  focus.Start(1);
  ASSERT_EQ(focus.CalculateIndicatorValue(), 1);
  int32_t indicator = 0, maximum = 0;
  uint32_t value = 0, peak = 0;
  ASSERT_EQ(focus.GetIndicator32Value(1, &indicator, &maximum, &value, &peak), 1);
  EXPECT_EQ(value, 123u);
  EXPECT_EQ(indicator, 80);
  // An empty area measures 0 rather than dividing by it.
  record.focusW = 0;
  ASSERT_EQ(focus.CalculateIndicatorValue(), 1);
  ASSERT_EQ(focus.GetIndicator32Value(1, &indicator, &maximum, &value, &peak), 1);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(peak, 123u);
}

// Offsets 0 through 4095 are accepted; 4096 and -1 are refused with an invalid-offset error and no
// write. Accepting both 1023 and 1024 shows no limit at ten bits.
TEST(Zq13Parts, BlackOffsetsReach4095) {
  const struct {
    int16_t offset;
    int result;
  } cases[] = {{4095, 1}, {4096, 0}, {-1, 0}, {1023, 1}, {1024, 1}};
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ13> rig;
    CAM_IMAGE_INFO_V2 record{};
    CBlackBalancerZQ13 bb(&rig.context, &record, 1);
    EXPECT_EQ(bb.SetRGBOffset(1, c.offset, 0, 0), c.result) << c.offset;
    if (c.result == 1) {
      // The three words are the red, green and blue offsets as given.
      EXPECT_EQ(rig.board.LastWords(E_PRMID_BB_OFFSET), (Words{uint16_t(c.offset), 0, 0}));
    } else {
      EXPECT_EQ(Pair(bb), Error(kCAM_BB_INVALID_OFFSET));
      EXPECT_TRUE(rig.board.WritesTo(E_PRMID_BB_OFFSET).empty());
    }
  }
  PartsRig<CCoordinatesConverterZQ13> rig;
  // With no record the region still reads back as the whole 1600 x 1200 image.
  CBlackBalancerZQ13 bb(&rig.context, nullptr, 1);
  tagCAM_RECTANGLE_EX region{};
  ASSERT_EQ(bb.GetRegion(1, &region), 1);
  EXPECT_EQ((Words{uint16_t(region.left), uint16_t(region.top), uint16_t(region.right), uint16_t(region.bottom)}),
            (Words{0, 0, 1599, 1199}));
}

// The offset is (level - target) x 64: (20 - 10) x 64 = 640 for all three channels, and equal
// values give 0. Level 255 with target 0 would need 255 x 64 = 16320, which the case expects to
// fail as out of range.
TEST(Zq13Parts, BlackCalibrationInSixtyFourthsFailsWhenTheTargetExceedsTheLevel) {
  const struct {
    const char* what;
    uint32_t level;
    uint16_t target;
    int result;
    uint16_t offset;
  } cases[] = {
      {"level above target", 20, 10, 1, 640},
      {"equal", 10, 10, 1, 0},
      {"target above level", 5, 10, 0, 0},
      {"out of range", 255, 0, 0, 0},
  };
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ13> rig;
    CAM_IMAGE_INFO_V2 record{};
    // Every phase gets the same level, so all three offsets agree.
    for (uint32_t& v : record.bbAverage) v = c.level;
    // The fake board returns this word when the target parameter is read.
    rig.board.readWords[E_PRMID_BB_TARGET] = {c.target};
    CBlackBalancerZQ13 bb(&rig.context, &record, 1);
    // The calibration runs as request, acceptance, then the process step, which reads the target
    // and writes the offsets.
    ASSERT_EQ(bb.CalibrateBalance(0), 1);
    bb.NotifyCalibrationRequestAcceptance();
    int done = 0;
    EXPECT_EQ(bb.ExecCalibrationProcess(&done), c.result) << c.what;
    if (c.result == 1) {
      EXPECT_EQ(rig.board.LastWords(E_PRMID_BB_OFFSET), (Words{c.offset, c.offset, c.offset})) << c.what;
    } else {
      EXPECT_EQ(Pair(bb), Error(kCAM_BB_CALIBRATE_ERROR)) << c.what;
      EXPECT_TRUE(rig.board.WritesTo(E_PRMID_BB_OFFSET).empty()) << c.what;
    }
  }
}

TEST(Zq13Parts, WhiteCalibrationFromTheRecordSums) {
  PartsRig<CCoordinatesConverterZQ13> rig;
  CAM_IMAGE_INFO_V2 record{};
  // Sums beyond 32 bits, as the 64-bit footer sums may be.
  record.wbSum[kCamPhaseRed] = 1ull << 34;
  record.wbSum[kCamPhaseGreenRed] = 1ull << 35;
  record.wbSum[kCamPhaseGreenBlue] = 1ull << 35;
  record.wbSum[kCamPhaseBlue] = 1ull << 36;
  CWhiteBalancerZQ13 wb(&rig.context, &record, 1);
  ASSERT_EQ(wb.CalibrateBalance(0), 1);
  wb.NotifyCalibrationRequestAcceptance();
  int done = 0;
  ASSERT_EQ(wb.ExecCalibrationProcess(&done), 1);
  // Red's sum is half the green sums and blue's is twice them; green's gain is 0x100.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_WB_GAINS), (Words{0x200, 0x100, 0x040}));
  // Without a record the calibration fails without an error of its own.
  CWhiteBalancerZQ13 none(&rig.context, nullptr, 1);
  ASSERT_EQ(none.CalibrateBalance(0), 1);
  none.NotifyCalibrationRequestAcceptance();
  EXPECT_EQ(none.ExecCalibrationProcess(&done), 0);
}

}  // namespace
}  // namespace zq::parts::test
