#pragma once
// Time measurement of code regions by id for the logging stand-in.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace drallow {

// Accumulates, per id, the time between a Start and the next End of that id, and counts the
// completed pairs. A Start while one is open restarts the region; an End without a Start is
// ignored. The counters belong to the id, not to a thread: a region may end on another thread
// than the one that started it.
//
// Threads: any thread may call any member; one mutex guards the counters.
class Profiler {
 public:
  static Profiler& Instance();

  void Start(int32_t id);
  void End(int32_t id);
  int64_t CallCount(int32_t id) const;
  double TotalMilliseconds(int32_t id) const;
  void Reset();

 private:
  Profiler() = default;

  using Clock = std::chrono::steady_clock;
  struct Counter {
    Clock::time_point started{};
    bool open = false;
    int64_t calls = 0;
    Clock::duration total{};
  };

  mutable std::mutex mutex_;
  std::unordered_map<int32_t, Counter> counters_;
};

}  // namespace drallow
