#pragma once
// Thread message queues addressed by 32-bit thread id. A thread owns at most one queue; a
// Thread (Thread.h) has one from start to end, any other thread creates its own with
// EnsureMessageQueue. Posting to an id without a queue fails.
//
// Quit is a flag of the queue, not a message number: once set, GetMessage returns false after
// the messages already queued have been taken.
//
// Thread-safe: posts from any thread; Get / Peek / PostQuitMessage act on the caller's own queue.
#include <cstdint>

#include "platform/Event.h"
#include "platform/Export.h"

namespace zq::platform {

struct ThreadMessage {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Creates the calling thread's queue if it has none. Idempotent.
ZQ_EXPORT void EnsureMessageQueue();
// Destroys the calling thread's queue (messages still queued are dropped). Threads that made a
// queue with EnsureMessageQueue call this before they end; a Thread's queue goes by itself.
ZQ_EXPORT void DestroyMessageQueue();
ZQ_EXPORT bool HasMessageQueue(uint32_t threadId);

// Appends a message to the queue of threadId; false when that thread has no queue.
ZQ_EXPORT bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Sets the quit flag of threadId's queue; false when it has no queue.
ZQ_EXPORT bool PostQuit(uint32_t threadId, int32_t exitCode = 0);
// Sets the quit flag of the calling thread's queue.
ZQ_EXPORT void PostQuitMessage(int32_t exitCode = 0);

// Blocks until a message arrives (true) or the quit flag is set and the queue is empty (false).
// Creates the caller's queue if it has none.
ZQ_EXPORT bool GetMessage(ThreadMessage& out);
// GetMessage for a thread whose next message usually follows within microseconds (a frame's
// hand-off from one thread to the next): it first polls its queue without sleeping for up to
// spinMicroseconds of real time, so that a post finds it awake and no wake-up is paid, then
// blocks as GetMessage does. The poll only reads; what is returned is exactly as GetMessage's.
ZQ_EXPORT bool GetMessageSpinning(ThreadMessage& out, uint32_t spinMicroseconds);
// Like GetMessage with a time-out on the process clock; false on quit or time-out (timedOut says which).
ZQ_EXPORT bool GetMessageTimed(ThreadMessage& out, uint32_t timeoutMs, bool* timedOut = nullptr);
// Non-blocking: true and the first message (removed when remove is set) if one is queued.
ZQ_EXPORT bool PeekMessage(ThreadMessage& out, bool remove);
// The exit code given with the quit flag of the caller's queue (0 if none).
ZQ_EXPORT int32_t QuitExitCode();

// The message-pumping wait: returns the lowest signalled event index as WaitForAny does, count
// when a message is waiting in the caller's queue (or its quit flag is set), kWaitTimeout, or
// kWaitFailed (a null entry, or count over kMaxWaitObjects - 1: the queue takes the last slot).
// count may be 0 to wait for messages alone. Creates the caller's queue if it has none.
ZQ_EXPORT uint32_t MsgWaitForAny(Event* const* events, uint32_t count, uint32_t timeoutMs);

}  // namespace zq::platform
