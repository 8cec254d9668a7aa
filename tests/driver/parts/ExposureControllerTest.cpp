// The exposure controllers' operations: defaults, the mode / lock / state rules, target and
// adjustment, shutter speeds, region, ISO and gain, the adjustment modes, and the model
// features (ZQ40 sensitivity and limits, ZQ11 weights, ZQ12 footer averages).
#include "parts/ExposureControllerModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PartsRig.h"
#include "parts/AutoExposureState.h"
#include "testsupport/TempDir.h"

namespace zq::parts::test {
namespace {

auto Mode(int v) { return static_cast<tagCAM_EXP_MODE>(v); }
auto Lock(int v) { return static_cast<tagCAM_AE_LOCK_STATE>(v); }
auto AdjustmentMode(int v) { return static_cast<tagE_EXP_ADJUSTMENT_MODE>(v); }
// Rationals print as numerator/denominator, so "1/44000" is the shortest exposure time the tests
// use.
std::string Str(const tagCAM_RATIONAL& r) { return std::to_string(r.numerator) + "/" + std::to_string(r.denominator); }
std::string Str(const tagCAM_RECTANGLE_EX& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}
using Words = std::vector<uint16_t>;

// The EXPECT reports a failed get, but the zero-filled mode is returned anyway so the caller's
// check still runs.
int ModeOf(CExposureControllerZQ& c) {
  tagCAM_EXP_MODE mode{};
  EXPECT_EQ(c.GetMode(1, &mode), 1);
  return mode;
}

// Runs frames until the normal step has judged the status once (the board answers the averages).
void JudgeOnce(CExposureControllerZQ& c, FakeBoard& board, uint8_t level) {
  // The first word carries the level in both bytes and the second word carries it alone. For
  // example, level 20 gives 0x1414 and 20. Five frames are assumed to be enough for one judgement.
  board.readWords[E_PRMID_AE_AVERAGES] = {static_cast<uint16_t>(level | (level << 8)), level};
  for (int i = 0; i < 5; ++i) c.ExecAeControl(nullptr, nullptr, 680, 512, 32, nullptr, nullptr);
}

// Every model is built on the boardless context, and ZQ12 also gets a frame record. All models
// must start in mode 1, unlocked (lock value 1), at target 163 with status 3, and with the shown
// one-time conditions, times, ISO 200, state 2 and no error.
TEST(ExposureController, DefaultsOfEveryModel) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CAM_IMAGE_INFO record{};
  const std::vector<std::function<std::unique_ptr<CExposureControllerZQ>()>> makers = {
      [&] { return std::make_unique<CExposureControllerZQ40>(&rig.boardless); },
      [&] { return std::make_unique<CExposureControllerZQ10>(&rig.boardless); },
      [&] { return std::make_unique<CExposureControllerZQ11>(&rig.boardless); },
      [&] { return std::make_unique<CExposureControllerZQ12>(&rig.boardless, &record); },
  };
  for (const auto& make : makers) {
    auto c = make();
    tagCAM_AE_LOCK_STATE lock{};
    uint32_t target = 0;
    tagCAM_AE_STATUS status{};
    int32_t adjustment = -1;
    int32_t count = 0;
    int32_t timeout = 0;
    tagCAM_RATIONAL ae{};
    int32_t iso = 0;
    EXPECT_EQ(ModeOf(*c), 1);
    ASSERT_EQ(c->GetLock(1, &lock), 1);
    EXPECT_EQ(lock, 1);
    ASSERT_EQ(c->GetTargetValue(1, &target), 1);
    EXPECT_EQ(target, 163u);
    EXPECT_EQ(c->EffectiveTargetValue(), 163u);
    ASSERT_EQ(c->GetExposedStatus(1, &status), 1);
    EXPECT_EQ(status, 3);
    ASSERT_EQ(c->GetAdjustment(1, &adjustment), 1);
    EXPECT_EQ(adjustment, 0);
    ASSERT_EQ(c->GetOneTimeAEConditions(1, &count, &timeout), 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(timeout, 10000);
    ASSERT_EQ(c->GetAeShutterSpeed(1, &ae), 1);
    EXPECT_EQ(Str(ae), "1/44000");
    EXPECT_EQ(Str(c->ManualShutterSpeed()), "1/44000");
    ASSERT_EQ(c->GetIso(1, &iso), 1);
    EXPECT_EQ(iso, 200);
    EXPECT_EQ(c->ExposureState(), 2);
    EXPECT_EQ(Pair(*c), Error(kCAM_NO_ERROR));
  }
}

TEST(ExposureController, FunctionEnableTable) {
  // Per function id: allowed in the fixed, one-time, continuous and locked states.
  const std::vector<std::pair<int, const char*>> special = {{0, "0000"},  {6, "1110"},  {8, "0011"},  {9, "0111"},
                                                            {12, "0111"}, {13, "0111"}, {14, "0111"}, {15, "1100"},
                                                            {16, "1100"}, {17, "1011"}, {19, "0100"}};
  // Each id from 0 to 38 inclusive defaults to "1111", meaning allowed in all four states, unless
  // the special list overrides it.
  for (int id = 0; id <= 38; ++id) {
    std::string expected = "1111";
    for (const auto& s : special) {
      if (s.first == id) expected = s.second;
    }
    std::string actual;
    for (int state = 0; state < 4; ++state) actual += std::to_string(ExposureFuncEnable(id, state));
    EXPECT_EQ(actual, expected) << "function " << id;
  }
  // An id of 39 or -1, or a state of 4, is outside the table and gives 0.
  EXPECT_EQ(ExposureFuncEnable(39, 2), 0);
  EXPECT_EQ(ExposureFuncEnable(-1, 2), 0);
  EXPECT_EQ(ExposureFuncEnable(1, 4), 0);
}

TEST(ExposureController, ModeLockAndStateRules) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);

