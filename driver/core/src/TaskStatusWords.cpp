// The wished and completed status words.
#include "core/TaskStatusWords.h"

#include <mutex>

using Guard = zq::platform::RecursiveMutexLock;

CTaskStatusWords::CTaskStatusWords(const CTaskStatusWords& other) { *this = other; }

// The other's words are read under its mutex and written here under this one, so both mutexes are
// never held together.
CTaskStatusWords& CTaskStatusWords::operator=(const CTaskStatusWords& other) {
  if (this == &other) return *this;
  uint32_t wish, complete;
  {
    Guard lock(other.m_mutex);
    wish = other.m_wish;
    complete = other.m_complete;
  }
  Guard lock(m_mutex);
  m_wish = wish;
  m_complete = complete;
  return *this;
}

uint32_t CTaskStatusWords::GetWish() {
  Guard lock(m_mutex);
  return m_wish;
}
// Each setter returns the word's new value. For example, SetBitWish(0x4) on a wish of 0x3 returns
// 0x7.
uint32_t CTaskStatusWords::SetWish(uint32_t value) {
  Guard lock(m_mutex);
  return m_wish = value;
}
uint32_t CTaskStatusWords::ClrWish() {
  Guard lock(m_mutex);
  return m_wish = 0;
}
uint32_t CTaskStatusWords::SetBitWish(uint32_t bits) {
  Guard lock(m_mutex);
  return m_wish |= bits;
}
uint32_t CTaskStatusWords::ClrBitWish(uint32_t bits) {
  Guard lock(m_mutex);
  // Only the given bits are cleared: a wish of 0x7 with bits 0x2 becomes 0x5.
  return m_wish &= ~bits;
}
// The masked bits are returned rather than a flag, so any nonzero result means at least one of the
// bits is set.
uint32_t CTaskStatusWords::ChkBitWish(uint32_t bits) {
  Guard lock(m_mutex);
  return m_wish & bits;
}

uint32_t CTaskStatusWords::GetComplete() {
  Guard lock(m_mutex);
  return m_complete;
}
uint32_t CTaskStatusWords::SetComplete(uint32_t value) {
  Guard lock(m_mutex);
  return m_complete = value;
}
uint32_t CTaskStatusWords::ClrComplete() {
  Guard lock(m_mutex);
  return m_complete = 0;
}
uint32_t CTaskStatusWords::SetBitComplete(uint32_t bits) {
  Guard lock(m_mutex);
  return m_complete |= bits;
}
uint32_t CTaskStatusWords::ClrBitComplete(uint32_t bits) {
  Guard lock(m_mutex);
  return m_complete &= ~bits;
}
uint32_t CTaskStatusWords::ChkBitComplete(uint32_t bits) {
  Guard lock(m_mutex);
  return m_complete & bits;
}

// Both words are cleared under one lock, so ChkStatus cannot see one cleared and the other not.
// The result is always 0.
uint32_t CTaskStatusWords::ClrStatus() {
  Guard lock(m_mutex);
  m_wish = 0;
  m_complete = 0;
  return 0;
}

// Returns 1 only when the two words are exactly equal, including both 0 after ClrStatus. A
// completed word with extra bits counts as unequal.
uint32_t CTaskStatusWords::ChkStatus() {
  Guard lock(m_mutex);
  return m_complete == m_wish ? 1 : 0;
}
