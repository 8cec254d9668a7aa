// The replacement 1394 kernel driver: device and interface registration, the answers to the
// control codes, and the simulated bus of each adapter.
#include "fw1394/ReplacementFw1394Driver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Event.h"

namespace zq::fw1394 {

namespace {

using platform::DeviceRequest;
using platform::Event;
using platform::kDeviceInvalidParameter;
using platform::kDeviceOk;
using platform::kDeviceSharingViolation;

// Copies at most sizeof(T) bytes of the request input into a value-initialised T, so a shorter
// input leaves the trailing fields zero; the control handlers check the length with need() before
// calling it.
template <typename T>
T InputAs(const std::vector<uint8_t>& input) {
  T value{};
  std::memcpy(&value, input.data(), std::min(sizeof(value), input.size()));
  return value;
}

// Handles and addresses in the request records are raw pointer values in this process, so a zero
// handle becomes a null pointer, which every caller tests before use.
Event* EventOf(uint64_t handle) { return reinterpret_cast<Event*>(static_cast<uintptr_t>(handle)); }
template <typename T>
T* PointerOf(uint64_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

// The first byte is the most significant: bytes 12 34 56 78 with width 4 give 0x12345678.
uint64_t ReadBigEndian(const uint8_t* bytes, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}
// Fills the bytes from the last one back, so the low byte of value lands at bytes[width - 1] and
// any bits above width bytes are dropped.
void WriteBigEndian(uint8_t* bytes, uint32_t width, uint64_t value) {
  for (uint32_t i = width; i-- > 0;) {
    bytes[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

// The IEEE-1394 lock operations on host numbers; returns the value to store.
uint64_t LockResult(uint8_t code, uint64_t old, uint64_t argument, uint64_t data, uint64_t mask) {
  // argument and data arrive already cut to the lock width; mask keeps the add forms in that
  // width, so a 32-bit fetch-add of 1 to 0xFFFFFFFF stores 0. Compare-swap with old 5, argument 5
  // and data 9 stores 9, while old 6 keeps 6. Wrap-add with old 10, argument 10 and data 1 stores
  // 1. An unknown code stores the old value, which leaves the memory unchanged.
  switch (code) {
    case kLockMaskSwap:
      return (data & argument) | (old & ~argument);
    case kLockCompareSwap:
      return old == argument ? data : old;
    case kLockFetchAdd:
    case kLockLittleAdd:
      return (old + data) & mask;
    case kLockBoundedAdd:
      return old != argument ? (old + data) & mask : old;
    case kLockWrapAdd:
      return old != argument ? (old + data) & mask : data;
    default:
      return old;
  }
}

// physicalId is the node's position in Adapter::nodes and is reassigned by Renumber after each
// reset.
struct Node {
  uint8_t physicalId;
  NodeSpec spec;
  std::map<uint64_t, uint8_t> memory;  // CSR bytes in bus order; unset bytes read 0
};

// A read or lock waiting to finish. finalStatus, responseCode and neverFinish come from a fault;
// answer holds the data of a read served by a responder. generation is the adapter generation at
// the time the transaction was taken.
struct Transaction {
  uint64_t connection;
  uint32_t code;
  TransactionRecord record;
  uint32_t generation;
  std::optional<uint32_t> finalStatus;
  std::optional<uint8_t> responseCode;
  bool neverFinish;
  std::optional<std::vector<uint8_t>> answer;  // a responder's read data
};

// entries point into the client's memory and are popped as they finish. sequence counts the
// buffers finished so far and is also handed to talkers. packetsFilled only grows while a local
// transmitter delivers packet by packet.
struct Resource {
  uint64_t connection;
  AllocateInput input;
  std::deque<QueueEntry*> entries;
  uint64_t sequence = 0;
  uint32_t packetsFilled = 0;  // receive: packets a local transmitter wrote into the first entry
};

// The kind's transmit bit splits the resources into transmitters and receivers; every pump and
// delivery loop filters on it.
bool IsTransmit(const AllocateInput& input) { return (input.kind & kKindTransmitBit) != 0; }

// Where the packets of a resource's buffers lie: each packet has its header quadlets in the
// header buffer and a payload slot in the payload buffer; kinds 1 and 17 keep one more quadlet
// in each slot. A packet carries the resource's payload quadlets.
struct PacketLayout {
  uint32_t headerBytes;
  uint32_t payloadBytes;
  uint32_t payloadStride;
};
// With payloadQuadlets 8, kind 1 gives payloadBytes 32 and a stride of 36; any other kind gives a
// stride of 32, so the slots lie back to back.
PacketLayout LayoutOf(const AllocateInput& input) {
  const uint32_t extra = (input.kind == 1 || input.kind == 17) ? 1 : 0;
  return {input.headerQuadlets * 4, input.payloadQuadlets * 4, (input.payloadQuadlets + extra) * 4};
}

// Packet p's header quadlets and payload slot in an entry's buffers, null when the entry has none
// there (the library sizes the buffers from the same counts).
uint8_t* PacketHeader(const QueueEntry& entry, const PacketLayout& layout, uint32_t p) {
  // The end of packet p must fit in the entry's header buffer: with 8 header bytes per packet and
  // a 24-byte buffer, packets 0 to 2 get a pointer and packet 3 gets null.
  if (entry.header == nullptr || layout.headerBytes == 0 || uint64_t{p + 1} * layout.headerBytes > entry.headerBytes)
    return nullptr;
  return entry.header + size_t{p} * layout.headerBytes;
}
// The stride, not the payload size, decides the slot positions, so the extra quadlet of kinds 1
// and 17 sits unused at the end of each slot.
uint8_t* PacketPayload(const QueueEntry& entry, const PacketLayout& layout, uint32_t p) {
  if (entry.payload == nullptr || layout.payloadStride == 0 ||
      uint64_t{p + 1} * layout.payloadStride > entry.payloadBytes)
    return nullptr;
  return entry.payload + size_t{p} * layout.payloadStride;
}

// A mapped address range and the connection that mapped it, so it can be dropped when that file
// closes.
struct Range {
  uint64_t connection;
  MapInput input;
};

// nodes[0] is the local node and nodes.back() acts as the bus manager. generation starts at 1 and
// grows by one with each reset. openConnection is 0 while no file is open. rangeOrder holds range
// ids in the order they were first mapped, which is the index InjectRequest uses.
struct Adapter {
  AdapterSpec spec;
  std::string path;
  uint64_t interfaceId = 0;
  uint32_t generation = 1;
  std::vector<Node> nodes;  // [0] is the local node
  uint64_t openConnection = 0;
  Event* resetStart = nullptr;
  Event* resetComplete = nullptr;
  std::map<uint64_t, Resource> resources;  // by resource id
  std::map<uint64_t, Range> ranges;        // by range id, in map order of ids
  std::vector<uint64_t> rangeOrder;
  std::map<uint8_t, IsoSource> talkers;
  std::map<uint64_t, std::shared_ptr<NodeResponder>> responders;  // by GUID
};

// Responders are keyed by GUID, not physical id, so a responder stays with its node across resets
// that renumber the bus.
NodeResponder* ResponderOf(Adapter& adapter, const Node& node) {
  const auto found = adapter.responders.find(node.spec.guid);
  return found == adapter.responders.end() ? nullptr : found->second.get();
}

}  // namespace

// Shared between the driver and every open Connection. The one mutex guards all of it, and changed
// wakes the worker and WaitIdle.
struct ReplacementFw1394Driver::Model : std::enable_shared_from_this<Model> {
  Options options;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Adapter> adapters;
  int32_t openFiles = 0;
  uint64_t nextConnection = 1;
  std::vector<ControlRecord> requests;
  std::vector<CapturedResponse> responses;
  std::vector<Fault> faults;
  std::map<uint64_t, Transaction> pending;  // by a driver-local number, oldest first
  uint64_t nextTransaction = 1;

  std::thread worker;
  std::deque<uint64_t> jobs;  // transactions to finish
  bool busy = false;
  bool stop = false;

  std::thread pacer;
  uint32_t pacingMs = 0;
  Event pacerWake{false, false};

  // --- Bus (lock held) ---

  static void SetQuadlet(Node& node, uint64_t address, uint32_t value) {
    // Stores the quadlet byte by byte in bus order, so a bus read of those four bytes returns the
    // value big-endian.
    uint8_t bytes[4];
    WriteBigEndian(bytes, 4, value);
    for (int i = 0; i < 4; ++i) node.memory[address + i] = bytes[i];
  }

  static void InitNodeMemory(Node& node) {
    // Seeds the bus name and the two GUID halves. These are the only bytes a fresh node's memory
    // has set; every other byte reads 0.
    SetQuadlet(node, kBusNameAddress, 0x31333934);  // "1394"
    SetQuadlet(node, kGuidHighAddress, static_cast<uint32_t>(node.spec.guid >> 32));
    SetQuadlet(node, kGuidLowAddress, static_cast<uint32_t>(node.spec.guid));
  }

  // The manager is the node with the highest physical id: with the local node and two remote nodes
  // it is node 2.
  static Node* ManagerLocked(Adapter& adapter) { return &adapter.nodes.back(); }

  // Gives back all bandwidth units and marks every channel free. The constructor and every bus
  // reset call it, so allocations made through lock transactions last only until the next reset.
  static void FreeManagerRegisters(Adapter& adapter) {
    Node* manager = ManagerLocked(adapter);
    SetQuadlet(*manager, kBandwidthAvailableAddress, kMaxBandwidthUnits);
    SetQuadlet(*manager, kChannelsAvailableHiAddress, 0xFFFFFFFFu);
    SetQuadlet(*manager, kChannelsAvailableLoAddress, 0xFFFFFFFFu);
  }

  // Physical ids always equal positions in the vector, so reordering the vector is what renumbers
  // the bus.
  static void Renumber(Adapter& adapter) {
    for (size_t i = 0; i < adapter.nodes.size(); ++i) adapter.nodes[i].physicalId = static_cast<uint8_t>(i);
  }

  // The upper ten bits of the node id must be the local bus value and the lower six bits pick the
  // node; an id with another bus number, or one with no node at that position, gives null.
  static Node* NodeById(Adapter& adapter, uint16_t nodeId) {
    if ((nodeId & 0xFFC0) != kLocalBus) return nullptr;
    for (Node& node : adapter.nodes) {
      if (node.physicalId == (nodeId & 0x3F)) return &node;
    }
    return nullptr;
  }

  // Remote nodes are copied out, the removed GUIDs are dropped, and the rest are reversed when
  // renumber is asked, keeping their memory. Added nodes get fresh memory and go at the end, so
  // they take the highest ids and one of them becomes the manager. With [local, A, B] and
  // renumber, B becomes node 1 and A node 2.
  void BusResetLocked(Adapter& adapter, const BusResetChange& change) {
    ++adapter.generation;
    std::vector<Node> remote(adapter.nodes.begin() + 1, adapter.nodes.end());
    std::erase_if(remote, [&](const Node& node) {
      return std::find(change.remove.begin(), change.remove.end(), node.spec.guid) != change.remove.end();
    });
    if (change.renumber) std::reverse(remote.begin(), remote.end());
    for (const NodeSpec& spec : change.add) {
      Node node{0, spec, {}};
      InitNodeMemory(node);
      remote.push_back(std::move(node));
    }
    adapter.nodes.resize(1);
    for (Node& node : remote) adapter.nodes.push_back(std::move(node));
    Renumber(adapter);
    FreeManagerRegisters(adapter);
    // Pending reads and locks of this adapter's open file finish with status 1.
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->second.connection == adapter.openConnection) {
        FinishLocked(it->second, kStatusBusReset);
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    // Both events are set together, start first, since the reset here is instantaneous.
    if (adapter.resetStart != nullptr) adapter.resetStart->Set();
    if (adapter.resetComplete != nullptr) adapter.resetComplete->Set();
  }

  // Writes the outcome of a pending read or lock through the record's pointers and sets its event.
  void FinishLocked(const Transaction& transaction, uint32_t status) {
    const TransactionRecord& record = transaction.record;
    uint8_t responseCode = transaction.responseCode.value_or(kResponseComplete);
    if (status == kStatusOk && !transaction.responseCode) {
      Adapter* adapter = AdapterOfConnection(transaction.connection);
      Node* node = adapter != nullptr ? NodeById(*adapter, record.nodeId) : nullptr;
      if (node == nullptr) {
        responseCode = kResponseAddress;
      } else if (transaction.code == ioctl::kRead && transaction.answer) {
        auto* data = PointerOf<uint8_t>(record.data);
        if (data != nullptr)
          std::memcpy(data, transaction.answer->data(), std::min<size_t>(record.length, transaction.answer->size()));
      } else if (transaction.code == ioctl::kRead) {
        auto* data = PointerOf<uint8_t>(record.data);
        for (uint32_t i = 0; i < record.length && data != nullptr; ++i) {
          const auto found = node->memory.find(record.address + i);
          data[i] = found == node->memory.end() ? 0 : found->second;
        }
      } else {
        ApplyLock(*node, record);
      }
    }
    // The response code and status are stored after the data, and the event is set last, so a
    // client woken by the event finds the data and status already in place.
    if (auto* rcode = PointerOf<uint8_t>(record.responseCode)) StoreCell(rcode, responseCode);
    if (auto* out = PointerOf<uint32_t>(record.status)) StoreCell(out, status);
    if (Event* event = EventOf(record.event)) event->Set();
  }

  // is64 equal to 1 selects an 8-byte lock; any other value gives 4 bytes.
  static void ApplyLock(Node& node, const TransactionRecord& record) {
    const uint32_t width = record.is64 == 1 ? 8 : 4;
    const uint64_t mask = width == 8 ? ~0ull : 0xFFFFFFFFull;
    uint8_t stored[8] = {};
    for (uint32_t i = 0; i < width; ++i) {
      const auto found = node.memory.find(record.address + i);
      stored[i] = found == node.memory.end() ? 0 : found->second;
    }
    // Little-add reads and writes the bytes in little-endian order: bytes 01 00 00 00 plus data 1
    // give old 1, new value 2, stored as 02 00 00 00.
    const bool little = record.extendedCode == kLockLittleAdd;
    uint64_t old = 0;
    if (little) {
      for (uint32_t i = width; i-- > 0;) old = (old << 8) | stored[i];
    } else {
      old = ReadBigEndian(stored, width);
    }
    const uint64_t value = LockResult(record.extendedCode, old, record.argument & mask, record.lockData & mask, mask);
    if (little) {
      uint64_t v = value;
      for (uint32_t i = 0; i < width; ++i, v >>= 8) stored[i] = static_cast<uint8_t>(v);
    } else {
      WriteBigEndian(stored, width, value);
    }
    for (uint32_t i = 0; i < width; ++i) node.memory[record.address + i] = stored[i];
    // The old value goes back to the client as a host-order integer, not as bus-order bytes; a
    // 4-byte lock returns its low 32 bits.
    if (auto* data = PointerOf<uint8_t>(record.data)) {
      if (width == 8) {
        std::memcpy(data, &old, 8);
      } else {
        const uint32_t old32 = static_cast<uint32_t>(old);
        std::memcpy(data, &old32, 4);
      }
    }
  }

  // Matches only the adapter's current open connection, so a transaction of an earlier file on the
  // same adapter finds no adapter and finishes with an address error.
  Adapter* AdapterOfConnection(uint64_t connection) {
    for (Adapter& adapter : adapters) {
      if (adapter.openConnection == connection) return &adapter;
    }
    return nullptr;
  }

  // The first fault listed for the code is used. A fault with times above zero is dropped after
  // that many uses; one with times not above zero stays and applies to every matching request.
  std::optional<Fault> TakeFaultLocked(uint32_t code) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (it->code != code) continue;
      Fault fault = *it;
      if (it->times > 0 && --it->times == 0) faults.erase(it);
      return fault;
    }
    return std::nullopt;
  }

  // --- Worker ---

  void Start() {
    // Both threads capture this, so Stop must join them before the model goes away; the driver's
    // destructor does that.
    worker = std::thread([this] { WorkerLoop(); });
    pacer = std::thread([this] { PacerLoop(); });
  }

  // stop is set under the lock so the worker's wait predicate sees it. The pacer event is set as
  // well because the pacer waits on that event, not on the condition variable.
  void Stop() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    pacerWake.Set();
    if (worker.joinable()) worker.join();
    if (pacer.joinable()) pacer.join();
  }

  // Jobs are taken one at a time in arrival order. A job whose transaction was already finished by
  // a reset, removed by a close or marked never-finish is consumed without effect. The notify
  // after each job lets WaitIdle see the queue empty.
  void WorkerLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || !jobs.empty(); });
      if (stop) return;
      const uint64_t id = jobs.front();
      jobs.pop_front();
      const auto found = pending.find(id);
      if (found != pending.end() && !found->second.neverFinish) {
        FinishLocked(found->second, found->second.finalStatus.value_or(kStatusOk));
        pending.erase(found);
      }
      changed.notify_all();
    }
  }

  // The interval is read under the lock, but the wait runs without it, so tests can change the
  // pacing meanwhile.
  void PacerLoop() {
    for (;;) {
      uint32_t interval;
      {
        std::lock_guard lock(mutex);
        if (stop) return;
        interval = pacingMs;
      }
      // A wake only brings a new interval or the stop: the next packet is due an interval later.
      const bool woken = pacerWake.Wait(interval == 0 ? platform::kInfinite : interval);
      std::lock_guard lock(mutex);
      if (stop) return;
      // A wake restarts the wait with the newly read interval without pumping, and an interval of
      // 0 waits until the next wake.
      if (woken || pacingMs == 0) continue;
      // Each tick pumps one buffer per channel. Talker channels come first, then channels of
      // talking responders that have no talker; talked keeps transmit resources from pumping a
      // channel a second time.
      for (Adapter& adapter : adapters) {
        std::set<uint8_t> talked;
        for (auto& [channel, source] : adapter.talkers) {
          PumpLocked(adapter, channel, 1, kEntryOk, true);
          talked.insert(channel);
        }
        for (auto& [guid, responder] : adapter.responders) {
          const int channel = responder->TalkingChannel();
          if (channel >= 0 && adapter.talkers.count(static_cast<uint8_t>(channel)) == 0) {
            PumpLocked(adapter, static_cast<uint8_t>(channel), 1, kEntryOk, true);
            talked.insert(static_cast<uint8_t>(channel));
          }
        }
        // A local transmitter sends one buffer an interval on a channel no node talks on.
        std::set<uint8_t> sending;
        for (auto& [id, resource] : adapter.resources) {
          if (IsTransmit(resource.input) && !resource.entries.empty() && talked.count(resource.input.channel) == 0)
            sending.insert(resource.input.channel);
        }
        for (const uint8_t channel : sending) PumpLocked(adapter, channel, 1, kEntryOk, true);
      }
    }
  }

  // A single transmit resource on the channel is enough to route PumpLocked to SendLocked.
  static bool HasTransmitterLocked(const Adapter& adapter, uint8_t channel) {
    for (const auto& [id, resource] : adapter.resources) {
      if (IsTransmit(resource.input) && resource.input.channel == channel) return true;
    }
    return false;
  }

  // The status is stored before the event is set, so a client woken by the event reads the final
  // status.
  static void FinishEntryLocked(Resource& resource, QueueEntry* entry, uint32_t status) {
    ++resource.sequence;
    StoreCell(&entry->status, status);
    if (Event* event = EventOf(resource.input.event)) event->Set();
  }

  // A local transmitter owns its channel: up to `buffers` queued buffers of each transmit resource
  // on it finish with status; with status 0 and fill, each buffer's packets go out in order.
  uint32_t SendLocked(Adapter& adapter, uint8_t channel, uint32_t buffers, uint32_t status, bool fill) {
    // The count includes both the transmit buffers and the receive buffers filled by their
    // packets: a 4-packet transmit buffer sent to a receiver with 2 packets per buffer returns 3.
    // Without fill, or with a status other than 0, buffers finish without any packets going out.
    uint32_t finished = 0;
    for (auto& [id, sender] : adapter.resources) {
      if (!IsTransmit(sender.input) || sender.input.channel != channel) continue;
      for (uint32_t n = 0; n < buffers && !sender.entries.empty(); ++n) {
        QueueEntry* entry = sender.entries.front();
        sender.entries.pop_front();
        if (status == kEntryOk && fill) {
          const PacketLayout layout = LayoutOf(sender.input);
          for (uint32_t p = 0; p < sender.input.packetsPerBuffer; ++p) {
            finished += DeliverLocked(adapter, channel, layout, PacketHeader(*entry, layout, p),
                                      PacketPayload(*entry, layout, p));
          }
        }
        FinishEntryLocked(sender, entry, status);
        ++finished;
      }
    }
    return finished;
  }

  // One sent packet reaches every receive resource on the channel: the next packet slot of its
  // first queued buffer takes the packet's header and payload (cut to the slot, the rest zero);
  // a buffer whose slots are all taken finishes with status 0. A resource without a queued
  // buffer misses the packet. The received header is the isochronous packet header (the data
  // length, the channel, tcode 0xA, and the tag and sy of the sender's first header quadlet),
  // then the sender's further header quadlets. Returns the receive buffers finished.
  uint32_t DeliverLocked(Adapter& adapter, uint8_t channel, const PacketLayout& sent, const uint8_t* header,
                         const uint8_t* payload) {
    // Only bits 15-14 and 3-0 of the sender's first header quadlet are kept. With 32 payload
    // bytes, channel 5 and zero tag and sy, the received header quadlet is 0x002005A0; the length
    // is always the sender's payload size, even when the slot is smaller.
    const uint32_t tagAndSy = header != nullptr ? static_cast<uint32_t>(ReadBigEndian(header, 4)) & 0xC00Fu : 0;
    const uint32_t packetHeader = (sent.payloadBytes << 16) | tagAndSy | (uint32_t{channel} << 8) | 0xA0;
    uint32_t finished = 0;
    for (auto& [id, receiver] : adapter.resources) {
      if (IsTransmit(receiver.input) || receiver.input.channel != channel || receiver.entries.empty()) continue;
      QueueEntry* entry = receiver.entries.front();
      const PacketLayout layout = LayoutOf(receiver.input);
      if (uint8_t* to = PacketHeader(*entry, layout, receiver.packetsFilled)) {
        // The header and payload slots are zeroed first, so bytes the sender did not provide, and
        // the extra quadlet of kinds 1 and 17, read 0.
        std::memset(to, 0, layout.headerBytes);
        WriteBigEndian(to, 4, packetHeader);
        if (header != nullptr && sent.headerBytes > 4 && layout.headerBytes > 4)
          std::memcpy(to + 4, header + 4, std::min(sent.headerBytes, layout.headerBytes) - 4);
      }
      if (uint8_t* to = PacketPayload(*entry, layout, receiver.packetsFilled)) {
        std::memset(to, 0, layout.payloadStride);
        if (payload != nullptr) std::memcpy(to, payload, std::min(sent.payloadBytes, layout.payloadBytes));
      }
      // A buffer finishes only when all of its packet slots are filled; until then it stays at the
      // front and packetsFilled keeps counting across sends.
      if (++receiver.packetsFilled < receiver.input.packetsPerBuffer) continue;
      receiver.entries.pop_front();
      receiver.packetsFilled = 0;
      FinishEntryLocked(receiver, entry, kEntryOk);
      ++finished;
    }
    return finished;
  }

  // Without a local transmitter a whole receive buffer is produced at once: up to `buffers`
  // entries of each receive resource on the channel finish. With two resources holding two entries
  // each and buffers 1, the result is 2.
  uint32_t PumpLocked(Adapter& adapter, uint8_t channel, uint32_t buffers, uint32_t status, bool fill) {
    if (HasTransmitterLocked(adapter, channel)) return SendLocked(adapter, channel, buffers, status, fill);
    uint32_t finished = 0;
    const auto talker = adapter.talkers.find(channel);
    for (auto& [id, resource] : adapter.resources) {
      if (resource.input.channel != channel || IsTransmit(resource.input)) continue;
      for (uint32_t n = 0; n < buffers && !resource.entries.empty(); ++n) {
        QueueEntry* entry = resource.entries.front();
        resource.entries.pop_front();
        // Any partial fill left by a local transmitter is dropped along with the entry.
        resource.packetsFilled = 0;
        if (status == kEntryOk && fill) {
          // A talker takes precedence over responders. Without one, every responder talking on the
          // channel writes into the same payload, so a later one overwrites an earlier one.
          if (talker != adapter.talkers.end() && talker->second && entry->payload != nullptr) {
            talker->second(entry->payload, entry->payloadBytes, resource.sequence);
          } else if (entry->payload != nullptr) {
            for (const auto& [guid, responder] : adapter.responders) {
              if (responder->TalkingChannel() == channel)
                responder->Talk(entry->payload, entry->payloadBytes, resource.sequence);
            }
          }
          const uint32_t packetBytes = resource.input.payloadQuadlets * 4;
          // Every whole header quadlet of the entry gets the same isochronous header (the payload
          // length, the channel and tcode 0xA), with tag and sy zero.
          for (uint32_t q = 0; q + 4 <= entry->headerBytes; q += 4) {
            WriteBigEndian(entry->header + q, 4, (packetBytes << 16) | (uint32_t{channel} << 8) | 0xA0);
          }
        }
        ++resource.sequence;
        StoreCell(&entry->status, status);
        ++finished;
        if (Event* event = EventOf(resource.input.event)) event->Set();
      }
    }
    return finished;
  }

  // --- Requests ---

  void Control(int index, uint64_t connection, DeviceRequest request) {
    // Every request is handled and completed under the model lock, so the worker cannot finish a
    // transaction before Control has returned its immediate answer.
    std::unique_lock lock(mutex);
    Adapter& adapter = adapters[static_cast<size_t>(index)];
    const uint32_t code = request.Code();
    const std::vector<uint8_t>& input = request.Input();
    // The request is recorded before any fault or length check, so rejected and failed calls show
    // up in Requests as well.
    requests.push_back(ControlRecord{index, code, input, request.OutputBytes()});
    const std::optional<Fault> fault = TakeFaultLocked(code);
    // busResetFirst resets the bus before the request is handled, even when callError then fails
    // the call.
    if (fault && fault->busResetFirst) BusResetLocked(adapter, {});
    if (fault && fault->callError != 0) {
      request.Complete(fault->callError);
      return;
    }
    std::vector<uint8_t> reply(request.OutputBytes(), 0);
    // Byte 0 of the reply is the status, and a fault's replyStatus replaces it; an empty output
    // buffer gets no status at all.
    auto replyStatus = [&](uint8_t status) {
      if (!reply.empty()) reply[0] = fault && fault->replyStatus ? *fault->replyStatus : status;
    };
    const auto need = [&](size_t bytes) { return input.size() >= bytes; };

    switch (code) {
      case ioctl::kRead:
      case ioctl::kWrite:
      case ioctl::kLock:
        if (!need(sizeof(TransactionRecord))) return Reject(request);
        // The device call itself always succeeds; the outcome of the read, write or lock reaches
        // the client only through the record's pointers.
        Transact(adapter, connection, code, InputAs<TransactionRecord>(input), fault);
        request.Complete(kDeviceOk);
        return;
      case ioctl::kAllocateResource: {
        if (!need(sizeof(AllocateInput))) return Reject(request);
        const auto allocate = InputAs<AllocateInput>(input);
        replyStatus(kReplyOk);
        // A fault reply status other than ok refuses the allocation. An empty output buffer has no
        // status byte, so the resource is stored anyway; reusing an id replaces the old resource
        // and its queued entries.
        if (reply.empty() || reply[0] == kReplyOk)
          adapter.resources[allocate.resourceId] = Resource{connection, allocate, {}};
        break;
      }
      case ioctl::kFreeResource:
        if (!need(8)) return Reject(request);
        replyStatus(kReplyOk);
        // Freeing an unknown id still replies ok.
        if (reply.empty() || reply[0] == kReplyOk) adapter.resources.erase(InputAs<uint64_t>(input));
        break;
      case ioctl::kQueueBuffers: {
        if (!need(sizeof(QueueInput))) return Reject(request);
        const auto queue = InputAs<QueueInput>(input);
        const auto found = adapter.resources.find(queue.resourceId);
        if (found == adapter.resources.end()) {
          request.Complete(kDeviceInvalidParameter);
          return;
        }
        Resource& resource = found->second;
        // Only transmit queues are bounded, and a request that would pass kTransmitQueueCapacity
        // takes none of its entries. Receive queues accept any number.
        if (IsTransmit(resource.input) && resource.entries.size() + queue.count > kTransmitQueueCapacity) {
          request.Complete(kNoSystemResources);  // the transmit queue is full: nothing is taken
          return;
        }
        // The entry pointers are read from the client's array while the call is handled; the
        // entries themselves stay in client memory until they finish or are cancelled.
        auto* entries = PointerOf<QueueEntry*>(queue.entries);
        for (uint32_t i = 0; i < queue.count; ++i) resource.entries.push_back(entries[i]);
        break;
      }
      case ioctl::kCancelBuffers: {
        if (!need(8)) return Reject(request);
        replyStatus(kReplyOk);
        const auto found = adapter.resources.find(InputAs<uint64_t>(input));
        if (found != adapter.resources.end()) {
          // A cancel that returns nothing drops the entries without a status or a signal.
          for (QueueEntry* entry : found->second.entries) {
            // With the ignoreCancel fault the entries are dropped without a status or a signal.
            if (fault && fault->ignoreCancel) continue;
            StoreCell(&entry->status, kEntryCancelled);
            // The event is set once per cancelled entry, after its status is stored.
            if (Event* event = EventOf(found->second.input.event)) event->Set();
          }
          found->second.entries.clear();
          found->second.packetsFilled = 0;
        }
        break;
      }
      case ioctl::kSetResetStartEvent:
      case ioctl::kSetResetCompleteEvent:
        // A zero handle clears the stored event, so a later reset signals nothing.
        if (!need(8)) return Reject(request);
        (code == ioctl::kSetResetStartEvent ? adapter.resetStart : adapter.resetComplete) =
            EventOf(InputAs<uint64_t>(input));
        break;
      case ioctl::kDriverVersion: {
        const std::string& text = adapter.spec.driverVersion;
        // One byte is left over so the zero-filled reply ends with a terminator: an 8-byte reply
        // holding a 10-character text gets 7 characters and a zero byte.
        std::memcpy(reply.data(), text.data(), std::min(text.size(), reply.size() > 0 ? reply.size() - 1 : 0));
        break;
      }
      case ioctl::kOhciVersion:
        if (reply.size() >= 2) {
          reply[0] = adapter.spec.ohciMajor;
          reply[1] = adapter.spec.ohciMinor;
        }
        break;
      case ioctl::kAdapterGuid:
        // The GUID and the bus state are copied in host byte order and cut to the reply size.
        std::memcpy(reply.data(), &adapter.spec.guid, std::min<size_t>(8, reply.size()));
        break;
      case ioctl::kBusState:
        std::memcpy(reply.data(), &adapter.spec.busState, std::min<size_t>(4, reply.size()));
        break;
      case ioctl::kAdapterNodeId:
      case ioctl::kNodeCount:
      case ioctl::kManagerNodeId:
        replyStatus(kReplyOk);
        if (reply.size() >= 2) {
          // The value goes in byte 1, after the status byte; the node count includes the local
          // node.
          reply[1] = code == ioctl::kAdapterNodeId ? adapter.nodes[0].physicalId
                     : code == ioctl::kNodeCount   ? static_cast<uint8_t>(adapter.nodes.size())
                                                   : ManagerLocked(adapter)->physicalId;
        }
        break;
      case ioctl::kLinkActive:
        replyStatus(kReplyOk);
        if (reply.size() >= sizeof(LinkActiveReply)) {
          // The bit of each physical id is set: three nodes give the mask 0b111. The status
          // already written to byte 0 is carried over.
          LinkActiveReply out{reply[0], 0, static_cast<uint8_t>(adapter.nodes.size())};
          for (const Node& node : adapter.nodes) out.nodes |= 1ull << node.physicalId;
          std::memcpy(reply.data(), &out, sizeof(out));
        }
        break;
      case ioctl::kGenerationCount:
        replyStatus(kReplyOk);
        if (reply.size() >= sizeof(GenerationReply)) {
          const GenerationReply out{reply[0], adapter.generation};
          std::memcpy(reply.data(), &out, sizeof(out));
        }
        break;
      case ioctl::kSpeed: {
        if (!need(2)) return Reject(request);
        // The input's first two bytes are the node id, and it must be on the local bus. An unknown
        // node answers with the unknown-node status and byte 1 stays 0.
        Node* node = NodeById(adapter, InputAs<uint16_t>(input));
        replyStatus(node != nullptr ? kReplyOk : kReplyUnknownNode);
        if (reply.size() >= 2 && node != nullptr) reply[1] = node->spec.speed;
        break;
      }
      case ioctl::kGenerateBusReset: {
        // A fault reply status of exactly 0 refuses the reset: the reply is 0 and the generation
        // stays. Any other case resets the bus and replies 1.
        const bool refused = fault && fault->replyStatus && *fault->replyStatus == 0;
        const uint32_t done = refused ? 0 : 1;
        if (!refused) BusResetLocked(adapter, {});
        std::memcpy(reply.data(), &done, std::min<size_t>(4, reply.size()));
        break;
      }
      case ioctl::kSendPhyPacket:
        replyStatus(kReplyOk);
        break;
      case ioctl::kMapRange: {
        if (!need(sizeof(MapInput))) return Reject(request);
        const auto map = InputAs<MapInput>(input);
        replyStatus(kReplyOk);
        if (reply.empty() || reply[0] == kReplyOk) {
          // Only the first mapping of an id is added to rangeOrder, so mapping the same id again
          // replaces its input but keeps its index.
          if (adapter.ranges.count(map.rangeId) == 0) adapter.rangeOrder.push_back(map.rangeId);
          adapter.ranges[map.rangeId] = Range{connection, map};
        }
        break;
      }
      case ioctl::kUnmapRange: {
        if (!need(8)) return Reject(request);
        replyStatus(kReplyOk);
        if (reply.empty() || reply[0] == kReplyOk) DropRangeLocked(adapter, InputAs<uint64_t>(input));
        break;
      }
      case ioctl::kSendResponse: {
        if (!need(sizeof(ResponseInput))) return Reject(request);
        const auto response = InputAs<ResponseInput>(input);
        CapturedResponse captured{index, response, {}};
        // The response bytes are copied at the time of the call, so later changes to the client's
        // buffer do not show in Responses.
        if (response.data != 0) {
          const auto* data = PointerOf<uint8_t>(response.data);
          captured.data.assign(data, data + response.length);
        }
        responses.push_back(std::move(captured));
        replyStatus(kReplyOk);
        break;
      }
      case ioctl::kRequestCompleted:
      case ioctl::kBeginUnmap:
        replyStatus(kReplyOk);
        break;
      case ioctl::kRegisterClient:
        break;
      default:
        // Unknown control codes complete with invalid function and no reply.
        request.Complete(platform::kDeviceInvalidFunction);
        return;
    }
    request.Complete(kDeviceOk, reply.data(), static_cast<uint32_t>(reply.size()));
  }

  static void Reject(DeviceRequest& request) { request.Complete(kDeviceInvalidParameter); }

  // Drops the range id from both the map and the mapping order.
  void DropRangeLocked(Adapter& adapter, uint64_t id) {
    adapter.ranges.erase(id);
    std::erase(adapter.rangeOrder, id);
    changed.notify_all();
  }

  // A read, write or lock: the immediate answer through the record's pointers.
  void Transact(Adapter& adapter, uint64_t connection, uint32_t code, const TransactionRecord& record,
                const std::optional<Fault>& fault) {
    auto* status = PointerOf<uint32_t>(record.status);
    auto* ack = PointerOf<uint8_t>(record.ack);
    auto answer = [&](uint32_t driverStatus, uint8_t acknowledge) {
      if (status != nullptr) StoreCell(status, driverStatus);
      if (ack != nullptr) StoreCell(ack, acknowledge);
    };
    // A fault that sets a driver status or an acknowledge answers with it at once; no memory,
    // responder or pending entry is touched.
    if (fault && (fault->driverStatus || fault->ack)) {
      answer(fault->driverStatus.value_or(kStatusOk), fault->ack.value_or(kAckComplete));
      return;
    }
    // Physical id 63 is the broadcast address. Broadcast accesses never go to responders, and only
    // a write does anything with them.
    const bool broadcast = (record.nodeId & 0x3F) == kBroadcastPhysicalId;
    Node* node = NodeById(adapter, record.nodeId);
    NodeResponder* responder = node != nullptr && !broadcast ? ResponderOf(adapter, *node) : nullptr;
    std::optional<std::vector<uint8_t>> answerData;
    // Locks never go to a responder and always work on the node's memory.
    if (responder != nullptr && code != ioctl::kLock) {
      NodeResponder::Answer outcome;
      if (code == ioctl::kWrite) {
        outcome = responder->Write(record.address, PointerOf<uint8_t>(record.data), record.length);
      } else {
        answerData.emplace(record.length, 0);
        outcome = responder->Read(record.address, answerData->data(), record.length);
      }
      switch (outcome) {
        case NodeResponder::Answer::Busy:
          return answer(kStatusOk, kAckBusyX);
        case NodeResponder::Answer::Timeout:
          return answer(kStatusOk, kAckTimeout);
        case NodeResponder::Answer::Silent:
          if (code == ioctl::kWrite) return answer(kStatusOk, kAckTimeout);
          break;
        // Memory tells the driver to serve the access from the node's bus memory, ignoring
        // anything the responder wrote.
        case NodeResponder::Answer::Memory:
          answerData.reset();
          break;
        case NodeResponder::Answer::Data:
          if (code == ioctl::kWrite) return answer(kStatusOk, kAckComplete);
          break;
      }
      // Only a read reaches this point as Silent: it stays pending for good, without a job for the
      // worker, so only a bus reset or closing the file ends it.
      if (outcome == NodeResponder::Answer::Silent) {
        Transaction silent{connection,   code,         record, adapter.generation,
                           std::nullopt, std::nullopt, true,   std::nullopt};
        pending.emplace(nextTransaction++, silent);
        return answer(kStatusOk, kAckPending);
      }
    }
    if (code == ioctl::kWrite) {
      // A broadcast write also stores into the local node. Writes always finish at once and never
      // leave a pending entry.
      if (broadcast) {
        for (Node& each : adapter.nodes) WriteBytes(each, record);
        answer(kStatusOk, kAckComplete);
      } else if (node == nullptr) {
        answer(kStatusOk, kAckNoNode);
      } else {
        WriteBytes(*node, record);
        answer(kStatusOk, kAckComplete);
      }
      return;
    }
    if (node == nullptr) {
      answer(kStatusOk, kAckNoNode);
      return;
    }
    Transaction transaction{connection,   code,         record, adapter.generation,
                            std::nullopt, std::nullopt, false,  answerData};
    // The fault's final status, response code and never-finish flag are stored on the transaction
    // and take effect when it finishes.
    if (fault) {
      transaction.finalStatus = fault->finalStatus;
      transaction.responseCode = fault->responseCode;
      transaction.neverFinish = fault->neverFinish;
    }
    // The transaction finishes inline with its event cleared and nothing pending. The data and
    // response code are therefore in place before the client sees acknowledge complete.
    if (fault && fault->completeAtOnce) {
      // Data and response code first, then acknowledge 1 (no event: nothing is pending).
      Transaction now = transaction;
      now.record.event = 0;
      FinishLocked(now, kStatusOk);
      answer(kStatusOk, kAckComplete);
      return;
    }
    answer(kStatusOk, kAckPending);
    // The status cell is overwritten with the bus-reset status right after the pending answer, and
    // the worker stores the same status again when it finishes the job.
    if (fault && fault->busResetOnceTaken) {
      transaction.finalStatus = kStatusBusReset;
      if (status != nullptr) StoreCell(status, kStatusBusReset);
    }
    // The id is queued after the answer is stored. The worker can only take it once Control
    // releases the lock, so the client always sees acknowledge pending before the event.
    const uint64_t id = nextTransaction++;
    pending.emplace(id, transaction);
    jobs.push_back(id);
    changed.notify_all();
  }

  // A null data pointer writes nothing. Bytes are stored at consecutive addresses in bus order, as
  // sent.
  static void WriteBytes(Node& node, const TransactionRecord& record) {
    const auto* data = PointerOf<uint8_t>(record.data);
    for (uint32_t i = 0; i < record.length && data != nullptr; ++i) node.memory[record.address + i] = data[i];
  }

  // The file of this connection was closed: nothing of its memory or events is touched again.
  void Closed(int index, uint64_t connection) {
    std::lock_guard lock(mutex);
    Adapter& adapter = adapters[static_cast<size_t>(index)];
    // Pending transactions of the closed file are dropped without being finished, so no status,
    // data or event is written through its pointers afterwards.
    std::erase_if(pending, [&](const auto& entry) { return entry.second.connection == connection; });
    std::erase_if(adapter.resources, [&](const auto& entry) { return entry.second.connection == connection; });
    for (auto it = adapter.ranges.begin(); it != adapter.ranges.end();) {
      if (it->second.connection == connection) {
        std::erase(adapter.rangeOrder, it->first);
        it = adapter.ranges.erase(it);
      } else {
        ++it;
      }
    }
    // In a non-exclusive setup only the most recently opened file is the open connection; closing
    // an older one leaves the adapter's open connection and reset events alone.
    if (adapter.openConnection == connection) {
      adapter.openConnection = 0;
      adapter.resetStart = nullptr;
      adapter.resetComplete = nullptr;
    }
    --openFiles;
    changed.notify_all();
  }
};

