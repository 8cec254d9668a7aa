// The resource manager's registers, isochronous resources and wait queues.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "BusFixture.h"
#include "platform/Clock.h"
#include "platform/Event.h"

namespace zq::ieee1394::test {
namespace {

namespace fw = zq::fw1394;
using platform::Event;

class IsochronousTest : public BusTest {
 protected:
  // Keeps only the low six bits of the manager's node ID, so it fits the uint8_t node arguments of
  // the K1394 calls and can be compared with K1394GetIRMNodeID.
  uint8_t Manager() const { return static_cast<uint8_t>(driver->ManagerNodeId(0) & 0x3F); }
  // Reads one quadlet at `address` on the manager node straight through the driver, not through
  // the library, and decodes it as big-endian; tests use it to see what a claim or release
  // actually left in the register.
  uint32_t ManagerRegister(uint64_t address) const {
    return BigEndian(driver->ReadMemory(0, Manager(), address, 4).data());
  }
  // The notification value handed to every allocation is the address of the fixture's own event,
  // so tests can wait on that event after a buffer finishes.
  uint64_t Notification() { return reinterpret_cast<uintptr_t>(&notification); }

  // Every allocation uses speed 2; a failed allocation is recorded by the EXPECT and the null
  // handle is still returned.
  K1394ResourceHandle Allocate(uint32_t kind, uint8_t channel, uint32_t header, uint32_t payload, uint32_t packets) {
    K1394ResourceHandle resource = nullptr;
    EXPECT_EQ(K1394AllocateResource(adapter, kind, channel, 2, header, payload, packets, Notification(), &resource),
              K1394_SUCCESS);
    return resource;
  }

  // The next finished buffer of a resource, waiting for the completion thread.
  static K1394Result TakeDone(K1394ResourceHandle resource, K1394QueueBuffer** done) {
    // Polls up to 5000 times with a 1 ms sleep between tries, about five seconds in all; any
    // result other than K1394_QUEUE_EMPTY ends the loop at once, and the last result is returned,
    // still K1394_QUEUE_EMPTY if nothing finished.
    K1394Result result = K1394_QUEUE_EMPTY;
    for (int tries = 0; tries < 5000 && (result = K1394GetCompleteQueue(resource, done)) == K1394_QUEUE_EMPTY;
         ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result;
  }

  Event notification{false, false};
};

// A caller's buffer of `packets` packets: each packet's header quadlets and payload slot.
struct PacketBuffer {
  // Header and payload storage start filled with 0xEE so any byte the library never wrote stands
  // out; a slot is the payload quadlets plus the kind's extra quadlets, so 3 payload and 1 extra
  // give 16-byte slots.
  PacketBuffer(uint32_t headerQuadlets, uint32_t payloadQuadlets, uint32_t extraQuadlets, uint32_t packets)
      : headerBytes(headerQuadlets * 4),
        slotBytes((payloadQuadlets + extraQuadlets) * 4),
        header(size_t{headerBytes} * packets, 0xEE),
        payload(size_t{slotBytes} * packets, 0xEE) {
    // A resource with no header quadlets gets a null header pointer rather than a pointer into an
    // empty vector.
    queued.header = header.empty() ? nullptr : header.data();
    queued.payload = payload.data();
  }
  uint32_t HeaderQuadlet(uint32_t packet, uint32_t quadlet) const {
    // Packet p's header quadlet q starts at p × headerBytes + 4q; with two header quadlets, packet
    // 1's second quadlet starts at byte 12.
    return BigEndian(header.data() + size_t{packet} * headerBytes + quadlet * 4);
  }
  void SetHeaderQuadlet(uint32_t packet, uint32_t quadlet, uint32_t value) {
    uint8_t* at = header.data() + size_t{packet} * headerBytes + quadlet * 4;
    // Stores the most significant byte first, the same big-endian order HeaderQuadlet reads back.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
  // Slots lie back to back, slotBytes apart, with no gap between packets.
  uint8_t* Slot(uint32_t packet) { return payload.data() + size_t{packet} * slotBytes; }

  uint32_t headerBytes;
  uint32_t slotBytes;
  std::vector<uint8_t> header;
  std::vector<uint8_t> payload;
  // Holds pointers into this object's own vectors; a copied PacketBuffer still points at the
  // original's storage, so the tests hand the library only the originals' queued members.
  K1394QueueBuffer queued{};
};

// The isochronous packet header a receiver gets for a packet of `bytes` on `channel`, with the
// tag and sy bits of the sender's first header quadlet.
uint32_t PacketHeader(uint32_t bytes, uint8_t channel, uint32_t senderQuadlet) {
  // The byte count goes in the top sixteen bits, the channel is shifted left by 8, and the 0xC00F
  // mask keeps the sender's tag and sy bits. Example: 12 bytes on channel 11 with sender quadlet
  // 0x12344F05 give 0x000C0000 | 0x4005 | 0x0B00 | 0xA0 = 0x000C4BA5.
  return (bytes << 16) | (senderQuadlet & 0xC00F) | (uint32_t{channel} << 8) | 0xA0;
}

// Claims and releases 1000 bytes at speed 2 against the manager's bandwidth register. It then
// checks that a release into a full register sends no lock, that an oversized claim fails and
// still reports a figure, and which arguments are refused.
TEST_F(IsochronousTest, ClaimingAndReleasingBandwidth) {
  uint8_t manager = 0;
  ASSERT_EQ(K1394GetIRMNodeID(adapter, &manager), K1394_SUCCESS);
  EXPECT_EQ(manager, Manager());
  uint32_t available = 0;
  // Kind 1 claims: the register falls from 4915 by 1015, which is 1000 bytes as 250 quadlets, plus
  // 3, times 4, plus 3.
  ASSERT_EQ(K1394BandwidthAvailableIRM(adapter, 1, manager, 1000, 2, &available), K1394_SUCCESS);
  EXPECT_EQ(ManagerRegister(fw::kBandwidthAvailableAddress), 4915u - 1015u) << "253 quadlets x 4 + 3 units";
  // The reported figure comes from the register left behind: (4 × 3900 − 12) / 4 = 3897, minus 3
  // is 3894, minus 12 is 3882.
  EXPECT_EQ(available, ((4 * (4915 - 1015) - 12) / 4 - 3) - 12);
  // Kind 2 releases the same amount, and the register is back at 4915.
  ASSERT_EQ(K1394BandwidthAvailableIRM(adapter, 2, manager, 1000, 2, &available), K1394_SUCCESS);
  EXPECT_EQ(ManagerRegister(fw::kBandwidthAvailableAddress), 4915u);
  // Clearing the recorded requests makes the lock count below cover only the second release.
  driver->ClearRequests();
  ASSERT_EQ(K1394BandwidthAvailableIRM(adapter, 2, manager, 1000, 2, &available), K1394_SUCCESS);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kLock), 0u) << "releasing into a full register sends no lock";
  // A claim far beyond the register fails; at speed 0 the figure divides by 16 instead of 4: (4 ×
  // 4915 − 12) / 16 = 1228, minus 3 and minus 12 gives 1213.
  EXPECT_EQ(K1394BandwidthAvailableIRM(adapter, 1, manager, 100000, 0, &available), K1394_NO_BANDWIDTH);
  EXPECT_EQ(available, ((4 * 4915 - 12) / 16 - 3) - 12);
  // Kind 0 gives a plain failure, while kind 4, node 63 and speed 6 in the loop below are refused
  // as invalid arguments.
  EXPECT_EQ(K1394BandwidthAvailableIRM(adapter, 0, manager, 4, 2, &available), K1394_FAILURE);
  for (auto args : {std::tuple{4u, 0, 2}, std::tuple{1u, 63, 2}, std::tuple{1u, 0, 6}}) {
    EXPECT_EQ(K1394BandwidthAvailableIRM(adapter, std::get<0>(args), static_cast<uint8_t>(std::get<1>(args)), 4,
                                         static_cast<uint8_t>(std::get<2>(args)), &available),
              K1394_INVALID_ARGUMENT);
  }
}

// Checks how the caller's 64-bit channel mask maps onto the manager's two channel registers, and
// that claiming a taken channel or freeing free channels sends no lock.
TEST_F(IsochronousTest, ClaimingChannelsInTheCallersLayout) {
  uint64_t available = 0;
  // Bit 0 of the caller's mask clears the lowest bit of the Hi register and bit 33 clears bit 1 of
  // the Lo register, so the caller's low word pairs with Hi and its high word with Lo; the
  // returned value uses the same layout, 0xFFFFFFFD high and 0xFFFFFFFE low.
  ASSERT_EQ(K1394ChannelAvailableIRM(adapter, 1, Manager(), 1ull << 33 | 1ull, &available), K1394_SUCCESS);
  EXPECT_EQ(ManagerRegister(fw::kChannelsAvailableHiAddress), 0xFFFFFFFEu);
  EXPECT_EQ(ManagerRegister(fw::kChannelsAvailableLoAddress), 0xFFFFFFFDu);
  EXPECT_EQ(available, 0xFFFFFFFDFFFFFFFEull);
  driver->ClearRequests();
  // Channel 0 is already claimed, so the claim fails before any lock is sent and still reports the
  // current registers.
  EXPECT_EQ(K1394ChannelAvailableIRM(adapter, 1, Manager(), 1ull, &available), K1394_CHANNEL_TAKEN);
  EXPECT_EQ(available, 0xFFFFFFFDFFFFFFFEull);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kLock), 0u);
  // Kind 3 with a zero mask leaves every channel free, as the all-ones result shows.
  ASSERT_EQ(K1394ChannelAvailableIRM(adapter, 3, Manager(), 0, &available), K1394_SUCCESS);
  EXPECT_EQ(available, ~0ull);
  driver->ClearRequests();
  ASSERT_EQ(K1394ChannelAvailableIRM(adapter, 3, Manager(), 0, &available), K1394_SUCCESS);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kLock), 0u) << "all free already";
  EXPECT_EQ(available, ~0ull);
  // Kind 1 with an empty mask is refused.
  EXPECT_EQ(K1394ChannelAvailableIRM(adapter, 1, Manager(), 0, &available), K1394_INVALID_ARGUMENT);
}

