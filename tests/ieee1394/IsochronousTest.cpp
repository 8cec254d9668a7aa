// The resource manager's registers, isochronous resources and wait queues.
#include <algorithm>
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
  uint8_t Manager() const { return static_cast<uint8_t>(driver->ManagerNodeId(0) & 0x3F); }
  uint32_t ManagerRegister(uint64_t address) const {
    return BigEndian(driver->ReadMemory(0, Manager(), address, 4).data());
  }
  uint64_t Notification() { return reinterpret_cast<uintptr_t>(&notification); }

  K1394ResourceHandle Allocate(uint32_t kind, uint8_t channel, uint32_t header, uint32_t payload, uint32_t packets) {
    K1394ResourceHandle resource = nullptr;
    EXPECT_EQ(K1394AllocateResource(adapter, kind, channel, 2, header, payload, packets, Notification(), &resource),
              K1394_SUCCESS);
    return resource;
  }

  Event notification{false, false};
};

TEST_F(IsochronousTest, ClaimingAndReleasingBandwidth) {
  uint8_t manager = 0;
  ASSERT_EQ(K1394GetIRMNodeID(adapter, &manager), K1394_SUCCESS);
  EXPECT_EQ(manager, Manager());
  uint32_t available = 0;
  ASSERT_EQ(K1394BandwidthAvailableIRM(adapter, 1, manager, 1000, 2, &available), K1394_SUCCESS);
  EXPECT_EQ(ManagerRegister(fw::kBandwidthAvailableAddress), 4915u - 1015u) << "253 quadlets x 4 + 3 units";
  EXPECT_EQ(available, ((4 * (4915 - 1015) - 12) / 4 - 3) - 12);
  ASSERT_EQ(K1394BandwidthAvailableIRM(adapter, 2, manager, 1000, 2, &available), K1394_SUCCESS);
  EXPECT_EQ(ManagerRegister(fw::kBandwidthAvailableAddress), 4915u);
  driver->ClearRequests();
  ASSERT_EQ(K1394BandwidthAvailableIRM(adapter, 2, manager, 1000, 2, &available), K1394_SUCCESS);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kLock), 0u) << "releasing into a full register sends no lock";
  EXPECT_EQ(K1394BandwidthAvailableIRM(adapter, 1, manager, 100000, 0, &available), K1394_NO_BANDWIDTH);
  EXPECT_EQ(available, ((4 * 4915 - 12) / 16 - 3) - 12);
  EXPECT_EQ(K1394BandwidthAvailableIRM(adapter, 0, manager, 4, 2, &available), K1394_FAILURE);
  for (auto args : {std::tuple{4u, 0, 2}, std::tuple{1u, 63, 2}, std::tuple{1u, 0, 6}}) {
    EXPECT_EQ(K1394BandwidthAvailableIRM(adapter, std::get<0>(args), static_cast<uint8_t>(std::get<1>(args)), 4,
                                         static_cast<uint8_t>(std::get<2>(args)), &available),
              K1394_INVALID_ARGUMENT);
  }
}

