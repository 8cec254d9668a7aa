// CVrelTaskCore: construction, start and stop, the event table and the task thread's events.
#include "core/VrelTaskCore.h"

#include <new>

#include "TaskPoller.h"
#include "board/VrelMemory.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace {
// How long the poller's thread is joined before Stop waits for it with no limit.
constexpr uint32_t kPollingStopWaitMs = 5000;
}  // namespace

// The poller's work calls PollingFunc through this object. Its thread is only started by
// InitializeBaseClass when pollingThread is nonzero.
CVrelTaskCore::CVrelTaskCore() : m_poller(std::make_unique<CTaskPoller>([this] { PollingFunc(); })) {}

// The copy gets its own poller, with no thread running. Only the settings are copied.
CVrelTaskCore::CVrelTaskCore(const CVrelTaskCore& other)
    : CVrelCore(other), m_poller(std::make_unique<CTaskPoller>([this] { PollingFunc(); })) {
  CopySettingsFrom(other);
}

CVrelTaskCore& CVrelTaskCore::operator=(const CVrelTaskCore& other) {
  if (this != &other) {
    CVrelCore::operator=(other);
    CopySettingsFrom(other);
  }
  return *this;
}

// The table and states are read under the other's mutex and swapped in under this one, so the two
// table mutexes are never held together.
void CVrelTaskCore::CopySettingsFrom(const CVrelTaskCore& other) {
  std::vector<tagEVENT_TABLE> table;
  uint32_t states, events;
  int32_t current, previous;
  {
    zq::platform::MutexLock lock(other.m_tableMutex);
    table = other.m_table;
    states = other.m_states;
    events = other.m_events;
    current = other.m_currentState;
    previous = other.m_previousState;
  }
  {
    zq::platform::MutexLock lock(m_tableMutex);
    m_table.swap(table);
    m_states = states;
    m_events = events;
    m_currentState = current;
    m_previousState = previous;
  }
  m_handAll.store(other.m_handAll.load());
  m_handOffSpinUs.store(other.m_handOffSpinUs.load());
  m_indirectDelivery.store(other.m_indirectDelivery.load());
  {
    zq::platform::MutexPairLock lock(m_pendingMutex, other.m_pendingMutex);
    m_pending = other.m_pending;
    m_pendingReport = other.m_pendingReport;
  }
  // Only the interval is taken from the other poller, not its polling flag or its thread.
  m_poller->SetInterval(other.m_poller->Interval());
  m_status = other.m_status;
  m_ring = other.m_ring;
}

CVrelTaskCore::~CVrelTaskCore() { StopAllThreads(); }

void CVrelTaskCore::StopAllThreads() {
  // The poller's thread is ended before the core's threads.
  m_poller->Stop(kPollingStopWaitMs);
  ExitVrelCore();
}

// --- Plain operations ---

tagVRELRESULT CVrelTaskCore::Reset() { return VREL_OK; }
tagVRELRESULT CVrelTaskCore::SetDefaultState() { return VREL_OK; }
// No count is kept; the object's lifetime belongs to its owner.
uint32_t CVrelTaskCore::AddRef() { return 0; }
uint32_t CVrelTaskCore::Release() { return 0; }
void CVrelTaskCore::ConvertEvent(int32_t*, int64_t*, void*) {}
// The default result is neither a numbered result nor VRELN_PREVIOUS_STATE, so RunTableEvent keeps
// the current state.
tagVRELNCODE CVrelTaskCore::ExecEventFunc(int32_t, int32_t, int64_t, void*) { return VRELN_KEEP_STATE; }
void CVrelTaskCore::TerminateEvent(int32_t, int64_t, void*) {}
void CVrelTaskCore::PollingFunc() {}

tagVRELRESULT CVrelTaskCore::QueryComponentVersion(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e) {
  // Every output is zeroed first, so callers see 0 on each failure path. Only a is then filled,
  // from the file version.
  for (uint64_t* out : {a, b, c, d, e}) {
    if (out != nullptr) *out = 0;
  }
  if (a == nullptr) return VREL_INVALID_ARG;
  return QueryFileVersion("VrelTaskCore.dll", a) == VREL_OK ? VREL_OK : VREL_FAILED;
}

tagVRELRESULT CVrelTaskCore::GetDefaultMTBP(tagVREL_TASKCORE_BASE_PARAM* parameter) {
  if (parameter == nullptr) return VREL_INVALID_ARG;
  *parameter = {1, 0, 0, 0, 0, 0};
  return VREL_OK;
}

