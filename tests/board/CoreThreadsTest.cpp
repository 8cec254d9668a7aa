// The event-wait and indirect-call threads: start and stop, callback requests, sends, indirect
// events, window-text mode and window mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "platform/MessageQueue.h"

namespace zq::board::test {
namespace {

using zq::platform::CurrentThreadId;
using zq::platform::Event;
using zq::platform::kInfinite;

// A window that keeps what it is sent (texts copied) and signals each arrival.
class TestWindow : public IVrelWindow {
 public:
  // One entry per send; text holds a copy of the string only for the window-text message, whose
  // lParam is a char pointer, and stays empty for every other message.
  struct Sent {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    std::string text;
  };
  intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    {
      std::lock_guard lock(m_mutex);
      // The string is copied during the send, under the lock, so the record stays valid however
      // briefly the sender keeps its pointer alive.
      m_sent.push_back(
          {message, wParam, lParam, message == kVrelWindowTextMessage ? reinterpret_cast<const char*>(lParam) : ""});
    }
    // Signalled after the lock is released, so a test woken by it can call SentMessages without
    // waiting on the mutex.
    arrived.Set();
    return 0;
  }
  // This window takes only sends: a post is refused with false.
  bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return false; }
  std::vector<Sent> SentMessages() {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }
  Event arrived{false, false};

 private:
  std::mutex m_mutex;
  std::vector<Sent> m_sent;
};

class CoreThreadsTest : public ::testing::Test {
 protected:
  // The recorder is shared by all callbacks, so each test starts from an empty record.
  void SetUp() override { Recorder::Instance().Clear(); }
  void TearDown() override { core.ExitVrelCore(); }
  // The first argument picks whether the indirect-call thread runs: Start(false) passes 0, and the
  // first test then finds no indirect-call thread id.
  void Start(bool indirect = true) { ASSERT_EQ(VREL_OK, core.InitializeVrelCore(indirect ? 1 : 0, 1, 0, 0, &core)); }

  TestCore core;
};

TEST_F(CoreThreadsTest, StartAndExitEndBothThreadsWithinTheBound) {
  // The priority setters fail while no thread runs; after Start both succeed, and they fail again
  // after the exit.
  EXPECT_EQ(VREL_FAILED, core.SetPriorityWaitEvents(1));
  EXPECT_EQ(VREL_FAILED, core.SetPriorityIndirectCall(1));
  Start();
  const uint32_t waitId = core.WaitEventsThreadId();
  const uint32_t indirectId = core.IndirectCallThreadId();
  ASSERT_NE(0u, waitId);
  ASSERT_NE(0u, indirectId);
  EXPECT_NE(waitId, indirectId);
  EXPECT_TRUE(zq::platform::HasMessageQueue(waitId));
  EXPECT_TRUE(zq::platform::HasMessageQueue(indirectId));
  EXPECT_EQ(VREL_OK, core.SetPriorityWaitEvents(1));
  EXPECT_EQ(VREL_OK, core.SetPriorityIndirectCall(-1));
  // A second initialization on a running object is refused with VREL_NOT_SUPPORTED, not restarted.
  EXPECT_EQ(VREL_NOT_SUPPORTED, core.InitializeVrelCore(1, 1, 0, 0, &core)) << "threads already run";

  // The exit must join both threads within 3 seconds, remove their message queues, zero both ids
  // and put the stop flag back to 0.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(VREL_OK, core.ExitVrelCore());
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_FALSE(zq::platform::HasMessageQueue(waitId));
  EXPECT_FALSE(zq::platform::HasMessageQueue(indirectId));
  EXPECT_EQ(0u, core.WaitEventsThreadId());
  EXPECT_EQ(0u, core.IndirectCallThreadId());
  EXPECT_EQ(0, core.GetStopFlag()) << "the stop flag is restored";
  EXPECT_EQ(VREL_FAILED, core.SetPriorityWaitEvents(1));

  // The object can run again after an exit.
  Start(false);
  EXPECT_EQ(0u, core.IndirectCallThreadId());
  core.Sync();
}

