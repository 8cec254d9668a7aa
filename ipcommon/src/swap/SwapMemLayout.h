#pragma once
// The records of a swap-memory block: its 1024-byte header and its 152-byte allocation
// records, with the intrusive lists that tie the records together.
//
// A list's head and tail point at the link fields inside the records; a record's address is
// the link's address minus the list's link offset.
//
// Threads: plain data; CSwapMem guards it with the block lock.
#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

namespace plimmet {

struct SwapLink {
  SwapLink* next;
  SwapLink* previous;
};
static_assert(sizeof(SwapLink) == 16);

struct SwapList {
  SwapLink* head;
  SwapLink* tail;
  uint32_t count;
  uint32_t reserved;
  uint64_t linkOffset;
};
static_assert(sizeof(SwapList) == 32);

// Record state bits.
constexpr uint32_t kRecordInUse = 0x1;
constexpr uint32_t kRecordFixed = 0x2;
constexpr uint32_t kRecordNoContent = 0x4;
constexpr uint32_t kRecordSwappedOut = 0x10;
constexpr uint32_t kRecordLocked = 0x20;
constexpr uint32_t kRecordCandidate = 0x100;

// Allocation flags.
constexpr uint32_t kAllocMoveable = 0x2;
constexpr uint32_t kAllocZeroFill = 0x40;
constexpr uint32_t kAllocReserveId = 0x10000;

// Bytes are handed out in multiples of this.
constexpr uint32_t kSwapGranule = 32;

struct SwapMemRecord {
  SwapLink allLink;        // list of all records, in allocation order
  SwapLink residentLink;   // list of resident records, in address order
  SwapLink candidateLink;  // transient chain of eviction candidates
  uint8_t reserved0[32];
  GUID id;
  uint32_t lockCount;  // changed atomically
  uint32_t requestedSize;
  uint32_t reserved1;
  uint32_t state;
  uint32_t sequence;
  uint32_t reserved2;
  uint8_t* data;       // null while swapped out
  uint32_t rangeSize;  // requested size rounded up to the granule; 0 while swapped out
  uint32_t flags;
  uint64_t reserved3;
  uint64_t mutexHandle;  // the block's lock at allocation
};
static_assert(sizeof(SwapMemRecord) == 152);
static_assert(offsetof(SwapMemRecord, residentLink) == 16);
static_assert(offsetof(SwapMemRecord, candidateLink) == 32);
static_assert(offsetof(SwapMemRecord, id) == 80);
static_assert(offsetof(SwapMemRecord, lockCount) == 96);
static_assert(offsetof(SwapMemRecord, requestedSize) == 100);
static_assert(offsetof(SwapMemRecord, state) == 108);
static_assert(offsetof(SwapMemRecord, sequence) == 112);
static_assert(offsetof(SwapMemRecord, data) == 120);
static_assert(offsetof(SwapMemRecord, rangeSize) == 128);
static_assert(offsetof(SwapMemRecord, flags) == 132);
static_assert(offsetof(SwapMemRecord, mutexHandle) == 144);

constexpr char kSwapMemMagic[] = "ZOVSWAPMEMv100";
constexpr uint32_t kSwapMemHeaderSize = 1024;
constexpr size_t kSwapFolderBytes = 510;

struct SwapMemHeader {
  char magic[16];
  GUID id;
  uint32_t lockWord;      // bit 31 set while the block is locked
  uint32_t holderThread;  // the lock holder's thread id
  uint64_t mutexHandle;
  uint32_t headerSize;
  uint32_t sequence;  // allocation counter
  SwapMemRecord* table;
  uint32_t capacity;
  uint32_t reserved0;
  SwapList all;
  SwapList resident;
  uint8_t reserved1[96];
  uint8_t* data;
  uint32_t dataSize;
  char folder[kSwapFolderBytes];  // the swap folder (UTF-8, NUL-terminated)
  uint8_t reserved2[270];
};
static_assert(sizeof(SwapMemHeader) == kSwapMemHeaderSize);
static_assert(offsetof(SwapMemHeader, id) == 16);
static_assert(offsetof(SwapMemHeader, lockWord) == 32);
static_assert(offsetof(SwapMemHeader, holderThread) == 36);
static_assert(offsetof(SwapMemHeader, mutexHandle) == 40);
static_assert(offsetof(SwapMemHeader, headerSize) == 48);
static_assert(offsetof(SwapMemHeader, sequence) == 52);
static_assert(offsetof(SwapMemHeader, table) == 56);
static_assert(offsetof(SwapMemHeader, capacity) == 64);
static_assert(offsetof(SwapMemHeader, all) == 72);
static_assert(offsetof(SwapMemHeader, all) + offsetof(SwapList, count) == 88);
static_assert(offsetof(SwapMemHeader, all) + offsetof(SwapList, linkOffset) == 96);
static_assert(offsetof(SwapMemHeader, resident) == 104);
static_assert(offsetof(SwapMemHeader, resident) + offsetof(SwapList, count) == 120);
static_assert(offsetof(SwapMemHeader, resident) + offsetof(SwapList, linkOffset) == 128);
static_assert(offsetof(SwapMemHeader, data) == 232);
static_assert(offsetof(SwapMemHeader, dataSize) == 240);
static_assert(offsetof(SwapMemHeader, folder) == 244);

// Intrusive list operations over a SwapList and the link at its link offset in each record.
class SwapListOps {
 public:
  static SwapLink* LinkOf(const SwapList& list, SwapMemRecord* record) {
    return reinterpret_cast<SwapLink*>(reinterpret_cast<uint8_t*>(record) + list.linkOffset);
  }
  static SwapMemRecord* RecordOf(const SwapList& list, SwapLink* link) {
    return link == nullptr ? nullptr
                           : reinterpret_cast<SwapMemRecord*>(reinterpret_cast<uint8_t*>(link) - list.linkOffset);
  }
  static SwapMemRecord* First(const SwapList& list) { return RecordOf(list, list.head); }
  static SwapMemRecord* Next(const SwapList& list, SwapMemRecord* record) {
    return RecordOf(list, LinkOf(list, record)->next);
  }

  static void PushBack(SwapList& list, SwapMemRecord* record) {
    InsertAfter(list, list.tail == nullptr ? nullptr : RecordOf(list, list.tail), record);
  }

  // Inserts record after predecessor, or at the front when predecessor is null.
  static void InsertAfter(SwapList& list, SwapMemRecord* predecessor, SwapMemRecord* record) {
    SwapLink* link = LinkOf(list, record);
    SwapLink* previous = predecessor == nullptr ? nullptr : LinkOf(list, predecessor);
    SwapLink* next = previous == nullptr ? list.head : previous->next;
    link->previous = previous;
    link->next = next;
    if (previous != nullptr) {
      previous->next = link;
    } else {
      list.head = link;
    }
    if (next != nullptr) {
      next->previous = link;
    } else {
      list.tail = link;
    }
    ++list.count;
  }

  static void Remove(SwapList& list, SwapMemRecord* record) {
    SwapLink* link = LinkOf(list, record);
    if (link->previous != nullptr) {
      link->previous->next = link->next;
    } else {
      list.head = link->next;
    }
    if (link->next != nullptr) {
      link->next->previous = link->previous;
    } else {
      list.tail = link->previous;
    }
    link->next = nullptr;
    link->previous = nullptr;
    --list.count;
  }
};

}  // namespace plimmet