TEST_F(IsochronousTest, ClaimingChannelsInTheCallersLayout) {
  uint64_t available = 0;
  ASSERT_EQ(K1394ChannelAvailableIRM(adapter, 1, Manager(), 1ull << 33 | 1ull, &available), K1394_SUCCESS);
  EXPECT_EQ(ManagerRegister(fw::kChannelsAvailableHiAddress), 0xFFFFFFFEu);
  EXPECT_EQ(ManagerRegister(fw::kChannelsAvailableLoAddress), 0xFFFFFFFDu);
  EXPECT_EQ(available, 0xFFFFFFFDFFFFFFFEull);
  driver->ClearRequests();
  EXPECT_EQ(K1394ChannelAvailableIRM(adapter, 1, Manager(), 1ull, &available), K1394_CHANNEL_TAKEN);
  EXPECT_EQ(available, 0xFFFFFFFDFFFFFFFEull);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kLock), 0u);
  ASSERT_EQ(K1394ChannelAvailableIRM(adapter, 3, Manager(), 0, &available), K1394_SUCCESS);
  EXPECT_EQ(available, ~0ull);
  driver->ClearRequests();
  ASSERT_EQ(K1394ChannelAvailableIRM(adapter, 3, Manager(), 0, &available), K1394_SUCCESS);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kLock), 0u) << "all free already";
  EXPECT_EQ(available, ~0ull);
  EXPECT_EQ(K1394ChannelAvailableIRM(adapter, 1, Manager(), 0, &available), K1394_INVALID_ARGUMENT);
}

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
  for (const Case& c : {Case{4, 1, 1, 1, 0, 0, K1394_INVALID_ARGUMENT}, Case{18, 0, 1, 1, 0, 0, K1394_INVALID_ARGUMENT},
                        Case{1, 0, 0, 1, 0, 0, K1394_INVALID_ARGUMENT}, Case{1, 1, 1, 0, 0, 0, K1394_INVALID_ARGUMENT},
                        Case{1, 1, 1, 1, 64, 0, K1394_INVALID_ARGUMENT}, Case{1, 1, 1, 1, 0, 6, K1394_INVALID_ARGUMENT},
                        Case{2, 1, 0, 1, 0, 0, K1394_SUCCESS}}) {
    EXPECT_EQ(K1394AllocateResource(adapter, c.kind, c.channel, c.speed, c.header, c.payload, c.packets, Notification(),
                                    &resource),
              c.result)
        << c.kind;
  }
  EXPECT_EQ(K1394AllocateResource(adapter, 1, 0, 0, 1, 1, 1, 0, &resource), K1394_INVALID_ARGUMENT);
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
  fw::Fault noResources;
  noResources.code = fw::ioctl::kAllocateResource;
  noResources.callError = fw::kNoSystemResources;
  driver->AddFault(noResources);
  EXPECT_EQ(K1394AllocateResource(adapter, 1, 0, 0, 1, 1, 1, Notification(), &resource), K1394_NO_MEMORY);
  EXPECT_EQ(driver->Resources(0), 1u) << "only the kind 2 resource was made";
}

TEST_F(IsochronousTest, BuffersComeBackFilledInQueueOrder) {
  K1394ResourceHandle resource = Allocate(1, 5, 1, 2, 8);
  K1394QueueBuffer* empty = reinterpret_cast<K1394QueueBuffer*>(1);
  EXPECT_EQ(K1394GetCompleteQueue(resource, &empty), K1394_QUEUE_EMPTY);
  EXPECT_EQ(empty, nullptr);
  uint32_t payloadBytes = 0;
  driver->SetTalker(0, 5, [&](uint8_t* payload, uint32_t bytes, uint64_t sequence) {
    payloadBytes = bytes;
    std::memset(payload, static_cast<int>(sequence + 1), bytes);
  });
  constexpr int kBuffers = 3;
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
  EXPECT_EQ(buffers[0].status, K1394_BUFFER_QUEUED);
  EXPECT_EQ(driver->PumpIsochronous(0, 5, 3), 3u);
  EXPECT_EQ(payloadBytes, 96u) << "(2 + 1) quadlets x 4 x 8 packets";
  ASSERT_TRUE(notification.Wait(5000)) << "set when the first buffer finishes";
  for (int i = 0; i < kBuffers; ++i) {
    K1394QueueBuffer* done = nullptr;
    for (int tries = 0; tries < 5000 && K1394GetCompleteQueue(resource, &done) == K1394_QUEUE_EMPTY; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(done, &buffers[i]);
    EXPECT_EQ(done->status, K1394_SUCCESS);
    EXPECT_EQ(payloads[i][95], i + 1);
    EXPECT_EQ(BigEndian(headers[i].data()), (8u << 16) | (5u << 8) | 0xA0);
  }
  EXPECT_EQ(K1394FreeResource(resource), K1394_SUCCESS);
  EXPECT_EQ(K1394FreeResource(resource), K1394_INVALID_RESOURCE);
  EXPECT_EQ(driver->Resources(0), 0u);
}

// A receive buffer is lent to the driver, so a frame needs no copy; what the caller sees is what
// the copy would give: the payload once finished (nothing after it), no header for kind 2, the
// caller's own bytes after a failed buffer, and the frame in a payload moved while queued.
TEST_F(IsochronousTest, AReceiveBufferIsFilledInPlace) {
  constexpr uint8_t kChannel = 6;
  constexpr size_t kCanary = 8;
  for (const uint32_t kind : {1u, 2u, 3u}) {
    SCOPED_TRACE(kind);
    K1394ResourceHandle resource = Allocate(kind, kChannel, 1, 2, 4);
    const size_t payloadBytes = (2 + (kind == 1 ? 1 : 0)) * 4 * 4;
    const uint8_t* written = nullptr;
    driver->SetTalker(0, kChannel, [&](uint8_t* payload, uint32_t bytes, uint64_t) {
      written = payload;
      std::memset(payload, 0x5A, bytes);
    });
    std::vector<uint8_t> header(16, 0xEE), payload(payloadBytes + kCanary, 0xEE), moved(payloadBytes, 0xEE);
    K1394QueueBuffer buffer{};
    buffer.header = header.data();
    buffer.payload = payload.data();
    K1394QueueBuffer* list[] = {&buffer};
    auto finish = [&](uint32_t status) {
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
    EXPECT_EQ(written, payload.data()) << "the driver wrote into the caller's buffer";
    EXPECT_EQ(buffer.status, K1394_SUCCESS);
    EXPECT_EQ(std::count(payload.begin(), payload.end(), 0x5A), static_cast<std::ptrdiff_t>(payloadBytes));
    EXPECT_EQ(std::count(payload.begin() + payloadBytes, payload.end(), 0xEE), static_cast<std::ptrdiff_t>(kCanary));
    EXPECT_EQ(header[0] == 0xEE, kind == 2) << "kind 2 never gets header data back";

    std::fill(payload.begin(), payload.end(), 0x11);
    ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
    finish(fw::kEntryOverrun);
    EXPECT_EQ(buffer.status, K1394_BUFFER_OVERRUN);
    EXPECT_EQ(std::count(payload.begin(), payload.end(), 0x11), static_cast<std::ptrdiff_t>(payload.size()));

    ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
    buffer.payload = moved.data();
    finish(fw::kEntryOk);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), 0x5A), static_cast<std::ptrdiff_t>(payloadBytes));

    // Freed with a lent buffer still queued: the caller's memory stays the caller's.
    buffer.payload = payload.data();
    ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
    EXPECT_EQ(K1394FreeResource(resource), K1394_SUCCESS);
    driver->SetTalker(0, kChannel, nullptr);
  }
}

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
  platform::ManualClock clock;
  std::atomic<bool> finished{false};
  K1394Result result = 0;
  std::thread aborter([&] {
    result = K1394AbortWaitQueue(resource);
    finished = true;
  });
  uint64_t advanced = 0;
  while (!finished) {
    clock.Advance(20);
    advanced += 20;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LT(advanced, 600000u);
  }
  aborter.join();
  EXPECT_EQ(result, K1394_SUCCESS);
  EXPECT_GE(advanced, 2000u) << "100 steps of 20 ms without progress";
  K1394QueueBuffer* done = nullptr;
  ASSERT_EQ(K1394GetCompleteQueue(resource, &done), K1394_SUCCESS);
  EXPECT_EQ(done->status, K1394_BUFFER_ABORTED);
}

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
    clock.Advance(40);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (driver->QueuedEntries(0, 2) == 0) break;
  }
  while (K1394GetCompleteQueue(resource, &done) == K1394_QUEUE_EMPTY) std::this_thread::yield();
  EXPECT_EQ(done, &buffer);
  EXPECT_EQ(payload[15], 0x5A);
  driver->StartPacing(0);
}

