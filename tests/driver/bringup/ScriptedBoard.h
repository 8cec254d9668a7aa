#pragma once
// A scripted board for the camera's lifecycle tests: the parts' fake board (head parameter
// script and write log) that also starts and registers without a device, and reports its fate
// into a record that outlives it (the camera deletes its board).
#include <atomic>
#include <mutex>

#include "../parts/FakeBoard.h"
#include "driver/CameraZQ.h"

namespace zq::driver::bringup {

struct BoardFate {
  std::atomic<int> exits{0};
  std::atomic<int> destroyed{0};
  std::atomic<bool> exitBeforeDestroy{false};
};

class ScriptedBoard : public zq::parts::test::FakeBoard {
 public:
  explicit ScriptedBoard(BoardFate* fate) : fate_(fate) {}
  ~ScriptedBoard() override {
    if (fate_ != nullptr) {
      fate_->exitBeforeDestroy = fate_->exits.load() > 0;
      ++fate_->destroyed;
    }
  }
  tagVRELRESULT initializeResult = VREL_OK;
  tagVRELRESULT Initialize(int32_t, int32_t* const) override { return initializeResult; }
  tagVRELRESULT Exit() override {
    if (fate_ != nullptr) ++fate_->exits;
    return VREL_OK;
  }
  tagVRELRESULT RegisterCallback(VRELCALLBACK, void*) override { return VREL_OK; }
  tagVRELRESULT SetCallbackCondition(tagVREL_PERMITION, tagVREL_MESSAGE, uint64_t, int64_t) override { return VREL_OK; }

 private:
  BoardFate* fate_;
};

// A scripted board whose head-parameter traffic may come from several threads at once (the
// application's, the board's, the task and the timer threads of a running camera).
class LockedBoard : public ScriptedBoard {
 public:
  using ScriptedBoard::ScriptedBoard;
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t first) override {
    std::lock_guard lock(mutex_);
    return ScriptedBoard::SetCameraParam(id, words, bytes, first);
  }
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) override {
    std::lock_guard lock(mutex_);
    return ScriptedBoard::SetCameraParam(id, words, bytes);
  }
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t first) override {
    std::lock_guard lock(mutex_);
    return ScriptedBoard::GetCameraParam(id, words, bytes, first);
  }
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes) override {
    std::lock_guard lock(mutex_);
    return ScriptedBoard::GetCameraParam(id, words, bytes);
  }

 protected:
  std::mutex mutex_;  // guards the fake board's records; derived boards guard theirs with it too
};

// Hands the next camera the prepared board (once).
class BoardSlot {
 public:
  explicit BoardSlot(ScriptedBoard* board) {
    next_ = board;
    previous_ = CCameraZQ::SetBoardFactoryForTests(&Take);
  }
  ~BoardSlot() {
    CCameraZQ::SetBoardFactoryForTests(previous_);
    delete next_;
    next_ = nullptr;
  }

 private:
  static CVirtualCamera* Take(int32_t) {
    CVirtualCamera* board = next_;
    next_ = nullptr;
    return board;
  }
  inline static ScriptedBoard* next_ = nullptr;
  CCameraZQ::BoardFactory previous_ = nullptr;
};

}  // namespace zq::driver::bringup
