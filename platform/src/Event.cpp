#include "platform/Event.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ClockWait.h"

// All event state sits under one process-wide mutex, so a wait over several events sees and
// consumes them atomically. Each blocked wait has its own condition variable and is listed on
// every event it waits for; a Set hands the signal straight to the waiters it releases, so only
// those wake.

namespace zq::platform {
namespace detail {

constexpr uint32_t kNotReleased = 0xFFFFFFFFu;

// One blocked WaitForAny / WaitForAll call, on the waiting thread's stack. While it is listed
// on its events, none of them can release it (a release grants it at once), so a listed waiter
// that is not released is still unsatisfied.
struct EventWaiter {
  EventWaiter(Event::State* const* waitedStates, uint32_t waitedCount, bool all)
      : states(waitedStates), count(waitedCount), waitAll(all) {}

  Event::State* const* states;
  uint32_t count;
  bool waitAll;
  uint32_t released = kNotReleased;  // the index the wait returns
  std::condition_variable wake;
};

}  // namespace detail

struct Event::State {
  bool manualReset;
  bool signaled;
  std::vector<detail::EventWaiter*> waiters;  // in the order they started waiting
  bool counting = false;
  uint32_t count = 0;  // counting kind: signals held (signaled == count > 0)
};

namespace {

using detail::EventWaiter;
using detail::kNotReleased;

// A successful wait takes one signal of state (under EventMutex).
void Consume(Event::State* state) {
  if (state->counting) {
    if (state->count > 0) --state->count;
    state->signaled = state->count > 0;
  } else if (!state->manualReset) {
    state->signaled = false;
  }
}

std::mutex& EventMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: events may outlive statics
  return *mutex;
}

// The helpers below run under EventMutex.

bool AllSignaledExcept(const EventWaiter& waiter, const Event::State* except) {
  for (uint32_t i = 0; i < waiter.count; ++i) {
    if (waiter.states[i] != except && !waiter.states[i]->signaled) return false;
  }
  return true;
}

void ConsumeAutoResetsExcept(const EventWaiter& waiter, const Event::State* except) {
  for (uint32_t i = 0; i < waiter.count; ++i) {
    Event::State* state = waiter.states[i];
    if (state != except) Consume(state);
  }
}

uint32_t LowestIndexOf(const EventWaiter& waiter, const Event::State* state) {
  for (uint32_t i = 0; i < waiter.count; ++i) {
    if (waiter.states[i] == state) return i;
  }
  return 0;
}

// Offers a signal of source to a waiter that is not yet released; true when it took it.
bool TryRelease(EventWaiter& waiter, Event::State* source) {
  uint32_t index = 0;
  if (waiter.waitAll) {
    if (!AllSignaledExcept(waiter, source)) return false;
    ConsumeAutoResetsExcept(waiter, source);
  } else {
    index = LowestIndexOf(waiter, source);
  }
  waiter.released = index;
  waiter.wake.notify_one();
  return true;
}

// Releases the first waiter that can take a signal of state (or every one, with all). True when
// at least one was released.
bool ReleaseWaiters(Event::State& state, bool all) {
  bool any = false;
  for (EventWaiter* waiter : state.waiters) {
    if (waiter->released != kNotReleased) continue;
    if (TryRelease(*waiter, &state)) {
      any = true;
      if (!all) break;
    }
  }
  return any;
}

// Takes the signal now if the wait is already satisfied.
uint32_t TakeIfSatisfied(Event::State* const* states, uint32_t count, bool waitAll) {
  if (waitAll) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!states[i]->signaled) return kNotReleased;
    }
    for (uint32_t i = 0; i < count; ++i) {
      // An event listed twice is consumed once.
      if (std::find(states, states + i, states[i]) == states + i) Consume(states[i]);
    }
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (states[i]->signaled) {
      Consume(states[i]);
      return i;
    }
  }
  return kNotReleased;
}

uint32_t WaitOnStates(Event::State* const* states, uint32_t count, bool waitAll, uint32_t timeoutMs) {
  std::unique_lock lock(EventMutex());
  const uint32_t taken = TakeIfSatisfied(states, count, waitAll);
  if (taken != kNotReleased) return taken;
  if (timeoutMs == 0) return kWaitTimeout;

  EventWaiter waiter{states, count, waitAll};
  for (uint32_t i = 0; i < count; ++i) {
    auto& list = states[i]->waiters;
    if (std::find(list.begin(), list.end(), &waiter) == list.end()) list.push_back(&waiter);
  }
  const bool released = detail::WaitUntil(waiter.wake, lock, detail::Deadline::AfterMs(timeoutMs),
                                          [&] { return waiter.released != kNotReleased; });
  for (uint32_t i = 0; i < count; ++i) {
    auto& list = states[i]->waiters;
    list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
  }
  return released ? waiter.released : kWaitTimeout;
}

