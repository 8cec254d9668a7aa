// Register transactions, the completion thread and the devices that follow a GUID.
#include <array>
#include <thread>
#include <vector>

#include "BusFixture.h"
#include "platform/Event.h"

namespace zq::ieee1394::test {
namespace {

namespace fw = zq::fw1394;
using platform::Event;

// A fault for the next `times` reads.
fw::Fault ReadFault(int32_t times = 1) {
  // Only the code and count are set; callers then set the field that decides what the read meets.
  fw::Fault fault;
  fault.code = fw::ioctl::kRead;
  fault.times = times;
  return fault;
}

// Each case arms one read fault and checks the immediate result. Driver statuses 4 and 5 keep
// their own codes, 1 becomes BUS_RESET and 2 becomes FAILURE. Acks 4 to 6 become BUSY, 254 becomes
// TIMEOUT while the caller's acknowledge reads 2, 255 becomes NOT_FOUND, 7 becomes ACK_ERROR, and
// a failing driver call becomes FAILURE. In no case is the response code written or data copied.
TEST_F(BusTest, ImmediateOutcomesOfARead) {
  struct Case {
    const char* name;
    fw::Fault fault;
    K1394Result result;
    int ack;  // what reaches the caller's acknowledge (-1: untouched)
  };
  auto status = [](uint32_t s) {
    fw::Fault f = ReadFault();
    f.driverStatus = s;
    return f;
  };
  auto ack = [](uint8_t a) {
    fw::Fault f = ReadFault();
    f.ack = a;
    return f;
  };
  fw::Fault failed = ReadFault();
  failed.callError = 31;
  const Case cases[] = {
      {"status 4", status(4), K1394_DRIVER_STATUS_4, -1},
      {"status 5", status(5), K1394_DRIVER_STATUS_5, -1},
      {"status 1", status(1), K1394_BUS_RESET, -1},
      {"status 2", status(2), K1394_FAILURE, -1},
      {"busy 4", ack(4), K1394_BUSY, 4},
      {"busy 5", ack(5), K1394_BUSY, 5},
      {"busy 6", ack(6), K1394_BUSY, 6},
      {"ack 254", ack(254), K1394_TIMEOUT, 2},
      {"ack 255", ack(255), K1394_NOT_FOUND, -1},
      {"ack 7", ack(7), K1394_ACK_ERROR, 7},
      {"failed call", failed, K1394_FAILURE, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->AddFault(c.fault);
    uint8_t buffer[4] = {9, 9, 9, 9};
    // 0xEE marks a value that was not written, so the check below can tell an untouched
    // acknowledge from a written one.
    uint8_t acknowledge = 0xEE;
    uint8_t response = 0xEE;
    EXPECT_EQ(K1394ReadRegister(adapter, NodeOf(kCameraGuid), fw::kBusNameAddress, 4, buffer, &acknowledge, &response),
              c.result);
    EXPECT_EQ(acknowledge, c.ack < 0 ? 0xEE : c.ack);
    EXPECT_EQ(response, 0xEE);
    EXPECT_EQ(buffer[0], 9) << "nothing is copied";
  }
}

// The read of the bus-name register is acknowledged pending and completes with response 0. The
// write stores 8 bytes at 0xFFFFF0F00000, so the compare-swap finds 0x01020304 there and stores
// 0xAABBCCDD. The 64-bit fetch-add then returns the old eight bytes, 0xAABBCCDD followed by bytes
// 5 to 8, which is 0xAABBCCDD05060708.
TEST_F(BusTest, ReadsWritesAndLocksReachTheNode) {
  const uint16_t node = NodeOf(kCameraGuid);
  uint8_t name[4] = {};
  uint8_t acknowledge = 0;
  uint8_t response = 0xEE;
  ASSERT_EQ(K1394ReadRegister(adapter, node, fw::kBusNameAddress, 4, name, &acknowledge, &response), K1394_SUCCESS);
  EXPECT_EQ(BigEndian(name), 0x31333934u);
  EXPECT_EQ(acknowledge, fw::kAckPending);
  EXPECT_EQ(response, 0);

  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(K1394WriteRegister(adapter, node, 0xFFFFF0F00000ull, 8, data, nullptr, nullptr), K1394_SUCCESS);
  EXPECT_EQ(driver->ReadMemory(0, PhysicalOf(kCameraGuid), 0xFFFFF0F00000ull, 8), std::vector<uint8_t>(data, data + 8));

  uint32_t old = 0;
  ASSERT_EQ(K1394LockRegister(adapter, node, 0xFFFFF0F00000ull, fw::kLockCompareSwap, 0x01020304, 0xAABBCCDD, 0, &old,
                              nullptr, nullptr),
            K1394_SUCCESS);
  EXPECT_EQ(old, 0x01020304u);
  EXPECT_EQ(BigEndian(driver->ReadMemory(0, PhysicalOf(kCameraGuid), 0xFFFFF0F00000ull, 4).data()), 0xAABBCCDDu);
  uint64_t old64 = 0;
  ASSERT_EQ(K1394LockRegister(adapter, node, 0xFFFFF0F00000ull, fw::kLockFetchAdd, 0, 1, 1, &old64, nullptr, nullptr),
            K1394_SUCCESS);
  EXPECT_EQ(old64, 0xAABBCCDD05060708ull);
}

// Reads and locks to the broadcast node 0xFFFF are refused, an offset of 0x1000000000000 (2 to the
// power 48) is too large, and a null buffer or adapter is refused. None of these makes a driver
// request, but a write to 0xFFFF is sent once.
TEST_F(BusTest, BroadcastAndAddressChecksSendNothing) {
  uint8_t buffer[4] = {};
  EXPECT_EQ(K1394ReadRegister(adapter, 0xFFFF, 0, 4, buffer, nullptr, nullptr), K1394_BROADCAST_READ);
  EXPECT_EQ(K1394LockRegister(adapter, 0xFFFF, 0, 2, 0, 0, 0, buffer, nullptr, nullptr), K1394_BROADCAST_READ);
  EXPECT_EQ(K1394ReadRegister(adapter, 0xFFC1, 0x1000000000000ull, 4, buffer, nullptr, nullptr),
            K1394_ADDRESS_TOO_LARGE);
  EXPECT_EQ(K1394ReadRegister(adapter, 0xFFC1, 0, 4, nullptr, nullptr, nullptr), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394ReadRegister(nullptr, 0xFFC1, 0, 4, buffer, nullptr, nullptr), K1394_INVALID_HANDLE);
  EXPECT_TRUE(driver->Requests().empty());
  EXPECT_EQ(K1394WriteRegister(adapter, 0xFFFF, 0xFFFFF0F00000ull, 4, buffer, nullptr, nullptr), K1394_SUCCESS);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kWrite), 1u) << "a write may be broadcast";
}

// The asynchronous read is accepted and then finishes through its event. The node's response code
// is passed on with status RESPONSE_ERROR, the acknowledge is complete, and the buffer is not
// touched.
TEST_F(BusTest, AResponseCodeFinishesWithStatus8AndLeavesTheBufferAlone) {
  fw::Fault fault = ReadFault();
  fault.responseCode = fw::kResponseAddress;
  driver->AddFault(fault);
  Event done(false, false);
  uint8_t buffer[4] = {9, 9, 9, 9};
  uint32_t status = 0;
  uint8_t acknowledge = 0;
  uint8_t response = 0;
  ASSERT_EQ(K1394ReadRegisterAsync(adapter, NodeOf(kCameraGuid), fw::kBusNameAddress, 4, &done, buffer, &status,
                                   &acknowledge, &response),
            K1394_SUCCESS);
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_EQ(status, K1394_RESPONSE_ERROR);
  EXPECT_EQ(acknowledge, fw::kAckComplete);
  EXPECT_EQ(response, fw::kResponseAddress);
  EXPECT_EQ(buffer[0], 9);
}

// When the driver answers the read complete at once, the data still reaches the caller and the
// acknowledge says complete rather than pending.
TEST_F(BusTest, AReadAnsweredCompleteAtOnceDeliversItsData) {
  fw::Fault fault = ReadFault();
  fault.completeAtOnce = true;
  driver->AddFault(fault);
  uint8_t guid[4] = {};
  uint8_t acknowledge = 0;
  uint8_t response = 0xEE;
  ASSERT_EQ(K1394ReadRegister(adapter, NodeOf(kCameraGuid), fw::kGuidLowAddress, 4, guid, &acknowledge, &response),
            K1394_SUCCESS);
  EXPECT_EQ(BigEndian(guid), static_cast<uint32_t>(kCameraGuid));
  EXPECT_EQ(acknowledge, fw::kAckComplete);
  EXPECT_EQ(response, 0);
}

// The driver took the read, and a bus reset finished it before the call returned: the status
// cell already says so, but the driver's completion event is still to come. The entry must
// live until that event (it was freed at once, and the driver then wrote into freed memory).
TEST_F(BusTest, ABusResetThatFinishesATakenReadEarlyReportsThroughItsEvent) {
  // The fault covers two reads, the asynchronous one and the synchronous one below, and a bus
  // reset finishes each of them as soon as the driver takes it.
  fw::Fault raced = ReadFault(2);
  raced.busResetOnceTaken = true;
  driver->AddFault(raced);
  Event done(false, false);
  uint8_t buffer[4] = {9, 9, 9, 9};
  uint32_t status = 0;
  ASSERT_EQ(K1394ReadRegisterAsync(adapter, NodeOf(kCameraGuid), fw::kGuidLowAddress, 4, &done, buffer, &status,
                                   nullptr, nullptr),
            K1394_SUCCESS);
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_EQ(status, K1394_BUS_RESET);
  EXPECT_EQ(buffer[0], 9);

  uint8_t other[4] = {};
  EXPECT_EQ(K1394ReadRegister(adapter, NodeOf(kCameraGuid), fw::kGuidLowAddress, 4, other, nullptr, nullptr),
            K1394_BUS_RESET);
  // Both entries are gone once their completions arrived, so nothing stays pending.
  EXPECT_EQ(driver->PendingTransactions(), 0u);
}

// Each read has its own event and status. The status starts at 0xDEAD so a read that never reports
// stays visible, and each event gets up to 10 s.
TEST_F(BusTest, ThirtyPendingReadsAllFinish) {
  constexpr int kReads = 30;  // more than the completion thread watches at once
  std::vector<std::unique_ptr<Event>> events;
  std::vector<uint32_t> statuses(kReads, 0xDEAD);
  std::vector<std::array<uint8_t, 4>> buffers(kReads);
  for (int i = 0; i < kReads; ++i) {
    events.push_back(std::make_unique<Event>(false, false));
    ASSERT_EQ(K1394ReadRegisterAsync(adapter, NodeOf(kOtherGuid), fw::kGuidLowAddress, 4, events.back().get(),
                                     buffers[i].data(), &statuses[i], nullptr, nullptr),
              K1394_SUCCESS);
  }
  for (int i = 0; i < kReads; ++i) {
    ASSERT_TRUE(events[i]->Wait(10000)) << i;
    EXPECT_EQ(statuses[i], K1394_SUCCESS);
    EXPECT_EQ(BigEndian(buffers[i].data()), static_cast<uint32_t>(kOtherGuid));
  }
}

// Two reads are set up that the driver never finishes: one asynchronous, one synchronous on its
// own thread. The loop waits until the driver holds both, and the short wait shows the
// asynchronous one has not finished. Closing the adapter must finish both with FAILURE, which lets
// the reader thread return.
TEST_F(BusTest, ClosingTheAdapterFinishesWhatTheDriverLeftPending) {
  fw::Fault never = ReadFault(2);
  never.neverFinish = true;
  driver->AddFault(never);
  Event done(false, false);
  uint8_t buffer[4] = {};
  uint32_t status = 0;
  ASSERT_EQ(K1394ReadRegisterAsync(adapter, NodeOf(kCameraGuid), 0xFFFFF0000400ull, 4, &done, buffer, &status, nullptr,
                                   nullptr),
            K1394_SUCCESS);
  K1394Result syncResult = 0;
  std::thread reader([&] {
    uint8_t other[4] = {};
    syncResult = K1394ReadRegister(adapter, NodeOf(kCameraGuid), 0xFFFFF0000400ull, 4, other, nullptr, nullptr);
  });
  while (driver->PendingTransactions() < 2) std::this_thread::yield();
  EXPECT_FALSE(done.Wait(20));
  ASSERT_EQ(K1394CloseAdapter(adapter), K1394_SUCCESS);
  reader.join();
  EXPECT_EQ(syncResult, K1394_FAILURE) << "the synchronous read no longer hangs";
  EXPECT_TRUE(done.Wait(0));
  EXPECT_EQ(status, K1394_FAILURE);
}

// A device is opened by GUID with node 0; a GUID of 0 or a null output is refused, and opening the
// same node by node id returns ALREADY_OPEN with the same handle. After a renumbering reset, reads
// go to the new node id. After removal, read and write give NOT_FOUND without a driver call, and
// once the node returns, writes succeed again.
TEST_F(BusTest, DevicesFollowTheirGuidAcrossBusResets) {
  K1394DeviceHandle device = nullptr;
  EXPECT_EQ(K1394DeviceOpen(adapter, 0, 0, &device), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(K1394DeviceOpen(adapter, 0, kCameraGuid, nullptr), K1394_INVALID_ARGUMENT);
  ASSERT_EQ(K1394DeviceOpen(adapter, 0, kCameraGuid, &device), K1394_SUCCESS);
  K1394DeviceHandle again = nullptr;
  EXPECT_EQ(K1394DeviceOpen(adapter, NodeOf(kCameraGuid), 0, &again), K1394_ALREADY_OPEN);
  EXPECT_EQ(again, device);
  uint16_t nodeId = 0;
  uint64_t guid = 0;
  ASSERT_EQ(K1394DeviceGetNodeID(device, &nodeId, &guid), K1394_SUCCESS);
  EXPECT_EQ(nodeId, NodeOf(kCameraGuid));
  EXPECT_EQ(guid, kCameraGuid);
  const uint16_t before = NodeOf(kCameraGuid);

  driver->WriteMemory(0, PhysicalOf(kCameraGuid), 0xFFFFF0F00000ull, {0xCA, 0xFE, 0xBA, 0xBE});
  fw::BusResetChange renumber;
  renumber.renumber = true;
  driver->BusReset(0, renumber);
  ASSERT_NE(NodeOf(kCameraGuid), before);
  uint8_t data[4] = {};
  ASSERT_EQ(K1394DeviceRead(device, 0xFFFFF0F00000ull, 4, data, nullptr, nullptr), K1394_SUCCESS);
  EXPECT_EQ(BigEndian(data), 0xCAFEBABEu) << "read from the node's new id";
  ASSERT_EQ(K1394DeviceGetNodeID(device, &nodeId, &guid), K1394_SUCCESS);
  EXPECT_EQ(nodeId, NodeOf(kCameraGuid));

  fw::BusResetChange removal;
  removal.remove = {kCameraGuid};
  driver->BusReset(0, removal);
  EXPECT_EQ(K1394DeviceRead(device, 0xFFFFF0F00000ull, 4, data, nullptr, nullptr), K1394_NOT_FOUND);
  // Clears the recorded requests so the count below sees only what the device write makes.
  driver->ClearRequests();
  EXPECT_EQ(K1394DeviceWrite(device, 0xFFFFF0F00000ull, 4, data, nullptr, nullptr), K1394_NOT_FOUND);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kWrite), 0u) << "a device off the bus gets no driver call";
  fw::BusResetChange addition;
  addition.add = {fw::NodeSpec{kCameraGuid, 2}};
  driver->BusReset(0, addition);
  EXPECT_EQ(K1394DeviceWrite(device, 0xFFFFF0F00000ull, 4, data, nullptr, nullptr), K1394_SUCCESS);

  // Cleared so the check after the close sees only what closing sends.
  driver->ClearRequests();
  EXPECT_EQ(K1394DeviceClose(device), K1394_SUCCESS);
  EXPECT_EQ(K1394DeviceClose(device), K1394_INVALID_HANDLE);
  EXPECT_TRUE(driver->Requests().empty()) << "closing a device sends nothing";
  EXPECT_EQ(K1394DeviceRead(device, 0, 4, data, nullptr, nullptr), K1394_INVALID_HANDLE);
}

}  // namespace
}  // namespace zq::ieee1394::test