// A fault on the lock request with busResetFirst set makes the claim end with K1394_BUS_RESET.
TEST_F(IsochronousTest, ABusResetBetweenTheReadsGives13) {
  fw::Fault reset;
  reset.code = fw::ioctl::kLock;
  reset.busResetFirst = true;
  driver->AddFault(reset);
  uint32_t available = 0;
  EXPECT_EQ(K1394BandwidthAvailableIRM(adapter, 1, Manager(), 1000, 2, &available), K1394_BUS_RESET);
}

TEST_F(IsochronousTest, AllocationArgumentsAndDriverReplies) {
  K1394ResourceHandle resource = nullptr;
  struct Case {
    uint32_t kind, header, payload, packets;
    uint8_t channel, speed;
    K1394Result result;
  };
  // Each case changes one argument of a valid allocation: kind 4, kind 18 with no header quadlets,
  // kind 1 with no payload, zero packets, channel 64 and speed 6 are refused, while kind 2 with no
  // payload succeeds.
  for (const Case& c : {Case{4, 1, 1, 1, 0, 0, K1394_INVALID_ARGUMENT}, Case{18, 0, 1, 1, 0, 0, K1394_INVALID_ARGUMENT},
                        Case{1, 0, 0, 1, 0, 0, K1394_INVALID_ARGUMENT}, Case{1, 1, 1, 0, 0, 0, K1394_INVALID_ARGUMENT},
                        Case{1, 1, 1, 1, 64, 0, K1394_INVALID_ARGUMENT}, Case{1, 1, 1, 1, 0, 6, K1394_INVALID_ARGUMENT},
                        Case{2, 1, 0, 1, 0, 0, K1394_SUCCESS}}) {
    EXPECT_EQ(K1394AllocateResource(adapter, c.kind, c.channel, c.speed, c.header, c.payload, c.packets, Notification(),
                                    &resource),
              c.result)
        << c.kind;
  }
  // A zero notification value is refused too.
  EXPECT_EQ(K1394AllocateResource(adapter, 1, 0, 0, 1, 1, 1, 0, &resource), K1394_INVALID_ARGUMENT);
  // Each reply status is injected once on the allocate request and mapped to its own result; the
  // unlisted reply 3 becomes K1394_FAILURE.
  const std::pair<uint8_t, K1394Result> replies[] = {{fw::kReplyNoBandwidth, K1394_NO_BANDWIDTH},
                                                     {fw::kReplyChannelTaken, K1394_CHANNEL_TAKEN},
                                                     {fw::kReplyNoResource, K1394_NO_RESOURCE},
                                                     {3, K1394_FAILURE}};
  for (const auto& [reply, result] : replies) {
    fw::Fault fault;
    fault.code = fw::ioctl::kAllocateResource;
    fault.replyStatus = reply;
    driver->AddFault(fault);
    EXPECT_EQ(K1394AllocateResource(adapter, 1, 0, 0, 1, 1, 1, Notification(), &resource), result);
  }
  // A call error from the driver, as opposed to a reply status, maps kNoSystemResources to
  // K1394_NO_MEMORY.
  fw::Fault noResources;
  noResources.code = fw::ioctl::kAllocateResource;
  noResources.callError = fw::kNoSystemResources;
  driver->AddFault(noResources);
  EXPECT_EQ(K1394AllocateResource(adapter, 1, 0, 0, 1, 1, 1, Notification(), &resource), K1394_NO_MEMORY);
  EXPECT_EQ(driver->Resources(0), 1u) << "only the kind 2 resource was made";
}

