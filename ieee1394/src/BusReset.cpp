// Bus-reset notification (registration and the notification thread), the bus reset request,
// the information queries and the PHY packet.
// Threads: any caller thread; procedures run on the notification thread, one at a time. A pass of
// that thread that throws (a procedure's own exception included) gives the notifications it had
// not delivered back to their events, for the next pass.
// Each K1394 function of this file runs under the library's guard (K1394Guard.h).
#include <cstring>
#include <new>

#include "K1394Guard.h"
#include "Library.h"
#include "platform/Path.h"
#include "platform/VersionRecord.h"

namespace zq::ieee1394 {

namespace {

namespace fw = zq::fw1394;

// Room for the driver-version reply; the last byte is forced to a terminator, so at most 11
// characters of text reach the caller, who receives all 12 bytes.
constexpr uint32_t kVersionTextBytes = 12;

// One procedure call the notification thread owes, copied out under listsMutex so that the
// procedure can run without the lock held. Taking one raises its adapter's proceduresRunning, and
// EndDue lowers it again.
struct Due {
  K1394AdapterHandle adapter;
  K1394BusResetProc procedure;
  void* context;
  bool start;  // the bus-reset-start notification (else the complete one)
};

// Caller holds listsMutex. Returns null once the adapter has been closed, which is why Register
// searches again after each time it drops the lock.
AdapterState* FindLocked(K1394AdapterHandle handle) {
  for (auto& adapter : Lib().adapters) {
    if (adapter->record.adapter == handle) return adapter.get();
  }
  return nullptr;
}

// There are three paths. With a procedure and an event already owned, only the procedure and
// context are swapped and the driver is not called. With a procedure and no event, a new event's
// address goes to the driver as a 64-bit value and is kept only if the driver accepts it. With a
// null procedure, the driver is sent 0, the fields are cleared, and the event is destroyed once no
// procedure of this adapter runs.
K1394Result Register(K1394AdapterHandle adapter, K1394BusResetProc procedure, void* context, bool start) {
  Library& lib = Lib();
  if (!lib.initialized) return K1394_NOT_INITIALIZED;
  // The open file is taken before the lock, so an unopened adapter fails with K1394_INVALID_HANDLE
  // without touching the lists.
  auto file = OpenFileOf(adapter);
  if (!file) return K1394_INVALID_HANDLE;
  const uint32_t code = start ? fw::ioctl::kSetResetStartEvent : fw::ioctl::kSetResetCompleteEvent;
  std::unique_lock lock(lib.listsMutex);
  AdapterState* state = FindLocked(adapter);
  if (state == nullptr) return K1394_INVALID_HANDLE;
  K1394AdapterRecord& record = state->record;
  K1394BusResetProc& proc = start ? record.startProc : record.completeProc;
  void*& ctx = start ? record.startContext : record.completeContext;
  K1394Event& eventField = start ? record.startEvent : record.completeEvent;
  std::unique_ptr<Event>& owned = start ? state->startEvent : state->completeEvent;
  if (procedure != nullptr && owned) {
    proc = procedure;
    ctx = context;
    return K1394_SUCCESS;
  }
  if (procedure != nullptr) {
    // A failed allocation reports K1394_FAILURE here, not K1394_NO_MEMORY.
    std::unique_ptr<Event> event(new (std::nothrow) Event(false, false));
    if (!event) return K1394_FAILURE;
    const uint64_t handle = reinterpret_cast<uintptr_t>(event.get());
    // The driver call runs unlocked so that the notification thread and other callers are not held
    // up. On any failure the unique_ptr frees the event, which the record never saw.
    lock.unlock();
    const uint32_t error = DriverCall(*file, code, &handle, sizeof(handle), nullptr, 0);
    lock.lock();
    state = FindLocked(adapter);
    if (error != platform::kDeviceOk || state == nullptr) return K1394_FAILURE;
    proc = procedure;
    ctx = context;
    eventField = event.get();
    owned = std::move(event);
    return K1394_SUCCESS;
  }
  // Switching off: the driver lets go of the event first, then no procedure of this adapter may
  // still be running (unless this is that procedure's own thread), then the event goes.
  const uint64_t none = 0;
  // Clearing is sent to the driver before the local fields change. The fields are cleared even if
  // the driver refused, and only the returned code tells of the refusal.
  lock.unlock();
  const uint32_t error = DriverCall(*file, code, &none, sizeof(none), nullptr, 0);
  lock.lock();
  state = FindLocked(adapter);
  if (state == nullptr) return K1394_INVALID_HANDLE;
  K1394AdapterRecord& again = state->record;
  (start ? again.startProc : again.completeProc) = nullptr;
  (start ? again.startContext : again.completeContext) = nullptr;
  (start ? again.startEvent : again.completeEvent) = nullptr;
  // On the notification thread the running count includes the procedure making this call, so
  // waiting there would never end.
  if (std::this_thread::get_id() != lib.resetThreadId) {
    lib.proceduresDone.wait(lock, [&] { return state->proceduresRunning == 0; });
  }
  // The event is moved out under the lock but destroyed after it is released; the scan skips
  // adapters whose event pointer is null.
  std::unique_ptr<Event> closing = std::move(start ? state->startEvent : state->completeEvent);
  lock.unlock();
  closing.reset();
  return error == platform::kDeviceOk ? K1394_SUCCESS : K1394_FAILURE;
}

// Sends a query and fills reply (zero-filled first).
K1394Result Query(K1394AdapterHandle adapter, uint32_t code, const void* input, uint32_t inputBytes, void* reply,
                  uint32_t replyBytes) {
  // The reply is zeroed first, so bytes the driver leaves unwritten read as 0. Any driver error
  // becomes K1394_FAILURE.
  auto file = OpenFileOf(adapter);
  if (!file) return K1394_INVALID_HANDLE;
  std::memset(reply, 0, replyBytes);
  return DriverCall(*file, code, input, inputBytes, reply, replyBytes) == platform::kDeviceOk ? K1394_SUCCESS
                                                                                              : K1394_FAILURE;
}

// Maps the driver's status byte: OK gives success, bus reset gives K1394_BUS_RESET, and any other
// value gives K1394_FAILURE.
K1394Result JudgeStatus(uint8_t status) {
  if (status == fw::kReplyOk) return K1394_SUCCESS;
  return status == fw::kReplyBusReset ? K1394_BUS_RESET : K1394_FAILURE;
}

// The common checks of a query with one output.
K1394Result CheckQuery(K1394AdapterHandle adapter, const void* output) {
  // Checks run in a fixed order: initialised, then null adapter, then null output, then open
  // adapter.
  if (!Lib().initialized) return K1394_NOT_INITIALIZED;
  if (adapter == nullptr) return K1394_INVALID_HANDLE;
  if (output == nullptr) return K1394_INVALID_ARGUMENT;
  return IsOpenAdapter(adapter) ? K1394_SUCCESS : K1394_INVALID_HANDLE;
}

// The output byte is written only when both the transport and the reply status succeed.
K1394Result NodeQuery(K1394AdapterHandle adapter, uint32_t code, uint8_t* output) {
  K1394Result result = CheckQuery(adapter, output);
  if (result != K1394_SUCCESS) return result;
  fw::NodeReply reply{};
  result = Query(adapter, code, nullptr, 0, &reply, sizeof(reply));
  if (result != K1394_SUCCESS) return result;
  result = JudgeStatus(reply.status);
  if (result == K1394_SUCCESS) *output = reply.value;
  return result;
}

// A due procedure of the notification thread no longer runs. One that was not called (its pass
// ended early) gets its notification back for the next pass while it is still registered; its
// event lives on until the adapter counts no procedure running (Register).
void EndDue(AdapterState* state, const Due& call, bool again) {
  // Only calls that never started pass again as true. Their event is set anew so that the next
  // scan's Wait(0) takes it, but only while the procedure is still registered and its event
  // exists. Decrementing and notifying wakes a Register that is waiting to switch off.
  Library& lib = Lib();
  std::lock_guard lock(lib.listsMutex);
  const K1394AdapterRecord& record = state->record;
  Event* event = call.start ? state->startEvent.get() : state->completeEvent.get();
  const bool registered = (call.start ? record.startProc : record.completeProc) != nullptr;
  if (again && registered && event != nullptr) event->Set();
  --state->proceduresRunning;
  lib.proceduresDone.notify_all();
}

}  // namespace

// Each pass, under the lock, polls every open adapter's two events with Wait(0) and collects the
// due calls. It then calls them unlocked, in order, and waits up to 10 ms on `stop` before the
// next pass. An exception is rethrown to the thread's caller after the untaken calls are returned.
void ResetThreadMain(Event* stop) {
  Library& lib = Lib();
  for (;;) {
    std::vector<std::pair<AdapterState*, Due>> due;
    {
      std::lock_guard lock(lib.listsMutex);
      // At most two entries per adapter, so push_back cannot allocate and throw after Wait(0) has
      // already taken an event, which would lose that notification.
      due.reserve(2 * lib.adapters.size());  // no allocation once an event has been taken
      for (auto& adapter : lib.adapters) {
        K1394AdapterRecord& record = adapter->record;
        // An adapter without an open file is skipped, and its events stay untouched for a later
        // pass.
        if (!adapter->file) continue;
        if (adapter->startEvent && adapter->startEvent->Wait(0) && record.startProc != nullptr) {
          due.push_back({adapter.get(), {record.adapter, record.startProc, record.startContext, true}});
          ++adapter->proceduresRunning;
        }
        if (adapter->completeEvent && adapter->completeEvent->Wait(0) && record.completeProc != nullptr) {
          due.push_back({adapter.get(), {record.adapter, record.completeProc, record.completeContext, false}});
          ++adapter->proceduresRunning;
        }
      }
    }
    // `next` is the call in progress, and `calling` is true only while its procedure runs. For
    // example, with three due calls where the second procedure throws, next is 1 and calling is
    // true: call 1 ends without being re-armed and call 2 is re-armed. If the test hook throws
    // before call 1, calling is false and both are re-armed.
    size_t next = 0;
    bool calling = false;
    try {
      for (; next < due.size(); ++next) {
        // A test hook that can throw before a procedure is called.
        ThrowIfForcedOn(lib.resetThread);
        calling = true;
        due[next].second.procedure(due[next].second.adapter, due[next].second.context);
        calling = false;
        EndDue(due[next].first, due[next].second, false);
      }
    } catch (...) {
      // A procedure that threw was called; the ones not called yet come on the next pass.
      for (size_t i = next; i < due.size(); ++i) EndDue(due[i].first, due[i].second, i != next || !calling);
      throw;
    }
    // Returns only when `stop` is set; otherwise this is the 10 ms poll interval.
    if (stop->Wait(10)) return;
  }
}

}  // namespace zq::ieee1394

