#pragma once
// A ring of 32 messages {message, wParam, lParam}. The writer never waits and nothing checks for
// overflow: after 32 writes without a read the write index meets the read index and the ring
// reads as empty.
//
// Thread-safe: any thread (one critical section).
#include <cstdint>
#include <mutex>

#include "board/VrelTypes.h"
#include "platform/Export.h"

class ZQ_EXPORT CTaskMessageRing {
 public:
  static constexpr uint32_t kEntries = 32;

  CTaskMessageRing() = default;
  CTaskMessageRing(const CTaskMessageRing& other);
  CTaskMessageRing& operator=(const CTaskMessageRing& other);

  // Writes at the write index, which then advances.
  tagVRELRESULT Put(int32_t message, uint64_t wParam, int64_t lParam);
  // 1 when empty; otherwise reads at the read index, which then advances, and returns 0.
  tagVRELRESULT Get(int32_t* message, uint64_t* wParam, int64_t* lParam);

 private:
  struct Entry {
    int32_t message;
    uint64_t wParam;
    int64_t lParam;
  };
  mutable std::recursive_mutex m_section;
  Entry m_entries[kEntries] = {};
  uint32_t m_read = 0;
  uint32_t m_write = 0;
};
