#pragma once
// A stand-in for the IEEE-1394 kernel driver with a simulated bus per adapter. Constructing it
// registers each adapter's device path with the platform's device channel and its device
// interface under kAdapterInterfaceClass, so the 1394 access library finds and opens it as it
// would find the real adapters. The library never links it: tests and example programs do.
//
// The model, per adapter: a local node (GUID, node id, versions, speeds) and remote nodes, each
// with CSR memory ("1394" at 0x404, the GUID at 0x40C / 0x410), one of them the isochronous
// resource manager (BANDWIDTH_AVAILABLE 4915 units, all channels free). Writes answer acknowledge
// 1 at once; reads and locks answer 2 and finish on the driver's worker thread, which writes the
// status, acknowledge, response code and data through the record's pointers and sets its event.
// Isochronous resources hold queued entries; a receive resource on a channel that a node talks
// on gets its entries filled, finished with status 0 and its event set once per entry, paced by
// the platform clock (StartPacing) or pumped by tests (PumpIsochronous). A transmit resource
// sends its entries the same way, one buffer a pump, packet by packet (each packet with its
// header quadlets and its payload quadlets); its channel is then its own, and every receive
// resource on it takes the packets into its queued buffers (PumpIsochronous says how). A
// transmit resource holds at most kTransmitQueueCapacity queued buffers. Address ranges receive
// requests injected by tests; responses are captured. Every request is recorded, and faults can
// be injected per control code.
//
// Threads: every member may be called from any thread. Pending transactions finish on the
// worker thread; paced isochronous entries on the pacing thread. The interface contract holds:
// once a file is closed, a resource freed, a range unmapped or an event switched off, the
// driver no longer touches that memory or event.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fw1394/Fw1394DriverInterface.h"
#include "platform/Export.h"

namespace zq::fw1394 {

// The most buffers a transmit resource holds queued; a queue request beyond it fails with the
// system error kNoSystemResources and takes none of its buffers.
constexpr uint32_t kTransmitQueueCapacity = 16;

struct NodeSpec {
  uint64_t guid = 0;
  uint8_t speed = 2;  // S400
};

struct AdapterSpec {
  uint64_t guid = 0x0000001394000000ull;
  std::vector<NodeSpec> nodes;  // remote nodes, physical ids 1, 2, ... (the local node is 0)
  bool readable = true;         // false: the interface is listed but its details cannot be read
  std::string driverVersion = "1.0.0";
  uint8_t ohciMajor = 1;
  uint8_t ohciMinor = 0x10;
  uint32_t busState = 1;
};

// One control request as the driver received it.
struct ControlRecord {
  int adapter;
  uint32_t code;
  std::vector<uint8_t> input;
  uint32_t outputBytes;
};

// A response sent to an incoming request, with a copy of its data.
struct CapturedResponse {
  int adapter;
  ResponseInput input;
  std::vector<uint8_t> data;
};

// A fault for the next `times` requests of `code` (negative: all of them) on any adapter.
struct Fault {
  uint32_t code = 0;
  int32_t times = 1;
  uint32_t callError = 0;                // the call itself fails with this system error
  std::optional<uint8_t> replyStatus;    // the reply's status byte (or the reset reply value)
  std::optional<uint8_t> ack;            // transaction: immediate acknowledge
  std::optional<uint32_t> driverStatus;  // transaction: immediate driver status
  std::optional<uint32_t> finalStatus;   // transaction: status at completion
  std::optional<uint8_t> responseCode;   // transaction: response code at completion (no data)
  bool neverFinish = false;              // transaction: stays pending
  bool completeAtOnce = false;           // read / lock: data and response written, ack 1
  bool ignoreCancel = false;             // cancel: answers success, drops the entries unfinished
  bool busResetFirst = false;            // a bus reset happens before the request is answered
  // read / lock: taken as pending (ack 2), with status 1 already in the cell when the request
  // returns, and the event set later by the worker (a bus reset that wins the race)
  bool busResetOnceTaken = false;
};

// What a bus reset changes.
struct BusResetChange {
  bool renumber = false;         // remote nodes get their physical ids in reverse order
  std::vector<uint64_t> remove;  // GUIDs of nodes that leave
  std::vector<NodeSpec> add;     // nodes that join
};

// An incoming request for a mapped range.
struct IncomingRequest {
  RequestHeader header{};
  uint32_t value32 = 0;
  uint32_t value36 = 0;
  bool respond = true;
  std::vector<uint8_t> payload;  // copied to the start of the 4112-byte payload buffer
};

// Fills an isochronous payload: (buffer, bytes, sequence number).
using IsoSource = std::function<void(uint8_t* payload, uint32_t bytes, uint64_t sequence)>;

// A node that answers its own registers and talks on its own channel (a simulated device). The
// driver calls it on its threads with the driver's lock held: it must not call back into the
// driver. Addresses are the 48-bit bus addresses of the requests; data travel in bus order.
class NodeResponder {
 public:
  enum class Answer {
    Data,     // the read's data were written / the write was taken
    Memory,   // not this responder's: the node's plain CSR memory answers
    Busy,     // acknowledge busy
    Timeout,  // acknowledge time-out
    Silent,   // a read that never finishes (a write is answered with a time-out)
  };
  virtual ~NodeResponder() = default;
  virtual Answer Read(uint64_t address, uint8_t* data, uint32_t length) = 0;
  virtual Answer Write(uint64_t address, const uint8_t* data, uint32_t length) = 0;
  // The channel the node talks on now, or -1.
  virtual int TalkingChannel() const { return -1; }
  // Fills one isochronous payload of the talking channel.
  virtual void Talk(uint8_t* /*payload*/, uint32_t /*bytes*/, uint64_t /*sequence*/) {}
};

class ZQ_EXPORT ReplacementFw1394Driver {
 public:
  struct Options {
    std::vector<AdapterSpec> adapters;  // empty: one adapter with two remote nodes
    bool exclusive = true;
  };

