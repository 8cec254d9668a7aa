#pragma once
// CVrelTaskCore: the driver's event engine, derived from the board framework's CVrelCore.
//   - The task thread (the framework's event-wait thread) runs task events (thread message
//     1130) through a table of handlers with next-state codes (ExecEventFunc of a derived class).
//   - The delivery thread (the framework's indirect-call thread) calls the registered callbacks
//     with reports queued by ReserveReportAbove, once indirect delivery is on
//     (SetIndirectCallCallback(1)); without it reports go through the task thread.
//   - An optional polling thread, two status words and a small message ring.
//
// Threads:
//   - SendEvent, ReserveReportAbove (now != 0), ThrowEventIndirectly, the status words, the ring,
//     the polling switches and GetCurrentState may be called from any thread;
//   - ReserveReportAbove with now = 0 is meant for handlers on the task thread (a report kept
//     pending is delivered after the running handler returns);
//   - InitializeBaseClass, ExitBaseClass, SetTaskTable and SetIndirectCallCallback belong to the
//     owner's controlling thread;
//   - ExecEventFunc, ConvertEvent and TerminateEvent run on the task thread, PollingFunc on the
//     polling thread; callbacks run on the delivery thread (or the task thread without indirect
//     delivery). No lock of the task core is held while any of them runs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/VrelCore.h"
#include "core/TaskCoreTypes.h"
#include "core/TaskMessageRing.h"
#include "core/TaskStatusWords.h"
#include "platform/Export.h"
#include "platform/ThreadSafety.h"

class CTaskPoller;

class ZQ_EXPORT CVrelTaskCore : public CVrelCore {
 public:
  CVrelTaskCore();
  // Copies the table, states, settings, status words and ring; never threads or the polling
  // thread's events.
  CVrelTaskCore(const CVrelTaskCore& other);
  CVrelTaskCore& operator=(const CVrelTaskCore& other);
  // Stops whatever still runs (owners call ExitBaseClass first).
  ~CVrelTaskCore() override;

