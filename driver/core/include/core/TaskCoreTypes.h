#pragma once
// Records and numbers of the task core: its start parameters, event tables, the records that
// travel with task events and reports, and the thread-message numbers it uses (kept here only).
#include <cstddef>
#include <cstdint>

#include "board/VrelTypes.h"
#include "board/VrelWindow.h"

// Result of an event handler: 0, 1 and 2 select the row's next state, 999 the previous state,
// anything else (998 by convention) keeps the current state.
enum tagVRELNCODE : int32_t {
  VRELN_RESULT_0 = 0,
  VRELN_RESULT_1 = 1,
  VRELN_RESULT_2 = 2,
  VRELN_KEEP_STATE = 998,
  VRELN_PREVIOUS_STATE = 999,
};

// Next-state values of a table row with a special meaning.
constexpr int32_t kTaskStateKeep = 998;
constexpr int32_t kTaskStatePrevious = 999;

// Start parameters of a task core.
struct tagVREL_TASKCORE_BASE_PARAM {
  int32_t priorityBoost;       // 0 switches off the dynamic priority boost of the task thread
  int32_t waitThreadPriority;  // priority of the task thread
  int32_t indirectCallThread;  // nonzero: start the indirect-call (delivery) thread
  int32_t pollingThread;       // nonzero: start the polling thread
  int32_t handAllMessages;     // nonzero: every task-thread message goes on to the delivery thread
  int32_t logInterval;         // ms; 0 keeps out of the process-wide log
};
static_assert(sizeof(tagVREL_TASKCORE_BASE_PARAM) == 24);

// One row of an event table: the handler to run (0: none) and the next state after result 0,
// 1 and 2 (kTaskStateKeep / kTaskStatePrevious allowed).
struct tagEVENT_TABLE {
  int32_t handler;
  int32_t next0;
  int32_t next1;
  int32_t next2;
};
static_assert(sizeof(tagEVENT_TABLE) == 16);

// A sparse row: its event index (-1 ends the rows of a state), then a tagEVENT_TABLE row.
struct tagEVENT_TABLE2 {
  int32_t index;
  int32_t handler;
  int32_t next0;
  int32_t next1;
  int32_t next2;
};
static_assert(sizeof(tagEVENT_TABLE2) == 20);

// Posted with a task event; made by the sender, freed by the task thread.
struct tagTASK_EVENT {
  int32_t index;
  int64_t value;
  void* data;
};
static_assert(sizeof(tagTASK_EVENT) == 24);

// A report for the registered callbacks (40 bytes); freed after delivery.
struct tagTASK_REPORT {
  int32_t id;
  uint64_t value;
  int64_t value2;
  void* p1;
  void* p2;
};
static_assert(sizeof(tagTASK_REPORT) == 40);
static_assert(offsetof(tagTASK_REPORT, value) == 8 && offsetof(tagTASK_REPORT, value2) == 16 &&
              offsetof(tagTASK_REPORT, p1) == 24 && offsetof(tagTASK_REPORT, p2) == 32);

// An indirect event for the delivery thread, to a window, a thread, a function or the callbacks.
struct tagTASK_INDIRECT_CALL {
  int64_t value;
  uint32_t threadId;
  IVrelWindow* window;
  void* p1;
  void* p2;
  VRELCALLBACK function;
  void* user;
};

// The thread message of task events and of reports on their way to the delivery thread.
constexpr uint32_t kTaskEventMessage = 1130;
// The event index that carries a report; on the delivery thread it arrives as this wParam.
constexpr int32_t kTaskReportIndex = -999999999;
constexpr uint32_t kTaskReportWParam = static_cast<uint32_t>(kTaskReportIndex);  // 0xC4653601
static_assert(kTaskReportWParam == 0xC4653601u);
