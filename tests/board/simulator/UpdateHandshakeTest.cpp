// The head's side of the firmware-update handshake: prepare, packets and their checksums, the
// answers of the update timers (on a manual clock), injected checksum and write errors, the key
// `ROM Status`, the flash and CPU-ROM read windows, the stored update image, and packets that
// would write outside their memory.
#include <sys/stat.h>

#include <fstream>

#include "SimulatorTestSupport.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

tagE_INSID Ins(int id) { return static_cast<tagE_INSID>(id); }

class UpdateHandshakeTest : public SimulatorTest {
 protected:
  // An update head without threads: the test runs the timers (as the capture loop would) on its
  // own thread, so the callbacks come there.
  void SetUp() override {
    SimulatorTest::SetUp();
    SetKey("Board", "ZQ11");
    m_clock = std::make_unique<zq::platform::ManualClock>();
    m_simulator = std::make_unique<TestSimulator>();
    ASSERT_EQ(m_simulator->RegisterCallback(&CallbackRecorder::Callback, nullptr), VREL_OK);
  }
  void TearDown() override {
    m_simulator.reset();
    m_clock.reset();
    SimulatorTest::TearDown();
  }

  static std::vector<int32_t> Callbacks() { return CallbackRecorder::Instance().Messages(); }

  void PutPacket(const Bytes& bytes, uint32_t offset = 0x40000) {
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    ASSERT_EQ(m_simulator->WriteRegister(static_cast<tagVREL_SPACE>(0), offset, static_cast<uint32_t>(words.size()),
                                         words.data()),
              VREL_OK);
    uint16_t size[2] = {static_cast<uint16_t>(bytes.size()), static_cast<uint16_t>(bytes.size() >> 16)};
    ASSERT_EQ(m_simulator->SetCameraParam(E_PRMID_UPDATE_PACKET_SIZE, size, 4), VREL_OK);
  }
  void SetPacketSize(uint32_t bytes) {
    uint16_t size[2] = {static_cast<uint16_t>(bytes), static_cast<uint16_t>(bytes >> 16)};
    ASSERT_EQ(m_simulator->SetCameraParam(E_PRMID_UPDATE_PACKET_SIZE, size, 4), VREL_OK);
  }
  void SelectArea(uint16_t area) { ASSERT_EQ(m_simulator->SetCameraParam(E_PRMID_UPDATE_AREA, &area, 2), VREL_OK); }
  void SetTestPath(uint16_t path) {
    uint16_t words[2] = {path, 0};
    ASSERT_EQ(m_simulator->SetCameraParam(E_PRMID_BEHAVIOR_MODE, words, 4), VREL_OK);
  }
  static uint8_t State() { return Register(0x0F32).empty() ? 0xEE : Register(0x0F32)[0]; }
  static uint32_t Checksum() {
    const Bytes c = Register(0x0F33);
    return c[0] | c[1] << 8 | c[2] << 16 | static_cast<uint32_t>(c[3]) << 24;
  }
  // Runs the timers after ms more of the manual clock.
  void After(uint32_t ms) {
    m_clock->Advance(ms);
    m_simulator->ROMUpdate();
  }
  uint16_t Flash(uint32_t address, uint16_t preset = 0xABCD) {
    uint16_t words[2] = {static_cast<uint16_t>(address >> 16), 0};
    EXPECT_EQ(m_simulator->SetCameraParam(E_PRMID_MEMORY_ADDRESS, words, 4), VREL_OK);
    words[0] = static_cast<uint16_t>(address);
    EXPECT_EQ(m_simulator->SetCameraParam(E_PRMID_MEMORY_DATA, words, 2), VREL_OK);
    uint16_t word = preset;
    int32_t bytes = 2;
    EXPECT_EQ(m_simulator->GetCameraParam(E_PRMID_MEMORY_DATA, &word, &bytes), VREL_OK);
    return word;
  }
  uint16_t CpuRom(uint32_t address, uint16_t preset = 0xABCD) {
    uint32_t value = address;
    uint16_t words[2] = {static_cast<uint16_t>(value), static_cast<uint16_t>(value >> 16)};
    EXPECT_EQ(m_simulator->SetCameraParam(E_PRMID_CPU_ADDRESS, words, 4), VREL_OK);
    uint16_t word = preset;
    int32_t bytes = 2;
    EXPECT_EQ(m_simulator->GetCameraParam(E_PRMID_CPU_DATA, &word, &bytes), VREL_OK);
    return word;
  }

  std::unique_ptr<zq::platform::ManualClock> m_clock;
  std::unique_ptr<TestSimulator> m_simulator;
};

