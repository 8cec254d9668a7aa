// The serial link of a ZQ12 on the board simulator, through the function interface: frames echoed
// back by the head, the send queue and the send time-out (manual clock, the head's link
// notifications off), and the head's injected link errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "../bringup/BringupSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "driver/CameraZQ.h"
#include "platform/Clock.h"

namespace zq::driver::link {
namespace {

using bringup::Report;
using bringup::ReportLog;

// Read back through CAM_EST_GetMemoryDataEx to see the frame bytes the camera last placed for
// sending.
constexpr uint32_t kSendWindow = 0x45000;

// SetUp resets the simulator's process-wide state so nothing carries over between tests. The
// callback is registered before CAM_InitCameraEx so the asynchronous init completion is logged and
// can be awaited.
class LinkSimulatorTest : public bringup::SimulatorTest {
 protected:
  std::string Model() const override { return "ZQ12"; }
  void SetUp() override {
    SimulatorTest::SetUp();
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    camera_ = CAM_CreateCameraEx("ZQ12:1", 1);
    ASSERT_NE(camera_, nullptr);
    ASSERT_EQ(CAM_RegisterCallbackEx(camera_, &ReportLog::Callback, &log_), 1);
    ASSERT_EQ(CAM_InitCameraEx(camera_, 0, reinterpret_cast<void*>(1)), 1) << Pair(camera_).first;
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(log_.Of(kCAM_CALLBACK_INIT_COMPLETE)[0].error, kCAM_NO_ERROR);
  }
  // Both getters use mode 1 and their return values are ignored. A failed getter leaves its status
  // at zero.
  std::pair<int, int> Statuses() {
    tagCAM_LNK_STATUS send{};
    tagCAM_LNK_STATUS receive{};
    CAM_LNK_GetSendStatus(camera_, 1, &send);
    CAM_LNK_GetReceiveStatus(camera_, 1, &receive);
    return {send, receive};
  }

