// Isochronous resources: the resource-manager registers (bandwidth and channels), the driver's
// resources with their machine-wide ids, and the wait queues.
// Threads: any caller thread; the queue completion runs on the completion thread. A resource's
// counts change under the pending-list lock. A queued receive buffer's payload is written by the
// driver's thread; the caller reads it once K1394GetCompleteQueue has handed the buffer back.
// Each K1394 function of this file runs under the library's guard (K1394Guard.h).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "K1394Guard.h"
#include "Library.h"
#include "platform/Clock.h"

namespace zq::ieee1394 {

namespace {

namespace fw = zq::fw1394;

// Operation codes of the two IRM functions; 0 passes their range check and falls through to the
// default case, giving K1394_FAILURE.
constexpr uint32_t kClaim = 1;
constexpr uint32_t kRelease = 2;
constexpr uint32_t kReset = 3;
// While waiting for aborted buffers, the wait gives up after 100 polls of 20 ms each with no
// change in the completed count, so about 2 s without progress.
constexpr uint32_t kAbortStepMs = 20;
constexpr uint32_t kAbortStillSteps = 100;

// A kind with the transmit bit clear is a receive kind, so it gets data back in
// K1394GetCompleteQueue.
bool IsReceive(uint32_t kind) { return (kind & fw::kKindTransmitBit) == 0; }
bool ValidKind(uint32_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 16 || kind == 17 || kind == 18; }

// Bandwidth units for one packet of the given bytes, rounded up to whole quadlets; each lower
// speed doubles the cost. Example: 112 bytes at speed 2 gives 28 quadlets, 28 * 4 + 3 = 115 units.
uint32_t Units(uint32_t bytes, uint8_t speed) {
  const uint32_t quadlets = (bytes + 3) / 4;
  return speed <= 4 ? quadlets * (1u << (4 - speed)) + 3 : quadlets * 5 / 10 + 3;
}

// Roughly inverts Units: the largest packet that fits the given units. Example: 885 units at speed
// 2 gives (3540 - 12) / 4 = 882, so 879 bytes. Three or fewer units, or a result under 4, give 0.
uint32_t BytesFor(uint32_t units, uint8_t speed) {
  if (units <= 3) return 0;
  const uint32_t r = speed <= 4 ? (4 * units - 12) / (1u << (4 - speed)) : 8 * units - 24;
  return r >= 4 ? r - 3 : 0;
}

// Takes off the 12 bytes that K1394BandwidthAvailableIRM adds to each request, so the caller sees
// payload bytes. Example: 885 units at speed 2 give 879 - 12 = 867. Anything under 12 bytes gives
// 0.
uint32_t Availability(uint32_t units, uint8_t speed) {
  const uint32_t bytes = BytesFor(units, speed);
  return bytes < 12 ? 0 : bytes - 12;
}

// Reads one 4-byte register of the manager node. The value is written only on success, and FromBus
// turns the bus bytes into a host number.
K1394Result ReadQuadlet(K1394AdapterHandle adapter, uint16_t node, uint64_t address, uint32_t* value) {
  uint8_t bytes[4] = {};
  const K1394Result result = K1394ReadRegister(adapter, node, address, 4, bytes, nullptr, nullptr);
  if (result == K1394_SUCCESS) *value = FromBus(bytes);
  return result;
}

// The lock returns the register's old value. If that differs from current, another node changed
// the register after our read; this gives K1394_FAILURE even though the lock request itself
// succeeded.
K1394Result CompareSwap(K1394AdapterHandle adapter, uint16_t node, uint64_t address, uint32_t current,
                        uint32_t wanted) {
  uint32_t old = 0;
  const K1394Result result =
      K1394LockRegister(adapter, node, address, fw::kLockCompareSwap, current, wanted, 0, &old, nullptr, nullptr);
  if (result != K1394_SUCCESS) return result;
  return old == current ? K1394_SUCCESS : K1394_FAILURE;
}

// Whether the bus is still in the generation read first (a bus reset in between gives K1394_BUS_RESET).
K1394Result SameGeneration(K1394AdapterHandle adapter, uint32_t firstGeneration) {
  uint32_t generation = 0;
  const K1394Result result = K1394GetGenerationCount(adapter, &generation);
  if (result != K1394_SUCCESS) return result;
  return generation == firstGeneration ? K1394_SUCCESS : K1394_BUS_RESET;
}

// The queue completion: one finished buffer of the resource.
void CompleteQueued(PendingEntry* entry) {
  ResourceRecord* resource = entry->resource;
  --Lib().pendingCount;
  delete entry;
  if (++resource->completed == 1 && resource->notification != 0) {
    reinterpret_cast<Event*>(static_cast<uintptr_t>(resource->notification))->Set();
  }
}

// The cap on kept header and payload buffers for each list of each resource; any beyond it are
// freed.
constexpr size_t kMaxSpareBuffers = 64;

// A queue entry as the library keeps it: the driver's record, and whether its payload buffer is
// the caller's own. A receive buffer with a caller payload lends that payload to the driver, which
// then writes the packets where the caller reads them: a completed frame needs no copy, and the
// caller's bytes are the same as after the copy. The header is never lent (kind 2 never gets
// header data back).
struct LibraryEntry {
  // Must stay the first member: the driver and the resource list only see this part, and EntryOf
  // casts it back.
  fw::QueueEntry wire;
  // True when wire.payload points into the caller's K1394QueueBuffer, so the library must never
  // delete it.
  bool callerPayload = false;
};
// These guarantees make the cast in EntryOf valid; this holds only because every QueueEntry here
// is allocated as a LibraryEntry.
static_assert(std::is_standard_layout_v<LibraryEntry> && offsetof(LibraryEntry, wire) == 0);

LibraryEntry* EntryOf(fw::QueueEntry* entry) { return reinterpret_cast<LibraryEntry*>(entry); }

// Frees the header, the payload unless it was lent by the caller, and then the whole LibraryEntry.
void FreeEntry(fw::QueueEntry* entry) {
  delete[] entry->header;
  if (!EntryOf(entry)->callerPayload) delete[] entry->payload;
  delete EntryOf(entry);
}

// Frees an entry, keeping its buffers for the resource's next queue call (pending-list lock held).
void RecycleEntry(ResourceRecord* resource, fw::QueueEntry* entry) {
  // Buffers are kept only up to kMaxSpareBuffers. Any buffer not kept stays on the entry, and
  // FreeEntry deletes it.
  if (entry->header != nullptr && resource->spareHeaders.size() < kMaxSpareBuffers) {
    resource->spareHeaders.emplace_back(entry->header);
    entry->header = nullptr;
  }
  // A lent payload is only detached, never kept as a spare, since the caller owns it.
  if (EntryOf(entry)->callerPayload) {
    entry->payload = nullptr;
  } else if (entry->payload != nullptr && resource->sparePayloads.size() < kMaxSpareBuffers) {
    resource->sparePayloads.emplace_back(entry->payload);
    entry->payload = nullptr;
  }
  FreeEntry(entry);
}

// A buffer of the resource's size: a spare one, or a new one (null when out of memory).
uint8_t* TakeBuffer(std::vector<std::unique_ptr<uint8_t[]>>& spares, uint32_t bytes) {
  // Spares come only from this resource's entries, whose sizes come from the resource's fixed
  // fields, so a spare always has the size asked for.
  if (!spares.empty()) {
    uint8_t* buffer = spares.back().release();
    spares.pop_back();
    return buffer;
  }
  return new (std::nothrow) uint8_t[bytes];
}

// The resource behind a handle (lists lock), or null.
ResourceRecord* FindResourceLocked(K1394ResourceHandle handle) {
  // A handle is the record's address; checking it against the live list rejects handles that were
  // already freed.
  for (auto& resource : Lib().resources) {
    if (reinterpret_cast<K1394ResourceHandle>(resource.get()) == handle) return resource.get();
  }
  return nullptr;
}

// The checks every resource function makes; the file of the adapter when checkAdapter.
K1394Result CheckResource(K1394ResourceHandle handle, ResourceRecord** resource, bool checkAdapter,
                          std::shared_ptr<platform::DeviceFile>* file = nullptr) {
  // The resource is looked up under the lists lock, but the adapter's file is opened after the
  // lock is released. A null adapter counts as an invalid resource.
  Library& lib = Lib();
  if (!lib.initialized) return K1394_NOT_INITIALIZED;
  if (handle == nullptr) return K1394_INVALID_RESOURCE;
  K1394AdapterHandle adapter;
  {
    std::lock_guard lock(lib.listsMutex);
    *resource = FindResourceLocked(handle);
    if (*resource == nullptr || (*resource)->adapter == nullptr) return K1394_INVALID_RESOURCE;
    adapter = (*resource)->adapter;
  }
  if (checkAdapter) {
    auto open = OpenFileOf(adapter);
    if (!open) return K1394_INVALID_HANDLE;
    if (file != nullptr) *file = std::move(open);
  }
  return K1394_SUCCESS;
}

// Removes the queue entries of the buffers from the resource, in array order, stopping at the
// first buffer that has none (pending-list lock held).
void RemoveEntriesOf(ResourceRecord* resource, K1394QueueBuffer** buffers, uint32_t count) {
  // Each buffer is searched for from the head. Entries are appended in array order, so stopping at
  // the first one not found only skips buffers that never got an entry, as after a partly failed
  // K1394SetWaitQueue.
  for (uint32_t i = 0; i < count; ++i) {
    fw::QueueEntry** link = &resource->head;
    while (*link != nullptr && (*link)->callerBuffer != buffers[i]) link = &(*link)->next;
    if (*link == nullptr) return;
    fw::QueueEntry* entry = *link;
    *link = entry->next;
    FreeEntry(entry);
    // The guard keeps queued from wrapping below zero.
    if (resource->queued > 0) --resource->queued;
  }
}

// Turns the driver's entry status into a K1394 buffer status; any status it does not know becomes
// K1394_FAILURE.
uint32_t MapEntryStatus(uint32_t status) {
  switch (status) {
    case fw::kEntryOk:
      return K1394_SUCCESS;
    case fw::kEntryBusReset:
      return K1394_BUS_RESET;
    case fw::kEntryTimeout:
      return K1394_TIMEOUT;
    case fw::kEntryCancelled:
      return K1394_BUFFER_ABORTED;
    case fw::kEntryOverrun:
      return K1394_BUFFER_OVERRUN;
    case fw::kEntryUnderrun:
      return K1394_BUFFER_UNDERRUN;
    case fw::kEntryHeaderError:
      return K1394_BUFFER_HEADER_ERROR;
    case fw::kEntryDataError:
      return K1394_BUFFER_DATA_ERROR;
    default:
      return K1394_FAILURE;
  }
}

// completed is changed on the completion thread, so it is read under the pending-list lock.
uint32_t ReadCompleted(ResourceRecord* resource) {
  std::lock_guard lock(Lib().pendingMutex);
  return resource->completed;
}

}  // namespace

void DropResource(std::unique_ptr<ResourceRecord> resource) {
  if (!resource) return;
  Library& lib = Lib();
  std::lock_guard lock(lib.pendingMutex);
  // The pending list is a ring around lib.sentinel; the null check also stops on an empty,
  // unlinked sentinel.
  for (PendingEntry* entry = lib.sentinel.next; entry != nullptr && entry != &lib.sentinel;) {
    PendingEntry* next = entry->next;
    if (entry->resource == resource.get()) {
      entry->prev->next = entry->next;
      entry->next->prev = entry->prev;
      RetireLocked(entry);
    }
    entry = next;
  }
  // Entries still queued for the resource are freed here; a lent caller payload is left alone by
  // FreeEntry.
  while (resource->head != nullptr) {
    fw::QueueEntry* next = resource->head->next;
    FreeEntry(resource->head);
    resource->head = next;
  }
  lib.retiredResources.push_back(std::move(resource));  // its event may be waited on right now
  // Wakes whatever waits on newWork so it sees the retired entries and resource.
  if (lib.newWork) lib.newWork->Set();
}

// Handles are collected under the lists lock and freed after it is released, since
// K1394FreeResource takes that lock itself. Resources the driver would not free are pulled out of
// the list and handed to the caller.
std::vector<std::unique_ptr<ResourceRecord>> FreeResourcesOf(K1394AdapterHandle adapter) {
  Library& lib = Lib();
  std::vector<K1394ResourceHandle> handles;
  {
    std::lock_guard lock(lib.listsMutex);
    for (auto& resource : lib.resources) {
      if (resource->adapter == adapter) handles.push_back(reinterpret_cast<K1394ResourceHandle>(resource.get()));
    }
  }
  std::vector<std::unique_ptr<ResourceRecord>> unfreed;
  for (K1394ResourceHandle handle : handles) {
    if (K1394FreeResource(handle) == K1394_SUCCESS) continue;
    // Dropped from the list all the same; its memory goes once the driver can no longer touch it.
    std::lock_guard lock(lib.listsMutex);
    for (auto it = lib.resources.begin(); it != lib.resources.end(); ++it) {
      if (reinterpret_cast<K1394ResourceHandle>(it->get()) == handle) {
        unfreed.push_back(std::move(*it));
        lib.resources.erase(it);
        break;
      }
    }
  }
  return unfreed;
}

}  // namespace zq::ieee1394

