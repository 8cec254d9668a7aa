#pragma once
// An allocator for whole-frame buffers: a block of 2 MiB or more is aligned to 2 MiB and its
// whole 2 MiB pages are asked of the kernel as huge pages, so that copying a frame of several
// megabytes walks a few page-table entries instead of thousands. Smaller blocks come from the
// usual heap. Where the kernel gives no huge pages the advice is ignored and the memory is
// ordinary.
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
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kHugePage) return static_cast<T*>(::operator new(bytes));
    // Exactly the bytes asked for (so a read past them is still caught by the address checker);
    // only the whole huge pages inside the block are advised.
    void* block = nullptr;
    if (::posix_memalign(&block, kHugePage, bytes) != 0) throw std::bad_alloc();
    ::madvise(block, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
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
};

// A byte buffer that holds one or more frames.
using FrameBytes = std::vector<unsigned char, FrameAllocator<unsigned char>>;

}  // namespace zq::platform