namespace {

// Holds the model by shared_ptr, so the model outlives the driver object for as long as a file
// stays open.
class Connection : public platform::DeviceConnection {
 public:
  Connection(std::shared_ptr<ReplacementFw1394Driver::Model> model, int adapter, uint64_t id)
      : model_(std::move(model)), adapter_(adapter), id_(id) {}
  void Control(DeviceRequest request) override { model_->Control(adapter_, id_, std::move(request)); }
  void Closed() override { model_->Closed(adapter_, id_); }

 private:
  std::shared_ptr<ReplacementFw1394Driver::Model> model_;
  int adapter_;
  uint64_t id_;
};

}  // namespace

ReplacementFw1394Driver::ReplacementFw1394Driver() : ReplacementFw1394Driver(Options{}) {}

// Without configured adapters one adapter with two remote nodes, both of speed 2, is made. The
// local node always has the adapter's GUID and speed 3.
ReplacementFw1394Driver::ReplacementFw1394Driver(const Options& options) : model_(std::make_shared<Model>()) {
  model_->options = options;
  if (model_->options.adapters.empty()) {
    AdapterSpec spec;
    spec.nodes = {NodeSpec{0x0000A1B2C3D40001ull, 2}, NodeSpec{0x0000A1B2C3D40002ull, 2}};
    model_->options.adapters.push_back(spec);
  }
  // The instance number and the adapter index both go into the path, so several drivers in one
  // process register distinct device paths.
  static std::atomic<uint32_t> instances{0};
  const uint32_t instance = instances.fetch_add(1);
  for (size_t i = 0; i < model_->options.adapters.size(); ++i) {
    Adapter adapter;
    adapter.spec = model_->options.adapters[i];
    adapter.path = "\\\\?\\zqfw1394#" + std::to_string(instance) + "#adapter" + std::to_string(i);
    Node local{0, NodeSpec{adapter.spec.guid, 3}, {}};
    Model::InitNodeMemory(local);
    adapter.nodes.push_back(std::move(local));
    for (const NodeSpec& spec : adapter.spec.nodes) {
      Node node{0, spec, {}};
      Model::InitNodeMemory(node);
      adapter.nodes.push_back(std::move(node));
    }
    Model::Renumber(adapter);
    Model::FreeManagerRegisters(adapter);
    model_->adapters.push_back(std::move(adapter));
  }
  // The threads are started before any device is registered, so the first opened file already
  // finds the worker running.
  model_->Start();
  std::weak_ptr<Model> weak = model_;
  for (size_t i = 0; i < model_->adapters.size(); ++i) {
    Adapter& adapter = model_->adapters[i];
    const int index = static_cast<int>(i);
    if (adapter.spec.readable) {
      platform::RegisterDevice(
          adapter.path,
          [weak, index](const std::string&, uint32_t* error) -> std::shared_ptr<platform::DeviceConnection> {
            auto model = weak.lock();
            if (!model) return nullptr;
            std::lock_guard lock(model->mutex);
            Adapter& target = model->adapters[static_cast<size_t>(index)];
            // With exclusive set, a second open while a file is open fails with a sharing
            // violation.
            if (model->options.exclusive && target.openConnection != 0) {
              *error = kDeviceSharingViolation;
              return nullptr;
            }
            target.openConnection = model->nextConnection++;
            ++model->openFiles;
            return std::make_shared<Connection>(model, index, target.openConnection);
          });
    }
    // The interface is registered even for an adapter that is not readable; only the openable
    // device is left out, and the readable flag goes along with the interface.
    adapter.interfaceId =
        platform::RegisterDeviceInterface(kAdapterInterfaceClass, adapter.path, adapter.spec.readable);
  }
}

