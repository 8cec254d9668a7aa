#pragma once
// The simulator's board mutex for one operation: taken with a 5 s wait, released on every path.
#include "board/CameraBoardZQSimulator.h"
#include "platform/Mutex.h"

namespace zq::board::simulator {

class BoardLock {
 public:
  explicit BoardLock(zq::platform::RecursiveTimedMutex* mutex)
      : m_mutex(mutex), m_owned(mutex != nullptr && mutex->Lock(CCameraBoardZQSimulator::kBoardMutexWaitMs)) {}
  ~BoardLock() {
    if (m_owned) m_mutex->Unlock();
  }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;
  bool Owned() const { return m_owned; }

 private:
  zq::platform::RecursiveTimedMutex* m_mutex;
  bool m_owned;
};

}  // namespace zq::board::simulator
