// The parts of the ZQ20 sensor channels, each test a table over both sensors: every setting lands
// in its sensor's own head parameter (and never in the other sensor's), ISO codes (6400 only on
// the monochrome sensor), the monochrome sensor's refusals with not supported, its raw stills,
// fixed histogram coefficients and four-word switch array, and the starting values.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PartsRig.h"
#include "parts/AutoExposureState.h"
#include "parts/BlackBalancer.h"
#include "parts/ExposureControllerZQ20.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessorZQ20.h"
#include "parts/WhiteBalancer.h"

namespace zq::parts::test {
namespace {

using Words = std::vector<uint16_t>;

// Sensor indexes: they pick the row of kParams and the column of the per-sensor code tables below.
constexpr int32_t kColour = 0;
constexpr int32_t kMono = 1;

// The head parameters of each sensor's settings.
struct SensorParams {
  // The fields are filled by position, so their order must match the order of the initialisers in
  // kParams.
  int32_t shutter, iso, aeArea, aeAdjustment, gainedExposure, realExposureLimit, rotationCount, histArea, histCoef,
      isoGain;
  int32_t bbArea, bbTarget, bbOffset;
  int32_t focusArea;
  int32_t stillColor, obClamp, ipSwitch;
};
// Row 0 is the colour sensor, its parameter numbers given as plain numbers; row 1 holds the
// monochrome sensor's named parameters in the same field order.
constexpr SensorParams kParams[2] = {
    {27, 19, 21, 22, 28, 29, 30, 31, 32, 108, 41, 42, 44, 48, 83, 63, 70},
    {E_PRMID_MONO_SHUTTER, E_PRMID_MONO_ISO, E_PRMID_MONO_AE_AREA, E_PRMID_MONO_AE_ADJUSTMENT,
     E_PRMID_MONO_GAINED_EXPOSURE, E_PRMID_MONO_REAL_EXPOSURE_LIMIT, E_PRMID_MONO_ROTATION_COUNT,
     E_PRMID_MONO_AE_HIST_AREA, E_PRMID_MONO_AE_HIST_COEF, E_PRMID_MONO_ISO_GAIN, E_PRMID_MONO_BB_AREA,
     E_PRMID_MONO_BB_TARGET, E_PRMID_MONO_BB_OFFSET, E_PRMID_MONO_FOCUS_AREA, E_PRMID_MONO_STILL_COLOR,
     E_PRMID_MONO_OB_CLAMP, E_PRMID_MONO_IP_SWITCH},
};

// Collects one sensor's parameters into a set so that each board write can be checked against the
// other sensor's.
std::set<int32_t> AllOf(const SensorParams& p) {
  return {p.shutter,       p.iso,       p.aeArea,     p.aeAdjustment, p.gainedExposure, p.realExposureLimit,
          p.rotationCount, p.histArea,  p.histCoef,   p.isoGain,      p.bbArea,         p.bbTarget,
          p.bbOffset,      p.focusArea, p.stillColor, p.obClamp,      p.ipSwitch};
}

// Used only to label failures.
const char* Name(int32_t sensor) { return sensor == kMono ? "monochrome" : "colour"; }

// One channel's parts on a fake board, as a ZQ20 sensor channel builds them.
struct Channel {
  // The rig and the record are declared before the parts, so they are built first and the
  // addresses handed to each part's constructor point at live members; declaring them after the
  // parts would pass pointers to objects not yet constructed.
  explicit Channel(int32_t sensor)
      : ec(&rig.context, &record, sensor),
        focus(&rig.context, &record, sensor),
        wb(&rig.context, &record, 2, sensor),
        bb(&rig.context, &record, 2, sensor),
        ip(&rig.context, sensor) {}
  // Each channel has its own fake board, so writes and reads are counted per channel.
  PartsRig<CCoordinatesConverterZQ20> rig;
  CAM_IMAGE_INFO_V2 record{};
  CExposureControllerZQ20 ec;
  CFocusIndicatorZQ20 focus;
  CWhiteBalancerZQ20 wb;
  CBlackBalancerZQ20 bb;
  CImageProcesserZQ20 ip;
};

// The auto-exposure module state is reset before and after each test so that no test sees
// another's settings.
struct Zq20Parts : ::testing::Test {
  void SetUp() override { ResetAutoExposureModuleState(); }
  void TearDown() override { ResetAutoExposureModuleState(); }
};

// One pass for each sensor, with a fresh channel, sets every part and checks the words each write
// sends.
TEST_F(Zq20Parts, EverySettingGoesToItsSensorsOwnParameter) {
  const tagCAM_RECTANGLE_EX region{100, 50, 299, 249};
  for (int32_t sensor : {kColour, kMono}) {
    SCOPED_TRACE(Name(sensor));
    Channel c(sensor);
    const SensorParams& p = kParams[sensor];
    FakeBoard& board = c.rig.board;
    board.readWords[p.bbTarget] = {10};
    // A level of 20 against a target of 10 gives the calibration offset checked further down.
    c.record.bbAverage[kCamPhaseRed] = 20;

    ASSERT_EQ(c.ec.SetMode(1, static_cast<tagCAM_EXP_MODE>(0)), 1);
    tagCAM_RATIONAL time{1, 100};
    ASSERT_EQ(c.ec.SetManualShutterSpeed(1, &time), 1);
    // A shutter time of 1/100 is sent denominator first.
    EXPECT_EQ(board.LastWords(p.shutter), (Words{100, 1}));
    ASSERT_EQ(c.ec.SetIso(1, 400), 1);
    // ISO 400 is code 2, between 200 as 1 and 1600 as 4 in the ISO table of the next test.
    EXPECT_EQ(board.LastWords(p.iso), Words{2});
    ASSERT_EQ(c.ec.SetRegion(1, &region), 1);
    EXPECT_EQ(board.LastWords(p.aeArea), (Words{100, 50, 200, 200}));
    // One AE region sets both the AE area and the histogram area, each as left, top, width,
    // height.
    EXPECT_EQ(board.LastWords(p.histArea), (Words{100, 50, 200, 200}));
    ASSERT_EQ(c.ec.SetIsoGain(1, 5, 1), 1);
    EXPECT_EQ(board.LastWords(p.isoGain), (Words{5, 1}));
    ASSERT_EQ(c.ec.SetRotationCount(1, 3), 1);
    EXPECT_EQ(board.LastWords(p.rotationCount), Words{3});
    ASSERT_EQ(c.ec.SetHistCoef(1, 0.5, 0.25, 0.0), 1);
    // Coefficients are in units of 1/256: 0.5 gives 0x0080 and 0.25 gives 0x0040; the read-back of
    // 0x0100 gives 1.0.
    EXPECT_EQ(board.LastWords(p.histCoef), (Words{0x0080, 0x0040, 0}));
    ASSERT_EQ(c.ec.SetAdjustment(1, 3), 1);
    // Only that one write went to the adjustment parameter is checked, not its words.
    EXPECT_EQ(board.WritesTo(p.aeAdjustment).size(), 1u);
    ASSERT_EQ(c.ec.SetGainedExposureMode(1, static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(1)), 1);
    EXPECT_EQ(board.LastWords(p.gainedExposure), Words{1});
    tagCAM_RATIONAL limit{1, 10};
    ASSERT_EQ(c.ec.SetRealExposureLimit(1, &limit), 1);
    EXPECT_EQ(board.LastWords(p.realExposureLimit), (Words{10, 1}));
    board.readWords[p.histCoef] = {0x0100, 0, 0};
    double r = 0, g = 0, b = 0;
    ASSERT_EQ(c.ec.GetHistCoef(1, &r, &g, &b), 1);
    EXPECT_EQ(r, 1.0);

    ASSERT_EQ(c.bb.SetRGBOffset(1, 10, 20, 30), 1);
    EXPECT_EQ(board.LastWords(p.bbOffset), (Words{10, 20, 30}));
    ASSERT_EQ(c.bb.SetRegion(1, &region), 1);
    EXPECT_EQ(board.LastWords(p.bbArea), (Words{100, 50, 200, 200}));
    ASSERT_EQ(c.bb.CalibrateBalance(0), 1);
    c.bb.NotifyCalibrationRequestAcceptance();
    // Acceptance is notified twice, yet the target is read only once.
    c.bb.NotifyCalibrationRequestAcceptance();
    int done = 0;
    ASSERT_EQ(c.bb.ExecCalibrationProcess(&done), 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(board.ReadsOf(p.bbTarget), 1);
    EXPECT_EQ(board.LastWords(p.bbOffset), (Words{640, 640, 640}));  // (20 - 10) x 64

    ASSERT_EQ(c.focus.SetRegion(1, &region), 1);
    EXPECT_EQ(board.LastWords(p.focusArea), (Words{100, 50, 200, 200}));

    ASSERT_EQ(c.ip.SetSIABytesAChannel(1, 2), 1);
    // Two bytes a channel give the still colour value 6, as the two-byte rows of the
    // development-value table show.
    EXPECT_EQ(board.LastWords(p.stillColor), Words{6});
    int32_t clamp = 0;
    c.ip.GetOBClamp(1, &clamp);
    EXPECT_EQ(board.ReadsOf(p.obClamp), 1);
    ASSERT_EQ(c.ip.SetPixelDefectsMode(1, static_cast<tagCAM_IP_PIXEC_DEFECTS_MODE>(1)), 1);
    ASSERT_EQ(board.WritesTo(p.ipSwitch).size(), 1u);
    // The pixel-defects switch is word 1 of the switch parameter on both sensors, written alone
    // with the value 1.
    EXPECT_EQ(board.WritesTo(p.ipSwitch)[0].firstIndex, 1);
    EXPECT_EQ(board.LastWords(p.ipSwitch), Words{1});

    // Nothing reached a parameter of the other sensor.
    const std::set<int32_t> others = AllOf(kParams[1 - sensor]);
    // Every write of the pass is checked, so a single stray write to the other sensor's parameters
    // fails the test.
    for (const ParamWrite& w : board.writes) EXPECT_EQ(others.count(w.id), 0u) << "wrote " << w.id;
  }
}

// Codes rise with the ISO from 100 as 0; the colour sensor refuses 6400, and both sensors refuse
// 50 and 12800.
TEST_F(Zq20Parts, IsoCodesBySensor) {
  // The code of parameter 19 / 137, or -1 for an ISO the sensor refuses.
  const struct {
    int32_t iso;
    int32_t code[2];
  } cases[] = {
      {100, {0, 0}}, {200, {1, 1}}, {1600, {4, 4}}, {3200, {5, 5}}, {6400, {-1, 6}}, {50, {-1, -1}}, {12800, {-1, -1}},
  };
  for (int32_t sensor : {kColour, kMono}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(Name(sensor)) + " ISO " + std::to_string(c.iso));
      Channel ch(sensor);
      const int32_t param = kParams[sensor].iso;
      const int32_t code = c.code[sensor];
      EXPECT_EQ(ch.ec.SetIso(1, c.iso), code >= 0 ? 1 : 0);
      int32_t iso = 0;
      ASSERT_EQ(ch.ec.GetIso(1, &iso), 1);
      if (code >= 0) {
        EXPECT_EQ(ch.rig.board.LastWords(param), Words{static_cast<uint16_t>(code)});
        EXPECT_EQ(iso, c.iso);
      } else {
        EXPECT_EQ(Pair(ch.ec), Error(kCAM_EXP_INVALID_ISO));
        EXPECT_TRUE(ch.rig.board.WritesTo(param).empty());
        // After a refusal GetIso still gives the starting ISO of 200.
        EXPECT_EQ(iso, 200);
      }
      // The ISO is answered from what was stored, never read back.
      EXPECT_EQ(ch.rig.board.reads, 0);
    }
  }
}

// The fake board is set to answer 0, yet the getter returns the stored 1 and no read is counted.
TEST_F(Zq20Parts, GainedExposureModeIsAnsweredWithoutAHeadRead) {
  for (int32_t sensor : {kColour, kMono}) {
    SCOPED_TRACE(Name(sensor));
    Channel c(sensor);
    ASSERT_EQ(c.ec.SetGainedExposureMode(1, static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(1)), 1);
    c.rig.board.readWords[kParams[sensor].gainedExposure] = {0};
    tagCAM_EXP_GAINED_EXPOSURE_MODE gained{};
    ASSERT_EQ(c.ec.GetGainedExposureMode(1, &gained), 1);
    EXPECT_EQ(gained, 1);
    EXPECT_EQ(c.rig.board.reads, 0);
    // Call mode 0 and a null output fail with different errors.
    EXPECT_EQ(c.ec.GetGainedExposureMode(0, &gained), 0);
    EXPECT_EQ(Pair(c.ec), Error(kCAM_WRONG_SYNCHRONIZED_MODE));
    EXPECT_EQ(c.ec.GetGainedExposureMode(1, nullptr), 0);
    EXPECT_EQ(Pair(c.ec), Error(kCAM_API_INVALID_PARAM));
  }
}

// Both sensors start with every checked region at the full 1360 x 1024 image, ISO 200, a manual
// shutter denominator of 44000 and a shutter table 407 index steps wide; they differ in contrast
// mode (1 or 3) and colour mode (0 or 1).
TEST_F(Zq20Parts, StartingValuesBySensor) {
  const struct {
    int32_t sensor;
    int32_t contrast;
    int32_t color;
    // The automatic target value after the first mode change (mode 1, the row of the normal
    // modes), and after the contrast mode 0 the camera's default setup chooses.
    uint32_t target;
    uint32_t targetContrast0;
  } cases[] = {{kColour, 1, 0, 84, 87}, {kMono, 3, 1, 160, 87}};
  // Corners are inclusive: 1360 columns by 1024 lines.
  const tagCAM_RECTANGLE_EX whole{0, 0, 1359, 1023};
  auto same = [](const tagCAM_RECTANGLE_EX& a, const tagCAM_RECTANGLE_EX& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.sensor));
    Channel ch(c.sensor);
    EXPECT_EQ(ch.ec.Sensor(), c.sensor);
    EXPECT_EQ(ch.ec.ContrastMode(), c.contrast);
    EXPECT_EQ(ch.ec.ColorMode(), c.color);
    EXPECT_EQ(ch.ec.AutoTargetMode(), 1);
    EXPECT_EQ(ch.ec.AeParameter(kAeBlockSize), 32);
    EXPECT_EQ(ch.ec.EffectiveTargetValue(), 150u);
    EXPECT_EQ(ch.ec.ShutterTable().GetMaxIndex() - ch.ec.ShutterTable().GetMinIndex(), 407);
    EXPECT_EQ(ch.ec.ManualShutterSpeed().denominator, 44000u);
    int32_t iso = 0;
    ASSERT_EQ(ch.ec.GetIso(1, &iso), 1);
    EXPECT_EQ(iso, 200);
    tagCAM_RECTANGLE_EX region{};
    ASSERT_EQ(ch.ec.GetRegion(1, &region), 1);
    EXPECT_TRUE(same(region, whole));
    ASSERT_EQ(ch.bb.GetRegion(1, &region), 1);
    EXPECT_TRUE(same(region, whole));
    ASSERT_EQ(ch.focus.GetRegion(1, &region), 1);
    EXPECT_TRUE(same(region, whole));
    // GetRegion2 is used here because the monochrome white balancer refuses GetRegion; GetRegion
    // is checked on the colour channel after the loop.
    ASSERT_EQ(ch.wb.GetRegion2(1, &region), 1);
    EXPECT_TRUE(same(region, whole));
    EXPECT_EQ(ch.ip.Sensor(), c.sensor);
    EXPECT_EQ(ch.ip.NewAsymmetryFlag(), 0);

