#pragma once
// The K1394 function interface of the IEEE-1394 access library (Sorbel): adapters, devices,
// register and asynchronous transactions, address-range mapping and incoming requests,
// isochronous resources with wait queues, bus-reset notification and bus information. Every
// function is exported by name, extern "C"; each turns into requests to the 1394 kernel driver.
// No exception leaves a function: one that arises inside fails the call with K1394_NO_MEMORY
// (a failed allocation) or K1394_FAILURE (anything else); DevList_GetFirst then returns null.
//
// Event handles: every event HANDLE of this interface is a zq::platform::Event* (K1394Event);
// the `notification` of K1394AllocateResource is one too, carried in a u64.
//
// Threads: any thread may call any function. Bus-reset procedures run on the library's
// notification thread, callers' events of asynchronous calls and wait queues are set from its
// completion thread, and automatic answers to incoming requests run on its request thread.
// An exception on one of these threads (a procedure's own included) does not end the process: the
// thread reports it as its error (K1394_NO_MEMORY or K1394_FAILURE, as a call would), leaves
// the work it had not done for its next pass and goes on.
#include <cstddef>
#include <cstdint>

#include "platform/Export.h"

namespace zq::platform {
class Event;
}

using K1394Result = uint32_t;
using K1394Event = zq::platform::Event*;
struct K1394AdapterTag;
struct K1394DeviceTag;
struct K1394ResourceTag;
struct K1394RangeTag;
using K1394AdapterHandle = K1394AdapterTag*;
using K1394DeviceHandle = K1394DeviceTag*;
using K1394ResourceHandle = K1394ResourceTag*;
using K1394RangeHandle = K1394RangeTag*;

// --- Result codes ---
constexpr K1394Result K1394_SUCCESS = 0;
constexpr K1394Result K1394_NOT_FOUND = 1;
constexpr K1394Result K1394_ALREADY_INITIALIZED = 2;
constexpr K1394Result K1394_NOT_INITIALIZED = 3;
constexpr K1394Result K1394_INVALID_HANDLE = 4;
constexpr K1394Result K1394_ALREADY_OPEN = 5;
constexpr K1394Result K1394_NO_MEMORY = 6;
constexpr K1394Result K1394_INVALID_ARGUMENT = 7;
constexpr K1394Result K1394_RESPONSE_ERROR = 8;
constexpr K1394Result K1394_ADDRESS_TOO_LARGE = 9;
constexpr K1394Result K1394_TIMEOUT = 10;
constexpr K1394Result K1394_BUSY = 11;
constexpr K1394Result K1394_BROADCAST_READ = 12;
constexpr K1394Result K1394_BUS_RESET = 13;
constexpr K1394Result K1394_ACK_ERROR = 14;
constexpr K1394Result K1394_DRIVER_STATUS_4 = 15;
constexpr K1394Result K1394_DRIVER_STATUS_5 = 16;
constexpr K1394Result K1394_NO_BANDWIDTH = 17;
constexpr K1394Result K1394_CHANNEL_TAKEN = 18;
constexpr K1394Result K1394_INVALID_RESOURCE = 19;
constexpr K1394Result K1394_NO_RESOURCE = 20;
constexpr K1394Result K1394_QUEUE_EMPTY = 21;
constexpr K1394Result K1394_BUFFER_OVERRUN = 22;
constexpr K1394Result K1394_BUFFER_UNDERRUN = 23;
constexpr K1394Result K1394_BUFFER_HEADER_ERROR = 24;
constexpr K1394Result K1394_BUFFER_DATA_ERROR = 25;
constexpr K1394Result K1394_BUFFER_QUEUED = 26;
constexpr K1394Result K1394_BUFFER_ABORTED = 27;
constexpr K1394Result K1394_RANGE_TAKEN = 28;
constexpr K1394Result K1394_RESPONSE_OWED = 29;
constexpr K1394Result K1394_NO_REQUEST = 30;
constexpr K1394Result K1394_REQUEST_DONE = 31;
constexpr K1394Result K1394_REQUEST_HANDED_OUT = 32;
constexpr K1394Result K1394_FAILURE = 0xFFFF;

