// The S-record loader: records checked in full before a byte lands in the image.
#include "updaters/SRecordLoader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HexDigits.h"
#include "updaters/FileIo.h"

using namespace zq::updaters;

namespace {

struct SRecord {
  char type = 0;
  uint32_t address = 0;
  std::string_view line;  // the record's text
  size_t dataAt = 0;      // character index of the first data byte
  size_t dataLength = 0;
};

int AddressBytes(char type) {
  switch (type) {
    case '0':
    case '1':
      return 2;
    case '2':
      return 3;
    case '3':
      return 4;
    default:
      return 0;
  }
}

// Checks a whole record line: "S", type, count, then count bytes of which the last is the ones'
// complement of the sum of the others and the count.
bool ParseRecord(std::string_view line, SRecord& record) {
  if (line.size() < 4 || line.size() > CSRecordLoader::kMaxLineLength || line[0] != 'S') return false;
  uint8_t count = 0;
  if (!HexByteAt(line, 2, count)) return false;
  if (line.size() != 4 + 2 * static_cast<size_t>(count) || count < 1) return false;
  unsigned sum = count;
  for (size_t i = 0; i + 1 < count; ++i) {
    uint8_t byte = 0;
    if (!HexByteAt(line, 4 + 2 * i, byte)) return false;
    sum += byte;
  }
  uint8_t checksum = 0;
  if (!HexByteAt(line, line.size() - 2, checksum)) return false;
  if (static_cast<uint8_t>(~sum) != checksum) return false;

  record.type = line[1];
  record.line = line;
  const int addressBytes = AddressBytes(record.type);
  if (addressBytes == 0) return true;  // a type that is skipped
  if (count < addressBytes + 1) return false;
  record.address = 0;
  for (int i = 0; i < addressBytes; ++i) {
    uint8_t byte = 0;
    HexByteAt(line, 4 + 2 * static_cast<size_t>(i), byte);
    record.address = (record.address << 8) | byte;
  }
  record.dataAt = 4 + 2 * static_cast<size_t>(addressBytes);
  record.dataLength = count - addressBytes - 1;
  return true;
}

}  // namespace

bool CSRecordLoader::Load(const char* fileName, uint8_t* buffer, uint32_t capacity, uint32_t* size) const {
  if (size != nullptr) *size = 0;
  if (fileName == nullptr || *fileName == '\0' || buffer == nullptr || size == nullptr) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(fileName, bytes)) return false;
  return Parse(bytes, buffer, capacity, size);
}

bool CSRecordLoader::Parse(std::span<const uint8_t> fileBytes, uint8_t* buffer, uint32_t capacity,
                           uint32_t* size) const {
  if (size != nullptr) *size = 0;
  if (buffer == nullptr || size == nullptr) return false;
  std::memset(buffer, 0xFF, capacity);

  const std::string text = TextModeContent(fileBytes);
  TextLines lines(text);
  std::string_view line;
  bool hasLineEnd = false;
  bool sawHeader = false;
  bool sawData = false;
  uint64_t lowest = 0;
  uint64_t highestEnd = 0;
  while (lines.Next(line, hasLineEnd)) {
    SRecord record;
    if (!ParseRecord(line, record)) return false;
    if (!sawHeader) {
      if (record.type != '0') return false;
      sawHeader = true;
      continue;
    }
    if (record.type != '1' && record.type != '2' && record.type != '3') continue;
    const uint64_t end = uint64_t{record.address} + record.dataLength;
    if (end > capacity) return false;
    for (size_t i = 0; i < record.dataLength; ++i) {
      HexByteAt(record.line, record.dataAt + 2 * i, buffer[record.address + i]);
    }
    lowest = sawData ? std::min<uint64_t>(lowest, record.address) : record.address;
    highestEnd = std::max(highestEnd, end);
    sawData = true;
  }
  if (!sawHeader) return false;
  if (!sawData) return true;

  const size_t imageSize = static_cast<size_t>(highestEnd - lowest);
  if (lowest != 0) {
    std::memmove(buffer, buffer + lowest, imageSize);
    // What the move left behind above the image goes back to the erased value.
    std::memset(buffer + imageSize, 0xFF, static_cast<size_t>(highestEnd) - imageSize);
  }
  *size = static_cast<uint32_t>(imageSize);
  return true;
}
