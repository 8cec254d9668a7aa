#pragma once
// A test-only framework object and a recorder of callback calls, shared by the board tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "board/VrelCore.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace zq::board::test {

// One callback call as a callback saw it.
struct Call {
  char who;  // 'A', 'B', 'C' or 'S' (slow)
  int32_t message;
  uint64_t wParam;
  int64_t lParam;
  void* p1;
  void* p2;
  void* userData;
  uint32_t threadId;
};

// Every callback call of the test, in order. Callbacks run on framework threads.
class Recorder {
 public:
  static Recorder& Instance() {
    static Recorder recorder;
    return recorder;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
  }
  void Add(const Call& call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(call);
  }
  std::vector<Call> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  // "A1 B2": who and userData (as a small number) of every call.
  std::string Summary() {
    std::string text;
    for (const Call& call : Calls()) {
      if (!text.empty()) text += ' ';
      text += call.who;
      text += std::to_string(reinterpret_cast<uintptr_t>(call.userData));
    }
    return text;
  }

 private:
  std::mutex m_mutex;
  std::vector<Call> m_calls;
};

template <char Who>
tagVRELRESULT RecordingCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                void* userData) {
  Recorder::Instance().Add({Who, message, wParam, lParam, p1, p2, userData, zq::platform::CurrentThreadId()});
  return VREL_OK;
}

inline const VRELCALLBACK kA = &RecordingCallback<'A'>;
inline const VRELCALLBACK kB = &RecordingCallback<'B'>;
inline const VRELCALLBACK kC = &RecordingCallback<'C'>;

inline void* Tag(uintptr_t n) { return reinterpret_cast<void*>(n); }

// A framework object with nothing of its own: it exposes the protected members the tests need
// and answers a sync message on its event-wait thread, so a test can wait until every message
// posted before has been handled.
class TestCore : public CVrelCore {
 public:
  static constexpr tagVREL_MESSAGE kSyncMessage = static_cast<tagVREL_MESSAGE>(4242);

  TestCore() = default;
  TestCore(const TestCore& other) : CVrelCore(other) {}
  TestCore& operator=(const TestCore& other) {
    CVrelCore::operator=(other);
    return *this;
  }

  tagVRELRESULT Initialize(int32_t, int32_t* const) override { return VREL_OK; }
  tagVRELRESULT Exit() override { return VREL_OK; }
  tagVRELRESULT Reset() override { return VREL_OK; }
  tagVRELRESULT SetDefaultState() override { return VREL_OK; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  tagVRELRESULT QueryComponentVersion(uint64_t*, uint64_t*, uint64_t*, uint64_t*, uint64_t*) override {
    return VREL_FAILED;
  }
  tagVRELRESULT InitializeBaseClass(void*) override { return InitializeVrelCore(1, 1, 0, 0, this); }
  tagVRELRESULT ExitBaseClass() override { return ExitVrelCore(); }

  tagVRELRESULT HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) override {
    if (message == kSyncMessage) {
      m_synced.Set();
      return VREL_OK;
    }
    return CVrelCore::HookCallback(message, wParam, lParam);
  }

  void DiscardMessage(bool indirect, uint32_t message, uint64_t wParam, int64_t lParam) override {
    if (message == VRELMSG_REQUEST_CALLBACK) ++discardedRequests;
    CVrelCore::DiscardMessage(indirect, message, wParam, lParam);
  }

  // Waits until the event-wait thread has handled everything posted before.
  void Sync() {
    ASSERT_TRUE(PostToWaitEvents(kSyncMessage, 0, 0));
    ASSERT_TRUE(m_synced.Wait(zq::platform::kInfinite));
  }

  using CVrelCore::CloseLog;
  using CVrelCore::CreateWindowProcForCallBack;
  using CVrelCore::DestroyWindowProcForCallBack;
  using CVrelCore::ExitVrelCore;
  using CVrelCore::FlushLog;
  using CVrelCore::GetLogPointer;
  using CVrelCore::GetStopFlag;
  using CVrelCore::IndirectCallThreadId;
  using CVrelCore::InitializeVrelCore;
  using CVrelCore::PostToWaitEvents;
  using CVrelCore::QueryFileVersion;
  using CVrelCore::RegisterLog;
  using CVrelCore::SetLogBufferSize;
  using CVrelCore::SetLogFileName;
  using CVrelCore::SetPriorityIndirectCall;
  using CVrelCore::SetPriorityWaitEvents;
  using CVrelCore::SetStopFlag;
  using CVrelCore::WaitEventsThreadId;

  static const char* WindowClass() { return m_szWindowClass; }

  std::atomic<int> discardedRequests{0};

 private:
  zq::platform::Event m_synced{false, false};
};

}  // namespace zq::board::test