TEST_F(CoreThreadsTest, RequestsRunOnTheEventWaitThreadWithTheRegisteredUserData) {
  core.RegisterCallback(kA, Tag(1));
  core.RegisterCallbackEx(kB, Tag(2));
  Start();
  struct Case {
    VRELCALLBACK target;
    const char* reached;
  };
  // kB reaches only B; kVrelCallbackFirst reaches A, the first registered; kVrelCallbackAll
  // reaches A then B in registration order; kA reaches only A.
  const Case cases[] = {{kB, "B2"}, {kVrelCallbackFirst, "A1"}, {kVrelCallbackAll, "A1 B2"}, {kA, "A1"}};
  int data = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reached);
    Recorder::Instance().Clear();
    // Message 17 with wParam 5 and lParam -6 must reach each callback unchanged, with p1 and p2 as
    // passed and on the event-wait thread.
    EXPECT_EQ(VREL_OK, core.RequestCallback(static_cast<tagVREL_MESSAGE>(17), 5, -6, &data, &core, c.target));
    core.Sync();
    EXPECT_EQ(c.reached, Recorder::Instance().Summary());
    for (const Call& call : Recorder::Instance().Calls()) {
      EXPECT_EQ(core.WaitEventsThreadId(), call.threadId);
      EXPECT_EQ(17, call.message);
      EXPECT_EQ(5u, call.wParam);
      EXPECT_EQ(-6, call.lParam);
      EXPECT_EQ(&data, call.p1);
      EXPECT_EQ(&core, call.p2);
    }
  }
  // A record made by CreateCallbackExMsg travels the same way.
  Recorder::Instance().Clear();
  // A record built beforehand and handed over whole is delivered like the six-argument form:
  // target kB gives "B2".
  tagCALLBACK_EX_MSG* record = core.CreateCallbackExMsg(static_cast<tagVREL_MESSAGE>(18), 0, 0, nullptr, nullptr, kB);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(VREL_OK, core.RequestCallback(record));
  core.Sync();
  EXPECT_EQ("B2", Recorder::Instance().Summary());
}

