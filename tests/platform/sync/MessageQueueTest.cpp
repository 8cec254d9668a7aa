/*
 * Exercises per-thread message queues. A thread gets a queue with EnsureMessageQueue and loses it
 * through DestroyMessageQueue or by exiting. Other threads post to it by thread id. The owner
 * drains it with GetMessage, PeekMessage, the spinning and timed gets, or MsgWaitForAny alongside
 * events. Posts to a thread without a queue fail, messages keep their order and parameters, and a
 * quit is a sticky flag rather than a message. Cross-thread cases use QueueOwner so the queue
 * exists before the test posts, and each time-out is fired by advancing a ManualClock once
 * TimedWaitersReach shows the waiter is blocked.
 */
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "SyncTestSupport.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace zq::platform {
namespace {

using test::AsyncCall;

// Runs fn on a plain thread (not a Thread, so it has no queue unless it makes one).
template <class Fn>
void OnPlainThread(Fn fn) {
  // Joining before returning makes everything fn wrote visible to the caller once this returns.
  std::thread thread(fn);
  thread.join();
}

// A thread that makes its own queue, reports its id, and then runs fn until it returns.
// Used from the test thread only.
class QueueOwner {
 public:
  // The lambda captures this and touches ready_, id_ and result_, which are declared before
  // thread_ and so exist before the thread starts. The constructor blocks on ready_ until the
  // queue is made and id_ stored, so Id() is valid and no post can arrive before the queue.
  template <class Fn>
  explicit QueueOwner(Fn fn)
      : thread_([this, fn] {
          EnsureMessageQueue();
          id_ = CurrentThreadId();
          ready_.Set();
          // fn starts only after ready_ is set, so the test thread may already be posting; those
          // messages wait in the queue.
          result_ = fn();
          DestroyMessageQueue();
        }) {
    ready_.Wait();
  }
  // Joins if Result() never did, so the std::thread is never destroyed while still joinable.
  ~QueueOwner() {
    if (thread_.joinable()) thread_.join();
  }

