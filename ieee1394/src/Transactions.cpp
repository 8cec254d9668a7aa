// Asynchronous transactions (read, write, lock), their synchronous forms, the pending list with
// its completion thread, and the device functions that follow a node by GUID.
// Threads: any caller thread; completion procedures run on the completion thread under the
// pending-list lock. A pass of that thread that throws with a finished entry in hand gives the
// entry's signal back, so the next pass finishes it.
// Each K1394 function of this file runs under the library's guard (K1394Guard.h).
#include <algorithm>
#include <cstring>
#include <new>

#include "K1394Guard.h"
#include "Library.h"
#include "platform/Clock.h"

namespace zq::ieee1394 {

namespace {

namespace fw = zq::fw1394;

// The completion thread watches at most 18 entry events per wait, plus newWork and stop, so 20
// handles in all; entries past the 18th are picked up only on a later pass.
constexpr uint32_t kWatchedEntries = 18;
// Caps how many list entries one pass visits, counting skipped entries too, so building the handle
// set never walks an unbounded list under the lock.
constexpr uint32_t kWalkLimit = 5000;
// Addresses are limited to 48 bits; anything larger is refused with K1394_ADDRESS_TOO_LARGE before
// an entry is made.
constexpr uint64_t kMaxAddress = 0xFFFFFFFFFFFFull;

// Kind selects the driver request, the size of the data buffer and what FinishTransaction copies
// back to the caller.
enum class Kind { Read, Write, Lock };

// Appends at the tail of the circular doubly linked list closed by lib.sentinel, whose prev is the
// tail; the caller holds pendingMutex.
void Link(Library& lib, PendingEntry* entry) {
  entry->next = &lib.sentinel;
  entry->prev = lib.sentinel.prev;
  lib.sentinel.prev->next = entry;
  lib.sentinel.prev = entry;
}

// The entry must be linked; its own pointers are cleared afterwards.
void Unlink(PendingEntry* entry) {
  entry->prev->next = entry->next;
  entry->next->prev = entry->prev;
  entry->next = entry->prev = nullptr;
}

// Writes the outcome of a finished transaction to the caller; returns the caller's status.
// Used by the completion thread and for an answer that finished at once (acknowledge 1).
uint32_t FinishTransaction(PendingEntry* entry, Kind kind) {
  CallerRecord& caller = entry->caller;
  // The driver writes these three cells through the addresses placed in the record, so they are
  // re-read with LoadCell before any test.
  entry->status = fw::LoadCell(&entry->status);
  entry->ack = fw::LoadCell(&entry->ack);
  entry->responseCode = fw::LoadCell(&entry->responseCode);
  uint32_t status;
  // Checks run in order: bus reset, then timeout, then driver success. A timeout reports
  // kAckPending in the caller's ack, not the timeout code.
  if (entry->status == fw::kStatusBusReset) {
    status = K1394_BUS_RESET;
  } else if (entry->ack == fw::kAckTimeout) {
    status = K1394_TIMEOUT;
    if (caller.ack != nullptr) *caller.ack = fw::kAckPending;
  } else if (entry->status == fw::kStatusOk) {
    status = K1394_SUCCESS;
    if (caller.ack != nullptr) *caller.ack = entry->ack;
    if (caller.responseCode != nullptr) *caller.responseCode = entry->responseCode;
    // A driver success with a response other than complete becomes K1394_RESPONSE_ERROR, reports
    // the ack as complete and copies no data.
    if (entry->responseCode != fw::kResponseComplete) {
      status = K1394_RESPONSE_ERROR;
      if (caller.ack != nullptr) *caller.ack = fw::kAckComplete;
    } else if (kind == Kind::Read && caller.buffer != nullptr && caller.length != 0) {
      // For a read the buffer was sized to caller.length, so the copy fits. A lock keeps
      // caller.length at 0 and copies 8 or 4 bytes by is64.
      std::memcpy(caller.buffer, entry->data.get(), caller.length);
    } else if (kind == Kind::Lock && caller.buffer != nullptr) {
      std::memcpy(caller.buffer, entry->data.get(), caller.is64 == 1 ? 8 : 4);
    }
  } else {
    status = K1394_FAILURE;
  }
  // The caller's status cell is written on every outcome, failure included.
  if (caller.status != nullptr) *caller.status = status;
  return status;
}

// Runs on the completion thread under pendingMutex. The caller's event is saved before the delete
// and set last, after the status is written and the count dropped, so a woken synchronous caller
// reads a final status.
void FinishAndRelease(PendingEntry* entry, Kind kind) {
  FinishTransaction(entry, kind);
  Event* event = entry->callerEvent;
  --Lib().pendingCount;
  delete entry;
  if (event != nullptr) event->Set();
}

void CompleteRead(PendingEntry* entry) { FinishAndRelease(entry, Kind::Read); }
void CompleteWrite(PendingEntry* entry) { FinishAndRelease(entry, Kind::Write); }
void CompleteLock(PendingEntry* entry) { FinishAndRelease(entry, Kind::Lock); }

// Compares pointers only, without dereferencing the wanted entry, so a stale pointer from before
// the lock was dropped can be tested.
bool InList(Library& lib, PendingEntry* wanted) {
  for (PendingEntry* entry = lib.sentinel.next; entry != &lib.sentinel; entry = entry->next) {
    if (entry == wanted) return true;
  }
  return false;
}

// The exported functions fill this by position in brace initialisers, so the field order is part
// of their calls.
struct TransactionArgs {
  Kind kind;
  K1394AdapterHandle adapter;
  uint16_t nodeId;
  uint64_t address;
  uint32_t length;
  Event* event;
  const void* writeData;
  void* readBuffer;  // read: the caller's buffer; lock: the old value
  uint32_t* status;
  uint8_t* ack;
  uint8_t* responseCode;
  uint8_t extendedCode;
  uint64_t argument;
  uint64_t data;
  uint32_t is64;
};

// Validation runs before any lock. An entry then lives under pendingMutex through the driver call.
// It is either linked for the completion thread, or freed at once by fail with its result.
K1394Result Issue(const TransactionArgs& args) {
  Library& lib = Lib();
  if (!lib.initialized) return K1394_NOT_INITIALIZED;
  if (args.adapter == nullptr) return K1394_INVALID_HANDLE;
  auto file = OpenFileOf(args.adapter);
  if (!file) return K1394_INVALID_HANDLE;
  // A zero-length read or write may pass a null buffer; no data buffer is then made.
  if (args.kind == Kind::Read && args.length != 0 && args.readBuffer == nullptr) return K1394_INVALID_ARGUMENT;
  if (args.kind == Kind::Write && args.length != 0 && args.writeData == nullptr) return K1394_INVALID_ARGUMENT;
  if (args.address > kMaxAddress) return K1394_ADDRESS_TOO_LARGE;
  // The physical id is the low 6 bits of the node id; only writes may go to the broadcast id.
  if (args.kind != Kind::Write && (args.nodeId & 0x3F) == fw::kBroadcastPhysicalId) return K1394_BROADCAST_READ;

  std::unique_lock lock(lib.pendingMutex);
  auto* entry = new (std::nothrow) PendingEntry;
  if (entry == nullptr) return K1394_NO_MEMORY;
  // pendingCount counts an entry from its allocation, before it is linked; every fail path takes
  // it back.
  ++lib.pendingCount;
  entry->adapter = args.adapter;
  CallerRecord& caller = entry->caller;
  caller.address = args.address;
  // A lock sends length 0; its operand size travels in is64 instead.
  caller.length = args.kind == Kind::Lock ? 0 : args.length;
  caller.buffer = args.readBuffer;
  caller.status = args.status;
  caller.ack = args.ack;
  caller.responseCode = args.responseCode;
  caller.extendedCode = args.extendedCode;
  caller.argument = args.argument;
  caller.data = args.data;
  // Any is64 other than 1 means a 32-bit lock.
  caller.is64 = args.is64 == 1 ? 1 : 0;
  entry->callerEvent = args.event;

  // Frees the entry and sets the caller's event even on error, so any waiter wakes; the result
  // passes through unchanged.
  auto fail = [&](K1394Result result) {
    --lib.pendingCount;
    delete entry;
    if (args.event != nullptr) args.event->Set();
    return result;
  };
  entry->ownEvent.reset(new (std::nothrow) Event(false, false));
  if (!entry->ownEvent) return fail(K1394_FAILURE);
  // completion is the event the driver signals and the completion thread waits on.
  entry->completion = entry->ownEvent.get();
  // A lock always gets an 8-byte buffer, even when 32-bit; a 12-byte read gets 12 zeroed bytes.
  const uint32_t dataBytes = args.kind == Kind::Lock ? 8 : args.length;
  const bool hasData =
      args.kind == Kind::Lock ||
      (args.length != 0 && (args.kind == Kind::Read ? args.readBuffer != nullptr : args.writeData != nullptr));
  if (hasData) {
    entry->data.reset(new (std::nothrow) uint8_t[dataBytes]());
    if (!entry->data) return fail(K1394_NO_MEMORY);
    if (args.kind == Kind::Write) std::memcpy(entry->data.get(), args.writeData, dataBytes);
  }
  fw::TransactionRecord& record = entry->record;
  record.nodeId = args.nodeId;
  record.address = args.address;
  record.length = args.kind == Kind::Lock ? 0 : args.length;
  // The driver gets raw addresses of the event, the data buffer and three cells inside the entry,
  // so the entry must outlive the driver's use of them.
  record.event = reinterpret_cast<uintptr_t>(entry->completion);
  record.data = reinterpret_cast<uintptr_t>(entry->data.get());
  record.status = reinterpret_cast<uintptr_t>(&entry->status);
  record.ack = reinterpret_cast<uintptr_t>(&entry->ack);
  record.responseCode = reinterpret_cast<uintptr_t>(&entry->responseCode);
  if (args.kind == Kind::Lock) {
    record.extendedCode = args.extendedCode;
    record.argument = args.argument;
    record.lockData = args.data;
    record.is64 = caller.is64;
  }
  const uint32_t code = args.kind == Kind::Read    ? fw::ioctl::kRead
                        : args.kind == Kind::Write ? fw::ioctl::kWrite
                                                   : fw::ioctl::kLock;
  uint32_t sent = platform::kDeviceOk;
  try {
    sent = DriverCall(*file, code, &record, sizeof(record), nullptr, 0);
  } catch (...) {
    fail(K1394_FAILURE);  // a request that throws never reached the driver: the entry goes
    throw;
  }
  // A refused request never reached the driver, so the entry can be freed now.
  if (sent != platform::kDeviceOk) return fail(K1394_FAILURE);

  // A request the driver took (acknowledge pending) is the driver's until it sets the event: a
  // bus reset may already have written its final status, but the event is still to come, so
  // the entry is freed only by the completion thread, after that event.
  const uint8_t ack = fw::LoadCell(&entry->ack);
  if (ack == fw::kAckPending) {
    // A non-null procedure is what makes the completion thread watch the entry; it is set before
    // Link.
    entry->procedure = args.kind == Kind::Read ? CompleteRead : args.kind == Kind::Write ? CompleteWrite : CompleteLock;
    Link(lib, entry);
    // Wakes the completion thread so it rebuilds its handle set with the new entry.
    lib.newWork->Set();
    return K1394_SUCCESS;
  }
  // For an answer that is not pending, the driver status is checked before the ack. Values not
  // listed fall through to the ack switch.
  switch (fw::LoadCell(&entry->status)) {
    case 4:
      return fail(K1394_DRIVER_STATUS_4);
    case 5:
      return fail(K1394_DRIVER_STATUS_5);
    case fw::kStatusBusReset:
      return fail(K1394_BUS_RESET);
    case 2:
      return fail(K1394_FAILURE);
    default:
      break;
  }
  switch (ack) {
    case fw::kAckComplete: {
      // Finished at once: the driver has written the data and the response code already.
      const uint32_t status = FinishTransaction(entry, args.kind);
      // fail frees the entry and sets the caller's event after FinishTransaction wrote the status.
      // A synchronous caller that gets K1394_SUCCESS here then finds its event already set.
      return fail(status);
    }
    case fw::kAckNoNode:
      return fail(K1394_NOT_FOUND);
    case fw::kAckBusyX:
    case fw::kAckBusyA:
    case fw::kAckBusyB:
      // The busy ack is passed to the caller unchanged.
      if (args.ack != nullptr) *args.ack = ack;
      return fail(K1394_BUSY);
    case fw::kAckTimeout:
      // This matches FinishTransaction: a timeout is reported to the caller as a pending ack.
      if (args.ack != nullptr) *args.ack = fw::kAckPending;
      return fail(K1394_TIMEOUT);
    default:
      if (args.ack != nullptr) *args.ack = ack;
      return fail(K1394_ACK_ERROR);
  }
}

// The synchronous form: an own event, the asynchronous call, a wait for the finish.
K1394Result IssueAndWait(TransactionArgs args) {
  if (!Lib().initialized) return K1394_NOT_INITIALIZED;
  Event event(false, false);
  uint32_t status = 0;
  args.event = &event;
  args.status = &status;
  const K1394Result result = Issue(args);
  if (result != K1394_SUCCESS) return result;
  // There is no timeout: every path that ends an entry sets its caller event. Those paths are a
  // completion procedure, fail, or FinishPendingOf, which writes K1394_FAILURE.
  event.Wait(platform::kInfinite);
  return status;
}

// Deletes what other threads took off (lock held, no wait running).
void PurgeRetiredLocked(Library& lib) {
  for (PendingEntry* entry : lib.retiredEntries) delete entry;
  lib.retiredEntries.clear();
  lib.retiredResources.clear();
}

}  // namespace

// Deletion is deferred to the completion thread. It purges only while holding the lock between
// waits, so an entry whose event sits in a running wait's handle array is not freed under it.
// Setting newWork ends that wait early.
void RetireLocked(PendingEntry* entry) {
  Library& lib = Lib();
  lib.retiredEntries.push_back(entry);
  --lib.pendingCount;
  if (lib.newWork) lib.newWork->Set();
}

// Each pass purges retired entries. While any are pending, it collects up to 18 linked entries'
// events and waits without the lock. It then re-locks and runs the procedure of the entry whose
// event fired. When nothing is pending it idles on stop and newWork.
void CompletionThreadMain(Event* stop) {
  Library& lib = Lib();
  for (;;) {
    std::unique_lock lock(lib.pendingMutex);
    PurgeRetiredLocked(lib);
    while (lib.pendingCount != 0) {
      // Slot 0 is newWork and slot 1 is stop; entry events start at slot 2, matching the entries
      // array index for index.
      Event* handles[2 + kWatchedEntries] = {lib.newWork.get(), stop};
      PendingEntry* entries[2 + kWatchedEntries] = {};
      uint32_t count = 2;
      uint32_t steps = 0;
      for (PendingEntry* entry = lib.sentinel.next;
           entry != &lib.sentinel && count < 2 + kWatchedEntries && steps < kWalkLimit; entry = entry->next, ++steps) {
        if (entry->procedure == nullptr) continue;
        handles[count] = entry->completion;
        entries[count++] = entry;
      }
      lock.unlock();
      // With 3 entries watched, count is 5 and index 3 means entries[3]. A timeout or any index
      // past count just rebuilds the set after 100 ms.
      const uint32_t index = platform::WaitForAny(handles, count, 100);
      // Reset so the next wait does not return at once; the rebuilt set now includes newly linked
      // entries.
      if (index == 0) lib.newWork->Reset();
      if (index == 1) return;
      lock.lock();
      PurgeRetiredLocked(lib);
      // During the unlocked wait, FinishPendingOf may have unlinked and retired the entry, and the
      // purge above may have freed it; InList guards the use.
      if (index >= 2 && index < count && InList(lib, entries[index])) {
        PendingEntry* entry = entries[index];
        try {
          ThrowIfForcedOn(lib.completionThread);
        } catch (...) {
          entry->completion->Set();  // the wait took the entry's signal: the next pass finds it
          throw;
        }
        // The entry is unlinked before its procedure runs, since the procedure deletes it.
        Unlink(entry);
        entry->procedure(entry);
      }
    }
    lock.unlock();
    Event* idle[] = {stop, lib.newWork.get()};
    // stop comes first, so it wins over newWork; the 1 ms timeout keeps the loop rechecking
    // pendingCount.
    const uint32_t index = platform::WaitForAny(idle, 2, 1);
    if (index == 0) return;
    if (index == 1) lib.newWork->Reset();
  }
}

// Ends every pending entry of the adapter. Plain transactions get K1394_FAILURE in their status
// and have their event collected. Entries with a resource bump its completed count. All are
// retired, not deleted.
void FinishPendingOf(K1394AdapterHandle adapter) {
  Library& lib = Lib();
  std::vector<Event*> events;
  {
    std::lock_guard lock(lib.pendingMutex);
    for (PendingEntry* entry = lib.sentinel.next; entry != &lib.sentinel;) {
      PendingEntry* next = entry->next;
      if (entry->adapter == adapter) {
        Unlink(entry);
        if (entry->resource == nullptr) {
          if (entry->caller.status != nullptr) *entry->caller.status = K1394_FAILURE;
          if (entry->callerEvent != nullptr) events.push_back(entry->callerEvent);
        } else {
          ++entry->resource->completed;
        }
        RetireLocked(entry);
      }
      entry = next;
    }
  }
  // Events are set only after pendingMutex is released.
  for (Event* event : events) event->Set();
}

// Every linked entry is deleted without finishing it: no status is written and no event is set.
// The list is then reset to empty.
void FreeAllPending() {
  Library& lib = Lib();
  std::lock_guard lock(lib.pendingMutex);
  PurgeRetiredLocked(lib);
  // A null sentinel.next means the list was never set up, so there is nothing to walk.
  if (lib.sentinel.next == nullptr) return;
  for (PendingEntry* entry = lib.sentinel.next; entry != &lib.sentinel;) {
    PendingEntry* next = entry->next;
    delete entry;
    entry = next;
  }
  lib.sentinel.next = lib.sentinel.prev = &lib.sentinel;
  lib.pendingCount = 0;
}

// --- Devices ---

namespace {

// Two synchronous 4-byte reads 10 ms apart give the high and low halves, joined as high<<32|low.
// guid is left untouched on failure.
K1394Result ReadGuid(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t* guid) {
  uint8_t high[4] = {};
  uint8_t low[4] = {};
  K1394Result result = K1394ReadRegister(adapter, nodeId, fw::kGuidHighAddress, 4, high, nullptr, nullptr);
  if (result != K1394_SUCCESS) return result;
  platform::Sleep(10);
  result = K1394ReadRegister(adapter, nodeId, fw::kGuidLowAddress, 4, low, nullptr, nullptr);
  if (result != K1394_SUCCESS) return result;
  *guid = (uint64_t{FromBus(high)} << 32) | FromBus(low);
  return K1394_SUCCESS;
}

bool FindNode(K1394AdapterHandle adapter, uint64_t guid, uint16_t* nodeId) {
  // Probes ids from kLocalBus up to, but not including, the broadcast id on that bus; nodes that
  // do not answer are skipped, and the first matching GUID wins.
  for (uint16_t id = fw::kLocalBus; id < (fw::kLocalBus | fw::kBroadcastPhysicalId); ++id) {
    uint64_t found = 0;
    if (ReadGuid(adapter, id, &found) == K1394_SUCCESS && found == guid) {
      *nodeId = id;
      return true;
    }
  }
  return false;
}

// A copy of a device record, looked up under the lists lock.
bool FindDevice(K1394DeviceHandle handle, DeviceRecord* copy) {
  Library& lib = Lib();
  std::lock_guard lock(lib.listsMutex);
  for (auto& device : lib.devices) {
    if (reinterpret_cast<K1394DeviceHandle>(device.get()) == handle) {
      *copy = *device;
      return true;
    }
  }
  return false;
}

// If the handle was closed meanwhile, nothing is stored.
void StoreDevice(K1394DeviceHandle handle, const DeviceRecord& copy) {
  Library& lib = Lib();
  std::lock_guard lock(lib.listsMutex);
  for (auto& device : lib.devices) {
    if (reinterpret_cast<K1394DeviceHandle>(device.get()) == handle) *device = copy;
  }
}

// Follows the device across bus resets; 0 when it is on the bus (record updated).
K1394Result Refresh(K1394DeviceHandle handle, DeviceRecord* device) {
  // Only a new generation triggers work. Example: generation 7 becomes 8 and the node moved from 2
  // to 3. The read at node 2 yields another GUID, FindNode finds 3, and the record is stored. A
  // failed read counts as GUID 0 and also triggers the scan.
  uint32_t generation = 0;
  const K1394Result result = K1394GetGenerationCount(device->adapter, &generation);
  if (result != K1394_SUCCESS) return result;
  if (generation != device->generation) {
    device->generation = generation;
    uint64_t guid = 0;
    if (ReadGuid(device->adapter, device->nodeId, &guid) != K1394_SUCCESS) guid = 0;
    device->present = 1;
    if (guid != device->guid) {
      uint16_t nodeId = 0;
      if (FindNode(device->adapter, device->guid, &nodeId)) {
        device->nodeId = nodeId;
      } else {
        device->present = 0;
      }
    }
    StoreDevice(handle, *device);
  }
  // With no generation change, the stored present flag decides; a device marked absent stays
  // K1394_NOT_FOUND until the next generation change.
  return device->present == 0 ? K1394_NOT_FOUND : K1394_SUCCESS;
}

// A device handle's record, brought up to date after bus resets.
K1394Result FollowDevice(K1394DeviceHandle handle, DeviceRecord* device) {
  if (handle == nullptr || !FindDevice(handle, device)) return K1394_INVALID_HANDLE;
  return Refresh(handle, device);
}

}  // namespace

// Their handles then fail FindDevice and return K1394_INVALID_HANDLE.
void CloseDevicesOf(K1394AdapterHandle adapter) {
  Library& lib = Lib();
  std::lock_guard lock(lib.listsMutex);
  std::erase_if(lib.devices, [adapter](const auto& device) { return device->adapter == adapter; });
}

}  // namespace zq::ieee1394

