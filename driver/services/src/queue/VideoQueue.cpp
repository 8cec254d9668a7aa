/*
 * A ring of fixed-size frame slots shared by one writer and one reader. Each slot holds a stamp of
 * m_stampBytes followed by a frame, and two free-running counters index the slots modulo the slot
 * count. The writer fills GetWriteSlot, or copies a frame in through Push, and Commit stamps the
 * slot and publishes it; the reader checks CanRead, takes GetReadSlot and GetReadStamp, then calls
 * Pop. The memory is either an area given to SetBuffer before Allocate or one that Allocate
 * mallocs and Free releases.
 */
#include "services/VideoQueue.h"

#include <cstdlib>
#include <cstring>

#include "../common/RecordingClock.h"

CVQueue::~CVQueue() { Free(); }

// Free forgets only owned memory, so an area given to SetBuffer survives this call and is used as
// it is; it must hold at least stride * slotCount bytes.
BOOL CVQueue::Allocate(uint32_t frameBytes, uint32_t slotCount) {
  Free();
  if (frameBytes == 0 || slotCount < 2) return FALSE;
  const uint64_t stride = uint64_t{frameBytes} + m_stampBytes;
  if (stride > 0xFFFFFFFFull) return FALSE;
  if (m_area == nullptr) {
    const uint64_t bytes = stride * slotCount;
    if (bytes > SIZE_MAX) return FALSE;
    m_ownMemory = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (m_ownMemory == nullptr) return FALSE;
    m_area = m_ownMemory;
  }
  m_read.store(0, std::memory_order_relaxed);
  m_write.store(0, std::memory_order_relaxed);
  m_slotCount = slotCount;
  m_stride = static_cast<uint32_t>(stride);
  return TRUE;
}

BOOL CVQueue::Free() {
  m_stride = 0;
  m_read.store(0, std::memory_order_relaxed);
  m_write.store(0, std::memory_order_relaxed);
  m_slotCount = 0;
  if (m_area == m_ownMemory) m_area = nullptr;
  std::free(m_ownMemory);
  m_ownMemory = nullptr;
  return TRUE;
}

BOOL CVQueue::SetBuffer(void* area) {
  m_area = static_cast<uint8_t*>(area);
  return TRUE;
}

uint32_t CVQueue::GetQueued() const {
  // Both counters are unsigned and wrap together, so the difference stays correct across the wrap
  // while at most m_slotCount slots are queued.
  return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
}

BOOL CVQueue::CanWrite() const {
  const uint32_t queued = m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire);
  return m_slotCount != 0 && queued < m_slotCount;
}

BOOL CVQueue::CanRead() const {
  return m_write.load(std::memory_order_acquire) != m_read.load(std::memory_order_relaxed);
}

uint8_t* CVQueue::SlotOf(uint32_t counter) const {
  if (m_area == nullptr || m_slotCount == 0) return nullptr;
  return m_area + static_cast<size_t>(counter % m_slotCount) * m_stride;
}

uint8_t* CVQueue::GetWriteSlot() const {
  uint8_t* slot = SlotOf(m_write.load(std::memory_order_relaxed));
  return slot != nullptr ? slot + m_stampBytes : nullptr;
}

uint8_t* CVQueue::GetReadSlot() const {
  uint8_t* slot = SlotOf(m_read.load(std::memory_order_relaxed));
  return slot != nullptr ? slot + m_stampBytes : nullptr;
}

uint32_t CVQueue::GetReadStamp() const {
  if (!CanRead()) return 0;
  uint32_t stamp = 0;
  std::memcpy(&stamp, SlotOf(m_read.load(std::memory_order_relaxed)), sizeof stamp);
  return stamp;
}

BOOL CVQueue::SetStamp(uint32_t ms) {
  m_pendingStamp = ms;
  return TRUE;
}

BOOL CVQueue::Commit() {
  if (!CanWrite() || m_area == nullptr) return FALSE;
  const uint32_t write = m_write.load(std::memory_order_relaxed);
  // A pending stamp of 0 means none, and the recording clock is used instead; the pending stamp is
  // not cleared, so it applies to later commits until it is set again.
  const uint32_t stamp = m_pendingStamp != 0 ? m_pendingStamp : zq::services::RecordingNowMs();
  std::memcpy(SlotOf(write), &stamp, sizeof stamp);
  // The stamp and frame are written before this release store, so a reader that sees the new count
  // also sees both.
  m_write.store(write + 1, std::memory_order_release);
  return TRUE;
}

BOOL CVQueue::Push(const void* frame) {
  if (frame == nullptr || !CanWrite() || m_area == nullptr) return FALSE;
  std::memcpy(GetWriteSlot(), frame, m_stride - m_stampBytes);
  return Commit();
}

BOOL CVQueue::Pop() {
  if (!CanRead()) return FALSE;
  m_read.store(m_read.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  return TRUE;
}

BOOL CVQueue::Discard() {
  if (m_area == nullptr) return FALSE;
  // Drops everything queued by moving the read counter up to the write counter.
  m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release);
  return TRUE;
}
