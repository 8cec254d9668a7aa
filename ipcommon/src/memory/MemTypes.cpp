/*
 * Holds the bytes of one image or array in one of three forms and routes new allocations between
 * them. Allocate takes the process lock and asks the active IP buffer's swap blocks for a record,
 * which it wraps in CDividedMem; only when no buffer is active does it fall back to a cleared heap
 * block in CSingleMem. Every Read and Write goes through Transfer, which sizes the copy with
 * CMemTypeRules::TransferCount, checks the caller's buffer and only then fetches the memory.
 * Destroy deletes under the same process lock, so a CDividedMem freeing its record never overlaps
 * the router's search of the blocks.
 */
#include "memory/MemTypes.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "buffer/IPBuffer.h"
#include "memory/ProcessState.h"
#include "swap/SwapMem.h"

namespace plimmet {
namespace {

// In copies from the caller's buffer into the type's memory, as Write does; Out copies the other
// way, as Read does.
enum class Direction { In, Out };

// One transfer between the caller's buffer and memory by the shared rules. memoryOf is asked
// for the memory only once the arguments have passed.
template <typename MemoryOf>
HRESULT Transfer(Direction direction, void* caller, uint64_t total, uint64_t size, uint64_t offset, MemoryOf memoryOf) {
  uint64_t count = 0;
  HRESULT hr = CMemTypeRules::TransferCount(total, size, offset, &count);
  if (FAILED(hr)) return hr;
  if (caller == nullptr) return E_INVALIDARG;
  // memoryOf runs last, so a rejected request never makes a CDividedMem lock its record again.
  auto* memory = static_cast<uint8_t*>(memoryOf());
  if (memory == nullptr) return E_FAIL;
  if (direction == Direction::In) {
    std::memcpy(memory + offset, caller, count);
  } else {
    std::memcpy(caller, memory + offset, count);
  }
  return S_OK;
}

}  // namespace

// Worked through with total 100: size 0 and offset 30 starts at 100 bytes and is cut to 70; size
// 50 and offset 80 gives 20; size 100 and offset 0 gives 100; offset 100 or size 101 gives
// E_INVALIDARG. A total of 0 rejects every call, since any offset is at least 0.
HRESULT CMemTypeRules::TransferCount(uint64_t total, uint64_t size, uint64_t offset, uint64_t* count) {
  if (size > total || offset >= total) return E_INVALIDARG;
  uint64_t bytes = size == 0 ? total : size;
  if (offset != 0 && bytes > total - offset) bytes = total - offset;
  *count = bytes;
  return S_OK;
}

// The delete runs under the process lock, which is taken before any buffer or block lock. A
// CDividedMem destructor freeing its swap record therefore cannot interleave with Allocate's
// search of the blocks.
void CMemType::Destroy(CMemType* type) {
  if (type == nullptr) return;
  std::lock_guard<CCriticalSection> hold(ProcessState::Instance().Lock());
  delete type;
}

HRESULT CMemType::Allocate(CMemType** out, uint64_t size, bool zeroFill) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // The 4 GiB limit is checked first, which also keeps the uint32_t cast of size below from
  // truncating.
  if (size >= kLargestRequest) return E_OUTOFMEMORY;
  if (size == 0) return E_INVALIDARG;
  {
    ProcessState& state = ProcessState::Instance();
    std::lock_guard<CCriticalSection> hold(state.Lock());
    CQelIPBuffer* active = state.ActiveBuffer();
    if (active != nullptr) {
      SwapAllocation allocation;
      const uint32_t flags = zeroFill ? kAllocZeroFill : 0;
      HRESULT hr = active->AllocateFromBlocks(static_cast<uint32_t>(size), flags, &allocation);
      // Any failure of the block allocation becomes E_OUTOFMEMORY, with no retry on the heap.
      if (FAILED(hr)) return E_OUTOFMEMORY;
      // The allocation's pointer is handed over as the resident pointer, so the new CDividedMem
      // starts with its data address cached.
      hr = CDividedMem::Create(out, size, allocation.record, allocation.pointer, allocation.block);
      if (FAILED(hr)) {
        // If the wrapper cannot be made, the record is freed with force, so a locked record still
        // goes back to its block.
        allocation.block->Free(allocation.record, true);
        *out = nullptr;
        return E_UNEXPECTED;
      }
      return S_OK;
    }
  }
  // zeroFill is not passed on, because calloc clears the heap block in every case.
  return CSingleMem::Create(out, size);
}

