#pragma once
// IQelIPBuffer: a pool of swap-memory blocks reserved in advance for image processing. While a
// buffer is the process's active IP buffer, every image and array made without caller memory
// takes its memory from the buffer's blocks instead of the heap; a request that no block can
// hold fails with E_OUTOFMEMORY (there is no fall-back to the heap). At most one buffer is
// active per process, and the library holds one reference on it while it is.
//
// Blocks can be added and removed only while the buffer is inactive. A buffer whose memory is
// in use (an image or array made from it is alive) can be neither deactivated nor emptied.
//
// Threads: every operation may be called from any thread; each buffer serialises itself, and
// the change of the active buffer is serialised process-wide.
#include <cstdint>

#include "ipcommon/QelRefComm.h"

class IQelIPBuffer : public IQelRefComm {
 public:
  // Adds a block of size bytes: over outside memory (which must hold size bytes and outlive the
  // block) or, when that is null, reserved by the buffer. E_FAIL while the buffer is active or
  // when the swap folder cannot be made; E_OUTOFMEMORY when the block's memory or record table
  // cannot be reserved (also for blocks under 3040 bytes, whose record table comes out empty);
  // E_INVALIDARG for a size of 4 GiB or more.
  virtual HRESULT AddBlock(uint64_t size, void* outsideMemory) = 0;
  // Removes every block. E_FAIL while the buffer is active or while a block still holds memory
  // in use.
  virtual HRESULT RemoveAll() = 0;
  virtual uint64_t GetBlockCount() = 0;
  // The statistics of block index: its data bytes, the sum of its free gaps, its free records
  // and its largest free gap. E_INVALIDARG for a null out pointer (nothing written) or an index
  // not below GetBlockCount (all four set to 0).
  virtual HRESULT GetBlockInfo(uint64_t index, uint64_t* totalBytes, uint64_t* freeBytes, uint64_t* freeRecords,
                               uint64_t* largestFree) = 0;
  // Requests of at least threshold bytes search the blocks from the last one backwards, smaller
  // ones from the first. Starts at all ones. Always S_OK.
  virtual HRESULT SetThreshold(uint64_t threshold) = 0;
  virtual uint64_t GetThreshold() = 0;
  // TRUE when no block holds a record.
  virtual BOOL IsUnused() = 0;
  // Makes this buffer the active one. E_FAIL while another active buffer is in use; an unused
  // active buffer is replaced without being deactivated first.
  virtual HRESULT Activate() = 0;
  // Stops this buffer being the active one. E_FAIL while it is in use, active or not; S_OK also
  // when it was not active.
  virtual HRESULT Deactivate() = 0;
  virtual BOOL IsActive() = 0;

 protected:
  virtual ~IQelIPBuffer() = default;
};