ReplacementFw1394Driver::~ReplacementFw1394Driver() {
  // Unregistering first stops new opens; Stop then joins the worker and pacer threads.
  for (Adapter& adapter : model_->adapters) {
    platform::UnregisterDeviceInterface(adapter.interfaceId);
    platform::UnregisterDevice(adapter.path);
  }
  model_->Stop();
}

int ReplacementFw1394Driver::AdapterCount() const { return static_cast<int>(model_->adapters.size()); }
std::string ReplacementFw1394Driver::PathOf(int adapter) const {
  // at() throws for an index outside the adapters. The path is set at construction and never
  // changes, so no lock is taken.
  return model_->adapters.at(static_cast<size_t>(adapter)).path;
}

int32_t ReplacementFw1394Driver::OpenFiles() const {
  std::lock_guard lock(model_->mutex);
  return model_->openFiles;
}

std::vector<ControlRecord> ReplacementFw1394Driver::Requests() const {
  std::lock_guard lock(model_->mutex);
  return model_->requests;
}

size_t ReplacementFw1394Driver::CountOf(uint32_t code) const {
  std::lock_guard lock(model_->mutex);
  return static_cast<size_t>(std::count_if(model_->requests.begin(), model_->requests.end(),
                                           [code](const ControlRecord& record) { return record.code == code; }));
}