// --- CSingleMem --------------------------------------------------------------------------------

HRESULT CSingleMem::Create(CMemType** out, uint64_t size) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  void* memory = std::calloc(static_cast<size_t>(size), 1);
  if (memory == nullptr) return E_OUTOFMEMORY;
  auto* type = new (std::nothrow) CSingleMem(size, memory);
  if (type == nullptr) {
    std::free(memory);
    return E_OUTOFMEMORY;
  }
  *out = type;
  return S_OK;
}

CSingleMem::~CSingleMem() { std::free(memory_); }

CMemType* CSingleMem::Write(HRESULT* result, const void* source, uint64_t size, uint64_t offset) {
  *result = Transfer(Direction::In, const_cast<void*>(source), size_, size, offset, [this] { return memory_; });
  return this;
}

CMemType* CSingleMem::GetPointer(HRESULT* result, void** out) {
  if (out == nullptr) {
    *result = E_INVALIDARG;
    return this;
  }
  *out = memory_;
  *result = S_OK;
  return this;
}

CMemType* CSingleMem::Read(HRESULT* result, void* destination, uint64_t size, uint64_t offset) {
  *result = Transfer(Direction::Out, destination, size_, size, offset, [this] { return memory_; });
  return this;
}

// --- COutsideMem -------------------------------------------------------------------------------

HRESULT COutsideMem::Create(CMemType** out, uint64_t size, void* memory) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // Null memory is refused, but size is taken as given, so copies are bounded by the size the
  // caller states.
  if (memory == nullptr) return E_INVALIDARG;
  auto* type = new (std::nothrow) COutsideMem(size, memory);
  if (type == nullptr) return E_OUTOFMEMORY;
  *out = type;
  return S_OK;
}

CMemType* COutsideMem::Write(HRESULT* result, const void* source, uint64_t size, uint64_t offset) {
  *result = Transfer(Direction::In, const_cast<void*>(source), size_, size, offset, [this] { return memory_; });
  return this;
}

CMemType* COutsideMem::GetPointer(HRESULT* result, void** out) {
  if (out == nullptr) {
    *result = E_INVALIDARG;
    return this;
  }
  *out = memory_;
  *result = S_OK;
  return this;
}

CMemType* COutsideMem::Read(HRESULT* result, void* destination, uint64_t size, uint64_t offset) {
  *result = Transfer(Direction::Out, destination, size_, size, offset, [this] { return memory_; });
  return this;
}

// --- CDividedMem -------------------------------------------------------------------------------

HRESULT CDividedMem::Create(CMemType** out, uint64_t size, SwapMemRecord* record, void* resident, CSwapMem* block) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (record == nullptr || resident == nullptr || block == nullptr) return E_INVALIDARG;
  auto* type = new (std::nothrow) CDividedMem(size, record, resident, block);
  if (type == nullptr) return E_OUTOFMEMORY;
  *out = type;
  return S_OK;
}

CDividedMem::~CDividedMem() {
  if (record_ != nullptr) block_->Free(record_, true);
}

// Read and Write pass cache false, so when nothing is cached each copy locks the record anew
// through CSwapMem::Lock, which may reload it from its swap file. GetPointer passes true and keeps
// the pointer for later calls.
void* CDividedMem::Pointer(bool cache) {
  if (resident_ != nullptr) return resident_;
  if (record_ == nullptr) return nullptr;
  void* pointer = nullptr;
  // Any block failure, such as a lock timeout or a failed reload, becomes null, which both
  // Transfer and GetPointer report as E_FAIL.
  if (block_->Lock(&pointer, record_) != ZOV_OK) return nullptr;
  if (cache) resident_ = pointer;
  return pointer;
}

CMemType* CDividedMem::Write(HRESULT* result, const void* source, uint64_t size, uint64_t offset) {
  *result = Transfer(Direction::In, const_cast<void*>(source), size_, size, offset, [this] { return Pointer(false); });
  return this;
}

CMemType* CDividedMem::GetPointer(HRESULT* result, void** out) {
  if (out == nullptr) {
    *result = E_INVALIDARG;
    return this;
  }
  *out = Pointer(true);
  *result = *out != nullptr ? S_OK : E_FAIL;
  return this;
}

CMemType* CDividedMem::Read(HRESULT* result, void* destination, uint64_t size, uint64_t offset) {
  *result = Transfer(Direction::Out, destination, size_, size, offset, [this] { return Pointer(false); });
  return this;
}

}  // namespace plimmet