TEST_F(UpdateHandshakeTest, PreparePacketChecksumAndTheirAnswers) {
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
  EXPECT_EQ(State(), 2);
  PutPacket(Bytes(16, 1));
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  EXPECT_EQ(State(), 4);
  EXPECT_EQ(Checksum(), 16u);
  // The written answer comes on the first pass more than 20 ms after the packet.
  After(20);
  EXPECT_TRUE(Callbacks().empty());
  After(1);
  EXPECT_EQ(Callbacks(), (std::vector<int32_t>{8}));
  // The prepared answer more than a second after the prepare.
  After(979);
  EXPECT_EQ(Callbacks(), (std::vector<int32_t>{8}));
  After(1);
  EXPECT_EQ(Callbacks(), (std::vector<int32_t>{8, 7}));
  After(5000);
  EXPECT_EQ(Callbacks().size(), 2u);  // each timer answers once
}

TEST_F(UpdateHandshakeTest, ResendOverwritesTheSameBytesAndAnswersLater) {
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
  SelectArea(0);
  PutPacket({1, 2, 3, 4});
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  PutPacket({9, 8, 7, 6});
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_RESEND_PACKET), VREL_OK);
  EXPECT_EQ(Checksum(), 30u);
  EXPECT_EQ(Flash(0), 9);
  EXPECT_EQ(Flash(3), 6);
  EXPECT_EQ(Flash(4), 0xFF);  // not written: the area's erased value
  After(21);
  EXPECT_EQ(Callbacks(), (std::vector<int32_t>{8}));
  After(9);
  EXPECT_EQ(Callbacks(), (std::vector<int32_t>{8}));
  After(1);
  EXPECT_EQ(Callbacks(), (std::vector<int32_t>{8, 9}));
}

TEST_F(UpdateHandshakeTest, WriteErrorsComeInCyclesOfTheTestPath) {
  for (const uint16_t path : {uint16_t{3}, uint16_t{4}}) {
    SCOPED_TRACE(path);
    CallbackRecorder::Instance().Clear();
    TestSimulator::WriteErrorCount().store(0);
    SetTestPath(path);
    ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
    std::vector<int32_t> answers;
    std::vector<uint8_t> states;
    for (int packet = 0; packet < 2 * (path + 1); ++packet) {
      PutPacket({1, 2});
      ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
      CallbackRecorder::Instance().Clear();
      After(21);
      const std::vector<int32_t> got = Callbacks();
      ASSERT_EQ(got.size(), 1u);
      answers.push_back(got[0] == 7 ? -1 : got[0]);
      states.push_back(State());
    }
    std::vector<int32_t> expected;
    std::vector<uint8_t> expectedStates;
    for (int cycle = 0; cycle < 2; ++cycle) {
      expected.push_back(8);
      expectedStates.push_back(4);
      for (int e = 0; e < path; ++e) {
        expected.push_back(10);
        expectedStates.push_back(6);
      }
    }
    EXPECT_EQ(answers, expected);
    EXPECT_EQ(states, expectedStates);
    After(1000);  // let the prepare's answer go
  }
}

TEST_F(UpdateHandshakeTest, ChecksumErrorsCountDownAfterAGoodPacket) {
  SetTestPath(1);
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
  std::vector<uint32_t> sums;
  for (int packet = 0; packet < 6; ++packet) {
    PutPacket(Bytes(16, 1));
    ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
    sums.push_back(Checksum());
  }
  EXPECT_EQ(sums, (std::vector<uint32_t>{16, 19, 18, 17, 16, 19}));
  // Test path 0 puts them right again once the countdown runs out.
  SetTestPath(0);
  TestSimulator::CheckSumErrorCount().store(0);
  PutPacket(Bytes(16, 1));
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  EXPECT_EQ(Checksum(), 16u);
}

TEST_F(UpdateHandshakeTest, RomStatusHoldsTheUpdateState) {
  struct Case {
    const char* value;
    uint8_t state;
  };
  const Case cases[] = {{"write error", 6}, {"Erase Error", 5}, {"ERASED", 2}, {"Erasing", 1},
                        {"Writing", 3},     {"written", 4},     {"Idle", 0},   {"something", 0}};
  for (const Case& c : cases) {
    SetRegister(0x0F32, {9, 9});
    SetKey("ROM Status", c.value);
    m_simulator->ROMUpdate();
    EXPECT_EQ(Register(0x0F32), (Bytes{c.state})) << c.value;
  }
  SetKey("ROM Status", "Auto");
  SetRegister(0x0F32, {9, 9});
  m_simulator->ROMUpdate();
  EXPECT_EQ(Register(0x0F32), (Bytes{9, 9}));
}

