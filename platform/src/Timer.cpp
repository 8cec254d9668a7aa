#include "platform/Timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ClockWait.h"
#include "ThreadIds.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace zq::platform {
namespace {

// The pending one-shot timers and the one thread that runs them when they fall due.
// Thread-safe: start, kill and settle from any thread, the timer's own callbacks included.
// No lock is held while a callback runs or a callback object is destroyed.
class TimerService {
 public:
  uint32_t Start(uint32_t delayMs, TimerCallback callback) {
    if (delayMs == 0 || !callback || refused_.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(mutex_);
    if (stopping_ || !EnsureThreadLocked()) return 0;
    const uint32_t id = NextFreeIdLocked();
    const uint64_t dueUs = NowUs() + uint64_t{delayMs} * 1000;
    pending_.emplace(id, Pending{dueUs, std::move(callback)});
    byDue_.emplace(dueUs, id);
    ++changes_;
    wake_.notify_one();
    return id;
  }

  bool Kill(uint32_t id) {
    TimerCallback cancelled;  // destroyed after the lock is released
    {
      std::unique_lock lock(mutex_);
      auto it = pending_.find(id);
      if (it == pending_.end()) {
        // Its callback may be running: wait for it unless this is that callback.
        if (id != 0 && runningId_ == id && CurrentThreadId() != threadId_) {
          idle_.wait(lock, [&] { return runningId_ != id; });
        }
        return false;
      }
      cancelled = std::move(it->second.callback);
      byDue_.erase({it->second.dueUs, id});
      pending_.erase(it);
      ++changes_;
    }
    wake_.notify_one();
    idle_.notify_all();
    return true;
  }

  void SetRefused(bool refused) { refused_.store(refused, std::memory_order_release); }

  uint32_t ThreadId() {
    std::lock_guard lock(mutex_);
    return threadId_;
  }

  uint32_t PendingCount() {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(pending_.size());
  }

  bool Settle(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // On the timer thread the running callback is the caller: it cannot wait for itself.
    if (threadId_ != 0 && CurrentThreadId() == threadId_) return !AnyDueLocked();
    wake_.notify_one();  // the clock may just have moved: let the timer thread look again
    auto settled = [this] { return runningId_ == 0 && !AnyDueLocked(); };
    if (timeoutMs == kInfinite) {
      idle_.wait(lock, settled);
      return true;
    }
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), settled);
  }

  // Stops the timer thread for good; timers still pending never run.
  void Shutdown() {
    std::map<uint32_t, Pending> dropped;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      dropped.swap(pending_);
      byDue_.clear();
    }
    wake_.notify_all();
    idle_.notify_all();
    if (thread_.joinable()) {
      if (std::this_thread::get_id() == thread_.get_id()) {
        thread_.detach();
      } else {
        thread_.join();
      }
    }
  }

 private:
  struct Pending {
    uint64_t dueUs;
    TimerCallback callback;
  };

  bool EnsureThreadLocked() {
    if (thread_.joinable()) return true;
    const uint32_t id = detail::AllocateThreadId();
    try {
      thread_ = std::thread([this, id] { Run(id); });
    } catch (const std::system_error&) {
      return false;
    }
    threadId_ = id;
    return true;
  }

  uint32_t NextFreeIdLocked() {
    do {
      ++lastId_;
    } while (lastId_ == 0 || lastId_ == runningId_ || pending_.count(lastId_) != 0);
    return lastId_;
  }

  bool AnyDueLocked() const { return !byDue_.empty() && byDue_.begin()->first <= NowUs(); }

  void Run(uint32_t id) {
    detail::AdoptThreadId(id);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      const uint64_t seen = changes_;
      auto changed = [&] { return stopping_ || changes_ != seen; };
      if (byDue_.empty()) {
        wake_.wait(lock, changed);
        continue;
      }
      const auto [dueUs, timerId] = *byDue_.begin();
      if (NowUs() < dueUs) {
        detail::WaitUntil(wake_, lock, detail::Deadline::AtUs(dueUs), changed);
        continue;
      }
      byDue_.erase(byDue_.begin());
      auto node = pending_.extract(timerId);
      runningId_ = timerId;
      lock.unlock();
      node.mapped().callback(timerId);
      node = {};  // the callback's captures go before a waiting KillTimer returns
      lock.lock();
      runningId_ = 0;
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // the timer thread: a start, kill, settle or shutdown
  std::condition_variable idle_;  // Kill and Settle: a callback finished or a timer went
  std::map<uint32_t, Pending> pending_;
  std::set<std::pair<uint64_t, uint32_t>> byDue_;  // (due time, id), earliest first
  uint32_t lastId_ = 0;
  uint32_t runningId_ = 0;  // the timer whose callback runs now
  uint64_t changes_ = 0;    // bumped by every start and kill
  bool stopping_ = false;
  std::thread thread_;
  uint32_t threadId_ = 0;
  std::atomic<bool> refused_{false};
};

// Never destroyed, so starts and kills from other static destructors stay safe; the thread is
// stopped at exit by the guard below.
TimerService& Service() {
  static TimerService* service = new TimerService;
  return *service;
}

struct TimerThreadStopper {
  ~TimerThreadStopper() { Service().Shutdown(); }
} timerThreadStopper;

}  // namespace

uint32_t StartOneShotTimer(uint32_t delayMs, TimerCallback callback) {
  return Service().Start(delayMs, std::move(callback));
}
bool KillTimer(uint32_t timerId) { return Service().Kill(timerId); }
void SetTimerStartRefused(bool refused) { Service().SetRefused(refused); }
uint32_t TimerThreadId() { return Service().ThreadId(); }
uint32_t PendingTimerCount() { return Service().PendingCount(); }
bool SettleDueTimers(uint32_t timeoutMs) { return Service().Settle(timeoutMs); }

}  // namespace zq::platform
