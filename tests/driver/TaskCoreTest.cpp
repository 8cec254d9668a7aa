// The task core: the event table and its states, report delivery on the delivery thread or the
// task thread, indirect events, polling, status words and the message ring.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TaskCoreTestSupport.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/VersionRecord.h"
#include "testsupport/TempDir.h"

namespace zq::driver::test {
namespace {

using zq::platform::kInfinite;

// Each test gets a fresh Journal and a TestTaskCore built on it. TearDown ends the core even when
// an assertion returned early. A test that already called ExitBaseClass gets a second call.
class TaskCoreTest : public ::testing::Test {
 protected:
  void TearDown() override { core.ExitBaseClass(); }

  // Sets the core up as the camera does.
  void StartAsCamera() {
    tagVREL_TASKCORE_BASE_PARAM start = CameraStart();
    const std::vector<tagEVENT_TABLE> table = CameraTable();
    // The camera table has one state and 16 events, and it is set before InitializeBaseClass.
    // SetIndirectCallCallback comes after it, because before initialisation that call returns
    // VREL_FAILED, as DefaultStartParametersAndBadArguments shows.
    ASSERT_EQ(VREL_OK, core.SetTaskTable(table.data(), 1, 16));
    ASSERT_EQ(VREL_OK, core.InitializeBaseClass(&start));
    ASSERT_EQ(VREL_OK, core.SetIndirectCallCallback(1));
    ASSERT_EQ(VREL_OK, core.SetLoggingLevel(VREL_LOGGING_OFF));
    // The journal is passed as the callback's user data, which later tests check as
    // Entry::userData on every report.
    ASSERT_EQ(VREL_OK, core.RegisterCallback(&ReportCallback, &journal));
  }
  // Uses the default start parameters, so there is no delivery thread and no task table. Reports
  // are then delivered by the wait-events thread, and every event runs handler 0.
  void StartWithoutDeliveryThread() {
    tagVREL_TASKCORE_BASE_PARAM start{};
    ASSERT_EQ(VREL_OK, CVrelTaskCore::GetDefaultMTBP(&start));
    ASSERT_EQ(VREL_OK, core.InitializeBaseClass(&start));
    ASSERT_EQ(VREL_OK, core.RegisterCallback(&ReportCallback, &journal));
  }

