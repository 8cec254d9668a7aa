// The FireWire camera object's isochronous transfer start and stop on the simulated bus: the
// resource manager's bandwidth and channels, the head's ISO registers and the driver's
// resources, the first free channel, and failures that leave nothing claimed.
#include "FwBusFixture.h"
#include "fw1394/Fw1394DriverInterface.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace zq::firewire::test {
namespace {

using fw1394::kHeadCommandBase;

class TransferTest : public FwBusTest {
 protected:
  std::unique_ptr<TestCamera> StreamingReadyCamera() {
    auto camera = MakeCamera();
    EXPECT_TRUE(camera->StartTransferThread());
    EXPECT_TRUE(camera->SetVideoFormat(800, 600, 0, 1, nullptr));
    EXPECT_TRUE(camera->GetVideoGeometry());
    return camera;
  }
  uint8_t Manager() const { return static_cast<uint8_t>(driver->ManagerNodeId(0) & 0x3F); }
  uint32_t ManagerQuadlet(uint64_t address) const {
    const std::vector<uint8_t> bytes = driver->ReadMemory(0, Manager(), address, 4);
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  }
  uint32_t Bandwidth() const { return ManagerQuadlet(fw1394::kBandwidthAvailableAddress); }
  uint64_t FreeChannels() const {
    return (uint64_t{ManagerQuadlet(fw1394::kChannelsAvailableHiAddress)} << 32) |
           ManagerQuadlet(fw1394::kChannelsAvailableLoAddress);
  }
  // Nothing held at the manager or in the driver.
  void ExpectNothingHeld() {
    EXPECT_EQ(Bandwidth(), 4915u);
    EXPECT_EQ(FreeChannels(), ~uint64_t{0});
    EXPECT_EQ(driver->Resources(0), 0u);
  }
};

TEST_F(TransferTest, AStartClaimsTheFirstChannelAndTheStopReleasesEverything) {
  auto camera = StreamingReadyCamera();
  ASSERT_TRUE(camera->StartTransfer());
  EXPECT_TRUE(camera->TransferRunning());
  EXPECT_EQ(camera->Channel(), 0);
  EXPECT_LT(Bandwidth(), 4915u);
  EXPECT_NE(FreeChannels(), ~uint64_t{0});  // a channel taken
  EXPECT_EQ(driver->Resources(0), 1u);
  EXPECT_EQ(zq31->Command(0x614), 0x80000000u);
  EXPECT_EQ(zq31->Command(0x60C) >> 28, 0u);
  EXPECT_EQ(driver->QueuedEntries(0, 0), 3u);

  camera->StopTransfer();
  EXPECT_FALSE(camera->TransferRunning());
  EXPECT_EQ(zq31->Command(0x614), 0u);
  ExpectNothingHeld();
  camera->StopTransfer();  // a second stop does nothing
  ExpectNothingHeld();
}

TEST_F(TransferTest, ATakenChannelIsSkipped) {
  auto camera = StreamingReadyCamera();
  uint64_t available = 0;
  ASSERT_EQ(K1394ChannelAvailableIRM(Table().Adapter(), 1, Table().ManagerNodeId(), 1, &available), K1394_SUCCESS);
  const uint64_t heldByTheTest = FreeChannels();
  ASSERT_TRUE(camera->StartTransfer());
  EXPECT_EQ(camera->Channel(), 1);
  EXPECT_EQ(zq31->Command(0x60C) >> 28, 1u);
  camera->StopTransfer();
  EXPECT_EQ(FreeChannels(), heldByTheTest);  // channel 0 still held by the test
  ASSERT_EQ(K1394ChannelAvailableIRM(Table().Adapter(), 2, Table().ManagerNodeId(), 1, &available), K1394_SUCCESS);
  ExpectNothingHeld();
}

TEST_F(TransferTest, FrameSlotsThatWouldNotHoldTheImageAreRefused) {
  auto camera = StreamingReadyCamera();
  // The head now reports another image size than the one set.
  zq31->SetRegister(fw1394::kHeadFormat7Base + fw1394::kHeadFormat7Stride + 0x0C, (1600u << 16) | 1200u);
  ASSERT_TRUE(camera->GetVideoGeometry());
  EXPECT_FALSE(camera->StartTransfer());
  EXPECT_EQ(camera->LastError(), kCAM_OUT_OF_MEMORY);
  ExpectNothingHeld();
}

TEST_F(TransferTest, AFailedIsoEnableReleasesWhatWasClaimed) {
  auto camera = StreamingReadyCamera();
  zq31->FailRegister(kHeadCommandBase + 0x614);
  EXPECT_FALSE(camera->StartTransfer());
  EXPECT_EQ(camera->LastError(), kCAM_CAMERA_ERROR);
  EXPECT_FALSE(camera->TransferRunning());
  zq31->FailRegister(kHeadCommandBase + 0x614, false);
  ExpectNothingHeld();
}

TEST_F(TransferTest, NoFrameBufferNoStart) {
  auto camera = MakeCamera();
  ASSERT_TRUE(camera->SetVideoFormat(800, 600, 0, 1, nullptr));
  ASSERT_TRUE(camera->GetVideoGeometry());
  EXPECT_FALSE(camera->StartTransfer());
  EXPECT_EQ(camera->LastError(), kCAM_OUT_OF_MEMORY);
  ExpectNothingHeld();
}

}  // namespace
}  // namespace zq::firewire::test