  uint32_t Id() const { return id_; }
  // Waits for fn to return and gives its result.
  uint32_t Result() {
    // The join orders the thread's write of result_ before this read.
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  Event ready_{true, false};
  uint32_t id_ = 0;
  uint32_t result_ = 0;
  std::thread thread_;
};

// Posts to the id of a thread that never made a queue, and to id 0, are refused rather than
// queued.
TEST(SyncMessageQueue, APostToAThreadWithoutAQueueFails) {
  uint32_t plainId = 0;
  OnPlainThread([&] { plainId = CurrentThreadId(); });
  EXPECT_FALSE(HasMessageQueue(plainId));
  EXPECT_FALSE(PostThreadMessage(plainId, 1, 0, 0));
  EXPECT_FALSE(PostQuit(plainId));
  EXPECT_FALSE(PostThreadMessage(0, 1, 0, 0));
}

// A second Ensure is harmless. A queue made again after Destroy is new, and the message posted
// before Destroy is not in it.
TEST(SyncMessageQueue, EnsureAndDestroyBoundTheLifeOfAQueue) {
  OnPlainThread([] {
    const uint32_t self = CurrentThreadId();
    EXPECT_FALSE(HasMessageQueue(self));
    EnsureMessageQueue();
    EnsureMessageQueue();
    EXPECT_TRUE(HasMessageQueue(self));
    EXPECT_TRUE(PostThreadMessage(self, 5, 0, 0));
    DestroyMessageQueue();
    EXPECT_FALSE(HasMessageQueue(self));
    EXPECT_FALSE(PostThreadMessage(self, 5, 0, 0));

    EnsureMessageQueue();
    ThreadMessage message;
    EXPECT_FALSE(PeekMessage(message, false)) << "a new queue starts empty";
    DestroyMessageQueue();
  });
}

// The thread exits without calling DestroyMessageQueue, yet by the time join returns its queue is
// no longer found.
TEST(SyncMessageQueue, AQueueAThreadForgotToDestroyGoesWithTheThread) {
  uint32_t id = 0;
  OnPlainThread([&] {
    EnsureMessageQueue();
    id = CurrentThreadId();
  });
  EXPECT_FALSE(HasMessageQueue(id));
}

// Runs on the test thread itself. Message i carries wParam i*10 and lParam -i, so the negative
// lParam checks that the signed field comes through.
TEST(SyncMessageQueue, MessagesArriveInOrderWithTheirParameters) {
  EnsureMessageQueue();
  const uint32_t self = CurrentThreadId();
  for (uint32_t i = 1; i <= 5; ++i) ASSERT_TRUE(PostThreadMessage(self, i, i * 10, -static_cast<intptr_t>(i)));
  for (uint32_t i = 1; i <= 5; ++i) {
    ThreadMessage message;
    ASSERT_TRUE(GetMessage(message));
    EXPECT_EQ(message.message, i);
    EXPECT_EQ(message.wParam, i * 10);
    EXPECT_EQ(message.lParam, -static_cast<intptr_t>(i));
  }
  DestroyMessageQueue();
}

// 18 is posted twice to show it is delivered like any other id and does not end the loop; only
// PostQuit does.
TEST(SyncMessageQueue, QuitIsAFlagAndMessageEighteenIsAnOrdinaryMessage) {
  QueueOwner owner([] {
    uint32_t received = 0;
    ThreadMessage message;
    while (GetMessage(message)) received = received * 100 + message.message;
    // The loop packed ids two digits each: 18, then 1818, then 181842. Times 1000 plus quit code 7
    // gives 181842007.
    return received * 1000 + static_cast<uint32_t>(QuitExitCode());
  });
  ASSERT_TRUE(PostThreadMessage(owner.Id(), 18, 0, 0));
  ASSERT_TRUE(PostThreadMessage(owner.Id(), 18, 0, 0));
  ASSERT_TRUE(PostThreadMessage(owner.Id(), 42, 0, 0));
  ASSERT_TRUE(PostQuit(owner.Id(), 7));
  // Both 18s and the 42 (posted before the quit) are delivered, then the loop ends with code 7.
  EXPECT_EQ(owner.Result(), 181842u * 1000 + 7);
}

// Once the quit flag is set, every later get returns false. The timed get also reports timedOut
// false, which tells a quit apart from a time-out.
TEST(SyncMessageQueue, QuitStaysSetForLaterGets) {
  EnsureMessageQueue();
  PostQuitMessage(3);
  ThreadMessage message;
  EXPECT_FALSE(GetMessage(message));
  EXPECT_FALSE(GetMessage(message));
  bool timedOut = true;
  EXPECT_FALSE(GetMessageTimed(message, 1000, &timedOut));
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(QuitExitCode(), 3);
  DestroyMessageQueue();
}

TEST(SyncMessageQueue, PeekLeavesOrRemovesTheFirstMessage) {
  EnsureMessageQueue();
  const uint32_t self = CurrentThreadId();
  ThreadMessage message;
  EXPECT_FALSE(PeekMessage(message, true));
  ASSERT_TRUE(PostThreadMessage(self, 1, 0, 0));
  ASSERT_TRUE(PostThreadMessage(self, 2, 0, 0));

  // With false the first message is copied and left queued; with true it is removed, so the next
  // removing peek sees message 2.
  ASSERT_TRUE(PeekMessage(message, false));
  EXPECT_EQ(message.message, 1u);
  ASSERT_TRUE(PeekMessage(message, true));
  EXPECT_EQ(message.message, 1u);
  ASSERT_TRUE(PeekMessage(message, true));
  EXPECT_EQ(message.message, 2u);
  EXPECT_FALSE(PeekMessage(message, true));
  DestroyMessageQueue();
}

// The owner blocks in GetMessage on an empty queue until the test thread's post wakes it.
TEST(SyncMessageQueue, GetMessageWaitsForAPostFromAnotherThread) {
  QueueOwner owner([] {
    ThreadMessage message;
    return GetMessage(message) ? message.message : 0u;
  });
  ASSERT_TRUE(PostThreadMessage(owner.Id(), 31, 0, 0));
  EXPECT_EQ(owner.Result(), 31u);
}

// The spinning get polls before it blocks; what it returns is exactly what GetMessage returns:
// every message in order, then false at the quit, whether the posts find it polling or asleep.
TEST(SyncMessageQueue, GetMessageSpinningTakesEveryMessageInOrderThenTheQuit) {
  // The three spin lengths cover no polling, a short poll, and a poll long enough to span all the
  // posts.
  for (const uint32_t spinUs : {0u, 50u, 200000u}) {
    SCOPED_TRACE(spinUs);
    QueueOwner owner([spinUs] {
      uint32_t received = 0;
      ThreadMessage message;
      while (GetMessageSpinning(message, spinUs)) received = received * 10 + message.message;
      return received;
    });
    for (uint32_t i = 1; i <= 5; ++i) ASSERT_TRUE(PostThreadMessage(owner.Id(), i, 0, 0));
    ASSERT_TRUE(PostQuit(owner.Id()));
    // One digit per message: 1 through 5 give 12345, and the quit ends the loop without adding a
    // digit.
    EXPECT_EQ(owner.Result(), 12345u);
  }
}

// A message taken by a peek is gone for the spinning get too; the pumping wait's input event
// still follows the queue.
TEST(SyncMessageQueue, GetMessageSpinningSeesNoMessageAPeekTook) {
  EnsureMessageQueue();
  const uint32_t self = CurrentThreadId();
  ThreadMessage message;
  ASSERT_TRUE(PostThreadMessage(self, 1, 0, 0));
  ASSERT_TRUE(PeekMessage(message, true));
  // With message 1 taken by the peek the queue has no input, so a zero-timeout wait on no events
  // times out.
  EXPECT_EQ(MsgWaitForAny(nullptr, 0, 0), kWaitTimeout);
  ASSERT_TRUE(PostThreadMessage(self, 2, 0, 0));
  ASSERT_TRUE(GetMessageSpinning(message, 1000));
  EXPECT_EQ(message.message, 2u);
  PostQuitMessage(0);
  EXPECT_FALSE(GetMessageSpinning(message, 1000));
  DestroyMessageQueue();
}

TEST(SyncMessageQueue, GetMessageTimedTimesOutOnTheManualClock) {
  ManualClock clock;
  QueueOwner owner([] {
    ThreadMessage message;
    bool timedOut = false;
    const bool got = GetMessageTimed(message, 50, &timedOut);
    // Encodes the outcome as 1 for a message taken plus 10 for a time-out, so the two expected
    // results are 1 and 10.
    return (got ? 1u : 0u) + (timedOut ? 10u : 0u);
  });
  // Makes sure the owner's 50 ms deadline is fixed on the process clock before the manual clock
  // moves.
  ASSERT_TRUE(test::TimedWaitersReach(1));
  // At 49 the deadline has not passed, so the post is still taken and the result is 1.
  clock.Advance(49);
  ASSERT_TRUE(PostThreadMessage(owner.Id(), 1, 0, 0));
  EXPECT_EQ(owner.Result(), 1u) << "a message before the deadline is taken";

  QueueOwner idle([] {
    ThreadMessage message;
    bool timedOut = false;
    const bool got = GetMessageTimed(message, 50, &timedOut);
    return (got ? 1u : 0u) + (timedOut ? 10u : 0u);
  });
  ASSERT_TRUE(test::TimedWaitersReach(1));
  // Reaching exactly 50 ends the wait with nothing taken: result 10.
  clock.Advance(50);
  EXPECT_EQ(idle.Result(), 10u);
}

// A zero timeout checks once. An empty queue gives false with timedOut set, while a queued message
// comes back at once with timedOut cleared.
TEST(SyncMessageQueue, GetMessageTimedWithZeroTimeoutDoesNotBlock) {
  ManualClock clock;
  EnsureMessageQueue();
  ThreadMessage message;
  bool timedOut = false;
  EXPECT_FALSE(GetMessageTimed(message, 0, &timedOut));
  EXPECT_TRUE(timedOut);
  ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), 9, 0, 0));
  EXPECT_TRUE(GetMessageTimed(message, 0, &timedOut));
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(message.message, 9u);
  DestroyMessageQueue();
}

