// General and service operations of the base camera on a scripted board: temperatures, target
// temperature, power state, serial numbers, versions, EEPROM and memory ranges, debug registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "BringupSupport.h"
#include "ScriptedBoard.h"
#include "driver/CameraZQ10.h"

namespace zq::driver::bringup {
namespace {

// Status word the scripted board returns on every status read in SetUp. InitCamera accepts it, and
// the power-state test later reads the same word with 0x0002 added.
constexpr uint16_t kStatusReadyHead = 0x0029;

// A ZQ10 on a scripted board, initialised (state 4).
class ReadyCameraTest : public SimulatorTest {
 protected:
  // Order matters here. The board and its slot must exist before CAM_CreateCameraEx so the new
  // camera binds this board. A callback must be registered before InitCamera, or InitCamera
  // refuses with kCAM_NO_CALLBACK_FUNC.
  void SetUp() override {
    SimulatorTest::SetUp();
    board_ = new ScriptedBoard(&fate_);
    board_->readWords[E_PRMID_STATUS] = {kStatusReadyHead};
    // The SDRAM controller version that GetVersion returns and HardwareFlag judges is read from
    // these words. Each word carries two characters, low byte first: 0x3056 gives "V0".
    board_->readWords[E_PRMID_IMAGE_PROCESSOR_VERSIONS] = {0x3056, 0x2E31, 0x3130, 0x302E, 0x0031};  // "V01.01.01"
    slot_ = std::make_unique<BoardSlot>(board_);
    // The handle is a CCameraCore pointer, so it is cast to that type first and then checked down
    // to the ZQ10 class.
    camera_ = dynamic_cast<CCameraZQ10*>(static_cast<CCameraCore*>(CAM_CreateCameraEx("ZQ10:1", 1)));
    ASSERT_NE(camera_, nullptr);
    ASSERT_EQ(camera_->RegisterCallback(&ReportLog::Callback, &log_), 1);
    ASSERT_EQ(camera_->InitCamera(0, nullptr), 1);
    // The completion is raised by hand, as the board's threads would raise it. Without it the
    // camera stays initialising, and the wait below times out.
    CCameraZQ::PreCameraBoardCallback(VRELMSG_INIT_COMPLETE, 0, 0, nullptr, nullptr, camera_);
    ASSERT_TRUE(log_.WaitFor(1));
    ASSERT_EQ(camera_->State(), kCamStateIdle);
    // Dropping the power-on and initialisation writes lets each test's write checks see only the
    // writes that test caused.
    board_->writes.clear();
  }

