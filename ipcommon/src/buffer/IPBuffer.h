#pragma once
// CQelIPBuffer: the IP buffer, a pool of swap-memory blocks (IQelIPBuffer in QelIPBuffer.h).
//
// Locks, always taken in this order: the process lock (ProcessState.h), then this buffer's
// lock, then a block's lock. Activate, Deactivate and IsActive run under the process lock;
// the "unused" test and the change of the active buffer happen together under it, and
// allocations from the active buffer run under it too, so no allocation can slip in between.
// A block that still holds records is never destroyed.
//
// Threads: every operation from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ipcommon/QelIPBuffer.h"
#include "memory/CriticalSection.h"
#include "memory/RefCount.h"

namespace plimmet {

class CSwapMem;
struct SwapMemRecord;

// A range handed out by one of the active buffer's blocks, already locked.
struct SwapAllocation {
  CSwapMem* block = nullptr;
  SwapMemRecord* record = nullptr;
  void* pointer = nullptr;
};

class CQelIPBuffer final : public IQelIPBuffer {
 public:
  // One record per this many bytes of a block.
  static constexpr unsigned kBytesPerRecordShift = 19;

  static HRESULT Create(IQelIPBuffer** out);
  // The swap folder: the temporary folder followed by "PlimmetTemp/".
  static std::string SwapFolder();

  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT AddBlock(uint64_t size, void* outsideMemory) override;
  HRESULT RemoveAll() override;
  uint64_t GetBlockCount() override;
  HRESULT GetBlockInfo(uint64_t index, uint64_t* totalBytes, uint64_t* freeBytes, uint64_t* freeRecords,
                       uint64_t* largestFree) override;
  HRESULT SetThreshold(uint64_t threshold) override;
  uint64_t GetThreshold() override;
  BOOL IsUnused() override;
  HRESULT Activate() override;
  HRESULT Deactivate() override;
  BOOL IsActive() override;

  // For the allocation router, under the process lock: a locked, fixed record of size bytes
  // from the first block that can hold it, searching from the first block for requests below
  // the threshold and from the last one otherwise. E_OUTOFMEMORY when none can.
  HRESULT AllocateFromBlocks(uint32_t size, uint32_t flags, SwapAllocation* allocation);

 private:
  CQelIPBuffer() = default;
  ~CQelIPBuffer() override;
  // Under lock_: no block holds a record.
  bool IsUnusedLocked();
  // Under the process lock: whether this buffer is the active one.
  bool IsActiveLocked() const;
  // Takes every block out of the list unless the buffer is active or a block is in use.
  HRESULT TakeBlocks(std::vector<std::unique_ptr<CSwapMem>>* blocks);

  RefCount count_;
  std::vector<std::unique_ptr<CSwapMem>> blocks_;
  uint64_t threshold_ = ~uint64_t{0};
  CCriticalSection lock_;
};

}  // namespace plimmet