using namespace zq::ieee1394;
namespace platform = zq::platform;
using zq::platform::Event;

extern "C" {

// The completion thread writes later through buffer, status, ack and responseCode, so they must
// stay valid until the event is set.
K1394Result K1394ReadRegisterAsync(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address, uint32_t length,
                                   K1394Event event, void* buffer, uint32_t* status, uint8_t* ack,
                                   uint8_t* responseCode) {
  return Guarded([&]() -> K1394Result {
    return Issue(
        {Kind::Read, adapter, nodeId, address, length, event, nullptr, buffer, status, ack, responseCode, 0, 0, 0, 0});
  });
}

// The data is copied into the entry at issue, so the caller's data need only last for the call.
K1394Result K1394WriteRegisterAsync(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address, uint32_t length,
                                    K1394Event event, const void* data, uint32_t* status, uint8_t* ack,
                                    uint8_t* responseCode) {
  return Guarded([&]() -> K1394Result {
    return Issue(
        {Kind::Write, adapter, nodeId, address, length, event, data, nullptr, status, ack, responseCode, 0, 0, 0, 0});
  });
}

K1394Result K1394ReadRegister(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address, uint32_t length,
                              void* buffer, uint8_t* ack, uint8_t* responseCode) {
  return Guarded([&]() -> K1394Result {
    return IssueAndWait({Kind::Read, adapter, nodeId, address, length, nullptr, nullptr, buffer, nullptr, ack,
                         responseCode, 0, 0, 0, 0});
  });
}

K1394Result K1394WriteRegister(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address, uint32_t length,
                               const void* data, uint8_t* ack, uint8_t* responseCode) {
  return Guarded([&]() -> K1394Result {
    return IssueAndWait({Kind::Write, adapter, nodeId, address, length, nullptr, data, nullptr, nullptr, ack,
                         responseCode, 0, 0, 0, 0});
  });
}

// oldValue receives 8 or 4 bytes depending on is64.
K1394Result K1394LockRegister(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address, uint8_t extendedCode,
                              uint64_t argument, uint64_t data, uint32_t is64, void* oldValue, uint8_t* ack,
                              uint8_t* responseCode) {
  return Guarded([&]() -> K1394Result {
    return IssueAndWait({Kind::Lock, adapter, nodeId, address, 0, nullptr, nullptr, oldValue, nullptr, ack,
                         responseCode, extendedCode, argument, data, is64});
  });
}

// A nonzero nodeId is trusted and its GUID read; node id 0 counts as not given, so the GUID is
// searched for instead. A second open of the same adapter and GUID returns the existing handle
// with K1394_ALREADY_OPEN.
K1394Result K1394DeviceOpen(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t guid, K1394DeviceHandle* device) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (!IsOpenAdapter(adapter)) return K1394_INVALID_HANDLE;
    if ((nodeId == 0 && guid == 0) || device == nullptr) return K1394_INVALID_ARGUMENT;
    uint32_t generation = 0;
    K1394Result result = K1394GetGenerationCount(adapter, &generation);
    if (result != K1394_SUCCESS) return result;
    if (nodeId != 0) {
      if (ReadGuid(adapter, nodeId, &guid) != K1394_SUCCESS) return K1394_NOT_FOUND;
    } else if (!FindNode(adapter, guid, &nodeId)) {
      return K1394_NOT_FOUND;
    }
    std::lock_guard lock(lib.listsMutex);
    for (auto& existing : lib.devices) {
      if (existing->adapter == adapter && existing->guid == guid) {
        *device = reinterpret_cast<K1394DeviceHandle>(existing.get());
        return K1394_ALREADY_OPEN;
      }
    }
    // The handle is the record's address; present starts at 1 and the generation is the one read
    // above.
    auto* record = new (std::nothrow) DeviceRecord{adapter, nodeId, guid, generation, 1};
    if (record == nullptr) return K1394_NO_MEMORY;
    lib.devices.emplace_back(record);
    *device = reinterpret_cast<K1394DeviceHandle>(record);
    return K1394_SUCCESS;
  });
}

