#pragma once
// Hexadecimal digits of the firmware text formats, either case. A pair that is not two digits is
// an error here (never read as 0).
#include <cstdint>
#include <string_view>

namespace zq::updaters {

inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte written as two digits at text[at]; false when either is not a digit or missing.
inline bool HexByteAt(std::string_view text, size_t at, uint8_t& value) {
  if (at + 2 > text.size()) return false;
  const int high = HexDigitValue(text[at]);
  const int low = HexDigitValue(text[at + 1]);
  if (high < 0 || low < 0) return false;
  value = static_cast<uint8_t>(high * 16 + low);
  return true;
}

}  // namespace zq::updaters
