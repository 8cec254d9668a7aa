// The serial link of the ZQ12 on a scripted head: the open's checks and parameters, the link
// threads and their ids at the board, close, failed window writes and receive requests, received
// length words the frame cannot have, and a camera deleted with the link open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "../bringup/ModelCameraSupport.h"
#include "driver/CameraZQ11.h"
#include "driver/CameraZQ12.h"
#include "platform/MessageQueue.h"

namespace zq::driver::link {
namespace {

using bringup::BoardFate;
using bringup::BoardSlot;
using bringup::LockedBoard;
using bringup::ReportLog;

// Only a write at this offset can fail, and only while failWindowWrite is set. Writes anywhere
// else always return VREL_OK and are otherwise ignored.
constexpr uint32_t kSendBlock = 0x44000;     // board space 0 offset of the send window
// ReadRegister serves only this offset. A read anywhere else, into a null array, or past the
// 2048-byte window returns VREL_INVALID_ARG.
constexpr uint32_t kReceiveBlock = 0x40000;  // and of the receive window

// A head that confirms open and close, keeps the link threads' ids, answers the receive window
// from a script and can fail window writes and the receive request.
class LinkBoard : public LockedBoard {
 public:
  // The reader answers a parameter read with the words last stored by SetCameraParam for that id.
  // An id never written gets an empty vector, so reads reflect only what the camera itself wrote.
  explicit LinkBoard(BoardFate* fate) : LockedBoard(fate) {
    reader = [this](int32_t id) -> std::vector<uint16_t> {
      const auto it = params_.find(id);
      return it != params_.end() ? it->second : std::vector<uint16_t>{};
    };
  }
  // Target of the open and close confirmations sent from InstructCamera. While it is null no
  // confirmation is sent, so it must be cleared before the camera it points to is destroyed.
  std::atomic<CCameraZQ*> camera{nullptr};
  // The thread ids the camera hands over on open. The tests expect them nonzero while the link is
  // open and zero after close.
  std::atomic<uint32_t> uplink{0};
  std::atomic<uint32_t> downlink{0};
  std::atomic<bool> failWindowWrite{false};
  // When set, a receive instruction is still recorded in instructions_ but returns VREL_IO_ERROR.
  std::atomic<bool> failReceiveRequest{false};

  // The window is always 2048 bytes: a short script is zero-padded and a longer one is cut. For
  // example, {0x83, 0x02} becomes those two bytes followed by 2046 zeros.
  void SetReceiveWindow(std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    bytes.resize(2048, 0);
    receiveWindow_ = std::move(bytes);
  }
  // Returns a copy taken under the lock, so the caller can inspect it while link threads keep
  // instructing.
  std::vector<int32_t> Instructions() {
    std::lock_guard lock(mutex_);
    return instructions_;
  }

  // Only successful writes with a non-null array are kept, as bytes / 2 words. A 2-byte write
  // stores one word, and an odd last byte is dropped.
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) override {
    const tagVRELRESULT result = LockedBoard::SetCameraParam(id, words, bytes);
    std::lock_guard lock(mutex_);
    if (result == VREL_OK && words != nullptr) params_[id].assign(words, words + bytes / 2);
    return result;
  }
  tagVRELRESULT WriteRegister(tagVREL_SPACE, uint32_t offset, uint32_t, uint32_t*) override {
    if (offset == kSendBlock && failWindowWrite.load()) return VREL_IO_ERROR;
    return VREL_OK;
  }
  // count is in 32-bit words, so count 161 copies 644 bytes, within the 2048-byte window. Count
  // 513 would need 2052 bytes and is refused.
  tagVRELRESULT ReadRegister(tagVREL_SPACE, uint32_t offset, uint32_t count, uint32_t* values) override {
    std::lock_guard lock(mutex_);
    if (offset != kReceiveBlock || values == nullptr || count * 4 > receiveWindow_.size()) return VREL_INVALID_ARG;
    std::memcpy(values, receiveWindow_.data(), count * 4);
    return VREL_OK;
  }
  void SetUplinkReceiveThreadID(uint32_t id) override { uplink.store(id); }
  void SetDownlinkSendThreadID(uint32_t id) override { downlink.store(id); }
  // Every instruction is recorded first, even one about to fail. Open and close are then confirmed
  // synchronously through PreCameraBoardCallback, so the done message reaches the camera before
  // InstructCamera returns.
  tagVRELRESULT InstructCamera(tagE_INSID id) override {
    {
      std::lock_guard lock(mutex_);
      instructions_.push_back(id);
    }
    // The camera pointer is loaded once, so the confirmation uses a single value even if a test
    // clears the pointer concurrently.
    CCameraZQ* target = camera.load();
    if (id == E_INSID_LINK_RECEIVE && failReceiveRequest.load()) return VREL_IO_ERROR;
    if (target != nullptr && (id == E_INSID_LINK_OPEN || id == E_INSID_LINK_CLOSE)) {
      CCameraZQ::PreCameraBoardCallback(id == E_INSID_LINK_OPEN ? VRELMSG_LINK_OPEN_DONE : VRELMSG_LINK_CLOSE_DONE, 0,
                                        0, nullptr, nullptr, target);
    }
    return VREL_OK;
  }

