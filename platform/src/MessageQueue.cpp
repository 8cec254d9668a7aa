#include "platform/MessageQueue.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "ClockWait.h"
#include "MessageQueues.h"
#include "platform/Thread.h"

namespace zq::platform {
namespace {

// Tells the core that this is a spin-wait loop (frees the sibling hyper-thread).
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// One thread's message queue. Posts and the quit flag come from any thread; Get and Peek from
// the owning thread only.
class MessageQueue {
 public:
  // False once the queue has been closed.
  bool Post(const ThreadMessage& message) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      messages_.push_back(message);
      ready_.store(true, std::memory_order_release);
      input_.Set();
    }
    arrived_.notify_one();
    return true;
  }

  bool SetQuit(int32_t exitCode) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      quit_ = true;
      quitExitCode_ = exitCode;
      ready_.store(true, std::memory_order_release);
      input_.Set();
    }
    arrived_.notify_one();
    return true;
  }

  // Messages first; false on quit (with an empty queue) or when the deadline passes.
  bool Get(ThreadMessage& out, const detail::Deadline& deadline, bool* timedOut) {
    std::unique_lock lock(mutex_);
    detail::WaitUntil(arrived_, lock, deadline, [this] { return !messages_.empty() || quit_; });
    if (timedOut) *timedOut = messages_.empty() && !quit_;
    return TakeFirstLocked(out, true);
  }

  // Polls, without sleeping, until a message is queued or quit is set (true) or spinUs
  // microseconds of real time have passed (false). Between polls it offers its processor to any
  // other thread waiting for one, so that on a machine with more threads than processors the
  // poll never holds up the thread that is to post. Owning thread only.
  bool SpinUntilReady(uint32_t spinUs) const {
    if (ready_.load(std::memory_order_acquire)) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(spinUs);
    for (;;) {
      for (int i = 0; i < 16; ++i) {
        if (ready_.load(std::memory_order_acquire)) return true;
        CpuRelax();
      }
      std::this_thread::yield();
      if (ready_.load(std::memory_order_acquire)) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
    }
  }

  bool Peek(ThreadMessage& out, bool remove) {
    std::lock_guard lock(mutex_);
    return TakeFirstLocked(out, remove);
  }

  int32_t QuitExitCode() {
    std::lock_guard lock(mutex_);
    return quit_ ? quitExitCode_ : 0;
  }

  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    messages_.clear();
    ready_.store(quit_, std::memory_order_release);
  }

  // Signalled while a message is queued or quit is set; the message-pumping wait waits on it.
  Event& InputEvent() { return input_; }

 private:
  bool TakeFirstLocked(ThreadMessage& out, bool remove) {
    if (messages_.empty()) return false;
    out = messages_.front();
    if (remove) {
      messages_.pop_front();
      if (messages_.empty() && !quit_) {
        ready_.store(false, std::memory_order_release);
        input_.Reset();
      }
    }
    return true;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<ThreadMessage> messages_;
  bool quit_ = false;
  int32_t quitExitCode_ = 0;
  bool closed_ = false;
  // Mirrors (a message queued || quit) for the spinning wait; written under mutex_.
  std::atomic<bool> ready_{false};
  Event input_{true, false};
};

// The queues of the process by thread id.
// Thread-safe.
class QueueRegistry {
 public:
  // The queue of threadId, made when create is set and it has none; null otherwise.
  std::shared_ptr<MessageQueue> Find(uint32_t threadId, bool create, bool* created = nullptr) {
    std::lock_guard lock(mutex_);
    if (created) *created = false;
    auto it = queues_.find(threadId);
    if (it != queues_.end()) return it->second;
    if (!create) return nullptr;
    auto queue = std::make_shared<MessageQueue>();
    queues_.emplace(threadId, queue);
    if (created) *created = true;
    return queue;
  }

  void Remove(uint32_t threadId) {
    std::shared_ptr<MessageQueue> queue;
    {
      std::lock_guard lock(mutex_);
      auto it = queues_.find(threadId);
      if (it == queues_.end()) return;
      queue = std::move(it->second);
      queues_.erase(it);
    }
    queue->Close();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<uint32_t, std::shared_ptr<MessageQueue>> queues_;
};

QueueRegistry& Queues() {
  static QueueRegistry* registry = new QueueRegistry;  // never destroyed: threads post while the process exits
  return *registry;
}

// Removes the queue a thread made for itself when the thread ends, in case it did not.
struct OwnQueueCleanup {
  uint32_t threadId = 0;
  ~OwnQueueCleanup() {
    if (threadId != 0) Queues().Remove(threadId);
  }
};
thread_local OwnQueueCleanup ownQueueCleanup;

std::shared_ptr<MessageQueue> OwnQueue() {
  const uint32_t self = CurrentThreadId();
  bool created = false;
  auto queue = Queues().Find(self, true, &created);
  if (created) ownQueueCleanup.threadId = self;
  return queue;
}

}  // namespace

namespace detail {

void CreateMessageQueueFor(uint32_t threadId) { Queues().Find(threadId, true); }
void DestroyMessageQueueFor(uint32_t threadId) { Queues().Remove(threadId); }

}  // namespace detail

void EnsureMessageQueue() { OwnQueue(); }

void DestroyMessageQueue() { Queues().Remove(CurrentThreadId()); }

bool HasMessageQueue(uint32_t threadId) { return Queues().Find(threadId, false) != nullptr; }

bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto queue = Queues().Find(threadId, false);
  return queue && queue->Post(ThreadMessage{message, wParam, lParam});
}

bool PostQuit(uint32_t threadId, int32_t exitCode) {
  auto queue = Queues().Find(threadId, false);
  return queue && queue->SetQuit(exitCode);
}

void PostQuitMessage(int32_t exitCode) { OwnQueue()->SetQuit(exitCode); }

bool GetMessage(ThreadMessage& out) { return OwnQueue()->Get(out, detail::Deadline::Never(), nullptr); }

bool GetMessageSpinning(ThreadMessage& out, uint32_t spinMicroseconds) {
  auto queue = OwnQueue();
  if (spinMicroseconds > 0) queue->SpinUntilReady(spinMicroseconds);
  return queue->Get(out, detail::Deadline::Never(), nullptr);
}

bool GetMessageTimed(ThreadMessage& out, uint32_t timeoutMs, bool* timedOut) {
  return OwnQueue()->Get(out, detail::Deadline::AfterMs(timeoutMs), timedOut);
}

// Peeking makes the caller's queue, as the system's threads peek once to get one.
bool PeekMessage(ThreadMessage& out, bool remove) { return OwnQueue()->Peek(out, remove); }

int32_t QuitExitCode() { return OwnQueue()->QuitExitCode(); }

uint32_t MsgWaitForAny(Event* const* events, uint32_t count, uint32_t timeoutMs) {
  // The queue takes the last of the kMaxWaitObjects slots.
  if (count >= kMaxWaitObjects || (count > 0 && events == nullptr)) return kWaitFailed;
  auto queue = OwnQueue();
  std::array<Event*, kMaxWaitObjects> all{};
  for (uint32_t i = 0; i < count; ++i) all[i] = events[i];
  all[count] = &queue->InputEvent();
  return WaitForAny(all.data(), count + 1, timeoutMs);
}

}  // namespace zq::platform
