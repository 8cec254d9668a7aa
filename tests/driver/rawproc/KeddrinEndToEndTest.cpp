// The real raw-development module (libKeddrin.so, with libCorvale.so beside it) through the
// manager, in a module folder of its own: a raw block developed whole (kind 0), a pixel-shift
// Bayer image strip by strip (kind 1) and a stacked three-plane image strip by strip (kind 2)
// give the pixels of the module's commands run directly on the same blocks; a cancel during a
// development gives FALSE.
#include <atomic>
#include <chrono>
#include <thread>

#include "RawProcTestSupport.h"
#include "modules/ModuleFactories.h"
#include "platform/DynamicLibrary.h"

namespace {

using rawtest::Ref;
constexpr uint32_t kMiB = 1024 * 1024;

// The module folder comes from a build-time macro, so this test loads the real module rather than
// the fixtures.
std::string KeddrinFolder() { return ZQ_MODULE_FOLDER_RAWPROC_KEDDRIN_MODULES; }

// A crop of the development scene, Bayer: 208 x 160, area (10, 12, 184, 136).
SyntheticRawSpec BayerScene() {
  SyntheticRawSpec spec;
  spec.width = 208;
  spec.height = 160;
  // The area sits inside the frame at offset (10, 12), so the developed output is 184 x 136, as
  // checked below.
  spec.outputArea = {10, 12, 184, 136};
  spec.developmentScene = true;
  spec.developmentFields = true;
  return spec;
}

// The same scene as three stacked planes of 120 x 90, area (16, 16, 88, 58).
SyntheticRawSpec StackedScene() {
  SyntheticRawSpec spec = BayerScene();
  spec.width = 120;
  // A height of 270 holds three stacked planes of 90 rows each.
  spec.height = 270;
  spec.outputArea = {16, 16, 88, 58};
  spec.stackedPlanes = true;
  return spec;
}

std::vector<uint8_t> Bytes(IQelImage* image) {
  const auto* data = static_cast<const uint8_t*>(image->GetBuffer());
  // Copies exactly GetDataSize bytes, so two images compare by their whole buffers.
  return std::vector<uint8_t>(data, data + image->GetDataSize());
}

class KeddrinEndToEndTest : public rawtest::RawProcTest {
 protected:
  void SetUp() override {
    RawProcTest::SetUp();
    ASSERT_TRUE(manager_->Initialize());
    // The module is also opened directly, to get the service factory that produces the reference
    // pixels in CommandPath.
    ASSERT_TRUE(module_.Open(KeddrinFolder() + QelModuleFileName("Keddrin"))) << module_.LastError();
    factory_ = reinterpret_cast<PFN_CRawDevelopService_CreateServiceInstance>(
        module_.Symbol("CRawDevelopService_CreateServiceInstance"));
    ASSERT_NE(factory_, nullptr);
  }
  void TearDown() override {
    manager_.reset();
    RawProcTest::TearDown();
  }

  // The command of iid run directly on the block's image with the given settings (whole).
  template <class ICmd>
  std::vector<uint8_t> CommandPath(REFIID iid, const std::vector<uint8_t>& block, uint16_t bits, uint16_t mode) {
    // Each call builds a fresh service and makes the same calls in the same order as the manager,
    // with the flag fixed at 0. A missing result gives an empty vector, so the comparison fails
    // instead of dereferencing null.
    Ref<KEDDRIN::IRawDevelopService> service;
    EXPECT_EQ(factory_(service.Out(), nullptr, nullptr), S_OK);
    void* made = nullptr;
    EXPECT_EQ(service->CreateCmdInstance(iid, &made), S_OK);
    Ref<ICmd> command(static_cast<ICmd*>(made));
    Ref<IQelImage> raw(rawtest::ImageOf(block));
    EXPECT_EQ(command->SetParam(raw.Get()), S_OK);
    EXPECT_EQ(command->SetBits(bits), S_OK);
    EXPECT_EQ(command->SetMode(mode), S_OK);
    EXPECT_EQ(command->SetFlag(0), S_OK);
    EXPECT_EQ(command->Execute(), S_OK);
    Ref<IQelImage> out;
    EXPECT_EQ(command->GetResult(out.Out()), S_OK);
    return out.Get() != nullptr ? Bytes(out.Get()) : std::vector<uint8_t>{};
  }

