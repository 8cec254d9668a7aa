// The Intel HEX reader: each ':' record checked in full before it is used.
#include "updaters/IntelHexReader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HexDigits.h"
#include "updaters/FileIo.h"

using namespace zq::updaters;

namespace {

enum RecordType : uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegmentAddress = 0x02,
  kStartSegmentAddress = 0x03,
  kExtendedLinearAddress = 0x04,
  kStartLinearAddress = 0x05,
};

struct HexRecord {
  uint8_t length = 0;
  uint16_t address = 0;
  uint8_t type = 0;
  // Sized for the longest record, so ParseRecord can store the data before the checksum is known.
  uint8_t bytes[kIntelHexMaxRecordLength] = {};
};

// ":" LL AAAA TT DD.. CC with the sum of all bytes 0 modulo 256.
bool ParseRecord(std::string_view line, HexRecord& record) {
  // 11 characters is the shortest record: ':', 8 header digits and 2 checksum digits. The exact
  // length check below also rejects trailing characters such as blanks.
  if (line.size() < 11) return false;
  if (!HexByteAt(line, 1, record.length)) return false;
  if (record.length > kIntelHexMaxRecordLength) return false;
  if (line.size() != 11 + 2 * static_cast<size_t>(record.length)) return false;
  uint8_t high = 0;
  uint8_t low = 0;
  if (!HexByteAt(line, 3, high) || !HexByteAt(line, 5, low) || !HexByteAt(line, 7, record.type)) return false;
  record.address = static_cast<uint16_t>(high << 8 | low);
  unsigned sum = record.length + high + low + record.type;
  for (size_t i = 0; i < record.length; ++i) {
    if (!HexByteAt(line, 9 + 2 * i, record.bytes[i])) return false;
    sum += record.bytes[i];
  }
  uint8_t checksum = 0;
  if (!HexByteAt(line, 9 + 2 * static_cast<size_t>(record.length), checksum)) return false;
  // Example: ":0100000001FE" sums 0x01 + 0x01 + 0xFE = 0x100, whose low byte is 0. Record types
  // above 05 are rejected even when the checksum is right.
  return static_cast<uint8_t>(sum + checksum) == 0 && record.type <= kStartLinearAddress;
}

}  // namespace

int ReadIntelHexFile(const char* fileName, uint8_t* buffer, uint32_t capacity, uint32_t* size) {
  if (size != nullptr) *size = 0;
  if (fileName == nullptr || buffer == nullptr || size == nullptr) return 0;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(fileName, bytes)) return 0;
  return ParseIntelHex(bytes, buffer, capacity, size);
}

// Every byte of buffer up to capacity is set to 0xFF first, so gaps between records read as erased
// memory. Lines not starting with ':' are skipped, empty ones included.
int ParseIntelHex(std::span<const uint8_t> fileBytes, uint8_t* buffer, uint32_t capacity, uint32_t* size) {
  if (size != nullptr) *size = 0;
  if (buffer == nullptr || size == nullptr) return 0;
  std::memset(buffer, 0xFF, capacity);

  const std::string text = TextModeContent(fileBytes);
  TextLines lines(text);
  std::string_view line;
  bool hasLineEnd = false;
  bool sawEnd = false;
  uint64_t base = 0;
  uint64_t highestEnd = 0;
  HexRecord record;
  while (lines.Next(line, hasLineEnd)) {
    if (line.empty() || line[0] != ':') continue;
    // Any record after the end-of-file record, or any bad record, fails the whole file.
    if (sawEnd || !ParseRecord(line, record)) return 0;
    switch (record.type) {
      case kData: {
        const uint64_t address = base + record.address;
        const uint64_t end = address + record.length;
        if (end > capacity) break;  // dropped, as a record beyond the part's memory
        std::memcpy(buffer + address, record.bytes, record.length);
        highestEnd = std::max(highestEnd, end);
        break;
      }
      case kEndOfFile:
        sawEnd = true;
        break;
      case kExtendedSegmentAddress:
      case kExtendedLinearAddress: {
        if (record.length != 2) return 0;
        const uint64_t value = uint64_t{record.bytes[0]} << 8 | record.bytes[1];
        // Type 02 gives a base of value * 16 and type 04 gives value << 16. Example: a 04 record
        // with 0001 followed by data at offset 0x0010 loads at 0x10010.
        base = record.type == kExtendedLinearAddress ? value << 16 : value * 16;
        break;
      }
      default:
        break;  // start addresses: nothing to load
    }
  }
  // Without an end-of-file record the result is 0, even though data may already be in buffer.
  if (!sawEnd) return 0;
  *size = static_cast<uint32_t>(highestEnd);
  return 1;
}
