// The image-information logs: switched by [DEBUG] ImageInfoLog (read from a test ini file given to
// the driver instead of Veltrane.ini beside the library), written into the current directory, which
// is a fresh temporary folder in every test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameBuilder.h"
#include "driver/FrameFormat.h"
#include "platform/Clock.h"
#include "testsupport/TempDir.h"

namespace zq::driver::frametest {
namespace {

// Each test gets its own temporary folder; SetUp points the driver's ini path at a file in it, so
// Setting controls the logs of that test alone.
class ImageInfoLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting the log clock makes the first table line of a test show an interval of 0.000.
    zq::driver::testing::ResetImageInfoLogClock();
    zq::driver::testing::SetImageInfoIniPath(dir_.File("Veltrane.ini"));
  }
  void TearDown() override { zq::driver::testing::SetImageInfoIniPath(""); }

  // Each call rewrites the whole ini file, so a test can switch the setting between writes.
  void Setting(const std::string& value) {
    zq::test::WriteTextFile(dir_.File("Veltrane.ini"), "[Debug]\nImageInfoLog=" + value + "\n");
  }

  // The one log file named prefix + "(YYYYMMDD)" + suffix, "" if none.
  std::string LogFile(const std::string& prefix, const std::string& suffix) {
    // A match has the prefix, then "(", eight digits and ")", then the suffix; the name is prefix
    // length + 10 + suffix length long.
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = e.path().filename().string();
      // dated is the index just past ")": "(" sits at prefix.size() and ")" at dated - 1.
      const size_t dated = prefix.size() + 10;
      if (name.size() != dated + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(dated, suffix.size(), suffix) != 0 || name[prefix.size()] != '(' || name[dated - 1] != ')') {
        continue;
      }
      const std::string date = name.substr(prefix.size() + 1, 8);
      // Only digits may fill the eight places of the date.
      if (date.find_first_not_of("0123456789") != std::string::npos) continue;
      found.push_back(name);
    }
    // A second matching file would mean the logs were split, so at most one is allowed.
    EXPECT_LE(found.size(), 1u);
    return found.empty() ? "" : zq::test::ReadTextFile(dir_.File(found[0]));
  }
  std::string DumpLog() { return LogFile("ImageInfoLogDMP", ".txt"); }
  std::string CsvLog() { return LogFile("ImageInfoLogTxt", ".csv"); }

  // Counts every entry of the folder except the ini file, i.e. the log files written so far.
  size_t FileCount() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) n += e.path().filename() != "Veltrane.ini";
    return n;
  }

  zq::test::ScopedTempDir dir_;
};

// Hexadecimal lines as the dump writes them.
std::string Hex(const uint8_t* bytes, size_t count, const char* label) {
  std::string out;
  char text[16];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(text, sizeof(text), "%02X", bytes[i]);
    out += text;
    if (i % 2 == 1) out += ' ';
    if (i % 16 == 15) {
      out += '\n';
      if (i + 1 < count) {
        std::snprintf(text, sizeof(text), label, static_cast<unsigned>((i + 1) / 4));
        out += text;
      }
    }
  }
  return out;
}

// With no ini file, and with values that differ only in case, neither log may be written.
TEST_F(ImageInfoLog, NothingIsWrittenWithoutTheSetting) {
  const std::vector<uint8_t> frame = BuildFrame(FrameFields{});
  CImageInfo::WriteFrameDumpLog(frame.data(), frame.size());
  CImageInfo::WriteFrameCsvLog(frame.data(), frame.size());
  Setting("dmp");  // the value is compared exactly
  CImageInfo::WriteFrameDumpLog(frame.data(), frame.size());
  // "Text" differs from "TEXT" in case, so the table stays off as well.
  Setting("Text");
  CImageInfo::WriteFrameCsvLog(frame.data(), frame.size());
  EXPECT_EQ(FileCount(), 0u);
}