  // The journal is declared before the core, so it is built first and destroyed last; the core
  // holds it from construction on.
  Journal journal;
  TestTaskCore core{journal};
};

TEST_F(TaskCoreTest, DefaultStartParametersAndBadArguments) {
  // Every field starts at 9, so the checks below prove that GetDefaultMTBP writes all six fields:
  // 1 for priorityBoost and 0 for the other five.
  tagVREL_TASKCORE_BASE_PARAM start{9, 9, 9, 9, 9, 9};
  EXPECT_EQ(VREL_OK, CVrelTaskCore::GetDefaultMTBP(&start));
  EXPECT_EQ(1, start.priorityBoost);
  EXPECT_EQ(0, start.waitThreadPriority + start.indirectCallThread + start.pollingThread + start.handAllMessages +
                   start.logInterval);
  EXPECT_EQ(VREL_INVALID_ARG, CVrelTaskCore::GetDefaultMTBP(nullptr));
  EXPECT_EQ(VREL_INVALID_ARG, core.InitializeBaseClass(nullptr));

  const tagEVENT_TABLE row{1, 0, 0, 0};
  EXPECT_EQ(VREL_INVALID_ARG, core.SetTaskTable(static_cast<const tagEVENT_TABLE*>(nullptr), 1, 1));
  EXPECT_EQ(VREL_INVALID_ARG, core.SetTaskTable(&row, 0, 1));
  EXPECT_EQ(VREL_INVALID_ARG, core.SetTaskTable(&row, 1, 0));
  EXPECT_EQ(VREL_INVALID_ARG, core.GetCurrentState(nullptr));
  EXPECT_EQ(VREL_INVALID_ARG, core.GetEvent(nullptr, nullptr, nullptr));
  uint32_t interval = 0;
  EXPECT_EQ(VREL_OK, core.GetPollingInterval(&interval));
  // The polling interval is 100 by default, and it can be read before the core is initialised.
  EXPECT_EQ(100u, interval);
  EXPECT_EQ(VREL_INVALID_ARG, core.GetPollingInterval(nullptr));

  // Nothing runs yet.
  EXPECT_EQ(VREL_FAILED, core.SendEvent(0, 0, nullptr));
  EXPECT_EQ(VREL_FAILED, core.SetIndirectCallCallback(1));
  EXPECT_EQ(VREL_FAILED, core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(1), 0, 0, nullptr, nullptr, 1));
  // A report id that the callbacks would take for a callback request is refused.
  EXPECT_EQ(VREL_INVALID_ARG, core.ReserveReportAbove(VRELMSG_REQUEST_CALLBACK, 0, 0, nullptr, nullptr, 0));
  EXPECT_EQ(VREL_INVALID_ARG, core.ReserveReportAbove(VRELMSG_REQUEST_CALLBACK, 0, 0, nullptr, nullptr, 1));
  EXPECT_EQ(VREL_OK, core.WaitStopPolling());
  EXPECT_EQ(0u, core.AddRef() + core.Release());
  EXPECT_EQ(VREL_OK, core.Reset());
  EXPECT_EQ(VREL_OK, core.SetDefaultState());
}

TEST_F(TaskCoreTest, WithTheCamerasSetUpCallbacksNeverRunOnTheTaskThread) {
  StartAsCamera();
  // Every handler queues a report at once and one for after itself, and returns a different
  // result each time: the one-state table keeps state 0 whatever they return.
  const tagVRELNCODE results[] = {VRELN_RESULT_0,   VRELN_RESULT_1,       VRELN_RESULT_2,
                                  VRELN_KEEP_STATE, VRELN_PREVIOUS_STATE, static_cast<tagVRELNCODE>(5)};
  // Handler k + 1 gets results[k % 6], so all six results occur across the 16 handlers. Each
  // handler reserves one report to go at once (last argument 1) and one pending (last argument 0).
  for (int32_t k = 0; k < 16; ++k) {
    const tagVRELNCODE result = results[k % 6];
    core.SetHandler(k + 1, [k, result](TestTaskCore& self, int32_t, int64_t, void*) {
      EXPECT_EQ(VREL_OK, self.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(100 + k), k, -k, nullptr, &self, 1));
      EXPECT_EQ(VREL_OK, self.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(200 + k), k, -k, nullptr, &self, 0));
      return result;
    });
  }
  int data = 0;
  for (int32_t k = 0; k < 16; ++k) ASSERT_EQ(VREL_OK, core.SendEvent(k, 1000 + k, &data));
  ASSERT_EQ(VREL_OK, core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(7), 8, 9, &data, &core, 1));
  // 33 reports are expected: two from each of the 16 handlers plus the one reserved directly
  // above.
  ASSERT_TRUE(journal.WaitFor('R', 33));

  const uint32_t taskThread = core.taskThreadId.load();
  ASSERT_NE(0u, taskThread);
  // Handler entries carry the handler id in a, the event index in b, the lParam (1000 + k) in c
  // and the data pointer in p1. All of them must come from the task thread.
  for (const Entry& e : journal.Of('H')) {
    EXPECT_EQ(taskThread, e.threadId);
    EXPECT_EQ(e.a - 1, e.b) << "event k runs handler k + 1";
    EXPECT_EQ(1000 + e.b, e.c);
    EXPECT_EQ(&data, e.p1);
  }
  // Every report, whether queued at once or pending, must arrive on the indirect-call thread and
  // never on the task thread.
  for (const Entry& e : journal.Of('R')) {
    EXPECT_NE(taskThread, e.threadId);
    EXPECT_EQ(core.IndirectCallThreadId(), e.threadId);
    EXPECT_EQ(&journal, e.userData);
    EXPECT_EQ(&core, e.p2);
  }
  EXPECT_EQ(0, core.State());
}

TEST_F(TaskCoreTest, WithoutADeliveryThreadReportsGoThroughTheTaskThread) {
  StartWithoutDeliveryThread();
  EXPECT_EQ(VREL_FAILED, core.SetIndirectCallCallback(1));
  int data = 0;
  // Without a delivery thread, an at-once report waits for the task loop. SyncTask lets it run,
  // and message, wParam, lParam and both pointers come through unchanged.
  ASSERT_EQ(VREL_OK, core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(3), 4, -5, &data, &core, 1));
  core.SyncTask();
  const std::vector<Entry> reports = journal.Of('R');
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(core.WaitEventsThreadId(), reports[0].threadId);
  EXPECT_EQ(3, reports[0].a);
  EXPECT_EQ(4, reports[0].b);
  EXPECT_EQ(-5, reports[0].c);
  EXPECT_EQ(&data, reports[0].p1);
  EXPECT_EQ(&core, reports[0].p2);
  EXPECT_EQ(&journal, reports[0].userData);
}