    // The starting contrast and colour modes feed the automatic target value.
    ASSERT_EQ(ch.ec.SetMode(1, static_cast<tagCAM_EXP_MODE>(1)), 1);
    EXPECT_EQ(ch.ec.AeParameter(kAeBlockSize), 32);  // the family's parameters, not ZQ13's 75
    uint32_t target = 0;
    ASSERT_EQ(ch.ec.GetTargetValue(1, &target), 1);
    EXPECT_EQ(target, c.target);
    // After contrast mode 0 both sensors give 87.
    ASSERT_EQ(ch.ec.SetContrastMode(static_cast<tagCAM_IP_CONTRAST_MODE>(0)), 1);
    ASSERT_EQ(ch.ec.GetTargetValue(1, &target), 1);
    EXPECT_EQ(target, c.targetContrast0);
  }
  // The colour sensor's anti-halation defaults: level 20, saturation 64, strength 20.
  Channel colour(kColour);
  tagCAM_IP_ANTI_HALATION_MODE on{};
  int32_t level = 0, saturation = 0, strength = 0;
  ASSERT_EQ(colour.ip.GetAntiHalationMode(1, &on, &level, &saturation, &strength), 1);
  EXPECT_EQ((std::vector<int32_t>{on, level, saturation, strength}), (std::vector<int32_t>{0, 20, 64, 20}));
  tagCAM_RECTANGLE_EX region{};
  ASSERT_EQ(colour.wb.GetRegion(1, &region), 1);
  EXPECT_TRUE(same(region, whole));
}

