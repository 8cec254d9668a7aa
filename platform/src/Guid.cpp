// GUID text form and random GUIDs.
#include <sys/random.h>

#include <cstdio>
#include <random>

#include "platform/Types.h"

namespace zq::platform {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads count hex digits at text[pos]; false when any is not a hex digit.
bool ReadHex(std::string_view text, size_t pos, size_t count, uint32_t& value) {
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const int digit = HexValue(text[pos + i]);
    if (digit < 0) return false;
    // Each digit shifts the value left by four bits, so "1A" gives 1, then 0x1A = 26; callers read
    // at most 8 digits, which fit in 32 bits.
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return true;
}

// Fills bytes from the kernel's random source; falls back to a per-thread engine seeded from
// std::random_device when getrandom is unavailable (old kernels, seccomp).
void FillRandom(uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = getrandom(bytes + done, count - done, 0);
    // A zero or negative return, including an interrupted call, stops the loop, and the engine
    // below fills only the bytes still missing.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  if (done == count) return;
  // Two 32-bit draws from std::random_device make one 64-bit seed, and each thread seeds its own
  // engine once, on first use.
  thread_local std::mt19937_64 engine{(static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
  for (; done < count; ++done) bytes[done] = static_cast<uint8_t>(engine());
}

}  // namespace

std::string GuidToString(const GUID& guid) {
  // The text is 38 characters (2 braces, 32 hex digits, 4 dashes), so 40 leaves room for the
  // terminator.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

std::optional<GUID> GuidFromString(std::string_view text) {
  // Braces are optional, but an opening brace needs a closing one; stripped of both, "{...}" must
  // still pass the 36-character check below.
  if (!text.empty() && text.front() == '{') {
    if (text.back() != '}') return std::nullopt;
    text = text.substr(1, text.size() - 2);
  }
  // XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
    return std::nullopt;
  }
  GUID guid{};
  uint32_t value = 0;
  if (!ReadHex(text, 0, 8, value)) return std::nullopt;
  guid.Data1 = value;
  if (!ReadHex(text, 9, 4, value)) return std::nullopt;
  guid.Data2 = static_cast<uint16_t>(value);
  if (!ReadHex(text, 14, 4, value)) return std::nullopt;
  guid.Data3 = static_cast<uint16_t>(value);
  // Offsets of the eight two-digit byte pairs in the dashed form; the jump from 21 to 24 skips the
  // dash at 23.
  static constexpr size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, value)) return std::nullopt;
    guid.Data4[i] = static_cast<uint8_t>(value);
  }
  return guid;
}

GUID NewGuid() {
  uint8_t bytes[16];
  FillRandom(bytes, sizeof bytes);
  GUID guid;
  std::memcpy(&guid, bytes, sizeof guid);
  guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFFu) | 0x4000u);   // version 4
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3Fu) | 0x80u);  // RFC 4122 variant
  return guid;
}

}  // namespace zq::platform