// Kind 1 on channel 5 with 1 header quadlet, 2 payload quadlets and 8 packets per buffer; three
// buffers are filled by the simulated talker and must come back in the order they were queued.
TEST_F(IsochronousTest, BuffersComeBackFilledInQueueOrder) {
  K1394ResourceHandle resource = Allocate(1, 5, 1, 2, 8);
  // A non-null sentinel shows that an empty queue still writes null to the out pointer.
  K1394QueueBuffer* empty = reinterpret_cast<K1394QueueBuffer*>(1);
  EXPECT_EQ(K1394GetCompleteQueue(resource, &empty), K1394_QUEUE_EMPTY);
  EXPECT_EQ(empty, nullptr);
  uint32_t payloadBytes = 0;
  // The talker fills each buffer's payload with its sequence number plus one, so buffer i ends up
  // holding i + 1.
  driver->SetTalker(0, 5, [&](uint8_t* payload, uint32_t bytes, uint64_t sequence) {
    payloadBytes = bytes;
    std::memset(payload, static_cast<int>(sequence + 1), bytes);
  });
  constexpr int kBuffers = 3;
  // The 32 header bytes are 1 quadlet × 4 × 8 packets; the 96 payload bytes include kind 1's extra
  // quadlet per slot.
  std::vector<std::vector<uint8_t>> headers(kBuffers, std::vector<uint8_t>(32)),
      payloads(kBuffers, std::vector<uint8_t>(96));
  K1394QueueBuffer buffers[kBuffers] = {};
  K1394QueueBuffer* list[kBuffers];
  for (int i = 0; i < kBuffers; ++i) {
    buffers[i].header = headers[i].data();
    buffers[i].payload = payloads[i].data();
    list[i] = &buffers[i];
  }
  ASSERT_EQ(K1394SetWaitQueue(resource, list, kBuffers), K1394_SUCCESS);
  // Queued buffers are marked K1394_BUFFER_QUEUED as soon as the queue call returns.
  EXPECT_EQ(buffers[0].status, K1394_BUFFER_QUEUED);
  EXPECT_EQ(driver->PumpIsochronous(0, 5, 3), 3u);
  EXPECT_EQ(payloadBytes, 96u) << "(2 + 1) quadlets x 4 x 8 packets";
  ASSERT_TRUE(notification.Wait(5000)) << "set when the first buffer finishes";
  for (int i = 0; i < kBuffers; ++i) {
    K1394QueueBuffer* done = nullptr;
    // Completions are handed over from another thread, so each buffer is polled for up to about
    // five seconds.
    for (int tries = 0; tries < 5000 && K1394GetCompleteQueue(resource, &done) == K1394_QUEUE_EMPTY; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(done, &buffers[i]);
    EXPECT_EQ(done->status, K1394_SUCCESS);
    EXPECT_EQ(payloads[i][95], i + 1);
    // The length field is 8, the two payload quadlets, not the 12-byte slot; with no sender
    // header, tag and sy are zero.
    EXPECT_EQ(BigEndian(headers[i].data()), (8u << 16) | (5u << 8) | 0xA0);
  }
  EXPECT_EQ(K1394FreeResource(resource), K1394_SUCCESS);
  // A second free of the same handle is refused, and the driver holds no resources afterwards.
  EXPECT_EQ(K1394FreeResource(resource), K1394_INVALID_RESOURCE);
  EXPECT_EQ(driver->Resources(0), 0u);
}

// A receive buffer is lent to the driver, so a frame needs no copy; what the caller sees is what
// the copy would give: the payload once finished (nothing after it), no header for kind 2, the
// caller's own bytes after a failed buffer, and the frame in a payload moved while queued.
TEST_F(IsochronousTest, AReceiveBufferIsFilledInPlace) {
  // For each of kinds 1, 2 and 3 the same steps run on a 4-packet buffer: a good frame, an
  // overrun, a payload pointer moved after queueing, and a free with a buffer still queued.
  constexpr uint8_t kChannel = 6;
  constexpr size_t kCanary = 8;
  for (const uint32_t kind : {1u, 2u, 3u}) {
    SCOPED_TRACE(kind);
    K1394ResourceHandle resource = Allocate(kind, kChannel, 1, 2, 4);
    // Kind 1 has one extra quadlet per slot: 3 × 4 × 4 = 48 bytes, against 2 × 4 × 4 = 32 for
    // kinds 2 and 3.
    const size_t payloadBytes = (2 + (kind == 1 ? 1 : 0)) * 4 * 4;
    const uint8_t* written = nullptr;
    driver->SetTalker(0, kChannel, [&](uint8_t* payload, uint32_t bytes, uint64_t) {
      written = payload;
      std::memset(payload, 0x5A, bytes);
    });
    // The header vector holds one quadlet per packet, and the payload has eight canary bytes past
    // the frame to catch any write beyond it.
    std::vector<uint8_t> header(16, 0xEE), payload(payloadBytes + kCanary, 0xEE), moved(payloadBytes, 0xEE);
    K1394QueueBuffer buffer{};
    buffer.header = header.data();
    buffer.payload = payload.data();
    K1394QueueBuffer* list[] = {&buffer};
    auto finish = [&](uint32_t status) {
      // Pumps one entry on the channel with the given entry status, then polls until the single
      // buffer comes back.
      EXPECT_EQ(driver->PumpIsochronous(0, kChannel, 1, status, true), 1u);
      K1394QueueBuffer* done = nullptr;
      K1394Result result = K1394_QUEUE_EMPTY;
      for (int tries = 0; tries < 5000 && (result = K1394GetCompleteQueue(resource, &done)) == K1394_QUEUE_EMPTY;
           ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_EQ(result, K1394_SUCCESS);
      EXPECT_EQ(done, &buffer);
    };

    ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
    finish(fw::kEntryOk);
    // The talker records where it wrote, which shows the frame went into the caller's payload.
    EXPECT_EQ(written, payload.data()) << "the driver wrote into the caller's buffer";
    EXPECT_EQ(buffer.status, K1394_SUCCESS);
    EXPECT_EQ(std::count(payload.begin(), payload.end(), 0x5A), static_cast<std::ptrdiff_t>(payloadBytes));
    // The canary bytes past the frame stay untouched.
    EXPECT_EQ(std::count(payload.begin() + payloadBytes, payload.end(), 0xEE), static_cast<std::ptrdiff_t>(kCanary));
    EXPECT_EQ(header[0] == 0xEE, kind == 2) << "kind 2 never gets header data back";

    // Refilling with 0x11 before the overrun lets the check below see that the failed buffer keeps
    // the caller's bytes.
    std::fill(payload.begin(), payload.end(), 0x11);
    ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
    finish(fw::kEntryOverrun);
    EXPECT_EQ(buffer.status, K1394_BUFFER_OVERRUN);
    EXPECT_EQ(std::count(payload.begin(), payload.end(), 0x11), static_cast<std::ptrdiff_t>(payload.size()));

    ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
    // The payload pointer changes after queueing, and the frame must land in the new memory.
    buffer.payload = moved.data();
    finish(fw::kEntryOk);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), 0x5A), static_cast<std::ptrdiff_t>(payloadBytes));

    // Freed with a lent buffer still queued: the caller's memory stays the caller's.
    buffer.payload = payload.data();
    ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
    EXPECT_EQ(K1394FreeResource(resource), K1394_SUCCESS);
    // The talker is cleared so the next kind starts without one on this channel.
    driver->SetTalker(0, kChannel, nullptr);
  }
}

