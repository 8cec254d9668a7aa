// The per-frame automatic-exposure step: step rates, the normal, SFL and custom algorithms, the
// status judgement with its widening band, the one-time AE judgement, the auto pause and its
// wait counts (on the injected clock), and a scene whose brightness follows the shutter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PartsRig.h"
#include "parts/AutoExposureState.h"
#include "parts/ExposureControllerModels.h"
#include "platform/Clock.h"

namespace zq::parts::test {
namespace {

constexpr int kWidth = 680;
constexpr int kHeight = 512;

auto Mode(int v) { return static_cast<tagCAM_EXP_MODE>(v); }
std::string Str(const tagCAM_RATIONAL& r) { return std::to_string(r.numerator) + "/" + std::to_string(r.denominator); }
using Words = std::vector<uint16_t>;

// Averages red, green, blue as head parameter 24 holds them.
Words Averages(uint8_t red, uint8_t green, uint8_t blue) { return {static_cast<uint16_t>(red | (green << 8)), blue}; }

// A grey 32-bit frame.
std::vector<unsigned char> GreyFrame(int width, int height, uint8_t level) {
  std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 4, level);
  for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 0;
  return frame;
}

void SetPixel(std::vector<unsigned char>& frame, int width, int x, int y, uint8_t level) {
  unsigned char* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = p[1] = p[2] = level;
}

// A 16-bit frame whose samples have the given high byte.
std::vector<unsigned char> GreyFrame16(int width, int height, uint8_t high) {
  std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 2, 0);
  for (size_t i = 1; i < frame.size(); i += 2) frame[i] = high;
  return frame;
}

int Step(CExposureControllerZQ& c, std::vector<unsigned char>& frame, int width = kWidth, int height = kHeight,
         int bits = 32, int* done = nullptr, tagCAM_EXP_MODE* mode = nullptr) {
  return c.ExecAeControl(nullptr, frame.data(), width, height, bits, done, mode);
}

int StatusOf(CExposureControllerZQ& c) {
  tagCAM_AE_STATUS status{};
  EXPECT_EQ(c.GetExposedStatus(1, &status), 1);
  return status;
}

uint32_t SflValue(CExposureControllerZQ& c) {
  uint32_t value = 0;
  EXPECT_EQ(c.GetSFLAeValue(1, &value), 1);
  return value;
}

// Exposes the protected parts of the step that the tests drive directly.
class OpenZQ10 : public CExposureControllerZQ10 {
 public:
  using CExposureControllerZQ10::CExposureControllerZQ10;
  int Judge(uint32_t value, int32_t index, uint32_t target) {
    int32_t status = -1;
    JudgeExposureStatusForNormalAuto(value, index, target, &status);
    return status;
  }
  int32_t WaitCount(int width, int height) const { return GetAutoPauseWaitCount(width, height); }
};

class OpenZQ11 : public CExposureControllerZQ11 {
 public:
  using CExposureControllerZQ11::CExposureControllerZQ11;
  int32_t WaitCount(int width, int height) const { return GetAutoPauseWaitCount(width, height); }
};

class OpenZQ40 : public CExposureControllerZQ40 {
 public:
  using CExposureControllerZQ40::CExposureControllerZQ40;
  int32_t WaitCount(int width, int height) const { return GetAutoPauseWaitCount(width, height); }
};

class AutoExposure : public ::testing::Test {
 protected:
  void SetUp() override { ResetAutoExposureModuleState(); }
  void TearDown() override { ResetAutoExposureModuleState(); }
};