// The dump holds the 120 header bytes, a line with the footer offset, then the 116 footer bytes;
// 4096 + 340 * 256 * 4 = 352,256 for the default 4-byte pixels.
TEST_F(ImageInfoLog, DumpWritesHeaderAndFooterBytes) {
  Setting("DMP");
  const std::vector<uint8_t> frame = BuildFrame(FrameFields{});
  CImageInfo::WriteFrameDumpLog(frame.data(), frame.size());
  CImageInfo::WriteFrameCsvLog(frame.data(), frame.size());  // only the dump is on
  const size_t foot = 4096 + 340 * 256 * 4;
  const std::string expected = "HEAD:\nPRMH_00 " + Hex(frame.data(), 120, "PRMH_%02X ") + "\n" +
                               "フッタのオフセット = 352256\nFOOT:\nPRMF_00 " +
                               Hex(frame.data() + foot, 116, "PRMF_%02X ") + "\n";
  const std::string log = DumpLog();
  EXPECT_EQ(log, expected);
  // The first lines as they read.
  const std::string start =
      "HEAD:\n"
      "PRMH_00 4441 4548 0010 3100 0100 0000 0000 0000 \n"
      "PRMH_04 5401 0000 0001 0000 0000 0000 0000 0000 \n";
  EXPECT_EQ(log.substr(0, start.size()), start);
  EXPECT_NE(log.find("PRMH_1C 0000 0000 0000 0000 \nフッタ"), std::string::npos);
  // Footer bytes 4–5 are the length 4096, bytes 6–7 are unnamed (filler 0), then red 128, blue 128
  // and the 32-bit focus scale 128.
  EXPECT_NE(log.find("PRMF_00 544F 4F46 0010 0000 8000 8000 8000 0000 \n"), std::string::npos);
  EXPECT_NE(log.find("PRMF_1C 0100 0000 \n"), std::string::npos);  // exposure scale 1 at footer byte 112
  // The CSV call above must not have created a second file.
  EXPECT_EQ(FileCount(), 1u);
  // A second frame is appended.
  CImageInfo::WriteFrameDumpLog(frame.data(), frame.size());
  EXPECT_EQ(DumpLog(), expected + expected);
}

// When no footer can be placed, the dump writes the header bytes and one reason line in place of
// the offset line and the footer section.
TEST_F(ImageInfoLog, DumpNamesFramesWithoutAPlausibleFooter) {
  Setting("DMP");
  const struct {
    const char* what;
    uint8_t flags;
    uint8_t color;
    uint16_t width;
    uint16_t height;
    const char* text;
  } cases[] = {
      {"no pixel size", 1, 3, 340, 256, "ピクセルバイト数が不当です\n"},
      {"live too large", 1, 1, 1400, 1024, "画像サイズ(ライブ)が不当です\n"},
      {"still too large", 2, 1, 4400, 3150, "画像サイズ(静止画)が不当です\n"},
      {"beyond the buffer", 1, 0, 1360, 1024, "画像サイズ(ライブ)が不当です\n"},
  };
  for (const auto& c : cases) {
    // Only the magic, flags, colour, width and height are set; 1360 x 1024 at 4 bytes a pixel puts
    // the footer far beyond the 8192-byte buffer, and the dump gives the live-size text for it.
    std::vector<uint8_t> frame(8192, 0);
    frame[0] = 'D', frame[1] = 'A', frame[2] = 'E', frame[3] = 'H';
    frame[8] = c.flags;
    frame[10] = c.color;
    frame[16] = static_cast<uint8_t>(c.width), frame[17] = static_cast<uint8_t>(c.width >> 8);
    frame[20] = static_cast<uint8_t>(c.height), frame[21] = static_cast<uint8_t>(c.height >> 8);
    const std::string header = "HEAD:\nPRMH_00 " + Hex(frame.data(), 120, "PRMH_%02X ") + "\n";
    // All cases append to one log, so each compares against the content before its write.
    const std::string before = DumpLog();
    CImageInfo::WriteFrameDumpLog(frame.data(), frame.size());
    EXPECT_EQ(DumpLog(), before + header + c.text) << c.what;
  }
}

