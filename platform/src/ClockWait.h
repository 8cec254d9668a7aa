#pragma once
// Timed waits on the process clock, shared by events, message queues, sleeps and the timer
// thread. A waiter blocks on its own condition variable; while it waits for a deadline it is
// listed with the clock, so that a manual clock change wakes it to re-read the time.
//
// Thread-safe: any thread may wait; each condition variable is waited on by one thread at a time.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Event.h"

namespace zq::platform::detail {

// A point on the process clock in microseconds, or never.
class Deadline {
 public:
  static Deadline Never() { return Deadline(kNever); }
  static Deadline AtUs(uint64_t atUs) { return Deadline(atUs); }
  // timeoutMs from now; kInfinite is never.
  static Deadline AfterMs(uint32_t timeoutMs);

  bool IsNever() const { return atUs_ == kNever; }
  bool HasPassed() const;
  uint64_t AtUs() const { return atUs_; }

 private:
  static constexpr uint64_t kNever = UINT64_MAX;
  explicit Deadline(uint64_t atUs) : atUs_(atUs) {}
  uint64_t atUs_;
};

// Lists a condition variable with the clock for the life of the object. Waking it without its
// mutex may be missed; WaitSlice's short poll under a manual clock covers that.
class TimedWaitRegistration {
 public:
  explicit TimedWaitRegistration(std::condition_variable& cv);
  ~TimedWaitRegistration();
  TimedWaitRegistration(const TimedWaitRegistration&) = delete;
  TimedWaitRegistration& operator=(const TimedWaitRegistration&) = delete;

 private:
  std::condition_variable& cv_;
};

// One bounded block on cv: toward the deadline in real-time slices under the real clock (so a
// manual clock installed meanwhile is noticed), a short poll under a manual clock.
void WaitSlice(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, const Deadline& deadline);

// Blocks on cv (lock held on entry and on return) until ready() or the deadline has passed on
// the process clock. Returns ready().
template <class Ready>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, const Deadline& deadline, Ready ready) {
  if (deadline.IsNever()) {
    cv.wait(lock, ready);
    return true;
  }
  TimedWaitRegistration registration(cv);
  while (!ready()) {
    if (deadline.HasPassed()) return false;
    WaitSlice(cv, lock, deadline);
  }
  return true;
}

}  // namespace zq::platform::detail
