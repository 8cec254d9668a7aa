#pragma once
// The process's hidden callback window of window mode: records posted to it wait until the
// thread that created it dispatches them (CVrelCore::DispatchCallbackWindowMessages), and the
// callbacks then run on that thread.
//
// Threads: PostMessage from any thread; Dispatch only on the creating thread; Close from any.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "board/VrelCore.h"
#include "board/VrelWindow.h"
#include "platform/MessageQueue.h"
#include "platform/ThreadSafety.h"

class CVrelCallbackWindow final : public IVrelWindow {
 public:
  explicit CVrelCallbackWindow(uint32_t ownerThreadId) : m_ownerThreadId(ownerThreadId) {}
  ~CVrelCallbackWindow() override { Close(); }

  intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  uint32_t OwnerThreadId() const { return m_ownerThreadId; }
  // Handles every queued message; returns how many.
  int32_t Dispatch();
  // Refuses further posts and frees the records still queued.
  void Close();

  // The process's window and its creator.
  static std::shared_ptr<CVrelCallbackWindow> Current();
  static CVrelCore* Owner();
  // Makes the window for owner when there is none (false when it cannot be made).
  static bool CreateFor(CVrelCore* owner);
  // Removes the window when owner created it.
  static void DestroyFor(CVrelCore* owner);

 private:
  const uint32_t m_ownerThreadId;
  zq::platform::Mutex m_mutex;
  std::deque<zq::platform::ThreadMessage> m_queue ZQ_GUARDED_BY(m_mutex);
  bool m_closed ZQ_GUARDED_BY(m_mutex) = false;
};