  // Per the checks below, state 0 is manual, 1 a one-time AE, 2 continuous and 3 locked.
  ASSERT_EQ(c.SetMode(1, Mode(0)), 1);
  EXPECT_EQ(c.ExposureState(), 0);
  EXPECT_EQ(c.SetLock(1, Lock(0)), 0);  // no lock in manual mode
  EXPECT_EQ(Pair(c), Error(kCAM_API_CALLED_IN_INVALID_STATE));

  ASSERT_EQ(c.SetMode(1, Mode(1)), 1);
  ASSERT_EQ(c.SetLock(1, Lock(0)), 1);
  EXPECT_EQ(c.ExposureState(), 3);
  EXPECT_EQ(c.SetMode(1, Mode(2)), 0);  // not while locked
  EXPECT_EQ(Pair(c), Error(kCAM_API_CALLED_IN_INVALID_STATE));
  // Lock value 2 is neither locked (0) nor unlocked (1), so it is refused.
  EXPECT_EQ(c.SetLock(1, Lock(2)), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_AE_INVALID_LOCK_STATE));
  ASSERT_EQ(c.SetLock(1, Lock(1)), 1);
  EXPECT_EQ(c.ExposureState(), 2);
  ASSERT_EQ(c.SetMode(1, Mode(2)), 1);

  const struct {
    int callMode, mode, error;
  } refused[] = {
      {1, 7, kCAM_WRONG_SYNCHRONIZED_MODE},  // a one-time AE starts asynchronously
      {0, 1, kCAM_WRONG_SYNCHRONIZED_MODE},  // a continuous one synchronously
      {1, 3, kCAM_AE_NO_EVAL_FUNC},          // custom AE without an evaluate function
      {1, 9, kCAM_EXP_INVALID_MODE},         // SFL2 modes are not on this head
      {1, 13, kCAM_EXP_INVALID_MODE},       {1, -1, kCAM_EXP_INVALID_MODE},
  };
  // Each refusal sets its own error, and the mode must stay at continuous mode 2.
  for (const auto& r : refused) {
    EXPECT_EQ(c.SetMode(r.callMode, Mode(r.mode)), 0) << r.mode;
    EXPECT_EQ(Pair(c), Error(r.error)) << r.mode;
    EXPECT_EQ(ModeOf(c), 2) << r.mode;
  }

  // Call mode 0 starts the one-time AE asynchronously and moves the state to 1.
  ASSERT_EQ(c.SetMode(0, Mode(7)), 1);
  EXPECT_EQ(c.ExposureState(), 1);
  ASSERT_EQ(c.StopOneTime(1), 1);
  EXPECT_EQ(ModeOf(c), 7);  // stopping keeps the one-time mode
  ASSERT_EQ(c.StopExposure(), 1);
  EXPECT_EQ(ModeOf(c), 0);  // stopping live view ends it in manual mode
  EXPECT_EQ(c.StopOneTime(1), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_API_CALLED_IN_INVALID_STATE));
}

// Targets run from 0 to 255 and adjustments from -6 to 6. A negative adjustment scales the target
// down: 200 at -6 gives 50, 163 at -3 gives 81, and 163 at -1 gives 163 * 64 / 80 = 130.
TEST(ExposureController, TargetAndAdjustment) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  ASSERT_EQ(c.SetTargetValue(1, 255), 1);
  EXPECT_EQ(c.SetTargetValue(1, 256), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_AE_INVALID_TARGET_VALUE));
  uint32_t target = 0;
  c.GetTargetValue(1, &target);
  EXPECT_EQ(target, 255u);

  // Negative adjustments lower the effective target; the head gets 0.
  ASSERT_EQ(c.SetAdjustment(1, -6), 1);
  // The effective target is recomputed when the target changes after the adjustment, not only when
  // the adjustment changes.
  ASSERT_EQ(c.SetTargetValue(1, 200), 1);
  EXPECT_EQ(c.EffectiveTargetValue(), 50u);
  ASSERT_EQ(c.SetTargetValue(1, 163), 1);
  ASSERT_EQ(c.SetAdjustment(1, -3), 1);
  EXPECT_EQ(c.EffectiveTargetValue(), 81u);
  // Both negative adjustments put 0 on the head, and the second one sends nothing because the word
  // is unchanged.
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_AE_ADJUSTMENT).size(), 1u);  // 0 sent once
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_ADJUSTMENT), Words{0});

  // Positive ones go to the head, each word once.
  ASSERT_EQ(c.SetAdjustment(1, 2), 1);
  // Setting 2 twice gives one more write, for two in total. A positive adjustment leaves the
  // effective target at the plain 163.
  ASSERT_EQ(c.SetAdjustment(1, 2), 1);
  EXPECT_EQ(c.EffectiveTargetValue(), 163u);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_AE_ADJUSTMENT).size(), 2u);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_ADJUSTMENT), Words{2});

  for (const int bad : {7, -7}) {
    EXPECT_EQ(c.SetAdjustment(1, bad), 0);
    EXPECT_EQ(Pair(c), Error(kCAM_AE_INVALID_ADJUSTMENT_PARAM));
  }
  // A failed head write keeps the adjustment and the effective target.
  rig.board.writeResults[E_PRMID_AE_ADJUSTMENT] = VREL_FAILED;
  EXPECT_EQ(c.SetAdjustment(1, 5), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_IFCARD_COMMINUCATION_ERROR));
  rig.board.writeResults.clear();
  ASSERT_EQ(c.SetAdjustment(1, -1), 1);  // head 0
  rig.board.writeResults[E_PRMID_AE_ADJUSTMENT] = VREL_FAILED;
  EXPECT_EQ(c.SetAdjustment(1, 4), 0);
  int32_t adjustment = 0;
  c.GetAdjustment(1, &adjustment);
  EXPECT_EQ(adjustment, -1);
  EXPECT_EQ(c.EffectiveTargetValue(), 163u * 64 / 80);
  EXPECT_EQ(c.GetAdjustment(1, nullptr), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_API_INVALID_PARAM));
}