// Each listed call on the monochrome sensor fails with not supported, whatever its call mode,
// while the colour sensor answers it with success and no error.
TEST_F(Zq20Parts, MonochromeWhiteBalanceIsNotSupported) {
  const tagCAM_RECTANGLE_EX region{0, 0, 99, 99};
  const struct {
    const char* what;
    std::function<int(CWhiteBalancerZQ20&, int mode)> call;
  } ops[] = {
      {"CalibrateBalance", [](auto& wb, int) { return wb.CalibrateBalance(0); }},
      {"SetMode", [](auto& wb, int m) { return wb.SetMode(m, static_cast<tagCAM_WB_MODE>(2)); }},
      {"GetMode",
       [](auto& wb, int m) {
         tagCAM_WB_MODE v{};
         return wb.GetMode(m, &v);
       }},
      {"SetRegion", [&](auto& wb, int m) { return wb.SetRegion(m, &region); }},
      {"GetRegion",
       [](auto& wb, int m) {
         tagCAM_RECTANGLE_EX r{};
         return wb.GetRegion(m, &r);
       }},
      {"SetRGBGain", [](auto& wb, int m) { return wb.SetRGBGain(m, 1.0, 1.0, 1.0); }},
      {"GetRGBGain",
       [](auto& wb, int m) {
         double r, g, b;
         return wb.GetRGBGain(m, &r, &g, &b);
       }},
      {"AvePixels",
       [](auto& wb, int m) {
         tagCAM_AREA_AVE_EX a{};
         return wb.AvePixels(m, &a);
       }},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.what);
    // Refused before any other check, the call mode included; nothing reaches the head.
    Channel mono(kMono);
    // Mode 0 would otherwise be refused as the wrong call mode; getting not supported shows the
    // sensor check comes first.
    EXPECT_EQ(op.call(mono.wb, 0), 0);
    EXPECT_EQ(Pair(mono.wb), Error(kCAM_NOT_SUPPORTED));
    EXPECT_EQ(op.call(mono.wb, 1), 0);
    // The refused CalibrateBalance leaves no calibration in progress.
    EXPECT_FALSE(mono.wb.IsCalibrating());
    EXPECT_TRUE(mono.rig.board.writes.empty());
    // The colour sensor's white balancer answers as ZQ13's.
    Channel colour(kColour);
    EXPECT_EQ(op.call(colour.wb, 1), 1);
    EXPECT_EQ(Pair(colour.wb), (std::pair<int, int>{kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}));
  }
  // The re-application after an orientation change and the live-view steps stay ZQ13's.
  Channel mono(kMono);
  // SetRegion2 is not refused and writes the same white-balance area parameter ZQ13 uses, not a
  // monochrome one.
  EXPECT_EQ(mono.wb.SetRegion2(1, &region), 1);
  EXPECT_EQ(mono.rig.board.WritesTo(E_PRMID_WB_AREA).size(), 1u);
  int done = 7;
  // done is pre-set to 7 so that its reset to 0 shows.
  EXPECT_EQ(mono.wb.ExecCalibrationProcess(&done), 1);
  EXPECT_EQ(done, 0);
}

