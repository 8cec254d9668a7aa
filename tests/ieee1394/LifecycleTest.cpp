// Library lifecycle, the adapter list and the shared counters; the guard of the K1394
// functions (an operation that throws fails its call, and the library goes on working).
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "BusFixture.h"

namespace zq::ieee1394::test {
namespace {

namespace fw = zq::fw1394;

// Builds driver options with one adapter per entry of `readable`. Entry i gets adapter GUID
// 0x1394000000000000 + i and one node with GUID kCameraGuid + 16 * i, so entry 2 has adapter GUID
// 0x1394000000000002 and node GUID kCameraGuid + 32. The flag is copied into the spec, which lets
// a test make a single interface unreadable.
ReplacementFw1394Driver::Options Adapters(std::vector<bool> readable) {
  ReplacementFw1394Driver::Options options;
  for (size_t i = 0; i < readable.size(); ++i) {
    fw::AdapterSpec spec;
    spec.guid = 0x1394000000000000ull + i;
    spec.nodes = {fw::NodeSpec{kCameraGuid + 16 * i, 2}};
    spec.readable = readable[i];
    options.adapters.push_back(spec);
  }
  return options;
}

TEST(SorbelLifecycle, SecondInitializeChangesNothingAndTerminateAllowsAnother) {
  // Constructed before any K1394 call and kept to the end of the test, so the shared state the
  // library creates is named for this test alone.
  PrivateSharedNames names;
  // The driver built with default options offers one adapter, which is why the count below is 1.
  ReplacementFw1394Driver driver;
  ASSERT_EQ(K1394Initialize(), K1394_SUCCESS);
  // The second call reports ALREADY_INITIALIZED and leaves the first start in place, so the
  // adapter list still answers with one adapter.
  EXPECT_EQ(K1394Initialize(), K1394_ALREADY_INITIALIZED);
  uint32_t count = 0;
  EXPECT_EQ(K1394GetAdapters(&count), K1394_SUCCESS);
  EXPECT_EQ(count, 1u);
  K1394Terminate();
  K1394Terminate();  // nothing when not initialised
  EXPECT_EQ(K1394GetAdapters(&count), K1394_NOT_INITIALIZED);
  // After Terminate the library can start again from scratch. The final Terminate keeps the next
  // test from inheriting a started library.
  ASSERT_EQ(K1394Initialize(), K1394_SUCCESS);
  K1394Terminate();
}

// No driver object exists here, so Initialize finds no adapter, returns NOT_FOUND and keeps no
// adapter list.
TEST(SorbelLifecycle, WithoutAdaptersEveryFunctionReportsNotInitialised) {
  PrivateSharedNames names;
  EXPECT_EQ(K1394Initialize(), K1394_NOT_FOUND);
  EXPECT_EQ(DevList_GetFirst(), nullptr) << "a failed start keeps nothing";
  K1394AdapterHandle adapter = nullptr;
  // A null output pointer is rejected as an argument even though the library is not started, so
  // this check runs before the initialisation check.
  EXPECT_EQ(K1394OpenAdapter(1, nullptr), K1394_INVALID_ARGUMENT);
  uint32_t u32 = 0;
  uint8_t u8 = 0;
  uint64_t u64 = 0;
  K1394ResourceHandle resource = nullptr;
  K1394RangeHandle range = nullptr;
  char text[16] = {};
  // A braced list evaluates its elements left to right, so OpenAdapter fails first and leaves
  // `adapter` null. Every later call therefore gets a null or dummy handle, and each must still
  // answer NOT_INITIALIZED rather than INVALID_HANDLE or INVALID_ARGUMENT.
  const K1394Result results[] = {K1394GetAdapters(&u32),
                                 K1394OpenAdapter(1, &adapter),
                                 K1394CloseAdapter(adapter),
                                 K1394ReadRegister(adapter, 0xFFC0, 0, 4, &u32, nullptr, nullptr),
                                 K1394WriteRegister(adapter, 0xFFC0, 0, 4, &u32, nullptr, nullptr),
                                 K1394LockRegister(adapter, 0xFFC0, 0, 2, 0, 0, 0, &u32, nullptr, nullptr),
                                 K1394DeviceOpen(adapter, 0, 1, nullptr),
                                 K1394DeviceClose(nullptr),
                                 K1394GetGenerationCount(adapter, &u32),
                                 K1394AllocateResource(adapter, 1, 0, 0, 1, 1, 1, 1, &resource),
                                 K1394GetCompleteQueue(resource, nullptr),
                                 K1394MapAddressRange(adapter, &range, nullptr, nullptr),
                                 K1394GetNextRequest(range, nullptr),
                                 K1394CompletePacket(nullptr),
                                 K1394NotifyBusResetStart(adapter, nullptr, nullptr),
                                 K1394GetAPIVersion(text, text),
                                 K1394GetSpeed(adapter, 0, &u8),
                                 K1394GetLinkActiveCount(adapter, &u64, &u8),
                                 K1394BandwidthAvailableIRM(adapter, 1, 0, 4, 0, &u32),
                                 K1394SendPhyPacket(adapter, 0)};
  for (K1394Result result : results) EXPECT_EQ(result, K1394_NOT_INITIALIZED);
  EXPECT_EQ(adapter, nullptr);
}

// Interface 2 of 17 is unreadable, so 16 records are built. A record's position is its 0-based
// index in the list, while its number is the 1-based interface number, so the skipped interface
// leaves a gap: numbers run 1, 3, 4, ..., 17.
TEST(SorbelLifecycle, SeventeenInterfacesGiveSixteenRecordsAndAnUnreadableOneIsCounted) {
  PrivateSharedNames names;
  std::vector<bool> readable(17, true);
  readable[1] = false;
  ReplacementFw1394Driver driver(Adapters(readable));
  ASSERT_EQ(K1394Initialize(), K1394_SUCCESS);
  uint32_t count = 0;
  ASSERT_EQ(K1394GetAdapters(&count), K1394_SUCCESS);
  EXPECT_EQ(count, 16u);
  std::vector<uint32_t> numbers;
  uint32_t position = 0;
  for (K1394AdapterRecord* record = DevList_GetFirst(); record != nullptr; record = record->next) {
    EXPECT_EQ(record->position, position++);
    // A fresh record holds no opened device until OpenAdapter is called for it.
    EXPECT_EQ(record->device, K1394_INVALID_DEVICE);
    numbers.push_back(record->number);
  }
  ASSERT_EQ(numbers.size(), 16u);
  EXPECT_EQ(numbers[0], 1u);
  EXPECT_EQ(numbers[1], 3u) << "the unreadable second interface keeps its number";
  EXPECT_EQ(numbers[15], 17u);
  EXPECT_STREQ(DevList_GetFirst()->path, driver.PathOf(0).c_str());
  K1394AdapterHandle handle = nullptr;
  // Number 2 has no record, so it is NOT_FOUND. Number 17 is reported as an invalid argument, not
  // as not found, even though a record carries that number.
  EXPECT_EQ(K1394OpenAdapter(2, &handle), K1394_NOT_FOUND);
  EXPECT_EQ(K1394OpenAdapter(17, &handle), K1394_INVALID_ARGUMENT);
  K1394Terminate();
}

TEST_F(BusTest, OpeningAndClosingAdapters) {
  // The handle starts non-null so the next line can show that a failed open clears the caller's
  // output.
  K1394AdapterHandle handle = reinterpret_cast<K1394AdapterHandle>(1);
  EXPECT_EQ(K1394OpenAdapter(0, &handle), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(K1394OpenAdapter(2, &handle), K1394_NOT_FOUND);
  // The fixture already opened adapter 1, so a second open reports ALREADY_OPEN and still hands
  // back the existing handle.
  EXPECT_EQ(K1394OpenAdapter(1, &handle), K1394_ALREADY_OPEN);
  EXPECT_EQ(handle, adapter);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kRegisterClient), 0u) << "the first open registered already";
  EXPECT_EQ(driver->OpenFiles(), 1);
  EXPECT_EQ(K1394CloseAdapter(adapter), K1394_SUCCESS);
  EXPECT_EQ(driver->OpenFiles(), 0);
  // After the close the same handle value is refused by every call, including a second close and
  // GetGenerationCount.
  EXPECT_EQ(K1394CloseAdapter(adapter), K1394_INVALID_HANDLE);
  EXPECT_EQ(K1394CloseAdapter(nullptr), K1394_INVALID_HANDLE);
  uint32_t generation = 0;
  EXPECT_EQ(K1394GetGenerationCount(adapter, &generation), K1394_INVALID_HANDLE);
  // Reopening gives back the same handle value and registers the client with the driver again,
  // exactly once.
  EXPECT_EQ(K1394OpenAdapter(1, &handle), K1394_SUCCESS);
  EXPECT_EQ(handle, adapter) << "the handle keeps its value across opens";
  EXPECT_EQ(driver->CountOf(fw::ioctl::kRegisterClient), 1u);
  EXPECT_EQ(K1394GetGenerationCount(adapter, &generation), K1394_SUCCESS);
}

// A child process that allocates one resource once released and exits with its id.
int AllocateInChild(int gate) {
  // Blocks until the parent writes one byte, so the child allocates only after the parent holds
  // its own resource. Exit codes 100 to 103 tell the parent which step failed, and they lie well
  // above the ids 1 and 2 the test expects.
  char go = 0;
  if (read(gate, &go, 1) != 1) return 100;
  // Built in the child after the fork, so the Requests() list below holds only the child's calls.
  ReplacementFw1394Driver driver;
  if (K1394Initialize() != K1394_SUCCESS) return 101;
  K1394AdapterHandle adapter = nullptr;
  if (K1394OpenAdapter(1, &adapter) != K1394_SUCCESS) return 102;
  platform::Event notification(false, false);
  K1394ResourceHandle resource = nullptr;
  if (K1394AllocateResource(adapter, 1, 3, 2, 1, 8, 4, reinterpret_cast<uintptr_t>(&notification), &resource) != 0) {
    return 103;
  }
  // The id the library sent in the last AllocateResource request becomes the exit status. An exit
  // status keeps only the low 8 bits, so an id of 258 would reach the parent as 2.
  const auto requests = driver.Requests();
  fw::AllocateInput input{};
  for (const auto& request : requests) {
    if (request.code == fw::ioctl::kAllocateResource) std::memcpy(&input, request.input.data(), sizeof(input));
  }
  K1394Terminate();
  return static_cast<int>(input.resourceId);
}

// The parent allocates first and must get id 1. The child, released only afterwards and with the
// parent still initialised, must get 2, which shows the ids come from a counter shared between the
// two processes.
TEST(SorbelLifecycle, TwoProcessesGetConsecutiveResourceIds) {
  PrivateSharedNames names;  // the child inherits the names through the environment
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  // Forking before the parent calls Initialize gives the child a library that is not yet started.
  const pid_t child = fork();
  if (child == 0) {
    close(gate[1]);
    // _exit ends the child without running the test framework's or static teardown a second time.
    _exit(AllocateInChild(gate[0]));
  }
  close(gate[0]);
  {
    ReplacementFw1394Driver driver;
    ASSERT_EQ(K1394Initialize(), K1394_SUCCESS);
    K1394AdapterHandle adapter = nullptr;
    ASSERT_EQ(K1394OpenAdapter(1, &adapter), K1394_SUCCESS);
    platform::Event notification(false, false);
    K1394ResourceHandle resource = nullptr;
    ASSERT_EQ(K1394AllocateResource(adapter, 1, 3, 2, 1, 8, 4, reinterpret_cast<uintptr_t>(&notification), &resource),
              K1394_SUCCESS);
    fw::AllocateInput input{};
    for (const auto& request : driver.Requests()) {
      if (request.code == fw::ioctl::kAllocateResource) std::memcpy(&input, request.input.data(), sizeof(input));
    }
    EXPECT_EQ(input.resourceId, 1u);
    const char go = 1;
    ASSERT_EQ(write(gate[1], &go, 1), 1);  // the child allocates while this process has the library loaded
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's id, received as its exit status, must follow the parent's 1.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    K1394Terminate();
  }
  close(gate[1]);
}

// --- No exception leaves a K1394 function ---------------------------------------------------

constexpr uint8_t kGuardChannel = 5;
// Two buffers are queued, and each gets header and payload storage sized by the constants below.
constexpr uint32_t kGuardBuffers = 2;
constexpr uint32_t kHeaderBytes = 1 * 4 * 8;         // 1 header quadlet x 8 packets
constexpr uint32_t kPayloadBytes = (2 + 1) * 4 * 8;  // 2 payload quadlets (+1 for kind 1) x 8 packets

// A row of the table below and the exception it is made to meet.
using GuardParam = std::tuple<size_t, ForcedThrow>;

// Each instance runs one row of kThrowingCalls against one kind of forced exception. The
// using-declarations make the fixture's protected adapter, driver and NodeOf public, so the
// table's lambdas, which receive a GuardTest&, can reach them.
class GuardTest : public BusTest, public ::testing::WithParamInterface<GuardParam> {
 public:
  using BusTest::adapter;
  using BusTest::driver;
  using BusTest::NodeOf;