using namespace zq::ieee1394;
namespace platform = zq::platform;
namespace fw = zq::fw1394;

extern "C" {

// A null procedure switches the start notification off; see Register.
K1394Result K1394NotifyBusResetStart(K1394AdapterHandle adapter, K1394BusResetProc procedure, void* context) {
  return Guarded([&]() -> K1394Result { return Register(adapter, procedure, context, true); });
}

K1394Result K1394NotifyBusResetComplete(K1394AdapterHandle adapter, K1394BusResetProc procedure, void* context) {
  return Guarded([&]() -> K1394Result { return Register(adapter, procedure, context, false); });
}

// `done` starts at 1, so only a driver that writes 0 into it produces K1394_TIMEOUT.
K1394Result K1394GenerateBusReset(K1394AdapterHandle adapter, uint32_t resetKind) {
  return Guarded([&]() -> K1394Result {
    if (!Lib().initialized) return K1394_NOT_INITIALIZED;
    uint32_t done = 1;
    auto file = OpenFileOf(adapter);
    if (!file) return K1394_INVALID_HANDLE;
    if (DriverCall(*file, fw::ioctl::kGenerateBusReset, &resetKind, sizeof(resetKind), &done, sizeof(done)) !=
        zq::platform::kDeviceOk) {
      return K1394_FAILURE;
    }
    return done == 0 ? K1394_TIMEOUT : K1394_SUCCESS;
  });
}

// The driver version comes from the open adapter with the lowest number. The library version is
// the ProductVersion string of this module's own version resource, copied with its terminator.
K1394Result K1394GetAPIVersion(char* libraryVersion, char* driverVersion) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (libraryVersion == nullptr || driverVersion == nullptr) return K1394_INVALID_ARGUMENT;
    K1394AdapterHandle first = nullptr;
    {
      std::lock_guard lock(lib.listsMutex);
      uint32_t lowest = 0;
      for (auto& adapter : lib.adapters) {
        // Adapter numbers are index + 1, so 0 can serve as "none found yet".
        if (adapter->file && (lowest == 0 || adapter->record.number < lowest)) {
          lowest = adapter->record.number;
          first = adapter->record.adapter;
        }
      }
    }
    if (first == nullptr) return K1394_FAILURE;
    char text[kVersionTextBytes] = {};
    if (Query(first, fw::ioctl::kDriverVersion, nullptr, 0, text, sizeof(text)) != K1394_SUCCESS) return K1394_FAILURE;
    text[kVersionTextBytes - 1] = '\0';
    std::memcpy(driverVersion, text, sizeof(text));
    zq::platform::VersionResource resource;
    // The address of this function locates the module that contains the library.
    const std::string path = zq::platform::ModulePathOf(reinterpret_cast<const void*>(&K1394GetAPIVersion));
    if (path.empty() || !zq::platform::ReadVersionResource(path, resource) || resource.blocks.empty()) {
      return K1394_FAILURE;
    }
    // Uses the block named "040904B0" when present, otherwise the first block in the resource's
    // order.
    const std::string block = resource.blocks.count("040904B0") != 0 ? "040904B0" : resource.blocks.begin()->first;
    const auto version = resource.Query("\\StringFileInfo\\" + block + "\\ProductVersion");
    if (!version) return K1394_FAILURE;
    std::memcpy(libraryVersion, version->c_str(), version->size() + 1);
    return K1394_SUCCESS;
  });
}

