#pragma once
// Shared pieces of the CIF3 camera tests: a scripted CIF3 board (status word, power and update
// answers, the instructions and packets it received, every call logged), a CIF3 camera whose
// protected members the tests reach, a manual clock that runs itself while someone waits, and the
// fixtures making a model's camera on a scripted board or on the board simulator with fake work
// buffers.
//
// Threads: the board's records are guarded by the locked board's mutex (the camera's task thread
// may read them too); the clock runner advances the process clock on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../bringup/ModelCameraSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "cif3/CameraZQCIF3.h"
#include "driver/CamApi.h"
#include "driver/CamError.h"
#include "ipcommon/QelIPBuffer.h"
#include "platform/Clock.h"
#include "services/ModuleLoader.h"

namespace zq::driver::cif3test {

using bringup::BoardFate;
using bringup::LockedBoard;

constexpr uint16_t kStatusPowered = 0x0002;
constexpr uint16_t kStatusConnected = 0x0020;
constexpr uint16_t kStatusReady = 0x0040;
constexpr uint16_t kStatusUpdateMode = 0x0100;
constexpr uint16_t kStatusExtendedIP = 0x1000;
constexpr uint16_t kHeadOff = kStatusConnected;
constexpr uint16_t kHeadOn = kStatusConnected | kStatusPowered | kStatusReady;
constexpr uint32_t kUpdateWindow = 0x40000;  // board space 0 offset of camera memory 0x41000

class OpenCIF3 : public CCameraZQCIF3 {
 public:
  using CCameraZQCIF3::CCameraZQCIF3;
  using CCameraZQCIF3::m_powerEvent;
  using CCameraZQCIF3::m_powerState;
  using CCameraZQCIF3::m_siaShiftBits;
  using CCameraZQCIF3::m_updateCopy;
  using CCameraZQCIF3::m_updateFailed;
  using CCameraZQCIF3::m_updateStep;
};

// The CIF3 head's side on a scripted board.
class Cif3Board : public LockedBoard {
 public:
  struct Packet {
    uint32_t address;            // E_PRMID_UPDATE_ADDRESS written before it
    std::vector<uint8_t> bytes;  // the update window's bytes
  };

  explicit Cif3Board(BoardFate* fate) : LockedBoard(fate) {
    reader = [this](int32_t id) { return Answer(id); };
  }

  // The camera whose notification handler the board calls as its event thread would (null:
  // no power and update messages).
  CCameraZQ* notify = nullptr;
  // Bits the power-on sets (the head comes up when they are 0x0062).
  uint16_t powerOnBits = kStatusPowered | kStatusReady;
  std::map<int32_t, tagVRELRESULT> instructionResults;
  // Added to the next checksum answer; answers of the update state (0: the head's own).
  int32_t checksumError = 0;
  uint16_t prepareState = 2;

  void SetStatus(uint16_t status) {
    std::lock_guard lock(mutex_);
    status_ = status;
  }
  uint16_t Status() {
    std::lock_guard lock(mutex_);
    return status_;
  }
  std::vector<int32_t> Instructions() {
    std::lock_guard lock(mutex_);
    return instructions_;
  }
  std::vector<Packet> Packets() {
    std::lock_guard lock(mutex_);
    return packets_;
  }
  size_t Calls() {
    std::lock_guard lock(mutex_);
    return writes.size() + instructions_.size() + windowWrites_;
  }

  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) override {
    const tagVRELRESULT result = LockedBoard::SetCameraParam(id, words, bytes);
    std::lock_guard lock(mutex_);
    if (result == VREL_OK && id == E_PRMID_STATUS && words != nullptr) status_ = words[0];
    if (result == VREL_OK && id == E_PRMID_UPDATE_ADDRESS && words != nullptr && bytes >= 4) {
      address_ = static_cast<uint32_t>(words[0]) | static_cast<uint32_t>(words[1]) << 16;
    }
    return result;
  }
  tagVRELRESULT WriteRegister(tagVREL_SPACE space, uint32_t offset, uint32_t count, uint32_t* values) override {
    std::lock_guard lock(mutex_);
    ++windowWrites_;
    if (space == 0 && offset == kUpdateWindow && values != nullptr) {
      window_.assign(reinterpret_cast<const uint8_t*>(values), reinterpret_cast<const uint8_t*>(values) + count * 4);
    }
    return VREL_OK;
  }
  tagVRELRESULT InstructCamera(tagE_INSID id) override {
    int64_t message = 0;
    CCameraZQ* target = nullptr;
    {
      std::lock_guard lock(mutex_);
      instructions_.push_back(id);
      if (const auto it = instructionResults.find(id); it != instructionResults.end()) return it->second;
      switch (id) {
        case E_INSID_POWER_ON:
        case E_INSID_POWER_ON_DEFAULT_EEPROM:
          status_ |= powerOnBits;
          message = VRELMSG_POWER_ON_DONE;
          break;
        case E_INSID_POWER_OFF:
          status_ = static_cast<uint16_t>(status_ & ~(kStatusPowered | kStatusReady));
          message = VRELMSG_POWER_OFF_DONE;
          break;
        case E_INSID_UPDATE_START:
          status_ |= kStatusUpdateMode;
          message = VRELMSG_UPDATE_MODE_ENTERED;
          break;
        case E_INSID_UPDATE_START_HEAD:
          status_ |= kStatusUpdateMode;
          message = VRELMSG_HEAD_UPDATE_STARTED;
          break;
        case E_INSID_UPDATE_END:
          status_ = static_cast<uint16_t>(status_ & ~kStatusUpdateMode);
          message = VRELMSG_UPDATE_MODE_LEFT;
          break;
        case E_INSID_UPDATE_PREPARE:
          headState_ = prepareState;
          break;
        case E_INSID_UPDATE_WRITE_PACKET:
          headState_ = 4;
          packets_.push_back({address_, window_});
          break;
        default:
          break;
      }
      target = notify;
    }
    if (target != nullptr && message != 0) target->EstEventFunc(0, message, nullptr);
    return VREL_OK;
  }

