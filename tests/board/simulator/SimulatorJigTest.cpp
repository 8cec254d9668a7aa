// The pixel-defect jig files, through the indexed parameter transfers.
#include <filesystem>

#include "SimulatorTestSupport.h"

namespace zq::board::simtest {
namespace {

// The fixture adds JigInt, which reads an integer from a file under JIGLIB in the test folder.
class SimulatorJigTest : public SimulatorTest {
 protected:
  // The default of -1 is what a missing section or key reads as; the defect tests use it to show
  // that a section was never written.
  int JigInt(const std::string& file, const char* section, const char* key) {
    return zq::platform::ReadIniInt(m_dir.File("JIGLIB/" + file), section, key, -1);
  }
};

// One row per model: the jig file that receives the counts, and the count keys in word order.
// ZQ40BW's layout has eight keys; the others have five.
struct CountCase {
  const char* board;
  const char* file;
  std::vector<const char*> keys;
};

// Index 0x2000 carries the defect counts: word k goes to key k of section PixelDefectCnt in the
// model's file, and a read of the same index returns them.
TEST_F(SimulatorJigTest, CountsGoToTheModelsFileAndReadBack) {
  const CountCase cases[] = {
      {"ZQ10", "ZQ10PixelDefects.ini", {"brightccdCnt", "ndarkCnt", "ldarkccd1Cnt", "ldarkccd2Cnt", "adarkCnt"}},
      {"ZQ11", "ZQ11PixelDefects.ini", {"brightccdCnt", "ndarkCnt", "ldarkccd1Cnt", "ldarkccd2Cnt", "adarkCnt"}},
      {"ZQ12", "ZQ12PixelDefects.ini", {"brightccdCnt", "ndarkCnt", "ldarkccd1Cnt", "ldarkccd2Cnt", "adarkCnt"}},
      {"ZQ13", "ZQ13PixelDefects.ini", {"brightccdCnt", "ndarkCnt", "ldarkccd1Cnt", "ldarkccd2Cnt", "adarkCnt"}},
      {"ZQ20", "ZQ20CLPixelDefects.ini", {"brightccdCnt", "ndarkCnt", "ldarkccd1Cnt", "ldarkccd2Cnt", "adarkCnt"}},
      {"ZQ40BW",
       "ZQ40BWPixelDefects.ini",
       {"BrightccdCnt", "DarkccdCnt", "DarkLongTime1Cnt", "DarkLongTime2Cnt", "AfterDarkCnt", "AfterDarkLongTime1Cnt",
        "AfterHighModeDarkCnt", "HighModeDarkCnt"}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.board);
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    SetKey("Board", c.board);
    TestSimulator simulator;
    uint16_t counts[10] = {5, 7, 9, 11, 13, 15, 17, 19, 21, 23};  // words past the layout are ignored
    // 20 bytes sends all ten words, more than the longest layout has keys for.
    ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, counts, 20, uint16_t{0x2000}), VREL_OK);
    for (size_t k = 0; k < c.keys.size(); ++k) {
      EXPECT_EQ(JigInt(c.file, "PixelDefectCnt", c.keys[k]), counts[k]) << c.keys[k];
    }
    // Each file must lack a key name from the other layout (DarkccdCnt for the five-key files,
    // ndarkCnt for the eight-key one), so the two sets of names never mix.
    EXPECT_EQ(zq::platform::ReadIniString(m_dir.File(std::string("JIGLIB/") + c.file), "PixelDefectCnt",
                                          c.keys.size() == 5 ? "DarkccdCnt" : "ndarkCnt", "<none>"),
              "<none>");
    uint16_t read[10] = {};
    // The read asks for exactly two bytes per key of the layout.
    int32_t bytes = static_cast<int32_t>(2 * c.keys.size());
    ASSERT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, read, &bytes, uint16_t{0x2000}), VREL_OK);
    for (size_t k = 0; k < c.keys.size(); ++k) EXPECT_EQ(read[k], counts[k]);
  }
}

