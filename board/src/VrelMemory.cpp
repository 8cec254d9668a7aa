// Heap blocks with an optional failure switch for tests.
#include "board/VrelMemory.h"
#include "board/VrelTesting.h"

#include <atomic>
#include <cstdlib>

namespace {
// Allocations left before failures start; negative means never fail.
std::atomic<int> g_allocationsLeft{-1};

bool AllocationAllowed() {
  int left = g_allocationsLeft.load();
  while (left >= 0) {
    if (left == 0) return false;
    if (g_allocationsLeft.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}
}  // namespace

void* VrelAllocate(size_t bytes) {
  if (!AllocationAllowed()) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void VrelFree(void* block) { std::free(block); }

namespace zq::board::testing {
void FailAllocationsAfter(int succeeding) { g_allocationsLeft.store(succeeding < 0 ? -1 : succeeding); }
}  // namespace zq::board::testing
