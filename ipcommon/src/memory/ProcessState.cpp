#include "memory/ProcessState.h"

#include <mutex>

#include "buffer/IPBuffer.h"

namespace plimmet {

ProcessState& ProcessState::Instance() {
  // Never destroyed: objects that other libraries release during their own unload still find
  // the lock.
  static ProcessState* const instance = new ProcessState();
  return *instance;
}

void ProcessState::ReleaseActiveBuffer() {
  CQelIPBuffer* buffer = nullptr;
  {
    std::lock_guard<CCriticalSection> hold(lock_);
    buffer = active_;
    active_ = nullptr;
  }
  if (buffer != nullptr) buffer->Release();
}

namespace {

// Sets the state up when the library is loaded and runs the unload action when it goes.
struct LoadAndUnload {
  LoadAndUnload() { ProcessState::Instance(); }
  ~LoadAndUnload() { ProcessState::Instance().ReleaseActiveBuffer(); }
};
const LoadAndUnload gLoadAndUnload;

}  // namespace

}  // namespace plimmet