// A count read fills bytes / 2 words, rounded down and capped at the five stored counts: 1 byte
// fills none, 3 bytes fill one, and 16 bytes fill five and leave words 5 to 7 untouched.
TEST_F(SimulatorJigTest, CountReadFillsOnlyTheWordsTheByteCountCovers) {
  SetKey("Board", "ZQ11");
  TestSimulator simulator;
  uint16_t counts[5] = {5, 7, 9, 11, 13};
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, counts, 10, uint16_t{0x2000}), VREL_OK);
  const struct {
    int32_t bytes;
    int filled;
  } cases[] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {10, 5}, {16, 5}};
  for (const auto& c : cases) {
    uint16_t read[8];
    // 0xEEEE marks the words the read must leave alone.
    std::fill(std::begin(read), std::end(read), 0xEEEE);
    int32_t bytes = c.bytes;
    ASSERT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, read, &bytes, uint16_t{0x2000}), VREL_OK);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(read[k], k < c.filled ? counts[k] : 0xEEEE) << c.bytes << " word " << k;
  }
}

// In the ZQ40BW layout the first count keeps 10 bits and the second keeps 12: 0x0FFF & 0x3FF =
// 1023 and 0xFFFF & 0xFFF = 4095.
TEST_F(SimulatorJigTest, MonochromeCountsKeepTheirBits) {
  SetKey("Board", "ZQ40BW");
  TestSimulator simulator;
  uint16_t counts[2] = {0x0FFF, 0xFFFF};
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, counts, 4, uint16_t{0x2000}), VREL_OK);
  EXPECT_EQ(JigInt("ZQ40BWPixelDefects.ini", "PixelDefectCnt", "BrightccdCnt"), 1023);
  EXPECT_EQ(JigInt("ZQ40BWPixelDefects.ini", "PixelDefectCnt", "DarkccdCnt"), 4095);
}

TEST_F(SimulatorJigTest, DefectsAtAnIndexNameTheirSections) {
  TestSimulator simulator;  // ZQ10, colour layout
  // In the colour layout, 0x1005 gives XPosition 5 (bits 0 to 11) and T0 1 (bit 12); 0x2006 gives
  // YPosition 6 and K01 2 (bits 12 to 13); 0xF123 gives XPosition 0x123 with bits 12 to 15 all
  // set; and 0xC456 sets K2 and K3 (bits 14 and 15).
  uint16_t words[4] = {0x1005, 0x2006, 0xF123, 0xC456};
  // Each defect n takes two words starting at index 8200 + 2(n - 1), so four words at 8202 write
  // defects 2 and 3 and leave 1 and 4 absent.
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, words, 8, uint16_t{8202}), VREL_OK);
  const std::string file = "ZQ10PixelDefects.ini";
  EXPECT_EQ(JigInt(file, "PixelDefect_1", "XPosition"), -1);
  EXPECT_EQ(JigInt(file, "PixelDefect_2", "XPosition"), 5);
  EXPECT_EQ(JigInt(file, "PixelDefect_2", "T0"), 1);
  EXPECT_EQ(JigInt(file, "PixelDefect_2", "T1"), 0);
  EXPECT_EQ(JigInt(file, "PixelDefect_2", "YPosition"), 6);
  EXPECT_EQ(JigInt(file, "PixelDefect_2", "K01"), 2);
  EXPECT_EQ(JigInt(file, "PixelDefect_3", "XPosition"), 0x123);
  EXPECT_EQ(JigInt(file, "PixelDefect_3", "T3"), 1);
  EXPECT_EQ(JigInt(file, "PixelDefect_3", "K2"), 1);
  EXPECT_EQ(JigInt(file, "PixelDefect_3", "K3"), 1);
  EXPECT_EQ(JigInt(file, "PixelDefect_4", "XPosition"), -1);

  // Only index 8200 reads entries, from defect 1.
  uint16_t read[6] = {1, 2, 3, 4, 5, 6};
  int32_t bytes = 12;
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, read, &bytes, uint16_t{8204}), VREL_OK);
  EXPECT_EQ(std::vector<uint16_t>(read, read + 6), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, read, &bytes, uint16_t{8200}), VREL_OK);
  // Defect 1 was never written, so its two words read 0; defects 2 and 3 follow, rebuilt from the
  // ini keys into the same words that were written.
  EXPECT_EQ(std::vector<uint16_t>(read, read + 6), (std::vector<uint16_t>{0, 0, 0x1005, 0x2006, 0xF123, 0xC456}));
}