void ReplacementFw1394Driver::ClearRequests() {
  std::lock_guard lock(model_->mutex);
  model_->requests.clear();
  model_->responses.clear();
}

std::vector<CapturedResponse> ReplacementFw1394Driver::Responses() const {
  std::lock_guard lock(model_->mutex);
  return model_->responses;
}

void ReplacementFw1394Driver::AddFault(const Fault& fault) {
  std::lock_guard lock(model_->mutex);
  // A fault with times 0 is never stored.
  if (fault.times != 0) model_->faults.push_back(fault);
}

void ReplacementFw1394Driver::ClearFaults() {
  std::lock_guard lock(model_->mutex);
  model_->faults.clear();
}

uint32_t ReplacementFw1394Driver::Generation(int adapter) const {
  std::lock_guard lock(model_->mutex);
  return model_->adapters.at(static_cast<size_t>(adapter)).generation;
}

void ReplacementFw1394Driver::BusReset(int adapter, const BusResetChange& change) {
  std::lock_guard lock(model_->mutex);
  model_->BusResetLocked(model_->adapters.at(static_cast<size_t>(adapter)), change);
}

uint16_t ReplacementFw1394Driver::NodeIdOf(int adapter, uint64_t guid) const {
  std::lock_guard lock(model_->mutex);
  for (const Node& node : model_->adapters.at(static_cast<size_t>(adapter)).nodes) {
    if (node.spec.guid == guid) return static_cast<uint16_t>(kLocalBus | node.physicalId);
  }
  // Returns 0 when no node on the adapter has the GUID.
  return 0;
}