TEST_F(CoreThreadsTest, BadRequestsAreRefusedOrDiscarded) {
  core.RegisterCallback(kA, Tag(1));
  Start();
  // Three refusals: the request message itself as the payload, a null target and a null record.
  EXPECT_EQ(VREL_INVALID_ARG, core.RequestCallback(VRELMSG_REQUEST_CALLBACK, 0, 0, nullptr, nullptr, kA));
  EXPECT_EQ(VREL_INVALID_ARG, core.RequestCallback(VRELMSG_BOARD_FIRST, 0, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(VREL_INVALID_ARG, core.RequestCallback(nullptr));
  // Not registered: accepted here, discarded (and freed) on the event-wait thread.
  EXPECT_EQ(VREL_OK, core.RequestCallback(VRELMSG_BOARD_FIRST, 0, 0, nullptr, nullptr, kC));
  core.Sync();
  EXPECT_EQ("", Recorder::Instance().Summary());
  // A record of a 1122 request travelling as lParam is what the thread receives; handing the
  // thread a null one directly is refused.
  EXPECT_EQ(VREL_INVALID_ARG, core.CallbackFunc(VRELMSG_REQUEST_CALLBACK, 0, 0, nullptr, &core));
}

TEST_F(CoreThreadsTest, RequestsWithoutAThreadAreDroppedAndFreed) {
  core.RegisterCallback(kA, Tag(1));
  // With no thread started, both calls still return VREL_OK, but no callback ever runs.
  EXPECT_EQ(VREL_OK, core.RequestCallback(VRELMSG_BOARD_FIRST, 0, 0, nullptr, nullptr, kA));
  EXPECT_EQ(VREL_OK, core.SendVrelMessage(VRELMSG_BOARD_FIRST, 0, 0));
  EXPECT_EQ("", Recorder::Instance().Summary());
}

// A callback that holds the event-wait thread until the test lets it go.
Event* g_gate = nullptr;
Event* g_entered = nullptr;
// Marks that the event-wait thread is inside, then holds it until the test sets the gate.
tagVRELRESULT BlockingCallback(tagVREL_MESSAGE, uint64_t, int64_t, void*, void*, void*) {
  g_entered->Set();
  g_gate->Wait(kInfinite);
  return VREL_OK;
}

TEST_F(CoreThreadsTest, RequestsLeftInTheQueueAtStopAreFreed) {
  Event gate(true, false), entered(false, false);
  g_gate = &gate;
  g_entered = &entered;
  core.RegisterCallback(&BlockingCallback, nullptr);
  Start();
  // Eleven requests: the first enters BlockingCallback and holds the thread, so the other ten stay
  // queued.
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(VREL_OK, core.RequestCallback(VRELMSG_BOARD_FIRST, 0, 0, nullptr, nullptr, &BlockingCallback));
  }
  ASSERT_TRUE(entered.Wait(kInfinite));
  // The stop flag is set before the gate opens, so the loop ends once the first callback returns
  // and the ten waiting requests are counted as discarded.
  core.SetStopFlag(1);  // the loop ends after the running callback
  gate.Set();
  EXPECT_EQ(VREL_OK, core.ExitVrelCore());
  EXPECT_EQ(10, core.discardedRequests.load());
  // A request after the stop finds no thread and is freed at once.
  EXPECT_EQ(VREL_OK, core.RequestCallback(VRELMSG_BOARD_FIRST, 0, 0, nullptr, nullptr, &BlockingCallback));
}

TEST_F(CoreThreadsTest, SentMessagesReachTheFirstCallbackOfEachPeer) {
  TestCore peerA, peerB;
  peerA.RegisterCallback(kA, Tag(1));
  peerB.RegisterCallback(kB, Tag(2));
  core.RegisterCallback(kC, Tag(3));
  ASSERT_EQ(VREL_OK, peerA.InitializeVrelCore(0, 1, 0, 0, &peerA));
  ASSERT_EQ(VREL_OK, peerB.InitializeVrelCore(0, 1, 0, 0, &peerB));
  Start();

  // Deleting from an empty send list fails; once the list holds entries, deleting an object not in
  // it succeeds and changes nothing.
  EXPECT_EQ(VREL_FAILED, core.DeleteSendList(&peerA)) << "empty send list";
  EXPECT_EQ(VREL_INVALID_ARG, core.AddSendList(nullptr));
  EXPECT_EQ(VREL_OK, core.AddSendList(&peerA));
  EXPECT_EQ(VREL_OK, core.AddSendList(&peerB));
  // Adding peerA a second time keeps one entry, so the broadcast below gives exactly two calls,
  // not three.
  EXPECT_EQ(VREL_OK, core.AddSendList(&peerA));    // already listed: once only
  EXPECT_EQ(VREL_OK, core.DeleteSendList(&core));  // not listed: the list stays

  // A broadcast reaches the first callback of each listed peer on that peer's own event-wait
  // thread, with p1 null and p2 the peer; the sender's own callback kC is not reached.
  EXPECT_EQ(VREL_OK, core.SendVrelMessageAll(VRELMSG_CAMERA_NOTIFY, 4, 5));
  peerA.Sync();
  peerB.Sync();
  core.Sync();
  std::vector<Call> calls = Recorder::Instance().Calls();
  ASSERT_EQ(2u, calls.size()) << Recorder::Instance().Summary();
  for (const Call& call : calls) {
    TestCore& peer = call.who == 'A' ? peerA : peerB;
    EXPECT_EQ(peer.WaitEventsThreadId(), call.threadId);
    EXPECT_EQ(VRELMSG_CAMERA_NOTIFY, call.message);
    EXPECT_EQ(4u, call.wParam);
    EXPECT_EQ(5, call.lParam);
    EXPECT_EQ(nullptr, call.p1);
    EXPECT_EQ(&peer, call.p2);
  }

  Recorder::Instance().Clear();
  EXPECT_EQ(VREL_OK, core.DeleteSendList(&peerA));
  // peerA is gone from the list, so the broadcast reaches B only, while the plain send goes to the
  // object's own callback C.
  core.SendVrelMessageAll(static_cast<tagVREL_MESSAGE>(1), 0, 0);
  core.SendVrelMessage(static_cast<tagVREL_MESSAGE>(2), 0, 0);
  peerA.Sync();
  peerB.Sync();
  core.Sync();
  std::vector<char> reached;
  for (const Call& call : Recorder::Instance().Calls()) reached.push_back(call.who);
  std::sort(reached.begin(), reached.end());  // two threads: any order
  EXPECT_EQ((std::vector<char>{'B', 'C'}), reached);
  peerA.ExitVrelCore();
  peerB.ExitVrelCore();
}

// Signals each indirect event that reaches the callbacks.
Event* g_indirectArrived = nullptr;
tagVRELRESULT IndirectCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                               void* userData) {
  // Records the call as callback 'A' first, then signals, so the test reads a complete record once
  // the wait ends.
  RecordingCallback<'A'>(message, wParam, lParam, p1, p2, userData);
  g_indirectArrived->Set();
  return VREL_OK;
}