TEST_F(AutoExposure, NormalStepsRunOnEveryFourthOrFifthFrame) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  rig.board.readWords[E_PRMID_AE_AVERAGES] = Averages(163, 163, 163);
  CExposureControllerZQ10 zq10(&rig.context);
  std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 100);
  std::vector<int> runs;
  for (int i = 1; i <= 20; ++i) {
    const int before = rig.board.ReadsOf(E_PRMID_AE_AVERAGES);
    ASSERT_EQ(Step(zq10, frame), 1);
    if (rig.board.ReadsOf(E_PRMID_AE_AVERAGES) != before) runs.push_back(i);
  }
  EXPECT_EQ(runs, (std::vector<int>{4, 8, 12, 16, 20}));

  PartsRig<CCoordinatesConverterZQ10> rig11;
  rig11.board.readWords[E_PRMID_AE_AVERAGES] = Averages(163, 163, 163);
  CExposureControllerZQ11 zq11(&rig11.context);
  runs.clear();
  for (int i = 1; i <= 20; ++i) {
    const int before = rig11.board.ReadsOf(E_PRMID_AE_AVERAGES);
    ASSERT_EQ(Step(zq11, frame), 1);
    if (rig11.board.ReadsOf(E_PRMID_AE_AVERAGES) != before) runs.push_back(i);
  }
  EXPECT_EQ(runs, (std::vector<int>{5, 10, 15, 20}));
}

TEST_F(AutoExposure, ManualModeDoesNothing) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  ASSERT_EQ(c.SetMode(1, Mode(0)), 1);
  const size_t writes = rig.board.writes.size();
  std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 100);
  int done = 7;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Step(c, frame, kWidth, kHeight, 32, &done), 1);
  EXPECT_EQ(done, 7);
  EXPECT_EQ(rig.board.reads, 0);
  EXPECT_EQ(rig.board.writes.size(), writes);
}

TEST_F(AutoExposure, ASaturatedLongExposureIsCutAtOnce) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  tagCAM_RATIONAL tenth{1, 10};
  ASSERT_EQ(c.SetAeShutterSpeed(1, &tenth), 1);
  rig.board.readWords[E_PRMID_AE_AVERAGES] = Averages(250, 120, 60);
  std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 100);
  for (int i = 0; i < 4; ++i) Step(c, frame);
  // 1/10 x 1/245 s = 0.000408 s; the listed time at or below it.
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/2500");
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SHUTTER), (Words{2500, 1}));
  EXPECT_EQ(StatusOf(c), 2);
}

TEST_F(AutoExposure, ABrightnessThatFollowsTheShutterSettlesOnTarget) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  FakeBoard& board = rig.board;
  // The scene: averages of 4000 x the exposure time the head holds.
  board.reader = [&board](int32_t id) -> Words {
    if (id != E_PRMID_AE_AVERAGES) return {};
    const Words shutter = board.LastWords(E_PRMID_SHUTTER);
    const double seconds = shutter.empty() ? 1.0 / 44000 : static_cast<double>(shutter[1]) / shutter[0];
    const auto level = static_cast<uint8_t>(std::min(255.0, seconds * 4000.0));
    return Averages(level, level, level);
  };
  CExposureControllerZQ10 c(&rig.context);
  std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 100);
  int frames = 0;
  while (StatusOf(c) != 1 && frames < 400) {
    Step(c, frame);
    ++frames;
  }
  EXPECT_EQ(StatusOf(c), 1) << "after " << frames << " frames";
  EXPECT_LT(frames, 40);
  const double seconds = static_cast<double>(c.AeShutterSpeed().numerator) / c.AeShutterSpeed().denominator;
  EXPECT_NEAR(seconds * 4000.0, 163.0, 6.0);
  // It stays there.
  const std::string settled = Str(c.AeShutterSpeed());
  for (int i = 0; i < 20; ++i) Step(c, frame);
  EXPECT_EQ(Str(c.AeShutterSpeed()), settled);
  EXPECT_EQ(StatusOf(c), 1);
}

TEST_F(AutoExposure, TheAppropriateBandWidensWhileTheIndexSwings) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  OpenZQ10 c(&rig.context);
  // Around index 200 (10/262 s) the next entries are 3.1 % and 4.8 % longer: a value of 96
  // against a target of 100 is under-exposed with a one-step band and appropriate with two.
  const struct {
    uint32_t value;
    int32_t index;
    int status;
  } frames[] = {
      {200, 200, 2}, {200, 201, 2}, {200, 200, 2},
      {200, 201, 2}, {200, 200, 2}, {200, 201, 2},  // +1 -1 +1 -1 +1: the band widens to two steps
      {96, 200, 1},                                 // appropriate only with the wider band
      {200, 200, 2},                                // off target: the band narrows again
      {96, 200, 0},
  };
  int i = 0;
  for (const auto& f : frames) {
    EXPECT_EQ(c.Judge(f.value, f.index, 100), f.status) << "frame " << i;
    ++i;
  }
}

