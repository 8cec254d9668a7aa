// The EEPROM data file reader: the line grammar, the malformed file and the backup form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UpdaterTestSupport.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/HeadData.h"

namespace {

using zq::updaters::EepromPair;
using zq::updaters::MakeEepromDataText;
using zq::updaters::WithCrLf;
using zq::updaters::test::Bytes;

// Copies every pair in index order through Count and GetAt. Each GetAt inside Count must succeed.
std::vector<EepromPair> Pairs(const CCamaraHeadData& data) {
  std::vector<EepromPair> pairs;
  for (int i = 0; i < data.Count(); ++i) {
    EepromPair pair{};
    EXPECT_TRUE(data.GetAt(i, &pair.address, &pair.value));
    pairs.push_back(pair);
  }
  return pairs;
}

struct Case {
  const char* what;
  std::string text;
  int count;  // 0 for an empty object
};

TEST(HeadData, LineGrammar) {
  // Any malformed line, an empty one included, leaves Parse with no pairs at all, not the lines
  // read so far. Only Ctrl-Z (0x1A) ends the file early. Hex digits of either case are read,
  // blanks may come before a field or after the value but not before the comma, and a line of up
  // to 127 characters with its end is accepted.
  const std::vector<Case> cases = {
      {"plain pairs", "0,515A\n1,3331\n2,0102\n", 3},
      {"blanks around the numbers", "  A, 1\t\n\tb,   ff  \n", 2},
      {"one to four digits", "1,1\n12,123\nFFFF,0000\n", 3},
      {"last line without its end", "1,2\n3,4", 2},
      {"CR LF line ends", WithCrLf("1,2\n3,4\n"), 2},
      {"Ctrl-Z ends the file",
       "1,2\n\x1A"
       "garbage\n",
       1},
      {"empty file", "", 0},
      {"trailing empty line", "1,2\n3,4\n\n", 0},
      {"empty line in the middle", "1,2\n\n3,4\n", 0},
      {"blank line", "1,2\n   \n", 0},
      {"fifth digit", "1,12345\n", 0},
      {"fifth digit in the address", "10000,1\n", 0},
      {"sign", "1,+2\n", 0},
      {"0x prefix", "0x1,2\n", 0},
      {"trailing text", "1,2 x\n", 0},
      {"blank before the comma", "1 ,2\n", 0},
      {"missing value", "1,\n", 0},
      {"semicolon", "1;2\n", 0},
      {"line of 127 characters with its end", std::string(123, ' ') + "1,2\n", 1},
      {"line of 128 characters with its end", std::string(124, ' ') + "1,2\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CCamaraHeadData::Parse(Bytes(c.text)).Count(), c.count) << c.what;
  }
}

TEST(HeadData, ValuesAndGetAtBounds) {
  // A leading blank and lower-case digits are accepted: "abcd" is read as 0xABCD.
  const CCamaraHeadData data = CCamaraHeadData::Parse(Bytes(" 10,abcd\n2F,7\n"));
  ASSERT_EQ(data.Count(), 2);
  uint16_t address = 0;
  uint16_t value = 0;
  ASSERT_TRUE(data.GetAt(0, &address, &value));
  EXPECT_EQ(address, 0x10);
  EXPECT_EQ(value, 0xABCD);
  ASSERT_TRUE(data.GetAt(1, &address, &value));
  EXPECT_EQ(address, 0x2F);
  EXPECT_EQ(value, 7);
  // An index equal to Count, a negative index and a null out-pointer each make GetAt return false.
  EXPECT_FALSE(data.GetAt(data.Count(), &address, &value));
  EXPECT_FALSE(data.GetAt(-1, &address, &value));
  EXPECT_FALSE(data.GetAt(0, nullptr, &value));
}

TEST(HeadData, BackupFormReadsBackFromAFile) {
  zq::test::ScopedTempDir folder;
  const std::vector<EepromPair> pairs = {{0, CCamaraHeadData::kFamilyWord},
                                         {1, CCamaraHeadData::kModelWordZQ13},
                                         {2, 0x0102},
                                         {0x40, 0xFFFF},
                                         {0x41, 0x0000}};
  const std::string text = MakeEepromDataText(pairs);
  // MakeEepromDataText writes each field as four upper-case hex digits, comma-separated, with a
  // line feed, as the first ten characters show.
  EXPECT_EQ(text.substr(0, 10), "0000,515A\n");
  // The file gets CR LF line ends, which the reader must accept.
  zq::test::WriteTextFile(folder.File("PNEEP_0102.TXT"), WithCrLf(text));
  const CCamaraHeadData data("PNEEP_0102.TXT");
  const std::vector<EepromPair> read = Pairs(data);
  ASSERT_EQ(read.size(), pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(read[i].address, pairs[i].address);
    EXPECT_EQ(read[i].value, pairs[i].value);
  }
  // A missing file or a null name gives an empty object, not an error.
  EXPECT_EQ(CCamaraHeadData("missing.TXT").Count(), 0);
  EXPECT_EQ(CCamaraHeadData(nullptr).Count(), 0);
}

}  // namespace