// Writes four characters into the uint32: the major digit, '.', one hex digit and a terminator.
// For example, reply {1, 0x10} gives "1.1", because the high nibble is used from 0x10 up, and
// reply {1, 0x0A} gives "1.a".
K1394Result K1394GetOHCIVersion(K1394AdapterHandle adapter, uint32_t* version) {
  return Guarded([&]() -> K1394Result {
    K1394Result result = CheckQuery(adapter, version);
    if (result != K1394_SUCCESS) return result;
    uint8_t reply[4] = {};
    result = Query(adapter, fw::ioctl::kOhciVersion, nullptr, 0, reply, sizeof(reply));
    if (result != K1394_SUCCESS) return result;
    static constexpr char kHex[] = "0123456789abcdef";
    const uint8_t minor = reply[1];
    const char text[4] = {static_cast<char>(reply[0] | 0x30), '.', kHex[minor >= 0x10 ? minor >> 4 : minor], 0};
    std::memcpy(version, text, sizeof(text));
    return K1394_SUCCESS;
  });
}

// The GUID reply carries no status byte, so only the transport result is judged.
K1394Result K1394GetAdapterGUID(K1394AdapterHandle adapter, uint64_t* guid) {
  return Guarded([&]() -> K1394Result {
    K1394Result result = CheckQuery(adapter, guid);
    if (result != K1394_SUCCESS) return result;
    uint64_t reply = 0;
    result = Query(adapter, fw::ioctl::kAdapterGuid, nullptr, 0, &reply, sizeof(reply));
    if (result == K1394_SUCCESS) *guid = reply;
    return result;
  });
}

