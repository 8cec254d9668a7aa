// Writers of S-record, Intel HEX and EEPROM data text.
#include "updaters/FirmwareWriters.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zq::updaters {

namespace {

// Digits are always upper case.
void AppendHex(std::string& out, uint8_t byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0xF]);
}

// "S" type, count, address (addressBytes), data, checksum.
void AppendSRecord(std::string& out, char type, int addressBytes, uint32_t address, std::span<const uint8_t> data) {
  // The count covers the address bytes, the data and the checksum byte. The checksum is the ones'
  // complement of the low byte of count + address + data. Example: type '1', address 0x1000, data
  // {0x01}: count 4, sum 0x15, checksum 0xEA, giving "S104100001EA".
  const auto count = static_cast<uint8_t>(addressBytes + data.size() + 1);
  out.push_back('S');
  out.push_back(type);
  AppendHex(out, count);
  unsigned sum = count;
  for (int i = addressBytes - 1; i >= 0; --i) {
    const auto byte = static_cast<uint8_t>(address >> (8 * i));
    AppendHex(out, byte);
    sum += byte;
  }
  for (uint8_t byte : data) {
    AppendHex(out, byte);
    sum += byte;
  }
  AppendHex(out, static_cast<uint8_t>(~sum));
  out.push_back('\n');
}

// The checksum is the two's complement of the low byte of the sum of length, both address bytes,
// type and data. Example: one byte 0x01 at 0x0000, type 0: sum 2, checksum 0xFE, giving
// ":0100000001FE".
void AppendHexRecord(std::string& out, uint8_t type, uint16_t address, std::span<const uint8_t> data) {
  out.push_back(':');
  const auto length = static_cast<uint8_t>(data.size());
  AppendHex(out, length);
  AppendHex(out, static_cast<uint8_t>(address >> 8));
  AppendHex(out, static_cast<uint8_t>(address));
  AppendHex(out, type);
  unsigned sum = length + (address >> 8) + (address & 0xFF) + type;
  for (uint8_t byte : data) {
    AppendHex(out, byte);
    sum += byte;
  }
  AppendHex(out, static_cast<uint8_t>(0x100 - (sum & 0xFF)));
  out.push_back('\n');
}

}  // namespace

// The record type follows the last address written: up to 0xFFFF gives S1 with 2 address bytes, up
// to 0xFFFFFF gives S2 with 3, and above that S3 with 4. The terminator is S9, S8 or S7 to match.
// Example: 1 byte at 0x10000 gives S2 records ended by S8.
std::string MakeSRecordText(std::span<const uint8_t> data, uint32_t address, std::string_view header,
                            size_t bytesPerRecord) {
  // The cap of 250 keeps the count byte at most 250 + 4 + 1 = 255.
  bytesPerRecord = std::clamp<size_t>(bytesPerRecord, 1, 250);
  const uint64_t last = data.empty() ? address : uint64_t{address} + data.size() - 1;
  const char type = last <= 0xFFFF ? '1' : last <= 0xFFFFFF ? '2' : '3';
  const int addressBytes = type - '0' + 1;
  const char terminator = static_cast<char>('9' - (type - '1'));

  std::string out;
  const std::vector<uint8_t> headerBytes(header.begin(), header.begin() + std::min<size_t>(header.size(), 250));
  AppendSRecord(out, '0', 2, 0, headerBytes);
  for (size_t at = 0; at < data.size(); at += bytesPerRecord) {
    const size_t length = std::min(bytesPerRecord, data.size() - at);
    AppendSRecord(out, type, addressBytes, static_cast<uint32_t>(address + at), data.subspan(at, length));
  }
  // The terminator carries the start address and no data.
  AppendSRecord(out, terminator, addressBytes, address, {});
  return out;
}

// An extended linear address record (type 04) is written whenever the upper 16 bits of the address
// change. None is written before data below 0x10000, because upper starts at 0.
std::string MakeIntelHexText(std::span<const uint8_t> data, uint32_t address, size_t bytesPerRecord) {
  bytesPerRecord = std::clamp<size_t>(bytesPerRecord, 1, 128);
  std::string out;
  uint32_t upper = 0;
  size_t at = 0;
  while (at < data.size()) {
    const uint64_t here = uint64_t{address} + at;
    const auto hereUpper = static_cast<uint32_t>(here >> 16);
    if (hereUpper != upper) {
      const uint8_t value[2] = {static_cast<uint8_t>(hereUpper >> 8), static_cast<uint8_t>(hereUpper)};
      AppendHexRecord(out, 0x04, 0, value);
      upper = hereUpper;
    }
    // Records never cross a 64 KiB boundary, so the 16-bit offset cannot wrap. Example: 32 bytes
    // at 0xFFF0 with 16 per record give a record at FFF0, then a 04 record with 0001, then a
    // record at 0000.
    const size_t toBoundary = static_cast<size_t>(0x10000 - (here & 0xFFFF));
    const size_t length = std::min({bytesPerRecord, data.size() - at, toBoundary});
    AppendHexRecord(out, 0x00, static_cast<uint16_t>(here), data.subspan(at, length));
    at += length;
  }
  AppendHexRecord(out, 0x01, 0, {});
  return out;
}

std::string MakeEepromDataText(std::span<const EepromPair> pairs) {
  std::string out;
  char line[16];
  for (const EepromPair& pair : pairs) {
    // Each line is "AAAA,VVVV\n" in upper-case hex; for 16-bit values that is 11 bytes with the
    // terminator, which fits the 16-byte buffer.
    std::snprintf(line, sizeof line, "%04X,%04X\n", pair.address, pair.value);
    out += line;
  }
  return out;
}

// Puts a CR before every LF; the reserve is only a size estimate.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace zq::updaters
