// Live view end to end on the board simulator: ten frames of 680 x 512 handed over one by one,
// each holding the simulator's test pattern; no frame while the application holds its buffer,
// none after a stop; a full-size frame in two transfers.
#include <gtest/gtest.h>

#include "LiveViewSupport.h"
#include "board/TestPattern.h"

namespace zq::driver::liveview {
namespace {

constexpr int32_t kWidth = 680;
constexpr int32_t kHeight = 512;

class LiveViewSimulatorTest : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    camera_ = std::make_unique<LiveCamera>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    ASSERT_EQ(camera_->Board()->GetVirtualLevel(), E_VIRTUAL_LEVEL_SIMULATOR);
    ASSERT_EQ(camera_->RegisterCallback(&LiveReportLog::Callback, &log_), 1);
    ASSERT_EQ(camera_->InitCamera(0, reinterpret_cast<void*>(1)), 1);
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(log_.Of(kCAM_CALLBACK_INIT_COMPLETE)[0].error, kCAM_NO_ERROR);
    ASSERT_EQ(camera_->State(), kCamStateIdle);
  }
  void TearDown() override {
    if (camera_ && camera_->State() == kCamStateLiveView) camera_->StopLVMovie(1);
    camera_.reset();
    SimulatorTest::TearDown();
  }
  // Fourth bytes of a delivered frame (the simulator's pattern writes them and neither the head's
  // effect stage nor the LUT touches them).
  static std::vector<unsigned char> FourthBytes(const std::vector<unsigned char>& frame) {
    std::vector<unsigned char> bytes(frame.size() / 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = frame[i * 4 + 3];
    return bytes;
  }

  std::unique_ptr<LiveCamera> camera_;
  LiveReportLog log_;
};

TEST_F(LiveViewSimulatorTest, TenFramesArriveOneAHandshakeWithTheSimulatorsPattern) {
  std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  std::vector<std::vector<unsigned char>> frames;
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  for (size_t n = 1; n <= 10; ++n) {
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, n)) << "frame " << n;
    const LiveReport report = log_.Of(kCAM_CALLBACK_LV_FRAME).back();
    ASSERT_EQ(report.error, kCAM_NO_ERROR) << "frame " << n;
    EXPECT_EQ(report.value, 0u) << "no frame-information record on ZQ10";
    ASSERT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_DELIVERED);
    frames.push_back(FourthBytes(buffer));
    // The simulator goes on sending while the application holds its buffer: none of it is
    // delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ASSERT_EQ(log_.Count(kCAM_CALLBACK_LV_FRAME), n) << "frame " << n;
    ASSERT_EQ(FourthBytes(buffer), frames.back()) << "the held frame stays as it was";
    if (n < 10) {
      ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
    }
  }
  ASSERT_EQ(camera_->StopLVMovie(1), 1);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_STOPPED);

  // Each frame is a drawing of pattern 0 at some animation base: redraw it with the board
  // library and compare every pixel but each row's last (whose fourth byte the pattern leaves).
  CTestPattern pattern(0);
  std::vector<unsigned char> drawn(buffer.size());
  for (size_t n = 0; n < frames.size(); ++n) {
    const std::vector<unsigned char>& frame = frames[n];
    const uint8_t base = frame[0];  // pattern 0 at row 0: the base itself
    EXPECT_EQ(base % 4, 0) << "frame " << n << ": the animation moves by 4";
    CTestPattern::SetPatternBase(base);
    pattern.DrawCyclePattern(0, drawn.data(), kWidth, kHeight, 0);
    const std::vector<unsigned char> expected = FourthBytes(drawn);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x + 1 < kWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * kWidth + x;
        ASSERT_EQ(frame[i], expected[i]) << "frame " << n << " at (" << x << ", " << y << ")";
      }
    }
    if (n > 0) {
      EXPECT_NE(frame[0], frames[n - 1][0]) << "frame " << n << " is a new drawing";
    }
  }
}

TEST_F(LiveViewSimulatorTest, NoFrameIsDeliveredAfterASuccessfulStop) {
  std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
  // Stopped while a frame is on its way.
  ASSERT_EQ(camera_->StopLVMovie(1), 1);
  const size_t frames = log_.Count(kCAM_CALLBACK_LV_FRAME);
  const std::vector<unsigned char> afterStop = buffer;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_LV_FRAME), frames);
  EXPECT_EQ(buffer, afterStop) << "the buffer is the application's again";
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  // And live view starts again.
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, frames + 1));
}

TEST_F(LiveViewSimulatorTest, AFullSizeFrameArrivesInTwoTransfers) {
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  std::vector<unsigned char> buffer(static_cast<size_t>(1360) * 1024 * 4, 0);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME)[0].error, kCAM_NO_ERROR);
  ASSERT_EQ(camera_->StopLVMovie(1), 1);
  // Each half is a 1360 x 512 drawing of pattern 0: row 0 and row 512 both start a drawing.
  const auto fourth = [&](int32_t x, int32_t y) { return buffer[(static_cast<size_t>(y) * 1360 + x) * 4 + 3]; };
  for (int32_t top : {0, 512}) {
    const uint8_t base = fourth(0, top);
    for (int32_t y = 1; y < 512; y += 51) {
      for (int32_t x = 0; x < 1359; x += 97) {
        const size_t i = static_cast<size_t>(4 * x + 3);
        const auto expected = static_cast<uint8_t>(base + y + (i * static_cast<size_t>(y)) / 2);
        ASSERT_EQ(fourth(x, top + y), expected) << "(" << x << ", " << top + y << ")";
      }
    }
  }
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(camera_->GetLVImageSize(1, &width, &height), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(1360, 1024));
}

}  // namespace
}  // namespace zq::driver::liveview