// Kind 3 with no header and one 16-byte packet; each entry status is pumped through one buffer and
// must map to its K1394 result.
TEST_F(IsochronousTest, EntryStatusesAreMapped) {
  K1394ResourceHandle resource = Allocate(3, 7, 0, 4, 1);
  const std::pair<uint32_t, uint32_t> statuses[] = {{0, K1394_SUCCESS},
                                                    {1, K1394_BUS_RESET},
                                                    {11, K1394_TIMEOUT},
                                                    {12, K1394_BUFFER_ABORTED},
                                                    {13, K1394_BUFFER_OVERRUN},
                                                    {14, K1394_BUFFER_UNDERRUN},
                                                    {15, K1394_BUFFER_HEADER_ERROR},
                                                    {16, K1394_BUFFER_DATA_ERROR},
                                                    {99, K1394_FAILURE}};
  for (const auto& [entry, mapped] : statuses) {
    std::vector<uint8_t> payload(16, 0xEE);
    K1394QueueBuffer buffer{};
    buffer.payload = payload.data();
    K1394QueueBuffer* list[] = {&buffer};
    ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
    ASSERT_EQ(driver->PumpIsochronous(0, 7, 1, entry, false), 1u);
    K1394QueueBuffer* done = nullptr;
    while (K1394GetCompleteQueue(resource, &done) == K1394_QUEUE_EMPTY) std::this_thread::yield();
    EXPECT_EQ(done->status, mapped) << entry;
  }
}

// Abort puts both queued buffers on the complete queue before it returns, so no polling is needed;
// they come back in queue order, each marked aborted.
TEST_F(IsochronousTest, AbortGivesEveryBufferBackAsAborted) {
  K1394ResourceHandle resource = Allocate(1, 9, 1, 1, 1);
  std::vector<uint8_t> header(4), payload(8);
  K1394QueueBuffer buffers[2] = {{0, 0, 0, 0, 0, header.data(), payload.data()},
                                 {0, 0, 0, 0, 0, header.data(), payload.data()}};
  K1394QueueBuffer* list[] = {&buffers[0], &buffers[1]};
  ASSERT_EQ(K1394SetWaitQueue(resource, list, 2), K1394_SUCCESS);
  ASSERT_EQ(K1394AbortWaitQueue(resource), K1394_SUCCESS);
  for (auto& expected : buffers) {
    K1394QueueBuffer* done = nullptr;
    ASSERT_EQ(K1394GetCompleteQueue(resource, &done), K1394_SUCCESS);
    EXPECT_EQ(done, &expected);
    EXPECT_EQ(done->status, K1394_BUFFER_ABORTED);
  }
}

