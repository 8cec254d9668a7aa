#pragma once
// Test hooks of the 1394 access library, not part of the K1394 interface.
//
// Threads: call while the library is not initialised.
#include <string>

#include "platform/Export.h"

namespace zq::ieee1394 {

// The shared counters' names get this suffix ("" restores the fixed names). Child processes
// take the suffix from the environment variable ZQ_K1394_SHARED_SUFFIX, which this also sets.
ZQ_EXPORT void SetSharedNameSuffixForTests(const std::string& suffix);

}  // namespace zq::ieee1394
