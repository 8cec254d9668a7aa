// The CIF3 base on a scripted board: versions, the enumeration probes, head power, the extended
// image processor and the head's CPU memory.
#include <gtest/gtest.h>

#include <cstring>

#include "Cif3Support.h"
#include "driver/CamApi.h"
#include "driver/CameraModels.h"

namespace zq::driver::cif3test {
namespace {

// Uses Cif3BoardTest's scripted board_, camera_ and Pair() as they stand, with no extra setup.
class Cif3VersionTest : public Cif3BoardTest {};

TEST_F(Cif3VersionTest, ItemsByDevice) {
  // TextWords packs the text into the words the scripted board answers when that parameter is
  // read.
  board_->readWords[E_PRMID_BOARD_IDENTIFICATION] = TextWords("PCIF3");
  board_->readWords[E_PRMID_HEAD_MODEL] = TextWords("M7726Q");
  board_->readWords[E_PRMID_EXTENDED_IP_VARIANT] = TextWords("PWD");
  board_->readWords[E_PRMID_TIMING_GENERATOR_VERSION] = {4321};
  board_->readWords[E_PRMID_BOARD_CPU_VERSIONS] = {7, 65535};
  struct Case {
    int device;
    const char* text;
  };
  // Each case reads a different parameter: device 6 the board identification, 13 the head model,
  // 11 the extended IP variant, 15 the timing generator version and 9 the board CPU versions.
  // Numbers come back as decimal text, and device 9 yields "65535", the second of its two words
  // {7, 65535}.
  for (const Case& c : {Case{6, "PCIF3"}, Case{13, "M7726Q"}, Case{11, "PWD"}, Case{15, "4321"}, Case{9, "65535"}}) {
    char text[32] = {};
    ASSERT_EQ(camera_->GetVersion(1, static_cast<tagCAM_DEVICE_ID>(c.device), text), 1) << c.device;
    EXPECT_STREQ(text, c.text) << c.device;
  }
  char text[32] = {};
  // Device 18 matches none of these, so the call fails with invalid device ID and no detail.
  EXPECT_EQ(camera_->GetVersion(1, static_cast<tagCAM_DEVICE_ID>(18), text), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_EST_INVALID_DEVICE_ID, kCAM_NO_DETAIL_ERROR}));
  // Once the board reports it is not configured, even a known device fails with configuration not
  // completed, so that check comes before the read.
  board_->configStatus = E_CONFIGSTATUS_NOT_CONFIGURED;
  EXPECT_EQ(camera_->GetVersion(1, static_cast<tagCAM_DEVICE_ID>(13), text), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED, kCAM_NO_DETAIL_ERROR}));
}

// Without a board, the earlier COM time-out is replaced by invalid object rather than left in
// place as a stale error.
TEST(Cif3VersionNoBoardTest, WithoutABoardTheErrorIsFresh) {
  OpenCIF3 camera;
  camera.SetError(kCAM_COM_TIMEOUT);
  char text[32] = {};
  EXPECT_EQ(camera.GetVersionFromHW(static_cast<tagCAM_DEVICE_ID>(13), text), 0);
  EXPECT_EQ(camera.ErrorCode(), kCAM_API_INVALID_OBJECT);
}