TEST_F(AutoExposure, SflValueIgnoresAFewStraySaturatedPixels) {
  const struct {
    int saturated;
    uint32_t value;
  } cases[] = {{0, 100}, {20, 100}, {21, 255}};
  for (const auto& t : cases) {
    ResetAutoExposureModuleState();
    PartsRig<CCoordinatesConverterZQ10> rig;
    CExposureControllerZQ10 c(&rig.context);
    ASSERT_EQ(c.SetMode(1, Mode(2)), 1);
    std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 100);
    for (int i = 0; i < t.saturated; ++i) SetPixel(frame, kWidth, 3 * i, 7, 255);
    for (int i = 0; i < 4; ++i) Step(c, frame);
    EXPECT_EQ(SflValue(c), t.value) << t.saturated << " saturated pixels";

    ResetAutoExposureModuleState();
    PartsRig<CCoordinatesConverterZQ10> rig16;
    CExposureControllerZQ10 c16(&rig16.context);
    ASSERT_EQ(c16.SetMode(1, Mode(2)), 1);
    std::vector<unsigned char> frame16 = GreyFrame16(kWidth, kHeight, 100);
    for (int i = 0; i < t.saturated; ++i) frame16[(7 * kWidth + 3 * i) * 2 + 1] = 255;
    for (int i = 0; i < 4; ++i) Step(c16, frame16, kWidth, kHeight, 16);
    EXPECT_EQ(SflValue(c16), t.value) << t.saturated << " saturated 16-bit pixels";
  }
}

TEST_F(AutoExposure, SflSkipsFramesItCannotMeasure) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  ASSERT_EQ(c.SetMode(1, Mode(2)), 1);
  std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 100);
  for (int i = 0; i < 4; ++i) Step(c, frame);
  ASSERT_EQ(SflValue(c), 100u);
  const std::string time = Str(c.AeShutterSpeed());
  const size_t writes = rig.board.writes.size();

  // A region that misses the picture: the shutter stays and the value is the last one.
  ASSERT_EQ(c.SetRegionBuffer({700, 600, 800, 700}), 1);
  std::vector<unsigned char> bright = GreyFrame(kWidth, kHeight, 250);
  for (int i = 0; i < 8; ++i) Step(c, bright);
  EXPECT_EQ(SflValue(c), 100u);
  EXPECT_EQ(Str(c.AeShutterSpeed()), time);
  EXPECT_EQ(rig.board.writes.size(), writes);

  // Neither 16 nor 32 bits a pixel: nothing is measured.
  ASSERT_EQ(c.SetRegionBuffer({0, 0, kWidth - 1, kHeight - 1}), 1);
  for (int i = 0; i < 8; ++i) Step(c, bright, kWidth, kHeight, 24);
  EXPECT_EQ(SflValue(c), 100u);
  EXPECT_EQ(rig.board.writes.size(), writes);

  // Bad frames do no harm.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(c.ExecAeControl(nullptr, nullptr, kWidth, kHeight, 32, nullptr, nullptr), 1);
    EXPECT_EQ(c.ExecAeControl(nullptr, bright.data(), 0, -3, 0, nullptr, nullptr), 1);
  }
  EXPECT_EQ(SflValue(c), 100u);
}

TEST_F(AutoExposure, SflValueOffset) {
  PartsRig<CCoordinatesConverterZQ40> rig;
  CExposureControllerZQ40 c(&rig.context);
  ASSERT_EQ(c.SetMode(1, Mode(2)), 1);
  ASSERT_EQ(c.SetAeValueOffset(1, 30), 1);
  std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 100);
  for (int i = 0; i < 4; ++i) Step(c, frame);
  EXPECT_EQ(SflValue(c), 130u);
  ASSERT_EQ(c.SetAeValueOffset(1, -500), 1);
  for (int i = 0; i < 4; ++i) Step(c, frame);
  EXPECT_EQ(SflValue(c), 0u);
}