 private:
  std::map<int32_t, std::vector<uint16_t>> params_;
  std::vector<uint8_t> receiveWindow_ = std::vector<uint8_t>(2048, 0);
  std::vector<int32_t> instructions_;
};

// One fixture serves both models. Only the Camera type differs between LinkZQ12Test and
// LinkZQ11Test.
template <typename Camera>
class LinkTest : public bringup::SimulatorTest {
 public:
  // The board's camera pointer is set only after InitializeCamera succeeds, so confirmations reach
  // an initialized camera. The state is then set to idle, where LnkUartOpen is accepted.
  void SetUp() override {
    SimulatorTest::SetUp();
    // board_ stays a raw pointer for inspection. The deletion test treats the board as gone once
    // the camera is reset.
    board_ = new LinkBoard(&fate_);
    slot_ = std::make_unique<BoardSlot>(board_);
    camera_ = std::make_unique<bringup::OpenModel<Camera>>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    board_->camera.store(camera_.get());
    ASSERT_EQ(camera_->RegisterCallback(&ReportLog::Callback, &log_), 1);
    camera_->SetState(kCamStateIdle);
  }
  // The confirmation target is cleared before the camera is reset, so no callback reaches a camera
  // being destroyed. board_ is null after the deletion test, hence the check.
  void TearDown() override {
    if (board_ != nullptr) board_->camera.store(nullptr);
    camera_.reset();
    slot_.reset();
    SimulatorTest::TearDown();
  }
  std::pair<int, int> Pair() { return SimulatorTest::Pair(camera_.get()); }
  // Both getters use mode 1 and their results are not checked, so a failed getter leaves its value
  // zero-initialized.
  std::pair<int, int> Statuses() {
    tagCAM_LNK_STATUS send{};
    tagCAM_LNK_STATUS receive{};
    camera_->LnkGetSendStatus(1, &send);
    camera_->LnkGetReceiveStatus(1, &receive);
    return {send, receive};
  }

  BoardFate fate_;
  LinkBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  std::unique_ptr<bringup::OpenModel<Camera>> camera_;
  ReportLog log_;
};

using LinkZQ12Test = LinkTest<CCameraZQ12>;
using LinkZQ11Test = LinkTest<CCameraZQ11>;

// The older model reports not supported ahead of any argument check. Mode 0 here is the same call
// the ZQ12 refuses with a wrong synchronized mode.
TEST_F(LinkZQ11Test, ModelsWithoutTheLinkAnswerNotSupportedFirst) {
  EXPECT_EQ(camera_->LnkUartOpen(0, 9600, 0xFFFFFFFF), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_NOT_SUPPORTED, kCAM_NO_DETAIL_ERROR}));
  unsigned char byte = 0;
  EXPECT_EQ(camera_->LnkSendFrame(1, &byte, 1), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_NOT_SUPPORTED, kCAM_NO_DETAIL_ERROR}));
  uint32_t count = 0;
  EXPECT_EQ(camera_->LnkGetSendCount(1, &count), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_NOT_SUPPORTED, kCAM_NO_DETAIL_ERROR}));
}

