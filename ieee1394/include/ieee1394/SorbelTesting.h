#pragma once
// Test hooks of the 1394 access library, not part of the K1394 interface.
//
// Threads: SetSharedNameSuffixForTests while the library is not initialised; ForceThrowsForTests
// from any thread, for that thread; the service-thread hooks from any thread.
#include <cstdint>
#include <string>

#include "ieee1394/K1394.h"
#include "platform/Export.h"

namespace zq::ieee1394 {

// The shared counters' names get this suffix ("" restores the fixed names). Child processes
// take the suffix from the environment variable ZQ_K1394_SHARED_SUFFIX, which this also sets.
ZQ_EXPORT void SetSharedNameSuffixForTests(const std::string& suffix);

// What an operation of the library throws when a test makes it fail.
enum class ForcedThrow {
  OutOfMemory,  // std::bad_alloc
  Other,        // std::runtime_error
};
// The calling thread's next `times` driver requests and adapter-list reads (DevList_GetFirst)
// throw `what` instead of running; 0 stops it. The library's own threads are not affected.
ZQ_EXPORT void ForceThrowsForTests(ForcedThrow what, uint32_t times);

// The library's three service threads.
enum class ServiceThreadKind {
  BusReset,         // calls the bus-reset procedures
  IncomingRequest,  // takes the requests that arrive for mapped ranges
  Completion,       // finishes pending transactions and queued isochronous buffers
};
// The thread's next `times` passes throw `what` where the pass has work in hand: the bus-reset
// thread before it calls a procedure, the request thread before it takes an arrived request, the
// completion thread before it finishes a transaction or buffer. 0 stops it.
ZQ_EXPORT void ForceServiceThreadThrowsForTests(ServiceThreadKind thread, ForcedThrow what, uint32_t times);
// The failure the thread's top caught last, as a call reports one (K1394_NO_MEMORY for a failed
// allocation, K1394_FAILURE for any other exception); K1394_SUCCESS when none since
// K1394Initialize. `failures` (optional) receives how many it caught.
ZQ_EXPORT K1394Result ServiceThreadErrorForTests(ServiceThreadKind thread, uint32_t* failures = nullptr);

}  // namespace zq::ieee1394