  // Disarms any forced throw before the base teardown closes the adapter, so a throw left armed by
  // a failing test cannot hit the teardown calls.
  void TearDown() override {
    ForceThrowsForTests(ForcedThrow::Other, 0);
    BusTest::TearDown();
  }

  // Passes the address of the fixture's `notification` event as an integer. The event is a member,
  // so it lives as long as the resource allocated here.
  K1394Result AllocateStream(K1394ResourceHandle* made) {
    return K1394AllocateResource(adapter, 1, kGuardChannel, 2, 1, 2, 8, reinterpret_cast<uintptr_t>(&notification),
                                 made);
  }
  // Rebuilds every descriptor from zero and points it at its own header and payload vector. The
  // retry after a failed SetWaitQueue therefore queues fresh descriptors rather than whatever the
  // failed call left in them.
  K1394Result QueueBuffers() {
    for (uint32_t i = 0; i < kGuardBuffers; ++i) {
      buffers[i] = {};
      buffers[i].header = headers[i].data();
      buffers[i].payload = payloads[i].data();
      list[i] = &buffers[i];
    }
    return K1394SetWaitQueue(resource, list, kGuardBuffers);
  }

  platform::Event notification{false, false};
  K1394ResourceHandle resource = nullptr;
  // Each buffer's vector is sized once and never resized, so the pointers stored in the
  // descriptors stay valid while the driver fills them.
  std::vector<std::vector<uint8_t>> headers{kGuardBuffers, std::vector<uint8_t>(kHeaderBytes)};
  std::vector<std::vector<uint8_t>> payloads{kGuardBuffers, std::vector<uint8_t>(kPayloadBytes)};
  K1394QueueBuffer buffers[kGuardBuffers] = {};
  K1394QueueBuffer* list[kGuardBuffers] = {};
};

// After the retry of SetWaitQueue: the buffers come back filled, not as leftovers of the failed call.
void ExpectQueuedBuffersComeBack(GuardTest& t);

// Representative functions: a query, transactions, isochronous calls. `prepare` runs before the
// throw is forced; `afterwards` checks that the failed call left nothing behind, `afterRetry`
// that the retry did what it should.
struct ThrowingCall {
  // Becomes the first part of each test's name.
  const char* name;
  std::function<K1394Result(GuardTest&)> call;
  std::function<void(GuardTest&)> prepare;
  std::function<void(GuardTest&)> afterwards;
  std::function<void(GuardTest&)> afterRetry;
};

// The row index is the first test parameter, and a null hook is skipped.
const std::vector<ThrowingCall> kThrowingCalls = {
    {"GetGenerationCount",
     [](GuardTest& t) {
       uint32_t generation = 0;
       return K1394GetGenerationCount(t.adapter, &generation);
     },
     nullptr, nullptr, nullptr},
    {"ReadRegister",
     [](GuardTest& t) {
       uint8_t high[4] = {};
       return K1394ReadRegister(t.adapter, t.NodeOf(kCameraGuid), fw::kGuidHighAddress, 4, high, nullptr, nullptr);
     },
     nullptr, nullptr, nullptr},
    {"LockRegister",
     [](GuardTest& t) {
       uint32_t old = 0;
       // The lock goes to adapter 0's manager node and compare-swaps the maximum bandwidth with
       // itself, so the register keeps its value whether the lock runs once or twice.
       const uint16_t manager = t.driver->ManagerNodeId(0);
       return K1394LockRegister(t.adapter, manager, fw::kBandwidthAvailableAddress, fw::kLockCompareSwap,
                                fw::kMaxBandwidthUnits, fw::kMaxBandwidthUnits, 0, &old, nullptr, nullptr);
     },
     nullptr, nullptr, nullptr},
    {"AllocateResource", [](GuardTest& t) { return t.AllocateStream(&t.resource); }, nullptr,
     [](GuardTest& t) { EXPECT_EQ(t.driver->Resources(0), 0u); }, nullptr},
    {"SetWaitQueue", [](GuardTest& t) { return t.QueueBuffers(); },
     [](GuardTest& t) { ASSERT_EQ(t.AllocateStream(&t.resource), K1394_SUCCESS); },
     [](GuardTest& t) {
       // The failed call must leave no completed buffer behind and no entry queued in the driver
       // for the channel.
       K1394QueueBuffer* done = nullptr;
       EXPECT_EQ(K1394GetCompleteQueue(t.resource, &done), K1394_QUEUE_EMPTY);
       EXPECT_EQ(t.driver->QueuedEntries(0, kGuardChannel), 0u);
     },
     ExpectQueuedBuffersComeBack},
};

// A talker fills every payload byte with 7, and pumping must report both buffers handled. Each
// buffer is then polled for up to 5000 tries of 1 ms and must come back in the order it was
// queued. For channel 5 the expected first header quadlet is (8 << 16) | (5 << 8) | 0xA0 =
// 0x000805A0.
void ExpectQueuedBuffersComeBack(GuardTest& t) {
  t.driver->SetTalker(0, kGuardChannel,
                      [](uint8_t* payload, uint32_t bytes, uint64_t) { std::memset(payload, 7, bytes); });
  ASSERT_EQ(t.driver->PumpIsochronous(0, kGuardChannel, kGuardBuffers), kGuardBuffers);
  for (uint32_t i = 0; i < kGuardBuffers; ++i) {
    K1394QueueBuffer* done = nullptr;
    for (int tries = 0; tries < 5000 && K1394GetCompleteQueue(t.resource, &done) == K1394_QUEUE_EMPTY; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(done, &t.buffers[i]);
    EXPECT_EQ(done->status, K1394_SUCCESS);
    EXPECT_EQ(t.payloads[i][0], 7);
    EXPECT_EQ(BigEndian(t.headers[i].data()), (8u << 16) | (uint32_t{kGuardChannel} << 8) | 0xA0);
  }
  // A third read must find the queue empty, so no buffer is returned twice.
  K1394QueueBuffer* extra = nullptr;
  EXPECT_EQ(K1394GetCompleteQueue(t.resource, &extra), K1394_QUEUE_EMPTY);
}

// The forced throw must turn into NO_MEMORY for the out-of-memory kind and FAILURE for the other
// kind. It must also leave no transaction pending in the driver and must not stop the very same
// call from succeeding once the throw is disarmed.
TEST_P(GuardTest, AThrowFailsTheCallAndTheSameCallThenSucceeds) {
  const auto [row, what] = GetParam();
  const ThrowingCall& call = kThrowingCalls[row];
  if (call.prepare) call.prepare(*this);
  ForceThrowsForTests(what, 1);
  EXPECT_EQ(call.call(*this), what == ForcedThrow::OutOfMemory ? K1394_NO_MEMORY : K1394_FAILURE);
  ForceThrowsForTests(what, 0);
  EXPECT_EQ(driver->PendingTransactions(), 0u);
  if (call.afterwards) call.afterwards(*this);
  EXPECT_EQ(call.call(*this), K1394_SUCCESS);
  if (call.afterRetry) call.afterRetry(*this);
}

// Five rows times two kinds give ten tests, each named from its row and kind, for example
// ReadRegister_OutOfMemory.
INSTANTIATE_TEST_SUITE_P(Exports, GuardTest,
                         ::testing::Combine(::testing::Range<size_t>(0, kThrowingCalls.size()),
                                            ::testing::Values(ForcedThrow::OutOfMemory, ForcedThrow::Other)),
                         [](const ::testing::TestParamInfo<GuardParam>& info) {
                           return std::string(kThrowingCalls[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) == ForcedThrow::OutOfMemory ? "_OutOfMemory" : "_Other");
                         });

// With one throw armed, DevList_GetFirst returns null instead of letting the exception out. The
// throw is used up, so the very next call returns the record of the fixture's adapter. Both kinds
// are checked in turn.
TEST_F(BusTest, AnAdapterListThatThrowsGivesNoRecordAndTheNextReadGivesIt) {
  for (const ForcedThrow what : {ForcedThrow::OutOfMemory, ForcedThrow::Other}) {
    ForceThrowsForTests(what, 1);
    EXPECT_EQ(DevList_GetFirst(), nullptr);
    K1394AdapterRecord* record = DevList_GetFirst();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->adapter, adapter);
  }
}

}  // namespace
}  // namespace zq::ieee1394::test