K1394Result K1394DeviceClose(K1394DeviceHandle device) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (device == nullptr) return K1394_INVALID_HANDLE;
    std::lock_guard lock(lib.listsMutex);
    // Erasing frees the record, so the handle must not be used again.
    const size_t removed = std::erase_if(lib.devices, [device](const auto& record) {
      return reinterpret_cast<K1394DeviceHandle>(record.get()) == device;
    });
    return removed != 0 ? K1394_SUCCESS : K1394_INVALID_HANDLE;
  });
}

// The record is refreshed first, so the read goes to the device's current node id.
K1394Result K1394DeviceRead(K1394DeviceHandle device, uint64_t address, uint32_t length, void* buffer, uint8_t* ack,
                            uint8_t* responseCode) {
  return Guarded([&]() -> K1394Result {
    if (!Lib().initialized) return K1394_NOT_INITIALIZED;
    DeviceRecord record{};
    const K1394Result result = FollowDevice(device, &record);
    if (result != K1394_SUCCESS) return result;
    return K1394ReadRegister(record.adapter, record.nodeId, address, length, buffer, ack, responseCode);
  });
}

K1394Result K1394DeviceWrite(K1394DeviceHandle device, uint64_t address, uint32_t length, const void* data,
                             uint8_t* ack, uint8_t* responseCode) {
  return Guarded([&]() -> K1394Result {
    if (!Lib().initialized) return K1394_NOT_INITIALIZED;
    DeviceRecord record{};
    const K1394Result result = FollowDevice(device, &record);
    if (result != K1394_SUCCESS) return result;
    return K1394WriteRegister(record.adapter, record.nodeId, address, length, data, ack, responseCode);
  });
}

K1394Result K1394DeviceGetNodeID(K1394DeviceHandle device, uint16_t* nodeId, uint64_t* guid) {
  return Guarded([&]() -> K1394Result {
    if (!Lib().initialized) return K1394_NOT_INITIALIZED;
    DeviceRecord record{};
    if (device == nullptr || !FindDevice(device, &record)) return K1394_INVALID_HANDLE;
    // The handle is checked before the output pointers, so a bad handle reports
    // K1394_INVALID_HANDLE even with null outputs.
    if (nodeId == nullptr || guid == nullptr) return K1394_INVALID_ARGUMENT;
    const K1394Result result = Refresh(device, &record);
    if (result != K1394_SUCCESS) return result;
    *nodeId = record.nodeId;
    *guid = record.guid;
    return K1394_SUCCESS;
  });
}

}  // extern "C"