// Each call in the table is refused on the monochrome sensor with not supported, and none of them
// writes or reads the head.
TEST_F(Zq20Parts, MonochromeImageProcessingSettingsAreNotSupported) {
  tagCAM_IP_LEVEL_ADJUST_EX level{0, 0, 4095, 1.0, 0, 1023};
  // One 4096-entry plane serves as all four LUT planes.
  int16_t plane[4096] = {};
  int16_t* planes[4] = {plane, plane, plane, plane};
  tagCAM_EST_DECIMAL matrix[3][4] = {};
  tagCAM_EST_DECIMAL key[6][2] = {};
  const struct {
    const char* what;
    std::function<int(CImageProcesserZQ20&)> call;
  } ops[] = {
      {"SetSharpness", [](auto& ip) { return ip.SetSharpness(1, static_cast<tagCAM_IP_SHARPNESS>(1)); }},
      {"GetSharpness",
       [](auto& ip) {
         tagCAM_IP_SHARPNESS v{};
         return ip.GetSharpness(1, &v);
       }},
      {"SetLuminanceLevel", [&](auto& ip) { return ip.SetLuminanceLevel(1, &level); }},
      {"GetLuminanceLevel",
       [](auto& ip) {
         tagCAM_IP_LEVEL_ADJUST_EX v{};
         return ip.GetLuminanceLevel(1, &v);
       }},
      {"SetContrastMode", [](auto& ip) { return ip.SetContrastMode(1, static_cast<tagCAM_IP_CONTRAST_MODE>(2)); }},
      {"GetContrastMode",
       [](auto& ip) {
         tagCAM_IP_CONTRAST_MODE v{};
         return ip.GetContrastMode(1, &v);
       }},
      {"SetLut", [&](auto& ip) { return ip.SetLut(1, planes); }},
      {"GetLut", [&](auto& ip) { return ip.GetLut(1, planes); }},
      {"Set3x4Matrix", [&](auto& ip) { return ip.Set3x4Matrix(1, matrix); }},
      {"Get3x4Matrix", [&](auto& ip) { return ip.Get3x4Matrix(1, matrix); }},
      {"SetChromaKeyMatrix", [&](auto& ip) { return ip.SetChromaKeyMatrix(1, key); }},
      {"GetChromaKeyMatrix", [&](auto& ip) { return ip.GetChromaKeyMatrix(1, key); }},
      {"SetColorSpace", [](auto& ip) { return ip.SetColorSpace(static_cast<tagCAM_IP_COLOR_SPACE_MODE>(1)); }},
      {"GetColorSpace",
       [](auto& ip) {
         tagCAM_IP_COLOR_SPACE_MODE v{};
         return ip.GetColorSpace(&v);
       }},
      {"SetAntiHalationMode",
       [](auto& ip) { return ip.SetAntiHalationMode(1, static_cast<tagCAM_IP_ANTI_HALATION_MODE>(0), -1, -1, -1); }},
      {"GetAntiHalationMode",
       [](auto& ip) {
         tagCAM_IP_ANTI_HALATION_MODE on{};
         return ip.GetAntiHalationMode(1, &on, nullptr, nullptr, nullptr);
       }},
      {"SetDevNoiseReductionMode",
       [](auto& ip) { return ip.SetDevNoiseReductionMode(1, static_cast<tagCAM_IP_DEV_NR_MODE>(1)); }},
      {"GetDevNoiseReductionMode",
       [](auto& ip) {
         tagCAM_IP_DEV_NR_MODE v{};
         return ip.GetDevNoiseReductionMode(1, &v);
       }},
      {"Set8ColorAdjustmentMode",
       [](auto& ip) {
         return ip.Set8ColorAdjustmentMode(1, static_cast<tagCAM_IP_8COLOR_ADJUSTMENT_MODE>(1), 0, 0, 0, 0);
       }},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.what);
    Channel mono(kMono);
    EXPECT_EQ(op.call(mono.ip), 0);
    EXPECT_EQ(Pair(mono.ip), Error(kCAM_NOT_SUPPORTED));
    EXPECT_TRUE(mono.rig.board.writes.empty());
    EXPECT_EQ(mono.rig.board.reads, 0);
    Channel colour(kColour);
    // The colour call's result isn't checked; it may fail for reasons of its own, but never as not
    // supported.
    op.call(colour.ip);
    EXPECT_NE(colour.ip.LastErrorCode(), kCAM_NOT_SUPPORTED);
  }
  // The monochrome sensor reads no default LUT: TRUE at once, the warning pair untouched.
  Channel mono(kMono);
  // Returns 1 without reading anything and leaves no warning code.
  EXPECT_EQ(mono.ip.ReadDefaultLUTFile(1), 1);
  EXPECT_EQ(Pair(mono.ip), (std::pair<int, int>{kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}));
  // Entry 1000 of the base table holds 1000 although no file was read.
  EXPECT_EQ(mono.ip.BaseEntry14(0, 1000), 1000);
}

