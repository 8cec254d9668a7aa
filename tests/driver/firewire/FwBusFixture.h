#pragma once
// A simulated 1394 bus with FireWire camera heads for the camera-object tests: the replacement
// driver with one adapter holding a ZQ31 head, a ZQ36 head and a node that is no camera; the 1394
// library initialised under shared-counter names private to this process; "Veltrane.ini" in a
// temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "board/VeltraneIni.h"
#include "firewire/BrambelCameraObj.h"
#include "firewire/NodeTable.h"
#include "fw1394/ReplacementFw1394Driver.h"
#include "fw1394/SimulatedCameraHead.h"
#include "ieee1394/K1394.h"
#include "ieee1394/SorbelTesting.h"
#include "platform/CrossProcess.h"
#include "testsupport/TempDir.h"

namespace zq::firewire::test {

using fw1394::HeadModel;
using fw1394::HeadOptions;
using fw1394::ReplacementFw1394Driver;
using fw1394::SimulatedCameraHead;

constexpr uint64_t kZq31Guid = 0x0000B0C0D0012345ull;  // serial 0x12345 = 74565
constexpr uint64_t kZq36Guid = 0x0000B0C0D0054321ull;
constexpr uint64_t kPlainGuid = 0x0000A1B2C3D40002ull;

inline std::string TestSuffix() { return "-zqfwtest-" + std::to_string(getpid()); }

// Shared-counter names private to this process; removed when the test ends.
class PrivateSharedNames {
 public:
  PrivateSharedNames() { ieee1394::SetSharedNameSuffixForTests(TestSuffix()); }
  ~PrivateSharedNames() {
    platform::SharedMemory::Unlink("KALP1394API_SharedMemory" + TestSuffix());
    platform::CrossProcessMutex::Unlink("KALP1394API_SharedMemory_Mutex" + TestSuffix());
    ieee1394::SetSharedNameSuffixForTests("");
  }
};

// A camera object whose state tests may set (live view and still capture come with capture).
class TestCamera : public CBrambelCameraObj {
 public:
  using CBrambelCameraObj::CBrambelCameraObj;
  using CBrambelCameraObj::SetState;
  void SetExposureStateForTests(int32_t state) { m_exposureState = state; }
  int32_t FocusThreshold() const { return m_fcsThreshold; }
  uint32_t FocusReference() const { return m_fcsReference; }
};

class FwBusTest : public ::testing::Test {
 protected:
  virtual std::string IniText() const { return ""; }

  void SetUp() override {
    ini = temp.File("Veltrane.ini");
    testsupportWrite(ini, IniText());
    board::testing::SetVeltraneIniPath(ini);
    ReplacementFw1394Driver::Options options;
    fw1394::AdapterSpec adapter;
    adapter.nodes = {fw1394::NodeSpec{kZq31Guid, 2}, fw1394::NodeSpec{kZq36Guid, 2}, fw1394::NodeSpec{kPlainGuid, 2}};
    options.adapters.push_back(adapter);
    driver = std::make_unique<ReplacementFw1394Driver>(options);
    zq31 = std::make_shared<SimulatedCameraHead>(HeadOptions{HeadModel::ZQ31, kZq31Guid});
    zq36 = std::make_shared<SimulatedCameraHead>(HeadOptions{HeadModel::ZQ36, kZq36Guid});
    driver->SetResponder(0, kZq31Guid, zq31);
    driver->SetResponder(0, kZq36Guid, zq36);
    ASSERT_EQ(K1394Initialize(), K1394_SUCCESS);
  }
  void TearDown() override {
    table.reset();
    K1394Terminate();
    driver.reset();
    board::testing::SetVeltraneIniPath("");
  }

  static void testsupportWrite(const std::string& path, const std::string& text) {
    zq::test::WriteTextFile(path, text);
  }

  uint8_t PhysicalOf(uint64_t guid) const { return static_cast<uint8_t>(driver->NodeIdOf(0, guid) & 0x3F); }

  // A node table opened on the adapter.
  CIeee1394NodeTable& Table() {
    if (!table) {
      table = std::make_unique<CIeee1394NodeTable>();
      EXPECT_TRUE(table->Open(1));
    }
    return *table;
  }

  // A camera object on the ZQ31 head, its ROM read.
  std::unique_ptr<TestCamera> MakeCamera() {
    auto camera = std::make_unique<TestCamera>(Table().Adapter(), PhysicalOf(kZq31Guid), Table().SpeedCode(),
                                               Table().ManagerNodeId());
    EXPECT_TRUE(camera->ReadConfigRom());
    return camera;
  }

  zq::test::ScopedTempDir temp;
  std::string ini;
  PrivateSharedNames names;
  std::unique_ptr<ReplacementFw1394Driver> driver;
  std::shared_ptr<SimulatedCameraHead> zq31;
  std::shared_ptr<SimulatedCameraHead> zq36;
  std::unique_ptr<CIeee1394NodeTable> table;
};

}  // namespace zq::firewire::test
