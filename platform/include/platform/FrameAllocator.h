#pragma once
// An allocator for whole-frame buffers: a block of 2 MiB or more is aligned to 2 MiB and asked
// of the kernel as huge pages, so that copying a frame of several megabytes walks a few page
// table entries instead of thousands. Smaller blocks come from the usual heap. Where the kernel
// gives no huge pages the advice is ignored and the memory is ordinary.
// Threads: stateless; any thread.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace zq::platform {

template <typename T>
class FrameAllocator {
 public:
  using value_type = T;

  FrameAllocator() noexcept = default;
  template <typename U>
  FrameAllocator(const FrameAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > (static_cast<std::size_t>(-1) - kHugePage) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kHugePage) return static_cast<T*>(::operator new(bytes));
    const std::size_t rounded = RoundedToHugePages(bytes);
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block == nullptr) throw std::bad_alloc();
    ::madvise(block, rounded, MADV_HUGEPAGE);
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t count) noexcept {
    if (count * sizeof(T) < kHugePage) {
      ::operator delete(block);
    } else {
      std::free(block);
    }
  }

  template <typename U>
  bool operator==(const FrameAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static std::size_t RoundedToHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
};

// A byte buffer that holds one or more frames.
using FrameBytes = std::vector<unsigned char, FrameAllocator<unsigned char>>;

}  // namespace zq::platform
