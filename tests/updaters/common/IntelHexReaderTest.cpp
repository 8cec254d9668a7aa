// The Intel HEX reader: address forms, size, skipped lines and every way a file is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "UpdaterTestSupport.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/IntelHexReader.h"

namespace {

using zq::updaters::MakeIntelHexText;
using zq::updaters::WithCrLf;
using zq::updaters::test::Bytes;
using zq::updaters::test::Pattern;

// Builds one record line: ':', byte count, 16-bit address high byte first, type, data and
// checksum, each byte as two upper-case hex digits. The checksum brings the sum of all bytes to 0
// modulo 256.
std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  std::string line = ":";
  char pair[3];
  unsigned sum = 0;
  auto put = [&](uint8_t byte) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    line += pair;
    sum += byte;
  };
  put(static_cast<uint8_t>(data.size()));
  put(static_cast<uint8_t>(address >> 8));
  put(static_cast<uint8_t>(address));
  put(type);
  for (uint8_t byte : data) put(byte);
  // Example: count 0, address 0 and type 1 sum to 1, so the checksum is 0x100 - 1 = 0xFF, as in
  // kEnd.
  put(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
  return line + "\n";
}

const std::string kEnd = ":00000001FF\n";

// ok is what ParseIntelHex returns: 1 when the text is accepted and 0 when refused. size is the
// reported image size.
struct ReadResult {
  int ok;
  uint32_t size;
  std::vector<uint8_t> buffer;
};

ReadResult ReadText(const std::string& text, uint32_t capacity) {
  // size starts at 0xDEAD so a value the reader never set stands out. The buffer starts at zero,
  // so any 0xFF found later was written by the reader.
  ReadResult result{0, 0xDEAD, std::vector<uint8_t>(capacity, 0)};
  result.ok = ParseIntelHex(Bytes(text), result.buffer.data(), capacity, &result.size);
  return result;
}

TEST(IntelHexReader, ExtendedLinearAddressPlacesTheData) {
  const std::vector<uint8_t> data = Pattern(16, 1);
  // The type 4 record with value 0x0001 sets the upper 16 address bits. The data at 0x0010
  // therefore lands at 0x10010, and the size is its end, 0x10010 + 16 = 0x10020.
  const ReadResult result = ReadText(Record(4, 0, {0x00, 0x01}) + Record(0, 0x0010, data) + kEnd, 0x20000);
  ASSERT_EQ(result.ok, 1);
  EXPECT_EQ(result.size, 0x10020u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), result.buffer.begin() + 0x10010));
  // Bytes below the data read 0xFF, not the zero the buffer started with.
  EXPECT_EQ(result.buffer[0x10], 0xFF);
  EXPECT_EQ(result.buffer[0x1000F], 0xFF);
}

TEST(IntelHexReader, ExtendedSegmentAddressIsValueTimesSixteen) {
  const std::vector<uint8_t> data = Pattern(8, 2);
  // The type 2 value 0x1234 times 16 is 0x12340. Adding offset 5 gives 0x12345, and the size is
  // that plus the 8 data bytes.
  const ReadResult result = ReadText(Record(2, 0, {0x12, 0x34}) + Record(0, 0x0005, data) + kEnd, 0x20000);
  ASSERT_EQ(result.ok, 1);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), result.buffer.begin() + 0x12340 + 5));
  EXPECT_EQ(result.size, 0x12345u + 8);
}

struct Case {
  const char* what;
  std::string text;
  int ok;
  uint32_t size;
};