TEST_F(UpdateHandshakeTest, ReadWindowsShowTheAreas) {
  EXPECT_EQ(Flash(0x10), 0);  // nothing prepared yet
  EXPECT_EQ(CpuRom(0xE0000), 0);
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
  // One packet into each area at its start.
  const uint8_t marks[4] = {0x11, 0x22, 0x33, 0x44};
  for (uint16_t area = 0; area < 4; ++area) {
    ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);  // the write offset back to 0
    SelectArea(area);
    PutPacket({marks[area], 0x55});
    ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
    // Read back before the next prepare empties the areas.
    switch (area) {
      case 0:
        EXPECT_EQ(Flash(0x000000), 0x11);
        EXPECT_EQ(CpuRom(0xE0001), 0x55);
        break;
      case 1:
        EXPECT_EQ(Flash(0x390000), 0x22);
        EXPECT_EQ(CpuRom(0x80000), 0x22);
        break;
      case 2:
        EXPECT_EQ(Flash(0x080001), 0x55);
        break;
      default:
        EXPECT_EQ(Flash(0x200000), 0x44);
        break;
    }
  }
  // Addresses outside the windows give the caller's word with its low byte 0xFF.
  EXPECT_EQ(Flash(0x38FFFF), 0xABFF);
  EXPECT_EQ(Flash(0x3C0000, 0x1200), 0x12FF);
  EXPECT_EQ(CpuRom(0xFF700), 0xABFF);
  EXPECT_EQ(CpuRom(0x7FFFF), 0xABFF);
  // Erased bytes read 0xFF, zero-extended.
  EXPECT_EQ(Flash(0x1FFFFF), 0x00FF);
}

TEST_F(UpdateHandshakeTest, LeavingUpdateModeStoresTheWholeImage) {
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
  PutPacket({1, 2, 3, 4, 5});
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  uint16_t status = 0x0100;
  ASSERT_EQ(m_simulator->SetCameraParam(E_PRMID_STATUS, &status, 2), VREL_OK);
  EXPECT_FALSE(std::ifstream("_FWorFPGAMemory.mem").good());
  status = 0;
  ASSERT_EQ(m_simulator->SetCameraParam(E_PRMID_STATUS, &status, 2), VREL_OK);
  const std::string stored = zq::test::ReadTextFile(m_dir.File("_FWorFPGAMemory.mem"));
  ASSERT_EQ(stored.size(), 2097152u);
  EXPECT_EQ(stored.substr(0, 6), std::string("\x01\x02\x03\x04\x05\x00", 6));
  EXPECT_FALSE(std::ifstream("_FWorFPGAMemory.mem.new").good());
  // The areas stay readable; the next end of an update without a prepare stores nothing new.
  EXPECT_EQ(Flash(2), 3);
  std::remove("_FWorFPGAMemory.mem");
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_END), VREL_OK);
  EXPECT_FALSE(std::ifstream("_FWorFPGAMemory.mem").good());
}

TEST_F(UpdateHandshakeTest, AnImageThatCannotBeStoredLeavesTheOldFileWhole) {
  zq::test::WriteTextFile(m_dir.File("_FWorFPGAMemory.mem"), "old image");
  ASSERT_EQ(mkdir(m_dir.File("_FWorFPGAMemory.mem.new").c_str(), 0755), 0);  // the temporary file cannot be made
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_END), VREL_OK);
  EXPECT_EQ(zq::test::ReadTextFile(m_dir.File("_FWorFPGAMemory.mem")), "old image");
}

TEST_F(UpdateHandshakeTest, PacketsOutsideTheirMemoryAreRefusedAsWriteErrors) {
  // Before any prepare there is nothing to write into.
  PutPacket({1, 2});
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  EXPECT_EQ(State(), 6);
  After(21);
  EXPECT_EQ(Callbacks(), (std::vector<int32_t>{10}));

  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_PREPARE), VREL_OK);
  After(1001);
  CallbackRecorder::Instance().Clear();
  struct Case {
    const char* name;
    uint32_t bytes;
    int instruction;
  };
  SelectArea(0);
  const Case cases[] = {
      {"longer than the board memory after the window", 786433, 31},
      {"a resend before anything was written", 2, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallbackRecorder::Instance().Clear();
    SetPacketSize(c.bytes);
    ASSERT_EQ(m_simulator->InstructCamera(Ins(c.instruction)), VREL_OK);
    EXPECT_EQ(State(), 6);
    After(31);
    EXPECT_EQ(Callbacks().back(), 10);
  }
  EXPECT_EQ(Flash(0), 0xFF);  // nothing reached the area

  // Area 0 holds 1 MiB: a second packet of 786,432 bytes would run past it.
  CallbackRecorder::Instance().Clear();
  PutPacket(Bytes(16, 7));
  SetPacketSize(786432);
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  EXPECT_EQ(State(), 4);
  After(21);
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  EXPECT_EQ(State(), 6);
  After(21);
  EXPECT_EQ(Callbacks(), (std::vector<int32_t>{8, 10}));
  // The next packet continues where the accepted one ended (area 3 holds 2 MiB).
  SelectArea(3);
  PutPacket({5});
  ASSERT_EQ(m_simulator->InstructCamera(E_INSID_UPDATE_WRITE_PACKET), VREL_OK);
  EXPECT_EQ(State(), 4);
  EXPECT_EQ(Flash(0x200000 + 786432), 5);
}

}  // namespace
}  // namespace zq::board::simtest
