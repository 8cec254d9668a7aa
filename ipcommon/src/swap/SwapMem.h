#pragma once
// CSwapMem: one swap-memory block. A region of memory carved into ranges on demand, each range
// belonging to an allocation record with a GUID, a state and a lock count. The record table
// holds a bounded number of records (the capacity). Ranges are found first-fit in address
// order and are multiples of 32 bytes.
//
// A record that is unlocked and moveable can be evicted: its bytes go to the swap file
// "<swap folder>{GUID}.dat" and its range is freed; locking it later reloads the bytes into a
// new range and deletes the file. The library's own allocations are fixed and locked from the
// start, so they are never evicted.
//
// Threads: Setup before the block is shared; then Alloc, Free, Lock, GetStatistics and
// Teardown from any thread (they serialise on the block lock). Destruction when no other
// thread uses the block.
#include <cstdint>
#include <string>
#include <string_view>

#include "memory/CriticalSection.h"
#include "result/ZovResult.h"
#include "swap/SwapBlockLock.h"
#include "swap/SwapMemLayout.h"

#include <atomic>

namespace plimmet {

struct SwapMemStatistics {
  uint32_t capacity = 0;
  uint32_t freeRecords = 0;
  uint32_t dataSize = 0;
  uint32_t largestGap = 0;
  uint32_t totalGaps = 0;
};

class CSwapMem {
 public:
  // The folder length plus the braced GUID must stay below this.
  static constexpr size_t kMaxPath = 255;
  // Bytes per record that a block sizes its own capacity by (capacity 0 at Setup).
  static constexpr uint64_t kBytesPerRecordNumerator = 15200;
  static constexpr uint64_t kBytesPerRecordDenominator = 5;

  CSwapMem() = default;
  ~CSwapMem();
  CSwapMem(const CSwapMem&) = delete;
  CSwapMem& operator=(const CSwapMem&) = delete;

  // Sets the block up once: over outsideMemory (size bytes the caller keeps) or a region
  // reserved here, with the swap folder (an existing folder written with a trailing
  // separator), and a record table of capacity records (0: chosen from the size). ZOV_OK, also
  // when already set up; ZOV_ERR_INVALID_FOLDER; ZOV_ERR_MAX_PATH; ZOV_ERR_DISK_FULL when the
  // header, the table or the data region cannot be reserved (a capacity of 0 included).
  ZOV_RESULT Setup(void* outsideMemory, std::string_view folder, uint32_t size, uint32_t capacity);
  // A new record of size bytes. flags: kAllocMoveable, kAllocZeroFill, kAllocReserveId (an id
  // without data; needs kAllocMoveable and no pointer). With pointer, the record starts locked
  // and *pointer receives its data.
  ZOV_RESULT Alloc(SwapMemRecord** record, uint32_t size, uint32_t flags, void** pointer);
  // Frees a record. A locked record needs force (else ZOV_ERR_INUSE); a record not in use gives
  // ZOV_ERR_ALREADY_RELEASED.
  ZOV_RESULT Free(SwapMemRecord* record, bool force);
  // Locks a record (reloading it when swapped out) and gives its data.
  ZOV_RESULT Lock(void** pointer, SwapMemRecord* record);
  ZOV_RESULT GetStatistics(SwapMemStatistics* statistics);
  // Deletes the swap files of all swapped-out records.
  ZOV_RESULT Teardown();

  bool HasHeader() const { return header_.load(std::memory_order_acquire) != nullptr; }
  uint32_t Capacity() const;
  // The record's swap file: the swap folder, its braced GUID, ".dat".
  std::string SwapFilePath(const SwapMemRecord* record) const;
  // The address of the block's lock, stored in the header and in every record.
  uint64_t LockHandle() const { return reinterpret_cast<uint64_t>(&blockLock_); }

 private:
  struct Range {
    uint8_t* start = nullptr;
    SwapMemRecord* predecessor = nullptr;
  };

  SwapMemHeader* Header() const { return header_.load(std::memory_order_acquire); }
  bool IsSlot(const SwapMemRecord* record) const;
  ZOV_RESULT PlaceRecord(const GUID& id, SwapMemRecord** slot);
  ZOV_RESULT FindRange(uint32_t size, bool evictionAllowed, Range* range);
  bool FirstFit(uint64_t rounded, Range* range) const;
  uint64_t LargestGap(bool movableIsFree) const;
  ZOV_RESULT Evict(SwapMemRecord* record);
  ZOV_RESULT Reload(SwapMemRecord* record);
  void ReleaseRegions();

  CCriticalSection setupLock_;
  bool outsideMemory_ = false;
  std::atomic<SwapMemHeader*> header_{nullptr};
  SwapMemRecord* table_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t tableBytes_ = 0;
  size_t dataBytes_ = 0;
  SwapBlockLock blockLock_;
};

}  // namespace plimmet