// The most adapters the library keeps, and the device-path room of a record.
constexpr uint32_t K1394_MAX_ADAPTERS = 16;
constexpr size_t K1394_PATH_BYTES = 500;

// Bus-reset notification procedure, called as procedure(adapter, context).
using K1394BusResetProc = void (*)(K1394AdapterHandle adapter, void* context);

// An adapter record (walk the list from DevList_GetFirst through `next`). Read only.
struct K1394AdapterRecord {
  uint32_t position;  // 0 for the first record
  uint32_t number;    // enumeration index + 1
  void* device;       // the open device, or K1394_INVALID_DEVICE while closed
  K1394AdapterHandle adapter;
  char path[K1394_PATH_BYTES];
  K1394BusResetProc startProc;
  void* startContext;
  K1394Event startEvent;
  K1394BusResetProc completeProc;
  void* completeContext;
  K1394Event completeEvent;
  K1394AdapterRecord* next;
};
static_assert(offsetof(K1394AdapterRecord, device) == 8 && offsetof(K1394AdapterRecord, adapter) == 16 &&
              offsetof(K1394AdapterRecord, path) == 24 && offsetof(K1394AdapterRecord, startProc) == 528 &&
              offsetof(K1394AdapterRecord, completeProc) == 552 && offsetof(K1394AdapterRecord, next) == 576 &&
              sizeof(K1394AdapterRecord) == 584);
inline void* const K1394_INVALID_DEVICE = reinterpret_cast<void*>(~uintptr_t{0});

// A buffer handed to a wait queue (caller-owned).
struct K1394QueueBuffer {
  uint32_t status;  // K1394_BUFFER_QUEUED while queued, then the buffer's result
  uint32_t value4;  // the four values go to the driver unchanged
  uint16_t value8;
  uint32_t value12;
  uint32_t value16;
  void* header;   // the caller's header buffer
  void* payload;  // the caller's payload buffer
};
static_assert(sizeof(K1394QueueBuffer) == 40 && offsetof(K1394QueueBuffer, value8) == 8 &&
              offsetof(K1394QueueBuffer, value12) == 12 && offsetof(K1394QueueBuffer, value16) == 16 &&
              offsetof(K1394QueueBuffer, header) == 24 && offsetof(K1394QueueBuffer, payload) == 32);

// Automatic-answer mask bits of a range: a set bit hands that kind of request to the caller.
constexpr uint32_t K1394_GIVE_READ_QUADLET = 0x10000;
constexpr uint32_t K1394_GIVE_READ_BLOCK = 0x20000;
constexpr uint32_t K1394_GIVE_WRITE_QUADLET = 0x40000;
constexpr uint32_t K1394_GIVE_WRITE_BLOCK = 0x80000;
constexpr uint32_t K1394_GIVE_LOCK32 = 0x100000;
constexpr uint32_t K1394_GIVE_LOCK64 = 0x200000;

// A range of the adapter's address space backed by a caller buffer.
struct K1394RangeDescriptor {
  uint64_t first;        // first address (48 bits)
  uint32_t length;       // bytes, at least 4
  void* buffer;          // address first + k is byte k
  uint32_t accessFlags;  // for the driver; a new range needs a bit of 0x6000003F
  uint32_t answerMask;   // K1394_GIVE_* bits
  uint32_t maxRequests;  // queued requests, at least 1
};
static_assert(sizeof(K1394RangeDescriptor) == 40 && offsetof(K1394RangeDescriptor, buffer) == 16 &&
              offsetof(K1394RangeDescriptor, accessFlags) == 24 && offsetof(K1394RangeDescriptor, maxRequests) == 32);