// WaitForAny / WaitForAll fail for an empty or oversized array and for a null entry.
bool ValidWaitArguments(Event* const* events, uint32_t count) {
  if (events == nullptr || count == 0 || count > kMaxWaitObjects) return false;
  return std::none_of(events, events + count, [](const Event* event) { return event == nullptr; });
}

}  // namespace

Event::Event(bool manualReset, bool initiallySignaled) : state_(new State{manualReset, initiallySignaled, {}}) {}

Event::Event(CountingEventTag, uint32_t initialCount)
    : state_(new State{false, initialCount > 0, {}, true, initialCount}) {}

Event::~Event() { delete state_; }

void Event::Set() {
  std::lock_guard lock(EventMutex());
  if (state_->counting) {
    if (!ReleaseWaiters(*state_, false)) {
      ++state_->count;
      state_->signaled = true;
    }
  } else if (state_->manualReset) {
    state_->signaled = true;
    ReleaseWaiters(*state_, true);
  } else if (!state_->signaled && !ReleaseWaiters(*state_, false)) {
    state_->signaled = true;
  }
}

void Event::Reset() {
  std::lock_guard lock(EventMutex());
  state_->signaled = false;
  state_->count = 0;
}

void Event::Pulse() {
  std::lock_guard lock(EventMutex());
  ReleaseWaiters(*state_, state_->manualReset);
  state_->signaled = false;
  state_->count = 0;
}

bool Event::Wait(uint32_t timeoutMs) {
  State* const states[] = {state_};
  return WaitOnStates(states, 1, false, timeoutMs) == 0;
}

bool Event::IsSignaled() const {
  std::lock_guard lock(EventMutex());
  return state_->signaled;
}

bool Event::IsManualReset() const { return state_->manualReset; }

bool Event::IsCounting() const { return state_->counting; }

uint32_t Event::SignalCount() const {
  std::lock_guard lock(EventMutex());
  return state_->counting ? state_->count : (state_->signaled ? 1u : 0u);
}

uint32_t WaitForAny(Event* const* events, uint32_t count, uint32_t timeoutMs) {
  if (!ValidWaitArguments(events, count)) return kWaitFailed;
  std::array<Event::State*, kMaxWaitObjects> states{};
  for (uint32_t i = 0; i < count; ++i) states[i] = events[i]->state_;
  return WaitOnStates(states.data(), count, false, timeoutMs);
}

uint32_t WaitForAll(Event* const* events, uint32_t count, uint32_t timeoutMs) {
  if (!ValidWaitArguments(events, count)) return kWaitFailed;
  std::array<Event::State*, kMaxWaitObjects> states{};
  for (uint32_t i = 0; i < count; ++i) states[i] = events[i]->state_;
  return WaitOnStates(states.data(), count, true, timeoutMs);
}

namespace {

// Named events of this process: a name maps to its event while anyone holds it.
// Thread-safe.
class NamedEventRegistry {
 public:
  std::shared_ptr<Event> Open(const std::string& name, bool manualReset, bool initiallySignaled, bool* existed) {
    std::lock_guard lock(mutex_);
    if (auto found = events_[name].lock()) {
      if (existed) *existed = true;
      return found;
    }
    std::erase_if(events_, [](const auto& entry) { return entry.second.expired(); });
    auto event = std::make_shared<Event>(manualReset, initiallySignaled);
    events_[name] = event;
    if (existed) *existed = false;
    return event;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<Event>> events_;
};

NamedEventRegistry& NamedEvents() {
  static NamedEventRegistry* registry = new NamedEventRegistry;
  return *registry;
}

}  // namespace

std::shared_ptr<Event> OpenNamedEvent(const std::string& name, bool manualReset, bool initiallySignaled,
                                      bool* existed) {
  if (name.empty()) {  // an unnamed event is never shared
    if (existed) *existed = false;
    return std::make_shared<Event>(manualReset, initiallySignaled);
  }
  return NamedEvents().Open(name, manualReset, initiallySignaled, existed);
}

}  // namespace zq::platform
