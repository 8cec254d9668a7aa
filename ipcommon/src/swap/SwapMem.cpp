/*
 * Runs one swap-memory block: a header and a hashed record table in private mapped memory, plus a
 * data region that is either mapped here or supplied by the caller. Each live record sits in the
 * all list in allocation order. While its bytes are in the data region it also sits in the
 * resident list in address order, which FirstFit, LargestGap and GetStatistics walk to find the
 * gaps between ranges. When no gap fits, FindRange marks movable records as candidates and Evict
 * writes them to per-record files in the block's folder; Lock brings a swapped-out record back
 * through Reload. Setup must succeed first; Alloc, Free, Lock, GetStatistics and Teardown take the
 * block lock, and the helpers they call expect it held.
 */
#include "swap/SwapMem.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "file/FileAccess.h"
#include "file/PathType.h"
#include "platform/Types.h"
#include "swap/RecordCapacity.h"

namespace plimmet {
namespace {

// Fixed or locked records can never be evicted, so LargestGap treats only these as walls when
// eviction is allowed.
constexpr uint32_t kImmovable = kRecordFixed | kRecordLocked;

// Zero-filled memory straight from the system; null for 0 bytes or on failure.
void* Reserve(size_t bytes) {
  if (bytes == 0) return nullptr;
  // Anonymous private mappings arrive zero-filled, and Setup relies on this for every header field
  // it does not set.
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void Unreserve(void* memory, size_t bytes) {
  if (memory != nullptr && bytes != 0) ::munmap(memory, bytes);
}

// The mask needs kSwapGranule to be a power of two; a granule of 16, for example, would turn 20
// into 32 and leave 32 as it is.
uint64_t RoundUp(uint64_t size) { return (size + kSwapGranule - 1) & ~uint64_t{kSwapGranule - 1}; }

uint32_t LowHash(const GUID& id) {
  uint64_t first = 0;
  uint64_t last = 0;
  std::memcpy(&first, &id, 8);
  std::memcpy(&last, reinterpret_cast<const uint8_t*>(&id) + 8, 8);
  return static_cast<uint32_t>(first ^ last);
}

}  // namespace

CSwapMem::~CSwapMem() {
  // Teardown runs before the regions go, because it reads the header and the record table to find
  // the swap files.
  Teardown();
  ReleaseRegions();
}

void CSwapMem::ReleaseRegions() {
  Unreserve(table_, tableBytes_);
  table_ = nullptr;
  tableBytes_ = 0;
  if (!outsideMemory_) Unreserve(data_, dataBytes_);
  data_ = nullptr;
  dataBytes_ = 0;
  // The header is taken out with an exchange, so HasHeader sees null from then on and the header
  // is unmapped only once.
  SwapMemHeader* header = header_.exchange(nullptr, std::memory_order_acq_rel);
  Unreserve(header, kSwapMemHeaderSize);
}

uint32_t CSwapMem::Capacity() const {
  const SwapMemHeader* header = Header();
  return header == nullptr ? 0 : header->capacity;
}

ZOV_RESULT CSwapMem::Setup(void* outsideMemory, std::string_view folder, uint32_t size, uint32_t capacity) {
  std::lock_guard<CCriticalSection> hold(setupLock_);
  // Setup runs once: after a header exists, later calls return ZOV_OK without looking at their
  // arguments.
  if (HasHeader()) return ZOV_OK;
  if (folder.empty()) return ZOV_ERR_INVALID_FOLDER;
  // The path type must be exactly an existing folder; any other flag combination is refused.
  if (GetPathType(folder) != (kPathExists | kPathTypeFolder)) return ZOV_ERR_INVALID_FOLDER;

  GUID id = zq::platform::NewGuid();
  std::string idText;
  try {
    idText = zq::platform::GuidToString(id);
  } catch (const std::bad_alloc&) {
    return ZOV_ERR_EXCEPTION_NEW;
  }
  // The folder plus the GUID text must stay below kMaxPath, since SwapFilePath joins them for
  // every swap file.
  if (folder.size() + idText.size() >= kMaxPath) return ZOV_ERR_MAX_PATH;

  auto* header = static_cast<SwapMemHeader*>(Reserve(kSwapMemHeaderSize));
  if (capacity == 0) {
    // One record per kBytesPerRecordNumerator / kBytesPerRecordDenominator bytes of data, rounded
    // to a probable prime. The product is formed in 64 bits so a large size does not overflow
    // before the division.
    capacity = ChooseRecordCapacity(
        static_cast<uint32_t>(uint64_t{size} * kBytesPerRecordDenominator / kBytesPerRecordNumerator));
  }
  const uint64_t tableBytes = uint64_t{capacity} * sizeof(SwapMemRecord);
  table_ = static_cast<SwapMemRecord*>(Reserve(static_cast<size_t>(tableBytes)));
  tableBytes_ = table_ != nullptr ? static_cast<size_t>(tableBytes) : 0;
  if (outsideMemory != nullptr) {
    outsideMemory_ = true;
    data_ = static_cast<uint8_t*>(outsideMemory);
    dataBytes_ = size;
  } else {
    outsideMemory_ = false;
    data_ = static_cast<uint8_t*>(Reserve(size));
    dataBytes_ = data_ != nullptr ? size : 0;
  }
  // Any missing region gives ZOV_ERR_DISK_FULL. A size of 0, or one that yields a capacity of 0,
  // lands here because Reserve returns null for 0 bytes. The header is not yet in header_, so it
  // is unmapped here on its own.
  if (header == nullptr || table_ == nullptr || data_ == nullptr) {
    Unreserve(header, kSwapMemHeaderSize);
    ReleaseRegions();
    return ZOV_ERR_DISK_FULL;
  }

  std::memcpy(header->magic, kSwapMemMagic, sizeof(kSwapMemMagic));
  header->id = id;
  header->mutexHandle = LockHandle();
  header->headerSize = kSwapMemHeaderSize;
  header->table = table_;
  header->capacity = capacity;
  header->all.linkOffset = offsetof(SwapMemRecord, allLink);
  header->resident.linkOffset = offsetof(SwapMemRecord, residentLink);
  header->data = data_;
  header->dataSize = size;
  // No terminator is copied; the zero-filled mapping supplies it, which SwapFilePath needs when it
  // reads folder as a C string.
  std::memcpy(header->folder, folder.data(), folder.size());
  // Published last with release order, so a reader that loads it with acquire order sees every
  // field set above.
  header_.store(header, std::memory_order_release);
  return ZOV_OK;
}

std::string CSwapMem::SwapFilePath(const SwapMemRecord* record) const {
  const SwapMemHeader* header = Header();
  if (header == nullptr || record == nullptr) return {};
  try {
    // The folder is joined to the GUID text with no separator added, so the folder text itself
    // decides where the file lands.
    return std::string(header->folder) + zq::platform::GuidToString(record->id) + ".dat";
  } catch (const std::bad_alloc&) {
    return {};
  }
}

bool CSwapMem::IsSlot(const SwapMemRecord* record) const {
  const SwapMemHeader* header = Header();
  if (header == nullptr || record == nullptr) return false;
  const auto address = reinterpret_cast<uintptr_t>(record);
  const auto first = reinterpret_cast<uintptr_t>(header->table);
  if (address < first) return false;
  const uintptr_t offset = address - first;
  // Only exact slot addresses inside the table pass. With table T and record size R, T + 2R is
  // slot 2 when capacity is above 2, and T + R + 1 fails the remainder test.
  return offset % sizeof(SwapMemRecord) == 0 && offset / sizeof(SwapMemRecord) < header->capacity;
}

ZOV_RESULT CSwapMem::PlaceRecord(const GUID& id, SwapMemRecord** slot) {
  SwapMemHeader* header = Header();
  const uint32_t capacity = header->capacity;
  const uint32_t hash = LowHash(id);
  uint32_t index = 0;
  for (uint32_t i = 0; i < 20; ++i) {
    // The first probe is hash % capacity, and each later index is built from the previous one.
    // With capacity 7 and hash 10 the probes run 3, 1, 5 and so on.
    index = ((i - index + capacity) * i + hash) % capacity;
    SwapMemRecord& candidate = header->table[index];
    if ((candidate.state & kRecordInUse) == 0) {
      *slot = &candidate;
      return ZOV_OK;
    }
    if (candidate.id == id) return ZOV_ERR_ALREADYEXIST_ID;
  }
  // After 20 probes a linear scan visits every other slot once, so a free slot is found whenever
  // one exists.
  for (uint32_t probe = (index + 1) % capacity; probe != index; probe = (probe + 1) % capacity) {
    SwapMemRecord& candidate = header->table[probe];
    if ((candidate.state & kRecordInUse) == 0) {
      *slot = &candidate;
      return ZOV_OK;
    }
    if (candidate.id == id) return ZOV_ERR_ALREADYEXIST_ID;
  }
  return ZOV_ERR_NOT_ENOUGH_RESOURCE;
}

bool CSwapMem::FirstFit(uint64_t rounded, Range* range) const {
  const SwapMemHeader* header = Header();
  const SwapList& resident = header->resident;
  uint8_t* cursor = header->data;
  SwapMemRecord* predecessor = nullptr;
  for (SwapMemRecord* record = SwapListOps::First(resident); record != nullptr;
       record = SwapListOps::Next(resident, record)) {
    // Candidates count as free space, so the gap found may span records that FindRange then
    // evicts.
    if ((record->state & kRecordCandidate) != 0) continue;
    if (static_cast<uint64_t>(record->data - cursor) >= rounded) {
      *range = Range{cursor, predecessor};
      return true;
    }
    cursor = record->data + record->rangeSize;
    predecessor = record;
  }
  if (static_cast<uint64_t>(header->data + header->dataSize - cursor) < rounded) return false;
  *range = Range{cursor, predecessor};
  return true;
}

uint64_t CSwapMem::LargestGap(bool movableIsFree) const {
  const SwapMemHeader* header = Header();
  const SwapList& resident = header->resident;
  uint8_t* cursor = header->data;
  uint64_t largest = 0;
  for (SwapMemRecord* record = SwapListOps::First(resident); record != nullptr;
       record = SwapListOps::Next(resident, record)) {
    // When eviction is allowed only immovable records split gaps, giving the largest space
    // eviction could clear; FindRange uses this to refuse early.
    if (movableIsFree && (record->state & kImmovable) == 0) continue;
    largest = std::max<uint64_t>(largest, static_cast<uint64_t>(record->data - cursor));
    cursor = record->data + record->rangeSize;
  }
  return std::max<uint64_t>(largest, static_cast<uint64_t>(header->data + header->dataSize - cursor));
}

ZOV_RESULT CSwapMem::FindRange(uint32_t size, bool evictionAllowed, Range* range) {
  SwapMemHeader* header = Header();
  const uint64_t rounded = RoundUp(size);
  if (size == 0 || rounded > header->dataSize) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  // ZOV_ERR_CANT_ALLOCATE comes before any record is marked, when no gap could be large enough
  // even with every movable record cleared (if eviction is allowed).
  if (rounded > LargestGap(evictionAllowed)) return ZOV_ERR_CANT_ALLOCATE;

  const SwapList& all = header->all;
  // candidateLink.next points at the link field inside the next record, so subtracting this offset
  // gives back the record.
  constexpr uint64_t kCandidateOffset = offsetof(SwapMemRecord, candidateLink);
  SwapMemRecord* chain = nullptr;
  SwapMemRecord* lastCandidate = nullptr;
  // Clears the candidate flag and link from every marked record; every exit after marking runs it,
  // so no record keeps the mark.
  auto unmark = [&chain]() {
    while (chain != nullptr) {
      SwapMemRecord* next = chain->candidateLink.next == nullptr
                                ? nullptr
                                : reinterpret_cast<SwapMemRecord*>(
                                      reinterpret_cast<uint8_t*>(chain->candidateLink.next) - kCandidateOffset);
      chain->state &= ~kRecordCandidate;
      chain->candidateLink = SwapLink{nullptr, nullptr};
      chain = next;
    }
  };

  // Each pass marks one more evictable record, walking the all list from its start in allocation
  // order, and retries FirstFit with the marked records treated as free.
  while (!FirstFit(rounded, range)) {
    if (!evictionAllowed) return ZOV_ERR_NOT_ENOUGH_RESOURCE;
    SwapMemRecord* candidate =
        lastCandidate == nullptr ? SwapListOps::First(all) : SwapListOps::Next(all, lastCandidate);
    // Swapped-out records hold no range, fixed and locked ones cannot move, and marked ones are
    // already counted.
    constexpr uint32_t kNotCandidate = kRecordFixed | kRecordSwappedOut | kRecordLocked | kRecordCandidate;
    while (candidate != nullptr && (candidate->state & kNotCandidate) != 0) {
      candidate = SwapListOps::Next(all, candidate);
    }
    if (candidate == nullptr) {
      unmark();
      return ZOV_ERR_NOT_ENOUGH_RESOURCE;
    }
    candidate->state |= kRecordCandidate;
    candidate->candidateLink.next = chain == nullptr ? nullptr : &chain->candidateLink;
    chain = candidate;
    lastCandidate = candidate;
  }

  // Eviction happens only if marks were needed. The resident record after the gap's predecessor is
  // evicted, which unlinks it, until the space from range->start to the next record or the data
  // end reaches rounded.
  if (chain != nullptr) {
    uint8_t* const dataEnd = header->data + header->dataSize;
    for (;;) {
      SwapMemRecord* next = range->predecessor == nullptr ? SwapListOps::First(header->resident)
                                                          : SwapListOps::Next(header->resident, range->predecessor);
      uint8_t* const end = next == nullptr ? dataEnd : next->data;
      if (static_cast<uint64_t>(end - range->start) >= rounded) break;
      const ZOV_RESULT evicted = Evict(next);
      if (evicted != ZOV_OK) {
        unmark();
        return evicted;
      }
    }
  }
  unmark();
  return ZOV_OK;
}

ZOV_RESULT CSwapMem::Evict(SwapMemRecord* record) {
  if ((record->state & kRecordSwappedOut) != 0) return ZOV_OK;
  if ((record->state & kRecordLocked) != 0) return ZOV_ERR_INUSE;
  if ((record->state & kRecordFixed) != 0) return ZOV_ERR_NON_MOVEABLE;
  const std::string path = SwapFilePath(record);
  if (path.empty()) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  // Only requestedSize bytes are written, so the rounding tail of the range is not kept.
  const ZOV_RESULT written = WriteSwapFile(path, record->data, record->requestedSize);
  if (written != ZOV_OK) return written;
  SwapListOps::Remove(Header()->resident, record);
  // The range is given up: the record leaves the resident list and keeps only its table slot and
  // its place in the all list.
  record->data = nullptr;
  record->rangeSize = 0;
  record->state |= kRecordSwappedOut;
  return ZOV_OK;
}

ZOV_RESULT CSwapMem::Reload(SwapMemRecord* record) {
  if ((record->state & kRecordSwappedOut) == 0) return ZOV_OK;
  Range range;
  // Eviction is allowed, so bringing one record back may push others out to their files.
  const ZOV_RESULT found = FindRange(record->requestedSize, true, &range);
  if (found != ZOV_OK) return found;
  if ((record->state & kRecordNoContent) == 0) {
    const std::string path = SwapFilePath(record);
    if (path.empty()) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
    const ZOV_RESULT read = ReadSwapFile(path, range.start, record->requestedSize);
    if (read != ZOV_OK) return read;
    DeleteSwapFile(path);
  } else if ((record->flags & kAllocZeroFill) != 0) {
    // An id reserved without data gets its first range cleared when zero fill was asked for.
    std::memset(range.start, 0, record->requestedSize);
  }
  record->data = range.start;
  record->rangeSize = static_cast<uint32_t>(RoundUp(record->requestedSize));
  record->state &= ~(kRecordNoContent | kRecordSwappedOut);
  // Linking after the gap's predecessor keeps the resident list in address order.
  SwapListOps::InsertAfter(Header()->resident, range.predecessor, record);
  return ZOV_OK;
}

ZOV_RESULT CSwapMem::Alloc(SwapMemRecord** record, uint32_t size, uint32_t flags, void** pointer) {
  if (record == nullptr) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  *record = nullptr;
  if (pointer != nullptr) *pointer = nullptr;
  // A reserve-only request must be movable and must not ask for a pointer, as the record gets no
  // range until its first Lock.
  if ((flags & kAllocReserveId) != 0 && (pointer != nullptr || (flags & kAllocMoveable) == 0)) {
    return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  }
  if (size == 0) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  SwapMemHeader* header = Header();
  if (header == nullptr) return ZOV_ERR_NOT_ACCEPTED_NOW;
  if (RoundUp(size) > header->dataSize) return ZOV_ERR_NOT_ENOUGH_RESOURCE;

  SwapBlockLockGuard hold(blockLock_, &header->lockWord, &header->holderThread);
  if (hold.result() != ZOV_OK) return hold.result();
  // Checked under the lock, so a free table slot remains for PlaceRecord to find.
  if (header->capacity <= header->all.count) return ZOV_ERR_NOT_ENOUGH_RESOURCE;

  const GUID id = zq::platform::NewGuid();
  SwapMemRecord* slot = nullptr;
  // The slot is chosen before the range but not written until FindRange succeeds, so a failed
  // range search leaves the slot free.
  ZOV_RESULT result = PlaceRecord(id, &slot);
  if (result != ZOV_OK) return result;

  Range range;
  const bool reserveOnly = (flags & kAllocReserveId) != 0;
  if (!reserveOnly) {
    result = FindRange(size, true, &range);
    if (result != ZOV_OK) return result;
    if ((flags & kAllocZeroFill) != 0) std::memset(range.start, 0, size);
  }

  std::memset(slot, 0, sizeof(SwapMemRecord));
  slot->id = id;
  slot->data = reserveOnly ? nullptr : range.start;
  slot->rangeSize = reserveOnly ? 0 : static_cast<uint32_t>(RoundUp(size));
  slot->requestedSize = size;
  slot->sequence = ++header->sequence;
  slot->flags = flags;
  // Without kAllocMoveable the record is fixed and is never chosen for eviction.
  slot->state = kRecordInUse | ((flags & kAllocMoveable) == 0 ? kRecordFixed : 0);
  slot->mutexHandle = header->mutexHandle;
  SwapListOps::PushBack(header->all, slot);
  if (reserveOnly) {
    // A reserve-only record starts swapped out with no content. Its first Lock runs Reload, which
    // finds it a range and clears it when zero fill was asked for.
    slot->state |= kRecordNoContent | kRecordSwappedOut;
  } else {
    SwapListOps::InsertAfter(header->resident, range.predecessor, slot);
  }
  if (pointer != nullptr) {
    // Returning a pointer leaves the record locked with a lock count of 1, so it cannot be
    // evicted.
    std::atomic_ref<uint32_t>(slot->lockCount).store(1);
    slot->state |= kRecordLocked;
    *pointer = slot->data;
  }
  *record = slot;
  return ZOV_OK;
}

ZOV_RESULT CSwapMem::Free(SwapMemRecord* record, bool force) {
  if (record == nullptr) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  SwapMemHeader* header = Header();
  if (header == nullptr) return ZOV_ERR_NOT_ACCEPTED_NOW;
  if (!IsSlot(record)) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  SwapBlockLockGuard hold(blockLock_, &header->lockWord, &header->holderThread);
  if (hold.result() != ZOV_OK) return hold.result();
  if ((record->state & kRecordInUse) == 0) return ZOV_ERR_ALREADY_RELEASED;
  // force frees a locked record too, as CDividedMem's destructor asks for.
  if ((record->state & kRecordLocked) != 0 && !force) return ZOV_ERR_INUSE;
  if ((record->state & kRecordSwappedOut) != 0) {
    if ((record->state & kRecordNoContent) == 0) DeleteSwapFile(SwapFilePath(record));
  } else {
    SwapListOps::Remove(header->resident, record);
  }
  SwapListOps::Remove(header->all, record);
  // Zeroing clears kRecordInUse, so the slot is free again for PlaceRecord and a second Free gives
  // ZOV_ERR_ALREADY_RELEASED.
  std::memset(record, 0, sizeof(SwapMemRecord));
  return ZOV_OK;
}

ZOV_RESULT CSwapMem::Lock(void** pointer, SwapMemRecord* record) {
  if (pointer == nullptr || record == nullptr) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  *pointer = nullptr;
  SwapMemHeader* header = Header();
  if (header == nullptr) return ZOV_ERR_NOT_ACCEPTED_NOW;
  if (!IsSlot(record)) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  SwapBlockLockGuard hold(blockLock_, &header->lockWord, &header->holderThread);
  if (hold.result() != ZOV_OK) return hold.result();
  if ((record->state & kRecordInUse) == 0) return ZOV_ERR_ALREADY_RELEASED;
  // Reload comes before the count and flag change, so a failed reload leaves the record unlocked.
  const ZOV_RESULT reloaded = Reload(record);
  if (reloaded != ZOV_OK) return reloaded;
  std::atomic_ref<uint32_t>(record->lockCount).fetch_add(1);
  record->state |= kRecordLocked;
  *pointer = record->data;
  return ZOV_OK;
}

ZOV_RESULT CSwapMem::GetStatistics(SwapMemStatistics* statistics) {
  if (statistics == nullptr) return ZOV_ERR_INSUFFICIENT_PARAMETERS;
  *statistics = SwapMemStatistics{};
  SwapMemHeader* header = Header();
  if (header == nullptr) return ZOV_ERR_NOT_ACCEPTED_NOW;
  SwapBlockLockGuard hold(blockLock_, &header->lockWord, &header->holderThread);
  if (hold.result() != ZOV_OK) return hold.result();
  statistics->capacity = header->capacity;
  statistics->freeRecords = header->capacity - header->all.count;
  statistics->dataSize = header->dataSize;
  uint8_t* cursor = header->data;
  uint64_t largest = 0;
  uint64_t total = 0;
  const SwapList& resident = header->resident;
  for (SwapMemRecord* record = SwapListOps::First(resident); record != nullptr;
       record = SwapListOps::Next(resident, record)) {
    // Gaps are measured in address order. With data 0 to 1000 and records at 0-100 and 300-400,
    // the gaps are 0 and 200 and the tail is 600, giving a largest gap of 600 and a total of 800.
    const auto gap = static_cast<uint64_t>(record->data - cursor);
    largest = std::max(largest, gap);
    total += gap;
    cursor = record->data + record->rangeSize;
  }
  const auto tail = static_cast<uint64_t>(header->data + header->dataSize - cursor);
  statistics->largestGap = static_cast<uint32_t>(std::max(largest, tail));
  statistics->totalGaps = static_cast<uint32_t>(total + tail);
  return ZOV_OK;
}

ZOV_RESULT CSwapMem::Teardown() {
  SwapMemHeader* header = Header();
  if (header == nullptr) return ZOV_ERR_NOT_ACCEPTED_NOW;
  // The swap files go even when the lock cannot be had.
  SwapBlockLockGuard hold(blockLock_, &header->lockWord, &header->holderThread);
  // Every table slot is scanned, and only in-use records that are swapped out with content have a
  // file to delete.
  for (uint32_t i = 0; i < header->capacity; ++i) {
    const SwapMemRecord& record = header->table[i];
    if ((record.state & kRecordInUse) != 0 && (record.state & kRecordSwappedOut) != 0 &&
        (record.state & kRecordNoContent) == 0) {
      DeleteSwapFile(SwapFilePath(&record));
    }
  }
  // The lock's result is returned, so a caller can see ZOV_ERR_LOCK_FAIL even though the files
  // were deleted.
  return hold.result();
}

}  // namespace plimmet
