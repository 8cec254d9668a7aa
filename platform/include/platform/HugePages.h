#pragma once
// Advice that the first touches of a large fresh buffer fault in huge pages where the system
// allows it: a frame-size buffer then costs a few faults instead of thousands. Only the whole
// 2 MiB pages inside the buffer are advised; the contents do not change, and where the kernel
// gives no huge pages the advice is ignored.
// Threads: stateless; any thread.
#include <sys/mman.h>

#include <cstdint>

namespace zq::platform {

inline void AdviseHugePages(void* data, uint64_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (data == nullptr || bytes < 2 * kHuge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace zq::platform
