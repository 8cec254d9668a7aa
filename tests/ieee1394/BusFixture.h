#pragma once
// A simulated 1394 bus for the library's tests: the replacement driver with its adapters, the
// library initialised under shared-counter names private to this test process, adapter 1 open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "fw1394/ReplacementFw1394Driver.h"
#include "ieee1394/K1394.h"
#include "ieee1394/SorbelTesting.h"
#include "platform/CrossProcess.h"

namespace zq::ieee1394::test {

using fw1394::ReplacementFw1394Driver;

constexpr uint64_t kCameraGuid = 0x0000A1B2C3D40001ull;
constexpr uint64_t kOtherGuid = 0x0000A1B2C3D40002ull;

inline std::string TestSuffix() { return "-zqtest-" + std::to_string(getpid()); }

// Names private to this process; removed when the test ends.
class PrivateSharedNames {
 public:
  PrivateSharedNames() { SetSharedNameSuffixForTests(TestSuffix()); }
  ~PrivateSharedNames() {
    platform::SharedMemory::Unlink("KALP1394API_SharedMemory" + TestSuffix());
    platform::CrossProcessMutex::Unlink("KALP1394API_SharedMemory_Mutex" + TestSuffix());
    SetSharedNameSuffixForTests("");
  }
};

class BusTest : public ::testing::Test {
 protected:
  virtual ReplacementFw1394Driver::Options DriverOptions() const { return {}; }

  void SetUp() override {
    driver = std::make_unique<ReplacementFw1394Driver>(DriverOptions());
    ASSERT_EQ(K1394Initialize(), K1394_SUCCESS);
    ASSERT_EQ(K1394OpenAdapter(1, &adapter), K1394_SUCCESS);
    driver->ClearRequests();
  }
  void TearDown() override {
    K1394Terminate();
    driver.reset();
  }

  uint16_t NodeOf(uint64_t guid) const { return driver->NodeIdOf(0, guid); }
  uint8_t PhysicalOf(uint64_t guid) const { return static_cast<uint8_t>(NodeOf(guid) & 0x3F); }

  PrivateSharedNames names;
  std::unique_ptr<ReplacementFw1394Driver> driver;
  K1394AdapterHandle adapter = nullptr;
};

inline uint32_t BigEndian(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace zq::ieee1394::test
