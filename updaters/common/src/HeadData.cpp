// The EEPROM data file reader.
#include "updaters/HeadData.h"

#include <string>
#include <string_view>

#include "HexDigits.h"
#include "updaters/FileIo.h"

using namespace zq::updaters;

namespace {

// '\n' is not a blank because lines arrive already split.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

void SkipBlanks(std::string_view line, size_t& at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
}

// 1 to 4 hex digits at line[at]; a fifth digit is a fault.
bool ReadWord(std::string_view line, size_t& at, uint16_t& value) {
  unsigned word = 0;
  size_t digits = 0;
  while (at < line.size() && HexDigitValue(line[at]) >= 0) {
    if (++digits > 4) return false;
    word = word * 16 + static_cast<unsigned>(HexDigitValue(line[at]));
    ++at;
  }
  value = static_cast<uint16_t>(word);
  return digits > 0;
}

// Accepts "address,value" with blanks allowed before the address, after the comma and at the end,
// but not before the comma: " 1A, 00FF " parses and "1A ,FF" fails.
bool ParsePair(std::string_view line, uint16_t& address, uint16_t& value) {
  size_t at = 0;
  SkipBlanks(line, at);
  if (!ReadWord(line, at, address)) return false;
  if (at >= line.size() || line[at] != ',') return false;
  ++at;
  SkipBlanks(line, at);
  if (!ReadWord(line, at, value)) return false;
  SkipBlanks(line, at);
  return at == line.size();
}

}  // namespace

CCamaraHeadData::CCamaraHeadData(const char* fileName) {
  std::vector<uint8_t> bytes;
  // With no file name or an unreadable file the object stays empty.
  if (fileName != nullptr && ReadWholeFile(fileName, bytes)) Read(bytes);
}

CCamaraHeadData CCamaraHeadData::Parse(std::span<const uint8_t> fileBytes) {
  CCamaraHeadData data;
  data.Read(fileBytes);
  return data;
}

// The file is read all or nothing: one line that is too long or does not parse, an empty line
// included, clears every pair read so far. The length limit counts the '\n' as well, after CR LF
// has become LF. An empty file gives zero pairs.
void CCamaraHeadData::Read(std::span<const uint8_t> fileBytes) {
  addresses_.clear();
  values_.clear();
  const std::string text = TextModeContent(fileBytes);
  TextLines lines(text);
  std::string_view line;
  bool hasLineEnd = false;
  while (lines.Next(line, hasLineEnd)) {
    uint16_t address = 0;
    uint16_t value = 0;
    if (line.size() + (hasLineEnd ? 1 : 0) > kMaxLineLength || !ParsePair(line, address, value)) {
      addresses_.clear();
      values_.clear();
      return;
    }
    addresses_.push_back(address);
    values_.push_back(value);
  }
}

// addresses_ and values_ grow together in Read, so one index names one pair in both.
bool CCamaraHeadData::GetAt(int index, uint16_t* address, uint16_t* value) const {
  if (index < 0 || index >= Count() || address == nullptr || value == nullptr) return false;
  *address = addresses_[static_cast<size_t>(index)];
  *value = values_[static_cast<size_t>(index)];
  return true;
}
