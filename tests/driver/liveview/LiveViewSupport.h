#pragma once
// Shared pieces of the live-view tests: a ZQ10 whose live-view members the tests may look at, a
// scripted board that records the transfer calls (and serialises the parts' head-parameter
// traffic, which runs on the task thread too), and a log of the application's reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../bringup/BringupSupport.h"
#include "../bringup/ScriptedBoard.h"
#include "driver/CameraZQ10.h"
#include "platform/Clock.h"

namespace zq::driver::liveview {

using bringup::BoardFate;
using bringup::BoardSlot;
using bringup::ScriptedBoard;

// A ZQ10 that opens its live-view members to the tests.
class LiveCamera : public CCameraZQ10 {
 public:
  using CCameraZQ::m_frameBuffers;
  using CCameraZQ::m_lvHookThread;
  using CCameraZQ::m_lvMutex;
  using CCameraZQ::m_lvStartStamp;
  using CCameraZQ::m_lvStopRequest;
  using CCameraZQ::m_lvTimerId;
  using CCameraZQ::m_pExposureController;
  using CCameraZQ::m_pImageProcessor;
  using CCameraZQ::m_recording;
  using CCameraZQ::m_savedLvCondition;
  using CCameraZQ::m_siaTrimmingRegion;
  using CCameraZQ::m_softZoomX;
  using CCameraZQ::m_softZoomY;

  // Raises the board's data-block message (1224) as the board thread would.
  tagVRELRESULT Transfer(uint64_t value = 0, int64_t frameNumber = 0) {
    return ExecReadDataComplete(value, frameNumber, nullptr, nullptr, nullptr);
  }
};

// The application's reports (delivery thread), read by the test's thread.
using LiveReport = bringup::Report;
using LiveReportLog = bringup::ReportLog;

// The transfer calls of a board, in order.
struct BoardCall {
  std::string what;  // "read", "start", "stop", "instruct", "extent", "prepare", "param"
  int64_t a;         // read: byte offset into the DMA buffer; instruct: id; extent: axis; param: id
  int64_t b;         // extent: extent; prepare: packet bytes; param: first word
};

// A scripted board that records the transfer calls and may run a hook inside each (on the
// calling thread, with the camera's locks as the caller holds them).
class LiveBoard : public bringup::LockedBoard {
 public:
  explicit LiveBoard(BoardFate* fate) : LockedBoard(fate) {}

  // Where the DMA buffer starts (read offsets are counted from it).
  std::atomic<const unsigned char*> dmaBase{nullptr};
  // The result of ReadData (recorded either way).
  std::atomic<tagVRELRESULT> readResult{VREL_OK};

  void SetHook(std::function<void(const BoardCall&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }

  std::vector<BoardCall> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  size_t Count(const std::string& what) {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const BoardCall& c) { return c.what == what; }));
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  std::vector<zq::parts::test::ParamWrite> ParamWrites(int32_t id) {
    std::lock_guard lock(mutex_);
    return WritesTo(id);
  }
  size_t WriteCount() {
    std::lock_guard lock(mutex_);
    return writes.size();
  }
  void SetReadWords(int32_t id, std::vector<uint16_t> words) {
    std::lock_guard lock(mutex_);
    readWords[id] = std::move(words);
  }

