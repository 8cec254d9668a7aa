#pragma once
// A test-only camera-like class derived from the task core (across the library boundary), and a
// recorder of what its handlers and the registered callback saw.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/VrelTaskCore.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace zq::driver::test {

// Something that happened, in the order it happened.
struct Entry {
  char kind;  // 'H' handler ran, 'h' handler returned, 'T' TerminateEvent, 'R' report (callback)
  int32_t a;  // handler id / report id
  int32_t b;  // event index / report value
  int64_t c;  // event value / report value2
  void* p1;
  void* p2;
  void* userData;
  uint32_t threadId;
};

class Journal {
 public:
  void Add(const Entry& entry) {
    {
      std::lock_guard lock(m_mutex);
      m_entries.push_back(entry);
    }
    m_changed.notify_all();
  }
  std::vector<Entry> Entries() {
    std::lock_guard lock(m_mutex);
    return m_entries;
  }
  std::vector<Entry> Of(char kind) {
    std::vector<Entry> found;
    for (const Entry& e : Entries()) {
      if (e.kind == kind) found.push_back(e);
    }
    return found;
  }
  // Waits (bounded, real time) until `count` entries of this kind exist.
  bool WaitFor(char kind, size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
      size_t n = 0;
      for (const Entry& e : m_entries) n += e.kind == kind ? 1 : 0;
      return n >= count;
    });
  }
  // "R1 R2 H3": kind and first number of every entry.
  std::string Summary() {
    std::string text;
    for (const Entry& e : Entries()) {
      if (!text.empty()) text += ' ';
      text += e.kind;
      text += std::to_string(e.a);
    }
    return text;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Entry> m_entries;
};

// The registered callback: every report it receives goes to the journal in its user data.
inline tagVRELRESULT ReportCallback(tagVREL_MESSAGE id, uint64_t value, int64_t value2, void* p1, void* p2,
                                    void* userData) {
  static_cast<Journal*>(userData)->Add(
      {'R', id, static_cast<int32_t>(value), value2, p1, p2, userData, zq::platform::CurrentThreadId()});
  return VREL_OK;
}

// Stands in for a camera: its handlers are test-supplied functions; everything is journalled.
class TestTaskCore : public CVrelTaskCore {
 public:
  using Handler = std::function<tagVRELNCODE(TestTaskCore&, int32_t index, int64_t value, void* data)>;
  static constexpr tagVREL_MESSAGE kSyncMessage = static_cast<tagVREL_MESSAGE>(4343);

  explicit TestTaskCore(Journal& journal) : m_journal(journal) {}
  TestTaskCore(const TestTaskCore& other) : CVrelTaskCore(other), m_journal(other.m_journal) {}

  tagVRELRESULT Initialize(int32_t, int32_t* const) override { return VREL_OK; }
  tagVRELRESULT Exit() override { return VREL_OK; }

  // Handler h runs handlers[h] (or returns 998 when there is none).
  void SetHandler(int32_t handler, Handler function) {
    std::lock_guard lock(m_mutex);
    if (m_handlers.size() <= static_cast<size_t>(handler)) m_handlers.resize(handler + 1);
    m_handlers[handler] = std::move(function);
  }

  tagVRELNCODE ExecEventFunc(int32_t handler, int32_t index, int64_t value, void* data) override {
    taskThreadId.store(zq::platform::CurrentThreadId());
    m_journal.Add({'H', handler, index, value, data, nullptr, nullptr, zq::platform::CurrentThreadId()});
    Handler function;
    {
      std::lock_guard lock(m_mutex);
      if (static_cast<size_t>(handler) < m_handlers.size()) function = m_handlers[handler];
    }
    const tagVRELNCODE result = function ? function(*this, index, value, data) : VRELN_KEEP_STATE;
    m_journal.Add({'h', handler, index, value, data, nullptr, nullptr, zq::platform::CurrentThreadId()});
    return result;
  }

  void TerminateEvent(int32_t index, int64_t value, void* data) override {
    m_journal.Add({'T', index, index, value, data, nullptr, nullptr, zq::platform::CurrentThreadId()});
  }

  void PollingFunc() override {
    pollingThreadId.store(zq::platform::CurrentThreadId());
    if (onPoll) onPoll(*this);
    ++polls;
    polled.Set();
  }

  tagVRELRESULT HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) override {
    if (message == kSyncMessage) {
      taskThreadId.store(zq::platform::CurrentThreadId());
      m_synced.Set();
      return VREL_OK;
    }
    return CVrelTaskCore::HookCallback(message, wParam, lParam);
  }

  void DiscardMessage(bool indirect, uint32_t message, uint64_t wParam, int64_t lParam) override {
    if (lParam != 0 && !IsOwnIndirectCallRecord(lParam)) ++(indirect ? discardedOnDelivery : discardedOnTask);
    CVrelTaskCore::DiscardMessage(indirect, message, wParam, lParam);
  }

  // Waits until the task thread has handled everything posted before.
  void SyncTask() {
    ASSERT_TRUE(PostToWaitEvents(kSyncMessage, 0, 0));
    ASSERT_TRUE(m_synced.Wait(zq::platform::kInfinite));
  }
  // Waits until the delivery thread has handled everything posted before.
  void SyncDelivery() {
    zq::platform::Event done(false, false);
    ASSERT_EQ(VREL_OK, ThrowEventIndirectly(
                           [](tagVREL_MESSAGE, uint64_t, int64_t, void*, void*, void* user) {
                             static_cast<zq::platform::Event*>(user)->Set();
                             return VREL_OK;
                           },
                           static_cast<tagVREL_MESSAGE>(1), 0, 0, nullptr, nullptr, &done));
    ASSERT_TRUE(done.Wait(zq::platform::kInfinite));
  }

  int32_t State() {
    int32_t state = -1;
    EXPECT_EQ(VREL_OK, GetCurrentState(&state));
    return state;
  }

  using CVrelCore::IndirectCallThreadId;
  using CVrelCore::SetIndirectCallStopFlag;
  using CVrelCore::SetStopFlag;
  using CVrelCore::WaitEventsThreadId;

  std::atomic<uint32_t> taskThreadId{0};
  std::atomic<uint32_t> pollingThreadId{0};
  std::atomic<int> polls{0};
  std::atomic<int> discardedOnTask{0};
  std::atomic<int> discardedOnDelivery{0};
  zq::platform::Event polled{false, false};
  std::function<void(TestTaskCore&)> onPoll;

 private:
  Journal& m_journal;
  std::mutex m_mutex;
  std::vector<Handler> m_handlers;
  zq::platform::Event m_synced{false, false};
};

// The camera's start parameters and its one-state table of 16 events (event k runs handler k+1).
inline tagVREL_TASKCORE_BASE_PARAM CameraStart() { return {1, 0, 1, 0, 0, 0}; }
inline std::vector<tagEVENT_TABLE> CameraTable() {
  std::vector<tagEVENT_TABLE> rows;
  for (int32_t k = 0; k < 16; ++k) rows.push_back({k + 1, 0, 0, 0});
  return rows;
}

}  // namespace zq::driver::test