// The header of an incoming request.
struct K1394RequestHeader {
  uint32_t dataOffset;  // of the data in the payload copy
  uint32_t dataLength;
  uint8_t transactionCode;  // 0 write quadlet, 1 write block, 4 read quadlet, 5 read block, 9 lock
  uint8_t reserved0;
  uint16_t value10;
  uint16_t value12;
  uint8_t reserved1[2];
  uint64_t destination;
  uint8_t extendedCode;
  uint8_t value25;
  uint8_t reserved2[6];
};
static_assert(sizeof(K1394RequestHeader) == 32 && offsetof(K1394RequestHeader, destination) == 16);

// An incoming request handed out by K1394GetNextRequest (library-owned until completed).
struct K1394Request {
  K1394AdapterHandle adapter;
  K1394RangeHandle range;
  K1394RequestHeader header;
  uint32_t value32;
  uint32_t value36;
  uint8_t respond;  // 2 when a response is owed
  uint8_t reserved[3];
  uint32_t payloadBytes;  // 4112
  uint8_t* payload;       // copy of the whole payload buffer
  K1394Request* next;
};
static_assert(sizeof(K1394Request) == 80 && offsetof(K1394Request, header) == 16 &&
              offsetof(K1394Request, value32) == 48 && offsetof(K1394Request, respond) == 56 &&
              offsetof(K1394Request, payloadBytes) == 60 && offsetof(K1394Request, payload) == 64 &&
              offsetof(K1394Request, next) == 72);

