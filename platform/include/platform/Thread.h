#pragma once
// Threads with a start gate (created suspended and resumed), a priority hint, a done-event
// set when the body returns, a bounded join and a 32-bit id. Each Thread has a message queue
// from the moment Start returns until its body returns, so messages can be posted to it at once.
//
// Thread-safe: Start, Resume, Join and the getters may be called from any thread, but Start only
// once per object. Destroying a Thread whose body still runs waits for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Event.h"
#include "platform/Export.h"

namespace zq::platform {

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

// The 32-bit id of the calling thread (assigned on first use, never 0, never reused in a process).
ZQ_EXPORT uint32_t CurrentThreadId();

class ZQ_EXPORT Thread {
 public:
  using Body = std::function<uint32_t()>;

  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread. With suspended the body waits behind the start gate until Resume.
  // The priority is a hint (applied where the process may change it). False if already started
  // or the thread could not be created.
  bool Start(Body body, bool suspended = false, ThreadPriority priority = ThreadPriority::Normal,
             const std::string& name = {});
  void Resume();
  // Waits up to timeoutMs (real time) for the body to return. True when it has (the OS thread is
  // joined then); false when it is still running after the bound, and the thread is left as it is.
  bool Join(uint32_t timeoutMs = kInfinite);

  bool IsStarted() const;
  bool IsRunning() const;
  uint32_t Id() const;        // 0 before Start
  uint32_t ExitCode() const;  // the body's result once it has returned
  Event& DoneEvent();         // manual-reset, set when the body returns

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zq::platform