  // Declared before board_ and slot_ so it is destroyed after them. The board keeps a pointer to
  // it until the board itself goes.
  BoardFate fate_;
  ScriptedBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  ReportLog log_;
  CCameraZQ10* camera_ = nullptr;
};

// The cases fix the rule: the high byte is the signed whole degrees and the low nibble is
// sixteenths, while the low byte's upper nibble is ignored. So 0x7F0F is 127 + 15/16 = 127.9375,
// 0xFF08 is -1 + 8/16 = -0.5, and 0x01F0 is still 1.0.
TEST(TemperatureWord, ConvertsTheTwelveBitValue) {
  struct Case {
    uint16_t word;
    double degrees;
  };
  for (const Case& c : {Case{0x0190, 1.0}, Case{0xFF08, -0.5}, Case{0x0000, 0.0}, Case{0x7F0F, 127.9375},
                        Case{0x80F0, -128.0}, Case{0x01F0, 1.0}}) {
    // The word is streamed in hex so a failing case names its input.
    EXPECT_DOUBLE_EQ(CCameraZQ::ConvertCCDHwTempToAppTemp(c.word), c.degrees) << std::hex << c.word;
  }
}

TEST_F(ReadyCameraTest, HardwareFlagFollowsTheSdramControllerVersion) {
  // The flag follows from the version words set in SetUp; "V01.01" gives 0.
  EXPECT_EQ(camera_->HardwareFlag(), 0) << "V01.01 gives flag 0";
}

TEST_F(ReadyCameraTest, TemperaturesAndTargetTemperature) {
  board_->readWords[E_PRMID_SENSOR_TEMPERATURE] = {0x0190};
  board_->readWords[E_PRMID_OUTSIDE_TEMPERATURE] = {0xFF08};
  double sensor = 0.0;
  double outside = 0.0;
  ASSERT_EQ(camera_->GetCCDTemperature(1, &sensor), 1);
  ASSERT_EQ(camera_->GetOutSideTemperature(1, &outside), 1);
  EXPECT_DOUBLE_EQ(sensor, 1.0);
  EXPECT_DOUBLE_EQ(outside, -0.5);
  // Mode 0 (asynchronous) is refused for this getter, and the refusal is stored as the error pair.
  EXPECT_EQ(camera_->GetCCDTemperature(0, &sensor), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
  EXPECT_EQ(camera_->GetCCDTemperature(1, nullptr), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_API_INVALID_PARAM));

  // A target of 16 is refused before anything is written, as the next check shows.
  EXPECT_EQ(camera_->SetCCDTargetTemperature(1, 16), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_INVALID_CCD_TARGET_TEMPERATURE));
  EXPECT_TRUE(board_->WritesTo(E_PRMID_TARGET_TEMPERATURE).empty());
  // The target goes out as a signed byte in the low half of one word: -15 becomes 0xF1, stored as
  // 0x00F1. Reading 0x00F1 back gives -15 again.
  ASSERT_EQ(camera_->SetCCDTargetTemperature(1, -15), 1);
  EXPECT_EQ(board_->LastWords(E_PRMID_TARGET_TEMPERATURE), std::vector<uint16_t>{0x00F1});
  board_->readWords[E_PRMID_TARGET_TEMPERATURE] = {0x00F1};
  int32_t target = 0;
  ASSERT_EQ(camera_->GetCCDTargetTemperature(1, &target), 1);
  EXPECT_EQ(target, -15);
}

TEST_F(ReadyCameraTest, PowerStateTwiceGivesTwentyOne) {
  // InitCamera powered the head on.
  EXPECT_EQ(camera_->SetPowerState(1, kCAM_POWER_ON), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_ALREADY_POWER_STATE_SET));
  // The value 2 lies outside the power-state enumeration.
  EXPECT_EQ(camera_->SetPowerState(1, static_cast<tagCAM_POWER_STATE>(2)), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_INVALID_POWER_STATE));
  // Neither refused call reached the board.
  EXPECT_TRUE(board_->WritesTo(E_PRMID_STATUS).empty());
  // GetPowerState reads the status word itself and reports on when 0x0002 is set.
  board_->readWords[E_PRMID_STATUS] = {kStatusReadyHead | 0x0002};  // powered
  tagCAM_POWER_STATE state = kCAM_POWER_OFF;
  ASSERT_EQ(camera_->GetPowerState(1, &state), 1);
  EXPECT_EQ(state, kCAM_POWER_ON);
}

TEST_F(ReadyCameraTest, SerialNumbersKeepSevenCharactersAndDropHighBytes) {
  board_->readWords[E_PRMID_HEAD_SERIAL] = {0x4241, 0x4443, 0x4645, 0x4847};  // "ABCDEFGH"
  char text[16];
  // The 'x' fill makes a missing terminator show up as trailing x's in the compare.
  std::memset(text, 'x', sizeof(text));
  ASSERT_EQ(camera_->GetSerialNumber(1, kCAM_DEVICE_HEAD, text), 1);
  // The board holds eight characters; only the first seven are kept.
  EXPECT_STREQ(text, "ABCDEFG");
  board_->readWords[E_PRMID_BOARD_SERIAL] = {0x4131, 0x0032 | 0x8000, 0, 0};  // "1A2" then a byte of 0x80
  ASSERT_EQ(camera_->GetSerialNumber(1, kCAM_DEVICE_PCI_BOARD, text), 1);
  // The third word's high byte of 0x80 is dropped, and the text ends there.
  EXPECT_STREQ(text, "1A2");
  // The SDRAM controller has no serial number, so it is refused as a device id.
  EXPECT_EQ(camera_->GetSerialNumber(1, kCAM_DEVICE_SDRAM_CONTROLLER, text), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_EST_INVALID_DEVICE_ID));
  ASSERT_EQ(camera_->SetSerialNumber(1, kCAM_DEVICE_HEAD, "123456789"), 1);
  // Of the nine characters given, only seven are written, two per word with the low byte first.
  // The last word carries '7' and a zero high byte.
  EXPECT_EQ(board_->LastWords(E_PRMID_HEAD_SERIAL), (std::vector<uint16_t>{0x3231, 0x3433, 0x3635, 0x0037}));
}