TEST_F(TaskCoreTest, HandlerResultsAndRowEntriesChooseTheNextState) {
  // Three states; event 0 runs handler 1 (its result is scripted) with rows per state:
  //   state 0: result 0 -> 1, result 1 -> 2, result 2 -> keep (998)
  //   state 1: result 0 -> previous (999), result 1 -> 2, result 2 -> 0
  //   state 2: result 0 -> 0, result 1 -> 1, result 2 -> 7 (no such state)
  // Event 1 has no handler in any state (TerminateEvent).
  const tagEVENT_TABLE rows[] = {
      {1, 1, 2, kTaskStateKeep},
      {0, 0, 0, 0},  //
      {1, kTaskStatePrevious, 2, 0},
      {0, 0, 0, 0},  //
      {1, 0, 1, 7},
      {0, 0, 0, 0},
  };
  // A case is a sequence of scripted handler results, one event each, and the state expected after
  // the last of them.
  struct Case {
    const char* name;
    std::vector<int32_t> results;  // handler results, one event each
    int32_t state;                 // state afterwards
  };
  // Trace of "999 twice": result 0 moves 0 to 1; the first 999 returns to 0; the second returns to
  // 1. The previous state is updated by the return itself.
  const std::vector<Case> cases = {
      {"result 0 takes the row's first next state", {VRELN_RESULT_0}, 1},
      {"result 1 takes the second", {VRELN_RESULT_1}, 2},
      {"a row entry of 998 keeps the state", {VRELN_RESULT_2}, 0},
      {"a row entry of 999 returns to the previous state", {VRELN_RESULT_0, VRELN_RESULT_0}, 0},
      {"result 999 returns to the previous state", {VRELN_RESULT_1, VRELN_PREVIOUS_STATE}, 0},
      {"the previous state follows every change", {VRELN_RESULT_0, VRELN_RESULT_1, VRELN_PREVIOUS_STATE}, 1},
      {"result 998 keeps the state", {VRELN_RESULT_0, VRELN_KEEP_STATE}, 1},
      {"any other result keeps the state", {VRELN_RESULT_1, 5}, 2},
      {"a row naming no state keeps the state", {VRELN_RESULT_1, VRELN_RESULT_2}, 2},
      {"999 twice swaps back and forth", {VRELN_RESULT_0, VRELN_PREVIOUS_STATE, VRELN_PREVIOUS_STATE}, 1},
  };
  tagVREL_TASKCORE_BASE_PARAM start{};
  CVrelTaskCore::GetDefaultMTBP(&start);
  ASSERT_EQ(VREL_OK, core.InitializeBaseClass(&start));
  // Each case reloads the table, and every expected state assumes the reloaded table starts in
  // state 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VREL_OK, core.SetTaskTable(rows, 3, 2));
    for (int32_t result : c.results) {
      // The handler is rescripted only after SyncTask has run the previous event, so each queued
      // event sees the result meant for it.
      core.SetHandler(1,
                      [result](TestTaskCore&, int32_t, int64_t, void*) { return static_cast<tagVRELNCODE>(result); });
      ASSERT_EQ(VREL_OK, core.SendEvent(0, 0, nullptr));
      core.SyncTask();
    }
    EXPECT_EQ(c.state, core.State());
  }
  // An event without a handler calls TerminateEvent and keeps the state.
  ASSERT_EQ(VREL_OK, core.SetTaskTable(rows, 3, 2));
  // Event 1's rows name handler 0, and index 5 is past the two events. Both go to TerminateEvent
  // with their index in Entry::a and leave the state at 0.
  core.SendEvent(1, 42, nullptr);
  core.SendEvent(5, 43, nullptr);  // an index the table does not have
  core.SyncTask();
  EXPECT_EQ("T1 T5", [&] {
    std::string text;
    for (const Entry& e : journal.Of('T')) text += (text.empty() ? "T" : " T") + std::to_string(e.a);
    return text;
  }());
  EXPECT_EQ(0, core.State());
}

TEST_F(TaskCoreTest, TheSparseTableFillsOnlyTheRowsItNames) {
  // State 0 names events 2 and 0 (then ends); state 1 names event 1 and an index out of range.
  const tagEVENT_TABLE2 rows[] = {
      {2, 3, 1, 1, 1}, {0, 1, 0, 0, 0}, {-1, 9, 9, 9, 9},  //
      {1, 2, 0, 0, 0}, {5, 9, 9, 9, 9}, {0, 9, 9, 9, 9},
  };
  tagVREL_TASKCORE_BASE_PARAM start{};
  CVrelTaskCore::GetDefaultMTBP(&start);
  ASSERT_EQ(VREL_OK, core.InitializeBaseClass(&start));
  ASSERT_EQ(VREL_OK, core.SetTaskTable(rows, 2, 3));
  core.SetHandler(3, [](TestTaskCore&, int32_t, int64_t, void*) { return VRELN_RESULT_0; });
  // In state 0, event 0 runs handler 1, event 1 is unnamed (T1), and event 2 runs handler 3, whose
  // result 0 moves to state 1. In state 1, event 0 runs handler 9, event 1 runs handler 2, and
  // event 2 is unnamed (T2).
  for (int32_t index : {0, 1, 2}) core.SendEvent(index, 0, nullptr);  // state 0; event 2 moves to 1
  for (int32_t index : {0, 1, 2}) core.SendEvent(index, 0, nullptr);  // state 1
  core.SyncTask();
  EXPECT_EQ("H1 h1 T1 H3 h3 H9 h9 H2 h2 T2", journal.Summary());
  EXPECT_EQ(1, core.State());
}

