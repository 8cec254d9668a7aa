#pragma once
// The interface of the IEEE-1394 kernel driver, shared by the 1394 access library (which sends the
// requests) and the replacement driver (which answers them): the device-interface class, the
// control codes, every record a request carries and the values of the replies. Kept once, here,
// so the two sides cannot drift apart.
//
// Handles and pointers travel as 64-bit fields. An event handle is the address of a
// zq::platform::Event; a pointer names library memory that the driver writes directly (the
// library and the driver share the process). Contract of the driver: once a file is closed, a
// resource freed, a range unmapped or a notification event switched off, it no longer touches
// that memory or that event.
//
// Thread-safe: constants and plain records.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

namespace zq::fw1394 {

// The device-interface class of the 1394 host adapters {FFD8C986-DFE8-46A0-8A32-C966FD3DBEDC}.
constexpr GUID kAdapterInterfaceClass{0xFFD8C986, 0xDFE8, 0x46A0, {0x8A, 0x32, 0xC9, 0x66, 0xFD, 0x3D, 0xBE, 0xDC}};

// --- Control codes (device type 0x22, buffered, any access; functions from 0x801) ---
namespace ioctl {
constexpr uint32_t Code(uint32_t function) { return (0x22u << 16) | (function << 2); }
constexpr uint32_t kRead = Code(0x801);                // in TransactionRecord
constexpr uint32_t kWrite = Code(0x802);               // in TransactionRecord
constexpr uint32_t kLock = Code(0x803);                // in TransactionRecord
constexpr uint32_t kAllocateResource = Code(0x804);    // in AllocateInput, out u8 status
constexpr uint32_t kFreeResource = Code(0x805);        // in u64 resource id, out u8 status
constexpr uint32_t kQueueBuffers = Code(0x806);        // in QueueInput
constexpr uint32_t kCancelBuffers = Code(0x807);       // in u64 resource id, out u8 status
constexpr uint32_t kSetResetStartEvent = Code(0x809);  // in u64 event (0 switches off)
constexpr uint32_t kSetResetCompleteEvent = Code(0x80A);
constexpr uint32_t kDriverVersion = Code(0x80B);     // out char[12]
constexpr uint32_t kOhciVersion = Code(0x80C);       // out u8 major, u8 minor, 2 spare
constexpr uint32_t kAdapterGuid = Code(0x80D);       // out u64
constexpr uint32_t kAdapterNodeId = Code(0x80E);     // out u8 status, u8 node
constexpr uint32_t kNodeCount = Code(0x80F);         // out u8 status, u8 count
constexpr uint32_t kLinkActive = Code(0x810);        // out LinkActiveReply
constexpr uint32_t kGenerationCount = Code(0x811);   // out GenerationReply
constexpr uint32_t kBusState = Code(0x812);          // out u32
constexpr uint32_t kSpeed = Code(0x813);             // in u16 node id, out u8 status, u8 speed
constexpr uint32_t kManagerNodeId = Code(0x814);     // out u8 status, u8 node
constexpr uint32_t kGenerateBusReset = Code(0x815);  // in u32 kind, out u32 (0 refused)
constexpr uint32_t kSendPhyPacket = Code(0x816);     // in u32 quadlet, out u8 status
constexpr uint32_t kMapRange = Code(0x817);          // in MapInput, out u8 status
constexpr uint32_t kUnmapRange = Code(0x818);        // in u64 range id, out u8 status
constexpr uint32_t kSendResponse = Code(0x819);      // in ResponseInput, out u8 status
constexpr uint32_t kRequestCompleted = Code(0x81A);  // in u64 range id, out u8 status
constexpr uint32_t kBeginUnmap = Code(0x81B);        // in u64 range id, out u8 status
constexpr uint32_t kRegisterClient = Code(0x81C);    // in u64 thread handle
}  // namespace ioctl
static_assert(ioctl::kRead == 0x222004 && ioctl::kRegisterClient == 0x222070);

// --- Values ---
// The system error of a call refused for lack of system resources.
constexpr uint32_t kNoSystemResources = 1450;

// Driver statuses of a transaction (written through TransactionRecord::status).
constexpr uint32_t kStatusOk = 0;
constexpr uint32_t kStatusBusReset = 1;  // the bus was reset (or the generation changed)

// Acknowledge codes.
constexpr uint8_t kAckComplete = 1;
constexpr uint8_t kAckPending = 2;
constexpr uint8_t kAckBusyX = 4;
constexpr uint8_t kAckBusyA = 5;
constexpr uint8_t kAckBusyB = 6;
constexpr uint8_t kAckTimeout = 254;
constexpr uint8_t kAckNoNode = 255;

// Response codes.
constexpr uint8_t kResponseComplete = 0;
constexpr uint8_t kResponseConflict = 4;
constexpr uint8_t kResponseData = 5;
constexpr uint8_t kResponseType = 6;
constexpr uint8_t kResponseAddress = 7;

// Lock extended codes.
constexpr uint8_t kLockMaskSwap = 1;
constexpr uint8_t kLockCompareSwap = 2;
constexpr uint8_t kLockFetchAdd = 3;
constexpr uint8_t kLockLittleAdd = 4;
constexpr uint8_t kLockBoundedAdd = 5;
constexpr uint8_t kLockWrapAdd = 6;

// Reply status bytes.
constexpr uint8_t kReplyOk = 0;
constexpr uint8_t kReplyBusReset = 1;
constexpr uint8_t kReplyNoBandwidth = 8;   // allocate
constexpr uint8_t kReplyChannelTaken = 9;  // allocate
constexpr uint8_t kReplyNoResource = 10;   // allocate
constexpr uint8_t kReplyRangeTaken = 17;   // map
constexpr uint8_t kReplyUnknownNode = 6;   // speed query
constexpr uint8_t kReplyNoSpeed = 7;       // speed query

// Queue-entry statuses.
constexpr uint32_t kEntryOk = 0;
constexpr uint32_t kEntryBusReset = 1;
constexpr uint32_t kEntryTimeout = 11;
constexpr uint32_t kEntryCancelled = 12;
constexpr uint32_t kEntryOverrun = 13;
constexpr uint32_t kEntryUnderrun = 14;
constexpr uint32_t kEntryHeaderError = 15;
constexpr uint32_t kEntryDataError = 16;

// Isochronous resource kinds: receive 1-3, transmit 16-18 (bit 4).
constexpr uint32_t kKindTransmitBit = 0x10;

// Incoming transaction codes of a request header.
constexpr uint8_t kTcodeWriteQuadlet = 0;
constexpr uint8_t kTcodeWriteBlock = 1;
constexpr uint8_t kTcodeReadQuadlet = 4;
constexpr uint8_t kTcodeReadBlock = 5;
constexpr uint8_t kTcodeLock = 9;
// Response transaction codes.
constexpr uint8_t kTcodeWriteResponse = 2;
constexpr uint8_t kTcodeReadQuadletResponse = 6;
constexpr uint8_t kTcodeReadBlockResponse = 7;
constexpr uint8_t kTcodeLockResponse = 11;

// The payload buffer of a range's request slot.
constexpr uint32_t kRequestPayloadBytes = 4112;
// The node ids of the local bus: 0xFFC0 | physical id; 63 is broadcast.
constexpr uint16_t kLocalBus = 0xFFC0;
constexpr uint16_t kBroadcastPhysicalId = 63;

// Configuration ROM and resource-manager registers (CSR space).
constexpr uint64_t kBusNameAddress = 0xFFFFF0000404ull;  // "1394"
constexpr uint64_t kGuidHighAddress = 0xFFFFF000040Cull;
constexpr uint64_t kGuidLowAddress = 0xFFFFF0000410ull;
constexpr uint64_t kBandwidthAvailableAddress = 0xFFFFF0000220ull;
constexpr uint64_t kChannelsAvailableHiAddress = 0xFFFFF0000224ull;
constexpr uint64_t kChannelsAvailableLoAddress = 0xFFFFF0000228ull;
constexpr uint32_t kMaxBandwidthUnits = 4915;

// The status, acknowledge and response-code cells a transaction's record points to are written by
// the driver's threads while the library may read them: both sides go through these.
template <typename T>
inline void StoreCell(T* cell, T value) {
  std::atomic_ref<T>(*cell).store(value, std::memory_order_release);
}
template <typename T>
inline T LoadCell(T* cell) {
  return std::atomic_ref<T>(*cell).load(std::memory_order_acquire);
}

// --- Records ---

// Input of kRead, kWrite and kLock.
struct TransactionRecord {
  uint16_t nodeId;
  uint8_t reserved0[6];
  uint64_t address;
  uint32_t length;
  uint32_t reserved1;
  uint64_t event;         // completion event (auto-reset)
  uint64_t data;          // data buffer (write: the data; read: length bytes; lock: 8 bytes old value)
  uint64_t status;        // u32 driver status
  uint64_t ack;           // u8 acknowledge
  uint64_t responseCode;  // u8 response code
  uint8_t extendedCode;   // lock only
  uint8_t reserved2[7];
  uint64_t argument;
  uint64_t lockData;
  uint8_t is64;
  uint8_t reserved3[7];
};
static_assert(sizeof(TransactionRecord) == 96);
static_assert(offsetof(TransactionRecord, address) == 8 && offsetof(TransactionRecord, length) == 16 &&
              offsetof(TransactionRecord, event) == 24 && offsetof(TransactionRecord, data) == 32 &&
              offsetof(TransactionRecord, status) == 40 && offsetof(TransactionRecord, ack) == 48 &&
              offsetof(TransactionRecord, responseCode) == 56 && offsetof(TransactionRecord, extendedCode) == 64 &&
              offsetof(TransactionRecord, argument) == 72 && offsetof(TransactionRecord, lockData) == 80 &&
              offsetof(TransactionRecord, is64) == 88);

// Input of kAllocateResource.
struct AllocateInput {
  uint64_t resourceId;
  uint32_t kind;
  uint8_t channel;
  uint8_t speed;
  uint8_t reserved0[2];
  uint32_t headerQuadlets;
  uint32_t payloadQuadlets;
  uint32_t packetsPerBuffer;
  uint32_t reserved1;
  uint64_t event;  // the resource's completion event (counting)
};
static_assert(sizeof(AllocateInput) == 40);
static_assert(offsetof(AllocateInput, channel) == 12 && offsetof(AllocateInput, headerQuadlets) == 16 &&
              offsetof(AllocateInput, packetsPerBuffer) == 24 && offsetof(AllocateInput, event) == 32);

// One queued buffer, library memory that the driver reads and writes.
struct QueueEntry {
  uint32_t status;
  uint32_t value4;
  uint16_t value8;
  uint8_t reserved0[2];
  uint32_t value12;
  uint32_t value16;
  uint32_t reserved1;
  uint8_t* header;
  uint8_t* payload;
  uint32_t headerBytes;
  uint32_t payloadBytes;
  uint64_t reserved2;
  void* callerBuffer;
  QueueEntry* next;
};
static_assert(sizeof(QueueEntry) == 72);
static_assert(offsetof(QueueEntry, value8) == 8 && offsetof(QueueEntry, value12) == 12 &&
              offsetof(QueueEntry, header) == 24 && offsetof(QueueEntry, payload) == 32 &&
              offsetof(QueueEntry, headerBytes) == 40 && offsetof(QueueEntry, payloadBytes) == 44 &&
              offsetof(QueueEntry, callerBuffer) == 56 && offsetof(QueueEntry, next) == 64);

// Input of kQueueBuffers.
struct QueueInput {
  uint64_t resourceId;
  uint64_t entries;  // QueueEntry* array
  uint32_t count;
  uint32_t reserved;
};
static_assert(sizeof(QueueInput) == 24);

// Reply of kLinkActive and kGenerationCount.
#pragma pack(push, 1)
struct LinkActiveReply {
  uint8_t status;
  uint64_t nodes;  // bit n: physical id n
  uint8_t count;
};
struct GenerationReply {
  uint8_t status;
  uint32_t generation;
};
struct NodeReply {
  uint8_t status;
  uint8_t value;
};
#pragma pack(pop)
static_assert(sizeof(LinkActiveReply) == 10 && sizeof(GenerationReply) == 5 && sizeof(NodeReply) == 2);

// Header of an incoming request.
struct RequestHeader {
  uint32_t dataOffset;  // in the payload buffer
  uint32_t dataLength;
  uint8_t transactionCode;
  uint8_t reserved0;
  uint16_t value10;  // returned in the response at 2
  uint16_t value12;  // returned in the response at 0
  uint8_t reserved1[2];
  uint64_t destination;
  uint8_t extendedCode;
  uint8_t value25;  // returned in the response at 6
  uint8_t reserved2[6];
};
static_assert(sizeof(RequestHeader) == 32);
static_assert(offsetof(RequestHeader, transactionCode) == 8 && offsetof(RequestHeader, value10) == 10 &&
              offsetof(RequestHeader, value12) == 12 && offsetof(RequestHeader, destination) == 16 &&
              offsetof(RequestHeader, extendedCode) == 24 && offsetof(RequestHeader, value25) == 25);

// The slot of a mapped range: the driver writes an arriving request here and sets the arrival event.
struct RequestSlot {
  RequestHeader header;
  uint32_t value32;
  uint32_t value36;
  uint8_t respond;  // kRespondOwed when the requester waits for a response
  uint8_t reserved0[3];
  uint32_t payloadBytes;  // kRequestPayloadBytes
  uint8_t* payload;
};
static_assert(sizeof(RequestSlot) == 56);
static_assert(offsetof(RequestSlot, value32) == 32 && offsetof(RequestSlot, respond) == 40 &&
              offsetof(RequestSlot, payloadBytes) == 44 && offsetof(RequestSlot, payload) == 48);
constexpr uint8_t kRespondOwed = 2;

// Input of kMapRange.
struct MapInput {
  uint64_t rangeId;
  uint64_t first;
  uint32_t length;
  uint32_t accessFlags;
  uint32_t maxRequests;
  uint32_t reserved;
  uint64_t arrivalEvent;  // manual reset
  uint64_t slot;          // RequestSlot*
};
static_assert(sizeof(MapInput) == 48);
static_assert(offsetof(MapInput, accessFlags) == 20 && offsetof(MapInput, arrivalEvent) == 32 &&
              offsetof(MapInput, slot) == 40);
// The access bits of which a new range needs one.
constexpr uint32_t kAccessAnyBits = 0x6000003F;

// Input of kSendResponse.
struct ResponseInput {
  uint16_t value12;
  uint16_t value10;
  uint8_t transactionCode;
  uint8_t extendedCode;
  uint8_t value25;
  uint8_t responseCode;
  uint64_t data;
  uint32_t length;
  uint32_t reserved;
};
static_assert(sizeof(ResponseInput) == 24);
static_assert(offsetof(ResponseInput, transactionCode) == 4 && offsetof(ResponseInput, responseCode) == 7 &&
              offsetof(ResponseInput, data) == 8 && offsetof(ResponseInput, length) == 16);

}  // namespace zq::fw1394