// Three defects written and read back at 8200 must return bit for bit in both the colour layout
// (ZQ12) and the monochrome layout (ZQ40BW), including words that are all ones or all zeros.
TEST_F(SimulatorJigTest, DefectsRoundTripInBothLayouts) {
  for (const char* board : {"ZQ12", "ZQ40BW"}) {
    SCOPED_TRACE(board);
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    SetKey("Board", board);
    TestSimulator simulator;
    uint16_t words[6] = {0xF123, 0xFFFF, 0x0000, 0x8001, 0x7ABC, 0x4321};
    ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, words, 12, uint16_t{8200}), VREL_OK);
    uint16_t read[6] = {};
    int32_t bytes = 12;
    ASSERT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, read, &bytes, uint16_t{8200}), VREL_OK);
    EXPECT_EQ(std::vector<uint16_t>(read, read + 6), std::vector<uint16_t>(words, words + 6));
  }
}

TEST_F(SimulatorJigTest, OversizedKeysSpillIntoNeighbouringBits) {
  TestSimulator simulator;  // colour layout: XPosition bits 0 to 11, T0 bit 12
  std::filesystem::create_directory(m_dir.File("JIGLIB"));
  // 4097 does not fit in 12 bits, and on read it is added rather than masked: 4097 + 4096 = 8193 =
  // 0x2001, so its own bit 12 carries into bit 13.
  zq::test::WriteTextFile(m_dir.File("JIGLIB/ZQ10PixelDefects.ini"),
                          "[PixelDefect_1]\nXPosition=4097\nT0=1\nYPosition=abc\n");
  uint16_t read[2] = {};
  int32_t bytes = 4;
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, read, &bytes, uint16_t{8200}), VREL_OK);
  EXPECT_EQ(read[0], 0x2001);  // 4097 + (1 << 12)
  EXPECT_EQ(read[1], 0);       // not a number
}

// Before any jig file exists, a defect read gives zeros; a file made of a NUL, stray brackets and
// empty keys gives zeros at the count index too.
TEST_F(SimulatorJigTest, MissingOrCorruptFilesReadAsZeros) {
  SetKey("Board", "ZQ13");
  TestSimulator simulator;
  uint16_t read[4] = {9, 9, 9, 9};
  int32_t bytes = 8;
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, read, &bytes, uint16_t{8200}), VREL_OK);
  EXPECT_EQ(std::vector<uint16_t>(read, read + 4), (std::vector<uint16_t>{0, 0, 0, 0}));
  std::filesystem::create_directory(m_dir.File("JIGLIB"));
  // The explicit length of 14 keeps the leading NUL in the string, where the plain char pointer
  // constructor would stop.
  zq::test::WriteTextFile(m_dir.File("JIGLIB/ZQ13PixelDefects.ini"), std::string("\0\xFF[[=\n=\n[Pixel", 14));
  std::fill(std::begin(read), std::end(read), 9);
  bytes = 8;
  ASSERT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, read, &bytes, uint16_t{0x2000}), VREL_OK);
  EXPECT_EQ(std::vector<uint16_t>(read, read + 4), (std::vector<uint16_t>{0, 0, 0, 0}));
}