TEST_F(IsochronousTest, BadResourceArgumentsSendNothing) {
  K1394ResourceHandle resource = Allocate(1, 3, 1, 1, 1);
  driver->ClearRequests();
  K1394QueueBuffer* list[] = {nullptr};
  K1394QueueBuffer* done = nullptr;
  EXPECT_EQ(K1394SetWaitQueue(nullptr, list, 1), K1394_INVALID_RESOURCE);
  EXPECT_EQ(K1394SetWaitQueue(resource, nullptr, 1), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394SetWaitQueue(resource, list, 0), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394GetCompleteQueue(resource, nullptr), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394GetCompleteQueue(reinterpret_cast<K1394ResourceHandle>(&done), &done), K1394_INVALID_RESOURCE);
  EXPECT_EQ(K1394AbortWaitQueue(nullptr), K1394_INVALID_RESOURCE);
  EXPECT_EQ(K1394FreeResource(reinterpret_cast<K1394ResourceHandle>(&done)), K1394_INVALID_RESOURCE);
  uint64_t channels = 0;
  EXPECT_EQ(K1394ChannelAvailableIRM(adapter, 1, Manager(), 1, nullptr), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394ChannelAvailableIRM(nullptr, 1, Manager(), 1, &channels), K1394_INVALID_HANDLE);
  EXPECT_TRUE(driver->Requests().empty());
  ASSERT_EQ(K1394CloseAdapter(adapter), K1394_SUCCESS);
  EXPECT_EQ(K1394AbortWaitQueue(resource), K1394_INVALID_RESOURCE) << "freed with its adapter";
}

}  // namespace
}  // namespace zq::ieee1394::test
