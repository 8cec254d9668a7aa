#pragma once
// Helpers for the thread tests: running a blocking call on its own thread and waiting (in real
// time, with a generous bound) for other threads to reach a state. Time-outs themselves are
// always fired with a ManualClock, never waited for.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/Clock.h"

namespace zq::test {

// Polls until ready() holds; false after 10 s of real time.
inline bool Eventually(const std::function<bool()>& ready) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Waits until at least count threads are blocked in a timed wait on the process clock, so a
// test knows their deadlines are fixed before it advances a manual clock.
inline bool TimedWaitersReach(uint32_t count) {
  return Eventually([count] { return platform::detail::TimedWaiterCount() >= count; });
}

// Gives other threads a moment to act on something they should NOT do (a negative check).
inline void BriefPause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// Runs call on its own thread; the test thread asks whether it has returned and what it returned.
template <class Result>
class AsyncCall {
 public:
  explicit AsyncCall(std::function<Result()> call)
      : thread_([this, call = std::move(call)] {
          result_ = call();
          done_.store(true, std::memory_order_release);
        }) {}
  ~AsyncCall() { thread_.join(); }
  AsyncCall(const AsyncCall&) = delete;
  AsyncCall& operator=(const AsyncCall&) = delete;

  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Waits (bounded) for the call to return; false if it never did.
  bool Finish() {
    return Eventually([this] { return Done(); });
  }
  // The result; only after Done().
  Result Get() const { return result_; }

 private:
  Result result_{};
  std::atomic<bool> done_{false};
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace zq::test
