// The CIF3 work buffers: the driver's blocks made at initialisation (from the configuration),
// their failures, and the application's blocks attached and detached. The IP buffers are test
// doubles, so no test allocates hundreds of MiB.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Cif3Support.h"
#include "ipcommon/QelIPBuffer.h"

namespace zq::driver::cif3test {
namespace {

// MakeBuffer is a plain static function handed to SetIPBufferFactoryForTests, so the state it
// reads and fills is static as well; SetUp resets that state for each test.
class Cif3WorkBufferTest : public bringup::SimulatorTest {
 protected:
  static int32_t MakeBuffer(IQelIPBuffer** buffer) {
    // The fakes are owned by buffers_; the camera only gets a raw pointer to each.
    buffers_.push_back(std::make_unique<FakeIPBuffer>());
    // Only the first buffer made gets the refused block index; every buffer gets refuseResult_ as
    // its add result.
    if (buffers_.size() == 1) buffers_.back()->refuseBlock = refuseFirstBufferBlock_;
    buffers_.back()->addResult = refuseResult_;
    *buffer = buffers_.back().get();
    return S_OK;
  }
  void SetUp() override {
    SimulatorTest::SetUp();
    buffers_.clear();
    refuseFirstBufferBlock_ = -1;
    refuseResult_ = E_OUTOFMEMORY;
    // The factory in place before is kept and put back in TearDown.
    previous_ = CCameraZQCIF3::SetIPBufferFactoryForTests(&MakeBuffer);
  }
  void TearDown() override {
    // The camera is destroyed first, while the board slot and the fakes it releases still exist,
    // and only then is the factory restored and the fakes freed.
    camera_.reset();
    slot_.reset();
    CCameraZQCIF3::SetIPBufferFactoryForTests(previous_);
    buffers_.clear();
    SimulatorTest::TearDown();
  }
  int Open(int callerWorkBuffers) {
    board_ = new Cif3Board(&fate_);
    slot_ = std::make_unique<bringup::BoardSlot>(board_);
    camera_ = std::make_unique<OpenCIF3>();
    // The third argument asks for caller work buffers when it is nonzero.
    return camera_->InitializeCamera(0, nullptr, callerWorkBuffers);
  }
  FakeIPBuffer& First() { return *buffers_.at(0); }
  FakeIPBuffer& Second() { return *buffers_.at(1); }

