// Halation rejection and noise reduction on the fixtures: the curve table by output bits, the
// three asymmetry curves, strength, saturation and the contrast pair on the parameter object,
// the EEPROM area, refusals and failing steps.
#include "RawProcTestSupport.h"

namespace {

using rawtest::Ref;

// Head EEPROM words 2560 on, each holding its own element index.
constexpr uint32_t kEepromWords = 1536;
constexpr uint32_t kFirstEepromWord = 2560;

class RawProcCorrectionTest : public rawtest::RawProcTest {
 protected:
  void SetUp() override {
    RawProcTest::SetUp();
    ASSERT_TRUE(manager_->Initialize());
    SyntheticRawSpec spec = rawtest::RawSpec(8, 6);
    image_.Out();
    *image_.Out() = rawtest::ImageOf(WriteSyntheticRaw(spec));
    ASSERT_NE(image_.Get(), nullptr);
    Ref<Lumbrel::IQelZQImageParam> param(rawtest::ParamOf(image_.Get()));
    std::vector<uint16_t> words(kEepromWords);
    for (uint32_t i = 0; i < kEepromWords; ++i) words[i] = static_cast<uint16_t>(i);
    ASSERT_EQ(param->SetEepromData(words.data(), words.size()), S_OK);
  }
  void TearDown() override {
    image_.Reset();
    manager_.reset();
    RawProcTest::TearDown();
  }
  Lumbrel::IQelZQImageParam* Param() { return rawtest::ParamOf(image_.Get()); }