TEST_F(TaskCoreTest, WithoutATableEveryEventRunsHandlerZero) {
  StartWithoutDeliveryThread();
  int data = 0;
  core.SendEvent(4, 5, &data);
  core.SyncTask();
  // One handler run gives two journal entries, H and h. Entries()[0] is the H entry: handler 0,
  // event index 4 and lParam 5.
  ASSERT_EQ(2u, journal.Entries().size());
  const Entry e = journal.Entries()[0];
  EXPECT_EQ(0, e.a);
  EXPECT_EQ(4, e.b);
  EXPECT_EQ(5, e.c);
  EXPECT_EQ(&data, e.p1);
}

TEST_F(TaskCoreTest, ASecondPendingReportIsRefusedAndOnlyTheFirstIsDelivered) {
  StartAsCamera();
  core.SetHandler(1, [](TestTaskCore& self, int32_t, int64_t, void*) {
    EXPECT_EQ(VREL_OK, self.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(1), 0, 0, nullptr, nullptr, 0));
    // Only one pending report is held at a time: the second reservation fails and is never
    // delivered. SyncDelivery is needed before reading because the camera setup delivers on the
    // indirect-call thread.
    EXPECT_EQ(VREL_FAILED, self.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(2), 0, 0, nullptr, nullptr, 0));
    return VRELN_KEEP_STATE;
  });
  core.SendEvent(0, 0, nullptr);
  core.SyncTask();
  core.SyncDelivery();
  EXPECT_EQ("H1 h1 R1", journal.Summary());
}

TEST_F(TaskCoreTest, APendingReportFollowsTheHandlerAndTheReportsItQueuedAtOnce) {
  StartAsCamera();
  core.SetHandler(1, [](TestTaskCore& self, int32_t, int64_t, void*) {
    self.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(1), 0, 0, nullptr, nullptr, 0);  // pending
    self.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(2), 0, 0, nullptr, nullptr, 1);  // at once
    return VRELN_KEEP_STATE;
  });
  // 20 events each queue a pending report 1 and an at-once report 2, which makes 40 deliveries.
  // The expected "21" per event shows that the at-once report always precedes the pending one, and
  // that the pending slot is free again for the next handler.
  for (int i = 0; i < 20; ++i) core.SendEvent(0, 0, nullptr);
  ASSERT_TRUE(journal.WaitFor('R', 40));
  std::string delivered, expected;
  for (const Entry& r : journal.Of('R')) delivered += std::to_string(r.a);
  for (int i = 0; i < 20; ++i) expected += "21";
  EXPECT_EQ(expected, delivered);
}

TEST_F(TaskCoreTest, APendingReportOnTheTaskThreadRunsAfterTheHandlerReturns) {
  StartWithoutDeliveryThread();
  const tagEVENT_TABLE row{1, 0, 0, 0};
  ASSERT_EQ(VREL_OK, core.SetTaskTable(&row, 1, 1));
  core.SetHandler(1, [](TestTaskCore& self, int32_t, int64_t, void*) {
    self.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(9), 0, 0, nullptr, nullptr, 0);
    return VRELN_RESULT_0;
  });
  core.SendEvent(0, 0, nullptr);
  core.SyncTask();
  // The pending report comes after h1, so it is delivered after the handler has returned, even on
  // the task thread.
  EXPECT_EQ("H1 h1 R9", journal.Summary());
}

TEST_F(TaskCoreTest, AnEventWithoutAHandlerLeavesTheReportPending) {
  StartAsCamera();
  const tagEVENT_TABLE rows[] = {{1, 0, 0, 0}, {0, 0, 0, 0}};
  ASSERT_EQ(VREL_OK, core.SetTaskTable(rows, 1, 2));
  // A pending report reserved outside any handler waits. The handlerless event 1 does not release
  // it, and the next handler run (event 0) does, delivering R5 after h1.
  ASSERT_EQ(VREL_OK, core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(5), 0, 0, nullptr, nullptr, 0));
  core.SendEvent(1, 0, nullptr);  // no handler
  core.SyncTask();
  core.SyncDelivery();
  EXPECT_EQ("T1", journal.Summary());
  core.SendEvent(0, 0, nullptr);  // a handler ran: now it goes
  core.SyncTask();
  core.SyncDelivery();
  EXPECT_EQ("T1 H1 h1 R5", journal.Summary());
}

// Two threads queue reports at once; each thread's reports arrive in the order it queued them.
void ExpectReportsInOrder(TestTaskCore& core, Journal& journal) {
  // Ids 0..299 come from this thread and 2000..2299 from the other; the 2000 threshold tells them
  // apart. lastOther starts at 1999 so that its first expected id is 2000. Interleaving between
  // the two threads is not checked.
  std::thread other([&] {
    for (int i = 0; i < 300; ++i)
      core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(2000 + i), 0, 0, nullptr, nullptr, 1);
  });
  for (int i = 0; i < 300; ++i) core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(i), 0, 0, nullptr, nullptr, 1);
  other.join();
  ASSERT_TRUE(journal.WaitFor('R', 600));
  int32_t lastMine = -1, lastOther = 1999;
  for (const Entry& r : journal.Of('R')) {
    int32_t& last = r.a >= 2000 ? lastOther : lastMine;
    EXPECT_EQ(last + 1, r.a);
    last = r.a;
  }
}

