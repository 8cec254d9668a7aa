#include "Profiler.h"

namespace drallow {

Profiler& Profiler::Instance() {
  // Never destroyed: regions may still be measured while the process shuts down.
  static Profiler* const instance = new Profiler();
  return *instance;
}

void Profiler::Start(int32_t id) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  Counter& counter = counters_[id];
  counter.started = now;
  counter.open = true;
}

void Profiler::End(int32_t id) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = counters_.find(id);
  if (found == counters_.end() || !found->second.open) return;
  Counter& counter = found->second;
  // The clock reading of a Start that raced ahead of this End may be later than now.
  if (now > counter.started) counter.total += now - counter.started;
  counter.open = false;
  ++counter.calls;
}

int64_t Profiler::CallCount(int32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = counters_.find(id);
  return found == counters_.end() ? 0 : found->second.calls;
}

double Profiler::TotalMilliseconds(int32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = counters_.find(id);
  if (found == counters_.end()) return 0.0;
  return std::chrono::duration<double, std::milli>(found->second.total).count();
}

void Profiler::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  counters_.clear();
}

}  // namespace drallow
