/*
 * Keeps a pool of swap-memory blocks from which the process-wide active buffer hands out records,
 * and decides when blocks may be added or dropped and when the active buffer may change. AddBlock
 * prepares a block against a private swap folder before taking any lock, then appends it only if
 * the buffer has not become active in the meantime. TakeBlocks, used by RemoveAll and the
 * destructor, empties the list only while the buffer is inactive and every block is free. Activate
 * and Deactivate change the active buffer held in ProcessState under the process lock, and the
 * active buffer keeps one reference of its own. AllocateFromBlocks walks the blocks in an order
 * set by the threshold.
 */
#include "buffer/IPBuffer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>

#include "memory/ProcessState.h"
#include "platform/Path.h"
#include "swap/SwapMem.h"

namespace plimmet {
namespace {

// Folder name that SwapFolder appends to the platform's temporary folder.
constexpr char kSwapFolderName[] = "PlimmetTemp";

// Makes the swap folder, private to the user. An existing one must be a real folder of this
// user (not a link, not somebody else's), since swap files may hold image data.
bool EnsureSwapFolder(const std::string& folder) {
  // Trailing slashes are stripped so that lstat examines the entry itself, because a trailing
  // slash would make a link be followed; the size check keeps a lone "/" intact.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Mode 0700 gives the owner alone access, and a freshly made folder needs no further checks.
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  // Any failure other than "already exists" is final.
  if (errno != EEXIST) return false;
  struct stat info {};
  // lstat rather than stat, so a link in place of the folder is seen as a link and refused by the
  // check below.
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

HRESULT CQelIPBuffer::Create(IQelIPBuffer** out) {
  if (out == nullptr) return E_INVALIDARG;
  // The starting reference count is whatever RefCount's default gives; the pointer is handed over
  // without an extra AddRef.
  auto* buffer = new (std::nothrow) CQelIPBuffer();
  if (buffer == nullptr) return E_OUTOFMEMORY;
  *out = buffer;
  return S_OK;
}

std::string CQelIPBuffer::SwapFolder() { return zq::platform::TempFolder() + kSwapFolderName + "/"; }

CQelIPBuffer::~CQelIPBuffer() {
  // The blocks are moved into this local vector so that they are destroyed on scope exit, after
  // TakeBlocks has dropped both locks.
  std::vector<std::unique_ptr<CSwapMem>> blocks;
  if (FAILED(TakeBlocks(&blocks))) {
    // Blocks with records still in use go with the process: the memory stays valid for
    // whoever still holds it.
    std::lock_guard<CCriticalSection> hold(lock_);
    for (auto& block : blocks_) block.release();
  }
}

uint32_t CQelIPBuffer::AddRef() { return count_.Increment(); }

uint32_t CQelIPBuffer::Release() {
  // Decrement returns the new count; once it reaches zero the object is gone and the caller must
  // not touch it.
  const uint32_t count = count_.Decrement();
  if (count == 0) delete this;
  return count;
}

// Only a pointer comparison; callers hold the process lock so the answer cannot change under them.
bool CQelIPBuffer::IsActiveLocked() const { return ProcessState::Instance().ActiveBuffer() == this; }

HRESULT CQelIPBuffer::AddBlock(uint64_t size, void* outsideMemory) {
  // Setup takes 32-bit sizes, so 2^32 bytes and above are refused rather than truncated.
  if (size >= (uint64_t{1} << 32)) return E_INVALIDARG;
  try {
    // An early, unlocked check avoids creating swap files for a buffer that is already active; it
    // is repeated under the locks below.
    if (IsActive()) return E_FAIL;
    const std::string folder = SwapFolder();
    if (!EnsureSwapFolder(folder)) return E_FAIL;
    auto block = std::make_unique<CSwapMem>();
    const ZOV_RESULT setup = block->Setup(outsideMemory, folder, static_cast<uint32_t>(size),
                                          static_cast<uint32_t>(size >> kBytesPerRecordShift));
    // A full disk is reported to callers as out of memory.
    if (setup == ZOV_ERR_DISK_FULL) return E_OUTOFMEMORY;
    if (setup != ZOV_OK) return E_FAIL;
    ProcessState& state = ProcessState::Instance();
    // Process lock first, then this buffer's lock, the same order as TakeBlocks uses.
    std::lock_guard<CCriticalSection> holdProcess(state.Lock());
    std::lock_guard<CCriticalSection> hold(lock_);
    if (IsActiveLocked()) return E_FAIL;  // activated meanwhile
    // Ownership moves into the list only after the recheck; on the early return above, the
    // unique_ptr destroys the prepared block.
    blocks_.push_back(std::move(block));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT CQelIPBuffer::TakeBlocks(std::vector<std::unique_ptr<CSwapMem>>* blocks) {
  ProcessState& state = ProcessState::Instance();
  // Both locks are held so that no activation and no allocation can come between the two tests and
  // the swap.
  std::lock_guard<CCriticalSection> holdProcess(state.Lock());
  std::lock_guard<CCriticalSection> hold(lock_);
  if (IsActiveLocked()) return E_FAIL;
  if (!IsUnusedLocked()) return E_FAIL;
  // On success the caller's vector receives the blocks and blocks_ takes the caller's previous
  // contents.
  blocks->swap(blocks_);
  return S_OK;
}

HRESULT CQelIPBuffer::RemoveAll() {
  std::vector<std::unique_ptr<CSwapMem>> blocks;
  return TakeBlocks(&blocks);  // the blocks are destroyed here, outside the locks
}

uint64_t CQelIPBuffer::GetBlockCount() {
  std::lock_guard<CCriticalSection> hold(lock_);
  return blocks_.size();
}

HRESULT CQelIPBuffer::GetBlockInfo(uint64_t index, uint64_t* totalBytes, uint64_t* freeBytes, uint64_t* freeRecords,
                                   uint64_t* largestFree) {
  if (totalBytes == nullptr || freeBytes == nullptr || freeRecords == nullptr || largestFree == nullptr) {
    return E_INVALIDARG;
  }
  *totalBytes = *freeBytes = *freeRecords = *largestFree = 0;
  std::lock_guard<CCriticalSection> hold(lock_);
  if (index >= blocks_.size()) return E_INVALIDARG;
  CSwapMem& block = *blocks_[index];
  if (!block.HasHeader()) return S_OK;
  SwapMemStatistics statistics;
  if (block.GetStatistics(&statistics) != ZOV_OK) return E_FAIL;
  *totalBytes = statistics.dataSize;
  *freeBytes = statistics.totalGaps;
  *freeRecords = statistics.freeRecords;
  *largestFree = statistics.largestGap;
  return S_OK;
}

HRESULT CQelIPBuffer::SetThreshold(uint64_t threshold) {
  std::lock_guard<CCriticalSection> hold(lock_);
  // Affects only the search order of later allocations; the all-ones default makes every 32-bit
  // request search from the first block.
  threshold_ = threshold;
  return S_OK;
}

uint64_t CQelIPBuffer::GetThreshold() {
  std::lock_guard<CCriticalSection> hold(lock_);
  return threshold_;
}

bool CQelIPBuffer::IsUnusedLocked() {
  for (const auto& block : blocks_) {
    // Blocks without a header are skipped and count as unused; an empty list is unused.
    if (!block->HasHeader()) continue;
    SwapMemStatistics statistics;
    // A block whose statistics cannot be read counts as in use.
    if (block->GetStatistics(&statistics) != ZOV_OK) return false;
    // Every record free means freeRecords equals capacity; one record held makes the buffer used.
    if (statistics.freeRecords != statistics.capacity) return false;
  }
  return true;
}

BOOL CQelIPBuffer::IsUnused() {
  std::lock_guard<CCriticalSection> hold(lock_);
  return IsUnusedLocked() ? TRUE : FALSE;
}

HRESULT CQelIPBuffer::Activate() {
  ProcessState& state = ProcessState::Instance();
  CQelIPBuffer* previous = nullptr;
  {
    std::lock_guard<CCriticalSection> holdProcess(state.Lock());
    CQelIPBuffer* active = state.ActiveBuffer();
    // Activating the buffer that is already active changes nothing and takes no new reference.
    if (active == this) return S_OK;
    // The current active buffer may be replaced only while none of its blocks holds a record.
    if (active != nullptr && !active->IsUnused()) return E_FAIL;
    // This reference belongs to ProcessState for as long as the buffer stays active.
    AddRef();
    previous = active;
    state.SetActiveBuffer(this);
  }
  // Released after the process lock is dropped, because this may delete the previous buffer, and
  // its destructor takes the process lock again through TakeBlocks.
  if (previous != nullptr) previous->Release();
  return S_OK;
}

HRESULT CQelIPBuffer::Deactivate() {
  ProcessState& state = ProcessState::Instance();
  bool wasActive = false;
  {
    std::lock_guard<CCriticalSection> holdProcess(state.Lock());
    // A buffer that still holds records is refused even when it is not the active one.
    if (!IsUnused()) return E_FAIL;
    if (state.ActiveBuffer() == this) {
      state.SetActiveBuffer(nullptr);
      wasActive = true;
    }
  }
  if (wasActive) Release();  // may be the last reference: nothing of this object after it
  return S_OK;
}

BOOL CQelIPBuffer::IsActive() {
  std::lock_guard<CCriticalSection> holdProcess(ProcessState::Instance().Lock());
  return IsActiveLocked() ? TRUE : FALSE;
}

HRESULT CQelIPBuffer::AllocateFromBlocks(uint32_t size, uint32_t flags, SwapAllocation* allocation) {
  std::lock_guard<CCriticalSection> hold(lock_);
  const size_t count = blocks_.size();
  // Requests of at least threshold_ bytes search from the last block; with 3 blocks and i = 0, 1,
  // 2 the indices visited are 2, 1, 0.
  const bool fromLast = size >= threshold_;
  for (size_t i = 0; i < count; ++i) {
    CSwapMem* block = blocks_[fromLast ? count - 1 - i : i].get();
    if (!block->HasHeader()) continue;
    SwapMemRecord* record = nullptr;
    void* pointer = nullptr;
    // The first block that accepts the request wins; a failure in one block just moves on to the
    // next.
    if (block->Alloc(&record, size, flags, &pointer) == ZOV_OK) {
      allocation->block = block;
      allocation->record = record;
      allocation->pointer = pointer;
      return S_OK;
    }
  }
  return E_OUTOFMEMORY;
}

}  // namespace plimmet
