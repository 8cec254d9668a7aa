// Address-range mapping and incoming requests: the range list, the incoming-request thread with
// its automatic answers and lock emulation, and the caller's hand-out and completion functions.
// Threads: any caller thread; automatic answers run on the incoming-request thread. The range
// lock guards the list, every range's requests and counts. A pass of the request thread that
// throws before it takes an arrived request leaves it for the next pass.
// Each K1394 function of this file runs under the library's guard (K1394Guard.h).
#include <algorithm>
#include <cstring>
#include <new>

#include "K1394Guard.h"
#include "Library.h"

namespace zq::ieee1394 {

namespace {

namespace fw = zq::fw1394;

constexpr uint32_t kStateMapped = 0;
constexpr uint32_t kStateArrived = 1;
constexpr uint32_t kStateHandedOut = 2;
constexpr uint32_t kStateCompleted = 3;
// The highest 48-bit bus offset; AddressCheck refuses any last address above it before it looks at
// regions.
constexpr uint64_t kMaxAddress = 0xFFFFFFFFFFFFull;

struct Region {
  uint64_t first;
  uint64_t last;
};
// The address regions a mapping may lie in: the first and last address must both fall within the
// same entry.
constexpr Region kRegions[] = {{0, 0xFFFFFFFFull},
                               {0x100000000ull, 0xFFFEFFFFFFFFull},
                               {0xFFFF00000000ull, 0xFFFFEFFFFFFFull},
                               {0xFFFFF0000000ull, 0xFFFFFFFFFFFFull}};
// Reserved blocks: a range whose first or last address falls in one gets K1394_RANGE_TAKEN rather
// than K1394_INVALID_ARGUMENT. Example: first 0xFFFFF0000400 lies in the first block, so the range
// is refused whatever its length.
constexpr Region kReserved[] = {{0xFFFFF0000000ull, 0xFFFFF00007FFull},
                                {0xFFFFF0001000ull, 0xFFFFF00013FFull},
                                {0xFFFFF0002000ull, 0xFFFFF0002FFFull}};

// Handles are the records' own addresses; the handle is only compared against the list, never
// dereferenced, so an unknown or freed handle yields null. The caller holds rangeMutex.
RangeRecord* FindRangeLocked(K1394RangeHandle handle) {
  for (auto& range : Lib().ranges) {
    if (reinterpret_cast<K1394RangeHandle>(range.get()) == handle) return range.get();
  }
  return nullptr;
}

// The range holding a request that the library handed out or queued; null when none does.
RangeRecord* FindRequestLocked(const K1394Request* request) {
  // A request counts as held only while it is linked in some range's queue, so the unlinking in
  // Release makes later lookups of it fail.
  for (auto& range : Lib().ranges) {
    for (K1394Request* each = range->head; each != nullptr; each = each->next) {
      if (each == request) return range.get();
    }
  }
  return nullptr;
}

// Example: first 0x1000, last 0x1FFF lies inside the first region and touches no reserved block,
// so the result is K1394_SUCCESS.
K1394Result AddressCheck(uint64_t first, uint64_t last) {
  if (last > kMaxAddress) return K1394_INVALID_ARGUMENT;
  bool inside = false;
  for (const Region& region : kRegions) {
    if (first >= region.first && last <= region.last) inside = true;
  }
  if (!inside) return K1394_INVALID_ARGUMENT;
  for (const Region& reserved : kReserved) {
    const auto in = [&](uint64_t address) { return address >= reserved.first && address <= reserved.last; };
    if (in(first) || in(last)) return K1394_RANGE_TAKEN;
  }
  return K1394_SUCCESS;
}

// Sends a response; 0 on success.
K1394Result SendResponse(RangeRecord& range, const K1394Request& request, uint8_t responseCode, const void* data,
                         uint32_t length) {
  // The adapter's file must still be open; after K1394CloseAdapter no response can be sent and
  // INVALID_HANDLE comes back.
  auto file = OpenFileOf(range.adapter);
  if (!file) return K1394_INVALID_HANDLE;
  fw::ResponseInput input{};
  input.value12 = request.header.value12;
  input.value10 = request.header.value10;
  // Each request code maps to its response code, and writes of both sizes share the write
  // response; any other code leaves transactionCode as value-initialised.
  switch (request.header.transactionCode) {
    case fw::kTcodeWriteQuadlet:
    case fw::kTcodeWriteBlock:
      input.transactionCode = fw::kTcodeWriteResponse;
      break;
    case fw::kTcodeReadQuadlet:
      input.transactionCode = fw::kTcodeReadQuadletResponse;
      break;
    case fw::kTcodeReadBlock:
      input.transactionCode = fw::kTcodeReadBlockResponse;
      break;
    case fw::kTcodeLock:
      input.transactionCode = fw::kTcodeLockResponse;
      break;
    default:
      break;
  }
  // Only a lock response carries the extended code.
  input.extendedCode = request.header.transactionCode == fw::kTcodeLock ? request.header.extendedCode : 0;
  input.value25 = request.header.value25;
  input.responseCode = responseCode;
  // A zero length sends no data pointer, so the driver reads nothing from data.
  input.data = length != 0 ? reinterpret_cast<uintptr_t>(data) : 0;
  input.length = length;
  uint8_t status = 0;
  // Both the driver call and its status byte must succeed for K1394_SUCCESS.
  if (DriverCall(*file, fw::ioctl::kSendResponse, &input, sizeof(input), &status, 1) != platform::kDeviceOk) {
    return K1394_FAILURE;
  }
  return status == fw::kReplyOk ? K1394_SUCCESS : K1394_FAILURE;
}

// Reads width bytes as one integer, most significant first unless little. Example: bytes 12 34 56
// 78 with width 4 give 0x12345678 in bus order and 0x78563412 little.
uint64_t Load(const uint8_t* bytes, uint32_t width, bool little) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < width; ++i)
    value = little ? value | (uint64_t{bytes[i]} << (8 * i)) : (value << 8) | bytes[i];
  return value;
}

