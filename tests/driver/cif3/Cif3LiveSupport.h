#pragma once
// A ZQ13 on a scripted CIF3 board for the live-view and feature tests: the board records where
// each transfer was armed and what was programmed; the camera's protected members are open; a
// helper writes a frame block where the last transfer was armed and lets the board thread's
// handler take it.
//
// Threads: the test's thread plays the board event thread (it calls the read-complete handler);
// the camera's task and delivery threads run the per-frame work and the callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Cif3Support.h"
#include "cif3/CameraZQ13.h"

namespace zq::driver::cif3test {

class OpenZQ13 : public CCameraZQ13 {
 public:
  using CCameraZQ13::CCameraZQ13;
  using CCameraZQ13::m_captureRegions;
  using CCameraZQ13::m_colorMode;
  using CCameraZQ13::m_extendImageProcessor;
  using CCameraZQ13::m_frameBuffers;
  using CCameraZQ13::m_imageInfoV2;
  using CCameraZQ13::m_lvBinning;
  using CCameraZQ13::m_lvBuffer;
  using CCameraZQ13::m_lvBytesAChannel;
  using CCameraZQ13::m_lvCcdType;
  using CCameraZQ13::m_lvHeight;
  using CCameraZQ13::m_lvImageType;
  using CCameraZQ13::m_lvMutex;
  using CCameraZQ13::m_lvReceiveIndex;
  using CCameraZQ13::m_lvStartStamp;
  using CCameraZQ13::m_lvState;
  using CCameraZQ13::m_lvWidth;
  using CCameraZQ13::m_partsContext;
  using CCameraZQ13::m_pCoordinatesConverter;
  using CCameraZQ13::m_pExposureController;
  using CCameraZQ13::m_pImageProcessor;
  using CCameraZQ13::m_recBinning;
  using CCameraZQ13::m_roiController;
  using CCameraZQ13::m_siaAccumulateMode;
  using CCameraZQ13::m_siaAccumulateTimes;
  using CCameraZQ13::m_siaBinning;
  using CCameraZQ13::m_siaBytesAChannel;
  using CCameraZQ13::m_siaCcdType;
  using CCameraZQ13::m_siaDestHeight;
  using CCameraZQ13::m_siaDestWidth;
  using CCameraZQ13::m_siaHeight;
  using CCameraZQ13::m_siaShiftMode;
  using CCameraZQ13::m_siaShiftType;
  using CCameraZQ13::m_siaShotCounter;
  using CCameraZQ13::m_siaSingleType;
  using CCameraZQ13::m_siaSizeId;
  using CCameraZQ13::m_siaWidth;
  using CCameraZQ13::m_timeoutMs;
  ~OpenZQ13() override { this->Exit(); }
};

// The scripted CIF3 head with the transfer side recorded.
class LiveBoard : public Cif3Board {
 public:
  // A parameter the script does not answer reads back what was last written to it.
  explicit LiveBoard(BoardFate* fate) : Cif3Board(fate) {
    reader = [this, scripted = reader](int32_t id) {
      std::vector<uint16_t> words = scripted(id);
      return words.empty() ? LastWords(id) : words;
    };
  }
  struct Counts {
    int extents = 0;
    int prepares = 0;
    int reads = 0;
    int scans = 0;
  };
  Counts Calls() {
    std::lock_guard lock(mutex_);
    return counts_;
  }
  void* LastArmed() {
    std::lock_guard lock(mutex_);
    return armed_.empty() ? nullptr : armed_.back();
  }
  std::vector<void*> Armed() {
    std::lock_guard lock(mutex_);
    return armed_;
  }
  uint32_t LastPacket() {
    std::lock_guard lock(mutex_);
    return packet_;
  }
  tagVRELRESULT ReadData(void* buffer, void**, uint32_t) override {
    std::lock_guard lock(mutex_);
    ++counts_.reads;
    armed_.push_back(buffer);
    return readResult;
  }
  tagVRELRESULT StartScan(tagVREL_STARTSTOPMODES) override {
    std::lock_guard lock(mutex_);
    ++counts_.scans;
    return VREL_OK;
  }
  tagVRELRESULT SetActiveExtent(tagVREL_AXIS, int32_t, int32_t) override {
    std::lock_guard lock(mutex_);
    ++counts_.extents;
    return VREL_OK;
  }
  tagVRELRESULT PrepareToScan(tagVREL_MESSAGE, uint32_t packet, int32_t, int32_t, int32_t, int32_t, int) override {
    std::lock_guard lock(mutex_);
    ++counts_.prepares;
    packet_ = packet;
    return VREL_OK;
  }
  void SetReadWords(int32_t id, std::vector<uint16_t> words) {
    std::lock_guard lock(mutex_);
    readWords[id] = std::move(words);
  }
  void SetWriteResult(int32_t id, tagVRELRESULT result) {
    std::lock_guard lock(mutex_);
    writeResults[id] = result;
  }
  std::vector<uint16_t> Last(int32_t id) {
    std::lock_guard lock(mutex_);
    return LastWords(id);
  }
  std::vector<zq::parts::test::ParamWrite> Writes(int32_t id) {
    std::lock_guard lock(mutex_);
    return WritesTo(id);
  }
  tagVRELRESULT readResult = VREL_OK;

