#pragma once
// Shared pieces of the firmware-update tests: a scripted board that plays the head's side of the
// update (status word, update state and checksum answers, the packets it receives), a ZQ11 or
// ZQ12 whose update members the tests reach, and update records.
//
// Threads: the scripted tests run the update steps on the test thread; the board's records are
// guarded by the locked board's mutex because the camera's task thread may read them too.
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "../bringup/ModelCameraSupport.h"
#include "driver/CameraZQ11.h"
#include "driver/CameraZQ12.h"

namespace zq::driver::update {

using bringup::BoardFate;
using bringup::LockedBoard;

constexpr uint16_t kStatusUpdateMode = 0x0100;
constexpr uint32_t kUpdateWindow = 0x40000;  // board space 0 offset of camera memory 0x41000

// A camera model with its update members in reach.
template <typename Model>
class UpdateModel : public bringup::OpenModel<Model> {
 public:
  using Model::m_updateCopy;
  using Model::m_updateFailed;
  using Model::m_updateStep;
  using Model::m_userCallback;
};

// A ZQ12 whose update acknowledgements the tests set.
class UpdateZQ12 : public UpdateModel<CCameraZQ12> {
 public:
  using CCameraZQ12::m_updateEndAck;
  using CCameraZQ12::m_updateStartAck;
};

// The head's side of an update on a scripted board.
class UpdateHeadBoard : public LockedBoard {
 public:
  struct Packet {
    uint32_t size;               // the packet size written before it
    std::vector<uint8_t> bytes;  // its bytes (size of them) from the update window
    int32_t instruction;         // 31 written, 32 resent
  };

  explicit UpdateHeadBoard(BoardFate* fate) : LockedBoard(fate) {
    reader = [this](int32_t id) { return Answer(id); };
  }

  // The ZQ12's acknowledgements: instructions 33 and 35 call the model's notification handler as
  // the board's event thread would (set to null to leave them out).
  CCameraZQ* acknowledgeTo = nullptr;
  // Answers of the update state, one per read (when none is scripted: 2 after the prepare, 4
  // after a packet); added to the sum of the last packet, one per checksum read (0 when none is
  // scripted).
  std::deque<uint16_t> stateScript;
  std::deque<uint32_t> checksumErrors;
  // Results of instructions by id.
  std::map<int32_t, tagVRELRESULT> instructionResults;