// The inverse of Load: the low byte goes to the last position (bus order) or the first (little),
// and value shifts right 8 bits each step.
void Store(uint8_t* bytes, uint32_t width, uint64_t value, bool little) {
  for (uint32_t i = 0; i < width; ++i) {
    bytes[little ? i : width - 1 - i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

// Emulates a lock on the target; the old bytes go to oldBytes. False for an unknown code.
bool EmulateLock(uint8_t* target, uint8_t code, const uint8_t* argument, const uint8_t* data, uint32_t width,
                 uint8_t* oldBytes) {
  // Codes outside kLockMaskSwap..kLockWrapAdd are refused before the target is touched, and the
  // caller then answers with a type error.
  if (code < fw::kLockMaskSwap || code > fw::kLockWrapAdd) return false;
  std::memcpy(oldBytes, target, width);
  // Only the little-endian add reads and writes in that order; every other code uses bus order.
  const bool little = code == fw::kLockLittleAdd;
  // Sums are truncated to the operand width: width 4, old 0xFFFFFFFF and value 2 store 1.
  const uint64_t mask = width == 8 ? ~0ull : 0xFFFFFFFFull;
  const uint64_t old = Load(target, width, little);
  const uint64_t arg = argument != nullptr ? Load(argument, width, little) : 0;
  const uint64_t value = Load(data, width, little);
  switch (code) {
    case fw::kLockMaskSwap:
      // Mask swap takes the data bits where the argument bit is set and keeps the old bits
      // elsewhere, byte by byte: old 0xF0, argument 0x0F and data 0xAA give 0xFA. Without an
      // argument every bit stays old.
      for (uint32_t i = 0; i < width; ++i) {
        const uint8_t bits = argument != nullptr ? argument[i] : 0;
        target[i] = static_cast<uint8_t>((data[i] & bits) | (oldBytes[i] & ~bits));
      }
      break;
    case fw::kLockCompareSwap:
      // Compare-swap writes data only when the old value equals the argument; either way the old
      // value is what the reply returns.
      if (old == arg) std::memcpy(target, data, width);
      break;
    case fw::kLockFetchAdd:
    case fw::kLockLittleAdd:
      Store(target, width, (old + value) & mask, little);
      break;
    case fw::kLockBoundedAdd:
      // Bounded add adds unless the old value already equals the argument bound, which leaves the
      // target unchanged.
      if (old != arg) Store(target, width, (old + value) & mask, little);
      break;
    case fw::kLockWrapAdd:
      // Wrap add adds while old differs from the argument; on equality the target is replaced by
      // value itself.
      Store(target, width, old != arg ? (old + value) & mask : value, little);
      break;
    default:
      break;
  }
  return true;
}

// Answers a request from the range's buffer unless the mask hands it to the caller. True when
// it was answered (and, when owed, the response sent).
bool AnswerAutomatically(RangeRecord& range, const K1394Request& request, uint32_t mask) {
  const K1394RequestHeader& header = request.header;
  const K1394RangeDescriptor& descriptor = range.descriptor;
  auto* buffer = static_cast<uint8_t*>(descriptor.buffer);
  const uint32_t length = header.dataLength;
  uint8_t responseCode = fw::kResponseComplete;
  const uint8_t* responseData = nullptr;
  uint32_t responseLength = 0;
  uint8_t oldBytes[8] = {};

  // Peer-chosen offsets: the target must lie inside the range, the data inside the payload.
  const bool inRange = header.destination >= descriptor.first &&
                       header.destination - descriptor.first <= descriptor.length &&
                       uint64_t{length} <= descriptor.length - (header.destination - descriptor.first);
  // dataOffset plus length must stay within the fixed request payload; the 64-bit sum cannot wrap.
  const bool inPayload = uint64_t{header.dataOffset} + length <= fw::kRequestPayloadBytes;
  // target and source stay null when their check fails; each branch below tests the matching flag
  // before using them.
  uint8_t* target = inRange ? buffer + (header.destination - descriptor.first) : nullptr;
  const uint8_t* source = inPayload ? request.payload + header.dataOffset : nullptr;

  switch (header.transactionCode) {
    case fw::kTcodeWriteQuadlet:
    case fw::kTcodeWriteBlock:
      // A set mask bit hands the request to the caller unanswered: returning false leaves it
      // queued in Arrive.
      if ((mask & (header.transactionCode == fw::kTcodeWriteQuadlet ? K1394_GIVE_WRITE_QUADLET
                                                                    : K1394_GIVE_WRITE_BLOCK)) != 0) {
        return false;
      }
      // An address error wins over a type error when both checks fail; a zero-length write is
      // answered complete without touching the buffer.
      if (!inRange) {
        responseCode = fw::kResponseAddress;
      } else if (!inPayload) {
        responseCode = fw::kResponseType;
      } else if (length != 0) {
        std::memmove(target, source, length);
      }
      break;
    case fw::kTcodeReadQuadlet:
    case fw::kTcodeReadBlock: {
      const bool quadlet = header.transactionCode == fw::kTcodeReadQuadlet;
      if ((mask & (quadlet ? K1394_GIVE_READ_QUADLET : K1394_GIVE_READ_BLOCK)) != 0) return false;
      // A quadlet read always returns 4 bytes whatever dataLength says, and the bounds test is
      // redone with that size. Example: range first 0x1000, length 8, read at 0x1006: offset 6,
      // and 4 exceeds 8 - 6, so the answer is an address error.
      const uint32_t bytes = quadlet ? 4 : length;
      const bool fits = header.destination >= descriptor.first &&
                        header.destination - descriptor.first <= descriptor.length &&
                        uint64_t{bytes} <= descriptor.length - (header.destination - descriptor.first);
      if (!fits) {
        responseCode = fw::kResponseAddress;
      } else if (bytes != 0) {
        responseData = buffer + (header.destination - descriptor.first);
        responseLength = bytes;
      }
      break;
    }
    case fw::kTcodeLock: {
      // The lock's length picks the layout: 4 bytes is a 32-bit operand alone; 8 bytes with
      // fetch-add or little-add is a 64-bit operand alone; any other 8 bytes is a 32-bit argument
      // then data; 16 bytes is a 64-bit argument then data; other lengths are a type error.
      uint32_t width = 0;
      const uint8_t* argument = nullptr;
      const uint8_t* data = nullptr;
      if (!inPayload) {
        responseCode = fw::kResponseType;
      } else if (length == 4) {
        width = 4, data = source;
      } else if (length == 8 &&
                 (header.extendedCode == fw::kLockFetchAdd || header.extendedCode == fw::kLockLittleAdd)) {
        width = 8, data = source;
      } else if (length == 8) {
        width = 4, argument = source, data = source + 4;
      } else if (length == 16) {
        width = 8, argument = source, data = source + 8;
      } else {
        responseCode = fw::kResponseType;
      }
      if (width != 0) {
        // The mask is tested only once the width is known, so a malformed lock is answered here
        // even when locks are handed to the caller.
        if ((mask & (width == 4 ? K1394_GIVE_LOCK32 : K1394_GIVE_LOCK64)) != 0) return false;
        const bool fits = header.destination >= descriptor.first &&
                          header.destination - descriptor.first <= descriptor.length &&
                          uint64_t{width} <= descriptor.length - (header.destination - descriptor.first);
        if (!fits) {
          responseCode = fw::kResponseAddress;
        } else if (EmulateLock(buffer + (header.destination - descriptor.first), header.extendedCode, argument, data,
                               width, oldBytes)) {
          // The reply carries the value the target held before the lock.
          responseData = oldBytes;
          responseLength = width;
        } else {
          responseCode = fw::kResponseType;
        }
      }
      break;
    }
    default:
      return false;
  }
  // Only a request owing a response gets one; an error code sends no data.
  if (request.respond == fw::kRespondOwed) {
    if (responseCode != fw::kResponseComplete) responseData = nullptr, responseLength = 0;
    // A failed send returns false, so Arrive queues the request for the caller instead of
    // releasing it.
    if (SendResponse(range, request, responseCode, responseData, responseLength) != K1394_SUCCESS) return false;
  }
  return true;
}

// Both parts come from Arrive's new and new[].
void FreeRequest(K1394Request* request) {
  delete[] request->payload;
  delete request;
}

// Removes a request from its range after telling the driver (range lock held).
K1394Result Release(RangeRecord& range, K1394Request* request) {
  // The driver is told first; when it refuses, the request stays linked and counted and the
  // failure is returned.
  if (range.adapter == nullptr) return K1394_INVALID_HANDLE;
  auto file = OpenFileOf(range.adapter);
  if (!file) return K1394_INVALID_HANDLE;
  if (range.state == kStateCompleted) return K1394_REQUEST_DONE;
  uint8_t status = 0;
  if (DriverCall(*file, fw::ioctl::kRequestCompleted, &range.id, 8, &status, 1) != platform::kDeviceOk ||
      status != fw::kReplyOk) {
    return K1394_FAILURE;
  }
  // Walking the link pointers needs no special case for the head; a request not found leaves the
  // queue as it is.
  for (K1394Request** link = &range.head; *link != nullptr; link = &(*link)->next) {
    if (*link == request) {
      *link = request->next;
      break;
    }
  }
  if (range.queued > 0) {
    --range.queued;
  } else {
    range.state = kStateMapped;
  }
  if (range.handedOut > 0) --range.handedOut;
  FreeRequest(request);
  range.state = kStateCompleted;
  return K1394_SUCCESS;
}

// Resets a range's arrival event when the arrival steps end, also by an exception: the driver
// may then write the next request into the slot.
struct SlotRelease {
  // A plain pointer: the range outlives the guard because RequestThreadMain holds rangeMutex
  // around it.
  Event* arrival;
  ~SlotRelease() { arrival->Reset(); }
};

void Arrive(RangeRecord& range) {
  // Allocations are nothrow: on failure nothing is queued and Arrive just returns, while the
  // caller's SlotRelease still resets the arrival event.
  auto* request = new (std::nothrow) K1394Request{};
  if (request == nullptr) return;
  request->payload = new (std::nothrow) uint8_t[fw::kRequestPayloadBytes];
  if (request->payload == nullptr) {
    delete request;
    return;
  }
  request->adapter = range.adapter;
  request->range = reinterpret_cast<K1394RangeHandle>(&range);
  // The request takes copies of the header, the slot's fields and the whole payload, so the slot
  // can be reused once the arrival event is reset.
  std::memcpy(&request->header, &range.slot.header, sizeof(request->header));
  request->value32 = range.slot.value32;
  request->value36 = range.slot.value36;
  request->respond = range.slot.respond;
  request->payloadBytes = fw::kRequestPayloadBytes;
  std::memcpy(request->payload, range.payload.get(), fw::kRequestPayloadBytes);
  // Appending at the tail lets K1394GetNextRequest hand requests out in arrival order.
  K1394Request** tail = &range.head;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = request;
  ++range.queued;
  if (range.state != kStateMapped) range.state = kStateArrived;

  // The limit is checked after queuing so Release can unlink the request: with maxRequests 2, a
  // third waiting request makes queued 3 and is answered with a conflict and released.
  if (range.queued > range.descriptor.maxRequests) {
    if (request->respond == fw::kRespondOwed) SendResponse(range, *request, fw::kResponseConflict, nullptr, 0);
    Release(range, request);
    return;
  }
  // A request the library answered itself is released at once and never reaches the caller.
  if (AnswerAutomatically(range, *request, range.descriptor.answerMask)) {
    Release(range, request);
    return;
  }
  // The caller's request event is auto-reset and set only when the queue goes from empty to one,
  // so the caller drains with K1394GetNextRequest until K1394_NO_REQUEST.
  if (range.queued == 1) range.requestEvent->Set();
}

// Frees the queued requests without telling the driver and leaves a null slot in the list for the
// callers to erase, so loops over the vector stay valid.
void DropRange(std::unique_ptr<RangeRecord>& range) {
  while (range->head != nullptr) {
    K1394Request* next = range->head->next;
    FreeRequest(range->head);
    range->head = next;
  }
  range.reset();
}

// K1394UnmapAddressRange refuses while any queued request still owes a response.
bool OwesResponse(const RangeRecord& range) {
  for (const K1394Request* request = range.head; request != nullptr; request = request->next) {
    if (request->respond == fw::kRespondOwed) return true;
  }
  return false;
}

// The checks of the three completion functions; the request's range (lock held) or a code.
K1394Result CheckRequest(K1394Request* request, RangeRecord** range) {
  // Checks run in order, so only a request still held in some queue is dereferenced below; an
  // already released one gives K1394_REQUEST_DONE. The caller holds rangeMutex.
  if (!Lib().initialized) return K1394_NOT_INITIALIZED;
  if (request == nullptr) return K1394_INVALID_ARGUMENT;
  *range = FindRequestLocked(request);  // never read a record the library does not hold
  if (*range == nullptr) return K1394_REQUEST_DONE;
  if (request->adapter == nullptr || request->range == nullptr) return K1394_INVALID_HANDLE;
  return K1394_SUCCESS;
}

}  // namespace

void RequestThreadMain(Event* stop) {
  Library& lib = Lib();
  for (;;) {
    {
      // The range lock is held through each wait, so callers' range functions block during a pass,
      // and no range can be dropped while its arrival event is waited on.
      std::lock_guard lock(lib.rangeMutex);
      for (auto& range : lib.ranges) {
        Event* events[] = {stop, range->arrivalEvent.get()};
        // Waits on the stop event and this range's arrival event with 10 as the timeout: index 0
        // is stop, 1 an arrival, anything else moves on to the next range.
        const uint32_t index = platform::WaitForAny(events, 2, 10);
        if (index == 0) return;
        if (index == 1) {
          // A pass that throws before it takes the request leaves the arrival event set: the
          // next pass takes it. Once taken, the slot is given back whatever happens.
          ThrowIfForcedOn(lib.requestThread);
          SlotRelease release{range->arrivalEvent.get()};
          // Arrive runs with the lock still held, so queueing and automatic answers cannot
          // interleave with the completion functions.
          Arrive(*range);
        }
      }
    }
    // The pause is outside the lock so callers get the range lock between passes; a stop ends the
    // thread here too.
    if (stop->Wait(10)) return;
  }
}

void UnmapRangesOf(K1394AdapterHandle adapter) {
  Library& lib = Lib();
  std::lock_guard lock(lib.rangeMutex);
  for (auto& range : lib.ranges) {
    if (range->adapter != adapter) continue;
    // A response still owed is answered as a conflict once; the range goes whatever the driver says.
    for (K1394Request* request = range->head; request != nullptr; request = request->next) {
      if (request->respond == fw::kRespondOwed) SendResponse(*range, *request, fw::kResponseConflict, nullptr, 0);
    }
    if (auto file = OpenFileOf(adapter)) {
      uint8_t status = 0;
      DriverCall(*file, fw::ioctl::kBeginUnmap, &range->id, 8, &status, 1);
      DriverCall(*file, fw::ioctl::kUnmapRange, &range->id, 8, &status, 1);
    }
  }
  // The file is still open: the driver has been told; memory goes now.
  for (auto& range : lib.ranges) {
    if (range->adapter == adapter) DropRange(range);
  }
  // Removes the null slots DropRange left.
  std::erase_if(lib.ranges, [](const auto& range) { return range == nullptr; });
}

void FreeAllRanges() {
  Library& lib = Lib();
  std::lock_guard lock(lib.rangeMutex);
  // At terminate no driver calls are made; only the records and their queued requests are freed.
  for (auto& range : lib.ranges) DropRange(range);
  lib.ranges.clear();
}

}  // namespace zq::ieee1394

using namespace zq::ieee1394;
namespace platform = zq::platform;
namespace fw = zq::fw1394;

extern "C" {

K1394Result K1394MapAddressRange(K1394AdapterHandle adapter, K1394RangeHandle* handle,
                                 const K1394RangeDescriptor* descriptor, K1394Event* requestEvent) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    // The adapter is checked before the arguments, so a null adapter with bad arguments returns
    // K1394_INVALID_HANDLE.
    if (adapter == nullptr) return K1394_INVALID_HANDLE;
    if (handle == nullptr || descriptor == nullptr || requestEvent == nullptr || descriptor->length < 4 ||
        descriptor->buffer == nullptr || descriptor->maxRequests == 0) {
      return K1394_INVALID_ARGUMENT;
    }
    auto file = OpenFileOf(adapter);
    if (!file) return K1394_INVALID_HANDLE;
    std::lock_guard lock(lib.rangeMutex);
    RangeRecord* updating = nullptr;
    // A null *handle asks for a new range, which needs at least one access flag; a non-null one
    // must name an existing range to update.
    if (*handle == nullptr) {
      if ((descriptor->accessFlags & fw::kAccessAnyBits) == 0) return K1394_INVALID_ARGUMENT;
    } else {
      updating = FindRangeLocked(*handle);
      if (updating == nullptr) return K1394_INVALID_ARGUMENT;
    }
    const uint64_t first = descriptor->first;
    // first >= last catches a wrap past 2^64: first 0xFFFFFFFFFFFFFFFE with length 4 gives last 1.
    const uint64_t last = first + descriptor->length - 1;
    if (first >= last) return K1394_INVALID_ARGUMENT;
    const K1394Result address = AddressCheck(first, last);
    if (address != K1394_SUCCESS) return address;
    // Only ranges of the same adapter are compared, and the range being updated is skipped so it
    // does not meet itself.
    for (auto& other : lib.ranges) {
      if (other.get() == updating || other->adapter != adapter) continue;
      const uint64_t s = other->descriptor.first;
      const uint64_t end = s + other->descriptor.length;
      // end is one past the other range's last byte, so a range starting exactly there counts as
      // meeting it: other first 0x1000, length 0x100 gives end 0x1100, and first 0x1100 is taken.
      if (first <= end && last >= s) return K1394_RANGE_TAKEN;  // [first, last] meets [s, s + n]
    }

    std::unique_ptr<RangeRecord> made;
    RangeRecord* range = updating;
    if (updating != nullptr) {
      // An update changes placement, buffer and request limit; id, events, slot and access flags
      // stay as first mapped.
      updating->descriptor.first = descriptor->first;
      updating->descriptor.length = descriptor->length;
      updating->descriptor.buffer = descriptor->buffer;
      updating->descriptor.maxRequests = descriptor->maxRequests;
    } else {
      // Each allocation is nothrow; an early K1394_NO_MEMORY return frees whatever was made
      // through made's unique_ptrs.
      made.reset(new (std::nothrow) RangeRecord);
      if (!made) return K1394_NO_MEMORY;
      // The id comes from cross-process counter 1 and names the range in every later driver call.
      made->id = NextSharedId(1);
      made->adapter = adapter;
      made->descriptor = *descriptor;
      made->payload.reset(new (std::nothrow) uint8_t[lib.receiveBufferBytes]());
      // requestEvent is auto-reset and handed to the caller; arrivalEvent is manual-reset for the
      // driver, and SlotRelease resets it.
      made->requestEvent.reset(new (std::nothrow) Event(false, false));
      made->arrivalEvent.reset(new (std::nothrow) Event(true, false));
      if (!made->payload || !made->requestEvent || !made->arrivalEvent) return K1394_NO_MEMORY;
      // The slot points at the range's own payload buffer of receiveBufferBytes, which Arrive
      // copies out of.
      made->slot.payloadBytes = lib.receiveBufferBytes;
      made->slot.payload = made->payload.get();
      range = made.get();
    }
    fw::MapInput input{};
    input.rangeId = range->id;
    input.first = range->descriptor.first;
    input.length = range->descriptor.length;
    input.accessFlags = range->descriptor.accessFlags;
    input.maxRequests = range->descriptor.maxRequests;
    // The driver gets raw addresses of the arrival event and the slot, so the record must stay
    // put: it lives behind a unique_ptr and only the pointer moves.
    input.arrivalEvent = reinterpret_cast<uintptr_t>(range->arrivalEvent.get());
    input.slot = reinterpret_cast<uintptr_t>(&range->slot);
    uint8_t status = 0;
    const uint32_t error = DriverCall(*file, fw::ioctl::kMapRange, &input, sizeof(input), &status, 1);
    K1394Result result = K1394_SUCCESS;
    // A driver error of no system resources becomes K1394_NO_MEMORY, a taken reply
    // K1394_RANGE_TAKEN, any other non-ok reply K1394_FAILURE.
    if (error != platform::kDeviceOk) {
      result = error == fw::kNoSystemResources ? K1394_NO_MEMORY : K1394_FAILURE;
    } else if (status == fw::kReplyRangeTaken) {
      result = K1394_RANGE_TAKEN;
    } else if (status != fw::kReplyOk) {
      result = K1394_FAILURE;
    }
    if (result != K1394_SUCCESS) {
      if (updating != nullptr) {  // a failed update drops the range as well
        for (auto& each : lib.ranges) {
          if (each.get() == updating) {
            uint8_t ignored = 0;
            DriverCall(*file, fw::ioctl::kUnmapRange, &each->id, 8, &ignored, 1);
            DropRange(each);
          }
        }
        std::erase_if(lib.ranges, [](const auto& each) { return each == nullptr; });
      }
      return result;
    }
    // A new record joins the list only after the driver accepted it; on failure made frees it on
    // return.
    if (made) lib.ranges.push_back(std::move(made));
    *handle = reinterpret_cast<K1394RangeHandle>(range);
    *requestEvent = range->requestEvent.get();
    return K1394_SUCCESS;
  });
}

