// Library lifecycle, the adapter list and the shared counters.
#include <sys/wait.h>

#include <vector>

#include "BusFixture.h"

namespace zq::ieee1394::test {
namespace {

namespace fw = zq::fw1394;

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
  PrivateSharedNames names;
  ReplacementFw1394Driver driver;
  ASSERT_EQ(K1394Initialize(), K1394_SUCCESS);
  EXPECT_EQ(K1394Initialize(), K1394_ALREADY_INITIALIZED);
  uint32_t count = 0;
  EXPECT_EQ(K1394GetAdapters(&count), K1394_SUCCESS);
  EXPECT_EQ(count, 1u);
  K1394Terminate();
  K1394Terminate();  // nothing when not initialised
  EXPECT_EQ(K1394GetAdapters(&count), K1394_NOT_INITIALIZED);
  ASSERT_EQ(K1394Initialize(), K1394_SUCCESS);
  K1394Terminate();
}

TEST(SorbelLifecycle, WithoutAdaptersEveryFunctionReportsNotInitialised) {
  PrivateSharedNames names;
  EXPECT_EQ(K1394Initialize(), K1394_NOT_FOUND);
  EXPECT_EQ(DevList_GetFirst(), nullptr) << "a failed start keeps nothing";
  K1394AdapterHandle adapter = nullptr;
  EXPECT_EQ(K1394OpenAdapter(1, nullptr), K1394_INVALID_ARGUMENT);
  uint32_t u32 = 0;
  uint8_t u8 = 0;
  uint64_t u64 = 0;
  K1394ResourceHandle resource = nullptr;
  K1394RangeHandle range = nullptr;
  char text[16] = {};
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
    EXPECT_EQ(record->device, K1394_INVALID_DEVICE);
    numbers.push_back(record->number);
  }
  ASSERT_EQ(numbers.size(), 16u);
  EXPECT_EQ(numbers[0], 1u);
  EXPECT_EQ(numbers[1], 3u) << "the unreadable second interface keeps its number";
  EXPECT_EQ(numbers[15], 17u);
  EXPECT_STREQ(DevList_GetFirst()->path, driver.PathOf(0).c_str());
  K1394AdapterHandle handle = nullptr;
  EXPECT_EQ(K1394OpenAdapter(2, &handle), K1394_NOT_FOUND);
  EXPECT_EQ(K1394OpenAdapter(17, &handle), K1394_INVALID_ARGUMENT);
  K1394Terminate();
}

TEST_F(BusTest, OpeningAndClosingAdapters) {
  K1394AdapterHandle handle = reinterpret_cast<K1394AdapterHandle>(1);
  EXPECT_EQ(K1394OpenAdapter(0, &handle), K1394_INVALID_ARGUMENT);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(K1394OpenAdapter(2, &handle), K1394_NOT_FOUND);
  EXPECT_EQ(K1394OpenAdapter(1, &handle), K1394_ALREADY_OPEN);
  EXPECT_EQ(handle, adapter);
  EXPECT_EQ(driver->CountOf(fw::ioctl::kRegisterClient), 0u) << "the first open registered already";
  EXPECT_EQ(driver->OpenFiles(), 1);
  EXPECT_EQ(K1394CloseAdapter(adapter), K1394_SUCCESS);
  EXPECT_EQ(driver->OpenFiles(), 0);
  EXPECT_EQ(K1394CloseAdapter(adapter), K1394_INVALID_HANDLE);
  EXPECT_EQ(K1394CloseAdapter(nullptr), K1394_INVALID_HANDLE);
  uint32_t generation = 0;
  EXPECT_EQ(K1394GetGenerationCount(adapter, &generation), K1394_INVALID_HANDLE);
  EXPECT_EQ(K1394OpenAdapter(1, &handle), K1394_SUCCESS);
  EXPECT_EQ(handle, adapter) << "the handle keeps its value across opens";
  EXPECT_EQ(driver->CountOf(fw::ioctl::kRegisterClient), 1u);
  EXPECT_EQ(K1394GetGenerationCount(adapter, &generation), K1394_SUCCESS);
}

// A child process that allocates one resource once released and exits with its id.
int AllocateInChild(int gate) {
  char go = 0;
  if (read(gate, &go, 1) != 1) return 100;
  ReplacementFw1394Driver driver;
  if (K1394Initialize() != K1394_SUCCESS) return 101;
  K1394AdapterHandle adapter = nullptr;
  if (K1394OpenAdapter(1, &adapter) != K1394_SUCCESS) return 102;
  platform::Event notification(false, false);
  K1394ResourceHandle resource = nullptr;
  if (K1394AllocateResource(adapter, 1, 3, 2, 1, 8, 4, reinterpret_cast<uintptr_t>(&notification), &resource) != 0) {
    return 103;
  }
  const auto requests = driver.Requests();
  fw::AllocateInput input{};
  for (const auto& request : requests) {
    if (request.code == fw::ioctl::kAllocateResource) std::memcpy(&input, request.input.data(), sizeof(input));
  }
  K1394Terminate();
  return static_cast<int>(input.resourceId);
}

TEST(SorbelLifecycle, TwoProcessesGetConsecutiveResourceIds) {
  PrivateSharedNames names;  // the child inherits the names through the environment
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(gate[1]);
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
    EXPECT_EQ(WEXITSTATUS(status), 2);
    K1394Terminate();
  }
  close(gate[1]);
}

}  // namespace
}  // namespace zq::ieee1394::test