uint16_t ReplacementFw1394Driver::ManagerNodeId(int adapter) const {
  std::lock_guard lock(model_->mutex);
  // The manager is the last node, which is the highest physical id.
  return static_cast<uint16_t>(kLocalBus | model_->adapters.at(static_cast<size_t>(adapter)).nodes.back().physicalId);
}

void ReplacementFw1394Driver::WriteMemory(int adapter, uint8_t physicalId, uint64_t address,
                                          const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(model_->mutex);
  // Writes straight into the node's bus memory, bypassing responders and faults; an unknown
  // physical id is ignored.
  Node* node = Model::NodeById(model_->adapters.at(static_cast<size_t>(adapter)), kLocalBus | physicalId);
  if (node == nullptr) return;
  for (size_t i = 0; i < bytes.size(); ++i) node->memory[address + i] = bytes[i];
}

std::vector<uint8_t> ReplacementFw1394Driver::ReadMemory(int adapter, uint8_t physicalId, uint64_t address,
                                                         uint32_t length) const {
  std::lock_guard lock(model_->mutex);
  // Unset bytes, and every byte of an unknown node, read 0.
  std::vector<uint8_t> bytes(length, 0);
  Node* node = Model::NodeById(model_->adapters.at(static_cast<size_t>(adapter)), kLocalBus | physicalId);
  for (uint32_t i = 0; i < length && node != nullptr; ++i) {
    const auto found = node->memory.find(address + i);
    if (found != node->memory.end()) bytes[i] = found->second;
  }
  return bytes;
}