TEST(ExposureController, SettingTheAeShutterSpeedPassesThroughManualMode) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  tagCAM_RATIONAL same{1, 44000};
  // 1/44000 is already the AE time, so no board write at all is expected.
  ASSERT_EQ(c.SetAeShutterSpeed(1, &same), 1);
  EXPECT_TRUE(rig.board.writes.empty());  // already the AE time: nothing happens

  const struct {
    tagCAM_RATIONAL wanted;
    const char* listed;
    Words words;
  } cases[] = {
      {{1, 100}, "1/100", {100, 1}},
      {{1, 1020}, "1/1000", {1000, 1}},  // the nearest entry
      {{2, 120}, "1/60", {60, 1}},
  };
  // Each time is matched to the nearest listed entry: 1/1020 becomes 1/1000, and 2/120 becomes
  // 1/60. The head gets the denominator first, then the numerator. Afterwards the mode and state
  // are back to continuous.
  for (const auto& t : cases) {
    tagCAM_RATIONAL time = t.wanted;
    ASSERT_EQ(c.SetAeShutterSpeed(1, &time), 1) << t.listed;
    EXPECT_EQ(Str(c.AeShutterSpeed()), t.listed);
    EXPECT_EQ(rig.board.LastWords(E_PRMID_SHUTTER), t.words) << t.listed;
    EXPECT_EQ(ModeOf(c), 1);
    EXPECT_EQ(c.ExposureState(), 2);
  }

  EXPECT_EQ(c.SetAeShutterSpeed(1, nullptr), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_API_INVALID_PARAM));
  tagCAM_RATIONAL noDenominator{1, 0};
  // A zero denominator and 61 s are both refused with the shutter-speed error, and the last
  // accepted 1/60 remains.
  EXPECT_EQ(c.SetAeShutterSpeed(1, &noDenominator), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_SHUTTER_SPEED));
  tagCAM_RATIONAL tooLong{61, 1};
  EXPECT_EQ(c.SetAeShutterSpeed(1, &tooLong), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_SHUTTER_SPEED));
  EXPECT_EQ(ModeOf(c), 1);  // the previous mode is back
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/60");

  ASSERT_EQ(c.SetLock(1, Lock(0)), 1);
  tagCAM_RATIONAL other{1, 50};
  // While locked, the AE time cannot change.
  EXPECT_EQ(c.SetAeShutterSpeed(1, &other), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_API_CALLED_IN_INVALID_STATE));
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/60");
  ASSERT_EQ(c.SetLock(1, Lock(1)), 1);

  // A one-time AE is left and re-entered asynchronously.
  ASSERT_EQ(c.SetMode(0, Mode(7)), 1);
  // From a one-time AE started asynchronously, the new time is taken and the mode returns to 7.
  ASSERT_EQ(c.SetAeShutterSpeed(1, &other), 1);
  EXPECT_EQ(ModeOf(c), 7);
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/50");
}

TEST(ExposureController, ManualShutterSpeed) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  tagCAM_RATIONAL time{1, 1049};
  EXPECT_EQ(c.SetManualShutterSpeed(1, &time), 0);  // not in an automatic mode
  EXPECT_EQ(Pair(c), Error(kCAM_API_CALLED_IN_INVALID_STATE));
  ASSERT_EQ(c.SetMode(1, Mode(0)), 1);
  // With a board, 1/1049 is stored and written as 1/1050, and repeating the same request writes
  // nothing more.
  ASSERT_EQ(c.SetManualShutterSpeed(1, &time), 1);
  tagCAM_RATIONAL manual{};
  ASSERT_EQ(c.GetManualShutterSpeed(1, &manual), 1);
  EXPECT_EQ(Str(manual), "1/1050");
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SHUTTER), (Words{1050, 1}));
  const size_t writes = rig.board.WritesTo(E_PRMID_SHUTTER).size();
  ASSERT_EQ(c.SetManualShutterSpeed(1, &time), 1);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_SHUTTER).size(), writes);  // the head holds it already

  // Times of 61 s, 1/50000, 1/0 and 0/0 are refused. None of them writes, and 1/1050 stays.
  for (const tagCAM_RATIONAL bad : {tagCAM_RATIONAL{61, 1}, {1, 50000}, {1, 0}, {0, 0}}) {
    tagCAM_RATIONAL wanted = bad;
    EXPECT_EQ(c.SetManualShutterSpeed(1, &wanted), 0) << Str(bad);
    EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_SHUTTER_SPEED)) << Str(bad);
  }
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_SHUTTER).size(), writes);
  EXPECT_EQ(Str(c.ManualShutterSpeed()), "1/1050");

  // Back to automatic: the AE time starts from the manual time, nothing is written.
  ASSERT_EQ(c.SetMode(1, Mode(1)), 1);
  // Returning to mode 1 starts the AE time from the manual 1/1050 without writing the shutter.
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/1050");
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_SHUTTER).size(), writes);

  // Without a board the time is kept as given.
  CExposureControllerZQ10 boardless(&rig.boardless);
  // The boardless controller keeps 1/1049 unchanged, since the adjusted 1/1050 appears only when a
  // board is present.
  ASSERT_EQ(boardless.SetMode(1, Mode(0)), 1);
  ASSERT_EQ(boardless.SetManualShutterSpeed(1, &time), 1);
  EXPECT_EQ(Str(boardless.ManualShutterSpeed()), "1/1049");
}