// The table writes a heading, then a line a frame: the clock's milliseconds with three decimals
// and the interval since the previous line, 5040 - 5000 = 40.000.
TEST_F(ImageInfoLog, TableHasItsHeadingAndOneLinePerFrame) {
  Setting("TEXT");
  zq::platform::ManualClock clock;
  clock.SetNowMs(5000);
  const std::vector<uint8_t> frame = BuildFrame(RichLiveFields());
  CImageInfo::WriteFrameCsvLog(frame.data(), frame.size());
  CImageInfo::WriteFrameDumpLog(frame.data(), frame.size());  // only the table is on
  clock.SetNowMs(5040);
  CImageInfo::WriteFrameCsvLog(frame.data(), frame.size());
  // The magic shows as its four bytes, VER in hex (49 is 0031), MEEXP in decimal (0x1234 is 4660),
  // the sums as 8-digit hex (100000 is 000186A0), areas as left, top, width, height, and TRSCNT as
  // [footer byte 106/footer byte 104].
  const std::string fields =
      "DAEH,4096,0031,340,256,1,0,02,01,1,03,01,01,4660,22136,TOOF,4096,000186A0,00030D40,000493E0,00061A80,"
      "20,10,40,30,000007D0,00000FA0,00001770,00001F40,21,11,41,31,0F0F0F0F,22,12,42,32,77777,[9/3],1\n";
  EXPECT_EQ(CsvLog(),
            "TIME,INTERVAL,HEADID,HEADL,VER,SZW,SZH,LV,ST,BINMD,COL,BIT,DIR,DEF,MC,MEEXP1,MEEXP2,FOOTID,FOOTL,AER,"
            "AEGR,AEGB,AEB,AEX,AEY,AEW,AEH,WBR,WBGR,WBGB,WBB,WBX,WBY,WBW,WBH,FCS,FCSX,FCSY,FCSW,FCSH,FRMCNT,TRSCNT,"
            "CS\n"
            "5000.000,0.000," +
                fields + "5040.000,40.000," + fields);
  EXPECT_EQ(FileCount(), 1u);
}

// A frame with failed checks gets its data line followed by a line with one text a failed check,
// here for the version 50 and the footer length 1.
TEST_F(ImageInfoLog, TableAddsTheTextsOfTheErrorBits) {
  Setting("TEXT");
  zq::platform::ManualClock clock;
  clock.SetNowMs(100);
  FrameFields s;
  s.version = 50;
  s.footLength = 1;
  const std::vector<uint8_t> frame = BuildFrame(s);
  CImageInfo::WriteFrameCsvLog(frame.data(), frame.size());
  const std::string log = CsvLog();
  const std::string tail =
      "100.000,0.000,DAEH,4096,0032,340,256,1,0,00,00,0,00,00,00,0,0,TOOF,1,00000000,00000000,00000000,00000000,"
      "0,0,0,0,00000000,00000000,00000000,00000000,0,0,0,0,00000000,0,0,0,0,0,[0/0],0\n"
      "バージョンエラー  フッタサイズエラー \n";
  // Guards substr against a log shorter than the expected tail.
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

// In an all-zero frame both magic fields are four zero bytes, written as four blanks, and the
// failed header magic adds its text line.
TEST_F(ImageInfoLog, TableOfAFrameWithoutHeaderShowsTheNulMagicAsBlanks) {
  Setting("TEXT");
  zq::platform::ManualClock clock;
  clock.SetNowMs(7);
  std::vector<uint8_t> frame(8192, 0);
  CImageInfo::WriteFrameCsvLog(frame.data(), frame.size());
  const std::string log = CsvLog();
  EXPECT_NE(log.find("7.000,0.000,    ,0,0000,0,0,0,0,00,00,0,00,00,00,0,0,    ,0,"), std::string::npos) << log;
  EXPECT_NE(log.find("\nヘッダＩＤエラー \n"), std::string::npos);
}

// A second write appends to the existing file: one heading and two data lines make three newlines.
TEST_F(ImageInfoLog, AnExistingTableGetsNoSecondHeading) {
  Setting("TEXT");
  const std::vector<uint8_t> frame = BuildFrame(FrameFields{});
  CImageInfo::WriteFrameCsvLog(frame.data(), frame.size());
  CImageInfo::WriteFrameCsvLog(frame.data(), frame.size());
  const std::string log = CsvLog();
  size_t headings = 0;
  // Searching again from one past each match counts every heading.
  for (size_t at = log.find("TIME,INTERVAL"); at != std::string::npos; at = log.find("TIME,INTERVAL", at + 1)) {
    ++headings;
  }
  EXPECT_EQ(headings, 1u);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

}  // namespace
}  // namespace zq::driver::frametest
