// The S-record loader: placement, size, the header rule and every way a file is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UpdaterTestSupport.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/SRecordLoader.h"

namespace {

using zq::updaters::MakeSRecordText;
using zq::updaters::WithCrLf;
using zq::updaters::test::Bytes;
using zq::updaters::test::Pattern;

// An S0 record, which the loader requires before any data.
const std::string kHeader = "S00600004844521B\n";  // "HDR"

struct LoadResult {
  bool ok;
  uint32_t size;
  std::vector<uint8_t> buffer;
};

LoadResult LoadText(const std::string& text, uint32_t capacity) {
  // size starts at 0xDEAD so a value the loader never set stands out. The buffer starts at zero,
  // so any 0xFF found later was written by the loader.
  LoadResult result{false, 0xDEAD, std::vector<uint8_t>(capacity, 0)};
  result.ok = CSRecordLoader().Parse(Bytes(text), result.buffer.data(), capacity, &result.size);
  return result;
}

// A data record line made by the writer: the line after the S0 record.
std::string DataLine(uint32_t address, const std::vector<uint8_t>& data) {
  // Takes only the second line, the first data record. The last argument is large enough that
  // every DataLine in these tests is expected to be one record.
  const std::string text = MakeSRecordText(data, address, "", 250);
  const size_t first = text.find('\n') + 1;
  // Returns that line with its '\n', from just past the first line end up to and including the
  // next.
  return text.substr(first, text.find('\n', first) + 1 - first);
}

TEST(SRecordLoader, HeaderOfTheWriterIsTheOneOfTheTable) {
  // The writer's S0 for "HDR" must match kHeader byte for byte, so kHeader is a well-formed
  // record.
  EXPECT_EQ(MakeSRecordText({}, 0, "HDR").substr(0, kHeader.size()), kHeader);
}

struct Case {
  const char* what;
  std::string text;
  uint32_t capacity;
  bool ok;
  uint32_t size;
};

TEST(SRecordLoader, Cases) {
  const std::vector<uint8_t> sixteen = Pattern(16, 1);
  const std::string goodData = DataLine(0x20, sixteen);
  std::string badChecksum = goodData;
  badChecksum[badChecksum.size() - 2] = badChecksum[badChecksum.size() - 2] == '0' ? '1' : '0';
  std::string nonHex = goodData;
  // Index 10 lies past the 'S', the type and the two count digits, so a non-hex character there
  // breaks a field the loader must read.
  nonHex[10] = 'G';
  std::string shortCount = goodData;
  shortCount[3] = static_cast<char>(shortCount[3] - 1);  // count one less than the line holds
  std::string badHeader = kHeader;
  // kHeader's checksum ends in 'B', so 'C' makes it wrong.
  badHeader[kHeader.size() - 2] = 'C';
  // Valid S2 records of 510 and 512 characters.
  const std::string longest = DataLine(0x10000, Pattern(249, 4));
  // One more byte adds two characters, taking the line past the 511 the loader accepts.
  const std::string tooLong = DataLine(0x10000, Pattern(250, 4));

  // An empty line anywhere refuses the file. A record must end within the capacity: 0xF0 + 16 =
  // 0x100 fits, while 0xF1 refuses the whole file. Size runs from the lowest start to the highest
  // end, so 0x1000 to 0x10FF gives 0x100 and 0x20 to 0x60 gives 64. An S3 count of 4 cannot hold a
  // four-byte address and its checksum.
  const std::vector<Case> cases = {
      {"records over 0x1000-0x10FF", kHeader + DataLine(0x1000, Pattern(0x80, 0)) + DataLine(0x1080, Pattern(0x80, 7)),
       0x2000, true, 0x100},
      {"no S0 record", goodData, 0x100, false, 0},
      {"S0 with a wrong checksum", badHeader + goodData, 0x100, false, 0},
      {"S0 alone", kHeader, 0x100, true, 0},
      {"empty file", "", 0x100, false, 0},
      {"empty line at the start", "\n" + kHeader + goodData, 0x100, false, 0},
      {"empty line in the middle", kHeader + "\n" + goodData, 0x100, false, 0},
      {"empty line at the end", kHeader + goodData + "\n", 0x100, false, 0},
      {"record ending at the capacity", kHeader + DataLine(0xF0, sixteen), 0x100, true, 16},
      {"record one byte beyond", kHeader + DataLine(0xF1, sixteen), 0x100, false, 0},
      {"CR LF line ends", WithCrLf(kHeader + goodData), 0x100, true, 16},
      {"Ctrl-Z ends the file", kHeader + goodData + "\x1A" + "garbage\n", 0x100, true, 16},
      {"a record at address 0 counts", kHeader + DataLine(0x10, sixteen) + DataLine(0, sixteen), 0x100, true, 0x20},
      {"size to the highest end, not the highest start",
       kHeader + DataLine(0x20, Pattern(64, 0)) + DataLine(0x30, sixteen), 0x100, true, 64},
      {"other record types skipped, no terminator needed", kHeader + "S5030001FB\n" + goodData + kHeader, 0x100, true,
       16},
      {"terminator of the writer", MakeSRecordText(sixteen, 0x20), 0x100, true, 16},
      {"wrong data checksum", kHeader + badChecksum, 0x100, false, 0},
      {"non-hex digit", kHeader + nonHex, 0x100, false, 0},
      {"count disagreeing with the line", kHeader + shortCount, 0x100, false, 0},
      {"trailing text after the checksum", kHeader + goodData.substr(0, goodData.size() - 1) + " \n", 0x100, false, 0},
      {"line of 510 characters", kHeader + longest, 0x10100, true, 249},
      {"line over 511 characters", kHeader + tooLong, 0x10100, false, 0},
      {"line not starting with S", kHeader + "s" + goodData.substr(1), 0x100, false, 0},
      {"data record too short for its address", kHeader + "S304000000FB\n", 0x100, false, 0},
  };
  for (const Case& c : cases) {
    // size is checked only for accepted texts.
    const LoadResult result = LoadText(c.text, c.capacity);
    EXPECT_EQ(result.ok, c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(result.size, c.size) << c.what;
    }
  }
}

TEST(SRecordLoader, ImageStartsAtTheLowestAddressAndTheRestIsErased) {
  const std::vector<uint8_t> low = Pattern(0x80, 3);
  const std::vector<uint8_t> high = Pattern(0x40, 9);
  // A gap of 0x40 bytes between the records stays erased.
  const LoadResult result = LoadText(kHeader + DataLine(0x10C0, high) + DataLine(0x1000, low), 0x2000);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.size, 0x100u);
  EXPECT_TRUE(std::equal(low.begin(), low.end(), result.buffer.begin()));
  for (size_t i = 0x80; i < 0xC0; ++i) ASSERT_EQ(result.buffer[i], 0xFF) << i;
  EXPECT_TRUE(std::equal(high.begin(), high.end(), result.buffer.begin() + 0xC0));
  // Bytes past size, up to the capacity, are 0xFF as well, so the whole buffer is erased.
  for (size_t i = 0x100; i < result.buffer.size(); ++i) ASSERT_EQ(result.buffer[i], 0xFF) << i;
}

