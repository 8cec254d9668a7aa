// An exception on one of the library's three service threads (forced where the thread has work in
// hand) ends neither the process nor the thread's work: the thread reports it as its error, with
// the code a call returns for it, and the work it had in hand is done on its next pass. Threaded:
// also run under TSan.
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BusFixture.h"
#include "platform/Event.h"

namespace zq::ieee1394::test {
namespace {

namespace fw = zq::fw1394;
using namespace std::chrono_literals;

struct ThrowCase {
  ForcedThrow what;
  K1394Result reported;
};
// An allocation failure is reported as out of memory, anything else as a failure.
constexpr ThrowCase kThrowCases[] = {{ForcedThrow::OutOfMemory, K1394_NO_MEMORY}, {ForcedThrow::Other, K1394_FAILURE}};

class ServiceThreadFailureTest : public BusTest, public ::testing::WithParamInterface<ThrowCase> {
 protected:
  // Waits until the thread's top has caught `count` exceptions.
  static bool WaitFailures(ServiceThreadKind thread, uint32_t count) {
    for (int tries = 0; tries < 5000; ++tries) {
      uint32_t failures = 0;
      ServiceThreadErrorForTests(thread, &failures);
      if (failures >= count) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void ExpectReported(ServiceThreadKind thread) {
    uint32_t failures = 0;
    EXPECT_EQ(ServiceThreadErrorForTests(thread, &failures), GetParam().reported);
    EXPECT_EQ(failures, 1u);
  }
  uint32_t ReadGuidHigh(uint64_t guid, K1394Result* result) {
    uint8_t bytes[4] = {};
    *result = K1394ReadRegister(adapter, NodeOf(guid), fw::kGuidHighAddress, 4, bytes, nullptr, nullptr);
    return BigEndian(bytes);
  }
};

TEST_F(BusTest, AServiceThreadReportsNothingWithoutAFailure) {
  for (ServiceThreadKind thread :
       {ServiceThreadKind::BusReset, ServiceThreadKind::IncomingRequest, ServiceThreadKind::Completion}) {
    uint32_t failures = 7;
    EXPECT_EQ(ServiceThreadErrorForTests(thread, &failures), K1394_SUCCESS);
    EXPECT_EQ(failures, 0u);
  }
}

// The completion thread threw with a finished read in hand: the read still finishes, with its data.
TEST_P(ServiceThreadFailureTest, TheCompletionThreadFinishesTheTransactionItHeld) {
  ForceServiceThreadThrowsForTests(ServiceThreadKind::Completion, GetParam().what, 1);
  K1394Result result = K1394_FAILURE;
  EXPECT_EQ(ReadGuidHigh(kCameraGuid, &result), static_cast<uint32_t>(kCameraGuid >> 32));
  EXPECT_EQ(result, K1394_SUCCESS);
  ExpectReported(ServiceThreadKind::Completion);
  // The thread goes on: the next read finishes too.
  EXPECT_EQ(ReadGuidHigh(kOtherGuid, &result), static_cast<uint32_t>(kOtherGuid >> 32));
  EXPECT_EQ(result, K1394_SUCCESS);
  ExpectReported(ServiceThreadKind::Completion);
}

// ... and a queued isochronous buffer it held comes back as well.
TEST_P(ServiceThreadFailureTest, TheCompletionThreadFinishesTheQueuedBufferItHeld) {
  platform::Event notification(false, false);
  K1394ResourceHandle resource = nullptr;
  ASSERT_EQ(K1394AllocateResource(adapter, 3, 8, 2, 0, 4, 1, reinterpret_cast<uintptr_t>(&notification), &resource),
            K1394_SUCCESS);
  driver->SetTalker(0, 8, [](uint8_t* payload, uint32_t bytes, uint64_t) { std::memset(payload, 0x3C, bytes); });
  std::vector<uint8_t> payload(16);
  K1394QueueBuffer buffer{};
  buffer.payload = payload.data();
  K1394QueueBuffer* list[] = {&buffer};
  ForceServiceThreadThrowsForTests(ServiceThreadKind::Completion, GetParam().what, 1);
  ASSERT_EQ(K1394SetWaitQueue(resource, list, 1), K1394_SUCCESS);
  ASSERT_EQ(driver->PumpIsochronous(0, 8, 1), 1u);
  ASSERT_TRUE(notification.Wait(5000));
  K1394QueueBuffer* done = nullptr;
  ASSERT_EQ(K1394GetCompleteQueue(resource, &done), K1394_SUCCESS);
  EXPECT_EQ(done, &buffer);
  EXPECT_EQ(payload[15], 0x3C);
  ExpectReported(ServiceThreadKind::Completion);
  EXPECT_EQ(K1394FreeResource(resource), K1394_SUCCESS);
}

struct Calls {
  std::atomic<int> count{0};
  static void Procedure(K1394AdapterHandle, void* context) { ++static_cast<Calls*>(context)->count; }
};

// The notification thread threw with a bus reset's procedure due: the procedure still runs once,
// and switching the notification off does not wait for ever for a procedure that never ran.
TEST_P(ServiceThreadFailureTest, TheBusResetThreadCallsTheProcedureItHeld) {
  Calls calls;
  ASSERT_EQ(K1394NotifyBusResetComplete(adapter, &Calls::Procedure, &calls), K1394_SUCCESS);
  ForceServiceThreadThrowsForTests(ServiceThreadKind::BusReset, GetParam().what, 1);
  driver->BusReset(0);
  for (int tries = 0; tries < 5000 && calls.count == 0; ++tries) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(calls.count, 1);
  ExpectReported(ServiceThreadKind::BusReset);
  driver->BusReset(0);
  for (int tries = 0; tries < 5000 && calls.count < 2; ++tries) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(calls.count, 2);
  EXPECT_EQ(K1394NotifyBusResetComplete(adapter, nullptr, nullptr), K1394_SUCCESS);
}

// A procedure that throws is the notification thread's error too; the next reset is delivered.
TEST_P(ServiceThreadFailureTest, AProcedureThatThrowsIsTheBusResetThreadsError) {
  struct Thrower {
    std::atomic<int> count{0};
    ForcedThrow what;
    static void Procedure(K1394AdapterHandle, void* context) {
      auto* self = static_cast<Thrower*>(context);
      if (++self->count == 1) {
        if (self->what == ForcedThrow::OutOfMemory) throw std::bad_alloc();
        throw std::runtime_error("procedure");
      }
    }
  } thrower;
  thrower.what = GetParam().what;
  ASSERT_EQ(K1394NotifyBusResetStart(adapter, &Thrower::Procedure, &thrower), K1394_SUCCESS);
  driver->BusReset(0);
  ASSERT_TRUE(WaitFailures(ServiceThreadKind::BusReset, 1));
  ExpectReported(ServiceThreadKind::BusReset);
  EXPECT_EQ(thrower.count, 1) << "a procedure that was called is not called again";
  driver->BusReset(0);
  for (int tries = 0; tries < 5000 && thrower.count < 2; ++tries) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(thrower.count, 2);
  EXPECT_EQ(K1394NotifyBusResetStart(adapter, nullptr, nullptr), K1394_SUCCESS);
}

// The request thread threw as a request arrived: the request is taken on its next pass and
// answered from the range's buffer.
TEST_P(ServiceThreadFailureTest, TheRequestThreadTakesTheRequestItHeld) {
  constexpr uint64_t kFirst = 0x0000FFFF00001000ull;
  std::vector<uint8_t> memory = {0xCA, 0xFE, 0xF0, 0x0D};
  K1394RangeDescriptor descriptor{kFirst, 4, memory.data(), 1, 0, 4};
  K1394RangeHandle range = nullptr;
  K1394Event requestEvent = nullptr;
  ASSERT_EQ(K1394MapAddressRange(adapter, &range, &descriptor, &requestEvent), K1394_SUCCESS);
  ForceServiceThreadThrowsForTests(ServiceThreadKind::IncomingRequest, GetParam().what, 1);
  for (int round = 0; round < 2; ++round) {
    fw::IncomingRequest request;
    request.header.transactionCode = fw::kTcodeReadQuadlet;
    request.header.destination = kFirst;
    request.header.dataLength = 4;
    ASSERT_TRUE(driver->InjectRequest(0, request));
    ASSERT_TRUE(driver->WaitRequestsTaken(0));
    const auto responses = driver->Responses();
    ASSERT_EQ(responses.size(), static_cast<size_t>(round + 1));
    EXPECT_EQ(responses.back().input.responseCode, fw::kResponseComplete);
    EXPECT_EQ(responses.back().data, memory);
  }
  ExpectReported(ServiceThreadKind::IncomingRequest);
  EXPECT_EQ(K1394UnmapAddressRange(range), K1394_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Throws, ServiceThreadFailureTest, ::testing::ValuesIn(kThrowCases),
                         [](const ::testing::TestParamInfo<ThrowCase>& info) {
                           return info.param.what == ForcedThrow::OutOfMemory ? "OutOfMemory" : "Other";
                         });

}  // namespace
}  // namespace zq::ieee1394::test
