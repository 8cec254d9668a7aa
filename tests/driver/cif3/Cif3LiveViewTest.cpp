// CIF3 live view on a scripted board (a ZQ13): start and continue checks, frames copied while the
// next one is armed into the other frame buffer, the raw copy, ROI and destination checks, the
// image-information marker, an unreadable block that still arms the next transfer, a failed
// binning change, the stop's IP buffer and the time-out on the manual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Cif3LiveSupport.h"
#include "driver/CamError.h"
#include "driver/ImageInfo2.h"
#include "parts/ROIController.h"
#include "platform/Clock.h"
#include "raw/BlockFields.h"

namespace zq::driver::cif3test {
namespace {

constexpr size_t kFullFrameBytes = 1600u * 1200u * 4u;

uint8_t PatternByte(size_t i, int frame) {
  return static_cast<uint8_t>((i * 7 + static_cast<size_t>(frame) * 13) & 0xFF);
}

TEST_F(ZQ13LiveTest, StartRefusesTheWrongCallModeEvenWithACallback) {
  std::vector<uint8_t> dest(kFullFrameBytes);
  EXPECT_EQ(camera_->StartLVMovie(1, dest.data()), 0);
  EXPECT_EQ(Pair().first, kCAM_WRONG_SYNCHRONIZED_MODE);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  OpenZQ13 withoutCallback;
  EXPECT_EQ(withoutCallback.StartLVMovie(0, dest.data()), 0);
  EXPECT_EQ(withoutCallback.ErrorCode(), kCAM_NO_CALLBACK_FUNC);
}

TEST_F(ZQ13LiveTest, FramesAreCopiedWhileTheNextOneLandsInTheOtherBuffer) {
  std::vector<uint8_t> dest(kFullFrameBytes);
  Start(dest);
  EXPECT_EQ(camera_->m_lvImageType, 2);
  EXPECT_EQ(board_->LastPacket(), kFullFrameBytes + CCameraZQCIF3::kBlockBytes);
  std::vector<void*> copiedFrom;
  for (int frame = 0; frame < 10; ++frame) {
    uint8_t* block = WriteFrame([frame](size_t i) { return PatternByte(i, frame); });
    copiedFrom.push_back(block);
    Complete();
    ASSERT_TRUE(AwaitFrame(static_cast<size_t>(frame) + 1)) << frame;
    // The transfer of the next frame is armed, and not into the block just copied.
    EXPECT_NE(board_->LastArmed(), block);
    for (size_t i : {size_t{0}, size_t{4097}, kFullFrameBytes - 1}) {
      ASSERT_EQ(dest[i], PatternByte(i, frame)) << "frame " << frame << " byte " << i;
    }
    EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_NO_ERROR);
    ASSERT_EQ(camera_->ContinueLVMovie(0, dest.data()), 1);
  }
  EXPECT_NE(copiedFrom[0], copiedFrom[1]);
  EXPECT_EQ(copiedFrom[0], copiedFrom[2]);
  EXPECT_EQ(camera_->StopLVMovie(1), 1);
}

TEST_F(ZQ13LiveTest, ContinueOutsideTheWaitIsRefusedAndAnUnchangedTypeSetsNothingUp) {
  std::vector<uint8_t> dest(kFullFrameBytes);
  EXPECT_EQ(camera_->ContinueLVMovie(0, dest.data()), 0);
  EXPECT_EQ(Pair().first, kCAM_API_CALLED_IN_INVALID_STATE);
  Start(dest);
  EXPECT_EQ(camera_->ContinueLVMovie(0, dest.data()), 0);  // running, not waiting
  EXPECT_EQ(Pair().first, kCAM_API_CALLED_IN_INVALID_STATE);
  WriteFrame([](size_t) { return 1; });
  Complete();
  ASSERT_TRUE(AwaitFrame(1));
  const LiveBoard::Counts before = board_->Calls();
  const size_t instructions = board_->Instructions().size();
  ASSERT_EQ(camera_->ContinueLVMovie(0, dest.data()), 1);
  const LiveBoard::Counts after = board_->Calls();
  EXPECT_EQ(after.extents, before.extents);
  EXPECT_EQ(after.prepares, before.prepares);
  EXPECT_EQ(after.reads, before.reads);
  EXPECT_EQ(after.scans, before.scans);
  EXPECT_EQ(board_->Instructions().size(), instructions);
}

TEST_F(ZQ13LiveTest, RawFramesCopyExactlyTheSensorSamples) {
  ASSERT_EQ(camera_->SetLVCCDImageType(1, static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(1)), 1);
  ASSERT_EQ(board_->Last(73), std::vector<uint16_t>{6});
  constexpr size_t kRawBytes = 1688u * 1248u * 2u;
  constexpr uint8_t kGuard = 0xC3;
  std::vector<uint8_t> dest(kRawBytes + 64, kGuard);
  Start(dest);
  EXPECT_EQ(camera_->m_lvImageType, 31);
  EXPECT_EQ(camera_->GetLvPacketSize(31), 4225536u);
  WriteFrame([](size_t i) { return static_cast<uint8_t>(i % 251); });
  Complete();
  ASSERT_TRUE(AwaitFrame(1));
  for (size_t i : {size_t{0}, size_t{12345}, kRawBytes - 1}) EXPECT_EQ(dest[i], static_cast<uint8_t>(i % 251)) << i;
  for (size_t i = kRawBytes; i < dest.size(); ++i) ASSERT_EQ(dest[i], kGuard) << i;
}

TEST_F(ZQ13LiveTest, AFrameMarkedByItsImageInformationIsDeliveredUncopied) {
  std::vector<uint8_t> dest(kFullFrameBytes, 0x11);
  Start(dest);
  uint8_t* block = WriteFrame([](size_t) { return 0x77; });
  const lumbrel::BlockField& marker = lumbrel::fields::kParam30;
  block[CCameraZQCIF3::kHeaderBytes + kFullFrameBytes + marker.offset] = 1;
  Complete();
  ASSERT_TRUE(AwaitFrame(1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->m_imageInfoV2.param30Set, 1);
  EXPECT_EQ(dest[0], 0x11);
  EXPECT_EQ(dest[kFullFrameBytes - 1], 0x11);
}

TEST_F(ZQ13LiveTest, ADestinationThatGrewIsReportedNotCopied) {
  ASSERT_EQ(camera_->SetLVImageSize(1, 800, 600), 1);
  std::vector<uint8_t> dest(800u * 600u * 4u, 0x22);
  Start(dest);
  WriteFrame([](size_t) { return 0x55; });
  Complete();
  ASSERT_TRUE(AwaitFrame(1));
  ASSERT_EQ(dest[0], 0x55);
  ASSERT_EQ(camera_->ContinueLVMovie(0, dest.data()), 1);
  // The size grows while the application holds its small buffer: the restart reports the frame
  // as failed and waits for a buffer of the new size.
  ASSERT_EQ(camera_->SetLVImageSize(1, 1600, 1200), 1);
  ASSERT_TRUE(AwaitFrame(2));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_LV_MOVIE_ERROR);
  EXPECT_EQ(camera_->m_lvState.load(), E_CAMSTATE_LV_DELIVERED);
  std::vector<uint8_t> large(kFullFrameBytes);
  ASSERT_EQ(camera_->ContinueLVMovie(0, large.data()), 1);
  WriteFrame([](size_t) { return 0x66; });
  Complete();
  ASSERT_TRUE(AwaitFrame(3));
  EXPECT_EQ(large[kFullFrameBytes - 1], 0x66);
}

// The ROI controller's window as the copy sees it, moved outside the transferred frame.
class OutsideROIController : public CROIControllerZQ {
 public:
  using CROIControllerZQ::CROIControllerZQ;
  int IsROIActive() override { return 1; }
  int GetLVROI(tagCAM_RECTANGLE_EX* out, int32_t) override {
    *out = {0, 1190, 1599, 1250};  // lines beyond the 1200 sent
    return 1;
  }
};

TEST_F(ZQ13LiveTest, AnROIOutsideTheFrameReadsNothing) {
  std::vector<uint8_t> dest(kFullFrameBytes, 0x33);
  Start(dest);
  camera_->m_roiController = std::make_unique<OutsideROIController>(camera_->m_partsContext.get());
  WriteFrame([](size_t) { return 0x44; });
  Complete();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_LV_MOVIE_ERROR);
  EXPECT_EQ(dest[0], 0x33);
  EXPECT_EQ(dest[kFullFrameBytes - 1], 0x33);
}

