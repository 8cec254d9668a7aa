// Construction by model, the configuration keys of section Simulator, Exit's persistence and the
// board memory file.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SimulatorTestSupport.h"
#include "platform/Path.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

// The fixture adds nothing to SimulatorTest, so every case here runs with the base fixture's test
// folder, ini file and helpers.
class SimulatorConfigTest : public SimulatorTest {};

// One row per Board value: the kind both kind getters must report, the texts expected in 0x0002
// and 0x0005, and the status bytes expected in 0x0000.
struct ModelCase {
  const char* board;
  int32_t kind;
  const char* id2;
  const char* id5;
  Bytes status;
  // When true, 0x0F02 must be present and it, 0x0604 and 0x0704 must each hold one zero byte; when
  // false, 0x0F02 must be absent.
  bool zeroedSettings;
};

TEST_F(SimulatorConfigTest, EachModelStartsWithItsIdentificationAndStatus) {
  const ModelCase cases[] = {
      {"ZQ10", 0, "M7720R", "M7720Q", {0x63, 0x00}, false},      {"ZQ40BW", 1, "M7721R", "M7721Q", {0x63, 0x00}, false},
      {"ZQ11", 2, "M7722R", "M7722Q", {0xE1, 0x00}, false},      {"ZQ12", 3, "M7723R", "M7723Q", {0xE1, 0x00}, true},
      {"ZQ12-extra", 3, "M7723R", "M7723Q", {0xE1, 0x00}, true},  // first four characters decide
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.board);
    // Registers() is static, so the register map outlives each simulator; resetting before each
    // row keeps one model's registers from showing up under the next.
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    SetKey("Board", c.board);
    TestSimulator simulator;
    // CurrentBoardKind and GetBoardKind must agree with each other and with the row.
    EXPECT_EQ(simulator.CurrentBoardKind(), c.kind);
    EXPECT_EQ(simulator.GetBoardKind(), c.kind);
    // None of these five rows is a Pendrix board, unlike the ZQ13 and ZQ20 rows of the Cif3 test,
    // which report 1.
    EXPECT_EQ(simulator.IsPendrix(), 0);
    EXPECT_EQ(Register(0x0002), Text(c.id2));
    EXPECT_EQ(Register(0x0005), Text(c.id5));
    EXPECT_EQ(Register(0x0000), c.status);
    EXPECT_EQ(Present(0x0F02), c.zeroedSettings);
    if (c.zeroedSettings) {
      EXPECT_EQ(Register(0x0F02), Bytes{0});
      EXPECT_EQ(Register(0x0604), Bytes{0});
      EXPECT_EQ(Register(0x0704), Bytes{0});
    }
    // Registers of every model.
    EXPECT_EQ(Register(0x0003), Text("1A12345"));
    EXPECT_EQ(Register(0x0008), Text("V01.02.01 V01.03.01 V01.04.01"));
    EXPECT_EQ(Register(0x0502), Bytes{0x10});
    EXPECT_EQ(Register(0x050A), (Bytes{0x4C, 0x00, 0x96, 0x00, 0x1D, 0x00}));
    EXPECT_EQ(Register(0x0108), (Bytes{0x01, 0x00, 0x01, 0x00}));
    EXPECT_EQ(Register(0x0F0D), (Bytes{0, 0, 0, 0}));
  }
}

// With no Board key in the ini, construction behaves as ZQ10 (kind 0, ZQ10's identification and
// status) and writes the key back as "ZQ10".
TEST_F(SimulatorConfigTest, MissingBoardKeyMeansZQ10AndIsWrittenBack) {
  TestSimulator simulator;
  EXPECT_EQ(Key("Board"), "ZQ10");
  EXPECT_EQ(simulator.CurrentBoardKind(), 0);
  EXPECT_EQ(Register(0x0002), Text("M7720R"));
  EXPECT_EQ(Register(0x0000), (Bytes{0x63, 0x00}));
  // The other keys written at construction.
  EXPECT_EQ(Key("ShutterCount"), "0");
  EXPECT_EQ(Key("ExternalTrigger"), "0");
  EXPECT_EQ(Key("Error"), "0");
  EXPECT_EQ(Key("LiveImage"), "0");
  // StillImage defaults to "2", while the other four keys default to "0".
  EXPECT_EQ(Key("StillImage"), "2");
}