  ReplacementFw1394Driver();
  explicit ReplacementFw1394Driver(const Options& options);
  // Unregisters paths and interfaces and stops the threads.
  ~ReplacementFw1394Driver();
  ReplacementFw1394Driver(const ReplacementFw1394Driver&) = delete;
  ReplacementFw1394Driver& operator=(const ReplacementFw1394Driver&) = delete;

  int AdapterCount() const;
  std::string PathOf(int adapter) const;
  int32_t OpenFiles() const;

  // --- What the library sent ---
  std::vector<ControlRecord> Requests() const;
  size_t CountOf(uint32_t code) const;
  void ClearRequests();
  std::vector<CapturedResponse> Responses() const;

  // --- Faults ---
  void AddFault(const Fault& fault);
  void ClearFaults();

  // --- Bus ---
  uint32_t Generation(int adapter) const;
  // Performs a bus reset: generation + 1, node changes, manager registers free, pending reads
  // and locks finish with driver status 1, then the start and complete events are set.
  void BusReset(int adapter, const BusResetChange& change = {});
  // The node id (0xFFC0 | physical id) of a node by GUID; 0 when not on the bus.
  uint16_t NodeIdOf(int adapter, uint64_t guid) const;
  uint16_t ManagerNodeId(int adapter) const;
  // CSR memory of a node by physical id, bytes in bus order.
  void WriteMemory(int adapter, uint8_t physicalId, uint64_t address, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> ReadMemory(int adapter, uint8_t physicalId, uint64_t address, uint32_t length) const;
  // Lets a responder answer the node with this GUID (null removes it); it stays with the GUID
  // across bus resets.
  void SetResponder(int adapter, uint64_t guid, std::shared_ptr<NodeResponder> responder);
  // Transactions pending in the driver now.
  uint32_t PendingTransactions() const;
  // Waits until the worker has done every job queued so far.
  bool WaitIdle(uint32_t timeoutMs = 5000) const;

  // --- Isochronous ---
  // A node talks on a channel: source fills the payload of each entry (null stops it).
  void SetTalker(int adapter, uint8_t channel, IsoSource source);
  // Finishes up to `buffers` queued entries of each resource on the channel with status; with
  // fill, entries finished with status 0 are filled by the channel's talker. On a channel with a
  // transmit resource, that resource's entries are sent instead: up to `buffers` of them finish
  // with status, and with status 0 and fill their packets reach the receive resources on the
  // channel. Packet p of a buffer is the p-th slot of its header buffer (header quadlets) and of
  // its payload buffer (payload quadlets, one more in kinds 1 and 17). A receive buffer takes the
  // packets in its slots in order and finishes with status 0 once all its slots are filled:
  // header quadlet 0 is the isochronous packet header (data length << 16, the tag and sy bits of
  // the sender's first header quadlet, channel << 8, tcode 0xA << 4), the further quadlets are
  // the sender's; the payload is cut to the slot and the slot's rest is zero. A receive resource
  // without a queued buffer misses the packet. Returns how many entries finished, sent and
  // received.
  uint32_t PumpIsochronous(int adapter, uint8_t channel, uint32_t buffers, uint32_t status = kEntryOk,
                           bool fill = true);
  // Every intervalMs of the platform clock, one entry per talking channel is pumped (0 stops).
  void StartPacing(uint32_t intervalMs);
  uint32_t QueuedEntries(int adapter, uint8_t channel) const;
  uint32_t Resources(int adapter) const;

  // --- Address ranges ---
  uint32_t MappedRanges(int adapter) const;
  // Writes the request into the slot of the range (the one holding the destination, or by
  // index in map order), once the library has taken the previous one, and sets the arrival
  // event. False when no such range is mapped or the slot stays busy for timeoutMs.
  bool InjectRequest(int adapter, const IncomingRequest& request, int rangeIndex = -1, uint32_t timeoutMs = 5000);
  // Waits until the library has taken every injected request (arrival events reset).
  bool WaitRequestsTaken(int adapter, uint32_t timeoutMs = 5000) const;

  struct Model;

 private:
  std::shared_ptr<Model> model_;
};

}  // namespace zq::fw1394