K1394Result K1394UnmapAddressRange(K1394RangeHandle handle) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (handle == nullptr) return K1394_INVALID_HANDLE;
    std::lock_guard lock(lib.rangeMutex);
    RangeRecord* range = FindRangeLocked(handle);
    if (range == nullptr || range->adapter == nullptr) return K1394_INVALID_HANDLE;
    auto file = OpenFileOf(range->adapter);
    if (!file) return K1394_INVALID_HANDLE;
    // Requests still owing a response block unmapping; the caller must complete them first.
    if (OwesResponse(*range)) return K1394_RESPONSE_OWED;
    uint8_t status = 0;
    // The begin step's outcome is ignored; only a failed unmap keeps the range and its memory.
    DriverCall(*file, fw::ioctl::kBeginUnmap, &range->id, 8, &status, 1);
    status = 0;
    if (DriverCall(*file, fw::ioctl::kUnmapRange, &range->id, 8, &status, 1) != platform::kDeviceOk ||
        status != fw::kReplyOk) {
      return K1394_FAILURE;
    }
    for (auto& each : lib.ranges) {
      if (each.get() == range) DropRange(each);
    }
    std::erase_if(lib.ranges, [](const auto& each) { return each == nullptr; });
    return K1394_SUCCESS;
  });
}