// MsgWaitForAny returns a signaled event's index, or the event count (here 2) when the queue has
// input, or kWaitTimeout.
TEST(SyncMsgWaitForAny, AnswersEventsFirstThenTheQueue) {
  EnsureMessageQueue();
  const uint32_t self = CurrentThreadId();
  Event a(false, false), b(true, false);
  Event* events[] = {&a, &b};

  EXPECT_EQ(MsgWaitForAny(events, 2, 0), kWaitTimeout);
  ASSERT_TRUE(PostThreadMessage(self, 4, 0, 0));
  EXPECT_EQ(MsgWaitForAny(events, 2, 0), 2u);
  EXPECT_EQ(MsgWaitForAny(events, 2, 0), 2u) << "the message is still waiting until taken";
  b.Set();
  // b is signaled while message 4 still waits, and index 1 comes back: events are checked before
  // the queue.
  EXPECT_EQ(MsgWaitForAny(events, 2, 0), 1u);
  // b is reset by hand so it does not mask the queue in the checks below.
  b.Reset();

  ThreadMessage message;
  ASSERT_TRUE(PeekMessage(message, true));
  EXPECT_EQ(MsgWaitForAny(events, 2, 0), kWaitTimeout);
  // With no events the queue's index would be 0, but with nothing queued the wait still times out.
  EXPECT_EQ(MsgWaitForAny(nullptr, 0, 0), kWaitTimeout);

  PostQuitMessage();
  EXPECT_EQ(MsgWaitForAny(events, 2, 0), 2u) << "a quit counts as input";
  DestroyMessageQueue();
}

