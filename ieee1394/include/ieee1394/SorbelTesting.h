#pragma once
// Test hooks of the 1394 access library, not part of the K1394 interface.
//
// Threads: SetSharedNameSuffixForTests while the library is not initialised; ForceThrowsForTests
// from any thread, for that thread.
#include <cstdint>
#include <string>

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

}  // namespace zq::ieee1394