TEST(ExposureController, RegionResetsTheStatusOnlyWhenItChanges) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  const tagCAM_RECTANGLE_EX quarter{0, 0, 339, 255};
  ASSERT_EQ(c.SetRegion(1, &quarter), 1);
  // The movie region 0..339 x 0..255 at two sensor pixels per movie pixel goes to the head as
  // left, top, width, height: 0, 0, 680, 512.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_AREA), (Words{0, 0, 680, 512}));

  JudgeOnce(c, rig.board, 20);
  tagCAM_AE_STATUS status{};
  c.GetExposedStatus(1, &status);
  ASSERT_EQ(status, 0);  // dark
  // Setting the same region keeps the dark status. The changed region resets it to 3 and sends 20,
  // 20, (339 - 10 + 1) * 2 = 660 and (255 - 10 + 1) * 2 = 492.
  ASSERT_EQ(c.SetRegion(1, &quarter), 1);
  c.GetExposedStatus(1, &status);
  EXPECT_EQ(status, 0);
  const tagCAM_RECTANGLE_EX other{10, 10, 339, 255};
  ASSERT_EQ(c.SetRegion(1, &other), 1);
  c.GetExposedStatus(1, &status);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_AREA), (Words{20, 20, 660, 492}));

  // Outside the sensor, or without a board: refused, the region stays.
  const tagCAM_RECTANGLE_EX outside{600, 0, 700, 100};
  // Right 700 is beyond 679, the last column of the 680-wide live view.
  EXPECT_EQ(c.SetRegion(1, &outside), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_AE_INVALID_REGION));
  rig.board.writeResults[E_PRMID_AE_AREA] = VREL_TIMEOUT;
  EXPECT_EQ(c.SetRegion(1, &quarter), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_COM_TIMEOUT));
  tagCAM_RECTANGLE_EX stored{};
  ASSERT_EQ(c.GetRegion(1, &stored), 1);
  EXPECT_EQ(Str(stored), Str(other));

  // The region follows the live-view size; null means the whole sensor.
  rig.converter.SetLVImageSize(1360, 1024, static_cast<tagCAM_LV_IMAGE_SIZE>(1));
  ASSERT_EQ(c.GetRegion(1, &stored), 1);
  EXPECT_EQ(Str(stored), "20,20,679,511");
  rig.board.writeResults.clear();
  // A null region sends the whole 1360 x 1024 sensor.
  ASSERT_EQ(c.SetRegion(1, nullptr), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_AREA), (Words{0, 0, 1360, 1024}));

  CExposureControllerZQ10 boardless(&rig.boardless);
  EXPECT_EQ(boardless.SetRegion(1, &quarter), 0);
  EXPECT_EQ(Pair(boardless), Error(kCAM_API_INVALID_PARAM));
}

// Each model maps ISO values to its own code. ZQ10 takes 200 as code 0 and 3200 as code 4, and
// ZQ40 takes 100 as code 0 and 6400 as code 6. Values not in a model's list, such as 300, are
// refused.
TEST(ExposureController, IsoCodesByModel) {
  const struct {
    const char* model;
    int iso;
    int code;  // -1: refused
  } cases[] = {
      {"ZQ10", 100, -1}, {"ZQ10", 200, 0}, {"ZQ10", 3200, 4}, {"ZQ10", 6400, -1},  {"ZQ10", 300, -1},
      {"ZQ40", 100, 0},  {"ZQ40", 400, 2}, {"ZQ40", 6400, 6}, {"ZQ40", 12800, -1},
  };
  for (const auto& t : cases) {
    PartsRig<CCoordinatesConverterZQ10> rig;
    std::unique_ptr<CExposureControllerZQ> c;
    if (std::string(t.model) == "ZQ40") {
      c = std::make_unique<CExposureControllerZQ40>(&rig.context);
    } else {
      c = std::make_unique<CExposureControllerZQ10>(&rig.context);
    }
    EXPECT_EQ(c->SetIso(1, t.iso), t.code >= 0 ? 1 : 0) << t.model << " " << t.iso;
    if (t.code < 0) {
      EXPECT_EQ(Pair(*c), Error(kCAM_EXP_INVALID_ISO));
      // A refused ISO must write nothing to the board.
      EXPECT_TRUE(rig.board.writes.empty());
      continue;
    }
    EXPECT_EQ(rig.board.LastWords(E_PRMID_ISO), Words{static_cast<uint16_t>(t.code)}) << t.model << " " << t.iso;
    // The read side is checked separately: the board answers with the code, and GetIso must map it
    // back to the ISO.
    rig.board.readWords[E_PRMID_ISO] = {static_cast<uint16_t>(t.code)};
    int32_t iso = 0;
    ASSERT_EQ(c->GetIso(1, &iso), 1);
    EXPECT_EQ(iso, t.iso);
  }

  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  // A code of 9 is not in the ZQ10 list, so the read fails with an undefined-parameter error.
  rig.board.readWords[E_PRMID_ISO] = {9};
  int32_t iso = 0;
  EXPECT_EQ(c.GetIso(1, &iso), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_IFCARD_UNDEFINED_PARAM_ERROR));
  CExposureControllerZQ10 boardless(&rig.boardless);
  EXPECT_EQ(boardless.SetIso(1, 400), 0);  // nothing to write to
  EXPECT_EQ(Pair(boardless), Error(kCAM_API_INVALID_PARAM));
  // The boardless controller refuses a set but still reports its default ISO of 200.
  ASSERT_EQ(boardless.GetIso(1, &iso), 1);
  EXPECT_EQ(iso, 200);
}