TEST_F(CoreThreadsTest, IndirectEventsReachCallbacksWindowsAndThreads) {
  Event arrived(false, false);
  g_indirectArrived = &arrived;
  core.RegisterCallback(&IndirectCallback, Tag(1));
  Start();
  int data = 0;

  // No target: the object's own callbacks, on the indirect-call thread.
  EXPECT_EQ(VREL_OK, core.ThrowEventIndirectly(0u, VRELMSG_ASYNC_COMPLETE, 8, 9, &data));
  ASSERT_TRUE(arrived.Wait(kInfinite));
  std::vector<Call> calls = Recorder::Instance().Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(core.IndirectCallThreadId(), calls[0].threadId);
  EXPECT_EQ(VRELMSG_ASYNC_COMPLETE, calls[0].message);
  EXPECT_EQ(8u, calls[0].wParam);
  EXPECT_EQ(9, calls[0].lParam);
  EXPECT_EQ(&data, calls[0].p1);
  EXPECT_EQ(&core, calls[0].p2);

  // A window: a log line goes as the window-text message.
  TestWindow window;
  EXPECT_EQ(VREL_OK,
            core.ThrowEventIndirectly(&window, VRELMSG_LOG_LINE, 3, reinterpret_cast<int64_t>("line"), nullptr));
  ASSERT_TRUE(window.arrived.Wait(kInfinite));
  EXPECT_EQ(VREL_OK, core.ThrowEventIndirectly(&window, static_cast<tagVREL_MESSAGE>(20), 4, 44, nullptr));
  ASSERT_TRUE(window.arrived.Wait(kInfinite));
  auto sent = window.SentMessages();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(kVrelWindowTextMessage, sent[0].message);
  EXPECT_EQ("line", sent[0].text);
  EXPECT_EQ(20u, sent[1].message);
  EXPECT_EQ(4u, sent[1].wParam);
  EXPECT_EQ(44, sent[1].lParam);

  // A thread: posted to its queue.
  zq::platform::EnsureMessageQueue();
  EXPECT_EQ(VREL_OK, core.ThrowEventIndirectly(CurrentThreadId(), static_cast<tagVREL_MESSAGE>(77), 5, 6, nullptr));
  zq::platform::ThreadMessage message;
  ASSERT_TRUE(zq::platform::GetMessage(message));
  EXPECT_EQ(77u, message.message);
  EXPECT_EQ(5u, message.wParam);
  EXPECT_EQ(6, message.lParam);
  zq::platform::DestroyMessageQueue();
  // Still one recorded call: events sent to windows and threads never reach the registered
  // callbacks.
  EXPECT_EQ(1u, Recorder::Instance().Calls().size()) << "windows and threads are not the callbacks";
}

TEST_F(CoreThreadsTest, WindowTextModeShowsEveryEventAsText) {
  TestWindow window;
  core.RegisterCallback(kA, Tag(1));
  // A null window is refused; a real one switches the object into window-text mode.
  EXPECT_EQ(VREL_INVALID_ARG, core.RegisterCallbackHWND(nullptr));
  ASSERT_EQ(VREL_OK, core.RegisterCallbackHWND(&window));
  Start();

  core.SendVrelMessage(VRELMSG_CAMERA_NOTIFY, 2, 3);
  core.RequestCallback(static_cast<tagVREL_MESSAGE>(5), 6, 7, nullptr, nullptr, kA);  // shown, then freed
  core.Sync();
  auto sent = window.SentMessages();
  ASSERT_EQ(2u, sent.size());
  char expected[256];
  // The expected text is the message, wParam, lParam, p1, p2 and user data, with p2 and the user
  // data both the object itself.
  std::snprintf(expected, sizeof(expected), "%d,%d,%d,%p,%p,%p", static_cast<int>(VRELMSG_CAMERA_NOTIFY), 2, 3,
                static_cast<void*>(nullptr), static_cast<void*>(&core), static_cast<void*>(&core));
  EXPECT_EQ(kVrelWindowTextMessage, sent[0].message);
  EXPECT_EQ(expected, sent[0].text) << "the first entry is the text callback, its user data the object";
  // The request arrives as message 1122 with wParam 0, so only the start of that text is checked.
  EXPECT_EQ(0u, sent[1].text.rfind("1122,0,", 0)) << sent[1].text;
  EXPECT_EQ("", Recorder::Instance().Summary()) << "the text replaces the callbacks";

  // A request for every callback reaches the text callback as well, through CallbackFuncEx.
  core.CallbackFuncEx(static_cast<tagVREL_MESSAGE>(9), 0, 0, nullptr, nullptr, kVrelCallbackAll);
  EXPECT_EQ(3u, window.SentMessages().size());
  EXPECT_EQ("A1", Recorder::Instance().Summary());

  // Switching the mode off gives the events back to the callbacks.
  Recorder::Instance().Clear();
  // The call returns VREL_INVALID_ARG, yet the next send reaches A and adds no text, so text mode
  // is off after it.
  EXPECT_EQ(VREL_INVALID_ARG, core.RegisterCallbackHWND(nullptr));
  core.SendVrelMessage(VRELMSG_CAMERA_NOTIFY, 2, 3);
  core.Sync();
  EXPECT_EQ(3u, window.SentMessages().size());
  EXPECT_EQ(1u, Recorder::Instance().Calls().size());
}