void ReplacementFw1394Driver::SetResponder(int adapter, uint64_t guid, std::shared_ptr<NodeResponder> responder) {
  std::lock_guard lock(model_->mutex);
  auto& responders = model_->adapters.at(static_cast<size_t>(adapter)).responders;
  // A null responder removes the one registered for the GUID.
  if (responder) {
    responders[guid] = std::move(responder);
  } else {
    responders.erase(guid);
  }
}

uint32_t ReplacementFw1394Driver::PendingTransactions() const {
  std::lock_guard lock(model_->mutex);
  // The count includes never-finishing transactions, which WaitIdle does not wait for.
  return static_cast<uint32_t>(model_->pending.size());
}

bool ReplacementFw1394Driver::WaitIdle(uint32_t timeoutMs) const {
  std::unique_lock lock(model_->mutex);
  // Waits only until the worker's job queue is empty; transactions left pending, such as silent or
  // never-finishing reads, do not hold it up.
  return model_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return model_->jobs.empty(); });
}

void ReplacementFw1394Driver::SetTalker(int adapter, uint8_t channel, IsoSource source) {
  std::lock_guard lock(model_->mutex);
  auto& talkers = model_->adapters.at(static_cast<size_t>(adapter)).talkers;
  // A null source removes the talker, and the channel then falls back to responders.
  if (source) {
    talkers[channel] = std::move(source);
  } else {
    talkers.erase(channel);
  }
}