// The custom evaluation used below: records what it was given and answers as told.
struct Evaluation {
  int calls = 0;
  int answer = 1;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  bool setNext = true;
  tagCAM_RATIONAL next{1, 100};
  tagCAM_AE_STATUS status = static_cast<tagCAM_AE_STATUS>(1);
  uint32_t target = 0;
  tagCAM_RATIONAL current{};
  tagCAM_RECTANGLE_EX region{};
};

int Evaluate(void*, const unsigned char*, int, int, int, tagCAM_RECTANGLE_EX* region, uint32_t target,
             tagCAM_RATIONAL* current, tagCAM_RATIONAL* next, tagCAM_AE_STATUS* status, tagCAM_ERROR* error,
             void* user) {
  auto* e = static_cast<Evaluation*>(user);
  ++e->calls;
  e->target = target;
  e->current = *current;
  e->region = *region;
  if (e->setNext) *next = e->next;
  *status = e->status;
  *error = e->error;
  return e->answer;
}

TEST_F(AutoExposure, CustomEvaluation) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 c(&rig.context);
  Evaluation e;
  ASSERT_EQ(c.RegisterEvaluateFunction(1, &Evaluate, &e), 1);
  EXPECT_EQ(c.RegisterEvaluateFunction(1, nullptr, &e), 0);
  EXPECT_EQ(Pair(c), Error(kCAM_AE_INVALID_EVAL_FUNC));
  ASSERT_EQ(c.SetMode(1, Mode(3)), 1);
  ASSERT_EQ(c.SetRegionBuffer({1, 2, 3, 4}), 1);
  std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 100);

  // An answer of 0 without an error code: the next time still takes effect.
  e.answer = 0;
  c.SetTargetValue(1, 999);  // leaves (29, 1000)
  Step(c, frame);
  EXPECT_EQ(e.calls, 1);
  EXPECT_EQ(e.target, 163u);
  EXPECT_EQ(Str(e.current), "1/44000");
  EXPECT_EQ(e.region.left, 1);
  EXPECT_EQ(e.region.bottom, 4);
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/100");
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SHUTTER), (Words{100, 1}));
  EXPECT_EQ(StatusOf(c), 1);
  EXPECT_EQ(Pair(c), Error(kCAM_AE_INVALID_TARGET_VALUE));

  // An error code becomes the pair; the next time is not applied.
  e.answer = 1;
  e.error = kCAM_EXP_INVALID_APPROPRIATEEXPCOUNT;
  e.next = {1, 50};
  Step(c, frame);
  EXPECT_EQ(Pair(c), Error(kCAM_EXP_INVALID_APPROPRIATEEXPCOUNT));
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/100");

  // A next time left alone, or without a denominator, changes nothing.
  e.error = kCAM_NO_ERROR;
  e.setNext = false;
  const size_t writes = rig.board.writes.size();
  Step(c, frame);
  e.setNext = true;
  e.next = {1, 0};
  Step(c, frame);
  EXPECT_EQ(Str(c.AeShutterSpeed()), "1/100");
  EXPECT_EQ(rig.board.writes.size(), writes);
  EXPECT_EQ(e.calls, 4);  // every frame on ZQ10

  // ZQ11 evaluates every second frame.
  PartsRig<CCoordinatesConverterZQ10> rig11;
  CExposureControllerZQ11 zq11(&rig11.context);
  Evaluation e11;
  ASSERT_EQ(zq11.RegisterEvaluateFunction(1, &Evaluate, &e11), 1);
  ASSERT_EQ(zq11.SetMode(1, Mode(3)), 1);
  for (int i = 0; i < 6; ++i) Step(zq11, frame);
  EXPECT_EQ(e11.calls, 3);
}

