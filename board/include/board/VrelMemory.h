#pragma once
// Heap blocks for the framework's records and lists. Every allocation of the framework goes
// through here, so tests can make allocations fail (board/VrelTesting.h) and check that nothing is
// half-changed.
//
// Thread-safe.
#include <cstddef>

#include "platform/Export.h"

// A block of bytes (at least 1), or nullptr when no memory is left.
ZQ_EXPORT void* VrelAllocate(size_t bytes);
ZQ_EXPORT void VrelFree(void* block);