 private:
  // Under the board's mutex.
  std::vector<uint16_t> Answer(int32_t id) {
    if (id == E_PRMID_STATUS) return {status_};
    if (id == E_PRMID_UPDATE_STATE) return {headState_};
    if (id == E_PRMID_UPDATE_CHECKSUM) {
      uint32_t sum = 0;
      if (!packets_.empty()) {
        for (uint8_t b : packets_.back().bytes) sum += b;
      }
      sum += static_cast<uint32_t>(checksumError);
      checksumError = 0;
      return {static_cast<uint16_t>(sum), static_cast<uint16_t>(sum >> 16)};
    }
    if (const auto it = readWords.find(id); it != readWords.end()) return it->second;
    return {};
  }

  uint16_t status_ = kHeadOff;
  uint16_t headState_ = 0;
  uint32_t address_ = 0;
  std::vector<uint8_t> window_;
  std::vector<int32_t> instructions_;
  std::vector<Packet> packets_;
  size_t windowWrites_ = 0;
};

// An IP buffer that records its blocks and activation, with results the tests choose.
class FakeIPBuffer : public IQelIPBuffer {
 public:
  struct Block {
    uint64_t size;
    void* memory;
  };
  std::vector<Block> blocks;
  std::vector<uint64_t> thresholds;
  // Set on the application's thread, cleared on the timer thread at a live-view time-out.
  std::atomic<bool> active{false};
  int removeAlls = 0;
  uint32_t references = 1;
  // The block with this index (counted over the buffer's life) is refused with addResult.
  int refuseBlock = -1;
  HRESULT addResult = E_OUTOFMEMORY;
  HRESULT deactivateResult = S_OK;
  HRESULT activateResult = S_OK;
  int added = 0;

  uint32_t AddRef() override { return ++references; }
  uint32_t Release() override { return --references; }  // the test owns the object
  HRESULT AddBlock(uint64_t size, void* memory) override {
    if (added++ == refuseBlock) return addResult;
    blocks.push_back({size, memory});
    return S_OK;
  }
  HRESULT RemoveAll() override {
    ++removeAlls;
    blocks.clear();
    return S_OK;
  }
  uint64_t GetBlockCount() override { return blocks.size(); }
  HRESULT GetBlockInfo(uint64_t, uint64_t*, uint64_t*, uint64_t*, uint64_t*) override { return S_OK; }
  HRESULT SetThreshold(uint64_t threshold) override {
    thresholds.push_back(threshold);
    return S_OK;
  }
  uint64_t GetThreshold() override { return thresholds.empty() ? 0 : thresholds.back(); }
  BOOL IsUnused() override { return 1; }
  HRESULT Activate() override {
    if (activateResult < 0) return activateResult;
    active = true;
    return S_OK;
  }
  HRESULT Deactivate() override {
    if (deactivateResult < 0) return deactivateResult;
    active = false;
    return S_OK;
  }
  BOOL IsActive() override { return active ? 1 : 0; }
};

// Text read by a parameter: the bytes of text as little-endian words.
inline std::vector<uint16_t> TextWords(const std::string& text) {
  std::vector<uint16_t> words((text.size() + 2) / 2, 0);
  std::memcpy(words.data(), text.data(), text.size());
  return words;
}

// A manual clock that advances itself by 10 ms whenever a thread waits on it, so that waits of
// seconds pass at once.
class RunningClock {
 public:
  RunningClock() : runner_([this] { Run(); }) {}
  ~RunningClock() {
    stop_.store(true);
    runner_.join();
  }
  uint64_t Elapsed() const { return clock_.NowMs() - start_; }

