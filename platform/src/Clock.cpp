#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ClockWait.h"
#include "platform/Timer.h"

namespace zq::platform {
namespace {

// Under a manual clock a waiter re-reads the time at least this often, in case it missed the
// wake-up of an Advance that raced with it going to sleep.
constexpr std::chrono::milliseconds kManualPoll{2};
// Under the real clock a long wait is cut into slices of this length, so a manual clock
// installed meanwhile takes over within one slice.
constexpr uint64_t kRealSliceUs = 100'000;

uint64_t SteadyUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// What the process clock reads: the steady clock, or the manual value while a manual clock is
// installed. The steady clock is shifted by an offset so that time does not run backwards when
// a manual clock that ran ahead is removed.
// Thread-safe; installs and removals come from test code.
class ClockSource {
 public:
  uint64_t NowUs() const {
    if (manual_.load(std::memory_order_acquire)) return manualUs_.load(std::memory_order_acquire);
    return SteadyUs() + offsetUs_.load(std::memory_order_acquire);
  }
  bool IsManual() const { return manual_.load(std::memory_order_acquire); }
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

  void InstallManual() {
    std::lock_guard lock(mutex_);
    if (depth_++ == 0) {
      manualUs_.store(NowUs(), std::memory_order_release);
      manual_.store(true, std::memory_order_release);
    }
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }

  void RemoveManual() {
    std::lock_guard lock(mutex_);
    if (depth_ > 0 && --depth_ == 0) {
      const uint64_t manual = manualUs_.load(std::memory_order_acquire);
      const uint64_t real = SteadyUs() + offsetUs_.load(std::memory_order_acquire);
      if (manual > real) offsetUs_.fetch_add(manual - real, std::memory_order_acq_rel);
      manual_.store(false, std::memory_order_release);
    }
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }

  void AdvanceManualUs(uint64_t us) {
    manualUs_.fetch_add(us, std::memory_order_acq_rel);
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }

  void SetManualUs(uint64_t us) {
    manualUs_.store(us, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }

 private:
  std::mutex mutex_;  // serialises installs and removals
  int depth_ = 0;     // manual clocks alive
  std::atomic<bool> manual_{false};
  std::atomic<uint64_t> manualUs_{0};
  std::atomic<uint64_t> offsetUs_{0};
  std::atomic<uint64_t> generation_{0};
};

// The condition variables of the threads now in a timed wait, woken when the clock is changed.
// Thread-safe.
class TimedWaiterList {
 public:
  void Add(std::condition_variable* cv) {
    std::lock_guard lock(mutex_);
    waiters_.push_back(cv);
  }
  void Remove(std::condition_variable* cv) {
    std::lock_guard lock(mutex_);
    auto it = std::find(waiters_.begin(), waiters_.end(), cv);
    if (it != waiters_.end()) waiters_.erase(it);
  }
  void WakeAll() {
    std::lock_guard lock(mutex_);
    for (std::condition_variable* cv : waiters_) cv->notify_all();
  }
  uint32_t Count() {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(waiters_.size());
  }

 private:
  std::mutex mutex_;
  std::vector<std::condition_variable*> waiters_;
};

// Never destroyed: threads may read the clock while the process exits.
ClockSource& Source() {
  static ClockSource* source = new ClockSource;
  return *source;
}

TimedWaiterList& Waiters() {
  static TimedWaiterList* waiters = new TimedWaiterList;
  return *waiters;
}

}  // namespace

uint64_t NowUs() { return Source().NowUs(); }
uint64_t NowMs() { return Source().NowUs() / 1000; }
uint32_t GetTickCount() { return static_cast<uint32_t>(NowMs()); }
bool IsManualClock() { return Source().IsManual(); }

void Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  detail::WaitUntil(never, lock, detail::Deadline::AfterMs(ms), [] { return false; });
}

ManualClock::ManualClock() {
  Source().InstallManual();
  Waiters().WakeAll();
}

ManualClock::~ManualClock() {
  Source().RemoveManual();
  Waiters().WakeAll();
}

void ManualClock::Advance(uint64_t ms) {
  Source().AdvanceManualUs(ms * 1000);
  Waiters().WakeAll();
  SettleDueTimers();
}

void ManualClock::SetNowMs(uint64_t nowMs) {
  Source().SetManualUs(nowMs * 1000);
  Waiters().WakeAll();
  SettleDueTimers();
}

uint64_t ManualClock::NowMs() const { return Source().NowUs() / 1000; }

namespace detail {

uint64_t ClockGeneration() { return Source().Generation(); }
uint32_t TimedWaiterCount() { return Waiters().Count(); }

Deadline Deadline::AfterMs(uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) return Never();
  return AtUs(Source().NowUs() + uint64_t{timeoutMs} * 1000);
}

bool Deadline::HasPassed() const { return !IsNever() && Source().NowUs() >= atUs_; }

TimedWaitRegistration::TimedWaitRegistration(std::condition_variable& cv) : cv_(cv) { Waiters().Add(&cv_); }
TimedWaitRegistration::~TimedWaitRegistration() { Waiters().Remove(&cv_); }

void WaitSlice(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, const Deadline& deadline) {
  if (Source().IsManual()) {
    cv.wait_for(lock, kManualPoll);
    return;
  }
  const uint64_t now = Source().NowUs();
  if (deadline.IsNever() || now >= deadline.AtUs()) return;
  cv.wait_for(lock, std::chrono::microseconds(std::min(deadline.AtUs() - now, kRealSliceUs)));
}

}  // namespace detail
}  // namespace zq::platform