namespace zq::firewire::test {
namespace {

// The head's YUV 4:2:2 frame of a ZQ31 mode as the head sends it.
std::vector<uint8_t> HeadYuvFrame(uint32_t width, uint32_t height, uint32_t scale, uint64_t sequence) {
  std::vector<uint8_t> frame;
  frame.reserve(size_t{width} * height * 2);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; x += 2) {
      const uint32_t sx = x * scale, sy = y * scale;
      frame.push_back(fw1394::HeadPatternU(sx, sy, sequence));
      frame.push_back(fw1394::HeadPatternY(sx, sy, sequence));
      frame.push_back(fw1394::HeadPatternV(sx, sy, sequence));
      frame.push_back(fw1394::HeadPatternY(sx + scale, sy, sequence));
    }
  }
  return frame;
}

class CollectTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    camera = StreamingReadyCamera();
    // Idle: the transfer thread leaves the frames to the test's own collecting.
    camera->SetState(kFwStateIdle);
    ASSERT_TRUE(camera->StartTransfer());
  }
  void TearDown() override {
    camera->StopTransfer();
    camera.reset();
    TransferTest::TearDown();
  }
  // Finishes one queue entry with status and collects until the camera has taken it.
  BOOL PumpAndCollect(uint32_t status = fw1394::kEntryOk) {
    EXPECT_EQ(driver->PumpIsochronous(0, camera->Channel(), 1, status), 1u);
    const uint32_t before = camera->CompletedFrames();
    BOOL collected = FALSE;
    for (int tries = 0; tries < 5000; ++tries) {
      collected = camera->CollectFrame();
      if (collected || camera->CompletedFrames() != before || camera->FrameFailed()) return collected;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the finished entry never reached the camera";
    return FALSE;
  }
  std::unique_ptr<TestCamera> camera;
};

TEST_F(CollectTest, AnArmedDestinationReceivesTheHeadsFrameConverted) {
  constexpr size_t kBytes = 800 * 600 * 4;
  std::vector<uint8_t> destination(kBytes + 64, 0xEE);
  camera->ArmDestination(destination.data());
  ASSERT_TRUE(PumpAndCollect());
  ASSERT_TRUE(camera->ConvertFrameToRGB32());
  EXPECT_FALSE(camera->DestinationArmed());

  const std::vector<uint8_t> yuv = HeadYuvFrame(800, 600, 2, 0);
  std::vector<uint8_t> expected(kBytes);
  ASSERT_TRUE(YuvToRgb32(camera->ConversionTable(), expected.data(), yuv.data(), 800, 600, 0));
  EXPECT_EQ(std::memcmp(destination.data(), expected.data(), kBytes), 0);
  for (size_t i = kBytes; i < destination.size(); ++i) ASSERT_EQ(destination[i], 0xEE);
}

TEST_F(CollectTest, AnUnarmedDestinationGetsNothingAndTheQueueNeverDrains) {
  std::vector<uint8_t> destination(800 * 600 * 4, 0);
  camera->ArmDestination(destination.data());
  ASSERT_TRUE(PumpAndCollect());
  ASSERT_TRUE(camera->ConvertFrameToRGB32());
  // Not re-armed: frames keep arriving, are taken and go back to the queue.
  for (int frame = 0; frame < 6; ++frame) {
    EXPECT_FALSE(PumpAndCollect());
    EXPECT_EQ(driver->QueuedEntries(0, camera->Channel()), 2u) << frame;
  }
  EXPECT_EQ(camera->CompletedFrames(), 7u);
  // Two finished in one batch: the older one goes back to the queue as well.
  ASSERT_EQ(driver->PumpIsochronous(0, camera->Channel(), 2), 2u);
  for (int tries = 0; tries < 5000 && camera->CompletedFrames() < 9; ++tries) {
    camera->CollectFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(camera->CompletedFrames(), 9u);
  EXPECT_EQ(driver->QueuedEntries(0, camera->Channel()), 2u);
  // Re-armed: the next frame is delivered.
  camera->ArmDestination(destination.data());
  EXPECT_TRUE(PumpAndCollect());
}

TEST_F(CollectTest, AFailedEntryRaisesTheFailureFlag) {
  EXPECT_FALSE(PumpAndCollect(fw1394::kEntryTimeout));
  EXPECT_TRUE(camera->FrameFailed());
}

}  // namespace
}  // namespace zq::firewire::test
