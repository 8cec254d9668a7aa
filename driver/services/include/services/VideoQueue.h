#pragma once
// CVQueue: the frame ring between the camera's frame thread (the producer, through the recorder)
// and a recording server's thread (the consumer). A slot is a u32 time stamp in ms followed by
// the frame bytes; slot k starts at k x stride. The slot of counter c is c mod slot count; the
// ring holds write - read frames.
//
// Threads: single producer, single consumer, no lock. Only the producer moves the write counter
// (SetStamp, Commit, Push) and only the consumer moves the read counter (Pop, Discard); a slot's
// bytes are published by the release store of the write counter and taken by the consumer's
// acquire load. Allocate, Free and SetBuffer run while neither side uses the ring.
#include <atomic>
#include <cstdint>

#include "platform/Export.h"
#include "platform/Types.h"

class ZQ_EXPORT CVQueue {
 public:
  static constexpr uint32_t kStampBytes = 4;

  CVQueue() = default;
  virtual ~CVQueue();
  CVQueue(const CVQueue&) = delete;
  CVQueue& operator=(const CVQueue&) = delete;

  // Free first; FALSE when frameBytes is 0, slotCount is below 2, the sizes do not fit, or the
  // own memory cannot be allocated. Without a caller's area, slotCount x (frameBytes + 4) bytes
  // are allocated. Both counters start at 0.
  BOOL Allocate(uint32_t frameBytes, uint32_t slotCount);
  // Counters, stride and slot count := 0; the own memory is freed (a caller's area stays set).
  BOOL Free();
  // The caller's memory for the slots (null = none). The caller keeps it valid until Free.
  BOOL SetBuffer(void* area);

  BOOL CanWrite() const;  // not full
  BOOL CanRead() const;   // not empty
  // The frame part of the slot of the write (read) counter; null without slots.
  uint8_t* GetWriteSlot() const;
  uint8_t* GetReadSlot() const;
  // The time stamp of the read slot (0 when empty).
  uint32_t GetReadStamp() const;

  // Time stamp for the next committed slot; 0 = take the current time at the commit.
  BOOL SetStamp(uint32_t ms);
  // Publishes the write slot (its frame already filled in place); FALSE when full.
  BOOL Commit();
  // Copies a frame into the write slot and commits it; FALSE when full or frame is null.
  BOOL Push(const void* frame);
  // Consumer: drops the frame at the read counter; returns whether there was one.
  BOOL Pop();
  // Consumer: drops every queued frame (read := write); returns whether there is a slot area.
  BOOL Discard();

  uint32_t GetSlotCount() const { return m_slotCount; }
  uint32_t GetStride() const { return m_stride; }
  uint32_t GetQueued() const;
  bool UsesCallerMemory() const { return m_area != nullptr && m_area != m_ownMemory; }

 private:
  uint8_t* SlotOf(uint32_t counter) const;

  uint32_t m_stampBytes = kStampBytes;
  uint32_t m_stride = 0;
  std::atomic<uint32_t> m_read{0};
  std::atomic<uint32_t> m_write{0};
  uint32_t m_slotCount = 0;
  uint8_t* m_ownMemory = nullptr;
  uint8_t* m_area = nullptr;
  uint32_t m_pendingStamp = 0;
};