// The probes make their own board objects through the board factory.
class Cif3ProbeTest : public bringup::SimulatorTest {
 protected:
  // The board reports its instructions when it goes (the probe deletes it).
  class ProbedBoard : public Cif3Board {
   public:
    using Cif3Board::Cif3Board;
    // The probe deletes its board before the test can look at it, so the destructor saves the
    // board's instructions in a static for the test to read.
    ~ProbedBoard() override { lastInstructions_ = Instructions(); }
  };
  // MakeBoard is a plain function pointer with no fixture instance, which is why the interface,
  // model, current camera and instructions it uses are statics. The board notifies current_, so
  // power messages reach the camera under probe.
  static CVirtualCamera* MakeBoard(int32_t) {
    auto* board = new ProbedBoard(nullptr);
    board->notify = current_;
    board->readWords[E_PRMID_BOARD_IDENTIFICATION] = TextWords(interface_);
    board->readWords[E_PRMID_HEAD_MODEL] = TextWords(model_);
    return board;
  }
  void SetUp() override {
    SimulatorTest::SetUp();
    // The previous factory is kept and put back in TearDown, so later tests get the normal board
    // factory again.
    previous_ = CCameraZQ::SetBoardFactoryForTests(&MakeBoard);
  }
  void TearDown() override {
    CCameraZQ::SetBoardFactoryForTests(previous_);
    SimulatorTest::TearDown();
  }
  inline static std::string interface_ = "PCIF3";
  inline static std::string model_ = "M7727Q";
  inline static CCameraZQ* current_ = nullptr;
  inline static std::vector<int32_t> lastInstructions_;
  CCameraZQ::BoardFactory previous_ = nullptr;
};

TEST_F(Cif3ProbeTest, BoardModeNamesTheBoard) {
  interface_ = "PCIF3";
  // For index 0 the name is the board identification with ":1" appended, and a board identified as
  // "PCI55" is refused with the buffer left empty.
  CCameraZQCIF3 probe(CCameraZQCIF3::kProbeFrameBufferBytes);
  char name[32] = {};
  ASSERT_EQ(probe.ProbeBoard(0, name, sizeof(name)), 1);
  EXPECT_STREQ(name, "PCIF3:1");
  interface_ = "PCI55";
  CCameraZQCIF3 other(CCameraZQCIF3::kProbeFrameBufferBytes);
  char none[32] = {};
  EXPECT_EQ(other.ProbeBoard(0, none, sizeof(none)), 0);
  EXPECT_STREQ(none, "");
}

TEST_F(Cif3ProbeTest, HeadModelsByCode) {
  struct Case {
    const char* code;
    const char* name;
  };
  // Head codes must match exactly: "M7727QX" extends a known code and "M7720Q" is unknown, so both
  // return 0 with an empty name, while known codes at index 2 end in ":3".
  for (const Case& c : {Case{"M7727Q", "ZQ20:3"}, Case{"M7726Q", "ZQ13:3"}, Case{"M7727QX", ""}, Case{"M7720Q", ""}}) {
    interface_ = "PCIF3";
    model_ = c.code;
    auto probe = std::make_unique<CCameraZQCIF3>(CCameraZQCIF3::kProbeFrameBufferBytes);
    // Set before the probe builds its board, so MakeBoard points that board's messages at this
    // probe.
    current_ = probe.get();
    char name[32] = {};
    EXPECT_EQ(probe->ProbeHeadModel(2, name, sizeof(name)), *c.name != '\0' ? 1 : 0) << c.code;
    EXPECT_STREQ(name, c.name) << c.code;
    // The head was switched on to be asked and is left off.
    const std::vector<int32_t> instructions = lastInstructions_;
    ASSERT_FALSE(instructions.empty()) << c.code;
    EXPECT_EQ(instructions.front(), E_INSID_POWER_ON) << c.code;
    EXPECT_EQ(instructions.back(), E_INSID_POWER_OFF) << c.code;
    // Cleared because the probe is destroyed at the end of each pass.
    current_ = nullptr;
  }
}

TEST(Cif3ProbeRegistrationTest, TheEnumerationHasTheCif3Probe) {
  // Registering nullptr returns the probe that was registered, and registering it again afterwards
  // leaves the registry as it was.
  const Cif3EnumerationProbe registered = RegisterCif3EnumerationProbe(nullptr);
  EXPECT_NE(registered, nullptr);
  RegisterCif3EnumerationProbe(registered);
  EXPECT_NE(GetCameraModelHooks(CameraModel::CIF3Board).create, nullptr);
}

// --- Power ---------------------------------------------------------------------------------------

class Cif3PowerTest : public Cif3BoardTest {};