  void* camera_ = nullptr;
  ReportLog log_;
};

TEST_F(LinkSimulatorTest, FramesComeBackEqualThroughTheEcho) {
  ASSERT_EQ(CAM_LNK_Open(camera_, 1, 115200), 1) << Pair(camera_).first;
  ASSERT_EQ(CAM_EST_SetBehaviorModeEx(camera_, 1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(9), 100), 1);
  size_t n = 0;
  // The lengths cover the smallest payload, a short one, and the 640-byte maximum.
  for (uint32_t length : {1u, 5u, 640u}) {
    SCOPED_TRACE(length);
    std::vector<unsigned char> payload(length);
    // The payload depends on both index and length, so frames of different lengths differ. Length
    // 5 gives 5, 8, 11, 14, 17.
    for (uint32_t i = 0; i < length; ++i) payload[i] = static_cast<unsigned char>(i * 3 + length);
    ASSERT_EQ(CAM_LNK_Send(camera_, 0, payload.data(), length), 1) << Pair(camera_).first;
    ++n;
    // n counts callbacks across iterations, since the log accumulates them.
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LNK_SENT, n));
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LNK_RECEIVED, n));
    EXPECT_EQ(log_.Of(kCAM_CALLBACK_LNK_SENT)[n - 1].error, kCAM_NO_ERROR);
    const Report received = log_.Of(kCAM_CALLBACK_LNK_RECEIVED)[n - 1];
    ASSERT_EQ(received.error, kCAM_NO_ERROR);
    // The received callback's value carries the frame's address.
    const auto* frame = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(received.value));
    ASSERT_NE(frame, nullptr);
    // The received frame begins with a little-endian length word of payload + 2. A 5-byte payload
    // gives 7.
    EXPECT_EQ(frame[0] | frame[1] << 8, static_cast<int>(length + 2));
    EXPECT_EQ(std::memcmp(frame + 2, payload.data(), length), 0);
    if (length == 640) {
      std::vector<uint32_t> words(161, 0);
      // 161 words are 644 bytes, the smallest whole number of words that covers a 642-byte frame.
      ASSERT_EQ(CAM_EST_GetMemoryDataEx(camera_, 1, kSendWindow, 161, words.data()), 1);
      // The low half of the first word is the frame's length word.
      EXPECT_EQ(words[0] & 0xFFFFu, 642u) << "a 642-byte frame of 161 words";
      EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(words.data()) + 2, payload.data(), 640), 0);
    }
  }
  // 641 is one byte over the 640-byte payload limit.
  std::vector<unsigned char> tooLong(641, 1);
  EXPECT_EQ(CAM_LNK_Send(camera_, 0, tooLong.data(), 641), 0);
  EXPECT_EQ(Pair(camera_), (std::pair<int, int>{kCAM_LNK_INVALID_SEND_SIZE, kCAM_NO_DETAIL_ERROR}));
  // A null payload is refused with the same size error as an oversize one.
  EXPECT_EQ(CAM_LNK_Send(camera_, 0, nullptr, 1), 0);
  EXPECT_EQ(Pair(camera_), (std::pair<int, int>{kCAM_LNK_INVALID_SEND_SIZE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(Statuses(), (std::pair<int, int>{kCAM_LNK_IDLE, kCAM_LNK_IDLE}));
  ASSERT_EQ(CAM_LNK_Close(camera_, 1), 1) << Pair(camera_).first;
  EXPECT_EQ(Statuses(), (std::pair<int, int>{kCAM_LNK_CLOSED, kCAM_LNK_CLOSED}));
  // After a close the link reopens, here at a different baud.
  ASSERT_EQ(CAM_LNK_Open(camera_, 1, 19200), 1) << "opens again after a close";
}

TEST_F(LinkSimulatorTest, QueueOverflowAndSendTimeOut) {
  ASSERT_EQ(CAM_LNK_Open(camera_, 1, 115200), 1) << Pair(camera_).first;
  ASSERT_EQ(CAM_EST_SetBehaviorModeEx(camera_, 1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(10), 0), 1);
  // Time moves for the camera only through Advance, which makes the time-out boundary exact.
  zq::platform::ManualClock clock;
  unsigned char payload[4] = {1, 2, 3, 4};
  // One busy send, fifty waiting behind it, and one too many.
  for (int i = 0; i < 52; ++i) {
    payload[0] = static_cast<unsigned char>(i);
    ASSERT_EQ(CAM_LNK_Send(camera_, 0, payload, 4), 1) << i;
  }
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LNK_SENT, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LNK_SENT)[0].error, kCAM_LNK_SENDQUE_OVERFLOW);
  // After 1999 ticks nothing more is logged. One further tick reaches 2000 and fires the time-out.
  clock.Advance(1999);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_LNK_SENT), 1u);
  clock.Advance(1);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LNK_SENT, 52));
  const auto sent = log_.Of(kCAM_CALLBACK_LNK_SENT);
  EXPECT_EQ(sent[1].error, kCAM_LNK_SEND_TIMEOUT);
  // The busy send times out, and the 50 queued behind it are each reported as deleted.
  for (size_t i = 2; i < sent.size(); ++i) EXPECT_EQ(sent[i].error, kCAM_LNK_SEND_REQUEST_DELETED) << i;
  EXPECT_EQ(Statuses(), (std::pair<int, int>{kCAM_LNK_ERROR, kCAM_LNK_ERROR}));
  tagCAM_ERROR error = kCAM_NO_ERROR;
  CAM_GetLastErrorEx(camera_, 1, &error);
  // The last error is the time-out, not the deletions reported after it.
  EXPECT_EQ(error, kCAM_LNK_SEND_TIMEOUT);
  // The next send goes out.
  payload[0] = 0xA5;
  ASSERT_EQ(CAM_LNK_Send(camera_, 0, payload, 4), 1);
  // The new send is polled in real time for up to 10 s until it reaches the send window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  uint32_t word = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(CAM_EST_GetMemoryDataEx(camera_, 1, kSendWindow, 1, &word), 1);
    // Byte 2 of the first word is the first payload byte, since bytes 0 and 1 hold the length
    // word.
    if (((word >> 16) & 0xFF) == 0xA5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Low half: length 4 + 2 = 6. Upper half: payload bytes 0xA5 and 2.
  EXPECT_EQ(word, 0x02A50006u) << "length 6, then the payload";
  ASSERT_EQ(CAM_EST_SetBehaviorModeEx(camera_, 1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(0), 0), 1);
}

// Each pair gives a behavior mode and the error status the camera is then expected to report.
TEST_F(LinkSimulatorTest, InjectedLinkErrors) {
  for (auto [mode, kind] : {std::pair{5, 2}, std::pair{6, 3}, std::pair{7, 4}}) {
    SCOPED_TRACE(mode);
    // Callbacks accumulate across iterations, so the count taken before each open locates that
    // mode's error.
    const size_t before = log_.Count(kCAM_CALLBACK_CAMERA_ERROR);
    ASSERT_EQ(CAM_LNK_Open(camera_, 1, 57600), 1) << Pair(camera_).first;
    ASSERT_EQ(CAM_EST_SetBehaviorModeEx(camera_, 1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(mode), 0), 1);
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_CAMERA_ERROR, before + 1));
    EXPECT_EQ(log_.Of(kCAM_CALLBACK_CAMERA_ERROR)[before].error, kCAM_LNK_UART_ERROR);
    EXPECT_EQ(Statuses(), (std::pair<int, int>{kCAM_LNK_ERROR, kCAM_LNK_ERROR}));
    tagCAM_LNK_ERROR_STATUS status{};
    ASSERT_EQ(CAM_LNK_GetErrorStatus(camera_, 1, &status), 1);
    EXPECT_EQ(status, kind);
    // A null status pointer is refused.
    EXPECT_EQ(CAM_LNK_GetErrorStatus(camera_, 1, nullptr), 0);
    // The close result is not checked. Behavior mode 0 is restored before the next open.
    CAM_LNK_Close(camera_, 1);
    ASSERT_EQ(CAM_EST_SetBehaviorModeEx(camera_, 1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(0), 0), 1);
  }
}

}  // namespace
}  // namespace zq::driver::link
