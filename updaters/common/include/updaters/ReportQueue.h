#pragma once
// ReportQueue: the driver's progress reports on their way from the application callback to the
// updater's dialog thread. The callback pushes every report it is given, in order; the dialog
// thread takes them one by one, so reports that arrive together are never merged or lost.
//
// Threads: Push from the driver's delivery thread (or any thread); Pop, Clear and the waits
// from the dialog thread. All members are guarded by one mutex; the event wakes the waiter.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "driver/CamError.h"
#include "platform/Event.h"

namespace zq::updaters {

struct Report {
  int32_t id = 0;
  uint64_t value = 0;
  int64_t value2 = 0;
  tagCAM_ERROR error = kCAM_NO_ERROR;
};

class ReportQueue {
 public:
  ReportQueue();
  ReportQueue(const ReportQueue&) = delete;
  ReportQueue& operator=(const ReportQueue&) = delete;

  void Push(const Report& report);
  // The oldest report, removed; false when none is waiting.
  bool TryPop(Report& out);
  void Clear();
  size_t Size() const;

  // Takes the next report, waiting up to timeoutMs on the platform clock. While it waits it
  // calls pump every slice (at most sliceMs) so that a window keeps painting; pump may be empty.
  // False on time-out.
  bool WaitPop(Report& out, uint64_t timeoutMs, const std::function<void()>& pump, uint32_t sliceMs = 20);

 private:
  mutable std::mutex mutex_;
  std::deque<Report> reports_;
  zq::platform::Event arrived_;  // auto-reset; set on every push
};

}  // namespace zq::updaters