// The ZQ12 checks run in this order: mode, baud, state, then setting. Mode 0 fails first. 9600
// fails on baud even while powered off. 115200 while powered off fails on state. 0x10000 does not
// fit the 16-bit parameter and is refused in idle.
TEST_F(LinkZQ12Test, OpenChecksInOrderThenBaudCodes) {
  EXPECT_EQ(camera_->LnkUartOpen(0, 9600, 0xFFFFFFFF), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  camera_->SetState(kCamStatePoweredOff);
  EXPECT_EQ(camera_->LnkUartOpen(1, 9600, 0xFFFFFFFF), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_LNK_INVALID_BAUDRATE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->LnkUartOpen(1, 115200, 0xFFFFFFFF), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}));
  camera_->SetState(kCamStateIdle);
  EXPECT_EQ(camera_->LnkUartOpen(1, 115200, 0x10000), 0) << "parameter 104 holds 2 bytes";
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR}));
  // None of the refused opens wrote anything to the head.
  EXPECT_TRUE(board_->writes.empty());
  uint32_t count = 0;
  EXPECT_EQ(camera_->LnkGetSendCount(1, &count), 0) << "the count is the newer generation's";
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_NOT_SUPPORTED, kCAM_NO_DETAIL_ERROR}));

  // The baud codes are not in rate order: 19200 maps to 0, 57600 to 2 and 115200 to 1. Each code
  // is written as a single word of the baud-rate parameter.
  for (auto [baud, code] : {std::pair{19200u, 0}, std::pair{57600u, 2}, std::pair{115200u, 1}}) {
    ASSERT_EQ(camera_->LnkUartOpen(1, baud, 0xFFFFFFFF), 1) << baud << " " << Pair().first;
    EXPECT_EQ(board_->LastWords(E_PRMID_LINK_BAUD_RATE), (std::vector<uint16_t>{static_cast<uint16_t>(code)}));
    // A setting of 0xFFFFFFFF writes no setting parameter at all.
    EXPECT_TRUE(board_->WritesTo(E_PRMID_LINK_SETTING).empty()) << "no setting for 0xFFFFFFFF";
    EXPECT_EQ(Statuses(), (std::pair<int, int>{kCAM_LNK_IDLE, kCAM_LNK_IDLE}));
    EXPECT_NE(board_->uplink.load(), 0u);
    EXPECT_NE(board_->downlink.load(), 0u);
    // A second open while the link is open is refused with an invalid-state error.
    EXPECT_EQ(camera_->LnkUartOpen(1, baud, 0xFFFFFFFF), 0) << "already open";
    EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}));
    // The id is kept before close, which zeroes the board's copy, so its message queue can be
    // checked afterwards.
    const uint32_t uplink = board_->uplink.load();
    ASSERT_EQ(camera_->LnkUartClose(1), 1) << Pair().first;
    EXPECT_EQ(Statuses(), (std::pair<int, int>{kCAM_LNK_CLOSED, kCAM_LNK_CLOSED}));
    EXPECT_EQ(board_->uplink.load(), 0u) << "ids withdrawn";
    EXPECT_EQ(board_->downlink.load(), 0u);
    // Close withdraws the ids and also ends the thread, whose queue no longer exists.
    EXPECT_FALSE(zq::platform::HasMessageQueue(uplink)) << "the thread has ended";
  }
  // A setting that fits in 16 bits, such as 0x1234, is written as exactly one word.
  ASSERT_EQ(camera_->LnkUartOpen(1, 115200, 0x1234), 1);
  EXPECT_EQ(board_->LastWords(E_PRMID_LINK_SETTING), (std::vector<uint16_t>{0x1234}));
}

