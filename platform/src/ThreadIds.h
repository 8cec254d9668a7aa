#pragma once
// Thread ids are handed out by one process-wide counter. A thread started by this layer gets its
// id before it exists (so its message queue can be made first) and adopts it on entry; any other
// thread draws one on its first CurrentThreadId().
//
// Thread-safe.
#include <cstdint>

namespace zq::platform::detail {

// A fresh id, never 0.
uint32_t AllocateThreadId();
// Makes id the calling thread's id; called first thing on a thread this layer starts.
void AdoptThreadId(uint32_t id);

}  // namespace zq::platform::detail