TEST_F(Cif3PowerTest, OnAndOffFollowTheHead) {
  ASSERT_EQ(camera_->SetPowerState(1, kCAM_POWER_ON), 1);
  EXPECT_EQ(board_->Instructions(), std::vector<int32_t>({E_INSID_POWER_ON}));
  EXPECT_EQ(camera_->State(), kCamStatePoweredOn);
  EXPECT_EQ(camera_->PowerState(), kCAM_POWER_ON);
  // A second switch-on is refused with already set and sends no second instruction.
  EXPECT_EQ(camera_->SetPowerState(1, kCAM_POWER_ON), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_ALREADY_POWER_STATE_SET, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(board_->Instructions().size(), 1u);
  ASSERT_EQ(camera_->SetPowerState(1, kCAM_POWER_OFF), 1);
  EXPECT_EQ(board_->Instructions().back(), E_INSID_POWER_OFF);
  EXPECT_EQ(camera_->State(), kCamStatePoweredOff);
}

// With the head already on, SetHeadPower(0) sends no instruction but still records the power state
// as on.
TEST_F(Cif3PowerTest, AHeadAlreadyOnIsNotSwitched) {
  board_->SetStatus(kHeadOn);
  ASSERT_EQ(camera_->SetHeadPower(0), 1);
  EXPECT_TRUE(board_->Instructions().empty());
  EXPECT_EQ(camera_->PowerState(), kCAM_POWER_ON);
}

TEST_F(Cif3PowerTest, DefaultEepromPowerOnUsesItsInstruction) {
  // The Debug key replaces the plain power-on instruction with the default-EEPROM one.
  WriteIni("[VirtualCamera]\nEnumMode=2\n[Debug]\nDefaultEEPROMPowerON=1\n");
  ASSERT_EQ(camera_->SetHeadPower(0), 1);
  EXPECT_EQ(board_->Instructions(), std::vector<int32_t>({E_INSID_POWER_ON_DEFAULT_EEPROM}));
}

TEST_F(Cif3PowerTest, RefusalsAndHeadFailures) {
  // Arguments 2 and -1 are refused with invalid power state before anything is sent to the board.
  EXPECT_EQ(camera_->SetHeadPower(2), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_INVALID_POWER_STATE);
  EXPECT_EQ(camera_->SetHeadPower(-1), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_INVALID_POWER_STATE);
  // A board status of 0 fails with the interface-card error before any instruction is sent.
  board_->SetStatus(0);
  EXPECT_EQ(camera_->SetHeadPower(0), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_IFCARD_ERROR);
  EXPECT_TRUE(board_->Instructions().empty());
  // The head answers, but does not come up.
  board_->SetStatus(kHeadOff);
  // powerOnBits is the status the board reports after switching on. Ready without powered, or
  // powered without ready, both fail with head power error and leave the camera off.
  board_->powerOnBits = kStatusReady;
  EXPECT_EQ(camera_->SetHeadPower(0), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_CAMERA_HEAD_POWER_ERROR);
  board_->SetStatus(kHeadOff);
  board_->powerOnBits = kStatusPowered;
  EXPECT_EQ(camera_->SetHeadPower(0), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_CAMERA_HEAD_POWER_ERROR);
  EXPECT_EQ(camera_->PowerState(), kCAM_POWER_OFF);
  EXPECT_EQ(camera_->State(), kCamStatePoweredOff);
}

TEST_F(Cif3PowerTest, NoMessageTimesOutAndALateOneDoesNotEndTheNextWait) {
  // With no notify target the power-on message never comes, so the switch gives up after at least
  // 1000 ms on the running clock.
  board_->notify = nullptr;
  {
    RunningClock clock;
    EXPECT_EQ(camera_->SetHeadPower(0), 0);
    EXPECT_EQ(camera_->ErrorCode(), kCAM_IFCARD_ERROR);
    EXPECT_GE(clock.Elapsed(), 1000u);
    // The late message arrives now; the next switch waits for its own.
    camera_->EstEventFunc(0, VRELMSG_POWER_ON_DONE, nullptr);
    board_->SetStatus(kHeadOff);
    EXPECT_EQ(camera_->SetHeadPower(0), 0);
    EXPECT_EQ(camera_->ErrorCode(), kCAM_IFCARD_ERROR);
  }
}

// The extended IP status bit is checked first, and its absence is an error with fitted 0. With the
// bit set, variant "PWD" reports fitted 1, and "Q20" succeeds but reports 0.
TEST_F(Cif3PowerTest, ExtendedImageProcessor) {
  board_->readWords[E_PRMID_EXTENDED_IP_VARIANT] = TextWords("PWD");
  int fitted = -1;
  board_->SetStatus(kHeadOn);
  EXPECT_EQ(camera_->IsExtendImageProcessor(&fitted), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_IFCARD_UNCONNETED_EDIP);
  EXPECT_EQ(fitted, 0);
  board_->SetStatus(kHeadOn | kStatusExtendedIP);
  ASSERT_EQ(camera_->IsExtendImageProcessor(&fitted), 1);
  EXPECT_EQ(fitted, 1);
  board_->readWords[E_PRMID_EXTENDED_IP_VARIANT] = TextWords("Q20");
  ASSERT_EQ(camera_->IsExtendImageProcessor(&fitted), 1);
  EXPECT_EQ(fitted, 0);
}

TEST(Cif3PowerNoBoardTest, DummyExtendedImageProcessorNeedsNoBoard) {
  zq::test::ScopedTempDir dir;
  // The Debug key reports an extended image processor without a board, and clearing the ini path
  // brings back failure with fitted 0.
  zq::test::WriteTextFile(dir.File("Veltrane.ini"), "[Debug]\nDummyExtendImageProcessor=1\n");
  zq::board::testing::SetVeltraneIniPath(dir.File("Veltrane.ini"));
  OpenCIF3 camera;
  int fitted = 0;
  EXPECT_EQ(camera.IsExtendImageProcessor(&fitted), 1);
  EXPECT_EQ(fitted, 1);
  zq::board::testing::SetVeltraneIniPath("");
  EXPECT_EQ(camera.IsExtendImageProcessor(&fitted), 0);
  EXPECT_EQ(fitted, 0);
}

// --- Head CPU memory ----------------------------------------------------------------------------

TEST_F(Cif3PowerTest, CpuMemoryByteByByteInStateOne) {
  // Every CPU-memory read answers 0x12AB, and only its low byte, 0xAB, lands in the output.
  board_->readWords[E_PRMID_CPU_DATA] = {0x12AB};
  unsigned char bytes[3] = {};
  ASSERT_EQ(camera_->GetFWCPUMemoryData(1, 0x80000, 3, bytes), 1);
  EXPECT_EQ(bytes[0], 0xAB);
  int addresses = 0;
  for (const auto& w : board_->writes) {
    if (w.id != E_PRMID_CPU_DATA) continue;
    EXPECT_EQ(w.bytes, 4);
    // Each byte needs its own 4-byte write of the address as two 16-bit words, low word first. For
    // example, 0x80000 goes as 0x0000 then 0x0008, and 3 bytes mean addresses 0x80000 to 0x80002.
    EXPECT_EQ(static_cast<uint32_t>(w.words[0]) | static_cast<uint32_t>(w.words[1]) << 16, 0x80000u + addresses);
    ++addresses;
  }
  EXPECT_EQ(addresses, 3);
  // A null buffer gives invalid param, mode 0 gives wrong synchronized mode, and the powered-on
  // state gives invalid state.
  EXPECT_EQ(camera_->GetFWCPUMemoryData(1, 0, 1, nullptr), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_INVALID_PARAM);
  EXPECT_EQ(camera_->GetFWCPUMemoryData(0, 0, 1, bytes), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_WRONG_SYNCHRONIZED_MODE);
  camera_->SetState(kCamStatePoweredOn);
  EXPECT_EQ(camera_->GetFWCPUMemoryData(1, 0, 1, bytes), 0);
  EXPECT_EQ(camera_->ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
}

}  // namespace
}  // namespace zq::driver::cif3test
