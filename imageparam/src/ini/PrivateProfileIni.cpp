// The ini-file wrapper over the platform's private-profile functions.
#include "ini/PrivateProfileIni.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "ini/LumbrelIni.h"
#include "platform/Ini.h"

namespace lumbrel {
namespace {

// The list buffer is one byte longer than the size handed to the platform and starts zeroed, so
// the text read is always NUL-terminated even when it fills all 1024 characters.
constexpr uint32_t kListTextSize = 1024;
constexpr int32_t kNumberTextSize = 256;

// One list field as a 32-bit unsigned long: base 0 (decimal, 0x hex, leading-0 octal), a minus
// sign negating the value, a value beyond 32 bits saturating at all ones; no digits give 0.
uint32_t FieldValue(std::string_view field) {
  size_t at = 0;
  while (at < field.size() && std::isspace(static_cast<unsigned char>(field[at]))) ++at;
  bool negative = false;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
  int base = 10;
  // Hex is chosen only when a hex digit follows the 0x, so "0x" alone falls to the octal branch,
  // from_chars reads just the "0", and the field gives 0.
  if (at + 1 < field.size() && field[at] == '0' && (field[at + 1] == 'x' || field[at + 1] == 'X') &&
      at + 2 < field.size() && std::isxdigit(static_cast<unsigned char>(field[at + 2]))) {
    base = 16;
    at += 2;
  } else if (at < field.size() && field[at] == '0') {
    // The leading 0 is left in place for from_chars, so "017" reads in base 8 as 15.
    base = 8;
  }
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(field.data() + at, field.data() + field.size(), magnitude, base);
  (void)end;
  // No digits after the optional sign, and a second sign as in "--5", both give 0.
  if (error == std::errc::invalid_argument) return 0;
  // The saturation comes before the sign, so "-5000000000" gives 0xFFFFFFFF rather than a negated
  // value.
  if (error == std::errc::result_out_of_range || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const auto value = static_cast<uint32_t>(magnitude);
  // Negation wraps: "-1" gives 0xFFFFFFFF, which ReadIntList casts back to -1.
  return negative ? static_cast<uint32_t>(0u - value) : value;
}

// "%lf" without the locale: blanks, a sign, then a decimal or hexadecimal number, inf or nan.
bool ParseDouble(const char* text, double* out) {
  std::string_view rest(text);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  auto format = std::chars_format::general;
  // from_chars in hex format takes no prefix, so the 0x is stripped here; a bare "0x" is too short
  // and is parsed as general text instead.
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    format = std::chars_format::hex;
    rest.remove_prefix(2);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, format);
  (void)end;
  if (error == std::errc::invalid_argument) return false;
  *out = negative ? -value : value;
  return true;
}

// "%lf" formatting without the locale.
std::string FormatDouble(double value) {
  char text[kNumberTextSize] = {};
  const auto [end, error] = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::fixed, 6);
  // Fixed notation writes every integer digit, so 1e300 needs over 300 characters, does not fit,
  // and becomes "0.000000"; 1.5 becomes "1.500000".
  if (error != std::errc()) return "0.000000";
  return std::string(text, end);
}

}  // namespace

// Must run before any read or write, which otherwise fail on the empty path. The path is captured
// once, so a later change of ZQ_LUMBREL_INI is seen only after another call.
HRESULT CPrivateProfileIni::SetPath() {
  const auto path = LumbrelIniPath();
  if (!path) return E_INVALIDARG;
  path_ = *path;
  return S_OK;
}

// *out takes the default before the argument checks, so every failure after the null check still
// leaves the default.
HRESULT CPrivateProfileIni::ReadInt(const char* section, const char* key, int32_t defaultValue, int32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = defaultValue;
  if (section == nullptr || key == nullptr) return E_INVALIDARG;
  if (path_.empty()) return E_FAIL;
  *out = static_cast<int32_t>(zq::platform::GetPrivateProfileInt(section, key, defaultValue, path_.c_str()));
  return S_OK;
}

HRESULT CPrivateProfileIni::ReadInt2(const char* section, const char* key, int32_t defaultValue, int32_t* out) {
  return ReadInt(section, key, defaultValue, out);
}

HRESULT CPrivateProfileIni::ReadIntList(const char* section, const char* key, const int32_t* defaults, int32_t* out,
                                        uint32_t count) {
  if (section == nullptr || key == nullptr || defaults == nullptr || out == nullptr || count == 0) {
    return E_INVALIDARG;
  }
  if (path_.empty()) return E_FAIL;
  // out receives the defaults first, so every E_FAIL below leaves it holding them; memmove allows
  // out and defaults to overlap.
  std::memmove(out, defaults, sizeof(int32_t) * count);
  std::vector<char> text(kListTextSize + 1, '\0');
  zq::platform::GetPrivateProfileString(section, key, "", text.data(), kListTextSize, path_.c_str());
  const std::string_view all(text.data());
  if (all.empty()) return E_FAIL;
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Splits on every comma with no trimming: "1,,3" gives three fields whose middle one reads as 0,
  // and "1,2," gives three fields, the last one empty.
  for (size_t comma = all.find(',');; comma = all.find(',', start)) {
    fields.push_back(all.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The field count must match count exactly; too few or too many keeps all the defaults.
  if (fields.size() != count) return E_FAIL;
  for (uint32_t j = 0; j < count; ++j) out[j] = static_cast<int32_t>(FieldValue(fields[j]));
  return S_OK;
}

HRESULT CPrivateProfileIni::ReadDouble(const char* section, const char* key, double defaultValue, double* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = defaultValue;
  // The default goes through text so that an absent key parses back to it, rounded to six
  // decimals: 0.1234567 comes back as 0.123457.
  const std::string defaultText = FormatDouble(defaultValue);
  char text[kNumberTextSize] = {};
  const HRESULT read = ReadString(section, key, defaultText.c_str(), text, kNumberTextSize);
  if (FAILED(read)) return read;
  ParseDouble(text, out);  // text that holds no number leaves the default, as "%lf" does
  return S_OK;
}

HRESULT CPrivateProfileIni::ReadString(const char* section, const char* key, const char* defaultValue, char* out,
                                       int32_t size) {
  if (section == nullptr || key == nullptr || defaultValue == nullptr || out == nullptr || size <= 0 || path_.empty()) {
    return E_INVALIDARG;
  }
  zq::platform::GetPrivateProfileString(section, key, defaultValue, out, static_cast<uint32_t>(size), path_.c_str());
  return S_OK;
}

HRESULT CPrivateProfileIni::WriteString(const char* section, const char* key, const char* text) {
  if (section == nullptr || key == nullptr || text == nullptr) return E_INVALIDARG;
  if (path_.empty()) return E_FAIL;
  // The platform call's boolean result becomes S_OK or E_FAIL.
  return zq::platform::WritePrivateProfileString(section, key, text, path_.c_str()) ? S_OK : E_FAIL;
}

HRESULT CPrivateProfileIni::WriteInt(const char* section, const char* key, int32_t value) {
  if (section == nullptr || key == nullptr) return E_INVALIDARG;
  if (path_.empty()) return E_FAIL;
  // The path is checked here as well as in WriteString, so a missing path gives E_FAIL from either
  // entry. -7 is written as "-7".
  return WriteString(section, key, std::to_string(value).c_str());
}

HRESULT CPrivateProfileIni::WriteDouble(const char* section, const char* key, double value) {
  return WriteString(section, key, FormatDouble(value).c_str());
}

HRESULT CPrivateProfileIni::Unnamed() { return E_FAIL; }

}  // namespace lumbrel
