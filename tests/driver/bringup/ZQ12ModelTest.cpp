// The ZQ12 on a scripted board: the status words and acknowledgements of its power changes (the
// missing acknowledgement on a manual clock), behaviour mode and CPU memory, the image
// information, and crafted frames in a half of the DMA buffer: the frames that are dropped, the
// record the delivered ones leave, and headers that cannot be read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../imageinfo/FrameBuilder.h"
#include "ModelCameraSupport.h"
#include "driver/FrameFormat.h"
#include "platform/Clock.h"

namespace zq::driver::bringup {
namespace {

// A board whose head acknowledges the power instructions with notifications 14 and 15, as the
// board's event thread would raise them.
class AckBoard : public LockedBoard {
 public:
  using LockedBoard::LockedBoard;
  std::atomic<CCameraZQ*> camera{nullptr};
  std::atomic<bool> acknowledges{true};
  std::vector<int32_t> instructions;
  tagVRELRESULT InstructCamera(tagE_INSID id) override {
    {
      std::lock_guard lock(mutex_);
      instructions.push_back(id);
    }
    CCameraZQ* target = camera.load();
    if (target != nullptr && acknowledges.load() && (id == E_INSID_POWER_ON || id == E_INSID_POWER_OFF)) {
      CCameraZQ::PreCameraBoardCallback(id == E_INSID_POWER_ON ? VRELMSG_POWER_ON_DONE : VRELMSG_POWER_OFF_DONE, 0, 0,
                                        nullptr, nullptr, target);
    }
    return VREL_OK;
  }
  std::vector<int32_t> Instructions() {
    std::lock_guard lock(mutex_);
    return instructions;
  }
};

// The ZQ12 with its power acknowledgement open to the tests as well.
class OpenZQ12 : public OpenModel<CCameraZQ12> {
 public:
  using CCameraZQ12::m_powerOnAck;
};

class ZQ12ModelTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    board_ = new AckBoard(&fate_);
    board_->readWords[E_PRMID_STATUS] = {0x0029};
    slot_ = std::make_unique<BoardSlot>(board_);
    camera_ = std::make_unique<OpenZQ12>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    board_->camera.store(camera_.get());
    ASSERT_EQ(camera_->RegisterCallback(&ReportLog::Callback, &log_), 1);
  }
  void TearDown() override {
    board_->camera.store(nullptr);
    camera_.reset();
    slot_.reset();
    SimulatorTest::TearDown();
  }
  std::pair<int, int> Pair() { return SimulatorTest::Pair(camera_.get()); }

  BoardFate fate_;
  AckBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  std::unique_ptr<OpenZQ12> camera_;
  ReportLog log_;
};

TEST_F(ZQ12ModelTest, StatusWordsThatRefuseThePowerOn) {
  for (auto [status, error] : {std::pair{0x0031, kCAM_IFCARD_ERROR}, std::pair{0x0020, kCAM_CAMERA_NOHEAD}}) {
    board_->readWords[E_PRMID_STATUS] = {static_cast<uint16_t>(status)};
    EXPECT_EQ(camera_->InitCamera(0, reinterpret_cast<void*>(1)), 0);
    EXPECT_EQ(Pair(), ErrorPair(error)) << status;
  }
  EXPECT_TRUE(board_->Instructions().empty()) << "the head is not powered";
}

TEST_F(ZQ12ModelTest, AcknowledgedPowerOnThenTheInitialisationInstruction) {
  ASSERT_EQ(camera_->InitCamera(0, reinterpret_cast<void*>(0)), 1) << Pair().first;
  EXPECT_EQ(board_->Instructions(), (std::vector<int32_t>{E_INSID_POWER_ON, E_INSID_INITIALISE}));
  EXPECT_EQ(camera_->State(), kCamStateInitializing);
  EXPECT_EQ(camera_->m_powerState, kCAM_POWER_ON);
  CCameraZQ::PreCameraBoardCallback(VRELMSG_INIT_COMPLETE, 0, 0, nullptr, nullptr, camera_.get());
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_INIT_COMPLETE)[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  // Powered on already: asking again is refused.
  EXPECT_EQ(camera_->SetPowerState(1, kCAM_POWER_ON), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_ALREADY_POWER_STATE_SET));
  ASSERT_EQ(camera_->SetPowerState(1, kCAM_POWER_OFF), 1) << Pair().first;
  EXPECT_EQ(camera_->State(), kCamStatePoweredOff);
  EXPECT_EQ(board_->Instructions().back(), E_INSID_POWER_OFF);
  EXPECT_EQ(camera_->SetPowerState(1, static_cast<tagCAM_POWER_STATE>(2)), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_INVALID_POWER_STATE));
}

