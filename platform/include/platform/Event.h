#pragma once
// Events with the semantics the system was written for: auto-reset (a successful wait consumes
// the signal) and manual-reset, Set / Reset / Pulse, timed waits and wait-any. A third, counting
// kind keeps every Set: each successful wait consumes one of them, so signals never coalesce.
//
// Timed waits follow the process clock (Clock.h): under a manual clock a wait times out only
// when the clock is advanced past its deadline.
//
// Thread-safe: every operation may be called from any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Export.h"

namespace zq::platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitTimeout = 0x102u;      // returned by WaitForAny on a time-out
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;  // returned by WaitForAny for bad arguments
constexpr uint32_t kMaxWaitObjects = 64;

// Selects the counting kind of Event.
struct CountingEventTag {};
inline constexpr CountingEventTag kCountingEvent{};

class ZQ_EXPORT Event {
 public:
  Event(bool manualReset, bool initiallySignaled);
  // A counting event holding initialCount signals: Set adds one (or releases one waiter), a
  // successful wait consumes one, Reset drops them all, Pulse releases one waiter and keeps none.
  Event(CountingEventTag, uint32_t initialCount);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Releases the threads waiting now (all of them for manual reset, one for auto reset) and
  // leaves the event non-signalled.
  void Pulse();
  // True when signalled within timeoutMs (kInfinite waits for ever). An auto-reset event is
  // consumed by a successful wait.
  bool Wait(uint32_t timeoutMs = kInfinite);
  bool IsSignaled() const;
  bool IsManualReset() const;
  bool IsCounting() const;
  // Signals held now (0 or 1 for the other kinds).
  uint32_t SignalCount() const;

  struct State;  // shared with the wait functions

 private:
  friend uint32_t WaitForAny(Event* const* events, uint32_t count, uint32_t timeoutMs);
  friend uint32_t WaitForAll(Event* const* events, uint32_t count, uint32_t timeoutMs);
  State* state_;
};

// Waits until at least one of the events is signalled. Returns the lowest signalled index,
// consuming only that event (when it is auto-reset); kWaitTimeout on time-out; kWaitFailed when
// count is 0, over kMaxWaitObjects, or an entry is null.
ZQ_EXPORT uint32_t WaitForAny(Event* const* events, uint32_t count, uint32_t timeoutMs);
// Waits until all events are signalled at once, then consumes the auto-reset ones. Returns 0,
// kWaitTimeout or kWaitFailed.
ZQ_EXPORT uint32_t WaitForAll(Event* const* events, uint32_t count, uint32_t timeoutMs);

// A process-wide named event: the first open creates it with the given reset kind and initial
// state, later opens of the same name return the same event (existed is set true).
ZQ_EXPORT std::shared_ptr<Event> OpenNamedEvent(const std::string& name, bool manualReset, bool initiallySignaled,
                                                bool* existed = nullptr);

}  // namespace zq::platform