// The image-parameter module refuses every block while this factory is in use.
HRESULT RefuseBlock(IQelImageParam** out, const void*, uint64_t) {
  if (out != nullptr) *out = nullptr;
  return E_FAIL;
}

// A block whose header cannot be read is not copied (177, callback 2 with 73), but the next
// transfer is armed all the same, into the other frame buffer: the next frame is delivered
// without a continue and without waiting for the time-out.
TEST_F(ZQ13LiveTest, AnUnreadableBlockStillArmsTheNextTransfer) {
  std::vector<uint8_t> dest(kFullFrameBytes, 0x33);
  Start(dest);
  CImageInfo2* info = camera_->ImageInfo2();
  ASSERT_NE(info, nullptr);
  zq::driver::testing::ImageInfo2Seam::SetFactory(*info, &RefuseBlock);
  uint8_t* unreadable = WriteFrame([](size_t) { return 0x44; });
  const int reads = board_->Calls().reads;
  Complete();
  ASSERT_TRUE(AwaitFrame(1));
  zq::driver::testing::ImageInfo2Seam::SetFactory(*info, nullptr);
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_LV_MOVIE_ERROR);
  EXPECT_EQ(Pair().first, kCAM_CANNOT_HEAD_AND_FOOT_INFO);
  EXPECT_EQ(dest[0], 0x33);
  EXPECT_EQ(board_->Calls().reads, reads + 1);
  EXPECT_NE(board_->LastArmed(), unreadable);
  EXPECT_EQ(camera_->m_lvState.load(), E_CAMSTATE_LV_RUNNING);
  WriteFrame([](size_t) { return 0x55; });
  Complete();
  ASSERT_TRUE(AwaitFrame(2));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_NO_ERROR);
  EXPECT_EQ(dest[0], 0x55);
  EXPECT_EQ(dest[kFullFrameBytes - 1], 0x55);
  EXPECT_EQ(camera_->StopLVMovie(1), 1);
}