  inline static std::vector<std::unique_ptr<FakeIPBuffer>> buffers_;
  inline static int refuseFirstBufferBlock_ = -1;
  inline static HRESULT refuseResult_ = E_OUTOFMEMORY;
  CCameraZQCIF3::IPBufferFactory previous_ = nullptr;
  BoardFate fate_;
  Cif3Board* board_ = nullptr;
  std::unique_ptr<bringup::BoardSlot> slot_;
  std::unique_ptr<OpenCIF3> camera_;
};

TEST_F(Cif3WorkBufferTest, DriverBlocksFromTheConfiguration) {
  struct Case {
    const char* debug;
    std::vector<uint64_t> sizes;
    std::vector<uint64_t> thresholds;
  };
  // 120586240 bytes is 115 MiB.
  const uint64_t kDefault = 120586240;
  const Case cases[] = {
      {"", {kDefault, kDefault, kDefault}, {}},
      {"AttachWorkBufferSize=64\nAttachWorkBufferCount=2\n", {67108864, 67108864}, {}},
      {"AttachWorkBufferSize=64\n", {kDefault, kDefault, kDefault}, {}},
      {"AttachWorkBufferCount=2\n", {kDefault, kDefault, kDefault}, {}},
      {"AttachWorkBufferThreshold=4096\n", {kDefault, kDefault, kDefault}, {4096}},
  };
  for (const Case& c : cases) {
    buffers_.clear();
    WriteIni(std::string("[VirtualCamera]\nEnumMode=2\n[Debug]\n") + c.debug);
    ASSERT_EQ(Open(0), 1) << c.debug;
    ASSERT_EQ(buffers_.size(), 1u) << c.debug;  // no second buffer without caller work buffers
    std::vector<uint64_t> sizes;
    for (const auto& block : First().blocks) sizes.push_back(block.size);
    EXPECT_EQ(sizes, c.sizes) << c.debug;
    EXPECT_EQ(First().thresholds, c.thresholds) << c.debug;
    EXPECT_TRUE(First().active) << c.debug;
    // The camera's first work buffer is the first fake the factory made.
    EXPECT_EQ(camera_->FirstWorkBuffer(), static_cast<IQelIPBuffer*>(&First()));
    camera_.reset();
    slot_.reset();
    // Destruction empties, deactivates and releases it.
    EXPECT_FALSE(buffers_[0]->active);
    EXPECT_GE(buffers_[0]->removeAlls, 1);
    EXPECT_EQ(buffers_[0]->references, 0u);
  }
}

TEST_F(Cif3WorkBufferTest, ARefusedBlockEndsInitialisation) {
  // The first buffer refuses its third block, so two blocks are in it when initialisation stops.
  refuseFirstBufferBlock_ = 2;
  ASSERT_EQ(Open(0), 0);
  // E_OUTOFMEMORY from the block maps to kCAM_OUT_OF_MEMORY, and the buffer is never activated.
  EXPECT_EQ(camera_->ErrorCode(), kCAM_OUT_OF_MEMORY);
  EXPECT_EQ(First().blocks.size(), 2u);
  EXPECT_FALSE(First().active);
  camera_.reset();
  slot_.reset();
  buffers_.clear();
  refuseResult_ = E_FAIL;
  ASSERT_EQ(Open(0), 0);
  // Any other refusal, here E_FAIL, maps to kCAM_API_INTERNAL_ERROR.
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_INTERNAL_ERROR);
}

TEST_F(Cif3WorkBufferTest, CallerBlocksAttachAndDetach) {
  ASSERT_EQ(Open(1), 1);
  ASSERT_EQ(buffers_.size(), 2u);
  ASSERT_EQ(First().blocks.size(), 1u);
  // In caller-buffer mode the first buffer holds a single 81920-byte block and stays inactive; the
  // caller's blocks go into the second buffer.
  EXPECT_EQ(First().blocks[0].size, 81920u);
  EXPECT_FALSE(First().active);
  camera_->SetState(kCamStateIdle);
  std::vector<unsigned char> a(64), b(32);
  uint64_t sizes[2] = {a.size(), b.size()};
  void* memory[2] = {a.data(), b.data()};
  // A block count of 0 and a null size array are refused as invalid parameters, and mode 0 as the
  // wrong synchronised mode.
  EXPECT_EQ(camera_->AttachSIAWorkBuffer(1, 0, sizes, memory), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_INVALID_PARAM);
  EXPECT_EQ(camera_->AttachSIAWorkBuffer(1, 2, nullptr, memory), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_INVALID_PARAM);
  EXPECT_EQ(camera_->AttachSIAWorkBuffer(0, 2, sizes, memory), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_WRONG_SYNCHRONIZED_MODE);
  ASSERT_EQ(camera_->AttachSIAWorkBuffer(1, 2, sizes, memory), 1);
  ASSERT_EQ(Second().blocks.size(), 2u);
  EXPECT_EQ(Second().blocks[1].memory, b.data());
  EXPECT_TRUE(Second().active);
  // Without a configured threshold the attached buffer gets the largest uint64_t value.
  EXPECT_EQ(Second().thresholds, std::vector<uint64_t>({~uint64_t{0}}));
  // An image still lives in the blocks: the buffer refuses to go.
  Second().deactivateResult = E_FAIL;
  EXPECT_EQ(camera_->DetachSIAWorkBuffer(1), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_FAILED_DETACH_WORK_BUFFER);
  EXPECT_EQ(Second().blocks.size(), 2u);
  Second().deactivateResult = S_OK;
  ASSERT_EQ(camera_->DetachSIAWorkBuffer(1), 1);
  EXPECT_TRUE(Second().blocks.empty());
  EXPECT_FALSE(Second().active);
  // A refused block takes the ones added before it away again.
  Second().refuseBlock = Second().added + 1;
  EXPECT_EQ(camera_->AttachSIAWorkBuffer(1, 2, sizes, memory), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_FAILED_ATTACH_WORK_BUFFER);
  // The block already added is removed again, leaving the buffer empty.
  EXPECT_TRUE(Second().blocks.empty());
  camera_->SetState(kCamStateLiveView);
  // Attaching is refused in the live-view state.
  EXPECT_EQ(camera_->AttachSIAWorkBuffer(1, 2, sizes, memory), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
}

TEST_F(Cif3WorkBufferTest, WithoutCallerBlocksAttachAndDetachAreRefused) {
  ASSERT_EQ(Open(0), 1);
  camera_->SetState(kCamStateIdle);
  unsigned char block[16];
  uint64_t size = sizeof(block);
  void* memory = block;
  // Without caller work buffers there is no second buffer, so attach and detach both fail.
  EXPECT_EQ(camera_->AttachSIAWorkBuffer(1, 1, &size, &memory), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_FAILED_ATTACH_WORK_BUFFER);
  EXPECT_EQ(camera_->DetachSIAWorkBuffer(1), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_FAILED_DETACH_WORK_BUFFER);
}

TEST_F(Cif3WorkBufferTest, AttachThresholdFromTheConfiguration) {
  WriteIni("[VirtualCamera]\nEnumMode=2\n[Debug]\nAttachWorkBufferThreshold=1000\n");
  ASSERT_EQ(Open(1), 1);
  camera_->SetState(kCamStateIdle);
  unsigned char block[16];
  uint64_t size = sizeof(block);
  void* memory = block;
  ASSERT_EQ(camera_->AttachSIAWorkBuffer(1, 1, &size, &memory), 1);
  // The configured threshold is set on the second buffer when blocks are attached.
  EXPECT_EQ(Second().thresholds, std::vector<uint64_t>({1000}));
  EXPECT_TRUE(First().thresholds.empty());  // the caller-buffer mode sets none at initialisation
}

}  // namespace
}  // namespace zq::driver::cif3test