// The driver is made to ignore the cancel request, so the abort can only end by its time bound on
// the platform clock.
TEST_F(IsochronousTest, ACancelThatReturnsNothingEndsAfterTheTwoSecondBound) {
  K1394ResourceHandle resource = Allocate(1, 9, 1, 1, 1);
  std::vector<uint8_t> header(4), payload(8);
  K1394QueueBuffer buffer{0, 0, 0, 0, 0, header.data(), payload.data()};
  K1394QueueBuffer* list[] = {&buffer};
  ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
  fw::Fault ignore;
  ignore.code = fw::ioctl::kCancelBuffers;
  ignore.ignoreCancel = true;
  driver->AddFault(ignore);
  // Time on this manual clock moves only when the test advances it.
  platform::ManualClock clock;
  std::atomic<bool> finished{false};
  K1394Result result = 0;
  // The abort runs on its own thread because it blocks until its bound passes.
  std::thread aborter([&] {
    result = K1394AbortWaitQueue(resource);
    finished = true;
  });
  uint64_t advanced = 0;
  while (!finished) {
    // Each step moves the clock 20 ms and sleeps 1 ms of real time so the aborter can see the
    // change.
    clock.Advance(20);
    advanced += 20;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Ends the test if the abort never returns, after 600 s of clock time.
    ASSERT_LT(advanced, 600000u);
  }
  aborter.join();
  EXPECT_EQ(result, K1394_SUCCESS);
  // The abort must not return before 2000 ms of clock time; it still reports success and hands the
  // buffer back as aborted.
  EXPECT_GE(advanced, 2000u) << "100 steps of 20 ms without progress";
  K1394QueueBuffer* done = nullptr;
  ASSERT_EQ(K1394GetCompleteQueue(resource, &done), K1394_SUCCESS);
  EXPECT_EQ(done->status, K1394_BUFFER_ABORTED);
}

// Kind 3 on channel 2 with a 40 ms pacing period; the driver is expected to take the queued entry
// only as the manual clock moves.
TEST_F(IsochronousTest, ATalkingNodeIsPacedByThePlatformClock) {
  K1394ResourceHandle resource = Allocate(3, 2, 0, 4, 1);
  driver->SetTalker(0, 2, [](uint8_t* payload, uint32_t bytes, uint64_t) { std::memset(payload, 0x5A, bytes); });
  std::vector<uint8_t> payload(16);
  K1394QueueBuffer buffer{};
  buffer.payload = payload.data();
  K1394QueueBuffer* list[] = {&buffer};
  ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
  platform::ManualClock clock;
  driver->StartPacing(40);
  K1394QueueBuffer* done = nullptr;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(driver->QueuedEntries(0, 2), 1u) << "nothing before the clock moves";
  // Once the clock has moved, the pacing thread may take the entry at any moment.
  for (int step = 0; step < 2000 && K1394GetCompleteQueue(resource, &done) == K1394_QUEUE_EMPTY; ++step) {
    // Each step advances the clock by one pacing period and gives the pacing thread 2 ms of real
    // time; the loop stops once the entry is gone or the buffer is back.
    clock.Advance(40);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (driver->QueuedEntries(0, 2) == 0) break;
  }
  while (K1394GetCompleteQueue(resource, &done) == K1394_QUEUE_EMPTY) std::this_thread::yield();
  EXPECT_EQ(done, &buffer);
  EXPECT_EQ(payload[15], 0x5A);
  // Pacing is set back to 0 before the test ends.
  driver->StartPacing(0);
}

// Every bad argument is caught before any driver request, so the recorded request list stays
// empty.
TEST_F(IsochronousTest, BadResourceArgumentsSendNothing) {
  K1394ResourceHandle resource = Allocate(1, 3, 1, 1, 1);
  driver->ClearRequests();
  // A list whose only entry is null is refused, like a null list or a zero count.
  K1394QueueBuffer* list[] = {nullptr};
  K1394QueueBuffer* done = nullptr;
  EXPECT_EQ(K1394SetWaitQueue(nullptr, list, 1), K1394_INVALID_RESOURCE);
  EXPECT_EQ(K1394SetWaitQueue(resource, nullptr, 1), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394SetWaitQueue(resource, list, 0), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394GetCompleteQueue(resource, nullptr), K1394_INVALID_ARGUMENT);
  // A handle the library never issued, here the address of a local, is refused.
  EXPECT_EQ(K1394GetCompleteQueue(reinterpret_cast<K1394ResourceHandle>(&done), &done), K1394_INVALID_RESOURCE);
  EXPECT_EQ(K1394AbortWaitQueue(nullptr), K1394_INVALID_RESOURCE);
  EXPECT_EQ(K1394FreeResource(reinterpret_cast<K1394ResourceHandle>(&done)), K1394_INVALID_RESOURCE);
  uint64_t channels = 0;
  // A null out pointer and a null adapter are refused with different results: invalid argument
  // against invalid handle.
  EXPECT_EQ(K1394ChannelAvailableIRM(adapter, 1, Manager(), 1, nullptr), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394ChannelAvailableIRM(nullptr, 1, Manager(), 1, &channels), K1394_INVALID_HANDLE);
  EXPECT_TRUE(driver->Requests().empty());
  ASSERT_EQ(K1394CloseAdapter(adapter), K1394_SUCCESS);
  EXPECT_EQ(K1394AbortWaitQueue(resource), K1394_INVALID_RESOURCE) << "freed with its adapter";
}

// --- The send path: transmit resources on the simulated bus ---