using namespace zq::ieee1394;
namespace platform = zq::platform;
namespace fw = zq::fw1394;

extern "C" {

K1394Result K1394BandwidthAvailableIRM(K1394AdapterHandle adapter, uint32_t operation, uint8_t managerNode,
                                       uint32_t bytesPerPacket, uint8_t speed, uint32_t* available) {
  return Guarded([&]() -> K1394Result {
    if (!Lib().initialized) return K1394_NOT_INITIALIZED;
    if (adapter == nullptr) return K1394_INVALID_HANDLE;
    // Node ids at or above the broadcast id are rejected; speeds run from 0 to 5.
    if (operation > kReset || available == nullptr || managerNode >= fw::kBroadcastPhysicalId || speed > 5) {
      return K1394_INVALID_ARGUMENT;
    }
    if (!IsOpenAdapter(adapter)) return K1394_INVALID_HANDLE;
    const uint16_t node = fw::kLocalBus | managerNode;
    // The generation is read before the register and compared again at the end, so a result
    // computed across a bus reset is reported as K1394_BUS_RESET.
    uint32_t firstGeneration = 0;
    K1394Result result = K1394GetGenerationCount(adapter, &firstGeneration);
    if (result != K1394_SUCCESS) return result;
    uint32_t value = 0;
    result = ReadQuadlet(adapter, node, fw::kBandwidthAvailableAddress, &value);
    if (result != K1394_SUCCESS) return result;
    // Only the low 13 bits of the register hold the free units.
    const uint32_t free = value & 0x1FFF;
    // 12 bytes are added to each packet's size before conversion. Example: 100 bytes at speed 2
    // need Units(112, 2) = 115.
    const uint32_t need = Units(bytesPerPacket + 12, speed);
    uint32_t wanted = free;
    bool lock = false;
    switch (operation) {
      case kClaim:
        // On a failed claim, the caller still learns how many payload bytes would fit now.
        if (need > free) {
          *available = Availability(free, speed);
          return K1394_NO_BANDWIDTH;
        }
        // Example: with 1000 units free and 115 needed, the register is swapped to 885, and
        // *available becomes 867 bytes.
        wanted = free - need;
        lock = true;
        break;
      case kRelease:
        // A register that is already full is left alone; otherwise the release is capped at the
        // maximum.
        if (free != fw::kMaxBandwidthUnits) {
          wanted = std::min(free + need, fw::kMaxBandwidthUnits);
          lock = true;
        }
        break;
      case kReset:
        wanted = fw::kMaxBandwidthUnits;
        lock = free != fw::kMaxBandwidthUnits;
        break;
      default:
        return K1394_FAILURE;
    }
    // The swap uses the value read above as its expected old value, so a change by another node
    // makes the call fail instead of being overwritten.
    if (lock) {
      result = CompareSwap(adapter, node, fw::kBandwidthAvailableAddress, free, wanted);
      if (result != K1394_SUCCESS) return result;
    }
    result = SameGeneration(adapter, firstGeneration);
    if (result != K1394_SUCCESS) return result;
    *available = Availability(wanted, speed);
    return K1394_SUCCESS;
  });
}

K1394Result K1394ChannelAvailableIRM(K1394AdapterHandle adapter, uint32_t operation, uint8_t managerNode,
                                     uint64_t channels, uint64_t* available) {
  return Guarded([&]() -> K1394Result {
    if (!Lib().initialized) return K1394_NOT_INITIALIZED;
    if (adapter == nullptr) return K1394_INVALID_HANDLE;
    // Reset is the only operation that accepts an empty channel mask.
    if (operation > kReset || managerNode >= fw::kBroadcastPhysicalId || (channels == 0 && operation != kReset) ||
        available == nullptr) {
      return K1394_INVALID_ARGUMENT;
    }
    if (!IsOpenAdapter(adapter)) return K1394_INVALID_HANDLE;
    const uint16_t node = fw::kLocalBus | managerNode;
    // Bits 0 to 31 of the caller's mask go with the Hi register and bits 32 to 63 with the Lo
    // register; *available is rebuilt the same way. Example: channels = 1 << 33 gives wantedHi 0
    // and wantedLo 2.
    const uint32_t wantedHi = static_cast<uint32_t>(channels);
    const uint32_t wantedLo = static_cast<uint32_t>(channels >> 32);
    // Outside reset, a register whose half of the mask is zero is not touched.
    const bool useHi = wantedHi != 0 || operation == kReset;
    const bool useLo = wantedLo != 0 || operation == kReset;
    uint32_t firstGeneration = 0;
    K1394Result result = K1394GetGenerationCount(adapter, &firstGeneration);
    if (result != K1394_SUCCESS) return result;
    uint32_t hi = 0;
    uint32_t lo = 0;
    result = ReadQuadlet(adapter, node, fw::kChannelsAvailableHiAddress, &hi);
    if (result != K1394_SUCCESS) return result;
    result = ReadQuadlet(adapter, node, fw::kChannelsAvailableLoAddress, &lo);
    if (result != K1394_SUCCESS) return result;
    uint32_t newHi = hi;
    uint32_t newLo = lo;
    bool lockHi = false;
    bool lockLo = false;
    switch (operation) {
      case kClaim:
        // A set bit means the channel is free, so a claim needs every wanted bit already set. If
        // any is missing, the current registers are returned so the caller can see which channels
        // are free.
        if ((hi & wantedHi) != wantedHi || (lo & wantedLo) != wantedLo) {
          *available = (uint64_t{lo} << 32) | hi;
          return K1394_CHANNEL_TAKEN;
        }
        // A claim clears the wanted bits.
        if (useHi) newHi = hi & ~wantedHi, lockHi = true;
        if (useLo) newLo = lo & ~wantedLo, lockLo = true;
        break;
      case kRelease:
        // A release sets the wanted bits again.
        if (useHi) newHi = hi | wantedHi, lockHi = hi != wantedHi;
        if (useLo) newLo = lo | wantedLo, lockLo = lo != wantedLo;
        break;
      case kReset:
        // Reset marks all 64 channels free; a register that is already all ones is not locked.
        newHi = newLo = 0xFFFFFFFFu;
        lockHi = hi != 0xFFFFFFFFu;
        lockLo = lo != 0xFFFFFFFFu;
        break;
      default:
        return K1394_FAILURE;
    }
    // The Hi and Lo registers are swapped one after the other, each against the value read above.
    if (lockHi) {
      result = CompareSwap(adapter, node, fw::kChannelsAvailableHiAddress, hi, newHi);
      if (result != K1394_SUCCESS) return result;
    }
    if (lockLo) {
      result = CompareSwap(adapter, node, fw::kChannelsAvailableLoAddress, lo, newLo);
      if (result != K1394_SUCCESS) return result;
    }
    result = SameGeneration(adapter, firstGeneration);
    if (result != K1394_SUCCESS) return result;
    *available = (uint64_t{newLo} << 32) | newHi;
    return K1394_SUCCESS;
  });
}

K1394Result K1394AllocateResource(K1394AdapterHandle adapter, uint32_t kind, uint8_t channel, uint8_t speed,
                                  uint32_t headerQuadlets, uint32_t payloadQuadlets, uint32_t packetsPerBuffer,
                                  uint64_t notification, K1394ResourceHandle* resource) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (adapter == nullptr) return K1394_INVALID_HANDLE;
    // Kind 18 needs header quadlets. A resource needs a header or a payload, and the notification
    // must be non-zero because CompleteQueued uses it as an Event address.
    if (!ValidKind(kind) || channel > 63 || speed > 5 || (kind == 18 && headerQuadlets == 0) ||
        (headerQuadlets == 0 && payloadQuadlets == 0) || packetsPerBuffer == 0 || notification == 0 ||
        resource == nullptr) {
      return K1394_INVALID_ARGUMENT;
    }
    auto file = OpenFileOf(adapter);
    if (!file) return K1394_INVALID_HANDLE;
    // Until the record is moved into the list, every early return frees it, so a failed allocation
    // leaves nothing behind.
    auto record = std::unique_ptr<ResourceRecord>(new (std::nothrow) ResourceRecord);
    if (!record) return K1394_NO_MEMORY;
    record->id = NextSharedId(0);
    // A counting event starting at 0; its address goes to the driver as the resource's completion
    // event.
    record->completion.reset(new (std::nothrow) Event(platform::kCountingEvent, 0));
    if (!record->completion) return K1394_NO_MEMORY;
    fw::AllocateInput input{};
    input.resourceId = record->id;
    input.kind = kind;
    input.channel = channel;
    input.speed = speed;
    input.headerQuadlets = headerQuadlets;
    input.payloadQuadlets = payloadQuadlets;
    input.packetsPerBuffer = packetsPerBuffer;
    input.event = reinterpret_cast<uintptr_t>(record->completion.get());
    uint8_t status = 0;
    const uint32_t error = DriverCall(*file, fw::ioctl::kAllocateResource, &input, sizeof(input), &status, 1);
    // Only the driver's out-of-resources error maps to K1394_NO_MEMORY; every other transport
    // error is K1394_FAILURE.
    if (error != platform::kDeviceOk) return error == fw::kNoSystemResources ? K1394_NO_MEMORY : K1394_FAILURE;
    switch (status) {
      case fw::kReplyOk:
        break;
      case fw::kReplyNoBandwidth:
        return K1394_NO_BANDWIDTH;
      case fw::kReplyChannelTaken:
        return K1394_CHANNEL_TAKEN;
      case fw::kReplyNoResource:
        return K1394_NO_RESOURCE;
      default:
        return K1394_FAILURE;
    }
    // The record is filled in only after the driver accepted it; the handle given to the caller is
    // the record's address.
    record->adapter = adapter;
    record->kind = kind;
    record->channel = channel;
    record->speed = speed;
    record->headerQuadlets = headerQuadlets;
    record->payloadQuadlets = payloadQuadlets;
    record->packetsPerBuffer = packetsPerBuffer;
    record->notification = notification;
    *resource = reinterpret_cast<K1394ResourceHandle>(record.get());
    // The record joins the list last, so CheckResource cannot find a half-built resource.
    std::lock_guard lock(lib.listsMutex);
    lib.resources.push_back(std::move(record));
    return K1394_SUCCESS;
  });
}

