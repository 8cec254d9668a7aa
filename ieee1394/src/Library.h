#pragma once
// The library's process-wide state and the helpers its parts share: the adapter, device,
// resource and range lists, the pending-transaction list, the shared counters and the driver
// channel.
//
// Locks (never held across a driver wait or a call of client code):
//   - listsMutex: adapters, devices and resources and each adapter's notification triples;
//   - pendingMutex: the pending list and the wait-queue counts; held across a transaction's
//     driver call, as the completion thread must not see a half-made entry;
//   - rangeMutex: ranges, their requests and counts; taken before listsMutex when both are held.
// lifecycleMutex serialises K1394Initialize and K1394Terminate.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fw1394/Fw1394DriverInterface.h"
#include "ieee1394/K1394.h"
#include "ieee1394/SorbelTesting.h"
#include "platform/CrossProcess.h"
#include "platform/Device.h"
#include "platform/Event.h"

namespace zq::ieee1394 {

using platform::Event;

struct AdapterState {
  K1394AdapterRecord record{};  // first member: DevList_GetFirst walks the records
  std::unique_ptr<uint64_t> handleBlock;
  std::shared_ptr<platform::DeviceFile> file;
  std::unique_ptr<Event> startEvent;
  std::unique_ptr<Event> completeEvent;
  uint32_t proceduresRunning = 0;  // bus-reset procedures running now (listsMutex)
};

struct DeviceRecord {
  K1394AdapterHandle adapter;
  uint16_t nodeId;
  uint64_t guid;
  uint32_t generation;
  uint32_t present;
};

struct PendingEntry;

struct ResourceRecord {
  uint64_t id = 0;
  K1394AdapterHandle adapter = nullptr;
  uint32_t kind = 0;
  uint8_t channel = 0;
  uint8_t speed = 0;
  uint32_t headerQuadlets = 0;
  uint32_t payloadQuadlets = 0;
  uint32_t packetsPerBuffer = 0;
  uint64_t notification = 0;
  std::unique_ptr<Event> completion;   // counting: one signal per finished buffer
  fw1394::QueueEntry* head = nullptr;  // queue order
  uint32_t queued = 0;                 // pendingMutex
  uint32_t completed = 0;              // pendingMutex
  // Buffers of returned entries, kept for the next queue call so a stream does not map and
  // fault in fresh memory for every frame (pendingMutex; freed with the record).
  std::vector<std::unique_ptr<uint8_t[]>> spareHeaders;
  std::vector<std::unique_ptr<uint8_t[]>> sparePayloads;
};

// The caller's side of one transaction.
struct CallerRecord {
  uint64_t address = 0;
  uint32_t length = 0;
  void* buffer = nullptr;
  uint32_t* status = nullptr;
  uint8_t* ack = nullptr;
  uint8_t* responseCode = nullptr;
  uint8_t extendedCode = 0;
  uint64_t argument = 0;
  uint64_t data = 0;
  uint8_t is64 = 0;
};

// One transaction or queued buffer in flight (pendingMutex).
struct PendingEntry {
  PendingEntry* prev = nullptr;
  PendingEntry* next = nullptr;
  void (*procedure)(PendingEntry*) = nullptr;  // null only for the sentinel
  K1394AdapterHandle adapter = nullptr;
  fw1394::TransactionRecord record{};
  CallerRecord caller;
  std::unique_ptr<uint8_t[]> data;  // the driver's data buffer
  uint32_t status = 0;
  uint8_t ack = 0;
  uint8_t responseCode = 0;
  std::unique_ptr<Event> ownEvent;  // a transaction's completion event
  Event* completion = nullptr;      // the event that finishes it
  Event* callerEvent = nullptr;
  ResourceRecord* resource = nullptr;
};

struct RangeRecord {
  uint64_t id = 0;
  K1394AdapterHandle adapter = nullptr;
  K1394RangeDescriptor descriptor{};
  std::unique_ptr<Event> requestEvent;  // auto-reset, the caller's
  std::unique_ptr<Event> arrivalEvent;  // manual reset, the driver's
  fw1394::RequestSlot slot{};
  std::unique_ptr<uint8_t[]> payload;
  K1394Request* head = nullptr;
  uint32_t state = 0;
  uint32_t queued = 0;
  uint32_t handedOut = 0;
};

// A service thread with its stop event. Its top (Library.cpp) catches what a pass throws, keeps
// it as the thread's error and runs the thread's loop again after a pause.
struct ServiceThread {
  std::unique_ptr<Event> stop;
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<K1394Result> error{K1394_SUCCESS};  // the last failure its top caught
  std::atomic<uint32_t> failures{0};              // how many it caught
  // What a test forced on the thread's passes (ForceServiceThreadThrowsForTests).
  std::atomic<ForcedThrow> forcedThrow{ForcedThrow::Other};
  std::atomic<uint32_t> forcedThrows{0};
};

struct Library {
  std::mutex lifecycleMutex;
  std::atomic<bool> initialized{false};