TEST_F(ZQ12ModelTest, AMissingAcknowledgementEndsAfterAHundredPolls) {
  board_->acknowledges.store(false);
  zq::platform::ManualClock clock;
  std::atomic<bool> done{false};
  int result = -1;
  std::thread caller([&] {
    result = camera_->InitCamera(0, reinterpret_cast<void*>(1));
    done.store(true);
  });
  uint64_t advanced = 0;
  while (!done.load()) {
    clock.Advance(10);
    advanced += 10;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  caller.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_IFCARD_ERROR));
  EXPECT_GE(advanced, 1000u) << "a hundred polls of 10 ms";
  EXPECT_EQ(camera_->State(), kCamStatePoweredOff);
}

TEST_F(ZQ12ModelTest, ALateAcknowledgementCannotEndALaterWait) {
  // An acknowledgement that arrives when nobody waits (the task thread has taken it: a report
  // reserved behind it is no fence, reports may overtake the task thread's events)...
  CCameraZQ::PreCameraBoardCallback(VRELMSG_POWER_ON_DONE, 0, 0, nullptr, nullptr, camera_.get());
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (camera_->m_powerOnAck.load() == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  ASSERT_EQ(camera_->m_powerOnAck.load(), 1);
  // ...is cleared by the next power request, which then waits for its own.
  board_->acknowledges.store(false);
  camera_->SetState(kCamStatePoweredOff);
  camera_->m_powerState = kCAM_POWER_OFF;
  zq::platform::ManualClock clock;
  std::atomic<bool> done{false};
  int result = -1;
  std::thread caller([&] {
    result = camera_->SetPowerState(1, kCAM_POWER_ON);
    done.store(true);
  });
  while (!done.load()) {
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  caller.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_IFCARD_ERROR));
}

TEST_F(ZQ12ModelTest, BehaviourModesAndTheirCodes) {
  camera_->SetState(kCamStateIdle);
  struct Case {
    int32_t mode;
    std::vector<uint16_t> words;
  };
  for (const Case& c : {Case{10, {256, 0}}, Case{2, {2, 0}}, Case{8, {8, 0}}, Case{6, {6, 77}}}) {
    ASSERT_EQ(camera_->SetBehaviorMode(1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(c.mode), 77), 1) << c.mode;
    EXPECT_EQ(board_->LastWords(E_PRMID_BEHAVIOR_MODE), c.words) << c.mode;
  }
  EXPECT_EQ(camera_->SetBehaviorMode(1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(11), 0), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_API_INVALID_PARAM));
  EXPECT_EQ(camera_->SetBehaviorMode(0, static_cast<tagCAM_EST_BEHAVIOR_MODE>(1), 0), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
}

TEST_F(ZQ12ModelTest, CpuMemoryIsReadAWordAtATime) {
  camera_->SetState(kCamStatePoweredOff);  // the head CPU's memory is read in the update state
  board_->readWords[E_PRMID_CPU_DATA] = {0xBEEF};
  unsigned char data[4] = {0, 0, 0, 0x11};
  ASSERT_EQ(camera_->GetFWCPUMemoryData(1, 0x00012345, 3, data), 1) << Pair().first;
  const auto addresses = board_->WritesTo(E_PRMID_CPU_ADDRESS);
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0].words, (std::vector<uint16_t>{0x2345, 0x0001}));
  EXPECT_EQ(addresses[1].words, (std::vector<uint16_t>{0x2347, 0x0001}));
  EXPECT_EQ((std::vector<int>{data[0], data[1], data[2], data[3]}), (std::vector<int>{0xEF, 0xBE, 0xEF, 0x11}));
  EXPECT_EQ(camera_->GetFWCPUMemoryData(1, 0, 2, nullptr), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_API_INVALID_PARAM));
}