 private:
  void Run() {
    while (!stop_.load()) {
      if (zq::platform::detail::TimedWaiterCount() > 0) {
        clock_.Advance(10);
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }
  zq::platform::ManualClock clock_;
  uint64_t start_ = clock_.NowMs();
  std::atomic<bool> stop_{false};
  std::thread runner_;
};

// A CIF3 camera on the scripted board, as the bare board object (InitializeBoard).
class Cif3BoardTest : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    board_ = new Cif3Board(&fate_);
    slot_ = std::make_unique<bringup::BoardSlot>(board_);
    camera_ = std::make_unique<OpenCIF3>();
    ASSERT_EQ(camera_->InitializeBoard(0, nullptr), 1);
    board_->notify = camera_.get();
  }
  void TearDown() override {
    camera_.reset();
    slot_.reset();
    SimulatorTest::TearDown();
  }
  std::pair<int, int> Pair() { return SimulatorTest::Pair(camera_.get()); }

  BoardFate fate_;
  Cif3Board* board_ = nullptr;
  std::unique_ptr<bringup::BoardSlot> slot_;
  std::unique_ptr<OpenCIF3> camera_;
  bringup::ReportLog log_;
};

// A test whose cameras take FakeIPBuffers as their work buffers (buffers_, in the order made).
class FakeBufferTest : public bringup::SimulatorTest {
 protected:
  static int32_t MakeBuffer(IQelIPBuffer** buffer) {
    buffers_.push_back(std::make_unique<FakeIPBuffer>());
    *buffer = buffers_.back().get();
    return S_OK;
  }
  void UseFakeBuffers() {
    buffers_.clear();
    previous_ = CCameraZQCIF3::SetIPBufferFactoryForTests(&MakeBuffer);
  }
  void RestoreBufferFactory() {
    CCameraZQCIF3::SetIPBufferFactoryForTests(previous_);
    buffers_.clear();
  }

  inline static std::vector<std::unique_ptr<FakeIPBuffer>> buffers_;
  CCameraZQCIF3::IPBufferFactory previous_ = nullptr;
};

// A Camera initialised on a scripted Board (fake work buffers) whose head status is HeadStatus();
// PrepareBoard scripts the board further before the camera is made. Ready() connects the board's
// events and the callbacks (log_) and puts the camera in state 4.
template <typename Board, typename Camera>
class ScriptedCameraTest : public FakeBufferTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    UseFakeBuffers();
    board_ = new Board(&fate_);
    board_->SetStatus(HeadStatus());
    PrepareBoard(*board_);
    slot_ = std::make_unique<bringup::BoardSlot>(board_);
    camera_ = std::make_unique<Camera>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1) << Pair().first;
  }
  void TearDown() override {
    camera_.reset();
    slot_.reset();
    RestoreBufferFactory();
    SimulatorTest::TearDown();
  }
  virtual uint16_t HeadStatus() const { return kHeadOn; }
  virtual void PrepareBoard(Board&) {}
  void Ready() {
    board_->notify = camera_.get();
    ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
    camera_->SetState(kCamStateIdle);
  }
  std::pair<int, int> Pair() { return SimulatorTest::Pair(camera_.get()); }

  BoardFate fate_;
  Board* board_ = nullptr;
  std::unique_ptr<bringup::BoardSlot> slot_;
  std::unique_ptr<Camera> camera_;
  bringup::ReportLog log_;
};

// A Camera of the head Model() names, created as "<model>:1" on the board simulator with its
// CIF3 extension through the function interface (fake work buffers, the fixture modules), with
// its callbacks in log_.
template <typename Camera>
class SimulatorCameraTest : public FakeBufferTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    CModuleLoader::SetFolderForTests(ZQ_MODULE_FOLDER_CIF3_FIXTURE_MODULES);
    UseFakeBuffers();
    handle_ = CAM_CreateCameraEx((Model() + ":1").c_str(), 1);
    ASSERT_NE(handle_, nullptr);
    camera_ = static_cast<Camera*>(static_cast<CCameraCore*>(handle_));
    ASSERT_EQ(CAM_RegisterCallbackEx(handle_, &bringup::ReportLog::Callback, &log_), 1);
  }
  void TearDown() override {
    if (handle_ != nullptr) CAM_DeleteCameraEx(handle_, 1);
    handle_ = nullptr;
    SimulatorTest::TearDown();
    RestoreBufferFactory();
    CModuleLoader::SetFolderForTests("");
  }
  // defaults 1: the model's defaults are applied before callback 0.
  void Init(intptr_t defaults) {
    ASSERT_EQ(CAM_InitCameraEx(handle_, 0, reinterpret_cast<void*>(defaults)), 1) << Error();
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(log_.Of(kCAM_CALLBACK_INIT_COMPLETE).front().error, kCAM_NO_ERROR);
  }
  int Error() { return camera_->ErrorCode(); }

  void* handle_ = nullptr;
  Camera* camera_ = nullptr;
  bringup::ReportLog log_;
};

}  // namespace zq::driver::cif3test