uint32_t ReplacementFw1394Driver::PumpIsochronous(int adapter, uint8_t channel, uint32_t buffers, uint32_t status,
                                                  bool fill) {
  std::lock_guard lock(model_->mutex);
  // Pumps synchronously on the caller's thread, under the same rules as the pacer but with any
  // buffer count and status.
  return model_->PumpLocked(model_->adapters.at(static_cast<size_t>(adapter)), channel, buffers, status, fill);
}

void ReplacementFw1394Driver::StartPacing(uint32_t intervalMs) {
  {
    std::lock_guard lock(model_->mutex);
    model_->pacingMs = intervalMs;
  }
  // The wake makes the pacer reread the interval at once; 0 stops the pacing.
  model_->pacerWake.Set();
}

uint32_t ReplacementFw1394Driver::QueuedEntries(int adapter, uint8_t channel) const {
  std::lock_guard lock(model_->mutex);
  uint32_t count = 0;
  for (const auto& [id, resource] : model_->adapters.at(static_cast<size_t>(adapter)).resources) {
    // Counts both transmit and receive entries on the channel.
    if (resource.input.channel == channel) count += static_cast<uint32_t>(resource.entries.size());
  }
  return count;
}

uint32_t ReplacementFw1394Driver::Resources(int adapter) const {
  std::lock_guard lock(model_->mutex);
  return static_cast<uint32_t>(model_->adapters.at(static_cast<size_t>(adapter)).resources.size());
}