  std::unique_ptr<CRawProcMgr> manager_ = std::make_unique<CRawProcMgr>(rawtest::FixtureFolder());
  Ref<IQelImage> image_;
};

std::string Curve(const char* name, int bits, int level, int first) {
  std::string text = std::string("Halation.") + name + "=";
  for (int i = 0; i < 15; ++i) {
    text += (i != 0 ? "," : "") + std::to_string(level < 0 ? 0 : rawfixture::CurveValue(bits, level, first + i));
  }
  return text;
}

TEST_F(RawProcCorrectionTest, HalationCurvesAndSettingsReachTheParameterObject) {
  struct Case {
    uint16_t bits;
    uint32_t level;
    int tableBits;
    bool known;
  };
  const Case cases[] = {{8, 30, 8, true},  {14, 70, 14, true}, {12, 100, 14, true},
                        {16, 0, 14, true}, {8, 55, 8, false},  {14, 110, 14, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, level " + std::to_string(c.level));
    rawfixture::ResetControls();
    manager_->SetBits(c.bits);
    Ref<IQelImage> output;
    ASSERT_TRUE(manager_->ExecHalationRejection(output.Out(), image_.Get(), 7 + c.bits, 40 + c.bits, c.level, 400, 2));
    const int level = c.known ? static_cast<int>(c.level) : -1;
    EXPECT_EQ(rawtest::CallsStartingWith("Pavvick", "Halation."),
              (std::vector<std::string>{
                  "Halation.Curve" + std::to_string(c.tableBits) + "(" + std::to_string(c.level) + ")",
                  "Halation.SetParam", "Halation.Execute", "Halation.Strength=" + std::to_string(7 + c.bits),
                  "Halation.Saturation=" + std::to_string(40 + c.bits), Curve("AsymmetryIn", c.tableBits, level, 0),
                  Curve("AsymmetrySlp", c.tableBits, level, 15), Curve("AsymmetryOut", c.tableBits, level, 30)}));
    // The copy-through output keeps the samples.
    ASSERT_NE(output.Get(), nullptr);
    EXPECT_EQ(output->GetDataSize(), image_->GetDataSize());
  }
}

// The first noise-suppression slope of the object's contrast pair (from the EEPROM words).
uint16_t NoiseSupSlp1(Lumbrel::IQelZQImageParam* param) {
  Ref<IQelArray<unsigned short>> values;
  if (FAILED(param->GetNoiseSupSlp1(values.Out()))) return 0;
  return values->GetPointer()[0];
}
// The word of ISO `iso` and mode `mode`, by the EEPROM's table layout: 96 words per ISO step from
// 100, 24 per mode, from word 2643.
uint16_t SlopeWord(int isoStep, int mode) {
  return static_cast<uint16_t>(2643 + 96 * isoStep + 24 * mode - kFirstEepromWord);
}

TEST_F(RawProcCorrectionTest, ContrastPairIsSetForModesZeroToThreeOnly) {
  Ref<Lumbrel::IQelZQImageParam> param(Param());
  const uint16_t own = NoiseSupSlp1(param.Get());
  EXPECT_EQ(own, SlopeWord(1, 1));  // the object's own pair: ISO 200, mode 1
  Ref<IQelImage> output;
  for (int32_t mode : {-1, 4, 5}) {
    ASSERT_TRUE(manager_->ExecHalationRejection(output.Out(), image_.Get(), 1, 1, 10, 800, mode));
    EXPECT_EQ(NoiseSupSlp1(param.Get()), own) << mode;
  }
  for (int32_t mode : {0, 3}) {
    ASSERT_TRUE(manager_->ExecHalationRejection(output.Out(), image_.Get(), 1, 1, 10, 800, mode));
    EXPECT_EQ(NoiseSupSlp1(param.Get()), SlopeWord(3, mode)) << mode;
  }
}

// The first stage's noise-reduction gain for Y of the object's EEPROM area; 0 when the area
// selects none.
uint16_t NrGainY(Lumbrel::IQelZQImageParam* param) {
  Ref<IQelArray<unsigned short>> values;
  if (FAILED(param->GetNrGainY(values.Out()))) return 0;
  return values->GetPointer()[0];
}

TEST_F(RawProcCorrectionTest, NoiseReductionSetsTheEepromArea) {
  Ref<Lumbrel::IQelZQImageParam> param(Param());
  struct Case {
    int32_t area;
    uint16_t gain;  // word 3452 + 247 x (area - 1), low byte
  };
  const Case cases[] = {{2, (3452 + 247 - kFirstEepromWord) & 0xFF}, {7, 0},
                        {3, (3452 + 494 - kFirstEepromWord) & 0xFF}, {-1, 0},
                        {1, (3452 - kFirstEepromWord) & 0xFF},       {0, 0}};
  for (const Case& c : cases) {
    rawfixture::ResetControls();
    Ref<IQelImage> output;
    ASSERT_TRUE(manager_->ExecNoiseReduction(output.Out(), image_.Get(), c.area)) << c.area;
    EXPECT_EQ(NrGainY(param.Get()), c.gain) << c.area;
    EXPECT_EQ(rawtest::CallsStartingWith("Nostrid", "Noise."),
              (std::vector<std::string>{"Noise.SetParam", "Noise.Execute"}));
  }
  // Three strips and the completion: progress went through the sink.
  manager_->InitProgress(2, 0, 0);
  Ref<IQelImage> output;
  ASSERT_TRUE(manager_->ExecNoiseReduction(output.Out(), image_.Get(), 1));
  EXPECT_EQ(manager_->GetPercent(), 50u);
}

TEST_F(RawProcCorrectionTest, RefusalsAndFailingSteps) {
  Ref<IQelImage> output;
  EXPECT_FALSE(manager_->ExecHalationRejection(nullptr, image_.Get(), 1, 1, 10, 200, 1));
  EXPECT_FALSE(manager_->ExecHalationRejection(output.Out(), nullptr, 1, 1, 10, 200, 1));
  EXPECT_FALSE(manager_->ExecNoiseReduction(nullptr, image_.Get(), 1));
  EXPECT_FALSE(manager_->ExecNoiseReduction(output.Out(), nullptr, 1));
  Ref<IQelImage> bare;
  ASSERT_EQ(QelCreateImage(bare.Out(), QEL_SIGNAL_BGR, 4, 4, 16, 3, 14), S_OK);
  EXPECT_FALSE(manager_->ExecHalationRejection(output.Out(), bare.Get(), 1, 1, 10, 200, 1));
  EXPECT_FALSE(manager_->ExecNoiseReduction(output.Out(), bare.Get(), 1));
  for (int step : {rawfixture::kCreateCommand, rawfixture::kSetParam, rawfixture::kExecute, rawfixture::kGetResult}) {
    SCOPED_TRACE(step);
    rawfixture::ResetControls();
    rawfixture::ControlOf("Pavvick").failStep = step;
    rawfixture::ControlOf("Nostrid").failStep = step;
    EXPECT_FALSE(manager_->ExecHalationRejection(output.Out(), image_.Get(), 1, 1, 10, 200, 1));
    EXPECT_FALSE(manager_->ExecNoiseReduction(output.Out(), image_.Get(), 1));
    EXPECT_EQ(output.Get(), nullptr);
    EXPECT_EQ(rawfixture::ControlOf("Pavvick").liveObjects.load(), 1);
    EXPECT_EQ(rawfixture::ControlOf("Nostrid").liveObjects.load(), 1);
  }
  // Both reset their cancel flags: a cancel left from before does not stop them.
  rawfixture::ResetControls();
  manager_->SetCancel(1);
  EXPECT_TRUE(manager_->ExecHalationRejection(output.Out(), image_.Get(), 1, 1, 10, 200, 1));
  EXPECT_TRUE(manager_->ExecNoiseReduction(output.Out(), image_.Get(), 1));
}

}  // namespace
