#pragma once
// Still-capture tests: a scripted board that records what the camera asks of it (instructions,
// transfers, scans) from any thread, a report log that waits for particular reports, and a
// fixture with an initialised ZQ10 on that board. The tests play the board's part themselves:
// they fill the DMA buffer the camera armed and raise the exposure and transfer completions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "../bringup/BringupSupport.h"
#include "../bringup/ScriptedBoard.h"
#include "driver/CameraZQ10.h"

namespace zq::driver::still {

using bringup::BoardFate;
using bringup::BoardSlot;
using bringup::Report;

class StillBoard : public bringup::LockedBoard {
 public:
  explicit StillBoard(BoardFate* fate) : LockedBoard(fate) {}

  // Results injected for instructions (0 when not listed).
  void FailInstruction(int32_t id, tagVRELRESULT result) {
    std::lock_guard lock(mutex_);
    instructionResults_[id] = result;
  }
  std::vector<int32_t> Instructions() {
    std::lock_guard lock(mutex_);
    return instructions_;
  }
  void ClearInstructions() {
    std::lock_guard lock(mutex_);
    instructions_.clear();
  }
  int Count(int32_t instruction) {
    const std::vector<int32_t> all = Instructions();
    return static_cast<int>(std::count(all.begin(), all.end(), instruction));
  }
  unsigned char* ArmedBuffer() {
    std::lock_guard lock(mutex_);
    return static_cast<unsigned char*>(readBuffer_);
  }
  std::vector<uint32_t> Packets() {
    std::lock_guard lock(mutex_);
    return packets_;
  }
  int StopScans() {
    std::lock_guard lock(mutex_);
    return stopScans_;
  }
  std::vector<uint16_t> LastWordsOf(int32_t id) {
    std::lock_guard lock(mutex_);
    return LastWords(id);
  }
  size_t WritesOf(int32_t id) {
    std::lock_guard lock(mutex_);
    return WritesTo(id).size();
  }
  void ClearWrites() {
    std::lock_guard lock(mutex_);
    writes.clear();
  }
  void SetWriteResult(int32_t id, tagVRELRESULT result) {
    std::lock_guard lock(mutex_);
    writeResults[id] = result;
  }

  tagVRELRESULT InstructCamera(tagE_INSID id) override {
    std::lock_guard lock(mutex_);
    instructions_.push_back(id);
    const auto found = instructionResults_.find(id);
    return found == instructionResults_.end() ? VREL_OK : found->second;
  }
  tagVRELRESULT ReadData(void* buffer, void**, uint32_t) override {
    std::lock_guard lock(mutex_);
    readBuffer_ = buffer;
    return VREL_OK;
  }
  tagVRELRESULT PrepareToScan(tagVREL_MESSAGE, uint32_t packetBytes, int32_t, int32_t, int32_t, int32_t, int) override {
    std::lock_guard lock(mutex_);
    packets_.push_back(packetBytes);
    return VREL_OK;
  }
  tagVRELRESULT StopScan(tagVREL_STARTSTOPMODES) override {
    std::lock_guard lock(mutex_);
    ++stopScans_;
    return VREL_OK;
  }

 private:
  std::vector<int32_t> instructions_;
  std::map<int32_t, tagVRELRESULT> instructionResults_;
  void* readBuffer_ = nullptr;
  std::vector<uint32_t> packets_;
  int stopScans_ = 0;
};

// The application's reports (delivery thread), read by the test's thread.
using StillReports = bringup::ReportLog;

// Image types and head protocol the tests check against (the ZQ10's table).
constexpr uint32_t kPacket680x512 = 680u * 512u * 4u;
constexpr uint32_t kPacket1360x512 = 1360u * 512u * 4u;
constexpr uint32_t kPacket680x1536 = 680u * 1536u * 4u;
constexpr tagCAM_CALLBACK_ID kStill = kCAM_CALLBACK_SIA_IMAGE;
// A report id no camera path sends, queued behind the others so that a test knows every report
// before it was delivered.
constexpr tagCAM_CALLBACK_ID kMarker = kCAM_CALLBACK_LNK_SENT;

// Bytes of an RGB24 image with rows padded to 4 bytes, and of an RGB48 image.
inline size_t Rgb24Bytes(int32_t width, int32_t height) {
  return static_cast<size_t>((3 * width + 3) / 4 * 4) * static_cast<size_t>(height);
}
inline size_t Rgb24Pitch(int32_t width) { return static_cast<size_t>((3 * width + 3) / 4 * 4); }

// An initialised ZQ10 on a StillBoard, with the still-report log registered.
class StillCaptureTest : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    board_ = new StillBoard(&fate_);
    board_->readWords[E_PRMID_STATUS] = {0x0029};
    slot_ = std::make_unique<BoardSlot>(board_);
    camera_ = dynamic_cast<CCameraZQ10*>(static_cast<CCameraCore*>(CAM_CreateCameraEx("ZQ10:1", 1)));
    ASSERT_NE(camera_, nullptr);
    ASSERT_EQ(camera_->RegisterCallback(&StillReports::Callback, &reports_), 1);
    ASSERT_EQ(camera_->InitCamera(0, nullptr), 1);
    CCameraZQ::PreCameraBoardCallback(VRELMSG_INIT_COMPLETE, 0, 0, nullptr, nullptr, camera_);
    ASSERT_TRUE(reports_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(camera_->State(), kCamStateIdle);
    board_->ClearWrites();
    board_->ClearInstructions();
  }

  // Every report queued so far has been delivered when this returns.
  void Settle() {
    ++markers_;
    camera_->ReserveReport(kMarker, markers_, 0);
    ASSERT_TRUE(reports_.WaitFor(kMarker, markers_));
  }
  // The board: the exposure of a single image or shift image ended.
  tagVRELRESULT ExposureDone(tagVREL_MESSAGE message = VRELMSG_SINGLE_EXPOSURE_DONE) {
    return CCameraZQ::PreCameraBoardCallback(message, 0, 0, nullptr, nullptr, camera_);
  }
  // The board: one transfer is in the DMA buffer, filled by `fill` first.
  tagVRELRESULT Transfer(const std::function<void(unsigned char* dma)>& fill) {
    unsigned char* dma = board_->ArmedBuffer();
    EXPECT_NE(dma, nullptr);
    if (dma != nullptr && fill) fill(dma);
    return camera_->ExecSIAReadDataComplete(0, 0, nullptr, nullptr, nullptr);
  }
  // Fills `pixels` 32-bit pixels with the same BGRA bytes.
  static std::function<void(unsigned char*)> Solid(size_t pixels, uint8_t b, uint8_t g, uint8_t r) {
    return [=](unsigned char* dma) {
      for (size_t i = 0; i < pixels; ++i) {
        dma[4 * i] = b;
        dma[4 * i + 1] = g;
        dma[4 * i + 2] = r;
        dma[4 * i + 3] = 0;
      }
    };
  }
  std::pair<int, int> PairOf() { return Pair(camera_); }

  BoardFate fate_;
  StillBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  StillReports reports_;
  CCameraZQ10* camera_ = nullptr;
  uint64_t markers_ = 0;
};

}  // namespace zq::driver::still