// Each sent buffer's packets reach the receive queue on their channel in order, with their header
// quadlets and length; what is sent is what the caller had queued (the library's copy).
TEST_F(IsochronousTest, SentPacketsReachTheReceiveQueueOnTheirChannel) {
  constexpr uint8_t kChannel = 11;
  constexpr uint32_t kPayloadQuadlets = 3, kPackets = 4, kBuffers = 2;
  // Each row pairs a send kind with a receive kind on channel 11; send kind 17 and receive kind 1
  // add one quadlet to each slot.
  struct Row {
    const char* name;
    uint32_t sendKind, sendHeaderQuadlets, receiveKind, receiveHeaderQuadlets;
  };
  const Row rows[] = {
      {"18 to 3", 18, 2, 3, 2},  // header-carrying packets, headers received whole
      {"17 to 1", 17, 1, 1, 1},  // one more quadlet a slot on both sides
      {"16 to 2", 16, 0, 2, 1},  // no sender header; kind 2 gets no header back
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint32_t sendExtra = row.sendKind == 17 ? 1 : 0, receiveExtra = row.receiveKind == 1 ? 1 : 0;
    K1394ResourceHandle sender = Allocate(row.sendKind, kChannel, row.sendHeaderQuadlets, kPayloadQuadlets, kPackets);
    K1394ResourceHandle receiver =
        Allocate(row.receiveKind, kChannel, row.receiveHeaderQuadlets, kPayloadQuadlets, kPackets);
    // A third resource, on channel 12, shows that packets stay on their own channel.
    K1394ResourceHandle elsewhere = Allocate(3, kChannel + 1, 1, kPayloadQuadlets, kPackets);
    std::vector<PacketBuffer> sent, received;
    for (uint32_t b = 0; b < kBuffers; ++b) {
      sent.emplace_back(row.sendHeaderQuadlets, kPayloadQuadlets, sendExtra, kPackets);
      received.emplace_back(row.receiveHeaderQuadlets, kPayloadQuadlets, receiveExtra, kPackets);
      for (uint32_t p = 0; p < kPackets; ++p) {
        if (row.sendHeaderQuadlets > 0) sent[b].SetHeaderQuadlet(p, 0, 0x12344F05u + p);  // tag 1, sy 5 + p
        if (row.sendHeaderQuadlets > 1) sent[b].SetHeaderQuadlet(p, 1, 0xA0B0C0D0u + 16 * b + p);
        // Payload byte i of packet p in buffer b is 64b + 16p + i, so a packet delivered to the
        // wrong place or order shows.
        for (uint32_t i = 0; i < kPayloadQuadlets * 4; ++i)
          sent[b].Slot(p)[i] = static_cast<uint8_t>(64 * b + 16 * p + i);
      }
    }
    PacketBuffer other(1, kPayloadQuadlets, 0, kPackets);
    // The lists are built only after every emplace_back, once the vectors have stopped growing and
    // the queued members' addresses are final.
    std::vector<K1394QueueBuffer*> sendList, receiveList;
    for (uint32_t b = 0; b < kBuffers; ++b) {
      sendList.push_back(&sent[b].queued);
      receiveList.push_back(&received[b].queued);
    }
    K1394QueueBuffer* otherList[] = {&other.queued};
    // The receivers are queued before the sender, so their buffers are waiting when the first
    // packet goes out.
    ASSERT_EQ(K1394SetWaitQueue(receiver, receiveList.data(), kBuffers), K1394_SUCCESS);
    ASSERT_EQ(K1394SetWaitQueue(elsewhere, otherList, 1), K1394_SUCCESS);
    ASSERT_EQ(K1394SetWaitQueue(sender, sendList.data(), kBuffers), K1394_SUCCESS);
    EXPECT_EQ(sent[0].queued.status, K1394_BUFFER_QUEUED);
    // The copy keeps what was queued; overwriting the sent payloads with 0x77 afterwards shows
    // that what arrives was taken at queue time.
    const std::vector<PacketBuffer> asQueued = sent;
    for (PacketBuffer& buffer : sent) std::fill(buffer.payload.begin(), buffer.payload.end(), 0x77);

    EXPECT_EQ(driver->PumpIsochronous(0, kChannel, kBuffers), 2 * kBuffers) << "two sent, two received";
    ASSERT_TRUE(notification.Wait(5000));
    for (uint32_t b = 0; b < kBuffers; ++b) {
      K1394QueueBuffer* done = nullptr;
      ASSERT_EQ(TakeDone(sender, &done), K1394_SUCCESS);
      EXPECT_EQ(done, &sent[b].queued) << "sent in queue order";
      EXPECT_EQ(done->status, K1394_SUCCESS);
      ASSERT_EQ(TakeDone(receiver, &done), K1394_SUCCESS);
      EXPECT_EQ(done, &received[b].queued);
      EXPECT_EQ(done->status, K1394_SUCCESS);
      for (uint32_t p = 0; p < kPackets; ++p) {
        SCOPED_TRACE(testing::Message() << "buffer " << b << " packet " << p);
        // Received bytes must match what was queued, not the 0x77 written later.
        EXPECT_EQ(std::memcmp(received[b].Slot(p), asQueued[b].payload.data() + size_t{p} * asQueued[b].slotBytes,
                              kPayloadQuadlets * 4),
                  0);
        if (receiveExtra != 0) {
          // The receiver's extra quadlet in each slot comes back as zero.
          EXPECT_EQ(BigEndian(received[b].Slot(p) + kPayloadQuadlets * 4), 0u);
        }
        if (row.receiveKind == 2) {
          EXPECT_EQ(received[b].header[0], 0xEE) << "kind 2 never gets header data back";
          continue;
        }
        // Without a sender header, tag and sy are zero; for row "18 to 3", buffer 0, packet 0, the
        // expected quadlet is PacketHeader(12, 11, 0x12344F05) = 0x000C4BA5.
        const uint32_t first = row.sendHeaderQuadlets > 0 ? asQueued[b].HeaderQuadlet(p, 0) : 0;
        EXPECT_EQ(received[b].HeaderQuadlet(p, 0), PacketHeader(kPayloadQuadlets * 4, kChannel, first));
        // A second header quadlet is passed through unchanged.
        if (row.receiveHeaderQuadlets > 1) {
          EXPECT_EQ(received[b].HeaderQuadlet(p, 1), asQueued[b].HeaderQuadlet(p, 1));
        }
      }
    }
    EXPECT_EQ(driver->QueuedEntries(0, kChannel + 1), 1u) << "another channel hears nothing";
    for (K1394ResourceHandle resource : {sender, receiver, elsewhere})
      EXPECT_EQ(K1394FreeResource(resource), K1394_SUCCESS);
  }
}