  std::mutex listsMutex;
  std::condition_variable proceduresDone;
  std::vector<std::unique_ptr<AdapterState>> adapters;
  std::vector<std::unique_ptr<DeviceRecord>> devices;
  std::vector<std::unique_ptr<ResourceRecord>> resources;

  std::mutex pendingMutex;
  PendingEntry sentinel;
  uint32_t pendingCount = 0;
  std::unique_ptr<Event> newWork;
  // Entries and resources taken off by other threads: the completion thread may be waiting on
  // their events, so it deletes them itself once its wait is over.
  std::vector<PendingEntry*> retiredEntries;
  std::vector<std::unique_ptr<ResourceRecord>> retiredResources;

  std::mutex rangeMutex;
  std::vector<std::unique_ptr<RangeRecord>> ranges;
  uint32_t receiveBufferBytes = fw1394::kRequestPayloadBytes;

  platform::SharedMemory shared;
  platform::CrossProcessMutex sharedMutex;

  ServiceThread resetThread;
  ServiceThread requestThread;
  ServiceThread completionThread;
  std::thread::id resetThreadId;
};

Library& Lib();

// The shared-counter names (the fixed names unless a test overrides them).
std::string SharedMemoryName();
std::string SharedMutexName();
// The next id of counter 0 (resources) or 1 (ranges); 0 when none could be had.
uint64_t NextSharedId(int counter);

// An open adapter's file, or null (with *result 4) for a zero, unknown or closed handle.
std::shared_ptr<platform::DeviceFile> OpenFileOf(K1394AdapterHandle adapter);
bool IsOpenAdapter(K1394AdapterHandle adapter);

// Throws what a test of this thread forced (SorbelTesting.h); nothing otherwise.
void ThrowIfForced();
// Throws what a test forced on a service thread's passes; nothing otherwise.
void ThrowIfForcedOn(ServiceThread& thread);

// One synchronous driver request. kDeviceOk or the system error.
uint32_t DriverCall(platform::DeviceFile& file, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                    uint32_t outputBytes);
// A request whose reply starts with a status byte: 0 -> 0, 1 -> 13, other -> 0xFFFF; a failed
// call 0xFFFF (6 for no system resources when noResourcesIs6).
K1394Result StatusCall(K1394AdapterHandle adapter, uint32_t code, const void* input, uint32_t inputBytes,
                       bool noResourcesIs6 = false);

// Parts that the lifecycle drives.
void CompletionThreadMain(Event* stop);
void RequestThreadMain(Event* stop);
void ResetThreadMain(Event* stop);
// Finishes (status 0xFFFF, event set) every pending entry of an adapter whose file is closed.
void FinishPendingOf(K1394AdapterHandle adapter);
// Takes an unlinked entry off for the completion thread to delete (pending-list lock held).
void RetireLocked(PendingEntry* entry);
// Drops a resource record: its pending entries, queue entries and buffers.
void DropResource(std::unique_ptr<ResourceRecord> resource);
// Closes the devices, resources and ranges of an adapter (K1394CloseAdapter steps 3 to 5);
// resources whose freeing failed are handed back to be dropped after the file is closed.
std::vector<std::unique_ptr<ResourceRecord>> FreeResourcesOf(K1394AdapterHandle adapter);
void CloseDevicesOf(K1394AdapterHandle adapter);
void UnmapRangesOf(K1394AdapterHandle adapter);
// Frees everything left at K1394Terminate.
void FreeAllRanges();
void FreeAllPending();

// Host order of a quadlet read in bus order.
inline uint32_t FromBus(const uint8_t bytes[4]) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace zq::ieee1394
