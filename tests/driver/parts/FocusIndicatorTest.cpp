// The focus indicators: the relative indicator (base 80, re-basing, the 5-second hold on the
// process clock), the region that freezes the head-read models until live view starts again, and
// the ZQ12 values from the image information.
#include <gtest/gtest.h>

#include <vector>

#include "PartsRig.h"
#include "parts/FocusIndicator.h"
#include "platform/Clock.h"

namespace zq::parts::test {
namespace {

struct Readings {
  int32_t indicator = -1, maximum = -1, raw = -1, peak = -1;
};

Readings Read(CFocusIndicatorZQ& fi) {
  Readings r;
  EXPECT_EQ(fi.GetIndicatorValue(1, &r.indicator, &r.maximum, &r.raw, &r.peak), 1);
  return r;
}

// A frame whose largest byte of parameter 49 is raw.
void Frame(PartsRig<CCoordinatesConverterZQ10>& rig, CFocusIndicatorZQ& fi, uint8_t raw) {
  rig.board.readWords[E_PRMID_FOCUS_VALUE] = {static_cast<uint16_t>(raw / 2 | (raw << 8)),
                                              static_cast<uint16_t>(raw / 3)};
  ASSERT_EQ(fi.CalculateIndicatorValue(), 1);
}

TEST(FocusIndicator, RelativeIndicatorStartsAt80AndRebasesOutsideItsBand) {
  zq::platform::ManualClock clock;
  PartsRig<CCoordinatesConverterZQ10> rig;
  CFocusIndicatorZQ fi(&rig.context);
  ASSERT_EQ(fi.Start(1), 1);
  // 0 is at or below 20: the indicator shows the base value, and the base stays unset.
  Frame(rig, fi, 0);
  EXPECT_EQ(Read(fi).indicator, 80);
  Frame(rig, fi, 100);
  EXPECT_EQ(Read(fi).indicator, 80);
  Frame(rig, fi, 50);
  Readings r = Read(fi);
  EXPECT_EQ(r.indicator, 40);
  EXPECT_EQ(r.maximum, 80);
  EXPECT_EQ(r.raw, 50);
  EXPECT_EQ(r.peak, 100);
  // 130 / 100 x 80 = 104: re-based at once on the current raw value.
  Frame(rig, fi, 130);
  r = Read(fi);
  EXPECT_EQ(r.indicator, 80);
  EXPECT_EQ(r.maximum, 80);
  Frame(rig, fi, 130);
  EXPECT_EQ(Read(fi).indicator, 80);
  // 20 or less re-bases too.
  Frame(rig, fi, 32);
  EXPECT_EQ(Read(fi).indicator, 80);
  Frame(rig, fi, 16);
  EXPECT_EQ(Read(fi).indicator, 40);
}

TEST(FocusIndicator, ASteadyLowIndicatorRebasesAfterFiveSeconds) {
  zq::platform::ManualClock clock;
  PartsRig<CCoordinatesConverterZQ10> rig;
  CFocusIndicatorZQ fi(&rig.context);
  fi.Start(1);
  Frame(rig, fi, 200);  // base 200
  Frame(rig, fi, 100);  // 40: watching starts
  clock.Advance(4999);
  Frame(rig, fi, 110);  // 44, within 5 of 40
  EXPECT_EQ(Read(fi).indicator, 44);
  clock.Advance(1);
  Frame(rig, fi, 100);
  EXPECT_EQ(Read(fi).indicator, 80);

  // A jump of 6 restarts the five seconds.
  PartsRig<CCoordinatesConverterZQ10> rig2;
  CFocusIndicatorZQ fi2(&rig2.context);
  fi2.Start(1);
  Frame(rig2, fi2, 200);
  Frame(rig2, fi2, 100);  // 40
  clock.Advance(3000);
  Frame(rig2, fi2, 115);  // 46: outside the band
  clock.Advance(3000);
  Frame(rig2, fi2, 115);
  EXPECT_EQ(Read(fi2).indicator, 46);
  clock.Advance(2000);
  Frame(rig2, fi2, 115);
  EXPECT_EQ(Read(fi2).indicator, 80);
}

TEST(FocusIndicator, ARegionSetDuringLiveViewFreezesTheHeadReadModels) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CFocusIndicatorZQ fi(&rig.context);
  fi.Start(1);
  Frame(rig, fi, 100);
  const tagCAM_RECTANGLE_EX region{10, 10, 209, 209};
  ASSERT_EQ(fi.SetRegion(1, &region), 1);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_FOCUS_AREA).size(), 1u);
  EXPECT_EQ(Read(fi).maximum, 0);
  const int readsBefore = rig.board.ReadsOf(E_PRMID_FOCUS_VALUE);
  Frame(rig, fi, 50);
  EXPECT_EQ(rig.board.ReadsOf(E_PRMID_FOCUS_VALUE), readsBefore);
  EXPECT_EQ(Read(fi).indicator, 80);
  fi.CancelWaitingIndicatorCalculation();
  Frame(rig, fi, 50);
  EXPECT_EQ(Read(fi).indicator, 40);

  const tagCAM_RECTANGLE_EX off{0, 0, 5000, 10};
  EXPECT_EQ(fi.SetRegion(1, &off), 0);
  EXPECT_EQ(Pair(fi), Error(kCAM_FCS_INVALID_REGION));
  EXPECT_EQ(fi.GetIndicator32Value(1, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Pair(fi), Error(kCAM_NOT_SUPPORTED));
  EXPECT_EQ(fi.Reset(0), 0);
  EXPECT_EQ(Pair(fi), Error(kCAM_WRONG_SYNCHRONIZED_MODE));
}

TEST(FocusIndicator, ZQ12MeasuresFromTheImageInformationAndDoesNotFreeze) {
  PartsRig<CCoordinatesConverterZQ12> rig;
  CAM_IMAGE_INFO info{};
  info.focusSum = 1000;
  info.focusScale = 128;
  info.focusW = 10;
  info.focusH = 10;
  CFocusIndicatorZQ12 fi(&rig.context, &info);
  fi.Start(1);
  const tagCAM_RECTANGLE_EX region{10, 10, 209, 209};
  ASSERT_EQ(fi.SetRegion(1, &region), 1);
  ASSERT_EQ(fi.CalculateIndicatorValue(), 1);
  int32_t indicator = 0, maximum = 0;
  uint32_t value = 0, peak = 0;
  ASSERT_EQ(fi.GetIndicator32Value(1, &indicator, &maximum, &value, &peak), 1);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(Read(fi).raw, 1);
  EXPECT_EQ(indicator, 80);
  EXPECT_EQ(rig.board.ReadsOf(E_PRMID_FOCUS_VALUE), 0);

  tagCAM_AREA_AVE_EX average{};
  ASSERT_EQ(fi.AvePixels(1, &average), 1);
  EXPECT_EQ(average.red, 1);  // (10 x 128) >> 7 = 10, >> 3
  info.focusW = 0;
  ASSERT_EQ(fi.CalculateIndicatorValue(), 1);
  ASSERT_EQ(fi.AvePixels(1, &average), 1);
  EXPECT_EQ(average.green, 0);
}

}  // namespace
}  // namespace zq::parts::test