K1394Result K1394SetWaitQueue(K1394ResourceHandle handle, K1394QueueBuffer** buffers, uint32_t count) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (handle == nullptr) return K1394_INVALID_RESOURCE;
    if (buffers == nullptr || count == 0) return K1394_INVALID_ARGUMENT;
    ResourceRecord* resource = nullptr;
    std::shared_ptr<platform::DeviceFile> file;
    K1394Result result = CheckResource(handle, &resource, true, &file);
    if (result != K1394_SUCCESS) return result;
    for (uint32_t i = 0; i < count; ++i) {
      if (buffers[i] == nullptr) return K1394_INVALID_ARGUMENT;
    }
    std::unique_ptr<fw::QueueEntry*[]> entries(new (std::nothrow) fw::QueueEntry*[count]);
    std::unique_ptr<PendingEntry*[]> pendings(new (std::nothrow) PendingEntry*[count]());
    if (!entries || !pendings) return K1394_NO_MEMORY;
    // Sizes cover every packet of one buffer. Kinds 1 and 17 get one extra payload quadlet per
    // packet. Example: 2 payload quadlets and 8 packets give (2 + 1) * 4 * 8 = 96 bytes.
    const uint32_t headerBytes = resource->headerQuadlets * 4 * resource->packetsPerBuffer;
    const uint32_t extra = (resource->kind == 1 || resource->kind == 17) ? 1 : 0;
    const uint32_t payloadBytes = (resource->payloadQuadlets + extra) * 4 * resource->packetsPerBuffer;

    // undo removes, under the pending-list lock, any entries this call already linked, found
    // through the caller's buffers.
    auto undo = [&](K1394Result code) {
      std::lock_guard lock(lib.pendingMutex);
      RemoveEntriesOf(resource, buffers, count);
      return code;
    };
    result = K1394_SUCCESS;
    {
      std::lock_guard lock(lib.pendingMutex);
      // New entries go after any already queued, since K1394GetCompleteQueue takes them from the
      // head in queue order.
      fw::QueueEntry** tail = &resource->head;
      while (*tail != nullptr) tail = &(*tail)->next;
      for (uint32_t i = 0; i < count && result == K1394_SUCCESS; ++i) {
        auto* owned = new (std::nothrow) LibraryEntry{};
        if (owned == nullptr) {
          result = K1394_NO_MEMORY;
          break;
        }
        fw::QueueEntry* entry = &owned->wire;
        *tail = entry;
        tail = &entry->next;
        ++resource->queued;
        entries[i] = entry;
        entry->callerBuffer = buffers[i];
        entry->headerBytes = headerBytes;
        entry->payloadBytes = payloadBytes;
        if (headerBytes != 0) entry->header = TakeBuffer(resource->spareHeaders, headerBytes);
        // Only receive kinds with a caller payload lend it; transmit data is copied so the caller
        // may reuse its buffer at once.
        owned->callerPayload = payloadBytes != 0 && IsReceive(resource->kind) && buffers[i]->payload != nullptr;
        if (owned->callerPayload) {
          entry->payload = static_cast<uint8_t*>(buffers[i]->payload);
        } else if (payloadBytes != 0) {
          entry->payload = TakeBuffer(resource->sparePayloads, payloadBytes);
        }
        if ((headerBytes != 0 && entry->header == nullptr) || (payloadBytes != 0 && entry->payload == nullptr)) {
          result = K1394_NO_MEMORY;
          break;
        }
        if (!IsReceive(resource->kind)) {
          // Transmit buffers must carry the bytes to send, since they are copied below.
          if ((headerBytes != 0 && buffers[i]->header == nullptr) ||
              (payloadBytes != 0 && buffers[i]->payload == nullptr)) {
            result = K1394_INVALID_ARGUMENT;
            break;
          }
          if (headerBytes != 0) std::memcpy(entry->header, buffers[i]->header, headerBytes);
          if (payloadBytes != 0) std::memcpy(entry->payload, buffers[i]->payload, payloadBytes);
        }
        entry->value4 = buffers[i]->value4;
        entry->value8 = buffers[i]->value8;
        entry->value12 = buffers[i]->value12;
        entry->value16 = buffers[i]->value16;
        entry->status = 0;
        buffers[i]->status = K1394_BUFFER_QUEUED;
      }
    }
    if (result != K1394_SUCCESS) return undo(result);

    // The pending entries exist before the driver can finish a buffer.
    for (uint32_t i = 0; i < count; ++i) {
      pendings[i] = new (std::nothrow) PendingEntry;
      if (pendings[i] == nullptr) {
        for (uint32_t j = 0; j < i; ++j) delete pendings[j];
        return undo(K1394_NO_MEMORY);
      }
      pendings[i]->procedure = CompleteQueued;
      pendings[i]->adapter = resource->adapter;
      pendings[i]->resource = resource;
      pendings[i]->completion = resource->completion.get();
    }
    {
      std::lock_guard lock(lib.pendingMutex);
      for (uint32_t i = 0; i < count; ++i) {
        PendingEntry* entry = pendings[i];
        // Each entry goes before the sentinel, which is the tail of the ring, and is counted in
        // pendingCount.
        entry->next = &lib.sentinel;
        entry->prev = lib.sentinel.prev;
        lib.sentinel.prev->next = entry;
        lib.sentinel.prev = entry;
        ++lib.pendingCount;
      }
      lib.newWork->Set();
    }
    // Takes the buffers back when the driver did not take them.
    auto withdraw = [&] {
      std::lock_guard lock(lib.pendingMutex);
      for (uint32_t i = 0; i < count; ++i) {
        pendings[i]->prev->next = pendings[i]->next;
        pendings[i]->next->prev = pendings[i]->prev;
        RetireLocked(pendings[i]);
      }
      RemoveEntriesOf(resource, buffers, count);
    };
    // The driver gets the address of the entries array and the number of buffers.
    fw::QueueInput input{resource->id, reinterpret_cast<uintptr_t>(entries.get()), count, 0};
    uint32_t sent = platform::kDeviceOk;
    try {
      // If the driver call fails or throws, withdraw unlinks and retires this call's pending
      // entries and removes its queue entries, so the resource's lists match what the driver
      // holds.
      sent = DriverCall(*file, fw::ioctl::kQueueBuffers, &input, sizeof(input), nullptr, 0);
    } catch (...) {
      withdraw();  // a request that throws never reached the driver
      throw;
    }
    if (sent != platform::kDeviceOk) {
      withdraw();
      return K1394_FAILURE;
    }
    return K1394_SUCCESS;
  });
}