// --- Start and stop ---

tagVRELRESULT CVrelTaskCore::InitializeBaseClass(void* parameter) {
  const auto* start = static_cast<const tagVREL_TASKCORE_BASE_PARAM*>(parameter);
  if (start == nullptr) return VREL_INVALID_ARG;
  // Hand-all is set before the core starts, so the task thread's first message is already routed
  // by it.
  m_handAll.store(start->handAllMessages);
  const tagVRELRESULT result =
      InitializeVrelCore(start->indirectCallThread, start->priorityBoost, start->waitThreadPriority,
                         static_cast<uint32_t>(start->logInterval), this);
  if (result != VREL_OK) return result;
  SetPriorityWaitEvents(start->waitThreadPriority);
  // With pollingThread 0 no thread exists, and StartPolling then only sets the flag.
  if (start->pollingThread != 0 && !m_poller->Start()) return VREL_NO_RESOURCES;
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::ExitBaseClass() {
  m_poller->Stop(kPollingStopWaitMs);
  return ExitVrelCore();
}

// --- Event table ---

tagVRELRESULT CVrelTaskCore::SetTaskTable(const tagEVENT_TABLE* rows, uint32_t states, uint32_t events) {
  // rows holds states * events entries grouped by state: state s, event e sits at s * events + e.
  // With 3 states and 4 events there are 12 entries, and state 2, event 1 is entry 9.
  if (rows == nullptr || states == 0 || events == 0) return VREL_INVALID_ARG;
  std::vector<tagEVENT_TABLE> table;
  try {
    // The copy is made before locking, so the lock covers only the swap. A failed allocation
    // leaves the old table in place.
    table.assign(rows, rows + static_cast<size_t>(states) * events);
  } catch (const std::exception&) {
    return VREL_NO_RESOURCES;
  }
  zq::platform::MutexLock lock(m_tableMutex);
  m_table.swap(table);
  m_states = states;
  m_events = events;
  // A new table always restarts in state 0, with previous state 0.
  m_currentState = 0;
  m_previousState = 0;
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::SetTaskTable(const tagEVENT_TABLE2* rows, uint32_t states, uint32_t events) {
  if (rows == nullptr || states == 0 || events == 0) return VREL_INVALID_ARG;
  std::vector<tagEVENT_TABLE> dense;
  try {
    dense.assign(static_cast<size_t>(states) * events, tagEVENT_TABLE{0, 0, 0, 0});
  } catch (const std::exception&) {
    return VREL_NO_RESOURCES;
  }
  for (uint32_t state = 0; state < states; ++state) {
    const tagEVENT_TABLE2* stateRows = rows + static_cast<size_t>(state) * events;
    // Each state's list ends at an index of -1 or after events rows. Events no row names keep
    // handler 0, which sends them to TerminateEvent.
    for (uint32_t i = 0; i < events && stateRows[i].index != -1; ++i) {
      const tagEVENT_TABLE2& row = stateRows[i];
      // For example, with 4 events an index of 4 or -2 is skipped.
      if (row.index < 0 || static_cast<uint32_t>(row.index) >= events) continue;  // names no event
      dense[static_cast<size_t>(state) * events + row.index] = {row.handler, row.next0, row.next1, row.next2};
    }
  }
  // The qualified call uses this class's dense form even when a derived class overrides
  // SetTaskTable.
  return CVrelTaskCore::SetTaskTable(dense.data(), states, events);
}

tagVRELRESULT CVrelTaskCore::ResetTaskTable() {
  zq::platform::MutexLock lock(m_tableMutex);
  // The current and previous states are kept. With an empty table every event goes to
  // ExecEventFunc with handler 0 and no state change.
  m_table.clear();
  m_states = 0;
  m_events = 0;
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::GetCurrentState(int32_t* state) {
  if (state == nullptr) return VREL_INVALID_ARG;
  zq::platform::MutexLock lock(m_tableMutex);
  *state = m_currentState;
  return VREL_OK;
}

// --- Events on the task thread ---

tagVRELRESULT CVrelTaskCore::SendEvent(int32_t index, int64_t value, void* data) {
  // Fails while the task thread is not running.
  if (WaitEventsThreadId() == 0) return VREL_FAILED;
  std::lock_guard lock(m_eventSection);
  auto* event = static_cast<tagTASK_EVENT*>(VrelAllocate(sizeof(tagTASK_EVENT)));
  if (event == nullptr) return VREL_NO_RESOURCES;
  *event = {index, value, data};
  // wParam 0 marks a task event. If the post fails, the record is freed here, but data stays the
  // caller's.
  if (!PostToWaitEvents(kTaskEventMessage, 0, reinterpret_cast<int64_t>(event))) {
    VrelFree(event);
    return VREL_FAILED;
  }
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::GetEvent(void* record, int32_t* index, int64_t* value) {
  if (record == nullptr) return VREL_INVALID_ARG;
  const auto* event = static_cast<const tagTASK_EVENT*>(record);
  if (index != nullptr) *index = event->index;
  if (value != nullptr) *value = event->value;
  // The record is freed here, so callers must read event->data before calling, as HookCallback
  // does.
  VrelFree(record);
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) {
  // With hand-all on, nothing runs the table; every message goes to the delivery thread.
  if (m_handAll.load() != 0) return HandOn(message, wParam, lParam);
  if (static_cast<uint32_t>(message) != kTaskEventMessage) return CVrelCore::HookCallback(message, wParam, lParam);
  int32_t index = 0;
  int64_t value = 0;
  auto* event = reinterpret_cast<tagTASK_EVENT*>(lParam);
  if (event == nullptr) return VREL_INVALID_ARG;
  void* data = event->data;
  GetEvent(event, &index, &value);
  // A report event carries the report as its data, and DeliverReport takes ownership of it.
  if (index == kTaskReportIndex) {
    DeliverReport(static_cast<tagTASK_REPORT*>(data));
    return VREL_OK;
  }
  // ConvertEvent may rewrite index and value before the table is looked up.
  ConvertEvent(&index, &value, data);
  RunTableEvent(index, value, data);
  return VREL_OK;
}

void CVrelTaskCore::RunTableEvent(int32_t index, int64_t value, void* data) {
  tagEVENT_TABLE row{0, 0, 0, 0};
  {
    zq::platform::MutexLock lock(m_tableMutex);
    if (m_table.empty()) {
      row.handler = -1;
    } else if (index >= 0 && static_cast<uint32_t>(index) < m_events) {
      // With 4 events, state 2 and index 1 read entry 9. An index outside the events keeps the
      // zero row, so it reaches TerminateEvent.
      row = m_table[static_cast<size_t>(m_currentState) * m_events + index];
    }
    // An index the table does not know has no handler.
  }
  if (row.handler == -1) {
    ExecEventFunc(0, index, value, data);
    return;
  }
  if (row.handler == 0) {
    TerminateEvent(index, value, data);  // the state stays, a pending report stays pending
    return;
  }
  // The handler runs without the table mutex, so it can call GetCurrentState, which takes that
  // mutex.
  const tagVRELNCODE result = ExecEventFunc(row.handler, index, value, data);
  {
    zq::platform::MutexLock lock(m_tableMutex);
    const int32_t current = m_currentState;
    int32_t next = current;
    if (result >= VRELN_RESULT_0 && result <= VRELN_RESULT_2) {
      // Example: result VRELN_RESULT_1 with next1 = 3 and 4 states moves to state 3 and records
      // the old state as previous. kTaskStateKeep and kTaskStatePrevious pick the current and
      // previous state instead.
      const int32_t named = result == VRELN_RESULT_0 ? row.next0 : result == VRELN_RESULT_1 ? row.next1 : row.next2;
      next = named == kTaskStateKeep ? current : named == kTaskStatePrevious ? m_previousState : named;
    } else if (result == VRELN_PREVIOUS_STATE) {
      next = m_previousState;
    }
    // A row that names no state of the table keeps the current one.
    if (next < 0 || static_cast<uint32_t>(next) >= m_states) next = current;
    // Previous changes only on a real move, so a row that keeps the state does not overwrite it.
    if (next != current) m_previousState = current;
    m_currentState = next;
  }
  // A report reserved by the handler goes out only after the state is updated, and only on this
  // path; handlers -1 and 0 return earlier.
  DeliverPendingReport();
}

// --- Reports ---

tagVRELRESULT CVrelTaskCore::ReserveReportAbove(tagVREL_MESSAGE id, uint64_t value, int64_t value2, void* p1, void* p2,
                                                int32_t now) {
  // Reports reach the callbacks as messages; 1122 would be read as a callback request.
  if (id == VRELMSG_REQUEST_CALLBACK) return VREL_INVALID_ARG;
  // Only one report can be pending: a second reservation returns VREL_FAILED until
  // DeliverPendingReport clears it. The values are stored inline, with no allocation.
  if (now == 0) {
    zq::platform::MutexLock lock(m_pendingMutex);
    if (m_pending) return VREL_FAILED;
    m_pending = true;
    m_pendingReport = {id, value, value2, p1, p2};
    return VREL_OK;
  }
  auto* report = static_cast<tagTASK_REPORT*>(VrelAllocate(sizeof(tagTASK_REPORT)));
  if (report == nullptr) return VREL_NO_RESOURCES;
  *report = {id, value, value2, p1, p2};
  // With indirect delivery on, the report is posted straight to the delivery thread. Otherwise it
  // travels to the task thread as an event and reaches the callback there through HookCallback.
  if (m_indirectDelivery.load() != 0) {
    if (!PostToIndirectCall(kTaskEventMessage, kTaskReportWParam, reinterpret_cast<int64_t>(report))) {
      VrelFree(report);
      return VREL_FAILED;
    }
    return VREL_OK;
  }
  const tagVRELRESULT result = SendEvent(kTaskReportIndex, 0, report);
  // SendEvent frees only its own event record, so a report it failed to send is freed here.
  if (result != VREL_OK) VrelFree(report);
  return result;
}

void CVrelTaskCore::DeliverReport(tagTASK_REPORT* report) {
  if (report == nullptr) return;
  if (m_indirectDelivery.load() != 0) {
    // A report that cannot be posted is lost.
    if (!PostToIndirectCall(kTaskEventMessage, kTaskReportWParam, reinterpret_cast<int64_t>(report))) {
      VrelFree(report);
    }
    return;
  }
  // The callback gets copies, so the record is freed before it runs.
  const tagTASK_REPORT values = *report;
  VrelFree(report);
  CallbackFunc(static_cast<tagVREL_MESSAGE>(values.id), values.value, values.value2, values.p1, values.p2);
}

void CVrelTaskCore::DeliverPendingReport() {
  tagTASK_REPORT values;
  {
    zq::platform::MutexLock lock(m_pendingMutex);
    if (!m_pending) return;
    m_pending = false;
    values = m_pendingReport;
  }
  // Without indirect delivery, the callback runs on the calling thread, which is the task thread
  // when called from RunTableEvent.
  if (m_indirectDelivery.load() == 0) {
    CallbackFunc(static_cast<tagVREL_MESSAGE>(values.id), values.value, values.value2, values.p1, values.p2);
    return;
  }
  auto* report = static_cast<tagTASK_REPORT*>(VrelAllocate(sizeof(tagTASK_REPORT)));
  if (report == nullptr) return;  // lost without a report, as a failed post
  *report = values;
  DeliverReport(report);
}

tagVRELRESULT CVrelTaskCore::SetIndirectCallCallback(int32_t on) {
  // Fails when the core was started without a delivery thread.
  if (IndirectCallThreadId() == 0) return VREL_FAILED;
  m_indirectDelivery.store(on);
  return VREL_OK;
}

// --- Polling ---

tagVRELRESULT CVrelTaskCore::SetPollingInterval(uint32_t ms) {
  m_poller->SetInterval(ms);
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::GetPollingInterval(uint32_t* ms) {
  if (ms == nullptr) return VREL_INVALID_ARG;
  *ms = m_poller->Interval();
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::StartPolling() {
  // This only sets the flag and wakes a resting thread; with no poller thread nothing runs.
  // StopPolling likewise does not wait, while WaitStopPolling does.
  m_poller->SetPolling(true);
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::StopPolling() {
  m_poller->SetPolling(false);
  return VREL_OK;
}

tagVRELRESULT CVrelTaskCore::WaitStopPolling() {
  // The poller's own thread returns at once, because from inside the work it would never see the
  // idle event set.
  if (!m_poller->Exists() || zq::platform::CurrentThreadId() == m_poller->ThreadId()) return VREL_OK;
  // The wait is ten intervals, for example 1000 ms for a 100 ms interval. It is clamped below
  // kInfinite so a long interval cannot turn into an unbounded wait.
  const uint64_t bound = 10ull * m_poller->Interval();
  const uint32_t waitMs = bound >= zq::platform::kInfinite ? zq::platform::kInfinite - 1 : static_cast<uint32_t>(bound);
  return m_poller->WaitIdle(waitMs) ? VREL_OK : VREL_TIMEOUT;
}