uint32_t ReplacementFw1394Driver::MappedRanges(int adapter) const {
  std::lock_guard lock(model_->mutex);
  return static_cast<uint32_t>(model_->adapters.at(static_cast<size_t>(adapter)).ranges.size());
}

bool ReplacementFw1394Driver::InjectRequest(int adapter, const IncomingRequest& request, int rangeIndex,
                                            uint32_t timeoutMs) {
  // The deadline is checked only after an attempt, so even a time-out of 0 tries once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard lock(model_->mutex);
      Adapter& target = model_->adapters.at(static_cast<size_t>(adapter));
      Range* range = nullptr;
      // A non-negative index picks the range by mapping order. Otherwise the range containing the
      // destination is used, and the last matching one in id order wins: a range starting at
      // 0x1000 with length 0x100 contains 0x10FF but not 0x1100.
      if (rangeIndex >= 0) {
        if (static_cast<size_t>(rangeIndex) < target.rangeOrder.size()) {
          range = &target.ranges[target.rangeOrder[static_cast<size_t>(rangeIndex)]];
        }
      } else {
        for (auto& [id, each] : target.ranges) {
          const uint64_t destination = request.header.destination;
          if (destination >= each.input.first && destination - each.input.first < each.input.length) range = &each;
        }
      }
      // A missing range fails at once and is not retried.
      if (range == nullptr) return false;
      Event* arrival = EventOf(range->input.arrivalEvent);
      // A signaled arrival event means the client has not yet taken the previous request, so the
      // loop waits and retries every 200 microseconds.
      if (arrival != nullptr && !arrival->IsSignaled()) {
        auto* slot = PointerOf<RequestSlot>(range->input.slot);
        slot->header = request.header;
        slot->value32 = request.value32;
        slot->value36 = request.value36;
        slot->respond = request.respond ? kRespondOwed : 0;
        // The payload copied is limited by the request's payload, the slot's buffer size and
        // kRequestPayloadBytes.
        const size_t bytes =
            std::min<size_t>(request.payload.size(), std::min(slot->payloadBytes, kRequestPayloadBytes));
        if (slot->payload != nullptr && bytes > 0) std::memcpy(slot->payload, request.payload.data(), bytes);
        // The event is set only after every slot field is written, so the client reads a complete
        // request.
        arrival->Set();
        return true;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool ReplacementFw1394Driver::WaitRequestsTaken(int adapter, uint32_t timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard lock(model_->mutex);
      // Requests count as taken once no range's arrival event is signaled; this is checked by
      // polling until the deadline.
      bool busy = false;
      for (const auto& [id, range] : model_->adapters.at(static_cast<size_t>(adapter)).ranges) {
        if (Event* arrival = EventOf(range.input.arrivalEvent); arrival != nullptr && arrival->IsSignaled())
          busy = true;
      }
      if (!busy) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace zq::fw1394