// The same ordering check with reports going through the indirect-call thread.
TEST_F(TaskCoreTest, ReportsQueuedAtOnceKeepTheirOrderOnTheDeliveryThread) {
  StartAsCamera();
  ExpectReportsInOrder(core, journal);
}

// The same ordering check with reports going through the wait-events thread.
TEST_F(TaskCoreTest, ReportsQueuedAtOnceKeepTheirOrderOnTheTaskThread) {
  StartWithoutDeliveryThread();
  ExpectReportsInOrder(core, journal);
}

TEST_F(TaskCoreTest, IndirectEventsReachWindowsThreadsFunctionsAndCallbacks) {
  StartAsCamera();
  // The stub window records what SendMessage delivers and refuses posts. The calls below expect
  // two deliveries through SendMessage.
  struct Window : IVrelWindow {
    intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
      sent.push_back({message, wParam, lParam});
      return 0;
    }
    bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return false; }
    std::vector<zq::platform::ThreadMessage> sent;  // read after SyncDelivery
  } window;
  int data = 0;
  // The high half of wParam is nonzero, so the checks below show that reports carry only its low
  // 32 bits (9).
  const uint64_t wide = 0x1234567800000009ull;
  EXPECT_EQ(VREL_OK, core.ThrowEventIndirectly(&window, VRELMSG_LOG_LINE, 3, 4, nullptr));
  EXPECT_EQ(VREL_OK, core.ThrowEventIndirectly(static_cast<IVrelWindow*>(&window), static_cast<tagVREL_MESSAGE>(30), 5,
                                               6, nullptr));
  // The calling thread needs a message queue before an event can be posted to it by thread id.
  // PeekMessage below reads it from that queue, and DestroyMessageQueue removes the queue
  // afterwards.
  zq::platform::EnsureMessageQueue();
  EXPECT_EQ(VREL_OK, core.ThrowEventIndirectly(zq::platform::CurrentThreadId(), static_cast<tagVREL_MESSAGE>(31), 7, 8,
                                               nullptr));
  EXPECT_EQ(VREL_OK, core.ThrowEventIndirectly(&ReportCallback, static_cast<tagVREL_MESSAGE>(32), wide, 10, &data,
                                               &core, &journal));
  // Target thread 0 sends the report to the registered callback, so it shows up in the journal
  // with the data pointer intact.
  EXPECT_EQ(VREL_OK, core.ThrowEventIndirectly(0u, static_cast<tagVREL_MESSAGE>(33), wide, 12, &data));
  // The framework's own block (one per object) goes the same way and stays the object's.
  EXPECT_EQ(VREL_OK, core.CVrelCore::ThrowEventIndirectly(0u, static_cast<tagVREL_MESSAGE>(34), 13, 14, &data));
  core.SyncDelivery();

  ASSERT_EQ(2u, window.sent.size());
  EXPECT_EQ(kVrelWindowTextMessage, window.sent[0].message);
  EXPECT_EQ(3u, window.sent[0].wParam);
  EXPECT_EQ(4, window.sent[0].lParam);
  EXPECT_EQ(30u, window.sent[1].message);
  zq::platform::ThreadMessage posted;
  ASSERT_TRUE(zq::platform::PeekMessage(posted, true));
  EXPECT_EQ(31u, posted.message);
  EXPECT_EQ(7u, posted.wParam);
  EXPECT_EQ(8, posted.lParam);
  zq::platform::DestroyMessageQueue();

  const std::vector<Entry> reports = journal.Of('R');
  ASSERT_EQ(3u, reports.size());
  EXPECT_EQ(32, reports[0].a);
  // VRELMSG_LOG_LINE reaches a window as kVrelWindowTextMessage, while message 30 keeps its own
  // id.
  EXPECT_EQ(9, reports[0].b) << "low 32 bits of wParam";
  EXPECT_EQ(10, reports[0].c);
  EXPECT_EQ(&core, reports[0].p2);
  EXPECT_EQ(33, reports[1].a);
  EXPECT_EQ(9, reports[1].b);
  EXPECT_EQ(12, reports[1].c);
  EXPECT_EQ(&data, reports[1].p1);
  EXPECT_EQ(34, reports[2].a);
  EXPECT_EQ(14, reports[2].c);
  EXPECT_EQ(&core, reports[2].p2);
}

TEST_F(TaskCoreTest, IndirectEventsWithoutADeliveryThreadAreRefused) {
  StartWithoutDeliveryThread();
  EXPECT_EQ(VREL_FAILED, core.ThrowEventIndirectly(0u, static_cast<tagVREL_MESSAGE>(1), 0, 0, nullptr));
  EXPECT_EQ(VREL_FAILED, core.ThrowEventIndirectly(&ReportCallback, static_cast<tagVREL_MESSAGE>(1), 0, 0, nullptr,
                                                   nullptr, &journal));
}

