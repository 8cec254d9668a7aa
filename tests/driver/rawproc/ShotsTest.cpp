// Shots and their combination on the fixtures, and bleach correction with the real Wessorn:
// counts by shift type, refused blocks, the first shot's parameter object on the result,
// replacement of the shots and the cancel that stays.
#include <numeric>

#include "RawProcTestSupport.h"

namespace {

using rawtest::Ref;

constexpr uint16_t kShotWidth = 8;
constexpr uint16_t kShotHeight = 6;

class RawProcShotsTest : public rawtest::RawProcTest {
 protected:
  void SetUp() override {
    RawProcTest::SetUp();
    ASSERT_TRUE(manager_->Initialize());
  }
  void TearDown() override {
    manager_.reset();
    RawProcTest::TearDown();
  }
  // Shot i has shutter word 1000 + i, so its parameter object is known by it.
  void AddShots(int count, uint16_t width = kShotWidth, uint16_t height = kShotHeight) {
    for (int i = 0; i < count; ++i) {
      const std::vector<uint8_t> block = WriteSyntheticRaw(rawtest::RawSpec(width, height, 1000 + i));
      ASSERT_TRUE(manager_->AddRawImage(block.data(), block.size()));
    }
  }
  std::unique_ptr<CRawProcMgr> manager_ = std::make_unique<CRawProcMgr>(rawtest::FixtureFolder());
};

uint16_t ShutterOf(IQelImage* image) {
  Ref<Lumbrel::IQelZQImageParam> param(rawtest::ParamOf(image));
  uint16_t first = 0, second = 0;
  if (param.Get() == nullptr || FAILED(param->GetManualShutterSpeed(&first, &second))) return 0;
  return second;
}

TEST_F(RawProcShotsTest, BadBlocksAreRefusedAndTheShotsStay) {
  const std::vector<uint8_t> block = WriteSyntheticRaw(rawtest::RawSpec(kShotWidth, kShotHeight));
  EXPECT_FALSE(manager_->AddRawImage(nullptr, block.size()));
  EXPECT_FALSE(manager_->AddRawImage(block.data(), 0));
  AddShots(2);
  // A block shorter than its header says is refused by the image-parameter module.
  EXPECT_FALSE(manager_->AddRawImage(block.data(), block.size() / 2));
  EXPECT_EQ(manager_->GetImageCount(), 2u);
  manager_->ClearImages();
  EXPECT_EQ(manager_->GetImageCount(), 0u);
}

TEST_F(RawProcShotsTest, ShotCountsByShiftType) {
  struct Case {
    uint16_t shiftType;
    int shots;
    bool combines;
  };
  const Case cases[] = {{1, 8, false}, {1, 10, false}, {1, 9, true},  {2, 5, false},
                        {2, 4, true},  {3, 36, true},  {3, 9, false}, {2, 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shiftType) + " with " + std::to_string(c.shots));
    manager_->ClearImages();
    rawfixture::ResetControls();
    AddShots(c.shots);
    Ref<IQelImage> combined;
    EXPECT_EQ(manager_->CombineImages(combined.Out(), c.shiftType), c.combines ? TRUE : FALSE);
    EXPECT_EQ(combined.Get() != nullptr, c.combines);
    // A wrong count creates no command.
    EXPECT_EQ(rawtest::CallsStartingWith("Tindrel", "CreateCmdInstance").size(), c.combines ? 1u : 0u);
    EXPECT_EQ(manager_->GetImageCount(), static_cast<uint64_t>(c.shots));
  }
}

TEST_F(RawProcShotsTest, UnknownTypesMakeNoCommandAndSDZFailsAtCreation) {
  AddShots(4);
  Ref<IQelImage> combined;
  EXPECT_FALSE(manager_->CombineImages(combined.Out(), 0));
  EXPECT_FALSE(manager_->CombineImages(combined.Out(), 5));
  EXPECT_TRUE(rawtest::CallsStartingWith("Tindrel", "CreateCmdInstance").empty());
  EXPECT_FALSE(manager_->CombineImages(combined.Out(), 4));
  EXPECT_EQ(rawfixture::Calls("Tindrel"),
            (std::vector<std::string>{"Factory", "CreateCmdInstance(TINDREL::IShiftSDZImageConvertCmd)"}));
  EXPECT_FALSE(manager_->CombineImages(nullptr, 2));
  EXPECT_EQ(combined.Get(), nullptr);
}