TEST_F(ReadyCameraTest, VersionsByDevice) {
  char text[64] = {};
  ASSERT_EQ(camera_->GetVersion(1, kCAM_DEVICE_SDRAM_CONTROLLER, text), 1);
  EXPECT_STREQ(text, "V01.01.01");
  EXPECT_EQ(camera_->GetVersion(1, kCAM_DEVICE_BOOT_LOADER, text), 0) << "the ZQ10 refuses device 9";
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_EST_INVALID_DEVICE_ID));
  ASSERT_EQ(camera_->GetVersion(1, kCAM_DEVICE_DRIVER_LIBRARY, text), 1);
  int a = -1, b = -1, c = -1, d = -1;
  // The driver library version is four dot-separated numbers; the text is streamed so a mismatch
  // shows it.
  EXPECT_EQ(std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d), 4) << text;
  EXPECT_EQ(camera_->GetVersion(1, kCAM_DEVICE_HEAD, nullptr), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_API_INVALID_PARAM));
}

TEST_F(ReadyCameraTest, EepromAndMemoryRanges) {
  uint16_t word = 0;
  board_->readWords[E_PRMID_EEPROM] = {0x1234};
  // 0x3FFF is the last word address that can be read.
  ASSERT_EQ(camera_->GetEepromData(1, 0x3FFF, 1, &word), 1);
  EXPECT_EQ(word, 0x1234);
  struct Refused {
    uint32_t address;
    uint32_t count;
  };
  // Each case is refused: a start past 0x3FFF, a range whose end passes 0x4000, a count above
  // 0x4000, and a count of zero.
  for (const Refused& r : {Refused{0x4000, 1}, Refused{0x3FFF, 2}, Refused{0, 0x4001}, Refused{0, 0}}) {
    EXPECT_EQ(camera_->SetEepromData(1, r.address, r.count, &word), 0) << r.address << " " << r.count;
    EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_API_INVALID_PARAM));
  }
  // No refused case wrote anything to the board.
  EXPECT_TRUE(board_->WritesTo(E_PRMID_EEPROM).empty());
  EXPECT_EQ(camera_->GetEepromData(0, 0, 1, &word), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));

  uint32_t value = 7;
  // One value at 4092 and one at 4096 are accepted.
  EXPECT_EQ(camera_->SetMemoryData(1, 4092, 1, &value), 1);
  EXPECT_EQ(camera_->SetMemoryData(1, 4096, 1, &value), 1);
  // Refused: an address of 0x100000, two values from 0xFFFFC, two values from 4092 (although one
  // is accepted there), and a count of zero.
  for (const Refused& r : {Refused{0x100000, 1}, Refused{0xFFFFC, 2}, Refused{4092, 2}, Refused{0, 0}}) {
    EXPECT_EQ(camera_->GetMemoryData(1, r.address, r.count, &value), 0) << r.address << " " << r.count;
    EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_API_INVALID_PARAM));
  }
}

TEST_F(ReadyCameraTest, DebugRegisters) {
  uint16_t value = 0;
  // Register 6 is out of range and is refused as a device id.
  EXPECT_EQ(camera_->GetCameraDebugReg(1, static_cast<tagCAM_DEBUG_REGISTER_EX>(6), 0, &value), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_EST_INVALID_DEVICE_ID));
  ASSERT_EQ(camera_->SetCameraDebugReg(1, static_cast<tagCAM_DEBUG_REGISTER_EX>(5), 3, 0xBEEF), 1);
  // A write to register 5 lands on its own parameter, with the requested index as the first index.
  const auto writes = board_->WritesTo(E_PRMID_DEBUG_REGISTER_5);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].firstIndex, 3);
  EXPECT_EQ(writes[0].words, std::vector<uint16_t>{0xBEEF});
  // A board reporting an unfinished configuration refuses even register 0, with the interface-card
  // error.
  board_->configStatus = E_CONFIGSTATUS_NOT_CONFIGURED;
  EXPECT_EQ(camera_->GetCameraDebugReg(1, static_cast<tagCAM_DEBUG_REGISTER_EX>(0), 0, &value), 0);
  EXPECT_EQ(Pair(camera_), ErrorPair(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED));
}

TEST_F(ReadyCameraTest, InternalParameters) {
  int32_t value = -1;
  // A null output is refused before the value is looked up.
  EXPECT_EQ(camera_->GetInternalParam(2, nullptr), 0);
  ASSERT_EQ(camera_->GetInternalParam(2, &value), 1);
  EXPECT_EQ(value, kCamTypeZQ10);
  // Parameters 7 and 8 read 0 on this camera.
  ASSERT_EQ(camera_->GetInternalParam(7, &value), 1);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(camera_->GetInternalParam(8, &value), 1);
  EXPECT_EQ(value, 0);
}

}  // namespace
}  // namespace zq::driver::bringup