K1394Result K1394GetNextRequest(K1394RangeHandle handle, K1394Request** request) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (handle == nullptr) return K1394_INVALID_HANDLE;
    if (request == nullptr) return K1394_INVALID_ARGUMENT;
    std::lock_guard lock(lib.rangeMutex);
    RangeRecord* range = FindRangeLocked(handle);
    if (range == nullptr || range->adapter == nullptr) return K1394_INVALID_HANDLE;
    // One request is out at a time: until Release changes the state, a further call gets
    // K1394_REQUEST_HANDED_OUT.
    if (range->state == kStateHandedOut) return K1394_REQUEST_HANDED_OUT;
    if (range->queued <= range->handedOut) return K1394_NO_REQUEST;
    K1394Request* next = range->head;
    // Skips the requests already handed out; example: queued 2, handedOut 0 returns the head and
    // makes handedOut 1.
    for (uint32_t i = 0; i < range->handedOut && next != nullptr; ++i) next = next->next;
    if (next == nullptr) return K1394_NO_REQUEST;
    *request = next;
    range->state = kStateHandedOut;
    ++range->handedOut;
    return K1394_SUCCESS;
  });
}

K1394Result K1394CompletePacket(K1394Request* request) {
  return Guarded([&]() -> K1394Result {
    std::lock_guard lock(Lib().rangeMutex);
    RangeRecord* range = nullptr;
    const K1394Result checked = CheckRequest(request, &range);
    if (checked != K1394_SUCCESS) return checked;
    // Releases without sending anything, even when a response is owed.
    return Release(*range, request);
  });
}