TEST_F(AutoExposure, OneTimeAeCompletesAfterFiveAppropriateFrames) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  rig.board.readWords[E_PRMID_AE_AVERAGES] = Averages(163, 163, 163);
  CExposureControllerZQ10 c(&rig.context);
  ASSERT_EQ(c.SetMode(0, Mode(7)), 1);
  std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 100);
  int doneAt = 0;
  for (int i = 1; i <= 12 && doneAt == 0; ++i) {
    int done = -1;
    tagCAM_EXP_MODE mode = Mode(-1);
    ASSERT_EQ(Step(c, frame, kWidth, kHeight, 32, &done, &mode), 1);
    if (done == 1) {
      doneAt = i;
      EXPECT_EQ(mode, 7);
    } else {
      EXPECT_EQ(done, 0);
    }
  }
  EXPECT_EQ(doneAt, 8);  // judged appropriate from frame 4 on
  tagCAM_EXP_MODE mode{};
  c.GetMode(1, &mode);
  EXPECT_EQ(mode, 7);
}

TEST_F(AutoExposure, OneTimeAeTimesOutOnTheClock) {
  zq::platform::ManualClock clock;
  const struct {
    int mode, timeout;
    int error;  // kCAM_NO_ERROR: never times out
  } cases[] = {
      {7, 1000, kCAM_EXP_AE_NORMAL_ONETIME_TIMEOUT}, {8, 1000, kCAM_EXP_AE_SFL_ONETIME_TIMEOUT}, {7, 0, kCAM_NO_ERROR}};
  for (const auto& t : cases) {
    ResetAutoExposureModuleState();
    PartsRig<CCoordinatesConverterZQ10> rig;
    rig.board.readWords[E_PRMID_AE_AVERAGES] = Averages(20, 20, 20);
    CExposureControllerZQ10 c(&rig.context);
    ASSERT_EQ(c.SetOneTimeAEConditions(1, 5, t.timeout), 1);
    ASSERT_EQ(c.SetMode(0, Mode(t.mode)), 1);
    std::vector<unsigned char> frame = GreyFrame(kWidth, kHeight, 20);
    int done = -1;
    ASSERT_EQ(Step(c, frame, kWidth, kHeight, 32, &done), 1);  // starts the measurement
    clock.Advance(999);
    ASSERT_EQ(Step(c, frame, kWidth, kHeight, 32, &done), 1);
    EXPECT_EQ(done, 0);
    clock.Advance(t.error == kCAM_NO_ERROR ? 500000 : 1);
    tagCAM_EXP_MODE mode = Mode(-1);
    EXPECT_EQ(Step(c, frame, kWidth, kHeight, 32, &done, &mode), t.error == kCAM_NO_ERROR ? 1 : 0) << t.mode;
    EXPECT_EQ(done, t.error == kCAM_NO_ERROR ? 0 : 1) << t.mode;
    if (t.error != kCAM_NO_ERROR) {
      EXPECT_EQ(Pair(c), Error(t.error));
      EXPECT_EQ(mode, t.mode);
      // The measurement starts again with the next frame.
      ASSERT_EQ(Step(c, frame, kWidth, kHeight, 32, &done), 1);
      EXPECT_EQ(done, 0);
    }
  }
}

TEST_F(AutoExposure, AutoPauseHoldsTheExposureAfterMovement) {
  zq::platform::ManualClock clock;
  PartsRig<CCoordinatesConverterZQ10> rig;
  rig.board.readWords[E_PRMID_AE_AVERAGES] = Averages(163, 163, 163);
  CExposureControllerZQ10 c(&rig.context);
  ASSERT_EQ(c.SetMode(1, Mode(4)), 1);
  std::vector<unsigned char> still = GreyFrame(kWidth, kHeight, 100);
  // The left half a little brighter: a moderate movement (blocks of 32 pixels, 160 of them
  // changing by two levels).
  std::vector<unsigned char> moved = still;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < 320; ++x) SetPixel(moved, kWidth, x, y, 104);
  }
  // Returns whether the frame ran the automatic exposure (its step counter moved).
  const auto ran = [&](std::vector<unsigned char>& frame, int width, int height) {
    const int32_t before = c.ExecutionCounter(1);
    EXPECT_EQ(Step(c, frame, width, height), 1);
    return c.ExecutionCounter(1) != before;
  };

  // The first 16 frames after the start run whatever they show (the wait count settles them).
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(ran(i % 2 == 1 && i < 13 ? moved : still, kWidth, kHeight)) << i;
  EXPECT_TRUE(ran(still, kWidth, kHeight));
  EXPECT_TRUE(ran(still, kWidth, kHeight));

  // Movement: paused until 1500 ms after the last moving frame.
  EXPECT_FALSE(ran(moved, kWidth, kHeight));
  EXPECT_FALSE(ran(moved, kWidth, kHeight));
  clock.Advance(1000);
  EXPECT_FALSE(ran(moved, kWidth, kHeight));
  clock.Advance(500);
  EXPECT_FALSE(ran(moved, kWidth, kHeight));
  clock.Advance(1);
  EXPECT_TRUE(ran(moved, kWidth, kHeight));
  EXPECT_TRUE(ran(moved, kWidth, kHeight));

  // A change of the image size never pauses; the frames it asks to wait for run too.
  std::vector<unsigned char> small = GreyFrame(340, 256, 100);
  std::vector<unsigned char> smallMoved = GreyFrame(340, 256, 140);
  EXPECT_TRUE(ran(small, 340, 256));
  EXPECT_TRUE(ran(smallMoved, 340, 256));
  EXPECT_TRUE(ran(smallMoved, 340, 256));

  // Frames that cannot be measured do not pause it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.ExecAeControl(nullptr, nullptr, 3, 3, 32, nullptr, nullptr), 1);
}