// A receive buffer of more packets takes them from several sent buffers; a packet longer than
// its slot is cut, and its header still gives its length.
TEST_F(IsochronousTest, AReceiveBufferTakesPacketsFromSeveralSentBuffers) {
  constexpr uint8_t kChannel = 20;
  // The sender has two 16-byte packets per buffer while the receiver has four 12-byte slots, so
  // each received packet is cut by four bytes and one receive buffer needs both sent buffers.
  K1394ResourceHandle sender = Allocate(18, kChannel, 1, 4, 2);
  K1394ResourceHandle receiver = Allocate(3, kChannel, 1, 3, 4);
  PacketBuffer first(1, 4, 0, 2), second(1, 4, 0, 2), received(1, 3, 0, 4);
  for (PacketBuffer* buffer : {&first, &second}) {
    for (uint32_t p = 0; p < 2; ++p) {
      buffer->SetHeaderQuadlet(p, 0, 0);
      for (uint32_t i = 0; i < 16; ++i)
        buffer->Slot(p)[i] = static_cast<uint8_t>((buffer == &first ? 0 : 32) + 16 * p + i);
    }
  }
  K1394QueueBuffer* receiveList[] = {&received.queued};
  K1394QueueBuffer* sendList[] = {&first.queued, &second.queued};
  ASSERT_EQ(K1394SetWaitQueue(receiver, receiveList, 1), K1394_SUCCESS);
  ASSERT_EQ(K1394SetWaitQueue(sender, sendList, 2), K1394_SUCCESS);
  // The first pump sends only the first buffer; the receive buffer then holds two of its four
  // packets and is not finished, so only the send completes.
  EXPECT_EQ(driver->PumpIsochronous(0, kChannel, 1), 1u) << "half the receive buffer's packets";
  // Still queued: the half-filled receive buffer and the second sent buffer.
  EXPECT_EQ(driver->QueuedEntries(0, kChannel), 2u);
  // The second pump finishes the second send and the receive buffer.
  EXPECT_EQ(driver->PumpIsochronous(0, kChannel, 1), 2u);
  K1394QueueBuffer* done = nullptr;
  ASSERT_EQ(TakeDone(receiver, &done), K1394_SUCCESS);
  for (uint32_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    // The length field still says 16 though only 12 bytes were kept; the zero sender quadlet gives
    // zero tag and sy.
    EXPECT_EQ(received.HeaderQuadlet(p, 0), PacketHeader(16, kChannel, 0));
    // Packets 2 and 3 come from the second buffer, whose bytes are 32 + 16p' + i for p' = p − 2,
    // which is 16p + i as well.
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(received.Slot(p)[i], 16 * p + i);
  }
  for (K1394ResourceHandle resource : {sender, receiver}) EXPECT_EQ(K1394FreeResource(resource), K1394_SUCCESS);
}

// A buffer the driver fails goes back with its status and sends nothing; one sent while no
// receive buffer is queued is lost to that receiver.
TEST_F(IsochronousTest, AFailedOrUnheardSendDeliversNothing) {
  constexpr uint8_t kChannel = 21;
  // A kind 16 sender and a kind 3 receiver, one 4-byte packet each and no header.
  K1394ResourceHandle sender = Allocate(16, kChannel, 0, 1, 1);
  K1394ResourceHandle receiver = Allocate(3, kChannel, 0, 1, 1);
  PacketBuffer failed(0, 1, 0, 1), unheard(0, 1, 0, 1), heard(0, 1, 0, 1), received(0, 1, 0, 1);
  // Each send buffer's payload holds its own byte value, 1, 2 or 3, so the received bytes show
  // which one arrived; the queued payload pointers are set again after assign.
  failed.payload.assign(4, 1), unheard.payload.assign(4, 2), heard.payload.assign(4, 3);
  for (PacketBuffer* buffer : {&failed, &unheard, &heard}) buffer->queued.payload = buffer->payload.data();
  K1394QueueBuffer* one[] = {&failed.queued};
  ASSERT_EQ(K1394SetWaitQueue(sender, one, 1), K1394_SUCCESS);
  K1394QueueBuffer* receiveList[] = {&received.queued};
  ASSERT_EQ(K1394SetWaitQueue(receiver, receiveList, 1), K1394_SUCCESS);
  // The entry finishes with an underrun status: only the sender completes, and nothing reaches the
  // receive buffer.
  EXPECT_EQ(driver->PumpIsochronous(0, kChannel, 1, fw::kEntryUnderrun), 1u);
  K1394QueueBuffer* done = nullptr;
  ASSERT_EQ(TakeDone(sender, &done), K1394_SUCCESS);
  EXPECT_EQ(done->status, K1394_BUFFER_UNDERRUN);
  EXPECT_EQ(driver->QueuedEntries(0, kChannel), 1u) << "the receive buffer still waits";
  // Taken back and freed meanwhile: the next packets find no buffer.
  ASSERT_EQ(K1394AbortWaitQueue(receiver), K1394_SUCCESS);
  ASSERT_EQ(K1394GetCompleteQueue(receiver, &done), K1394_SUCCESS);
  EXPECT_EQ(done->status, K1394_BUFFER_ABORTED);
  one[0] = &unheard.queued;
  ASSERT_EQ(K1394SetWaitQueue(sender, one, 1), K1394_SUCCESS);
  // With no receive buffer queued, the send still completes as one entry and its data reaches no
  // one.
  EXPECT_EQ(driver->PumpIsochronous(0, kChannel, 1), 1u);
  ASSERT_EQ(TakeDone(sender, &done), K1394_SUCCESS);
  EXPECT_EQ(done->status, K1394_SUCCESS);
  // Resetting to 0xEE makes the final comparison show heard's bytes and never unheard's.
  std::fill(received.payload.begin(), received.payload.end(), 0xEE);
  ASSERT_EQ(K1394SetWaitQueue(receiver, receiveList, 1), K1394_SUCCESS);
  one[0] = &heard.queued;
  ASSERT_EQ(K1394SetWaitQueue(sender, one, 1), K1394_SUCCESS);
  // Now both the send and the receive finish, and the receiver holds heard's 3s.
  EXPECT_EQ(driver->PumpIsochronous(0, kChannel, 1), 2u);
  ASSERT_EQ(TakeDone(receiver, &done), K1394_SUCCESS);
  EXPECT_EQ(received.payload, heard.payload);
  for (K1394ResourceHandle resource : {sender, receiver}) EXPECT_EQ(K1394FreeResource(resource), K1394_SUCCESS);
}