TEST(ExposureController, IsoGainNeedsAConfiguredBoard) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  // Gains run from 0 to 1023, so 1024 and -1 are refused.
  for (const int bad : {1024, -1}) {
    EXPECT_EQ(c.SetIsoGain(1, bad, 0), 0);
    EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_ISO_GAIN));
  }
  ASSERT_EQ(c.SetIsoGain(1, 1023, 0), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_ISO_GAIN), Words{1023});
  // The upper bits of 0xFC05 are not part of the gain, which reads back as 5.
  rig.board.readWords[E_PRMID_ISO_GAIN] = {0xFC05};
  int32_t gain = 0;
  ASSERT_EQ(c.GetIsoGain(1, &gain, nullptr), 1);
  EXPECT_EQ(gain, 5);

  // Once the board reports that it is not configured, the set is refused. A failed configuration
  // query then fails the get with a platform error. Only the first gain write reached the board.
  rig.board.configStatus = E_CONFIGSTATUS_NOT_CONFIGURED;
  EXPECT_EQ(c.SetIsoGain(1, 10, 0), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED));
  rig.board.configResult = VREL_IO_ERROR;
  EXPECT_EQ(c.GetIsoGain(1, &gain, nullptr), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_WINAPI_ERROR));
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_ISO_GAIN).size(), 1u);

  CExposureControllerZQ10 boardless(&rig.boardless);
  // Without a board, the gain set still succeeds.
  EXPECT_EQ(boardless.SetIsoGain(1, 10, 0), 1);
}

TEST(ExposureController, OneTimeConditions) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  // The first two rows have a count outside 1 to 100 and the last two a timeout outside 0 to
  // 100000. Each pair of rows shares one raw error code.
  const struct { int count, timeout, error; } cases[] = {{0, 100, 42}, {101, 100, 42}, {5, 100001, 43}, {5, -1, 43}};
  for (const auto& t : cases) {
    EXPECT_EQ(c.SetOneTimeAEConditions(1, t.count, t.timeout), 0);
    EXPECT_EQ(Pair(c), Error(t.error));
  }
  ASSERT_EQ(c.SetOneTimeAEConditions(1, 100, 0), 1);
  int32_t count = 0;
  int32_t timeout = -1;
  ASSERT_EQ(c.GetOneTimeAEConditions(1, &count, &timeout), 1);
  EXPECT_EQ(count, 100);
  EXPECT_EQ(timeout, 0);
  // A one-time AE started in mode 8 blocks changing its conditions.
  ASSERT_EQ(c.SetMode(0, Mode(8)), 1);
  EXPECT_EQ(c.SetOneTimeAEConditions(1, 5, 100), 0);  // not while one runs
  EXPECT_EQ(Pair(c), Error(kCAM_API_CALLED_IN_INVALID_STATE));
}

TEST(ExposureController, AdjustmentByImageGain) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  tagCAM_RATIONAL hundredth{1, 100};
  ASSERT_EQ(c.SetAeShutterSpeed(1, &hundredth), 1);
  ASSERT_EQ(c.SetAdjustment(1, 3), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_ADJUSTMENT), Words{3});

  // Mode 2: the head runs half the time without adjustment, the image gain doubles it.
  ASSERT_EQ(c.SetAdjustmentMode(AdjustmentMode(2), 0), 1);
  // Mode 2 clears the head's adjustment and halves its time from 1/100 to 1/200. The reported time
  // is the listed one at or below twice the head's, and the LUT gain is 2.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_ADJUSTMENT), Words{0});
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/200");
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SHUTTER), (Words{200, 1}));
  tagCAM_RATIONAL reported{};
  ASSERT_EQ(c.GetAeShutterSpeed(1, &reported), 1);
  EXPECT_EQ(Str(reported), "1/100");  // listed at or below twice the head's time
  EXPECT_DOUBLE_EQ(c.GetAdjustmentGainForLUT(), 2.0);

  // 2 -> 1 -> 2 with keep comes back to the same listed time.
  ASSERT_EQ(c.SetAdjustmentMode(AdjustmentMode(1), 1), 1);
  // Mode 1 with keep 1 restores the listed 1/100, the head adjustment 3 and gain 1. Going back to
  // mode 2 with keep halves it again.
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/100");
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_ADJUSTMENT), Words{3});
  EXPECT_DOUBLE_EQ(c.GetAdjustmentGainForLUT(), 1.0);
  ASSERT_EQ(c.SetAdjustmentMode(AdjustmentMode(2), 1), 1);
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/200");

  EXPECT_EQ(c.SetAdjustmentMode(AdjustmentMode(3), 0), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_API_INVALID_PARAM));
  // A failed shutter write leaves the adjustment mode.
  rig.board.writeResults[E_PRMID_SHUTTER] = VREL_FAILED;
  // The shutter write fails, so the mode stays 2 and the AE time stays 1/200.
  EXPECT_EQ(c.SetAdjustmentMode(AdjustmentMode(0), 0), 0);
  tagE_EXP_ADJUSTMENT_MODE now{};
  ASSERT_EQ(c.GetAdjustmentMode(&now), 1);
  EXPECT_EQ(now, 2);
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/200");
}

TEST(ExposureController, HistogramShiftComesFromTheConfigurationFile) {
  zq::test::ScopedTempDir folder;
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  // The arguments set block size 16 and long pause 2000 ms. The histogram shift comes from the
  // configuration file, or its default of 5, and the 9 passed here is not used.
  ASSERT_EQ(c.SetParam(16, 3, 4, 200, 100, 1000, 900, 2000, 9), 1);
  EXPECT_EQ(c.AeParameter(kAeBlockSize), 16);
  EXPECT_EQ(c.AeParameter(kAeLongPauseMs), 2000);
  EXPECT_EQ(c.AeParameter(kAeHistogramShift), 5);  // no file: the default, not the argument
  zq::test::WriteTextFile(folder.File("Veltrane.ini"), "[AE Parameter]\r\nHistgramShift=12\r\n");
  // Changing the mode rereads the file, which now gives 12. Mode 4 also brings threshold 150 and
  // short pause 1500, and mode 2 gives 3000 and 0.
  ASSERT_EQ(c.SetMode(1, Mode(4)), 1);  // a mode change reads it again
  EXPECT_EQ(c.AeParameter(kAeHistogramShift), 12);
  EXPECT_EQ(c.AeParameter(kAeMovementThreshold), 150);
  EXPECT_EQ(c.AeParameter(kAeShortPauseMs), 1500);
  ASSERT_EQ(c.SetMode(1, Mode(2)), 1);
  EXPECT_EQ(c.AeParameter(kAeMovementThreshold), 3000);
  EXPECT_EQ(c.AeParameter(kAeShortPauseMs), 0);
}