TEST_F(AutoExposure, WaitCountsAfterConditionChanges) {
  zq::platform::ManualClock clock;
  PartsRig<CCoordinatesConverterZQ10> rig;
  OpenZQ10 zq10(&rig.context);
  EXPECT_EQ(zq10.WaitCount(kWidth, kHeight), 16);  // the first call: long since the last one
  EXPECT_EQ(zq10.WaitCount(kWidth, kHeight), 0);
  rig.converter.SetLVZoom(10, 10, static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(1));
  EXPECT_EQ(zq10.WaitCount(kWidth, kHeight), 2);
  rig.converter.SetLVZoom(0, 0, static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(0));
  ASSERT_EQ(zq10.SetIso(1, 800), 1);
  EXPECT_EQ(zq10.WaitCount(kWidth, kHeight), 12);
  ASSERT_EQ(zq10.SetIPColor(static_cast<tagCAM_IP_COLOR_MODE>(2)), 1);
  EXPECT_EQ(zq10.WaitCount(kWidth, kHeight), 4);
  EXPECT_EQ(zq10.WaitCount(340, 256), 2);
  clock.Advance(2001);
  EXPECT_EQ(zq10.WaitCount(340, 256), 16);
  clock.Advance(2000);
  EXPECT_EQ(zq10.WaitCount(340, 256), 0);

  PartsRig<CCoordinatesConverterZQ40> rig40;
  OpenZQ40 zq40(&rig40.context);
  zq40.WaitCount(kWidth, kHeight);
  ASSERT_EQ(zq40.SetIPColor(static_cast<tagCAM_IP_COLOR_MODE>(2)), 1);
  EXPECT_EQ(zq40.WaitCount(kWidth, kHeight), 0);  // no colour modes on the monochrome head
  ASSERT_EQ(zq40.SetMode(1, Mode(0)), 1);
  ASSERT_EQ(zq40.SetCCDSensitivityMode(1, static_cast<tagCAM_EXP_CCD_SENSITIVITY_MODE>(1)), 1);
  EXPECT_EQ(zq40.WaitCount(kWidth, kHeight), 16);

  PartsRig<CCoordinatesConverterZQ10> rig11;
  OpenZQ11 zq11(&rig11.context);
  zq11.WaitCount(kWidth, kHeight);
  ASSERT_EQ(zq11.SetCustomBWCoefficient(0.2, 0.7, 0.1), 1);
  EXPECT_EQ(zq11.WaitCount(kWidth, kHeight), 0);  // weights count in colour mode 5 only
  ASSERT_EQ(zq11.SetIPColor(static_cast<tagCAM_IP_COLOR_MODE>(5)), 1);
  EXPECT_EQ(zq11.WaitCount(kWidth, kHeight), 4);
  ASSERT_EQ(zq11.SetCustomBWCoefficient(0.3, 0.6, 0.1), 1);
  EXPECT_EQ(zq11.WaitCount(kWidth, kHeight), 12);
}

}  // namespace
}  // namespace zq::parts::test