TEST_F(RawProcShotsTest, CombinedImageCarriesTheFirstShotsParameterObject) {
  AddShots(9);
  Ref<IQelImage> combined;
  ASSERT_TRUE(manager_->CombineImages(combined.Out(), 1));
  ASSERT_EQ(combined->GetWidth(), 3u * kShotWidth);
  ASSERT_EQ(combined->GetHeight(), 3u * kShotHeight);
  EXPECT_EQ(ShutterOf(combined.Get()), 1000);
  // The fixture's tile: shot 4 at the centre.
  const SyntheticRawSpec spec = rawtest::RawSpec(kShotWidth, kShotHeight);
  const auto* samples = static_cast<const uint16_t*>(combined->GetBuffer());
  EXPECT_EQ(samples[(kShotHeight + 2) * 3 * kShotWidth + kShotWidth + 3], SyntheticBayerSample(spec, 3, 2));
  EXPECT_EQ(rawtest::CallsStartingWith("Tindrel", "3x3."),
            (std::vector<std::string>{"3x3.SetParam(9)", "3x3.Execute"}));
  // The combination finished one step through its sink.
  EXPECT_EQ(manager_->GetStepsDone(), 1u);
}

TEST_F(RawProcShotsTest, FailingStepsGiveFalseAndKeepTheShots) {
  for (int step : {rawfixture::kCreateCommand, rawfixture::kSetParam, rawfixture::kExecute, rawfixture::kGetResult}) {
    SCOPED_TRACE(step);
    manager_->ClearImages();
    AddShots(4);
    rawfixture::ControlOf("Tindrel").failStep = step;
    Ref<IQelImage> combined;
    EXPECT_FALSE(manager_->CombineImages(combined.Out(), 2));
    EXPECT_EQ(combined.Get(), nullptr);
    EXPECT_EQ(manager_->GetImageCount(), 4u);
    EXPECT_EQ(rawfixture::ControlOf("Tindrel").liveObjects.load(), 1);  // the service only
  }
}

// Mean of the samples of tile k of a 3 x 3 combination of shots of kShotWidth x kShotHeight.
double TileMean(IQelImage* combined, int k) {
  const auto* samples = static_cast<const uint16_t*>(combined->GetBuffer());
  double sum = 0;
  for (int y = 0; y < kShotHeight; ++y) {
    for (int x = 0; x < kShotWidth; ++x) {
      sum += samples[((k / 3) * kShotHeight + y) * 3 * kShotWidth + (k % 3) * kShotWidth + x];
    }
  }
  return sum / (kShotWidth * kShotHeight);
}

class RawProcBleachTest : public RawProcShotsTest {
 protected:
  // Nine shots, each dimmer than the one before (their gains differ).
  void AddFadingShots() {
    for (int i = 0; i < 9; ++i) {
      SyntheticRawSpec spec = rawtest::RawSpec(kShotWidth, kShotHeight, 1000 + i);
      std::vector<uint8_t> block = WriteSyntheticRaw(spec);
      auto* samples = reinterpret_cast<uint16_t*>(block.data() + Lumbrel::rawblock::kHeaderBytes);
      for (int s = 0; s < kShotWidth * kShotHeight; ++s) samples[s] = static_cast<uint16_t>(samples[s] * (10 - i) / 10);
      ASSERT_TRUE(manager_->AddRawImage(block.data(), block.size()));
    }
  }
};

TEST_F(RawProcBleachTest, CorrectionReplacesTheShots) {
  AddFadingShots();
  EXPECT_FALSE(manager_->ExecBleachCorrection(2));  // nine shots are not a four-shot series
  ASSERT_TRUE(manager_->ExecBleachCorrection(1));
  EXPECT_EQ(manager_->GetImageCount(), 9u);
  Ref<IQelImage> combined;
  ASSERT_TRUE(manager_->CombineImages(combined.Out(), 1));
  EXPECT_EQ(ShutterOf(combined.Get()), 1000);
  for (int k = 1; k < 9; ++k) EXPECT_NEAR(TileMean(combined.Get(), k), TileMean(combined.Get(), 0), 1.0) << k;
}

TEST_F(RawProcBleachTest, ARefusedCorrectionLeavesTheShotsAndTheCancelStays) {
  AddFadingShots();
  manager_->SetCancel(1);
  EXPECT_FALSE(manager_->ExecBleachCorrection(1));
  EXPECT_EQ(manager_->GetImageCount(), 9u);
  // Combination and bleach correction do not reset their flags: still cancelled.
  Ref<IQelImage> combined;
  EXPECT_FALSE(manager_->CombineImages(combined.Out(), 1));
  EXPECT_FALSE(manager_->ExecBleachCorrection(1));
  manager_->InitProgress(12, 0, 1);
  ASSERT_TRUE(manager_->CombineImages(combined.Out(), 1));
  // The shots are the uncorrected ones.
  EXPECT_LT(TileMean(combined.Get(), 8), TileMean(combined.Get(), 0) * 0.5);
  manager_->SetCancel(1);
  EXPECT_FALSE(manager_->CombineImages(combined.Out(), 1));
  manager_->SetCancel(0);
  EXPECT_TRUE(manager_->CombineImages(combined.Out(), 1));
}

}  // namespace
