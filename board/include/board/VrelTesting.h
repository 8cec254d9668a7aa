#pragma once
// Switches for tests: failing allocations and a small log wrap size.
//
// Thread-safe.
#include "platform/Export.h"

namespace zq::board::testing {
// After `succeeding` more allocations, every VrelAllocate fails until this is called again;
// a negative value switches the failures off.
ZQ_EXPORT void FailAllocationsAfter(int succeeding);
// Makes the log start its file over after this many bytes instead of 500,000,000 (0 restores).
ZQ_EXPORT void SetLogWrapBytes(unsigned long long bytes);
}  // namespace zq::board::testing