  // --- CVrelCore operations ---
  tagVRELRESULT Reset() override;            // 0
  tagVRELRESULT SetDefaultState() override;  // 0
  uint32_t AddRef() override;                // 0
  uint32_t Release() override;               // 0
  tagVRELRESULT HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) override;
  // Zeroes all five; the first is the version word of "VrelTaskCore.dll". 0, or 1 when that fails.
  tagVRELRESULT QueryComponentVersion(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e) override;
  // parameter: a tagVREL_TASKCORE_BASE_PARAM (3 for null). Starts the threads it asks for.
  tagVRELRESULT InitializeBaseClass(void* parameter) override;
  // Stops the polling thread (up to 5000 ms) and the framework's threads.
  tagVRELRESULT ExitBaseClass() override;
  // Each call hands the delivery thread a new record: 1 (record freed) when it cannot be posted.
  tagVRELRESULT ThrowEventIndirectly(IVrelWindow* window, tagVREL_MESSAGE message, uint64_t wParam, int64_t value,
                                     void* p1) override;
  tagVRELRESULT ThrowEventIndirectly(uint32_t threadId, tagVREL_MESSAGE message, uint64_t wParam, int64_t value,
                                     void* p1) override;
  // The function is called on the delivery thread as (message, low 32 bits of wParam, value,
  // p1, p2, user).
  tagVRELRESULT ThrowEventIndirectly(VRELCALLBACK function, tagVREL_MESSAGE message, uint64_t wParam, int64_t value,
                                     void* p1, void* p2, void* user);

  // --- Task core operations ---
  // Hooks for a derived class: before the table is consulted, the handler itself, and an event
  // whose row has no handler. The base does nothing (ExecEventFunc returns 998).
  virtual void ConvertEvent(int32_t* index, int64_t* value, void* data);
  virtual tagVRELNCODE ExecEventFunc(int32_t handler, int32_t index, int64_t value, void* data);
  virtual void TerminateEvent(int32_t index, int64_t value, void* data);
  // Copies states x events rows and makes state 0 current and previous. 3 for null rows or an
  // empty size, 6 without memory.
  virtual tagVRELRESULT SetTaskTable(const tagEVENT_TABLE* rows, uint32_t states, uint32_t events);
  // Queues a report for the registered callbacks. now != 0: delivered in order behind the
  // reports queued before. now = 0: kept pending until the next table-driven event has run its
  // handler (1 when one is pending already). Id 1122 (a callback request) is refused with 3.
  virtual tagVRELRESULT ReserveReportAbove(tagVREL_MESSAGE id, uint64_t value, int64_t value2, void* p1, void* p2,
                                           int32_t now);
  // Posts a task event; 1 without a task thread or when the post fails.
  virtual tagVRELRESULT SendEvent(int32_t index, int64_t value, void* data);
  // Reads an event record (a tagTASK_EVENT) and frees it.
  virtual tagVRELRESULT GetEvent(void* record, int32_t* index, int64_t* value);
  virtual void PollingFunc();

  static tagVRELRESULT GetDefaultMTBP(tagVREL_TASKCORE_BASE_PARAM* parameter);
  // The sparse form: rows of each state listed by event index, ended by index -1. Rows whose
  // index is outside 0..events-1 are left out.
  tagVRELRESULT SetTaskTable(const tagEVENT_TABLE2* rows, uint32_t states, uint32_t events);
  tagVRELRESULT ResetTaskTable();
  tagVRELRESULT GetCurrentState(int32_t* state);
  // Reports through the delivery thread (1) or the task thread (0). 1 without a delivery thread.
  tagVRELRESULT SetIndirectCallCallback(int32_t on);

  tagVRELRESULT SetPollingInterval(uint32_t ms);
  tagVRELRESULT GetPollingInterval(uint32_t* ms);
  tagVRELRESULT StartPolling();
  tagVRELRESULT StopPolling();
  // 0 at once on the polling thread; else waits up to 10 x interval for the work to end (7).
  tagVRELRESULT WaitStopPolling();

  uint32_t GetWishStatus() { return m_status.GetWish(); }
  uint32_t SetWishStatus(uint32_t value) { return m_status.SetWish(value); }
  uint32_t ClrWishStatus() { return m_status.ClrWish(); }
  uint32_t SetBitWishStatus(uint32_t bits) { return m_status.SetBitWish(bits); }
  uint32_t ClrBitWishStatus(uint32_t bits) { return m_status.ClrBitWish(bits); }
  uint32_t ChkBitWishStatus(uint32_t bits) { return m_status.ChkBitWish(bits); }
  uint32_t GetCompleteStatus() { return m_status.GetComplete(); }
  uint32_t SetCompleteStatus(uint32_t value) { return m_status.SetComplete(value); }
  uint32_t ClrCompleteStatus() { return m_status.ClrComplete(); }
  uint32_t SetBitCompleteStatus(uint32_t bits) { return m_status.SetBitComplete(bits); }
  uint32_t ClrBitCompleteStatus(uint32_t bits) { return m_status.ClrBitComplete(bits); }
  uint32_t ChkBitCompleteStatus(uint32_t bits) { return m_status.ChkBitComplete(bits); }
  uint32_t ClrStatus() { return m_status.ClrStatus(); }
  uint32_t ChkStatus() { return m_status.ChkStatus(); }

  // How long (microseconds of real time) the task thread and the delivery thread poll their
  // queues before they sleep, once they have handled a message. A stream of frames hands each
  // frame from thread to thread within microseconds; a thread still polling takes it without a
  // wake-up (tens of microseconds on a busy machine). A thread polls only while its messages
  // have been coming within the limit: after a longer gap it sleeps at once until a short gap
  // shows a stream again. 0 (the default) sleeps at once. Any thread.
  void SetHandOffSpin(uint32_t microseconds) { m_handOffSpinUs.store(microseconds); }
  uint32_t HandOffSpin() const { return m_handOffSpinUs.load(); }

  tagVRELRESULT SetMessageQueue(int32_t message, uint64_t wParam, int64_t lParam) {
    return m_ring.Put(message, wParam, lParam);
  }
  tagVRELRESULT GetMessageQueue(int32_t* message, uint64_t* wParam, int64_t* lParam) {
    return m_ring.Get(message, wParam, lParam);
  }

 protected:
  int WaitEvents() override;
  int IndirectCall() override;
  void DiscardMessage(bool indirectCallThread, uint32_t message, uint64_t wParam, int64_t lParam) override;

 private:
  void RunTableEvent(int32_t index, int64_t value, void* data);
  // A report record: to the delivery thread with indirect delivery on, else to the callbacks now.
  void DeliverReport(tagTASK_REPORT* report);
  void DeliverPendingReport();
  tagVRELRESULT PostIndirect(tagVREL_MESSAGE message, uint64_t wParam, const tagTASK_INDIRECT_CALL& values);
  tagVRELRESULT HandOn(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam);
  void DeliverIndirect(uint32_t message, uint64_t wParam, const tagTASK_INDIRECT_CALL& record);
  void CopySettingsFrom(const CVrelTaskCore& other);
  void StopAllThreads();

  std::atomic<int32_t> m_handAll{0};
  std::atomic<int32_t> m_indirectDelivery{0};
  std::atomic<uint32_t> m_handOffSpinUs{0};

  // The report kept for after the next table-driven event.
  mutable zq::platform::Mutex m_pendingMutex;
  bool m_pending ZQ_GUARDED_BY(m_pendingMutex) = false;
  tagTASK_REPORT m_pendingReport ZQ_GUARDED_BY(m_pendingMutex){};

  // Event table and states.
  mutable zq::platform::Mutex m_tableMutex;
  std::vector<tagEVENT_TABLE> m_table ZQ_GUARDED_BY(m_tableMutex);
  uint32_t m_states ZQ_GUARDED_BY(m_tableMutex) = 0;
  uint32_t m_events ZQ_GUARDED_BY(m_tableMutex) = 0;
  int32_t m_currentState ZQ_GUARDED_BY(m_tableMutex) = 0;
  int32_t m_previousState ZQ_GUARDED_BY(m_tableMutex) = 0;

  // Serialises the posts of task events.
  std::recursive_mutex m_eventSection;

  std::unique_ptr<CTaskPoller> m_poller;
  CTaskStatusWords m_status;
  CTaskMessageRing m_ring;
};
