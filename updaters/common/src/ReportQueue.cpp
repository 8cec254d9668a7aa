// The report queue between the driver's delivery thread and the dialog thread.
// Threads: Push from any thread; the rest from the dialog thread.
#include "updaters/ReportQueue.h"

#include <algorithm>

#include "platform/Clock.h"

namespace zq::updaters {

ReportQueue::ReportQueue() : arrived_(false, false) {}

void ReportQueue::Push(const Report& report) {
  {
    std::lock_guard lock(mutex_);
    reports_.push_back(report);
  }
  arrived_.Set();
}

bool ReportQueue::TryPop(Report& out) {
  std::lock_guard lock(mutex_);
  if (reports_.empty()) return false;
  out = reports_.front();
  reports_.pop_front();
  return true;
}

void ReportQueue::Clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
  arrived_.Reset();
}

size_t ReportQueue::Size() const {
  std::lock_guard lock(mutex_);
  return reports_.size();
}

bool ReportQueue::WaitPop(Report& out, uint64_t timeoutMs, const std::function<void()>& pump, uint32_t sliceMs) {
  const uint64_t deadline = zq::platform::NowMs() + timeoutMs;
  for (;;) {
    if (TryPop(out)) return true;
    if (pump) pump();
    if (TryPop(out)) return true;
    const uint64_t now = zq::platform::NowMs();
    if (now >= deadline) return false;
    const uint64_t left = deadline - now;
    arrived_.Wait(static_cast<uint32_t>(std::min<uint64_t>(left, std::max<uint32_t>(sliceMs, 1))));
  }
}

}  // namespace zq::updaters