// An unrecognised Board value still gives kind 0, like ZQ10, but none of the model registers
// 0x0000, 0x0002 or 0x0005 are created, and the value stays in the ini unchanged.
TEST_F(SimulatorConfigTest, UnknownBoardGivesKindZeroWithoutModelRegisters) {
  SetKey("Board", "XQ99");
  SetKey("ExternalTrigger", "1");
  TestSimulator simulator;
  EXPECT_EQ(simulator.CurrentBoardKind(), 0);
  EXPECT_FALSE(Present(0x0000));
  EXPECT_FALSE(Present(0x0002));
  EXPECT_FALSE(Present(0x0005));
  EXPECT_TRUE(Present(0x0F21));  // every model's registers are there
  EXPECT_EQ(Key("Board"), "XQ99");
  // ExternalTrigger was set to "1" before construction and reads back "0", so construction
  // rewrites this key rather than keeping it.
  EXPECT_EQ(Key("ExternalTrigger"), "0");
  // "ZQ40" alone is not the monochrome model.
  CCameraBoardZQSimulator::ResetProcessStateForTests();
  SetKey("Board", "ZQ40");
  TestSimulator zq40;
  // 0x0002 stays absent, so "ZQ40" matches no model, whereas "ZQ40BW" does.
  EXPECT_FALSE(Present(0x0002));
}

struct Cif3Case {
  const char* board;
  const char* pwdExist;  // nullptr: key absent
  int32_t kind;
  Bytes status;
};

// In these rows, status byte 1 is 0x04 when PWDExist is missing or "1", and 0x14 when it is "0" or
// "2"; the kind is 4 for ZQ13 and 5 for ZQ20 whatever the key holds.
TEST_F(SimulatorConfigTest, Cif3ModelsTakeTheirStatusFromPWDExist) {
  const Cif3Case cases[] = {
      {"ZQ13", nullptr, 4, {0xE2, 0x04, 0x00}}, {"ZQ13", "1", 4, {0xE2, 0x04, 0x00}},
      {"ZQ13", "0", 4, {0xE2, 0x14, 0x00}},     {"ZQ20", "1", 5, {0xE2, 0x04, 0x00}},
      {"ZQ20", "2", 5, {0xE2, 0x14, 0x00}},
  };
  for (const Cif3Case& c : cases) {
    SCOPED_TRACE(std::string(c.board) + " PWDExist=" + (c.pwdExist != nullptr ? c.pwdExist : "(none)"));
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    SetKey("Board", c.board);
    // The nullptr row passes a null value, which is how that row leaves the key absent; the assert
    // makes sure the ini is written before the simulator reads it.
    ASSERT_TRUE(zq::platform::WritePrivateProfileString("Simulator", "PWDExist", c.pwdExist, m_ini.c_str()));
    TestSimulator simulator;
    EXPECT_EQ(simulator.CurrentBoardKind(), c.kind);
    // Both Cif3 models report IsPendrix 1.
    EXPECT_EQ(simulator.IsPendrix(), 1);
    EXPECT_EQ(Register(0x0000), c.status);
    EXPECT_EQ(Register(0x0005), Text("PCIF3"));
    // The texts of every model are replaced by a single byte.
    EXPECT_EQ(Register(0x0003), Bytes{0x01});
    EXPECT_EQ(Register(0x0009), Bytes{0x01});
    EXPECT_EQ(Register(0x0007), Text("1A12345"));  // not replaced
    EXPECT_EQ(Register(0x000B), Text("Q20"));
    EXPECT_EQ(Register(0x000C), Text("PWD"));
    EXPECT_TRUE(Present(0x050C));
    // 0x050C must exist but hold zero bytes, so present-and-empty is a state distinct from absent.
    EXPECT_TRUE(Register(0x050C).empty());
    EXPECT_EQ(Register(0x0520).size(), 28u);
    EXPECT_EQ(Register(0x0608), (Bytes{0x00, 0x00, 0xB0, 0x04}));
    EXPECT_EQ(Register(0x070C), Bytes{0x00});
    // ZQ13 (kind 4) gets no 0x000E, while ZQ20 (kind 5) adds 0x000E and 0x000F.
    if (c.kind == 4) {
      EXPECT_EQ(Register(0x0002), Text("M7726Q"));
      EXPECT_FALSE(Present(0x000E));
    } else {
      EXPECT_EQ(Register(0x0002), Text("M7727Q"));
      EXPECT_EQ(Register(0x000E), Text("Q13"));
      EXPECT_EQ(Register(0x000F), Bytes{0x01});
    }
  }
}

