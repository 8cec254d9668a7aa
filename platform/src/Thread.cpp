#include "platform/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "MessageQueues.h"
#include "ThreadIds.h"

namespace zq::platform {
namespace {

std::atomic<uint32_t> lastThreadId{0};
thread_local uint32_t currentThreadId = 0;

// Nice values for the priority hints. Raising priority needs a privilege the process usually
// lacks; such a hint is then simply not applied.
int NiceValueOf(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::Idle:
      return 19;
    case ThreadPriority::Lowest:
      return 10;
    case ThreadPriority::BelowNormal:
      return 5;
    case ThreadPriority::Normal:
      return 0;
    case ThreadPriority::AboveNormal:
      return -5;
    case ThreadPriority::Highest:
      return -10;
    case ThreadPriority::TimeCritical:
      return -15;
  }
  return 0;
}

void ApplyPriorityToCurrentThread(ThreadPriority priority) {
  if (priority == ThreadPriority::Normal) return;
  // On Linux the nice value of a thread id applies to that thread alone.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), NiceValueOf(priority));
}

void NameCurrentThread(const std::string& name) {
  if (name.empty()) return;
  (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());  // the kernel keeps 15 characters
}

}  // namespace

namespace detail {

uint32_t AllocateThreadId() {
  uint32_t id = 0;
  while (id == 0) id = lastThreadId.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
}

void AdoptThreadId(uint32_t id) { currentThreadId = id; }

}  // namespace detail

uint32_t CurrentThreadId() {
  if (currentThreadId == 0) currentThreadId = detail::AllocateThreadId();
  return currentThreadId;
}

// Shared by the Thread object and its OS thread, so either may go first.
struct Thread::Impl {
  std::mutex mutex;
  std::condition_variable changed;  // the gate opened or the body returned
  bool started = false;
  bool resumed = false;
  bool cancelled = false;  // destroyed before it was resumed: the body never runs
  bool finished = false;
  uint32_t id = 0;
  uint32_t exitCode = 0;
  Event done{true, false};

  std::mutex joinMutex;  // guards os
  std::thread os;

  void Run(Body body, ThreadPriority priority, const std::string& name);
  bool WaitFinished(uint32_t timeoutMs);
  void JoinOs();
};

void Thread::Impl::Run(Body body, ThreadPriority priority, const std::string& name) {
  detail::AdoptThreadId(id);
  NameCurrentThread(name);
  ApplyPriorityToCurrentThread(priority);
  bool runBody = false;
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return resumed || cancelled; });
    runBody = !cancelled;
  }
  const uint32_t code = runBody ? body() : 0;
  body = nullptr;  // what the body holds goes before anyone is told it ended
  detail::DestroyMessageQueueFor(id);
  {
    std::lock_guard lock(mutex);
    exitCode = code;
    finished = true;
  }
  changed.notify_all();
  done.Set();
}

bool Thread::Impl::WaitFinished(uint32_t timeoutMs) {
  std::unique_lock lock(mutex);
  auto hasFinished = [this] { return finished; };
  if (timeoutMs == kInfinite) {
    changed.wait(lock, hasFinished);
    return true;
  }
  return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), hasFinished);
}

void Thread::Impl::JoinOs() {
  std::lock_guard lock(joinMutex);
  if (os.joinable()) os.join();
}

Thread::Thread() : impl_(std::make_shared<Impl>()) {}

Thread::~Thread() {
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->started) return;
    if (!impl_->resumed) impl_->cancelled = true;
  }
  impl_->changed.notify_all();
  if (CurrentThreadId() == impl_->id) {  // the body destroys its own Thread: let it run out
    std::lock_guard lock(impl_->joinMutex);
    if (impl_->os.joinable()) impl_->os.detach();
    return;
  }
  impl_->WaitFinished(kInfinite);
  impl_->JoinOs();
}

bool Thread::Start(Body body, bool suspended, ThreadPriority priority, const std::string& name) {
  if (!body) return false;
  // Holding the mutex keeps the new thread behind its gate until os is assigned.
  std::lock_guard lock(impl_->mutex);
  if (impl_->started) return false;
  const uint32_t id = detail::AllocateThreadId();
  detail::CreateMessageQueueFor(id);
  impl_->id = id;
  impl_->resumed = !suspended;
  try {
    std::lock_guard joinLock(impl_->joinMutex);
    impl_->os = std::thread([impl = impl_, body = std::move(body), priority, name]() mutable {
      impl->Run(std::move(body), priority, name);
    });
  } catch (const std::system_error&) {
    detail::DestroyMessageQueueFor(id);
    impl_->id = 0;
    return false;
  }
  impl_->started = true;
  return true;
}

void Thread::Resume() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->resumed = true;
  }
  impl_->changed.notify_all();
}

bool Thread::Join(uint32_t timeoutMs) {
  uint32_t id = 0;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->started) return true;
    id = impl_->id;
  }
  if (CurrentThreadId() == id) return false;  // a body cannot outlive itself
  if (!impl_->WaitFinished(timeoutMs)) return false;
  impl_->JoinOs();
  return true;
}

bool Thread::IsStarted() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->started;
}

bool Thread::IsRunning() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->started && !impl_->finished;
}

uint32_t Thread::Id() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->id;
}

uint32_t Thread::ExitCode() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->exitCode;
}

Event& Thread::DoneEvent() { return impl_->done; }

}  // namespace zq::platform