  std::unique_ptr<CRawProcMgr> manager_ = std::make_unique<CRawProcMgr>(KeddrinFolder());
  zq::platform::DynamicLibrary module_;
  PFN_CRawDevelopService_CreateServiceInstance factory_ = nullptr;
};

TEST_F(KeddrinEndToEndTest, DevelopRawDataGivesTheCommandsPixels) {
  const std::vector<uint8_t> block = WriteSyntheticRaw(BayerScene());
  for (uint16_t bits : {8, 14}) {
    SCOPED_TRACE(bits);
    manager_->SetBits(bits);
    // Mode 1 and flag 0 match the settings CommandPath passes, so both paths develop alike.
    manager_->SetMode(1);
    manager_->SetFlag(0);
    Ref<IQelImage> developed;
    ASSERT_TRUE(manager_->DevelopRawData(developed.Out(), block.data(), block.size(), 0));
    ASSERT_EQ(developed->GetWidth(), 184u);
    ASSERT_EQ(developed->GetHeight(), 136u);
    EXPECT_EQ(developed->GetSignalType(), QEL_SIGNAL_BGR);
    EXPECT_EQ(Bytes(developed.Get()),
              CommandPath<KEDDRIN::IRawDevelopCmd>(KEDDRIN::IID_IRawDevelopCmd, block, bits, 1));
  }
}

TEST_F(KeddrinEndToEndTest, StripsGiveTheWholeCommandsPixels) {
  struct Case {
    uint16_t kind;
    uint16_t shiftType;
    uint32_t bytes;
    bool stacked;
  };
  // The shift types and byte budgets are chosen so that development takes more than one strip,
  // which the strip-count check confirms.
  for (const Case& c : {Case{1, 1, 16 * kMiB, false}, Case{2, 2, 80 * kMiB, true}}) {
    const std::vector<uint8_t> block = WriteSyntheticRaw(c.stacked ? StackedScene() : BayerScene());
    for (uint16_t bits : {8, 16}) {
      SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(bits));
      manager_->InitProgress(1, c.bytes, c.shiftType);
      manager_->SetBits(bits);
      manager_->SetMode(1);
      Ref<IQelImage> raw(rawtest::ImageOf(block));
      Ref<IQelImage> developed;
      ASSERT_TRUE(manager_->DevelopImage(developed.Out(), raw.Get(), c.kind));
      EXPECT_GT(manager_->GetStripCount(), 1u);
      const std::vector<uint8_t> whole =
          c.stacked
              ? CommandPath<KEDDRIN::IShift3CCDRawDevelopCmd>(KEDDRIN::IID_IShift3CCDRawDevelopCmd, block, bits, 1)
              : CommandPath<KEDDRIN::IShiftRawDevelopCmd>(KEDDRIN::IID_IShiftRawDevelopCmd, block, bits, 1);
      EXPECT_EQ(developed->GetWidth(), c.stacked ? 88u : 184u);
      EXPECT_EQ(developed->GetHeight(), c.stacked ? 58u : 136u);
      // The strip-by-strip output must equal the whole command's bytes, so joining the strips
      // leaves no visible seams.
      EXPECT_EQ(Bytes(developed.Get()), whole);
    }
  }
}

TEST_F(KeddrinEndToEndTest, CancelDuringADevelopmentFails) {
  const std::vector<uint8_t> block = WriteSyntheticRaw(BayerScene());
  // Progress is restarted so that the canceller's wait for a non-zero percent refers to this
  // development.
  manager_->InitProgress(1, 0, 0);
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The canceller waits until progress shows the development under way, the call has returned,
    // or 20 seconds have passed. It then sets the cancel.
    while (!done.load() && manager_->GetPercent() == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    manager_->SetCancel(1);
  });
  Ref<IQelImage> developed;
  const BOOL result = manager_->DevelopRawData(developed.Out(), block.data(), block.size(), 0);
  done.store(true);
  canceller.join();
  // A cancel during development makes the call return FALSE and leaves no output.
  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(developed.Get(), nullptr);
}

}  // namespace