extern "C" {

// Lifecycle and adapters.
ZQ_EXPORT K1394Result K1394Initialize();
ZQ_EXPORT void K1394Terminate();
ZQ_EXPORT K1394Result K1394GetAdapters(uint32_t* count);
ZQ_EXPORT K1394Result K1394OpenAdapter(uint32_t adapterNumber, K1394AdapterHandle* handle);
ZQ_EXPORT K1394Result K1394CloseAdapter(K1394AdapterHandle adapter);
ZQ_EXPORT K1394AdapterRecord* DevList_GetFirst();

// Register transactions (quadlets travel in bus order; lock values in host order).
ZQ_EXPORT K1394Result K1394ReadRegister(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address, uint32_t length,
                                        void* buffer, uint8_t* ack, uint8_t* responseCode);
ZQ_EXPORT K1394Result K1394WriteRegister(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address, uint32_t length,
                                         const void* data, uint8_t* ack, uint8_t* responseCode);
ZQ_EXPORT K1394Result K1394LockRegister(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address,
                                        uint8_t extendedCode, uint64_t argument, uint64_t data, uint32_t is64,
                                        void* oldValue, uint8_t* ack, uint8_t* responseCode);
ZQ_EXPORT K1394Result K1394ReadRegisterAsync(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address,
                                             uint32_t length, K1394Event event, void* buffer, uint32_t* status,
                                             uint8_t* ack, uint8_t* responseCode);
ZQ_EXPORT K1394Result K1394WriteRegisterAsync(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t address,
                                              uint32_t length, K1394Event event, const void* data, uint32_t* status,
                                              uint8_t* ack, uint8_t* responseCode);

// Devices, addressed by GUID across bus resets.
ZQ_EXPORT K1394Result K1394DeviceOpen(K1394AdapterHandle adapter, uint16_t nodeId, uint64_t guid,
                                      K1394DeviceHandle* device);
ZQ_EXPORT K1394Result K1394DeviceClose(K1394DeviceHandle device);
ZQ_EXPORT K1394Result K1394DeviceRead(K1394DeviceHandle device, uint64_t address, uint32_t length, void* buffer,
                                      uint8_t* ack, uint8_t* responseCode);
ZQ_EXPORT K1394Result K1394DeviceWrite(K1394DeviceHandle device, uint64_t address, uint32_t length, const void* data,
                                       uint8_t* ack, uint8_t* responseCode);
ZQ_EXPORT K1394Result K1394DeviceGetNodeID(K1394DeviceHandle device, uint16_t* nodeId, uint64_t* guid);

// Address ranges and incoming requests.
ZQ_EXPORT K1394Result K1394MapAddressRange(K1394AdapterHandle adapter, K1394RangeHandle* range,
                                           const K1394RangeDescriptor* descriptor, K1394Event* requestEvent);
ZQ_EXPORT K1394Result K1394UnmapAddressRange(K1394RangeHandle range);
ZQ_EXPORT K1394Result K1394GetNextRequest(K1394RangeHandle range, K1394Request** request);
ZQ_EXPORT K1394Result K1394CompleteTransactionWithSendResponse(K1394Request* request, uint8_t responseCode,
                                                               const void* data, uint32_t length);
ZQ_EXPORT K1394Result K1394CompleteTransaction(K1394Request* request);
ZQ_EXPORT K1394Result K1394CompletePacket(K1394Request* request);

// Isochronous resources, resource manager and wait queues.
ZQ_EXPORT K1394Result K1394BandwidthAvailableIRM(K1394AdapterHandle adapter, uint32_t operation, uint8_t managerNode,
                                                 uint32_t bytesPerPacket, uint8_t speed, uint32_t* available);
ZQ_EXPORT K1394Result K1394ChannelAvailableIRM(K1394AdapterHandle adapter, uint32_t operation, uint8_t managerNode,
                                               uint64_t channels, uint64_t* available);
ZQ_EXPORT K1394Result K1394AllocateResource(K1394AdapterHandle adapter, uint32_t kind, uint8_t channel, uint8_t speed,
                                            uint32_t headerQuadlets, uint32_t payloadQuadlets,
                                            uint32_t packetsPerBuffer, uint64_t notification,
                                            K1394ResourceHandle* resource);
ZQ_EXPORT K1394Result K1394FreeResource(K1394ResourceHandle resource);
ZQ_EXPORT K1394Result K1394SetWaitQueue(K1394ResourceHandle resource, K1394QueueBuffer** buffers, uint32_t count);
ZQ_EXPORT K1394Result K1394AbortWaitQueue(K1394ResourceHandle resource);
ZQ_EXPORT K1394Result K1394GetCompleteQueue(K1394ResourceHandle resource, K1394QueueBuffer** buffer);

// Bus reset and bus information.
ZQ_EXPORT K1394Result K1394NotifyBusResetStart(K1394AdapterHandle adapter, K1394BusResetProc procedure, void* context);
ZQ_EXPORT K1394Result K1394NotifyBusResetComplete(K1394AdapterHandle adapter, K1394BusResetProc procedure,
                                                  void* context);
ZQ_EXPORT K1394Result K1394GenerateBusReset(K1394AdapterHandle adapter, uint32_t resetKind);
ZQ_EXPORT K1394Result K1394GetAPIVersion(char* libraryVersion, char* driverVersion);
ZQ_EXPORT K1394Result K1394GetOHCIVersion(K1394AdapterHandle adapter, uint32_t* version);
ZQ_EXPORT K1394Result K1394GetAdapterGUID(K1394AdapterHandle adapter, uint64_t* guid);
ZQ_EXPORT K1394Result K1394GetAdapterNodeID(K1394AdapterHandle adapter, uint8_t* nodeId);
ZQ_EXPORT K1394Result K1394GetNodeCount(K1394AdapterHandle adapter, uint8_t* count);
ZQ_EXPORT K1394Result K1394GetLinkActiveCount(K1394AdapterHandle adapter, uint64_t* linkActive, uint8_t* count);
ZQ_EXPORT K1394Result K1394GetGenerationCount(K1394AdapterHandle adapter, uint32_t* generation);
ZQ_EXPORT K1394Result K1394GetBusState(K1394AdapterHandle adapter, uint32_t* state);
ZQ_EXPORT K1394Result K1394GetSpeed(K1394AdapterHandle adapter, uint16_t nodeId, uint8_t* speed);
ZQ_EXPORT K1394Result K1394GetIRMNodeID(K1394AdapterHandle adapter, uint8_t* nodeId);
ZQ_EXPORT K1394Result K1394SendPhyPacket(K1394AdapterHandle adapter, uint32_t quadlet);

}  // extern "C"