K1394Result K1394GetCompleteQueue(K1394ResourceHandle handle, K1394QueueBuffer** buffer) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (handle == nullptr) return K1394_INVALID_RESOURCE;
    if (buffer == nullptr) return K1394_INVALID_ARGUMENT;
    ResourceRecord* resource = nullptr;
    const K1394Result checked = CheckResource(handle, &resource, false);
    if (checked != K1394_SUCCESS) return checked;
    fw::QueueEntry* entry = nullptr;
    {
      std::lock_guard lock(lib.pendingMutex);
      // A buffer is handed back only when completed counts one, and it is always the oldest queued
      // entry.
      if (resource->completed == 0 || resource->head == nullptr) {
        *buffer = nullptr;
        return K1394_QUEUE_EMPTY;
      }
      entry = resource->head;
      resource->head = entry->next;
      if (resource->queued > 0) --resource->queued;
      // Unlinking and counting happen under the lock; the copy below runs outside it, on an entry
      // no other list can reach.
      --resource->completed;
    }
    auto* caller = static_cast<K1394QueueBuffer*>(entry->callerBuffer);
    *buffer = caller;
    // The status cell is written by the driver, so it is read through LoadCell.
    const uint32_t status = MapEntryStatus(fw::LoadCell(&entry->status));
    caller->status = status;
    K1394Result result = K1394_SUCCESS;
    if (status == K1394_SUCCESS && IsReceive(resource->kind)) {
      // Kind 2 never gets header bytes back. A missing caller pointer gives K1394_FAILURE, but the
      // buffer is still returned and its entry recycled.
      if (resource->kind != 2 && entry->headerBytes != 0) {
        if (caller->header == nullptr) {
          result = K1394_FAILURE;
        } else {
          std::memcpy(caller->header, entry->header, entry->headerBytes);
        }
      }
      if (entry->payloadBytes != 0) {
        if (caller->payload == nullptr) {
          result = K1394_FAILURE;
        } else if (caller->payload != entry->payload) {  // the same when the payload was lent
          std::memcpy(caller->payload, entry->payload, entry->payloadBytes);
        }
      }
    }
    {
      // Spare lists are shared with K1394SetWaitQueue, so recycling runs under the pending-list
      // lock.
      std::lock_guard lock(lib.pendingMutex);
      RecycleEntry(resource, entry);
    }
    return result;
  });
}

