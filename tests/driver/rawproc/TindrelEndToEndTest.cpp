// The real image-combination module (libTindrel.so) through the manager, in a module folder of
// its own: shots parsed by the real image-parameter module, combined by shift type, the result
// carrying the first shot's parameter object; the SDZ type refused at command creation; a
// cancel during the 3x3 combination.
#include <thread>

#include "RawProcTestSupport.h"

namespace {

using rawtest::Ref;

constexpr uint16_t kWidth = 8;
constexpr uint16_t kHeight = 6;

std::string TindrelFolder() { return ZQ_MODULE_FOLDER_RAWPROC_TINDREL_MODULES; }

class TindrelEndToEndTest : public rawtest::RawProcTest {
 protected:
  void SetUp() override {
    RawProcTest::SetUp();
    ASSERT_TRUE(manager_->Initialize());
  }
  void TearDown() override {
    manager_.reset();
    RawProcTest::TearDown();
  }
  // Shot i: shutter word 1000 + i, samples of the writer's ramp plus 16 i.
  std::vector<std::vector<uint16_t>> AddShots(int count) {
    std::vector<std::vector<uint16_t>> samples;
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> block = WriteSyntheticRaw(rawtest::RawSpec(kWidth, kHeight, 1000 + i));
      auto* words = reinterpret_cast<uint16_t*>(block.data() + Lumbrel::rawblock::kHeaderBytes);
      for (int s = 0; s < kWidth * kHeight; ++s) words[s] = static_cast<uint16_t>(words[s] + 16 * i);
      samples.emplace_back(words, words + kWidth * kHeight);
      EXPECT_TRUE(manager_->AddRawImage(block.data(), block.size()));
    }
    return samples;
  }
  std::unique_ptr<CRawProcMgr> manager_ = std::make_unique<CRawProcMgr>(TindrelFolder());
};

uint16_t ShutterOf(IQelImage* image) {
  Ref<Lumbrel::IQelZQImageParam> param(rawtest::ParamOf(image));
  uint16_t first = 0, second = 0;
  if (param.Get() == nullptr || FAILED(param->GetManualShutterSpeed(&first, &second))) return 0;
  return second;
}

TEST_F(TindrelEndToEndTest, NineShotsCombine3x3) {
  const auto shots = AddShots(9);
  manager_->InitProgress(11, 0, 1);
  Ref<IQelImage> combined;
  ASSERT_TRUE(manager_->CombineImages(combined.Out(), 1));
  ASSERT_EQ(combined->GetWidth(), 3u * kWidth);
  ASSERT_EQ(combined->GetHeight(), 3u * kHeight);
  EXPECT_EQ(ShutterOf(combined.Get()), 1000);
  const auto* samples = static_cast<const uint16_t*>(combined->GetBuffer());
  const uint32_t stride = 3 * kWidth;
  // Shot 0 at (0, 0), shot 1 at (0, 2), shot 2 at (0, 4), shot 8 at (4, 4) (row, column).
  EXPECT_EQ(samples[0], shots[0][0]);
  EXPECT_EQ(samples[2], shots[1][0]);
  EXPECT_EQ(samples[4], shots[2][0]);
  EXPECT_EQ(samples[4 * stride + 4], shots[8][0]);
  // The combination is one finished step.
  EXPECT_EQ(manager_->GetStepsDone(), 1u);
}

TEST_F(TindrelEndToEndTest, FourAndThirtySixShotsConvertToThreePlanes) {
  struct Case {
    uint16_t shiftType;
    int shots;
    uint32_t width;
    uint32_t height;
  };
  for (const Case& c : {Case{2, 4, kWidth, 3u * kHeight}, Case{3, 36, 3u * kWidth, 9u * kHeight}}) {
    SCOPED_TRACE(c.shiftType);
    manager_->ClearImages();
    const auto shots = AddShots(c.shots);
    Ref<IQelImage> combined;
    ASSERT_TRUE(manager_->CombineImages(combined.Out(), c.shiftType));
    EXPECT_EQ(combined->GetWidth(), c.width);
    EXPECT_EQ(combined->GetHeight(), c.height);
    EXPECT_EQ(ShutterOf(combined.Get()), 1000);
    if (c.shots == 4) {
      // Plane 0 (2, 2) = shot 0 (2, 2).
      const auto* samples = static_cast<const uint16_t*>(combined->GetBuffer());
      EXPECT_EQ(samples[2 * kWidth + 2], shots[0][2 * kWidth + 2]);
    }
  }
}

TEST_F(TindrelEndToEndTest, SDZAndWrongCountsFail) {
  AddShots(4);
  Ref<IQelImage> combined;
  EXPECT_FALSE(manager_->CombineImages(combined.Out(), 4));
  EXPECT_FALSE(manager_->CombineImages(combined.Out(), 1));
  EXPECT_EQ(combined.Get(), nullptr);
}

TEST_F(TindrelEndToEndTest, CancelDuringThe3x3Fails) {
  AddShots(9);
  manager_->SetCancel(1);
  Ref<IQelImage> combined;
  EXPECT_FALSE(manager_->CombineImages(combined.Out(), 1));
  EXPECT_EQ(combined.Get(), nullptr);
  // A new development clears the cancel.
  manager_->ClearImages();
  AddShots(9);
  manager_->InitProgress(11, 0, 1);
  EXPECT_TRUE(manager_->CombineImages(combined.Out(), 1));
}

}  // namespace