TEST_F(ZQ13LiveTest, AFailedBinningChangeRestartsWithTheOldMode) {
  std::vector<uint8_t> dest(kFullFrameBytes);
  Start(dest);
  board_->SetWriteResult(72, VREL_NOT_SUPPORTED);
  const int extents = board_->Calls().extents;
  EXPECT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(1)), 0);
  EXPECT_EQ(camera_->m_lvBinning, 0);
  EXPECT_EQ(camera_->m_lvImageType, 2);
  EXPECT_EQ(camera_->m_lvState.load(), E_CAMSTATE_LV_RUNNING);
  EXPECT_GT(board_->Calls().extents, extents);  // restarted
  EXPECT_EQ(camera_->SetLVBinningMode(0, static_cast<tagCAM_LV_BINNING_MODE>(1)), 0);
  EXPECT_EQ(Pair().first, kCAM_WRONG_SYNCHRONIZED_MODE);
}

TEST_F(ZQ13LiveTest, StopReportsAnIPBufferThatStaysActive) {
  std::vector<uint8_t> dest(kFullFrameBytes);
  Start(dest);
  EXPECT_TRUE(WorkBuffer().active);
  camera_->SetLastError(1, kCAM_NO_ERROR, nullptr);
  WorkBuffer().deactivateResult = E_FAIL;
  EXPECT_EQ(camera_->StopLVMovie(1), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->State(), kCamStateIdle);  // live view itself has stopped
  WorkBuffer().deactivateResult = S_OK;
  Start(dest);
  EXPECT_EQ(camera_->StopLVMovie(1), 1);
  EXPECT_FALSE(WorkBuffer().active);
}

TEST_F(ZQ13LiveTest, ATimeOutReportsSeventyFourAndDeactivatesTheIPBuffer) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetTimeout(1, 500), 1);
  std::vector<uint8_t> dest(kFullFrameBytes);
  Start(dest);
  ASSERT_TRUE(WorkBuffer().active);
  clock.Advance(600);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_LV_MOVIE_TIMEOUT);
  for (int i = 0; i < 1000 && WorkBuffer().active; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(WorkBuffer().active);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
}

}  // namespace
}  // namespace zq::driver::cif3test

namespace zq::driver::cif3test {
namespace {

// Grey frames at two bytes a channel (type 25) arrive as 16-bit samples and leave shifted by the
// live-view shift, once, whether copied whole or resampled to a smaller picture.
TEST_F(ZQ13LiveTest, GreySixteenBitFramesAreShiftedOnce) {
  struct Case {
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {{1600, 1200}, {800, 600}};
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1) << Pair().first;
  ASSERT_EQ(camera_->SetLVBytesAChannel(1, 2), 1);
  ASSERT_EQ(camera_->SetLVShiftBitsFor16(1, 6), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ASSERT_EQ(camera_->SetLVImageSize(1, c.width, c.height), 1);
    std::vector<uint8_t> dest(static_cast<size_t>(c.width) * c.height * 2);
    Start(dest);
    ASSERT_EQ(camera_->m_lvImageType, 25);
    // Sample k holds k & 0x3FF.
    WriteFrame([](size_t i) { return static_cast<uint8_t>(i % 2 == 0 ? (i / 2) & 0xFF : ((i / 2) >> 8) & 0x03); });
    Complete();
    ASSERT_TRUE(AwaitFrame(c.width == 1600 ? 1 : 2));
    const auto* samples = reinterpret_cast<const uint16_t*>(dest.data());
    const size_t step = c.width == 1600 ? 1 : 2;  // the smaller picture takes every other sample
    for (size_t k : {size_t{0}, size_t{1}, size_t{5}, size_t{300}}) {
      EXPECT_EQ(samples[k], static_cast<uint16_t>(((k * step) & 0x3FF) << 6)) << k;
    }
    ASSERT_EQ(camera_->StopLVMovie(1), 1);
  }
}

}  // namespace
}  // namespace zq::driver::cif3test