// 258 is 0x102, so the little-endian 32-bit register 0x0F21 holds 02 01 00 00. Exit then adds one
// to whatever the register holds at that moment.
TEST_F(SimulatorConfigTest, ShutterCountIsReadWrittenBackAndCountedOnAtExit) {
  SetKey("ShutterCount", "258");
  TestSimulator simulator;
  EXPECT_EQ(Register(0x0F21), (Bytes{0x02, 0x01, 0x00, 0x00}));
  EXPECT_EQ(Key("ShutterCount"), "258");
  const uint8_t fortyOne[4] = {41, 0, 0, 0};
  // Because 41 is written straight into the static map, the key becoming "42" rather than "259"
  // shows that Exit counts from the register and not from the value loaded at construction.
  TestSimulator::Registers().Store(0x0F21, fortyOne, 4);
  EXPECT_EQ(simulator.Exit(), VREL_OK);
  EXPECT_EQ(Key("ShutterCount"), "42");
}

// After Exit the shared register map is empty, and a later object rebuilds its registers from the
// ini.
TEST_F(SimulatorConfigTest, ExitEmptiesTheMapAndANewObjectStartsAgain) {
  SetKey("Board", "ZQ11");
  auto first = Start(nullptr);
  uint16_t word = 0x1234;
  // The write puts a parameter into the map, which Exit must still clear.
  ASSERT_EQ(first->SetCameraParam(E_PRMID_LV_FULL_SIZE, &word, 2), VREL_OK);
  EXPECT_EQ(first->Exit(), VREL_OK);
  EXPECT_EQ(TestSimulator::Registers().Count(), 0u);
  // A second Exit persists nothing more.
  EXPECT_EQ(first->Exit(), VREL_OK);
  // ShutterCount went from the default 0 to 1 only once, so the second Exit added nothing.
  EXPECT_EQ(Key("ShutterCount"), "1");
  first.reset();

  TestSimulator second;
  EXPECT_EQ(Register(0x0002), Text("M7722R"));
  EXPECT_FALSE(Present(0x0600));
  // The new object loads ShutterCount 1 from the ini into 0x0F21.
  EXPECT_EQ(Register(0x0F21), (Bytes{1, 0, 0, 0}));
}

// Values are written back as their literal text: "01" is not turned into "1", and a relative path
// is kept exactly as given.
TEST_F(SimulatorConfigTest, ImageSourcesAreWrittenBackAsFound) {
  SetKey("LiveImage", "01");
  SetKey("StillImage", "pictures/still.bmp");
  TestSimulator simulator;
  EXPECT_EQ(Key("LiveImage"), "01");
  EXPECT_EQ(Key("StillImage"), "pictures/still.bmp");
}

// The ini path comes first from the test override, which the fixture points at m_ini, then from
// the environment variable, then from Veltrane.ini in the module folder of the library.
TEST_F(SimulatorConfigTest, IniPathFollowsOverrideThenEnvironmentThenLibraryFolder) {
  char path[512];
  TestSimulator simulator;
  simulator.GetIniFilePath(path, sizeof(path));
  EXPECT_EQ(std::string(path), m_ini);
  // Cut to size - 1 characters.
  char small[6];
  // A 6-byte buffer receives the first 5 characters plus the terminator.
  simulator.GetIniFilePath(small, sizeof(small));
  EXPECT_EQ(std::string(small), m_ini.substr(0, 5));
  simulator.GetIniFilePath(nullptr, 10);  // ignored

  // An empty override lets the environment variable decide.
  zq::board::testing::SetVeltraneIniPath("");
  ASSERT_EQ(setenv(zq::board::kVeltraneIniVariable, "/somewhere/else.ini", 1), 0);
  EXPECT_EQ(zq::board::VeltraneIniPath(), "/somewhere/else.ini");
  ASSERT_EQ(unsetenv(zq::board::kVeltraneIniVariable), 0);
  // With both the override and the variable cleared, the path is Veltrane.ini beside the module
  // that contains VeltraneIniPath.
  const std::string beside = zq::board::VeltraneIniPath();
  // 13 is the length of "/Veltrane.ini"; the size check keeps the substr start from wrapping below
  // zero.
  ASSERT_GE(beside.size(), std::string("/Veltrane.ini").size());
  EXPECT_EQ(beside.substr(beside.size() - 13), "/Veltrane.ini");
  EXPECT_EQ(beside,
            zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&zq::board::VeltraneIniPath)) + "Veltrane.ini");
}