// Live view state for a crafted frame: 340 x 256 grey of 1 byte at binning 2 into the half the
// board filled, the application's buffer of the same size.
class ZQ12FrameTest : public ZQ12ModelTest {
 protected:
  void SetUp() override {
    ZQ12ModelTest::SetUp();
    camera_->SetState(kCamStateIdle);
    camera_->m_colorMode = 1;
    camera_->m_lvBytesAChannel = 1;
    camera_->m_lvBinning = 2;
    camera_->m_lvWidth = 340;
    camera_->m_lvHeight = 256;
    camera_->m_lvImageType = 18;
    destination_.assign(340 * 256 * 4, 0xCD);
    camera_->m_lvBuffer = destination_.data();
    camera_->m_lvBufferPixels = 340 * 256;
    camera_->m_lvDestWidth = 340;
    camera_->m_lvDestHeight = 256;
    camera_->m_lvSourceOffset = camera_->LVHalfOffset(1);
  }
  frametest::FrameFields GreyFrame() const {
    frametest::FrameFields f;
    f.flags = 1;
    f.binning = 2;
    f.color = 1;
    f.width = 340;
    f.height = 256;
    return f;
  }
  // Places the frame in half 1 (cut to what the half holds) and copies it.
  int Copy(const std::vector<uint8_t>& frame, uint8_t pixel = 0x42) {
    auto& dma = camera_->m_frameBuffers[0];
    const size_t at = camera_->m_lvSourceOffset;
    std::fill(dma.begin() + static_cast<std::ptrdiff_t>(at), dma.end(), 0);
    const size_t bytes = std::min(frame.size(), dma.size() - at);
    std::copy_n(frame.begin(), bytes, dma.begin() + static_cast<std::ptrdiff_t>(at));
    if (frame.size() > 4096 + 340 * 256)
      std::fill_n(dma.begin() + static_cast<std::ptrdiff_t>(at + 4096), 340 * 256, pixel);
    return camera_->CopyLVImageData();
  }
  std::vector<unsigned char> destination_;
};

TEST_F(ZQ12FrameTest, ADeliveredFrameLeavesItsRecordWithOrientationAndDeliveredSize) {
  frametest::FrameFields f = GreyFrame();
  f.direction = 3;
  f.exposure1 = 0x0102;
  ASSERT_EQ(Copy(frametest::BuildFrame(f)), 1);
  EXPECT_FALSE(camera_->m_lvFrameDropped);
  const CAM_IMAGE_INFO& info = camera_->ImageInformation();
  EXPECT_EQ(info.orientation, 0) << "the live orientation, not the header's";
  EXPECT_EQ(info.deliveredWidth, 340);
  EXPECT_EQ(info.deliveredHeight, 256);
  EXPECT_EQ(info.exposureWord1, 0x0102);
  // The grey sample widened into all three colour bytes.
  EXPECT_EQ(destination_[0], 0x42);
  EXPECT_EQ(destination_[1], 0x42);
  EXPECT_EQ(destination_[2], 0x42);
  // The live record follows at the frame's completion.
  ASSERT_EQ(camera_->SetLvInformation(), 1);
  EXPECT_EQ(camera_->LiveFrameInformation().frame.width, 340);
  EXPECT_EQ(camera_->LiveFrameInformation().frame.colorMode, 1);
  // A live frame is not a still image.
  CAM_SIA_IMAGE_INFO still{};
  EXPECT_EQ(camera_->GetSIAImageInformation(1, &still), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_API_CALLED_IN_INVALID_STATE));
}