// Indexes outside 0x2000 and the defect range must not even create JIGLIB; 0x2001 and 8199 sit
// next to the two ranges, and 10201 lies just past the last defect.
TEST_F(SimulatorJigTest, OtherIndexesLeaveTheFileAlone) {
  TestSimulator simulator;
  uint16_t words[2] = {1, 2};
  for (uint16_t index : {uint16_t{0}, uint16_t{0x2001}, uint16_t{8199}, uint16_t{10201}}) {
    ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, words, 4, index), VREL_OK);
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("JIGLIB")));
  // The last index of the defect range is still a defect (n = 1001).
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, words, 4, uint16_t{10200}), VREL_OK);
  EXPECT_EQ(JigInt("ZQ10PixelDefects.ini", "PixelDefect_1001", "XPosition"), 1);
}

// A plain file named JIGLIB occupies the folder's place: the write still returns VREL_OK, the file
// keeps its text, and the count read returns 0.
TEST_F(SimulatorJigTest, JigFolderThatCannotBeUsedWritesNothing) {
  TestSimulator simulator;
  zq::test::WriteTextFile(m_dir.File("JIGLIB"), "a file where the folder should be");
  uint16_t counts[2] = {5, 7};
  EXPECT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, counts, 4, uint16_t{0x2000}), VREL_OK);
  EXPECT_EQ(zq::test::ReadTextFile(m_dir.File("JIGLIB")), "a file where the folder should be");
  uint16_t read[2] = {1, 1};
  int32_t bytes = 4;
  EXPECT_EQ(simulator.GetCameraParam(E_PRMID_EEPROM, read, &bytes, uint16_t{0x2000}), VREL_OK);
  EXPECT_EQ(read[0], 0);
}

// The first write creates the file; the second cannot make its working copy because a non-empty
// directory sits at the .new path, and the file must then read exactly as before.
TEST_F(SimulatorJigTest, FailedUpdateKeepsTheOldFileWhole) {
  TestSimulator simulator;
  uint16_t counts[2] = {5, 7};
  ASSERT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, counts, 4, uint16_t{0x2000}), VREL_OK);
  const std::string before = zq::test::ReadTextFile(m_dir.File("JIGLIB/ZQ10PixelDefects.ini"));
  // The update's working copy cannot be made.
  ASSERT_TRUE(std::filesystem::create_directory(m_dir.File("JIGLIB/ZQ10PixelDefects.ini.new")));
  zq::test::WriteTextFile(m_dir.File("JIGLIB/ZQ10PixelDefects.ini.new/keep"), "x");
  uint16_t other[2] = {100, 200};
  EXPECT_EQ(simulator.SetCameraParam(E_PRMID_EEPROM, other, 4, uint16_t{0x2000}), VREL_OK);
  EXPECT_EQ(zq::test::ReadTextFile(m_dir.File("JIGLIB/ZQ10PixelDefects.ini")), before);
}

// After E_INSID_INIT_CAMERA_MONO, ZQ20 becomes kind 6, and jig writes then go to
// ZQ20BWPixelDefects.ini in the eight-key layout, leaving the ZQ20CL file uncreated.
TEST_F(SimulatorJigTest, MonochromeSensorOfZQ20KeepsItsOwnFile) {
  SetKey("Board", "ZQ20");
  auto simulator = Start(nullptr);
  ASSERT_EQ(simulator->InstructCamera(E_INSID_INIT_CAMERA_MONO), VREL_OK);
  // The kind does not change by the time InstructCamera returns, so the test polls with
  // Eventually.
  ASSERT_TRUE(Eventually([&] { return simulator->CurrentBoardKind() == 6; }));
  uint16_t counts[8] = {0xFFFF, 1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_EEPROM, counts, 16, uint16_t{0x2000}), VREL_OK);
  // 0xFFFF keeps 10 bits, giving 1023, as in the ZQ40BW layout, and the eighth word, 7, lands in
  // HighModeDarkCnt.
  EXPECT_EQ(JigInt("ZQ20BWPixelDefects.ini", "PixelDefectCnt", "BrightccdCnt"), 1023);
  EXPECT_EQ(JigInt("ZQ20BWPixelDefects.ini", "PixelDefectCnt", "HighModeDarkCnt"), 7);
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("JIGLIB/ZQ20CLPixelDefects.ini")));
}

}  // namespace
}  // namespace zq::board::simtest