  uint16_t Status() {
    std::lock_guard lock(mutex_);
    return status_;
  }
  void SetStatus(uint16_t status) {
    std::lock_guard lock(mutex_);
    status_ = status;
  }
  // Back to a fresh head for the next case of a table.
  void ResetHead() {
    std::lock_guard lock(mutex_);
    writes.clear();
    readResults.clear();
    writeResults.clear();
    instructionResults.clear();
    stateScript.clear();
    checksumErrors.clear();
    status_ = 0x0021;
    headState_ = 0;
    packetSize_ = 0;
    window_.clear();
    instructions_.clear();
    packets_.clear();
    windowWrites_ = 0;
  }
  int LockedReadsOf(int32_t id) {
    std::lock_guard lock(mutex_);
    return ReadsOf(id);
  }
  std::vector<int32_t> Instructions() {
    std::lock_guard lock(mutex_);
    return instructions_;
  }
  std::vector<Packet> Packets() {
    std::lock_guard lock(mutex_);
    return packets_;
  }
  // Everything the head was told, in order: parameter writes and instructions.
  size_t Traffic() {
    std::lock_guard lock(mutex_);
    return writes.size() + instructions_.size() + windowWrites_;
  }
  std::vector<uint16_t> StatusWrites() {
    std::lock_guard lock(mutex_);
    std::vector<uint16_t> found;
    for (const auto& w : writes) {
      if (w.id == E_PRMID_STATUS && !w.words.empty()) found.push_back(w.words[0]);
    }
    return found;
  }

  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) override {
    const tagVRELRESULT result = LockedBoard::SetCameraParam(id, words, bytes);
    if (result == VREL_OK && id == E_PRMID_STATUS && words != nullptr) {
      std::lock_guard lock(mutex_);
      // The head keeps its low bits; the update-mode bit follows the written word.
      status_ = static_cast<uint16_t>((status_ & ~kStatusUpdateMode) | (words[0] & kStatusUpdateMode));
    }
    if (result == VREL_OK && id == E_PRMID_UPDATE_PACKET_SIZE && words != nullptr && bytes >= 4) {
      std::lock_guard lock(mutex_);
      packetSize_ = static_cast<uint32_t>(words[0]) | static_cast<uint32_t>(words[1]) << 16;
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
    CCameraZQ* acknowledge = nullptr;
    int64_t notice = 0;
    {
      std::lock_guard lock(mutex_);
      instructions_.push_back(id);
      if (const auto it = instructionResults.find(id); it != instructionResults.end() && it->second != VREL_OK) {
        return it->second;
      }
      if (id == E_INSID_UPDATE_PREPARE) headState_ = 2;
      if (id == E_INSID_UPDATE_WRITE_PACKET || id == E_INSID_UPDATE_RESEND_PACKET) {
        headState_ = 4;
        Packet packet{packetSize_, {}, id};
        const size_t taken = std::min<size_t>(packetSize_, window_.size());
        packet.bytes.assign(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(taken));
        packets_.push_back(packet);
      } else if (id == E_INSID_UPDATE_START) {
        status_ |= kStatusUpdateMode;
        acknowledge = acknowledgeTo;
        notice = VRELMSG_UPDATE_MODE_ENTERED;
      } else if (id == E_INSID_UPDATE_END) {
        status_ = static_cast<uint16_t>(status_ & ~kStatusUpdateMode);
        acknowledge = acknowledgeTo;
        notice = VRELMSG_UPDATE_MODE_LEFT;
      }
    }
    if (acknowledge != nullptr) acknowledge->EstEventFunc(0, notice, nullptr);
    return VREL_OK;
  }

 private:
  // Called under the board's mutex.
  std::vector<uint16_t> Answer(int32_t id) {
    if (id == E_PRMID_STATUS) return {status_};
    if (id == E_PRMID_UPDATE_STATE) {
      uint16_t state = headState_;
      if (!stateScript.empty()) {
        state = stateScript.front();
        stateScript.pop_front();
      }
      return {state};
    }
    if (id == E_PRMID_UPDATE_CHECKSUM) {
      uint32_t sum = 0;
      if (!packets_.empty()) {
        for (uint8_t b : packets_.back().bytes) sum += b;
      }
      if (!checksumErrors.empty()) {
        sum += checksumErrors.front();
        checksumErrors.pop_front();
      }
      return {static_cast<uint16_t>(sum), static_cast<uint16_t>(sum >> 16)};
    }
    if (const auto it = readWords.find(id); it != readWords.end()) return it->second;
    return {};
  }

  uint16_t status_ = 0x0021;  // connected, head present, powered off
  uint16_t headState_ = 0;
  uint32_t packetSize_ = 0;
  std::vector<uint8_t> window_;
  std::vector<int32_t> instructions_;
  std::vector<Packet> packets_;
  size_t windowWrites_ = 0;
};

// An image whose bytes differ from packet to packet.
inline std::vector<uint8_t> TestImage(size_t bytes, uint32_t seed = 7) {
  std::vector<uint8_t> image(bytes);
  uint32_t x = seed;
  for (auto& b : image) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return image;
}

inline tagCAM_EST_UPDATE_DATA Record(std::vector<uint8_t>& image, int32_t target) {
  return tagCAM_EST_UPDATE_DATA{kCamUpdateMagic, target, static_cast<uint32_t>(image.size()), image.data()};
}

}  // namespace zq::driver::update