// kMaxWaitObjects events fail while one fewer is accepted, and a null entry or a null array with a
// non-zero count also fails.
TEST(SyncMsgWaitForAny, RejectsBadArguments) {
  Event a(true, true);
  std::vector<Event*> many(kMaxWaitObjects, &a);
  Event* withNull[] = {&a, nullptr};
  EXPECT_EQ(MsgWaitForAny(many.data(), kMaxWaitObjects, 0), kWaitFailed);
  EXPECT_EQ(MsgWaitForAny(withNull, 2, 0), kWaitFailed);
  EXPECT_EQ(MsgWaitForAny(nullptr, 1, 0), kWaitFailed);
  // a starts signaled, so the first index, 0, comes back at once.
  EXPECT_EQ(MsgWaitForAny(many.data(), kMaxWaitObjects - 1, 0), 0u);
  DestroyMessageQueue();
}

// Three rounds, one per way to wake. The post returns 1 (the queue's index after one event), the
// event returns 0, and the clock time-out is coded 9, so results go 1, 10, 109.
TEST(SyncMsgWaitForAny, WakesForAPostOrAnEventAndTimesOutOnTheManualClock) {
  ManualClock clock;
  Event event(false, false);
  Event roundDone(false, false);
  Event* events[] = {&event};
  QueueOwner owner([&] {
    uint32_t results = 0;
    for (int i = 0; i < 3; ++i) {
      const uint32_t result = MsgWaitForAny(events, 1, 100);
      ThreadMessage message;
      // The message is removed so the next round does not wake at once for the same input.
      if (result == 1) PeekMessage(message, true);
      results = results * 10 + (result == kWaitTimeout ? 9 : result);
      // Together with the TimedWaitersReach that follows, this keeps the test from sending the
      // next stimulus before the owner is blocked in a fresh wait.
      roundDone.Set();
    }
    return results;
  });
  ASSERT_TRUE(test::TimedWaitersReach(1));
  ASSERT_TRUE(PostThreadMessage(owner.Id(), 1, 0, 0));  // the queue's index, 1
  ASSERT_TRUE(roundDone.Wait());
  ASSERT_TRUE(test::TimedWaitersReach(1));
  event.Set();  // index 0
  ASSERT_TRUE(roundDone.Wait());
  ASSERT_TRUE(test::TimedWaitersReach(1));
  clock.Advance(100);  // time-out
  EXPECT_EQ(owner.Result(), 109u);
}

}  // namespace
}  // namespace zq::platform