// --- Board memory file ---

std::string ReadFile(const std::string& path) { return zq::test::ReadTextFile(path); }

// Two register writes followed by Exit must leave a _PCIMemory.mem of exactly kBoardMemoryBytes in
// the test folder, and a new object must load it back.
TEST_F(SimulatorConfigTest, BoardMemoryPersistsBetweenObjects) {
  {
    TestSimulator simulator;
    uint32_t values[2] = {0x11223344, 0xA5A5A5A5};
    // Space 0, offset 0x100, count 2 writes two 32-bit words in little-endian order, so byte 0x100
    // is 0x44 and byte 0x103 is 0x11.
    ASSERT_EQ(simulator.WriteRegister(static_cast<tagVREL_SPACE>(0), 0x100, 2, values), VREL_OK);
    ASSERT_EQ(simulator.WriteRegister(static_cast<tagVREL_SPACE>(2), 0, 1, values), VREL_OK);
    EXPECT_EQ(simulator.Exit(), VREL_OK);
  }
  const std::string image = ReadFile(m_dir.File("_PCIMemory.mem"));
  ASSERT_EQ(image.size(), CCameraBoardZQSimulator::kBoardMemoryBytes);
  EXPECT_EQ(static_cast<uint8_t>(image[0x100]), 0x44);
  EXPECT_EQ(static_cast<uint8_t>(image[0x103]), 0x11);
  EXPECT_EQ(static_cast<uint8_t>(image[4096]), 0x44);  // space 2 is 4096 further on

  TestSimulator again;
  uint32_t read[2] = {};
  ASSERT_EQ(again.ReadRegister(static_cast<tagVREL_SPACE>(0), 0x100, 2, read), VREL_OK);
  EXPECT_EQ(read[0], 0x11223344u);
  EXPECT_EQ(read[1], 0xA5A5A5A5u);
}

// A 1000-byte file is shorter than kBoardMemoryBytes, so its 0x7F bytes never reach the image:
// register 0 reads 0 over the 1 the buffer started with.
TEST_F(SimulatorConfigTest, TruncatedMemoryFileIsNotLoaded) {
  zq::test::WriteTextFile(m_dir.File("_PCIMemory.mem"), std::string(1000, '\x7F'));
  TestSimulator simulator;
  uint32_t value = 1;
  ASSERT_EQ(simulator.ReadRegister(static_cast<tagVREL_SPACE>(0), 0, 1, &value), VREL_OK);
  EXPECT_EQ(value, 0u);
}

TEST_F(SimulatorConfigTest, MemoryFileThatCannotBeWrittenKeepsTheOldFile) {
  // The old image, then a folder where the temporary file would go: the store cannot happen.
  const std::string old(CCameraBoardZQSimulator::kBoardMemoryBytes, '\x05');
  zq::test::WriteTextFile(m_dir.File("_PCIMemory.mem"), old);
  TestSimulator simulator;
  uint32_t value = 0;
  ASSERT_EQ(simulator.WriteRegister(static_cast<tagVREL_SPACE>(0), 0, 1, &value), VREL_OK);
  // A directory named _PCIMemory.mem.new blocks the temporary file; Exit still returns VREL_OK.
  ASSERT_TRUE(std::filesystem::create_directory(m_dir.File("_PCIMemory.mem.new")));
  EXPECT_EQ(simulator.Exit(), VREL_OK);
  // The old image is unchanged, so the zero written at offset 0 never replaced it.
  EXPECT_EQ(ReadFile(m_dir.File("_PCIMemory.mem")), old);
}

}  // namespace
}  // namespace zq::board::simtest