// Holds the task thread (or the delivery thread) until the test lets it go.
struct Gate {
  zq::platform::Event entered{false, false};
  zq::platform::Event open{true, false};
};

TEST_F(TaskCoreTest, EventsAndReportsLeftInTheQueuesAtExitAreFreed) {
  StartAsCamera();
  Gate gate;
  core.SetHandler(1, [&gate](TestTaskCore&, int32_t, int64_t, void*) {
    gate.entered.Set();
    gate.open.Wait(kInfinite);
    return VRELN_KEEP_STATE;
  });
  core.SendEvent(0, 0, nullptr);
  ASSERT_TRUE(gate.entered.Wait(kInfinite));
  for (int i = 0; i < 4; ++i) core.SendEvent(1, 0, nullptr);
  // With the indirect-call callback off, the three at-once reports queue behind the held handler
  // on the task thread. Together with the four events, that makes the 7 expected discards there.
  core.SetIndirectCallCallback(0);
  for (int i = 0; i < 3; ++i) core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(1), 0, 0, nullptr, nullptr, 1);

  // The delivery thread too: a report held in the callback, more behind it.
  core.SetIndirectCallCallback(1);
  // RegisterCallback takes a plain function, so the lambda cannot capture; a static pointer is how
  // it reaches the Gate.
  static Gate* deliveryGate = nullptr;
  Gate held;
  deliveryGate = &held;
  core.RegisterCallback(
      [](tagVREL_MESSAGE, uint64_t, int64_t, void*, void*, void*) {
        deliveryGate->entered.Set();
        deliveryGate->open.Wait(kInfinite);
        return VREL_OK;
      },
      nullptr);
  core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(2), 0, 0, nullptr, nullptr, 1);
  ASSERT_TRUE(held.entered.Wait(kInfinite));
  // One report is held inside the callback. Two more reports and one indirect event queue behind
  // it, which gives the 3 expected discards on the delivery thread.
  for (int i = 0; i < 2; ++i) core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(2), 0, 0, nullptr, nullptr, 1);
  core.ThrowEventIndirectly(0u, static_cast<tagVREL_MESSAGE>(5), 0, 0, nullptr);

  // Both stop flags are set before the gates open, so when the held handler and callback return,
  // the queued records are counted as discarded instead of being run.
  core.SetStopFlag(1);
  core.SetIndirectCallStopFlag(1);
  gate.open.Set();
  held.open.Set();
  EXPECT_EQ(VREL_OK, core.ExitBaseClass());
  EXPECT_EQ(7, core.discardedOnTask.load());
  EXPECT_EQ(3, core.discardedOnDelivery.load());
  // After the exit nothing can be queued; records are freed on the spot.
  EXPECT_EQ(VREL_FAILED, core.SendEvent(0, 0, nullptr));
  EXPECT_EQ(VREL_FAILED, core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(2), 0, 0, nullptr, nullptr, 1));
}

TEST_F(TaskCoreTest, HandAllMessagesGoesToTheDeliveryThread) {
  // Going by the field list above, this turns on the indirect-call thread and hand-all-messages
  // and leaves polling off.
  tagVREL_TASKCORE_BASE_PARAM start{1, 0, 1, 0, 1, 0};
  ASSERT_EQ(VREL_OK, core.InitializeBaseClass(&start));
  ASSERT_EQ(VREL_OK, core.RegisterCallback(&ReportCallback, &journal));
  int data = 0;
  core.SendEvent(3, 7, &data);
  core.SendVrelMessage(static_cast<tagVREL_MESSAGE>(5), 6, 8);
  core.ReserveReportAbove(static_cast<tagVREL_MESSAGE>(11), 12, 13, nullptr, nullptr, 1);
  ASSERT_TRUE(journal.WaitFor('R', 3));
  const std::vector<Entry> reports = journal.Of('R');
  EXPECT_TRUE(journal.Of('H').empty()) << "no handler runs";
  // The event never reaches a handler; it arrives as report 1130, with its index as wParam, its
  // lParam and its data pointer. The plain message and the report follow in the order they were
  // sent, all on the indirect-call thread.
  EXPECT_EQ(1130, reports[0].a);
  EXPECT_EQ(3, reports[0].b);
  EXPECT_EQ(7, reports[0].c);
  EXPECT_EQ(&data, reports[0].p1);
  EXPECT_EQ(5, reports[1].a);
  EXPECT_EQ(6, reports[1].b);
  EXPECT_EQ(8, reports[1].c);
  EXPECT_EQ(11, reports[2].a);
  EXPECT_EQ(13, reports[2].c);
  for (const Entry& r : reports) EXPECT_EQ(core.IndirectCallThreadId(), r.threadId);
}

