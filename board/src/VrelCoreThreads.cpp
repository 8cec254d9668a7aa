// CVrelCore's threads: the event-wait thread, the indirect-call thread, their start and stop,
// and the posts that carry records to them.
#include <new>

#include "VrelLog.h"
#include "board/VrelCore.h"
#include "board/VrelMemory.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace {

using zq::platform::ThreadPriority;

// Each thread start waits up to this long for the new thread to set m_readyEvent.
// InitializeVrelCore goes on whether or not the signal came in time.
constexpr uint32_t kStartWaitMs = 5000;
// Each stop joins for up to this long. A thread still running after that is moved to
// m_abandonedThreads.
constexpr uint32_t kStopWaitMs = 3000;

// Priorities are given as the numbers of the original thread API.
ThreadPriority PriorityFromNumber(int32_t priority) {
  // Examples: -20 gives Idle, -5 gives Lowest, 3 gives Highest, and 15 or more gives TimeCritical.
  if (priority <= -15) return ThreadPriority::Idle;
  if (priority <= -2) return ThreadPriority::Lowest;
  if (priority == -1) return ThreadPriority::BelowNormal;
  if (priority == 0) return ThreadPriority::Normal;
  if (priority == 1) return ThreadPriority::AboveNormal;
  if (priority < 15) return ThreadPriority::Highest;
  return ThreadPriority::TimeCritical;
}

}  // namespace