TEST_F(ZQ12FrameTest, FramesThatAreNotThisLiveViewsAreDroppedWithoutCopy) {
  struct Case {
    const char* what;
    void (*change)(frametest::FrameFields&);
  };
  const Case cases[] = {
      {"another binning", [](frametest::FrameFields& f) { f.binning = 1; }},
      {"the MC bit", [](frametest::FrameFields& f) { f.mc = 1; }},
      {"another grey", [](frametest::FrameFields& f) { f.color = 5; }},
      {"another size", [](frametest::FrameFields& f) { f.width = 680, f.height = 512; }},
  };
  for (const Case& c : cases) {
    frametest::FrameFields f = GreyFrame();
    c.change(f);
    std::fill(destination_.begin(), destination_.end(), 0xCD);
    EXPECT_EQ(Copy(frametest::BuildFrame(f)), 1) << c.what;
    EXPECT_TRUE(camera_->m_lvFrameDropped) << c.what;
    EXPECT_EQ(destination_[0], 0xCD) << c.what << ": nothing copied";
  }
  // A colour frame is taken by a grey camera only in colour mode 4; colour 0 frames always.
  frametest::FrameFields colour = GreyFrame();
  colour.color = 0;
  camera_->m_colorMode = 4;
  camera_->m_lvImageType = 1;
  camera_->m_lvSourceOffset = camera_->LVHalfOffset(1);
  EXPECT_EQ(Copy(frametest::BuildFrame(colour)), 1);
  EXPECT_FALSE(camera_->m_lvFrameDropped);
}

TEST_F(ZQ12FrameTest, HeadersThatCannotBeReadCopyNothing) {
  struct Case {
    const char* what;
    void (*change)(frametest::FrameFields&);
  };
  const Case cases[] = {
      {"no pixel size", [](frametest::FrameFields& f) { f.color = 2; }},
      {"a size not listed", [](frametest::FrameFields& f) { f.width = 341; }},
      {"a wrong magic", [](frametest::FrameFields& f) { f.headMagic = 0x44414548; }},
  };
  for (const Case& c : cases) {
    frametest::FrameFields f = GreyFrame();
    c.change(f);
    std::fill(destination_.begin(), destination_.end(), 0xCD);
    EXPECT_EQ(Copy(frametest::BuildFrame(f)), 0) << c.what;
    EXPECT_EQ(destination_[0], 0xCD) << c.what;
  }
  // A header whose size puts the footer beyond the half: the reader stops at the half.
  frametest::FrameFields big = GreyFrame();
  big.width = 1380;
  big.height = 3096;
  big.flags = 2;
  std::vector<uint8_t> frame = frametest::BuildFrame(big);
  frame.resize(8192);
  EXPECT_EQ(Copy(frame), 0);
  // A 2-byte sample where the live view takes 1 byte is not decoded.
  frametest::FrameFields wide = GreyFrame();
  wide.bit = 1;
  EXPECT_EQ(Copy(frametest::BuildFrame(wide)), 0);
}

TEST_F(ZQ12ModelTest, StillImageInformationNeedsAStillFrame) {
  camera_->SetState(kCamStateIdle);
  CAM_SIA_IMAGE_INFO info{};
  EXPECT_EQ(camera_->GetSIAImageInformation(1, &info), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_API_CALLED_IN_INVALID_STATE)) << "no frame read yet";
  EXPECT_EQ(camera_->GetSIAImageInformation(1, nullptr), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_API_INVALID_PARAM));
  CAM_IMAGE_INFO* record = camera_->SIAImageInformationRecord();
  frametest::FrameFields f;
  f.flags = 2;
  f.binning = 1;
  f.color = 5;
  f.direction = 2;
  f.bit = 1;
  f.cs = 1;
  f.width = 680;
  f.height = 512;
  f.exposure1 = 3;
  f.exposure2 = 4;
  const std::vector<uint8_t> frame = frametest::BuildFrame(f);
  int bits = 0;
  CImageInfo::ParseFrameHeaderFooter(frame.data(), frame.size(), record, &bits);
  record->deliveredWidth = 640;
  record->deliveredHeight = 480;
  ASSERT_EQ(camera_->GetSIAImageInformation(1, &info), 1) << Pair().first;
  EXPECT_EQ((std::vector<uint32_t>{info.width, info.height, info.binningMode, info.colorMode, info.orientation,
                                   info.bytesAChannel, info.shutterNumerator, info.shutterDenominator, info.colorSpace,
                                   info.extra}),
            (std::vector<uint32_t>{640, 480, 1, 5, 2, 2, 3, 4, 1, 0}));
  CAM_IMAGE_INFO copy{};
  ASSERT_EQ(camera_->GetImageInformation(1, &copy), 1);
  EXPECT_EQ(copy.width, 680);
  EXPECT_EQ(camera_->GetImageInformation(0, &copy), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
}

}  // namespace
}  // namespace zq::driver::bringup