// A full transmit queue refuses a queue call whole: the refused buffers stay marked queued, the
// queued ones are sent in order, and once there is room the refused ones are taken.
TEST_F(IsochronousTest, AFullTransmitQueueRefusesWhatDoesNotFit) {
  constexpr uint8_t kChannel = 22;
  constexpr uint32_t kCapacity = fw::kTransmitQueueCapacity;
  K1394ResourceHandle sender = Allocate(16, kChannel, 0, 1, 1);
  std::vector<PacketBuffer> buffers;
  // One buffer more than the driver's transmit queue holds, each with one 4-byte packet.
  for (uint32_t b = 0; b < kCapacity + 1; ++b) buffers.emplace_back(0, 1, 0, 1);
  std::vector<K1394QueueBuffer*> list;
  for (PacketBuffer& buffer : buffers) list.push_back(&buffer.queued);
  ASSERT_EQ(K1394SetWaitQueue(sender, list.data(), kCapacity - 1), K1394_SUCCESS);
  // Only one of the two would fit, so the whole call is refused and neither buffer enters the
  // driver.
  EXPECT_EQ(K1394SetWaitQueue(sender, list.data() + kCapacity - 1, 2), K1394_FAILURE);
  EXPECT_EQ(buffers[kCapacity].queued.status, K1394_BUFFER_QUEUED) << "left as it was set";
  EXPECT_EQ(driver->QueuedEntries(0, kChannel), kCapacity - 1) << "none of the refused call's buffers";
  ASSERT_EQ(K1394SetWaitQueue(sender, list.data() + kCapacity - 1, 1), K1394_SUCCESS);
  // The queue is now full, so even a single buffer is refused.
  EXPECT_EQ(K1394SetWaitQueue(sender, list.data() + kCapacity, 1), K1394_FAILURE);
  // Sending one entry frees one place for the refused buffer.
  EXPECT_EQ(driver->PumpIsochronous(0, kChannel, 1), 1u);
  ASSERT_EQ(K1394SetWaitQueue(sender, list.data() + kCapacity, 1), K1394_SUCCESS);
  // The remaining kCapacity buffers all go out, and every buffer comes back in list order with
  // success.
  EXPECT_EQ(driver->PumpIsochronous(0, kChannel, kCapacity), kCapacity);
  for (uint32_t b = 0; b < kCapacity + 1; ++b) {
    K1394QueueBuffer* done = nullptr;
    ASSERT_EQ(TakeDone(sender, &done), K1394_SUCCESS);
    EXPECT_EQ(done, list[b]);
    EXPECT_EQ(done->status, K1394_SUCCESS);
  }
  EXPECT_EQ(K1394FreeResource(sender), K1394_SUCCESS);
}

// A freed transmit resource: its queued buffers were taken back, its handle is refused, and the
// driver sends nothing more from it.
TEST_F(IsochronousTest, AFreedTransmitQueueIsRefusedAndSendsNothing) {
  constexpr uint8_t kChannel = 23;
  // A kind 17 sender and a kind 1 receiver, each with two 8-byte payloads plus one extra quadlet
  // per slot.
  K1394ResourceHandle sender = Allocate(17, kChannel, 0, 2, 2);
  K1394ResourceHandle receiver = Allocate(1, kChannel, 0, 2, 2);
  PacketBuffer first(0, 2, 1, 2), second(0, 2, 1, 2), received(0, 2, 1, 2);
  K1394QueueBuffer* sendList[] = {&first.queued, &second.queued};
  K1394QueueBuffer* receiveList[] = {&received.queued};
  ASSERT_EQ(K1394SetWaitQueue(sender, sendList, 2), K1394_SUCCESS);
  ASSERT_EQ(K1394SetWaitQueue(receiver, receiveList, 1), K1394_SUCCESS);
  // Aborting before any pump returns both sent buffers as aborted, in queue order.
  ASSERT_EQ(K1394AbortWaitQueue(sender), K1394_SUCCESS);
  for (K1394QueueBuffer* expected : sendList) {
    K1394QueueBuffer* done = nullptr;
    ASSERT_EQ(K1394GetCompleteQueue(sender, &done), K1394_SUCCESS);
    EXPECT_EQ(done, expected);
    EXPECT_EQ(done->status, K1394_BUFFER_ABORTED);
  }
  // Requeued and then freed, the sender's buffers go with the resource; only the receiver is left
  // in the driver.
  ASSERT_EQ(K1394SetWaitQueue(sender, sendList, 2), K1394_SUCCESS);
  ASSERT_EQ(K1394FreeResource(sender), K1394_SUCCESS);
  EXPECT_EQ(driver->Resources(0), 1u);
  K1394QueueBuffer* done = nullptr;
  EXPECT_EQ(K1394SetWaitQueue(sender, sendList, 1), K1394_INVALID_RESOURCE);
  EXPECT_EQ(K1394GetCompleteQueue(sender, &done), K1394_INVALID_RESOURCE);
  EXPECT_EQ(K1394FreeResource(sender), K1394_INVALID_RESOURCE);
  // The channel is no longer sent on: the receive buffer finishes as on a silent channel.
  EXPECT_EQ(driver->PumpIsochronous(0, kChannel, 2), 1u);
  ASSERT_EQ(TakeDone(receiver, &done), K1394_SUCCESS);
  // Nothing was sent on the channel, so the receive buffer's payload is still all 0xEE.
  EXPECT_EQ(std::count(received.payload.begin(), received.payload.end(), 0xEE),
            static_cast<std::ptrdiff_t>(received.payload.size()));
  EXPECT_EQ(K1394FreeResource(receiver), K1394_SUCCESS);
}

}  // namespace
}  // namespace zq::ieee1394::test