// Colour sensor: 0 for one byte, shift 0 and type 0 whatever the colour; 6 when two bytes, a shift
// or type 1 is asked for; 7 for types 7 and 8. The monochrome sensor never gives 0.
TEST_F(Zq20Parts, StillColourDevelopmentValue) {
  // (colour, bytes, shift mode, sensor image type) -> the value of parameter 83 / 161 by sensor.
  const struct {
    int32_t color, bytes, shift, type;
    uint16_t value[2];
  } cases[] = {
      {0, 1, 0, 0, {0, 6}}, {1, 1, 0, 0, {0, 6}}, {5, 1, 0, 0, {0, 6}}, {1, 2, 0, 0, {6, 6}},
      {1, 1, 3, 0, {6, 6}}, {1, 1, 0, 1, {6, 6}}, {1, 1, 0, 7, {7, 7}}, {1, 2, 0, 8, {7, 7}},
  };
  for (int32_t sensor : {kColour, kMono}) {
    Channel c(sensor);
    for (const auto& k : cases) {
      EXPECT_EQ(c.ip.GetSIAColorDevelopValue(k.color, k.bytes, k.shift, k.type), k.value[sensor])
          << Name(sensor) << " " << k.color << "/" << k.bytes << "/" << k.shift << "/" << k.type;
    }
  }
  // Shift modes: the monochrome sensor takes only 0 (2 otherwise, nothing written).
  const struct {
    int32_t shift;
    int result[2];
  } shifts[] = {{0, {1, 1}}, {2, {1, 0}}, {4, {1, 0}}, {5, {0, 0}}};
  for (int32_t sensor : {kColour, kMono}) {
    for (const auto& s : shifts) {
      SCOPED_TRACE(std::string(Name(sensor)) + " shift " + std::to_string(s.shift));
      Channel c(sensor);
      const int32_t param = kParams[sensor].stillColor;
      // The colour sensor takes shifts 0, 2 and 4 and refuses 5 with an image-size error; the
      // monochrome sensor takes only 0 and refuses the others as invalid parameters.
      EXPECT_EQ(c.ip.SetSIAShiftMode(1, s.shift), s.result[sensor]);
      if (s.result[sensor] == 1) {
        // The written value is 6 for any non-zero shift and always on the monochrome sensor, and 0
        // for shift 0 on the colour one.
        EXPECT_EQ(c.rig.board.LastWords(param), Words{static_cast<uint16_t>(s.shift != 0 || sensor == kMono ? 6 : 0)});
        EXPECT_EQ(c.ip.StillShiftMode(), s.shift);
      } else {
        EXPECT_TRUE(c.rig.board.writes.empty());
        EXPECT_EQ(Pair(c.ip),
                  Error(sensor == kMono ? kCAM_API_INVALID_PARAM : kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE));
        // A refusal leaves the stored shift at its starting 0.
        EXPECT_EQ(c.ip.StillShiftMode(), 0);
      }
    }
  }
  Channel mono(kMono);
  // Call mode 0 is refused with its own error even with the valid shift 0.
  EXPECT_EQ(mono.ip.SetSIAShiftMode(0, 0), 0);
  EXPECT_EQ(Pair(mono.ip), Error(kCAM_WRONG_SYNCHRONIZED_MODE));
}