TEST_F(TaskCoreTest, PollingRunsEveryIntervalWhileOnAndStopsOnRequest) {
  zq::platform::ManualClock clock;
  // This turns on only the polling thread. The interval is set before initialisation and polling
  // stays idle until StartPolling.
  tagVREL_TASKCORE_BASE_PARAM start{1, 0, 0, 1, 0, 0};
  ASSERT_EQ(VREL_OK, core.SetPollingInterval(50));
  ASSERT_EQ(VREL_OK, core.InitializeBaseClass(&start));
  EXPECT_EQ(VREL_OK, core.WaitStopPolling()) << "idle while polling is off";

  EXPECT_EQ(VREL_OK, core.StartPolling());
  // Each pass needs the clock advanced; advance until the thread had begun its wait.
  for (int attempt = 0; attempt < 5000 && core.polls.load() == 0; ++attempt) {
    clock.Advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(core.polls.load(), 0);
  EXPECT_NE(0u, core.pollingThreadId.load());
  EXPECT_EQ(VREL_OK, core.StopPolling());
  EXPECT_EQ(VREL_OK, core.WaitStopPolling());
  const int polls = core.polls.load();
  // 500 ms is ten intervals of 50; with polling stopped, not one of them may produce a poll.
  clock.Advance(500);
  EXPECT_EQ(polls, core.polls.load()) << "no work while polling is off";

  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(VREL_OK, core.ExitBaseClass());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST_F(TaskCoreTest, WaitStopPollingReturnsAtOnceOnThePollingThreadAndTimesOutElsewhere) {
  zq::platform::ManualClock clock;
  Gate gate;
  std::atomic<int> fromPollingThread{-1};
  std::atomic<bool> entered{false};
  core.onPoll = [&](TestTaskCore& self) {
    // Called from inside the poll itself, the wait must return VREL_OK at once rather than wait
    // for its own work to end.
    fromPollingThread.store(self.WaitStopPolling());
    entered.store(true);
    gate.open.Wait(kInfinite);
  };
  tagVREL_TASKCORE_BASE_PARAM start{1, 0, 0, 1, 0, 0};
  ASSERT_EQ(VREL_OK, core.SetPollingInterval(20));
  ASSERT_EQ(VREL_OK, core.InitializeBaseClass(&start));
  core.StartPolling();
  for (int attempt = 0; attempt < 5000 && !entered.load(); ++attempt) {
    clock.Advance(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(entered.load());
  EXPECT_EQ(VREL_OK, fromPollingThread.load());

  // The work is held: a wait from another thread ends after 10 intervals (200 ms) with 7.
  core.StopPolling();
  std::atomic<int> waited{-1};
  std::thread waiter([&] { waited.store(core.WaitStopPolling()); });
  // The waiter ends after ten 20 ms intervals (200 ms) on the manual clock; each attempt advances
  // a full 200 ms in case the waiter had not started waiting yet.
  for (int attempt = 0; attempt < 5000 && waited.load() == -1; ++attempt) {
    clock.Advance(200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waiter.join();
  EXPECT_EQ(VREL_TIMEOUT, waited.load());
  gate.open.Set();
  EXPECT_EQ(VREL_OK, core.WaitStopPolling());
}

TEST_F(TaskCoreTest, TheComponentVersionIsTheFileVersionOfVrelTaskCore) {
  zq::test::ScopedTempDir dir;
  uint64_t words[5] = {1, 2, 3, 4, 5};
  // Without the file, the call fails and clears all five words, which started at 1..5. A null
  // first pointer is refused with VREL_INVALID_ARG.
  EXPECT_EQ(VREL_FAILED, core.QueryComponentVersion(&words[0], &words[1], &words[2], &words[3], &words[4]));
  for (uint64_t word : words) EXPECT_EQ(0u, word);
  EXPECT_EQ(VREL_INVALID_ARG, core.QueryComponentVersion(nullptr, &words[1], nullptr, nullptr, nullptr));

  zq::platform::VersionResource record;
  record.blocks["000004B0"]["FileVersion"] = "1, 0, 0, 1";
  record.blocks["000004B0"]["PrivateBuild"] = "2";
  zq::test::WriteTextFile(dir.File("VrelTaskCore.dll"), "code" + record.Format());
  EXPECT_EQ(VREL_OK, core.QueryComponentVersion(&words[0], &words[1], &words[2], &words[3], &words[4]));
  // The expected word is 2 << 32 | 1 << 24 | 1, built from FileVersion "1, 0, 0, 1" and
  // PrivateBuild "2"; the other four words stay 0.
  EXPECT_EQ(0x0000000201000001ull, words[0]);
  EXPECT_EQ(0u, words[1] | words[2] | words[3] | words[4]);
}

TEST_F(TaskCoreTest, StatusWordsChangeUnderTheirMutex) {
  EXPECT_EQ(0x5u, core.SetWishStatus(0x5));
  EXPECT_EQ(0x7u, core.SetBitWishStatus(0x2));
  EXPECT_EQ(0x3u, core.ClrBitWishStatus(0x4));
  // ChkBit returns the masked bits, so wish 0x3 checked against 0x6 gives 0x2. ChkStatus gives 1
  // only when wish equals complete: 3 against 0 gives 0, and 3 against 3 gives 1.
  EXPECT_EQ(0x2u, core.ChkBitWishStatus(0x6));
  EXPECT_EQ(0x3u, core.GetWishStatus());
  EXPECT_EQ(0u, core.ChkStatus());
  EXPECT_EQ(0x3u, core.SetCompleteStatus(0x3));
  EXPECT_EQ(1u, core.ChkStatus());
  EXPECT_EQ(0xBu, core.SetBitCompleteStatus(0x8));
  EXPECT_EQ(0x9u, core.ClrBitCompleteStatus(0x2));
  // Complete is 0xB after setting bit 0x8, 0x9 after clearing 0x2, and 0x9 masked by 0xC gives
  // 0x8.
  EXPECT_EQ(0x8u, core.ChkBitCompleteStatus(0xC));
  EXPECT_EQ(0u, core.ClrCompleteStatus());
  EXPECT_EQ(0u, core.ClrStatus());
  EXPECT_EQ(0u, core.GetWishStatus() | core.GetCompleteStatus());
  EXPECT_EQ(1u, core.ChkStatus());
  EXPECT_EQ(0u, core.ClrWishStatus());

  // The two threads set disjoint halves: bits 0-15 and bits 16-31, each bit more than once. A lost
  // update would leave a bit clear, so every bit must end up set.
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i) core.SetBitWishStatus(1u << (i % 16));
  });
  for (int i = 0; i < 1000; ++i) core.SetBitWishStatus(1u << (16 + i % 16));
  other.join();
  EXPECT_EQ(0xFFFFFFFFu, core.GetWishStatus());
}

TEST_F(TaskCoreTest, TheMessageRingReadsInOrderAndLooksEmptyAfter32Writes) {
  int32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  EXPECT_EQ(VREL_FAILED, core.GetMessageQueue(&message, &wParam, &lParam));
  core.SetMessageQueue(1, 2, 3);
  core.SetMessageQueue(4, 5, 6);
  EXPECT_EQ(VREL_OK, core.GetMessageQueue(&message, &wParam, &lParam));
  EXPECT_EQ(1, message);
  EXPECT_EQ(2u, wParam);
  EXPECT_EQ(3, lParam);
  EXPECT_EQ(VREL_OK, core.GetMessageQueue(&message, &wParam, &lParam));
  EXPECT_EQ(4, message);
  EXPECT_EQ(VREL_FAILED, core.GetMessageQueue(&message, &wParam, &lParam));
  // After two writes and two reads, both indices stand at slot 2. 32 more writes bring the write
  // index round to slot 2 again, so the ring reads as empty. Write 33 (99) lands in slot 2 and is
  // the next value read.
  for (int i = 0; i < 32; ++i) core.SetMessageQueue(i, 0, 0);
  EXPECT_EQ(VREL_FAILED, core.GetMessageQueue(&message, &wParam, &lParam)) << "32 writes meet the read index";
  core.SetMessageQueue(99, 0, 0);
  // Null wParam and lParam pointers are accepted when only the message is wanted.
  EXPECT_EQ(VREL_OK, core.GetMessageQueue(&message, nullptr, nullptr));
  EXPECT_EQ(99, message);
}

TEST_F(TaskCoreTest, ACopyTakesTheTableAndSettingsButNoThreads) {
  const std::vector<tagEVENT_TABLE> table = CameraTable();
  ASSERT_EQ(VREL_OK, core.SetTaskTable(table.data(), 1, 16));
  core.SetWishStatus(3);
  core.SetMessageQueue(7, 8, 9);
  core.SetPollingInterval(70);
  core.RegisterCallback(&ReportCallback, &journal);

  // The copy is made before the original's table and wish status are changed. The checks show it
  // kept its own table, wish status, message ring and polling interval, and has no wait-events
  // thread.
  TestTaskCore copy(core);
  core.ResetTaskTable();
  core.SetWishStatus(0);
  EXPECT_EQ(3u, copy.GetWishStatus());
  int32_t message = 0;
  EXPECT_EQ(VREL_OK, copy.GetMessageQueue(&message, nullptr, nullptr));
  EXPECT_EQ(7, message);
  uint32_t interval = 0;
  copy.GetPollingInterval(&interval);
  EXPECT_EQ(70u, interval);
  EXPECT_EQ(0u, copy.WaitEventsThreadId());

  tagVREL_TASKCORE_BASE_PARAM start = CameraStart();
  ASSERT_EQ(VREL_OK, copy.InitializeBaseClass(&start));
  // Event 15 runs handler 16 from the camera table, logged in the shared journal. The copy is
  // ended here because TearDown ends only the original.
  copy.SendEvent(15, 0, nullptr);
  copy.SyncTask();
  ASSERT_EQ(2u, journal.Of('H').size() + journal.Of('h').size());
  EXPECT_EQ(16, journal.Of('H')[0].a) << "the copy kept the table";
  EXPECT_EQ(VREL_OK, copy.ExitBaseClass());
}

}  // namespace
}  // namespace zq::driver::test
