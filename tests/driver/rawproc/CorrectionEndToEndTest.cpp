// The real halation-rejection and noise-reduction modules (libPavvick.so, libNostrid.so) through
// the manager, in a module folder of their own: an 8-bit and a 14-bit picture of a dark room with
// a bright window, each carrying a raw block's parameter object, come back corrected, the same
// size, and the same on a rerun (the halation module needs at least 121 x 91).
#include <cstring>

#include "RawProcTestSupport.h"

namespace {

using rawtest::Ref;

std::string CorrectionFolder() { return ZQ_MODULE_FOLDER_RAWPROC_CORRECTION_MODULES; }

// A B, G, R picture (8-bit samples in bytes, deeper ones in 16-bit containers): a dark gradient
// with a bright window in its upper right quarter, and a raw block's parameter object attached.
IQelImage* DarkRoomWithWindow(uint32_t width, uint32_t height, uint32_t bits) {
  IQelImage* image = nullptr;
  const uint32_t container = bits == 8 ? 8 : 16;
  EXPECT_EQ(QelCreateImage(&image, QEL_SIGNAL_BGR, width, height, container, 3, bits), S_OK);
  if (image == nullptr) return nullptr;
  const uint32_t maxValue = (1u << bits) - 1;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < 3; ++c) {
        const bool window = x > width / 2 && y < height / 2;
        const uint32_t value = window ? maxValue * 9 / 10 : maxValue * (x + y + 7 * c) / (3 * (width + height));
        const size_t index = (size_t{y} * width + x) * 3 + c;
        if (container == 8) {
          static_cast<uint8_t*>(image->GetBuffer())[index] = static_cast<uint8_t>(value);
        } else {
          static_cast<uint16_t*>(image->GetBuffer())[index] = static_cast<uint16_t>(value);
        }
      }
    }
  }
  Ref<IQelImage> block(rawtest::ImageOf(WriteSyntheticRaw(rawtest::RawSpec(16, 8))));
  void* param = nullptr;
  EXPECT_EQ(block->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &param), S_OK);
  image->SetAttachment(static_cast<Lumbrel::IQelZQImageParam*>(param));
  static_cast<Lumbrel::IQelZQImageParam*>(param)->Release();
  return image;
}

class CorrectionEndToEndTest : public rawtest::RawProcTest {
 protected:
  void SetUp() override {
    RawProcTest::SetUp();
    ASSERT_TRUE(manager_->Initialize());
  }
  void TearDown() override {
    manager_.reset();
    RawProcTest::TearDown();
  }
  std::unique_ptr<CRawProcMgr> manager_ = std::make_unique<CRawProcMgr>(CorrectionFolder());
};

// Runs one correction twice on each depth's picture: both runs give the same, changed picture.
template <class Correct>
void ExpectCorrectedAndRepeatable(CRawProcMgr& manager, Correct&& correct) {
  for (const uint16_t bits : {uint16_t{8}, uint16_t{14}}) {
    SCOPED_TRACE(bits);
    Ref<IQelImage> input(DarkRoomWithWindow(160, 120, bits));
    ASSERT_NE(input.Get(), nullptr);
    manager.SetBits(bits);
    Ref<IQelImage> first;
    Ref<IQelImage> second;
    ASSERT_TRUE(correct(first.Out(), input.Get()));
    ASSERT_TRUE(correct(second.Out(), input.Get()));
    ASSERT_NE(first.Get(), nullptr);
    ASSERT_NE(second.Get(), nullptr);
    EXPECT_EQ(first->GetWidth(), 160u);
    EXPECT_EQ(first->GetHeight(), 120u);
    ASSERT_EQ(first->GetDataSize(), second->GetDataSize());
    EXPECT_EQ(std::memcmp(first->GetBuffer(), second->GetBuffer(), first->GetDataSize()), 0);
    // The correction changed the picture (the input is left as it was).
    const size_t inputBytes = input->GetDataSize();
    EXPECT_TRUE(first->GetDataSize() != inputBytes ||
                std::memcmp(first->GetBuffer(), input->GetBuffer(), inputBytes) != 0);
  }
}

TEST_F(CorrectionEndToEndTest, HalationRejection) {
  ExpectCorrectedAndRepeatable(*manager_, [&](IQelImage** out, IQelImage* in) {
    return manager_->ExecHalationRejection(out, in, 50, 50, 50, 400, 1);
  });
}

TEST_F(CorrectionEndToEndTest, NoiseReduction) {
  ExpectCorrectedAndRepeatable(
      *manager_, [&](IQelImage** out, IQelImage* in) { return manager_->ExecNoiseReduction(out, in, 1); });
}

TEST_F(CorrectionEndToEndTest, AnImageWithoutParameterObjectIsRefused) {
  Ref<IQelImage> bare;
  ASSERT_EQ(QelCreateImage(bare.Out(), QEL_SIGNAL_BGR, 32, 16, 8, 3, 8), S_OK);
  manager_->SetBits(8);
  Ref<IQelImage> output;
  EXPECT_FALSE(manager_->ExecHalationRejection(output.Out(), bare.Get(), 50, 50, 50, 400, 1));
  EXPECT_FALSE(manager_->ExecNoiseReduction(output.Out(), bare.Get(), 1));
  EXPECT_EQ(output.Get(), nullptr);
}

}  // namespace