TEST_F(CoreThreadsTest, WindowModeRunsCallbacksOnlyWhenTheCreatingThreadDispatches) {
  core.RegisterCallback(kA, Tag(1));
  core.RegisterCallbackEx(kB, Tag(2));
  // The window has to be created on this thread, the one that must later dispatch.
  ASSERT_EQ(VREL_OK, core.CreateWindowProcForCallBack());
  // The window class name begins with the six characters "Dummy ".
  EXPECT_EQ(0, std::strncmp(TestCore::WindowClass(), "Dummy ", 6));
  Start();

  core.SendVrelMessage(static_cast<tagVREL_MESSAGE>(3), 0, 0);
  core.RequestCallback(static_cast<tagVREL_MESSAGE>(4), 0, 0, nullptr, nullptr, kVrelCallbackAll);
  core.RequestCallback(static_cast<tagVREL_MESSAGE>(5), 0, 0, nullptr, nullptr, kB);
  core.Sync();
  // Message 3 targets the first callback, request 4 targets all and request 5 targets B; all of
  // them wait in the window's queue.
  EXPECT_EQ("", Recorder::Instance().Summary()) << "nothing runs before the window thread dispatches";

  int32_t handledElsewhere = -1;
  // A thread that did not create the window dispatches nothing and gets 0.
  std::thread other([&] { handledElsewhere = CVrelCore::DispatchCallbackWindowMessages(); });
  other.join();
  EXPECT_EQ(0, handledElsewhere);

  // The three events give four runs in queue order (3 to A, 4 to A and B, 5 to B), all on this
  // thread; the dispatch returns 4.
  EXPECT_EQ(4, CVrelCore::DispatchCallbackWindowMessages());
  EXPECT_EQ("A1 A1 B2 B2", Recorder::Instance().Summary());
  for (const Call& call : Recorder::Instance().Calls()) EXPECT_EQ(CurrentThreadId(), call.threadId);

  // Records still waiting when the window goes are freed (checked by the leak checker).
  core.SendVrelMessage(static_cast<tagVREL_MESSAGE>(6), 0, 0);
  core.Sync();
  EXPECT_EQ(VREL_OK, core.DestroyWindowProcForCallBack());
  EXPECT_EQ(0, CVrelCore::DispatchCallbackWindowMessages());
}

// Registrations change the list while another thread delivers events.
TEST_F(CoreThreadsTest, RegistrationWhileEventsFlowKeepsDeliveryIntact) {
  core.RegisterCallback(kA, Tag(1));
  Start();
  std::thread sender([&] {
    for (int i = 0; i < 2000; ++i) {
      core.SendVrelMessage(static_cast<tagVREL_MESSAGE>(1), 0, 0);
      if (i % 3 == 0) core.RequestCallback(static_cast<tagVREL_MESSAGE>(2), 0, 0, nullptr, nullptr, kVrelCallbackAll);
    }
  });
  for (int i = 0; i < 500; ++i) {
    core.RegisterCallbackEx(kB, Tag(2));
    core.RegisterCallback(kC, Tag(3));
    core.UnregisterCallbackEx(kC);
    core.UnregisterCallbackEx(kB);
  }
  sender.join();
  core.Sync();
  for (const Call& call : Recorder::Instance().Calls()) {
    // The tags follow RegisterCallbackEx(kB, Tag(2)), RegisterCallback(kC, Tag(3)) and
    // RegisterCallback(kA, Tag(1)).
    const uintptr_t expected = call.who == 'A' ? 1 : call.who == 'B' ? 2 : 3;
    EXPECT_EQ(Tag(expected), call.userData);
  }
  Recorder::Instance().Clear();
  // Every loop removed B and C again, so at the end only A receives.
  core.SendVrelMessage(static_cast<tagVREL_MESSAGE>(1), 0, 0);
  core.Sync();
  EXPECT_EQ("A1", Recorder::Instance().Summary());
}

}  // namespace
}  // namespace zq::board::test