// Both failures are asynchronous. LnkSendFrame still returns 1, and the failure arrives as a
// LNK_SENT or LNK_RECEIVED callback carrying a communication error.
TEST_F(LinkZQ12Test, FailedWindowWriteAndReceiveRequestAreReported) {
  ASSERT_EQ(camera_->LnkUartOpen(1, 115200, 0xFFFFFFFF), 1) << Pair().first;
  board_->failWindowWrite.store(true);
  unsigned char payload[3] = {1, 2, 3};
  ASSERT_EQ(camera_->LnkSendFrame(0, payload, 3), 1);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LNK_SENT, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LNK_SENT)[0].error, kCAM_LNK_COMMUNICATION_ERROR);

  board_->failReceiveRequest.store(true);
  // This injects the head's frame-sent message directly. The camera's answer to it is the receive
  // request, which the board now fails.
  CCameraZQ::PreCameraBoardCallback(VRELMSG_LINK_FRAME_SENT, 0, 0, nullptr, nullptr, camera_.get());
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LNK_RECEIVED, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LNK_RECEIVED)[0].error, kCAM_LNK_COMMUNICATION_ERROR);
}

// The earlier error is set first so the null-frame call can be seen to leave it untouched.
TEST_F(LinkZQ12Test, ReceivedLengthWordsTheFrameCannotHave) {
  EXPECT_EQ(camera_->SetLastError(1, kCAM_API_PARAM_OUT_OF_RANGE, nullptr), 1);
  uint32_t length = 0;
  EXPECT_EQ(camera_->LnkReceiveFrame(1, nullptr, &length), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_API_PARAM_OUT_OF_RANGE, kCAM_NO_DETAIL_ERROR}))
      << "a null frame stores nothing";
  // 643 and 0xFFFF exceed the 642-byte frame, while 1 and 0 cannot even hold the 2-byte length
  // word. All four are refused.
  for (uint16_t total : {643, 0xFFFF, 1, 0}) {
    // The length word is little-endian: 643 = 0x283 becomes bytes 0x83, 0x02.
    std::vector<uint8_t> window{static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8)};
    board_->SetReceiveWindow(window);
    auto frame = std::make_unique<unsigned char[]>(642);  // exactly the largest frame
    // The state is set to idle before each try, so every length word meets the same starting
    // state.
    camera_->SetState(kCamStateIdle);
    EXPECT_EQ(camera_->LnkReceiveFrame(1, frame.get(), &length), 0) << total;
    // The raw length word is reported even when the frame is refused.
    EXPECT_EQ(length, total);
    EXPECT_EQ(Statuses(), (std::pair<int, int>{kCAM_LNK_ERROR, kCAM_LNK_ERROR})) << total;
  }
  std::vector<uint8_t> window(644, 0);
  // 642 = 0x282 is written as 0x82, 0x02: the largest frame that can be accepted.
  window[0] = 642 & 0xFF;
  window[1] = 642 >> 8;
  // Byte i holds i mod 256, so any shift or truncation in the copy shows up in the comparison.
  for (size_t i = 2; i < 642; ++i) window[i] = static_cast<uint8_t>(i);
  window[642] = window[643] = 0xEE;  // beyond the frame: never copied
  board_->SetReceiveWindow(window);
  auto frame = std::make_unique<unsigned char[]>(642);
  ASSERT_EQ(camera_->LnkReceiveFrame(1, frame.get(), &length), 1);
  // The reported length excludes the 2-byte length word: 642 - 2 = 640.
  EXPECT_EQ(length, 640u);
  // The frame buffer receives all 642 bytes, length word included. The two 0xEE bytes never reach
  // it.
  EXPECT_TRUE(std::equal(window.begin(), window.begin() + 642, frame.get()));
}

// The link is not closed. Destroying the camera alone must end both link threads.
TEST_F(LinkZQ12Test, DeletingTheCameraWithTheLinkOpenEndsItsThreads) {
  ASSERT_EQ(camera_->LnkUartOpen(1, 115200, 0xFFFFFFFF), 1) << Pair().first;
  const uint32_t uplink = board_->uplink.load();
  const uint32_t downlink = board_->downlink.load();
  ASSERT_TRUE(zq::platform::HasMessageQueue(uplink));
  // The confirmation target is cleared first, so the board sends nothing to the camera while it is
  // deleted.
  board_->camera.store(nullptr);
  camera_.reset();
  // board_ is cleared so TearDown does not touch the deleted board.
  board_ = nullptr;  // the camera deleted its board
  EXPECT_FALSE(zq::platform::HasMessageQueue(uplink));
  EXPECT_FALSE(zq::platform::HasMessageQueue(downlink));
}

}  // namespace
}  // namespace zq::driver::link