  tagVRELRESULT InstructCamera(tagE_INSID id) override { return Record({"instruct", id, 0}); }
  tagVRELRESULT StartScan(tagVREL_STARTSTOPMODES) override { return Record({"start", 0, 0}); }
  tagVRELRESULT StopScan(tagVREL_STARTSTOPMODES) override { return Record({"stop", 0, 0}); }
  tagVRELRESULT ReadData(void* buffer, void**, uint32_t) override {
    const unsigned char* base = dmaBase.load();
    const int64_t offset = base != nullptr ? static_cast<const unsigned char*>(buffer) - base : -1;
    Record({"read", offset, 0});
    return readResult.load();
  }
  tagVRELRESULT SetActiveExtent(tagVREL_AXIS axis, int32_t extent, int32_t) override {
    return Record({"extent", axis, extent});
  }
  tagVRELRESULT PrepareToScan(tagVREL_MESSAGE, uint32_t bytes, int32_t, int32_t, int32_t, int32_t, int) override {
    return Record({"prepare", 0, bytes});
  }
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t first) override {
    const tagVRELRESULT result = LockedBoard::SetCameraParam(id, words, bytes, first);
    RunHook({"param", id, words != nullptr && bytes > 0 ? words[0] : 0});
    return result;
  }
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) override {
    return SetCameraParam(id, words, bytes, 0);
  }

 private:
  tagVRELRESULT Record(const BoardCall& call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    }
    RunHook(call);
    return VREL_OK;
  }
  void RunHook(const BoardCall& call) {
    std::function<void(const BoardCall&)> hook;
    {
      std::lock_guard lock(mutex_);
      hook = hook_;
    }
    if (hook) hook(call);
  }
  std::vector<BoardCall> calls_;
  std::function<void(const BoardCall&)> hook_;
};

// A ZQ10 on the scripted board, initialised (parts, buffers, task core) and put into the ready
// state without the head's initialisation handshake.
class ScriptedLiveTest : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    board_ = new LiveBoard(&fate_);
    slot_ = std::make_unique<BoardSlot>(board_);
    camera_ = std::make_unique<LiveCamera>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    board_->dmaBase.store(camera_->m_frameBuffers[0].data());
    ASSERT_EQ(camera_->RegisterCallback(&LiveReportLog::Callback, &log_), 1);
    camera_->SetState(kCamStateIdle);
    // Manual exposure: the automatic step would write the head on the task thread.
    ASSERT_EQ(camera_->SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)), 1);
  }
  void TearDown() override {
    board_->SetHook(nullptr);
    camera_.reset();
    slot_.reset();
    SimulatorTest::TearDown();
  }
  // The application's buffer for a frame of the current destination size (w x h 32-bit pixels).
  static std::vector<unsigned char> Buffer(int32_t width = 1360, int32_t height = 1024) {
    return std::vector<unsigned char>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  }
  // Fills the DMA buffer with a pixel pattern that names each pixel: byte 0 the column's low
  // byte, 1 the row's low byte, 2 the high bits of both, 3 = mark.
  void FillDma(int32_t width, int32_t height, size_t offset = 0, uint8_t mark = 0xA5) {
    unsigned char* dma = camera_->m_frameBuffers[0].data() + offset;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        unsigned char* p = dma + (static_cast<size_t>(y) * width + x) * 4;
        p[0] = static_cast<unsigned char>(x);
        p[1] = static_cast<unsigned char>(y);
        p[2] = static_cast<unsigned char>((x >> 8) | ((y >> 8) << 4));
        p[3] = mark;
      }
    }
  }
  // The pixel the pattern of FillDma has at (x, y), as (byte 0, 1, 2).
  static std::array<unsigned char, 3> PatternPixel(int32_t x, int32_t y) {
    return {static_cast<unsigned char>(x), static_cast<unsigned char>(y),
            static_cast<unsigned char>((x >> 8) | ((y >> 8) << 4))};
  }

  BoardFate fate_;
  LiveBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  std::unique_ptr<LiveCamera> camera_;
  LiveReportLog log_;
};

// Polls until done() holds (generously: only a broken camera waits long).
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs work on a thread of its own while the test's thread moves the manual clock on, so that
// the sleeps of a pause or a stop pass; returns work's result.
inline int RunAdvancing(zq::platform::ManualClock& clock, const std::function<int()>& work) {
  std::atomic<bool> done{false};
  int result = 0;
  std::thread runner([&] {
    result = work();
    done.store(true);
  });
  while (!done.load()) {
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  runner.join();
  return result;
}

}  // namespace zq::driver::liveview
