#pragma once
// The library's process-wide state: the process lock and the active IP buffer.
//
// The process lock serialises the allocation router's search of the active buffer's blocks,
// every destruction of a memory type (and so every free of a swap record), and the reading and
// changing of the active buffer. Lock order, everywhere in the library: the process lock, then
// an IP buffer's lock, then a swap block's lock. Nothing takes the process lock while holding
// a buffer's or a block's lock.
//
// The state lives from the library's load to the end of the process; at unload the library's
// reference on a still-active buffer is released.
//
// Threads: any thread; ActiveBuffer and SetActiveBuffer only under Lock().
#include "memory/CriticalSection.h"

namespace plimmet {

class CQelIPBuffer;

class ProcessState {
 public:
  static ProcessState& Instance();

  CCriticalSection& Lock() { return lock_; }
  CQelIPBuffer* ActiveBuffer() const { return active_; }
  // The caller hands over the reference that the library holds on an active buffer.
  void SetActiveBuffer(CQelIPBuffer* buffer) { active_ = buffer; }

  // Unload: clears the active buffer and releases the library's reference on it.
  void ReleaseActiveBuffer();

 private:
  ProcessState() = default;

  CCriticalSection lock_;
  CQelIPBuffer* active_ = nullptr;
};

}  // namespace plimmet