// Switches 0, 1, 4 and 5 map to words 0 to 3 of the monochrome parameter; every other index fails
// both ways with no write.
TEST_F(Zq20Parts, MonochromeSwitchArrayHoldsFourSwitches) {
  // Switch index -> word of the monochrome array (-1: the sensor lacks it).
  const int32_t words[14] = {0, 1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int32_t index = 0; index < 14; ++index) {
    SCOPED_TRACE(index);
    Channel mono(kMono);
    // Distinct words make the getter's result show which word it read: 10 + word.
    mono.rig.board.readWords[E_PRMID_MONO_IP_SWITCH] = {10, 11, 12, 13};
    uint16_t value = 0;
    if (words[index] < 0) {
      EXPECT_EQ(mono.ip.SetIPSwitch(index, 1), 0);
      EXPECT_TRUE(mono.rig.board.writes.empty());
      EXPECT_EQ(mono.ip.GetIPSwitch(index, &value), 0);
      continue;
    }
    ASSERT_EQ(mono.ip.SetIPSwitch(index, 1), 1);
    ASSERT_EQ(mono.rig.board.writes.size(), 1u);
    EXPECT_EQ(mono.rig.board.writes[0].id, E_PRMID_MONO_IP_SWITCH);
    // Only the switch's own word is written, at its place in the array.
    EXPECT_EQ(mono.rig.board.writes[0].firstIndex, words[index]);
    ASSERT_EQ(mono.ip.GetIPSwitch(index, &value), 1);
    EXPECT_EQ(value, 10 + words[index]);
  }
  // The colour sensor keeps the 14 switches of parameter 70.
  Channel colour(kColour);
  // On the colour sensor the index is the word, so switch 12 writes word 12.
  ASSERT_EQ(colour.ip.SetIPSwitch(12, 1), 1);
  EXPECT_EQ(colour.rig.board.writes[0].id, E_PRMID_IP_SWITCH);
  EXPECT_EQ(colour.rig.board.writes[0].firstIndex, 12);
  // A sensor index that is neither: no switch at all.
  PartsRig<CCoordinatesConverterZQ20> rig;
  // Sensor index 2 is neither colour nor monochrome, and SetIPSwitch refuses it without a write.
  CImageProcesserZQ20 odd(&rig.context, 2);
  EXPECT_EQ(odd.SetIPSwitch(1, 1), 0);
  EXPECT_TRUE(rig.board.writes.empty());
  // Pixel defects read back through word 1 of the monochrome array.
  Channel mono(kMono);
  // Only word 1 is non-zero, so the pixel-defects mode of 1 can only come from that word.
  mono.rig.board.readWords[E_PRMID_MONO_IP_SWITCH] = {0, 1, 0, 0};
  tagCAM_IP_PIXEC_DEFECTS_MODE pd{};
  ASSERT_EQ(mono.ip.GetPixelDefectsMode(1, &pd), 1);
  EXPECT_EQ(pd, 1);
}