 private:
  Counts counts_;
  std::vector<void*> armed_;
  uint32_t packet_ = 0;
};

constexpr uint32_t kCaptureWordOffset = 4104;  // memory word 8200 in board space 0

// The scripted head with the capture word and the capture-region indexes recorded.
class StillBoard : public LiveBoard {
 public:
  using LiveBoard::LiveBoard;
  tagVRELRESULT WriteRegister(tagVREL_SPACE space, uint32_t offset, uint32_t count, uint32_t* values) override {
    {
      std::lock_guard lock(mutex_);
      if (space == 0 && offset == kCaptureWordOffset && count == 1 && values != nullptr) words_.push_back(values[0]);
    }
    return LiveBoard::WriteRegister(space, offset, count, values);
  }
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t index) override {
    if (id == E_PRMID_DISPLAY_AREA) {
      std::lock_guard lock(mutex_);
      regionIndexes_.push_back(index);
    }
    return LiveBoard::GetCameraParam(id, words, bytes, index);
  }
  std::vector<uint32_t> CaptureWords() {
    std::lock_guard lock(mutex_);
    return words_;
  }
  std::vector<uint16_t> RegionIndexes() {
    std::lock_guard lock(mutex_);
    return regionIndexes_;
  }

 private:
  std::vector<uint32_t> words_;
  std::vector<uint16_t> regionIndexes_;
};

// A ZQ13 initialised on the scripted board (fake work buffers), ready (state 4), with a callback.
class ZQ13LiveTest : public ScriptedCameraTest<LiveBoard, OpenZQ13> {
 protected:
  void SetUp() override {
    ScriptedCameraTest::SetUp();
    if (!HasFatalFailure()) Ready();
  }
  FakeIPBuffer& WorkBuffer() { return *buffers_.at(0); }

  // Starts live view into dest and forgets the start window (the first transfer is then used).
  void Start(std::vector<uint8_t>& dest) {
    ASSERT_EQ(camera_->StartLVMovie(0, dest.data()), 1) << Pair().first;
    camera_->m_lvStartStamp.store(0);
  }
  // Writes a block for the current image type where the board was told to put the next
  // transfer: header zero, pixel bytes from fill(i), trailer zero.
  template <typename Fill>
  uint8_t* WriteFrame(Fill fill) {
    auto* block = static_cast<uint8_t*>(board_->LastArmed());
    const uint32_t packet = camera_->GetLvPacketSize(camera_->m_lvImageType);
    std::memset(block, 0, packet);
    const size_t pixelBytes = packet - CCameraZQCIF3::kBlockBytes;
    for (size_t i = 0; i < pixelBytes; ++i) block[CCameraZQCIF3::kHeaderBytes + i] = fill(i);
    return block;
  }
  // The board thread's message 1224 for the transfer just written.
  void Complete() { camera_->ExecReadDataComplete(0, 0, nullptr, nullptr, nullptr); }
  // Waits for the next live frame's callback and answers it with ContinueLVMovie.
  bool AwaitFrame(size_t count) { return log_.WaitFor(kCAM_CALLBACK_LV_FRAME, count); }
};

}  // namespace zq::driver::cif3test