K1394Result K1394AbortWaitQueue(K1394ResourceHandle handle) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    ResourceRecord* resource = nullptr;
    std::shared_ptr<platform::DeviceFile> file;
    // CheckResource also rejects an uninitialized library and a null handle.
    K1394Result result = CheckResource(handle, &resource, true, &file);
    if (result != K1394_SUCCESS) return result;
    uint8_t status = 0;
    // The cancel request carries the resource's 8-byte id; any transport error or a non-OK reply
    // is K1394_FAILURE.
    if (DriverCall(*file, fw::ioctl::kCancelBuffers, &resource->id, 8, &status, 1) != platform::kDeviceOk ||
        status != fw::kReplyOk) {
      return K1394_FAILURE;
    }
    uint32_t queued;
    {
      std::lock_guard lock(lib.pendingMutex);
      queued = resource->queued;
    }
    // This polls until every queued buffer has completed. The count of unchanged polls starts
    // again whenever the count moves, so a slow but moving driver is waited for.
    uint32_t stillSteps = 0;
    uint32_t last = ReadCompleted(resource);
    while (last != queued && stillSteps < kAbortStillSteps) {
      platform::Sleep(kAbortStepMs);
      const uint32_t now = ReadCompleted(resource);
      stillSteps = now == last ? stillSteps + 1 : 0;
      last = now;
    }
    if (last == queued) return K1394_SUCCESS;
    // The driver did not give them all back: finish them here as aborted.
    {
      std::lock_guard lock(lib.pendingMutex);
      // Buffers the driver did not hand back are marked cancelled, so K1394GetCompleteQueue
      // reports them as K1394_BUFFER_ABORTED.
      for (fw::QueueEntry* entry = resource->head; entry != nullptr; entry = entry->next) {
        fw::StoreCell(&entry->status, fw::kEntryCancelled);
      }
      queued = resource->queued;
    }
    // Sets the completion event once per step, stopping when completed reaches queued or a step
    // brings no change.
    for (;;) {
      resource->completion->Set();
      platform::Sleep(kAbortStepMs);
      const uint32_t now = ReadCompleted(resource);
      const bool unchanged = now == last;
      last = now;
      if (now >= queued || unchanged) break;
    }
    // No signal may outlive the buffers it was meant for.
    std::lock_guard lock(lib.pendingMutex);
    bool stillPending = false;
    for (PendingEntry* entry = lib.sentinel.next; entry != &lib.sentinel; entry = entry->next) {
      if (entry->resource == resource) stillPending = true;
    }
    if (!stillPending) resource->completion->Reset();
    return K1394_SUCCESS;
  });
}