TEST_F(Zq20Parts, HistogramCoefficientsBySensor) {
  // SFL2 mode 0 chooses the coefficients: luminance on the colour sensor, (1, 0, 0) on the
  // monochrome one; so does every other update on the monochrome sensor.
  const Words expected[2] = {{77, 150, 29}, {0x0100, 0, 0}};
  for (int32_t sensor : {kColour, kMono}) {
    SCOPED_TRACE(Name(sensor));
    Channel c(sensor);
    const int32_t param = kParams[sensor].histCoef;
    ASSERT_EQ(c.ec.SetSFL2Param(1, static_cast<tagCAM_AE_SFL2_MODE>(0), 0.001, 0.001), 1);
    EXPECT_EQ(c.rig.board.LastWords(param), expected[sensor]);
    ASSERT_EQ(c.ec.SetSFL2Param(1, static_cast<tagCAM_AE_SFL2_MODE>(2), 0.001, 0.001), 1);
    // After SFL2 mode 2 a mode change writes zeros on the colour sensor but the fixed (1, 0, 0)
    // again on the monochrome one.
    ASSERT_EQ(c.ec.SetMode(1, static_cast<tagCAM_EXP_MODE>(9)), 1);
    EXPECT_EQ(c.rig.board.LastWords(param), sensor == kMono ? expected[kMono] : (Words{0, 0, 0}));
  }
  // Without a board the monochrome update fails as SetHistCoef does, with no error of its own.
  PartsRig<CCoordinatesConverterZQ20> rig;
  // A null record and a boardless context: the update returns 0 and records no error.
  CExposureControllerZQ20 boardless(&rig.boardless, nullptr, kMono);
  EXPECT_EQ(boardless.SetSFL2Param(1, static_cast<tagCAM_AE_SFL2_MODE>(0), 0.001, 0.001), 0);
  EXPECT_EQ(Pair(boardless), (std::pair<int, int>{kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}));
}

}  // namespace
}  // namespace zq::parts::test
