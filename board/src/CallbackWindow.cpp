// Window mode: the hidden callback window and its procedure.
#include "CallbackWindow.h"

#include <cstdio>
#include <ctime>
#include <new>
#include <vector>

#include "board/VrelMemory.h"
#include "platform/Thread.h"

namespace {
// Guards g_window and g_windowOwner together, so the window and its creator change as a pair under
// this lock in every shown write.
std::mutex g_windowMutex;
std::shared_ptr<CVrelCallbackWindow> g_window;
CVrelCore* g_windowOwner = nullptr;

// Only these two messages carry a record block in wParam. Close and CallbackWndProc use this test
// to pick the queued messages whose block must be freed.
bool CarriesRecord(uint32_t message) {
  return message == VRELMSG_WINDOW_CALLBACK || message == VRELMSG_REQUEST_CALLBACK;
}
}  // namespace

// Runs the procedure at once on the calling thread, without the queue and without the owner-thread
// check that DispatchCallbackWindowMessages makes.
intptr_t CVrelCallbackWindow::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return CVrelCore::CallbackWndProc(this, message, wParam, lParam);
}

// Queues the message without running anything. After Close, or when the deque cannot grow, it
// returns false and the caller keeps the record; PostRecordToWindow then frees it.
bool CVrelCallbackWindow::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  zq::platform::MutexLock lock(m_mutex);
  if (m_closed) return false;
  try {
    m_queue.push_back({message, wParam, lParam});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Takes one message at a time and drops the lock before running it, so a callback may post further
// messages. Those are handled by this same loop, which ends only when the queue is found empty.
int32_t CVrelCallbackWindow::Dispatch() {
  int32_t handled = 0;
  for (;;) {
    zq::platform::ThreadMessage message;
    {
      zq::platform::MutexLock lock(m_mutex);
      if (m_queue.empty()) break;
      message = m_queue.front();
      m_queue.pop_front();
    }
    CVrelCore::CallbackWndProc(this, message.message, message.wParam, message.lParam);
    ++handled;
  }
  return handled;
}

// Swaps the queue out under the lock and frees the records after releasing it. From here on
// PostMessage refuses, so nothing can be queued behind the swap.
void CVrelCallbackWindow::Close() {
  std::deque<zq::platform::ThreadMessage> left;
  {
    zq::platform::MutexLock lock(m_mutex);
    m_closed = true;
    left.swap(m_queue);
  }
  for (const auto& message : left) {
    if (CarriesRecord(message.message)) VrelFree(reinterpret_cast<void*>(message.wParam));
  }
}

std::shared_ptr<CVrelCallbackWindow> CVrelCallbackWindow::Current() {
  std::lock_guard lock(g_windowMutex);
  return g_window;
}

CVrelCore* CVrelCallbackWindow::Owner() {
  std::lock_guard lock(g_windowMutex);
  return g_windowOwner;
}

// When a window already exists, it and its owner are kept and the call still succeeds, so a second
// object enters window mode on the first object's window.
bool CVrelCallbackWindow::CreateFor(CVrelCore* owner) {
  std::lock_guard lock(g_windowMutex);
  if (g_window) return true;  // one hidden window serves the whole process
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // The shared class-name buffer is filled from the local time of day, e.g. 13:05:09 with 42 ms
  // gives "Dummy 13:05:09.42".
  std::snprintf(CVrelCore::m_szWindowClass, sizeof(CVrelCore::m_szWindowClass), "Dummy %02d:%02d:%02d.%02d",
                local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
  try {
    // The creating thread becomes the only thread on which DispatchCallbackWindowMessages runs the
    // queued callbacks.
    g_window = std::make_shared<CVrelCallbackWindow>(zq::platform::CurrentThreadId());
  } catch (const std::bad_alloc&) {
    g_windowOwner = nullptr;
    return false;
  }
  g_windowOwner = owner;
  return true;
}

void CVrelCallbackWindow::DestroyFor(CVrelCore* owner) {
  std::shared_ptr<CVrelCallbackWindow> window;
  {
    std::lock_guard lock(g_windowMutex);
    // Only the creator removes the window; calls from other objects do nothing. Close runs outside
    // the global lock, and holders of an earlier Current() keep the object alive but can no longer
    // post to it.
    if (g_windowOwner != owner || !g_window) return;
    window.swap(g_window);
    g_windowOwner = nullptr;
  }
  window->Close();
}

// --- CVrelCore's window members ---

tagVRELRESULT CVrelCore::CreateWindowProcForCallBack() {
  if (!CVrelCallbackWindow::CreateFor(this)) return VREL_FAILED;
  // Window mode is set even when the window belongs to another object, because CreateFor still
  // reports success then.
  m_windowMode.store(1);
  return VREL_OK;
}

tagVRELRESULT CVrelCore::DestroyWindowProcForCallBack() {
  // Removes the window only when this object created it; the result is VREL_OK either way.
  CVrelCallbackWindow::DestroyFor(this);
  return VREL_OK;
}

int32_t CVrelCore::DispatchCallbackWindowMessages() {
  std::shared_ptr<CVrelCallbackWindow> window = CVrelCallbackWindow::Current();
  // On any thread other than the creator's, or with no window, nothing is dispatched and 0 is
  // returned.
  if (!window || window->OwnerThreadId() != zq::platform::CurrentThreadId()) return 0;
  return window->Dispatch();
}

intptr_t CVrelCore::CallbackWndProc(IVrelWindow*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!CarriesRecord(message)) return 0;  // every other message: nothing to do
  auto* record = reinterpret_cast<tagCALLBACK_EX_MSG*>(wParam);
  if (record == nullptr) return 0;
  // A request for every entry carries the requesting object in lParam, whose list is read at
  // delivery time. A VRELMSG_WINDOW_CALLBACK record already names one resolved callback and its
  // userData.
  if (message == VRELMSG_REQUEST_CALLBACK && record->target == kVrelCallbackAll) {
    auto* self = reinterpret_cast<CVrelCore*>(lParam);
    std::vector<tagCALLBACK_FUNC> entries;
    if (self != nullptr && self->SnapshotEntries(&entries)) {
      for (const tagCALLBACK_FUNC& entry : entries) {
        // Each entry runs with its own registered userData; the record's userData and target are
        // not used in this case.
        entry.callback(record->message, record->wParam, record->lParam, record->p1, record->p2, entry.userData);
      }
    }
  } else if (record->target != nullptr && record->target != kVrelCallbackAll && record->target != kVrelCallbackFirst) {
    record->target(record->message, record->wParam, record->lParam, record->p1, record->p2, record->userData);
  }
  // The procedure owns the record: whichever branch ran, the block is freed here.
  VrelFree(record);
  return 0;
}