TEST(ExposureController, ExposureStatusBits) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  // 0x9A has bits 7 and 4 set and 0xA in its low four bits, which is what the three outputs
  // expect.
  rig.board.readWords[E_PRMID_EXPOSURE_STATUS] = {0x009A};
  int bit7 = -1;
  int bit4 = -1;
  int32_t low = -1;
  ASSERT_EQ(c.GetExposureStatus(&bit7, &bit4, &low), 1);
  EXPECT_EQ(bit7, 1);
  EXPECT_EQ(bit4, 1);
  EXPECT_EQ(low, 0xA);
  rig.board.readResults[E_PRMID_EXPOSURE_STATUS] = VREL_FAILED;
  // The other two outputs may be null. A failed read gives the communication error.
  EXPECT_EQ(c.GetExposureStatus(&bit7, nullptr, nullptr), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_IFCARD_COMMINUCATION_ERROR));
}

TEST(ExposureController, AfterAFailureTheOldPairStays) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  EXPECT_EQ(c.SetTargetValue(1, 300), 0);
  // A later success does not clear the stored error pair, so the target failure is still reported.
  ASSERT_EQ(c.SetTargetValue(1, 100), 1);
  tagCAM_ERROR error{};
  tagCAM_ERROR detail{};
  ASSERT_EQ(c.GetDetailError(&error, &detail), 1);
  EXPECT_EQ(error, kCAM_AE_INVALID_TARGET_VALUE);
  EXPECT_EQ(detail, kCAM_NO_DETAIL_ERROR);
  // A head error read for board result 3 gives the head's pair.
  rig.board.cameraError = 0x41;
  rig.board.writeResults[E_PRMID_ISO] = VREL_INVALID_ARG;
  EXPECT_EQ(c.SetIso(1, 400), 0);
  // The expected pair is taken from the error converter for code 0x41 rather than written out, so
  // the test follows whatever that mapping gives.
  CErrorConverterZQ converter(nullptr);
  tagCAM_ERROR headError{};
  tagCAM_ERROR headDetail{};
  converter.ConvertCameraError(0x41, &headError, &headDetail);
  EXPECT_EQ(Pair(c), std::make_pair(static_cast<int>(headError), static_cast<int>(headDetail)));
}

TEST(ExposureController, SetDefaultParameters) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  tagCAM_RATIONAL time{1, 10};
  ASSERT_EQ(c.SetAeShutterSpeed(1, &time), 1);
  ASSERT_EQ(c.SetLock(1, Lock(0)), 1);
  // Defaults unlock the controller, return it to mode 1 and write 1/44000 to the head even after
  // 1/10 was set.
  ASSERT_EQ(c.SetDefaultParameters(), 1);
  EXPECT_EQ(c.ExposureState(), 2);
  EXPECT_EQ(ModeOf(c), 1);
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/44000");
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SHUTTER), (Words{44000, 1}));
}

// --- ZQ40 --------------------------------------------------------------------------------------

TEST(ExposureControllerZQ40, LongManualTimesAndTheSensitivityLimit) {
  // Each mode writes a category word: manual gives 2, mode 1 gives 0 and mode 5 gives 1. Manual
  // times up to 100 s are written denominator first.
  PartsRig<CCoordinatesConverterZQ40> rig;
  CExposureControllerZQ40 c(&rig.context);
  ASSERT_EQ(c.SetMode(1, Mode(0)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_CATEGORY), Words{2});
  tagCAM_RATIONAL hundred{100, 1};
  ASSERT_EQ(c.SetManualShutterSpeed(1, &hundred), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SHUTTER), (Words{1, 100}));

  // To an automatic mode: the AE time and the head stop at 60 s.
  ASSERT_EQ(c.SetMode(1, Mode(1)), 1);
  // Entering an automatic mode clamps both the AE and the manual time to 60 s and writes that to
  // the head.
  EXPECT_EQ(Str(c.AeShutterSpeed()), "60/1");
  EXPECT_EQ(Str(c.ManualShutterSpeed()), "60/1");
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SHUTTER), (Words{1, 60}));
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_CATEGORY), Words{0});
  ASSERT_EQ(c.SetMode(1, Mode(5)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_AE_CATEGORY), Words{1});

  // In manual mode at 90 s, sensitivity 1 first cuts the time to 60 s.
  ASSERT_EQ(c.SetMode(1, Mode(0)), 1);
  tagCAM_RATIONAL ninety{90, 1};
  ASSERT_EQ(c.SetManualShutterSpeed(1, &ninety), 1);
  // Sensitivity 1 must first write the 60 s shutter and then the sensitivity word 0x0101, which
  // has the mode in both bytes, in that order.
  const size_t before = rig.board.writes.size();
  ASSERT_EQ(c.SetCCDSensitivityMode(1, static_cast<tagCAM_EXP_CCD_SENSITIVITY_MODE>(1)), 1);
  ASSERT_EQ(rig.board.writes.size(), before + 2);
  EXPECT_EQ(rig.board.writes[before].id, E_PRMID_SHUTTER);
  EXPECT_EQ(rig.board.writes[before].words, (Words{1, 60}));
  EXPECT_EQ(rig.board.writes[before + 1].id, E_PRMID_CCD_SENSITIVITY);
  EXPECT_EQ(rig.board.writes[before + 1].words, Words{0x0101});
  EXPECT_EQ(Str(c.ManualShutterSpeed()), "60/1");
  // After the change, 100 s is beyond the limit, so the manual set is refused.
  EXPECT_EQ(c.SetManualShutterSpeed(1, &hundred), 0);  // beyond 60 s now
  EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_SHUTTER_SPEED));

  // In an automatic mode the status is reset to dark whether or not the time was cut.
  ASSERT_EQ(c.SetMode(1, Mode(1)), 1);
  // Level 250 judges the image bright (status 2). The sensitivity change then resets it to dark
  // (0) and writes 0x0202.
  JudgeOnce(c, rig.board, 250);
  tagCAM_AE_STATUS status{};
  c.GetExposedStatus(1, &status);
  ASSERT_EQ(status, 2);
  ASSERT_EQ(c.SetCCDSensitivityMode(1, static_cast<tagCAM_EXP_CCD_SENSITIVITY_MODE>(2)), 1);
  c.GetExposedStatus(1, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_CCD_SENSITIVITY), Words{0x0202});
  EXPECT_EQ(c.SetCCDSensitivityMode(1, static_cast<tagCAM_EXP_CCD_SENSITIVITY_MODE>(3)), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_CCD_SENSITIVITY_MODE));

  tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity{};
  // A read of 0x0202 gives mode 2, while 0x0303 is not a defined mode.
  rig.board.readWords[E_PRMID_CCD_SENSITIVITY] = {0x0202};
  ASSERT_EQ(c.GetCCDSensitivityMode(1, &sensitivity), 1);
  EXPECT_EQ(sensitivity, 2);
  rig.board.readWords[E_PRMID_CCD_SENSITIVITY] = {0x0303};
  EXPECT_EQ(c.GetCCDSensitivityMode(1, &sensitivity), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_IFCARD_UNDEFINED_PARAM_ERROR));
}