TEST(SRecordLoader, ImageAboveOneMegabyteMovesToTheStart) {
  const std::vector<uint8_t> data = Pattern(300, 5);
  // The data at 0x180000 still comes out at buffer offset 0, because the image starts at its
  // lowest address.
  const LoadResult result = LoadText(MakeSRecordText(data, 0x180000), 0x200000);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.size, 300u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), result.buffer.begin()));
}

TEST(SRecordLoader, WriterRoundTripsEveryAddressWidth) {
  // 0xFF00 fits 16 address bits, 0x12340 and 0xFFFFF0 need 24, and 0x1000000 needs 32. The
  // capacity address + 0x300 just covers each record's end, though the image is stored from offset
  // 0.
  for (uint32_t address : {0x0u, 0xFF00u, 0x12340u, 0xFFFFF0u, 0x1000000u}) {
    const std::vector<uint8_t> data = Pattern(0x300, address);
    const LoadResult result = LoadText(MakeSRecordText(data, address, "image"), address + 0x300);
    ASSERT_TRUE(result.ok) << address;
    EXPECT_EQ(result.size, 0x300u) << address;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), result.buffer.begin())) << address;
  }
}

TEST(SRecordLoader, FileFormReadsTheFileAndRefusesMissingArguments) {
  zq::test::ScopedTempDir folder;
  const std::vector<uint8_t> data = Pattern(40, 2);
  zq::test::WriteTextFile(folder.File("PCICPU-PN_0105.mot"), WithCrLf(MakeSRecordText(data, 0x100)));
  std::vector<uint8_t> buffer(0x200);
  uint32_t size = 0;
  CSRecordLoader loader;
  // 40 bytes written at 0x100 give a size of 40, because the image starts at its lowest address.
  EXPECT_TRUE(loader.Load("PCICPU-PN_0105.mot", buffer.data(), 0x200, &size));
  EXPECT_EQ(size, 40u);
  EXPECT_FALSE(loader.Load("missing.mot", buffer.data(), 0x200, &size));
  // An empty name is refused, like a null one.
  EXPECT_FALSE(loader.Load("", buffer.data(), 0x200, &size));
  EXPECT_FALSE(loader.Load(nullptr, buffer.data(), 0x200, &size));
  EXPECT_FALSE(loader.Load("PCICPU-PN_0105.mot", nullptr, 0x200, &size));
  EXPECT_FALSE(loader.Load("PCICPU-PN_0105.mot", buffer.data(), 0x200, nullptr));
}

}  // namespace
