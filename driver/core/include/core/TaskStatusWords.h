#pragma once
// Two status words of the task core, the wished status and the completed status, each changed
// under one mutex. Every operation returns the new (or tested) value.
//
// Thread-safe: any thread.
#include <cstdint>

#include "platform/Export.h"
#include "platform/Mutex.h"

class ZQ_EXPORT CTaskStatusWords {
 public:
  CTaskStatusWords() = default;
  CTaskStatusWords(const CTaskStatusWords& other);
  CTaskStatusWords& operator=(const CTaskStatusWords& other);

  uint32_t GetWish();
  uint32_t SetWish(uint32_t value);
  uint32_t ClrWish();
  uint32_t SetBitWish(uint32_t bits);
  uint32_t ClrBitWish(uint32_t bits);
  uint32_t ChkBitWish(uint32_t bits);

  uint32_t GetComplete();
  uint32_t SetComplete(uint32_t value);
  uint32_t ClrComplete();
  uint32_t SetBitComplete(uint32_t bits);
  uint32_t ClrBitComplete(uint32_t bits);
  uint32_t ChkBitComplete(uint32_t bits);

  // Clears both words (returns 0); 1 when complete equals wish, else 0.
  uint32_t ClrStatus();
  uint32_t ChkStatus();

 private:
  mutable zq::platform::RecursiveTimedMutex m_mutex;
  uint32_t m_wish ZQ_GUARDED_BY(m_mutex) = 0;
  uint32_t m_complete ZQ_GUARDED_BY(m_mutex) = 0;
};