TEST(ExposureControllerZQ40, AFailedCategoryWriteKeepsTheOldMode) {
  PartsRig<CCoordinatesConverterZQ40> rig;
  CExposureControllerZQ40 c(&rig.context);
  rig.board.writeResults[E_PRMID_AE_CATEGORY] = VREL_TIMEOUT;
  // The timed-out category write refuses the mode change, and mode 1 stays.
  EXPECT_EQ(c.SetMode(1, Mode(2)), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_COM_TIMEOUT));
  EXPECT_EQ(ModeOf(c), 1);
}

TEST(ExposureControllerZQ40, GainedExposureAndRealExposureLimit) {
  PartsRig<CCoordinatesConverterZQ40> rig;
  CExposureControllerZQ40 c(&rig.context);
  auto gained = [](int v) { return static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(v); };
  // Gained exposure takes only 0 or 1, and a board value of 5 cannot be read back.
  EXPECT_EQ(c.SetGainedExposureMode(1, gained(2)), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_GAINED_EXPOSURE_MODE));
  ASSERT_EQ(c.SetGainedExposureMode(1, gained(1)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_GAINED_EXPOSURE), Words{1});
  rig.board.readWords[E_PRMID_GAINED_EXPOSURE] = {5};
  tagCAM_EXP_GAINED_EXPOSURE_MODE value{};
  EXPECT_EQ(c.GetGainedExposureMode(1, &value), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_IFCARD_UNDEFINED_PARAM_ERROR));

  // Limits from 1/44000 to 10 s are accepted, and 0x3FFF over 0xFFFF passes while 0x4000 over
  // 0xFFFF does not. Accepted limits go to the head as denominator then numerator.
  const struct {
    tagCAM_RATIONAL limit;
    bool accepted;
  } limits[] = {
      {{10, 1}, true},           {{1, 44000}, true}, {{11, 1}, false},         {{1, 50000}, false},
      {{0x4000, 0xFFFF}, false}, {{1, 0}, false},    {{0x3FFF, 0xFFFF}, true},
  };
  for (const auto& l : limits) {
    tagCAM_RATIONAL limit = l.limit;
    EXPECT_EQ(c.SetRealExposureLimit(1, &limit), l.accepted ? 1 : 0) << Str(l.limit);
    if (l.accepted) {
      EXPECT_EQ(rig.board.LastWords(E_PRMID_REAL_EXPOSURE_LIMIT),
                (Words{static_cast<uint16_t>(l.limit.denominator), static_cast<uint16_t>(l.limit.numerator)}));
    } else {
      EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_REAL_EXPOSURE_LIMIT)) << Str(l.limit);
    }
  }
  EXPECT_EQ(c.SetRealExposureLimit(1, nullptr), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_REAL_EXPOSURE_LIMIT));
  // The board answers denominator 300 and numerator 7, which read as 7/300.
  rig.board.readWords[E_PRMID_REAL_EXPOSURE_LIMIT] = {300, 7};
  tagCAM_RATIONAL read{};
  ASSERT_EQ(c.GetRealExposureLimit(1, &read), 1);
  EXPECT_EQ(Str(read), "7/300");
  EXPECT_EQ(c.SetCustomBWCoefficient(0.3, 0.3, 0.3), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_NOT_SUPPORTED));
}

// --- ZQ10 to ZQ12 -------------------------------------------------------------------------------