K1394Result K1394CompleteTransaction(K1394Request* request) {
  return Guarded([&]() -> K1394Result {
    std::lock_guard lock(Lib().rangeMutex);
    RangeRecord* range = nullptr;
    const K1394Result checked = CheckRequest(request, &range);
    if (checked != K1394_SUCCESS) return checked;
    // Mask 0 makes the library answer from the range's buffer as it would automatically; the
    // outcome is not checked before Release.
    AnswerAutomatically(*range, *request, 0);
    return Release(*range, request);
  });
}

K1394Result K1394CompleteTransactionWithSendResponse(K1394Request* request, uint8_t responseCode, const void* data,
                                                     uint32_t length) {
  return Guarded([&]() -> K1394Result {
    std::lock_guard lock(Lib().rangeMutex);
    RangeRecord* range = nullptr;
    const K1394Result checked = CheckRequest(request, &range);
    if (checked != K1394_SUCCESS) return checked;
    if (request->respond == fw::kRespondOwed) {
      // Error codes carry no data: length is zeroed, so data may then be null.
      if (responseCode != fw::kResponseComplete) length = 0;
      if (length != 0 && data == nullptr) return K1394_INVALID_ARGUMENT;
      const K1394Result sent = SendResponse(*range, *request, responseCode, data, length);
      // A failed send returns before Release, so the request stays queued and can be completed
      // again.
      if (sent != K1394_SUCCESS) return sent;
    }
    return Release(*range, request);
  });
}

}  // extern "C"
