// The 32-entry message ring.
#include "core/TaskMessageRing.h"

#include <algorithm>

CTaskMessageRing::CTaskMessageRing(const CTaskMessageRing& other) { *this = other; }

CTaskMessageRing& CTaskMessageRing::operator=(const CTaskMessageRing& other) {
  if (this == &other) return *this;
  // The other ring is read under its own lock into locals, and only then is this ring's lock
  // taken, so the two locks are never held at once.
  Entry entries[kEntries];
  uint32_t read, write;
  {
    std::lock_guard lock(other.m_section);
    std::copy(std::begin(other.m_entries), std::end(other.m_entries), entries);
    read = other.m_read;
    write = other.m_write;
  }
  std::lock_guard lock(m_section);
  std::copy(std::begin(entries), std::end(entries), m_entries);
  m_read = read;
  m_write = write;
  return *this;
}

tagVRELRESULT CTaskMessageRing::Put(int32_t message, uint64_t wParam, int64_t lParam) {
  std::lock_guard lock(m_section);
  m_entries[m_write] = {message, wParam, lParam};
  // The write index wraps modulo kEntries, for example from 31 back to 0.
  m_write = (m_write + 1) % kEntries;
  return VREL_OK;
}

tagVRELRESULT CTaskMessageRing::Get(int32_t* message, uint64_t* wParam, int64_t* lParam) {
  std::lock_guard lock(m_section);
  // Equal indices mean the ring is empty. Each successful Get advances the read index by one and
  // wraps the same way Put does.
  if (m_read == m_write) return VREL_FAILED;
  const Entry& entry = m_entries[m_read];
  // Null outputs are skipped, so passing all three as null just drops the next entry.
  if (message != nullptr) *message = entry.message;
  if (wParam != nullptr) *wParam = entry.wParam;
  if (lParam != nullptr) *lParam = entry.lParam;
  m_read = (m_read + 1) % kEntries;
  return VREL_OK;
}
