#pragma once
// Making and removing the message queue of a thread other than the caller: a Thread makes its
// queue before its OS thread exists and removes it when the body returns.
//
// Thread-safe.
#include <cstdint>

namespace zq::platform::detail {

// Creates the queue of threadId if it has none.
void CreateMessageQueueFor(uint32_t threadId);
// Removes the queue of threadId; later posts to it fail, queued messages are dropped.
void DestroyMessageQueueFor(uint32_t threadId);

}  // namespace zq::platform::detail
