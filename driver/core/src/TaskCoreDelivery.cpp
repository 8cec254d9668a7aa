// CVrelTaskCore's delivery thread (reports, indirect events and messages handed on by the task
// thread) and the receiving loops of both its threads.
#include <atomic>
#include <chrono>

#include "board/VrelMemory.h"
#include "core/VrelTaskCore.h"
#include "platform/MessageQueue.h"

namespace {

bool IsReport(uint32_t message, uint64_t wParam) {
  return message == kTaskEventMessage && static_cast<uint32_t>(wParam) == kTaskReportWParam;
}

}  // namespace

tagVRELRESULT CVrelTaskCore::PostIndirect(tagVREL_MESSAGE message, uint64_t wParam,
                                          const tagTASK_INDIRECT_CALL& values) {
  auto* record = static_cast<tagTASK_INDIRECT_CALL*>(VrelAllocate(sizeof(tagTASK_INDIRECT_CALL)));
  if (record == nullptr) return VREL_NO_RESOURCES;
  *record = values;
  if (!PostToIndirectCall(static_cast<uint32_t>(message), wParam, reinterpret_cast<int64_t>(record))) {
    VrelFree(record);
    return VREL_FAILED;
  }
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::ThrowEventIndirectly(IVrelWindow* window, tagVREL_MESSAGE message, uint64_t wParam,
                                                  int64_t value, void* p1) {
  return PostIndirect(message, wParam, {value, 0, window, p1, nullptr, nullptr, nullptr});
}

tagVRELRESULT CVrelTaskCore::ThrowEventIndirectly(uint32_t threadId, tagVREL_MESSAGE message, uint64_t wParam,
                                                  int64_t value, void* p1) {
  return PostIndirect(message, wParam, {value, threadId, nullptr, p1, nullptr, nullptr, nullptr});
}

tagVRELRESULT CVrelTaskCore::ThrowEventIndirectly(VRELCALLBACK function, tagVREL_MESSAGE message, uint64_t wParam,
                                                  int64_t value, void* p1, void* p2, void* user) {
  return PostIndirect(message, wParam, {value, 0, nullptr, p1, p2, function, user});
}

// With the hand-all flag every message of the task thread goes to the delivery thread, which
// hands it to the callbacks there. A task event is unpacked first: its report is delivered as a
// report, any other event arrives as (1130, index, value) with its data as p1.
tagVRELRESULT CVrelTaskCore::HandOn(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) {
  if (static_cast<uint32_t>(message) != kTaskEventMessage) {
    return PostIndirect(message, wParam, {lParam, 0, nullptr, nullptr, nullptr, nullptr, nullptr});
  }
  auto* event = reinterpret_cast<tagTASK_EVENT*>(lParam);
  if (event == nullptr) return VREL_INVALID_ARG;
  void* data = event->data;
  int32_t index = 0;
  int64_t value = 0;
  GetEvent(event, &index, &value);
  if (index == kTaskReportIndex) {
    auto* report = static_cast<tagTASK_REPORT*>(data);
    if (report != nullptr &&
        !PostToIndirectCall(kTaskEventMessage, kTaskReportWParam, reinterpret_cast<int64_t>(report))) {
      VrelFree(report);
    }
    return VREL_OK;
  }
  return PostIndirect(message, static_cast<uint32_t>(index), {value, 0, nullptr, data, nullptr, nullptr, nullptr});
}

void CVrelTaskCore::DeliverIndirect(uint32_t message, uint64_t wParam, const tagTASK_INDIRECT_CALL& record) {
  const auto low = static_cast<uint64_t>(static_cast<uint32_t>(wParam));
  if (record.window != nullptr) {
    const uint32_t sent = message == VRELMSG_LOG_LINE ? kVrelWindowTextMessage : message;
    record.window->SendMessage(sent, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(record.value));
  } else if (record.threadId != 0) {
    zq::platform::PostThreadMessage(record.threadId, message, static_cast<uintptr_t>(wParam),
                                    static_cast<intptr_t>(record.value));
  } else if (record.function != nullptr) {
    record.function(static_cast<tagVREL_MESSAGE>(message), low, record.value, record.p1, record.p2, record.user);
  } else {
    CallbackFunc(static_cast<tagVREL_MESSAGE>(message), low, record.value, record.p1, record.p2);
  }
}

namespace {

// The poll of one of the task core's threads before it sleeps: the set limit while messages
// follow each other within it, none after a longer gap (a thread that would only have polled in
// vain sleeps at once until a short gap shows a stream again). Owned by the thread it serves.
class HandOffPoll {
 public:
  explicit HandOffPoll(const std::atomic<uint32_t>& limitUs) : m_limitUs(limitUs) {}

  bool Get(zq::platform::ThreadMessage& message) {
    const uint32_t limit = m_limitUs.load(std::memory_order_relaxed);
    const auto start = std::chrono::steady_clock::now();
    const bool got = zq::platform::GetMessageSpinning(message, m_streaming ? limit : 0);
    m_streaming = limit != 0 && std::chrono::steady_clock::now() - start <= std::chrono::microseconds(limit);
    return got;
  }

 private:
  const std::atomic<uint32_t>& m_limitUs;
  bool m_streaming = true;
};

}  // namespace

// The task thread: the framework's loop, polling its queue a little before each sleep.
int CVrelTaskCore::WaitEvents() {
  zq::platform::ThreadMessage message;
  HandOffPoll poll(m_handOffSpinUs);
  while (GetStopFlag() == 0) {
    if (!poll.Get(message)) break;
    if (message.message == VRELMSG_STOP) break;
    if (message.message == 0) continue;
    HookCallback(static_cast<tagVREL_MESSAGE>(message.message), message.wParam, message.lParam);
  }
  return 1;
}

int CVrelTaskCore::IndirectCall() {
  zq::platform::ThreadMessage message;
  HandOffPoll poll(m_handOffSpinUs);
  while (!IsIndirectCallStopping()) {
    if (!poll.Get(message)) break;
    if (message.message == VRELMSG_STOP) {
      DiscardMessage(true, message.message, message.wParam, message.lParam);
      break;
    }
    if (IsReport(message.message, message.wParam)) {
      auto* report = reinterpret_cast<tagTASK_REPORT*>(message.lParam);
      if (report == nullptr) continue;
      const tagTASK_REPORT values = *report;
      VrelFree(report);
      CallbackFunc(static_cast<tagVREL_MESSAGE>(values.id), values.value, values.value2, values.p1, values.p2);
      continue;
    }
    if (message.message == 0) {
      DiscardMessage(true, message.message, message.wParam, message.lParam);
      continue;
    }
    if (IsOwnIndirectCallRecord(message.lParam)) {
      // The object's own default-target block: delivered, never freed.
      const tagVREL_INDIRECT_CALL own = GetIndirectCallRecord();
      DeliverIndirect(message.message, message.wParam,
                      {own.lParam, own.threadId, own.window, own.p1, this, nullptr, nullptr});
      continue;
    }
    auto* record = reinterpret_cast<tagTASK_INDIRECT_CALL*>(message.lParam);
    if (record == nullptr) continue;
    const tagTASK_INDIRECT_CALL values = *record;
    VrelFree(record);
    DeliverIndirect(message.message, message.wParam, values);
  }
  return 1;
}

void CVrelTaskCore::DiscardMessage(bool indirectCallThread, uint32_t message, uint64_t wParam, int64_t lParam) {
  void* carried = reinterpret_cast<void*>(lParam);
  if (!indirectCallThread) {
    if (message != kTaskEventMessage) {
      CVrelCore::DiscardMessage(indirectCallThread, message, wParam, lParam);
      return;
    }
    auto* event = static_cast<tagTASK_EVENT*>(carried);
    if (event != nullptr && event->index == kTaskReportIndex) VrelFree(event->data);
    VrelFree(event);
    return;
  }
  // On the delivery thread every message carries a report or a record, unless it is the
  // object's own block.
  if (IsOwnIndirectCallRecord(lParam)) return;
  VrelFree(carried);
}
