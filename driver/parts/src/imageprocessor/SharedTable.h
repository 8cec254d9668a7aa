#pragma once
// The 8-bit and 10-bit output tables are handed to the black balancer (GetLUT1, GetLUT2), which
// reads single entries on the task thread without the image processor's lock. Entries of those
// tables are therefore written and read as relaxed atomics: a reader sees an old or a new entry,
// never a torn one, and no data race.
#include <atomic>

namespace zq::parts {

template <typename T>
inline void StoreShared(T& slot, T value) {
  std::atomic_ref<T>(slot).store(value, std::memory_order_relaxed);
}

template <typename T>
inline T LoadShared(const T& slot) {
  return std::atomic_ref<T>(const_cast<T&>(slot)).load(std::memory_order_relaxed);
}

}  // namespace zq::parts