K1394Result K1394GetAdapterNodeID(K1394AdapterHandle adapter, uint8_t* nodeId) {
  return Guarded([&]() -> K1394Result { return NodeQuery(adapter, fw::ioctl::kAdapterNodeId, nodeId); });
}

K1394Result K1394GetNodeCount(K1394AdapterHandle adapter, uint8_t* count) {
  return Guarded([&]() -> K1394Result { return NodeQuery(adapter, fw::ioctl::kNodeCount, count); });
}

K1394Result K1394GetIRMNodeID(K1394AdapterHandle adapter, uint8_t* nodeId) {
  return Guarded([&]() -> K1394Result { return NodeQuery(adapter, fw::ioctl::kManagerNodeId, nodeId); });
}

// A null in either output reaches CheckQuery as null and yields K1394_INVALID_ARGUMENT.
K1394Result K1394GetLinkActiveCount(K1394AdapterHandle adapter, uint64_t* linkActive, uint8_t* count) {
  return Guarded([&]() -> K1394Result {
    K1394Result result = CheckQuery(adapter, linkActive == nullptr ? nullptr : count);
    if (result != K1394_SUCCESS) return result;
    fw::LinkActiveReply reply{};
    result = Query(adapter, fw::ioctl::kLinkActive, nullptr, 0, &reply, sizeof(reply));
    if (result != K1394_SUCCESS) return result;
    result = JudgeStatus(reply.status);
    if (result == K1394_SUCCESS) {
      *linkActive = reply.nodes;
      *count = reply.count;
    }
    return result;
  });
}

