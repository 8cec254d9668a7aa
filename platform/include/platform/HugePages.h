#pragma once
// Advice that the first touches of a large fresh buffer fault in huge pages where the system
// allows it: a frame-size buffer then costs a few page faults instead of thousands. Advice only;
// the contents do not change, and where the kernel gives no huge pages nothing happens.
// Threads: stateless; any thread.
#include <sys/mman.h>

#include <cstdint>

namespace zq::platform {

inline void AdviseHugePages(void* data, uint64_t bytes) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  if (data == nullptr || bytes < 2 * kHugePage) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace zq::platform
