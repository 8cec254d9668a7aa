// Bus-reset notification, the reset request and the information queries.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "BusFixture.h"

namespace zq::ieee1394::test {
namespace {

namespace fw = zq::fw1394;

// Counters shared by the test thread and the library's notification thread, which is why they are
// atomics.
struct Calls {
  std::atomic<int> start{0};
  std::atomic<int> complete{0};
  // Set only by OnStart, and only while complete is still 0.
  std::atomic<int> order{0};  // 1 when a start came before the first complete
};

// Records the order before counting, so order is 1 only if some start ran before any complete.
void OnStart(K1394AdapterHandle, void* context) {
  auto* calls = static_cast<Calls*>(context);
  if (calls->complete == 0) calls->order = 1;
  ++calls->start;
}
void OnComplete(K1394AdapterHandle, void* context) { ++static_cast<Calls*>(context)->complete; }

// Polls up to 5000 times at 1 ms, about five seconds. Any value at or above wanted counts, so a
// wait for 100 also passes on 101.
bool WaitFor(const std::atomic<int>& value, int wanted) {
  for (int i = 0; i < 5000 && value < wanted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return value >= wanted;
}

TEST_F(BusTest, BusResetProceduresRunStartThenComplete) {
  Calls calls;
  ASSERT_EQ(K1394NotifyBusResetStart(adapter, OnStart, &calls), K1394_SUCCESS);
  ASSERT_EQ(K1394NotifyBusResetComplete(adapter, OnComplete, &calls), K1394_SUCCESS);
  uint32_t before = 0;
  ASSERT_EQ(K1394GetGenerationCount(adapter, &before), K1394_SUCCESS);
  // A reset requested through the library. The generation count must rise by exactly one between
  // the reads before and after.
  ASSERT_EQ(K1394GenerateBusReset(adapter, 0), K1394_SUCCESS);
  ASSERT_TRUE(WaitFor(calls.complete, 1));
  EXPECT_EQ(calls.start, 1);
  EXPECT_EQ(calls.order, 1);
  uint32_t after = 0;
  ASSERT_EQ(K1394GetGenerationCount(adapter, &after), K1394_SUCCESS);
  EXPECT_EQ(after, before + 1);
  // A fault with reply status 0 on the reset ioctl makes the next reset request return
  // K1394_TIMEOUT.
  fw::Fault refuse;
  refuse.code = fw::ioctl::kGenerateBusReset;
  refuse.replyStatus = 0;
  driver->AddFault(refuse);
  EXPECT_EQ(K1394GenerateBusReset(adapter, 0), K1394_TIMEOUT);
  EXPECT_EQ(K1394GenerateBusReset(nullptr, 0), K1394_INVALID_HANDLE);
}

TEST_F(BusTest, ReplacingAProcedureSendsNothingAndSwitchingOffSendsZero) {
  Calls first;
  Calls second;
  ASSERT_EQ(K1394NotifyBusResetComplete(adapter, OnComplete, &first), K1394_SUCCESS);
  ASSERT_EQ(K1394NotifyBusResetComplete(adapter, OnComplete, &second), K1394_SUCCESS);
  // SetUp cleared the request log, so registering twice sends one event request. The second call
  // only replaces the procedure's context.
  EXPECT_EQ(driver->CountOf(fw::ioctl::kSetResetCompleteEvent), 1u);
  // The reset is raised on the driver side, and only the replacing context, second, sees its
  // completion.
  driver->BusReset(0);
  ASSERT_TRUE(WaitFor(second.complete, 1));
  EXPECT_EQ(first.complete, 0);
  ASSERT_EQ(K1394NotifyBusResetComplete(adapter, nullptr, nullptr), K1394_SUCCESS);
  ASSERT_EQ(K1394NotifyBusResetComplete(adapter, OnComplete, &first), K1394_SUCCESS);
  const auto requests = driver->Requests();
  std::vector<uint64_t> sent;
  for (const auto& request : requests) {
    uint64_t handle = 0;
    // The first 8 bytes of each event request's input hold the event handle sent.
    if (request.code == fw::ioctl::kSetResetCompleteEvent) std::memcpy(&handle, request.input.data(), 8);
    if (request.code == fw::ioctl::kSetResetCompleteEvent) sent.push_back(handle);
  }
  // The three requests are the first registration, the switch-off and the re-registration. Only
  // the switch-off sends handle 0.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0], 0u);
  EXPECT_EQ(sent[1], 0u);
  EXPECT_NE(sent[2], 0u);
}

// A procedure that switches its own notification off (on the notification thread).
void SwitchOffSelf(K1394AdapterHandle adapter, void* context) {
  // Adds 100 so that 0 means the procedure has not yet run. 100 means the switch-off call itself
  // returned code 0.
  static_cast<std::atomic<int>*>(context)->store(
      static_cast<int>(K1394NotifyBusResetComplete(adapter, nullptr, nullptr)) + 100);
}

TEST_F(BusTest, AProcedureMaySwitchItselfOff) {
  std::atomic<int> result{0};
  ASSERT_EQ(K1394NotifyBusResetComplete(adapter, SwitchOffSelf, &result), K1394_SUCCESS);
  driver->BusReset(0);
  ASSERT_TRUE(WaitFor(result, 100));
  EXPECT_EQ(result, 100);
  // Switching off from within the procedure leaves the first device-list entry with no completion
  // event.
  EXPECT_EQ(DevList_GetFirst()->completeEvent, nullptr);
}

TEST_F(BusTest, Queries) {
  uint32_t ohci = 0;
  ASSERT_EQ(K1394GetOHCIVersion(adapter, &ohci), K1394_SUCCESS);
  const uint8_t expected[4] = {0x31, 0x2E, 0x31, 0};
  EXPECT_EQ(std::memcmp(&ohci, expected, 4), 0);
  uint64_t guid = 0;
  ASSERT_EQ(K1394GetAdapterGUID(adapter, &guid), K1394_SUCCESS);
  EXPECT_EQ(guid, fw::AdapterSpec{}.guid);
  uint8_t node = 0xEE;
  uint8_t count = 0;
  ASSERT_EQ(K1394GetAdapterNodeID(adapter, &node), K1394_SUCCESS);
  EXPECT_EQ(node, 0);
  ASSERT_EQ(K1394GetNodeCount(adapter, &count), K1394_SUCCESS);
  EXPECT_EQ(count, 3);
  uint64_t active = 0;
  ASSERT_EQ(K1394GetLinkActiveCount(adapter, &active, &count), K1394_SUCCESS);
  EXPECT_EQ(active, 0x7u);
  EXPECT_EQ(K1394GetLinkActiveCount(adapter, &active, nullptr), K1394_INVALID_ARGUMENT);
  uint32_t state = 0;
  ASSERT_EQ(K1394GetBusState(adapter, &state), K1394_SUCCESS);
  EXPECT_EQ(state, 1u);
  uint8_t speed = 0;
  ASSERT_EQ(K1394GetSpeed(adapter, NodeOf(kCameraGuid), &speed), K1394_SUCCESS);
  EXPECT_EQ(speed, 2);
  EXPECT_EQ(K1394GetSpeed(adapter, 0xFFC0 | 40, &speed), K1394_INVALID_ARGUMENT) << "reply status 6";
  // Each pass queues one fault for the next generation-count request. Reply status 1 maps to
  // K1394_BUS_RESET, and statuses 6 and 7 map to K1394_FAILURE.
  for (uint8_t status : {uint8_t{1}, uint8_t{6}, uint8_t{7}}) {
    fw::Fault fault;
    fault.code = fw::ioctl::kGenerationCount;
    fault.replyStatus = status;
    driver->AddFault(fault);
    uint32_t generation = 0;
    EXPECT_EQ(K1394GetGenerationCount(adapter, &generation), status == 1 ? K1394_BUS_RESET : K1394_FAILURE);
  }
  fw::Fault failed;
  failed.code = fw::ioctl::kNodeCount;
  // A call error rather than a reply status also gives K1394_FAILURE.
  failed.callError = 31;
  driver->AddFault(failed);
  EXPECT_EQ(K1394GetNodeCount(adapter, &count), K1394_FAILURE);
  EXPECT_EQ(K1394SendPhyPacket(adapter, 0x00400000), K1394_SUCCESS);
  EXPECT_EQ(K1394GetGenerationCount(adapter, nullptr), K1394_INVALID_ARGUMENT);

  char library[16] = {};
  char version[12] = {};
  ASSERT_EQ(K1394GetAPIVersion(library, version), K1394_SUCCESS);
  EXPECT_STREQ(library, "2");
  EXPECT_STREQ(version, "1.0.0");
  ASSERT_EQ(K1394CloseAdapter(adapter), K1394_SUCCESS);
  // Adapter 1 was the only open adapter, so after it is closed the version query fails.
  EXPECT_EQ(K1394GetAPIVersion(library, version), K1394_FAILURE) << "needs an open adapter";
}

class SixteenAdapters : public BusTest {
 protected:
  // Sixteen adapters, adapter i with guid 0x1394000000000000 + i and one node with guid
  // kCameraGuid + i and 2.
  ReplacementFw1394Driver::Options DriverOptions() const override {
    ReplacementFw1394Driver::Options options;
    for (int i = 0; i < 16; ++i) {
      fw::AdapterSpec spec;
      spec.guid = 0x1394000000000000ull + i;
      spec.nodes = {fw::NodeSpec{kCameraGuid + i, 2}};
      options.adapters.push_back(spec);
    }
    return options;
  }
};

TEST_F(SixteenAdapters, TheSixteenthAdaptersNotificationsAreDelivered) {
  std::vector<K1394AdapterHandle> handles{adapter};
  // Adapters 2 to 16 are opened alongside adapter 1 from SetUp. handles[15] is adapter number 16,
  // which is driver index 15, counted from 0.
  for (uint32_t number = 2; number <= 16; ++number) {
    K1394AdapterHandle handle = nullptr;
    ASSERT_EQ(K1394OpenAdapter(number, &handle), K1394_SUCCESS);
    handles.push_back(handle);
  }
  Calls calls;
  ASSERT_EQ(K1394NotifyBusResetComplete(handles[15], OnComplete, &calls), K1394_SUCCESS);
  // A reset on driver adapter index 15 must reach the procedure registered through adapter number
  // 16.
  driver->BusReset(15);
  EXPECT_TRUE(WaitFor(calls.complete, 1));
}

}  // namespace
}  // namespace zq::ieee1394::test