K1394Result K1394FreeResource(K1394ResourceHandle handle) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    ResourceRecord* resource = nullptr;
    std::shared_ptr<platform::DeviceFile> file;
    K1394Result result = CheckResource(handle, &resource, true, &file);
    if (result != K1394_SUCCESS) return result;
    // The wait queue is aborted first so buffers are handed back before the driver frees the
    // resource; if the abort fails, nothing is freed.
    result = K1394AbortWaitQueue(handle);
    if (result != K1394_SUCCESS) return result;
    uint8_t status = 0;
    // If the driver refuses to free the resource, it stays in the list and its handle stays valid.
    if (DriverCall(*file, fw::ioctl::kFreeResource, &resource->id, 8, &status, 1) != platform::kDeviceOk ||
        status != fw::kReplyOk) {
      return K1394_FAILURE;
    }
    std::unique_ptr<ResourceRecord> dropped;
    {
      std::lock_guard lock(lib.listsMutex);
      for (auto it = lib.resources.begin(); it != lib.resources.end(); ++it) {
        if (it->get() == resource) {
          dropped = std::move(*it);
          lib.resources.erase(it);
          break;
        }
      }
    }
    // DropResource retires the resource's pending entries and keeps the record alive while its
    // event may still be waited on.
    DropResource(std::move(dropped));
    return K1394_SUCCESS;
  });
}

}  // extern "C"