K1394Result K1394GetGenerationCount(K1394AdapterHandle adapter, uint32_t* generation) {
  return Guarded([&]() -> K1394Result {
    K1394Result result = CheckQuery(adapter, generation);
    if (result != K1394_SUCCESS) return result;
    fw::GenerationReply reply{};
    result = Query(adapter, fw::ioctl::kGenerationCount, nullptr, 0, &reply, sizeof(reply));
    if (result != K1394_SUCCESS) return result;
    result = JudgeStatus(reply.status);
    if (result == K1394_SUCCESS) *generation = reply.generation;
    return result;
  });
}

// The raw state word is returned without any status judging.
K1394Result K1394GetBusState(K1394AdapterHandle adapter, uint32_t* state) {
  return Guarded([&]() -> K1394Result {
    K1394Result result = CheckQuery(adapter, state);
    if (result != K1394_SUCCESS) return result;
    uint32_t reply = 0;
    result = Query(adapter, fw::ioctl::kBusState, nullptr, 0, &reply, sizeof(reply));
    if (result == K1394_SUCCESS) *state = reply;
    return result;
  });
}

// The node id is the query's input. An unknown node, or one with no speed, is reported as
// K1394_INVALID_ARGUMENT before the general status mapping.
K1394Result K1394GetSpeed(K1394AdapterHandle adapter, uint16_t nodeId, uint8_t* speed) {
  return Guarded([&]() -> K1394Result {
    K1394Result result = CheckQuery(adapter, speed);
    if (result != K1394_SUCCESS) return result;
    fw::NodeReply reply{};
    result = Query(adapter, fw::ioctl::kSpeed, &nodeId, sizeof(nodeId), &reply, sizeof(reply));
    if (result != K1394_SUCCESS) return result;
    if (reply.status == fw::kReplyUnknownNode || reply.status == fw::kReplyNoSpeed) return K1394_INVALID_ARGUMENT;
    result = JudgeStatus(reply.status);
    if (result == K1394_SUCCESS) *speed = reply.value;
    return result;
  });
}

// Only the initialised check is done here; the quadlet goes to the driver as the request input
// through StatusCall.
K1394Result K1394SendPhyPacket(K1394AdapterHandle adapter, uint32_t quadlet) {
  return Guarded([&]() -> K1394Result {
    if (!Lib().initialized) return K1394_NOT_INITIALIZED;
    return StatusCall(adapter, fw::ioctl::kSendPhyPacket, &quadlet, sizeof(quadlet));
  });
}

}  // extern "C"