TEST(ExposureControllerZQ10, FeaturesTheHeadDoesNotHave) {
  // Each call not supported on this head must return 0 and set the not-supported pair.
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  tagCAM_RATIONAL limit{1, 100};
  tagCAM_EXP_GAINED_EXPOSURE_MODE gained{};
  tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity{};
  tagCAM_RECTANGLE_EX region{};
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"SetRealExposureLimit", [&] { return c.SetRealExposureLimit(1, &limit); }},
      {"GetRealExposureLimit", [&] { return c.GetRealExposureLimit(1, &limit); }},
      {"SetGainedExposureMode", [&] { return c.SetGainedExposureMode(1, gained); }},
      {"GetGainedExposureMode", [&] { return c.GetGainedExposureMode(1, &gained); }},
      {"SetCCDSensitivityMode", [&] { return c.SetCCDSensitivityMode(1, sensitivity); }},
      {"GetCCDSensitivityMode", [&] { return c.GetCCDSensitivityMode(1, &sensitivity); }},
      {"SetCustomBWCoefficient", [&] { return c.SetCustomBWCoefficient(1, 1, 1); }},
      {"SetRegion2", [&] { return c.SetRegion2(1, &region); }},
      {"GetRegion2", [&] { return c.GetRegion2(1, &region); }},
      {"SetRotationCount", [&] { return c.SetRotationCount(1, 2); }},
      {"GetSFL2AeValue", [&] { return c.GetSFL2AeValue(1, nullptr); }},
      {"SetContrastMode", [&] { return c.SetContrastMode(static_cast<tagCAM_IP_CONTRAST_MODE>(0)); }},
  };
  for (const auto& call : calls) {
    // The bad target leaves another error pair first, so each call must set its own pair rather
    // than inherit one.
    c.SetTargetValue(1, 999);  // leaves (29, 1000) behind
    EXPECT_EQ(call.second(), 0) << call.first;
    EXPECT_EQ(Pair(c), Error(kCAM_NOT_SUPPORTED)) << call.first;
  }
  // An AE value offset is accepted, but nothing is written to the board.
  EXPECT_EQ(c.SetAeValueOffset(1, 20), 1);
  EXPECT_TRUE(rig.board.writes.empty());
}

TEST(ExposureControllerZQ11, LuminanceWeights) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ11 c(&rig.context);
  // Red 200 is in the low byte, green 100 in the high byte, and blue 50 in the second word.
  rig.board.readWords[E_PRMID_AE_AVERAGES] = {static_cast<uint16_t>(200 | (100 << 8)), 50};
  ASSERT_EQ(c.SetCustomBWCoefficient(0.3, 0.6, 0.1), 1);
  // Use 1 applies the weights: 0.3 * 200 + 0.6 * 100 + 0.1 * 50 = 125, given in all three
  // channels. Uses 0 and 2 return the raw averages, and weights of 1 each sum to 350, which is
  // held at 255.
  const struct {
    int use;
    double red, green, blue;
    int32_t expected[3];
  } cases[] = {
      {1, 0.3, 0.6, 0.1, {125, 125, 125}},  {2, 0.3, 0.6, 0.1, {200, 100, 50}},
      {0, 0.3, 0.6, 0.1, {200, 100, 50}},   {1, 1.0, 1.0, 1.0, {255, 255, 255}},  // above 255
      {1, -1.0, 0.0, 0.0, {255, 255, 255}},                                       // negative
  };
  for (const auto& t : cases) {
    ASSERT_EQ(c.SetCustomBWCoefficient(t.red, t.green, t.blue), 1);
    ASSERT_EQ(c.SetAECoefficientUse(t.use), 1);
    tagCAM_AREA_AVE_EX averages{};
    ASSERT_EQ(c.AvePixels(1, &averages), 1);
    EXPECT_EQ(averages.red, t.expected[0]) << t.use << " " << t.red;
    EXPECT_EQ(averages.green, t.expected[1]) << t.use << " " << t.red;
    EXPECT_EQ(averages.blue, t.expected[2]) << t.use << " " << t.red;
  }
  uint32_t value = 0;
  // The AE value read after the last row is 255.
  ASSERT_EQ(c.GetAeValue(1, &value), 1);
  EXPECT_EQ(value, 255u);
}

TEST(ExposureControllerZQ11, RealExposureLimitAndGainedExposure) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ11 c(&rig.context);
  tagCAM_RATIONAL tooShort{1, 200};
  // 1/200 is refused as a real exposure limit, while 1/100 is accepted and written as 100, 1.
  EXPECT_EQ(c.SetRealExposureLimit(1, &tooShort), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_REAL_EXPOSURE_LIMIT));
  tagCAM_RATIONAL hundredth{1, 100};
  ASSERT_EQ(c.SetRealExposureLimit(1, &hundredth), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_REAL_EXPOSURE_LIMIT), (Words{100, 1}));
  ASSERT_EQ(c.SetGainedExposureMode(1, static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(1)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_GAINED_EXPOSURE), Words{1});

  CExposureControllerZQ11 boardless(&rig.boardless);
  EXPECT_EQ(boardless.SetRealExposureLimit(1, &hundredth), 0);
  EXPECT_EQ(Pair(boardless), Error(kCAM_API_INVALID_PARAM));
  EXPECT_EQ(boardless.SetGainedExposureMode(1, static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(1)), 0);
  EXPECT_EQ(Pair(boardless), Error(kCAM_API_INVALID_PARAM));
  tagCAM_EXP_GAINED_EXPOSURE_MODE gained{};
  ASSERT_EQ(boardless.GetGainedExposureMode(1, &gained), 1);
  // The boardless controller refuses both sets and stores nothing, so gained exposure reads 0.
  EXPECT_EQ(gained, 0);  // not stored after the failed write
}

TEST(ExposureControllerZQ12, AveragesComeFromTheFrameRecord) {
  PartsRig<CCoordinatesConverterZQ12> rig;
  CAM_IMAGE_INFO record{};
  record.aeAverage[kCamPhaseRed] = 10;
  record.aeAverage[kCamPhaseGreenRed] = 20;
  record.aeAverage[kCamPhaseGreenBlue] = 30;
  record.aeAverage[kCamPhaseBlue] = 40;
  CExposureControllerZQ12 c(&rig.boardless, &record);
  tagCAM_AREA_AVE_EX averages{};
  // The frame record supplies the averages. Green is taken from the green-blue phase (30), not the
  // green-red one (20).
  ASSERT_EQ(c.AvePixels(1, &averages), 1);
  EXPECT_EQ(averages.red, 10);
  EXPECT_EQ(averages.green, 30);
  EXPECT_EQ(averages.blue, 40);
  // A null output is refused with an invalid-parameter error.
  EXPECT_EQ(c.AvePixels(1, nullptr), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_API_INVALID_PARAM));
}

}  // namespace
}  // namespace zq::parts::test