TEST(IntelHexReader, Cases) {
  const std::vector<uint8_t> sixteen = Pattern(16, 3);
  const std::string good = Record(0, 0x20, sixteen);
  std::string badChecksum = good;
  // Swaps the last checksum digit between '0' and another digit, so the digit always changes and
  // the sum no longer checks.
  badChecksum[badChecksum.size() - 2] = badChecksum[badChecksum.size() - 2] == '0' ? '1' : '0';
  std::string nonHex = good;
  // Index 12 lies in the data field, which starts at index 9 after ':', two count digits, four
  // address digits and two type digits.
  nonHex[12] = 'x';
  std::string lengthOff = good;
  lengthOff[2] = '1';  // 0x11 where 0x10 bytes follow
  // A record at 0xFF8 ends at 0x1008, past the capacity 0x1000. It is dropped, but the file is
  // still accepted with size 0x30. A record may hold up to 128 bytes. Types 3 and 5 are skipped
  // and type 6 is refused. Data after the end record refuses the file, but a Ctrl-Z stops reading
  // before it.
  const std::vector<Case> cases = {
      {"one data record", good + kEnd, 1, 0x30},
      {"blank and comment lines are skipped", "\n" + good + "; note\n\n" + kEnd + "\n", 1, 0x30},
      {"CR LF line ends", WithCrLf(good + kEnd), 1, 0x30},
      {"Ctrl-Z ends the file after the end record", good + kEnd + "\x1A" + good, 1, 0x30},
      {"size is the highest end", Record(0, 0x80, sixteen) + Record(0, 0x10, sixteen) + kEnd, 1, 0x90},
      {"record beyond the capacity dropped, not counted", good + Record(0, 0xFF8, sixteen) + kEnd, 1, 0x30},
      {"start address records skipped", Record(3, 0, {0, 0, 0, 0}) + Record(5, 0, {0, 0, 0, 0}) + good + kEnd, 1, 0x30},
      {"no data", kEnd, 1, 0},
      {"no end record", good, 0, 0},
      {"empty file", "", 0, 0},
      {"data after the end record", kEnd + good, 0, 0},
      {"wrong checksum", badChecksum + kEnd, 0, 0},
      {"length of 129", Record(0, 0, Pattern(129, 4)) + kEnd, 0, 0},
      {"length of 128", Record(0, 0, Pattern(128, 4)) + kEnd, 1, 128},
      {"length disagreeing with the line", lengthOff + kEnd, 0, 0},
      {"non-hex digit", nonHex + kEnd, 0, 0},
      {"type above 05", Record(6, 0, {}) + kEnd, 0, 0},
      {"':' line too short", ":0000\n" + kEnd, 0, 0},
      {"address record without its value", Record(4, 0, {}) + kEnd, 0, 0},
  };
  for (const Case& c : cases) {
    // Every case uses a capacity of 0x1000.
    const ReadResult result = ReadText(c.text, 0x1000);
    EXPECT_EQ(result.ok, c.ok) << c.what;
    // size is checked only for accepted texts.
    if (c.ok) {
      EXPECT_EQ(result.size, c.size) << c.what;
    }
  }
}

TEST(IntelHexReader, WriterRoundTripsAcrossSixtyFourKilobyteBoundaries) {
  const std::vector<uint8_t> data = Pattern(0x20100, 6);
  const uint32_t address = 0x1FFF0;
  // Records of 32 bytes from 0x1FFF0 to 0x400F0 cross 0x20000, 0x30000 and 0x40000. The round trip
  // holds only if the upper address bits are carried across each boundary.
  const std::string text = MakeIntelHexText(data, address, 32);
  const ReadResult result = ReadText(text, 0x50000);
  ASSERT_EQ(result.ok, 1);
  EXPECT_EQ(result.size, address + data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), result.buffer.begin() + address));
  // The byte just before the data stays 0xFF.
  EXPECT_EQ(result.buffer[address - 1], 0xFF);
}

TEST(IntelHexReader, FileFormAndMissingArguments) {
  zq::test::ScopedTempDir folder;
  zq::test::WriteTextFile(folder.File("TGM3-1_0102.mcs"), WithCrLf(MakeIntelHexText(Pattern(100, 7), 0)));
  std::vector<uint8_t> buffer(0x100);
  uint32_t size = 0;
  // 100 bytes at address 0 give a size of 100. The file was written with CR LF line ends.
  EXPECT_EQ(ReadIntelHexFile("TGM3-1_0102.mcs", buffer.data(), 0x100, &size), 1);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(ReadIntelHexFile("missing.mcs", buffer.data(), 0x100, &size), 0);
  EXPECT_EQ(ReadIntelHexFile(nullptr, buffer.data(), 0x100, &size), 0);
  EXPECT_EQ(ReadIntelHexFile("TGM3-1_0102.mcs", nullptr, 0x100, &size), 0);
  EXPECT_EQ(ReadIntelHexFile("TGM3-1_0102.mcs", buffer.data(), 0x100, nullptr), 0);
}

}  // namespace
