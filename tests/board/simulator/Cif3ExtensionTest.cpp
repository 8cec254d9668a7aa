// The simulator's CIF3 extension on its own: the head's power and init bits, instruction 68 and
// callback 25, packets refused outside their area, and indexed transfers at their index.
#include <gtest/gtest.h>

#include "SimulatorTestSupport.h"

namespace zq::board::simtest {
namespace {

class Cif3ExtensionTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    SetKey("CIF3Extension", "1");
  }
  static uint16_t Status(TestSimulator& simulator) {
    uint16_t status = 0;
    int32_t bytes = 2;
    EXPECT_EQ(simulator.GetCameraParam(E_PRMID_STATUS, &status, &bytes), VREL_OK);
    return status;
  }
};

TEST_F(Cif3ExtensionTest, TheHeadStartsOffAndFollowsThePowerInstructions) {
  {
    SetKey("PWDExist", "0");
    auto simulator = Start("ZQ20");
    EXPECT_EQ(Status(*simulator), 0x0020);
  }
  SetKey("PWDExist", "1");
  auto simulator = Start("ZQ13");
  EXPECT_EQ(Status(*simulator), 0x1020);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_ON), VREL_OK);
  EXPECT_EQ(Status(*simulator), 0x1062);  // set before the power message
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x0480, 0x0480);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_OFF), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x04C2, 0);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_POWER_ON_DEFAULT_EEPROM), VREL_OK);
  EXPECT_EQ(Status(*simulator) & 0x0062, 0x0062);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(4));
  EXPECT_EQ(CallbackRecorder::Instance().Messages(), std::vector<int32_t>({14, 21, 15, 14}));
}

TEST_F(Cif3ExtensionTest, HeadProgramUpdateModeRaisesCallback25) {
  auto simulator = Start("ZQ13");
  ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_START_HEAD), VREL_OK);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(1));
  EXPECT_EQ(CallbackRecorder::Instance().Messages(), std::vector<int32_t>({25}));
  EXPECT_EQ(Status(*simulator) & 0x0100, 0x0100);
}

TEST_F(Cif3ExtensionTest, APacketOutsideItsAreaIsRefused) {
  auto simulator = Start("ZQ13");
  uint16_t area = 6;  // head microcontroller: 0x4000 + 0x1F800, 64-byte packets
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_UPDATE_AREA, &area, 2), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
  uint16_t state = 0;
  int32_t bytes = 2;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_UPDATE_STATE, &state, &bytes), VREL_OK);
  EXPECT_EQ(state & 0xFF, 2);
  std::vector<uint32_t> packet(16, 0x01010101);
  ASSERT_EQ(simulator->WriteRegister(static_cast<tagVREL_SPACE>(0), 0x40000, 16, packet.data()), VREL_OK);
  uint16_t address[2] = {0x4000, 0};
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_UPDATE_ADDRESS, address, 4), VREL_OK);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  uint16_t sum[2] = {};
  bytes = 4;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_UPDATE_CHECKSUM, sum, &bytes), VREL_OK);
  EXPECT_EQ(sum[0], 64);
  bytes = 2;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_UPDATE_STATE, &state, &bytes), VREL_OK);
  EXPECT_EQ(state & 0xFF, 4);
  for (uint32_t outside : {0x3FC0u, 0x4000u + 0x1F800u - 32u, 0x4000u + 0x1F800u}) {
    address[0] = static_cast<uint16_t>(outside);
    address[1] = static_cast<uint16_t>(outside >> 16);
    ASSERT_EQ(simulator->SetCameraParam(E_PRMID_UPDATE_ADDRESS, address, 4), VREL_OK);
    ASSERT_EQ(simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
    bytes = 2;
    ASSERT_EQ(simulator->GetCameraParam(E_PRMID_UPDATE_STATE, &state, &bytes), VREL_OK);
    EXPECT_EQ(state & 0xFF, 6) << outside;
  }
}

TEST_F(Cif3ExtensionTest, IndexedTransfersAddressTheWordsAtTheIndex) {
  auto simulator = Start("ZQ13");
  uint16_t words[2] = {0x1111, 0x2222};
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_EEPROM, words, 4, 2560), VREL_OK);
  uint16_t back[3] = {9, 9, 9};
  int32_t bytes = 6;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_EEPROM, back, &bytes, 2559), VREL_OK);
  EXPECT_EQ(back[0], 0);  // the entry grew with zeros
  EXPECT_EQ(back[1], 0x1111);
  EXPECT_EQ(back[2], 0x2222);
  bytes = 2;
  ASSERT_EQ(simulator->GetCameraParam(E_PRMID_EEPROM, back, &bytes, 4000), VREL_OK);
  EXPECT_EQ(back[0], 0);
}

}  // namespace
}  // namespace zq::board::simtest