tagVRELRESULT CVrelCore::InitializeVrelCore(int32_t indirectCall, int32_t /*priorityBoost*/, int32_t priority,
                                            uint32_t logIntervalMs, CVrelCore* /*logOwner*/) {
  // Refuses a second start while either thread of this object exists.
  if (m_waitThread || m_indirectThread) return VREL_NOT_SUPPORTED;
  // A thread left behind by an earlier stop still owns this object's queues.
  for (const auto& thread : m_abandonedThreads) {
    if (thread->IsRunning()) return VREL_NOT_SUPPORTED;
  }
  try {
    m_readyEvent = std::make_unique<zq::platform::Event>(false, false);
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
  m_stop.store(0);
  m_indirectStop.store(0);

  std::unique_ptr<zq::platform::Thread> waitThread;
  try {
    waitThread = std::make_unique<zq::platform::Thread>();
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
  // The thread is started held and runs only at Resume below. This lets its queue be marked open
  // and its id be published under m_postMutex first, so a post made as soon as it runs finds both.
  if (!waitThread->Start([this] { return PreWaitEvents(this); }, true, PriorityFromNumber(priority),
                         "VrelWaitEvents")) {
    return VREL_NO_RESOURCES;
  }
  m_waitPriority.store(priority);
  {
    zq::platform::MutexLock lock(m_postMutex);
    m_waitQueueOpen = true;
    m_waitThreadId.store(waitThread->Id());
  }
  m_waitThread = std::move(waitThread);
  m_waitThread->Resume();
  // The thread sets the ready event only after EnsureMessageQueue, so once this wait returns in
  // time, posts have a queue to land in.
  m_readyEvent->Wait(kStartWaitMs);

  if (indirectCall != 0) {
    // Clears any signal the wait thread set after the first wait had already ended, so the next
    // wait is for the indirect thread alone.
    m_readyEvent->Reset();
    std::unique_ptr<zq::platform::Thread> indirectThread;
    try {
      indirectThread = std::make_unique<zq::platform::Thread>();
    } catch (const std::bad_alloc&) {
      return VREL_NO_RESOURCES;
    }
    if (!indirectThread->Start([this] { return PreIndirectCall(this); }, true, ThreadPriority::Normal,
                               "VrelIndirectCall")) {
      return VREL_NO_RESOURCES;
    }
    // The indirect thread always starts at Normal, which PriorityFromNumber maps from 0; the
    // priority argument is used only for the wait thread.
    m_indirectPriority.store(0);
    {
      zq::platform::MutexLock lock(m_postMutex);
      m_indirectQueueOpen = true;
      m_indirectThreadId.store(indirectThread->Id());
    }
    m_indirectThread = std::move(indirectThread);
    m_indirectThread->Resume();
    m_readyEvent->Wait(kStartWaitMs);
  }

  // A nonzero interval takes one reference on the process-wide log. Join's result becomes the
  // result, even though the threads above are already running.
  if (logIntervalMs != 0) return zq::board::VrelLog::Instance().Join(logIntervalMs);
  return VREL_OK;
}

// The log reference is given back first, then the indirect thread and the wait thread are stopped.
// The ready event is destroyed only after both stops, since each thread procedure sets it.
tagVRELRESULT CVrelCore::ExitVrelCore() {
  NoLog();
  NoIndirectCall();
  NoWaitEvents();
  m_readyEvent.reset();
  return VREL_OK;
}

uint32_t CVrelCore::PreWaitEvents(CVrelCore* self) {
  zq::platform::EnsureMessageQueue();
  self->m_readyEvent->Set();
  const int result = self->WaitEvents();
  // After the loop ends, the queue is closed and drained, so blocks carried by messages that were
  // never handled are still freed.
  self->CloseQueue(false);
  return static_cast<uint32_t>(result);
}

uint32_t CVrelCore::PreIndirectCall(CVrelCore* self) {
  zq::platform::EnsureMessageQueue();
  self->m_readyEvent->Set();
  const int result = self->IndirectCall();
  self->CloseQueue(true);
  return static_cast<uint32_t>(result);
}

// The loop ends on m_stop, on a failed GetMessage or on VRELMSG_STOP. It skips message 0, passes
// every other message to HookCallback, and always returns 1.
int CVrelCore::WaitEvents() {
  zq::platform::ThreadMessage message;
  while (m_stop.load() == 0) {
    if (!zq::platform::GetMessage(message)) break;
    if (message.message == VRELMSG_STOP) break;
    if (message.message == 0) continue;
    HookCallback(static_cast<tagVREL_MESSAGE>(message.message), message.wParam, message.lParam);
  }
  return 1;
}

int CVrelCore::IndirectCall() {
  zq::platform::ThreadMessage message;
  while (!IsIndirectCallStopping()) {
    if (!zq::platform::GetMessage(message)) break;
    if (message.message == VRELMSG_STOP) break;
    // Only messages whose lParam is the address of m_indirect are delivered. The record is one
    // shared slot copied at delivery time, so it holds whatever the last ThrowEventIndirectly
    // stored.
    if (message.message == 0 || !IsOwnIndirectCallRecord(message.lParam)) continue;
    const tagVREL_INDIRECT_CALL record = GetIndirectCallRecord();
    if (record.window != nullptr) {
      // Delivery goes to a window first, then to a thread id, then to CallbackFunc. A
      // VRELMSG_LOG_LINE sent to a window is renumbered as kVrelWindowTextMessage.
      const uint32_t sent = message.message == VRELMSG_LOG_LINE ? kVrelWindowTextMessage : message.message;
      record.window->SendMessage(sent, message.wParam, static_cast<intptr_t>(record.lParam));
    } else if (record.threadId != 0) {
      zq::platform::PostThreadMessage(record.threadId, message.message, message.wParam,
                                      static_cast<intptr_t>(record.lParam));
    } else {
      CallbackFunc(static_cast<tagVREL_MESSAGE>(message.message), message.wParam, record.lParam, record.p1, this);
    }
  }
  return 1;
}

void CVrelCore::DiscardMessage(bool indirectCallThread, uint32_t message, uint64_t, int64_t lParam) {
  // On the wait queue, a VRELMSG_REQUEST_CALLBACK carries a block in lParam that must be freed
  // with VrelFree. No other message owns anything.
  if (!indirectCallThread && message == VRELMSG_REQUEST_CALLBACK) VrelFree(reinterpret_cast<void*>(lParam));
}

void CVrelCore::CloseQueue(bool indirectCallThread) {
  // Closing and draining happen under the same lock that PostGuarded takes. No post can therefore
  // slip in after the drain and be left with nobody to free its block.
  zq::platform::MutexLock lock(m_postMutex);
  (indirectCallThread ? m_indirectQueueOpen : m_waitQueueOpen) = false;
  zq::platform::ThreadMessage message;
  while (zq::platform::PeekMessage(message, true)) {
    DiscardMessage(indirectCallThread, message.message, message.wParam, message.lParam);
  }
}

bool CVrelCore::PostGuarded(bool indirectCallThread, uint32_t message, uint64_t wParam, int64_t lParam) {
  zq::platform::MutexLock lock(m_postMutex);
  const bool open = indirectCallThread ? m_indirectQueueOpen : m_waitQueueOpen;
  const uint32_t threadId = indirectCallThread ? m_indirectThreadId.load() : m_waitThreadId.load();
  // A closed queue, or an id that StopThread has cleared, makes the post fail and return false.
  if (!open || threadId == 0) return false;
  return zq::platform::PostThreadMessage(threadId, message, static_cast<uintptr_t>(wParam),
                                         static_cast<intptr_t>(lParam));
}

bool CVrelCore::PostToWaitEvents(uint32_t message, uint64_t wParam, int64_t lParam) {
  return PostGuarded(false, message, wParam, lParam);
}

bool CVrelCore::PostToIndirectCall(uint32_t message, uint64_t wParam, int64_t lParam) {
  return PostGuarded(true, message, wParam, lParam);
}

bool CVrelCore::StopThread(std::unique_ptr<zq::platform::Thread>& thread, std::atomic<uint32_t>& id,
                           uint32_t timeoutMs) {
  if (!thread) return false;
  // The id is cleared under m_postMutex after the join, so every later guarded post to this thread
  // fails.
  const bool ended = thread->Join(timeoutMs);
  {
    zq::platform::MutexLock lock(m_postMutex);
    id.store(0);
  }
  // A thread that does not end in time is left to finish; the destructor waits for it.
  if (!ended) m_abandonedThreads.push_back(std::move(thread));
  // After the move the pointer is already empty. When the thread was joined in time, this destroys
  // the ended Thread.
  thread.reset();
  return ended;
}

bool CVrelCore::JoinWaitEventsThread(uint32_t timeoutMs) { return StopThread(m_waitThread, m_waitThreadId, timeoutMs); }

tagVRELRESULT CVrelCore::NoWaitEvents() {
  if (!m_waitThread) return VREL_OK;
  // m_stop makes the loop exit at its next check, and the stop message wakes a GetMessage that is
  // waiting. The previous value is put back afterwards, and InitializeVrelCore clears it anyway.
  const int32_t previous = m_stop.exchange(1);
  zq::platform::PostThreadMessage(m_waitThreadId.load(), VRELMSG_STOP, 0, 0);
  JoinWaitEventsThread(kStopWaitMs);
  m_stop.store(previous);
  return VREL_OK;
}

void CVrelCore::NoIndirectCall() {
  if (!m_indirectThread) return;
  // The stop travels the normal indirect path, so it is queued behind the records already posted.
  const int32_t previous = m_indirectStop.exchange(1);
  // Thread id 1 is never used: message 1125 ends the loop first.
  CVrelCore::ThrowEventIndirectly(1u, VRELMSG_STOP, 0, 0, nullptr);
  StopThread(m_indirectThread, m_indirectThreadId, kStopWaitMs);
  m_indirectStop.store(previous);
}

tagVRELRESULT CVrelCore::SetPriorityWaitEvents(int32_t priority) {
  // Only stores the number, and fails when there is no wait thread. Nothing shown here passes the
  // number to the running thread.
  if (!m_waitThread) return VREL_FAILED;
  m_waitPriority.store(priority);
  return VREL_OK;
}

tagVRELRESULT CVrelCore::SetPriorityIndirectCall(int32_t priority) {
  if (!m_indirectThread) return VREL_FAILED;
  m_indirectPriority.store(priority);
  return VREL_OK;
}

tagVRELRESULT CVrelCore::ThrowEventIndirectly(IVrelWindow* window, tagVREL_MESSAGE message, uint64_t wParam,
                                              int64_t lParam, void* p1) {
  {
    zq::platform::MutexLock lock(m_indirectMutex);
    // The record is written under m_indirectMutex before the post, and the post carries its
    // address. The post's result is not passed back: the call always reports VREL_OK.
    m_indirect = {lParam, 0, window, p1};
  }
  PostToIndirectCall(static_cast<uint32_t>(message), wParam, reinterpret_cast<int64_t>(&m_indirect));
  return VREL_OK;
}

tagVRELRESULT CVrelCore::ThrowEventIndirectly(uint32_t threadId, tagVREL_MESSAGE message, uint64_t wParam,
                                              int64_t lParam, void* p1) {
  {
    zq::platform::MutexLock lock(m_indirectMutex);
    m_indirect = {lParam, threadId, nullptr, p1};
  }
  PostToIndirectCall(static_cast<uint32_t>(message), wParam, reinterpret_cast<int64_t>(&m_indirect));
  return VREL_OK;
}

tagVREL_INDIRECT_CALL CVrelCore::GetIndirectCallRecord() const {
  zq::platform::MutexLock lock(m_indirectMutex);
  return m_indirect;
}

bool CVrelCore::IsOwnIndirectCallRecord(int64_t lParam) const {
  // Compares addresses only, so a message posted with any other lParam is ignored by IndirectCall.
  return lParam == reinterpret_cast<int64_t>(&m_indirect);
}
