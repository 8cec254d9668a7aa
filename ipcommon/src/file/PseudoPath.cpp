/*
 * Splits a path into the pseudo forms by comparing its start with three fixed prefixes. It then
 * reads a decimal number and, for the memory form, an optional ':' size; the name is whatever
 * follows the next backslash. A path that has none of the prefixes is returned whole as a plain
 * name.
 */
#include "file/PseudoPath.h"

#include <limits>

namespace plimmet {
namespace {

constexpr std::string_view kMemoryPrefix = "\\\\ZOV\\Memory\\";
constexpr std::string_view kStreamPrefix = "\\\\ZOV\\Stream\\";
constexpr std::string_view kHandlePrefix = "\\\\ZOV\\Handle\\";
// The prefixes have equal length, so each form's number starts 13 characters into the path.
static_assert(kMemoryPrefix.size() == 13 && kStreamPrefix.size() == 13 && kHandlePrefix.size() == 13);

// Reads the decimal digits at the start of text into value and returns how many it used.
// A number too large for T gives 0.
template <typename T>
size_t ParseDecimal(std::string_view text, T* value) {
  T result = 0;
  bool overflow = false;
  size_t used = 0;
  for (; used < text.size() && text[used] >= '0' && text[used] <= '9'; ++used) {
    const T digit = static_cast<T>(text[used] - '0');
    // Example for uint32_t: result 429496729 with digit 6 gives (4294967295 - 6) / 10 = 429496728,
    // so the digit would overflow. The remaining digits are still counted, so the caller skips the
    // whole number and reads 0.
    if (result > (std::numeric_limits<T>::max() - digit) / 10) overflow = true;
    if (!overflow) result = static_cast<T>(result * 10 + digit);
  }
  *value = overflow ? 0 : result;
  return used;
}

// The name is whatever follows the next backslash; none leaves it empty.
std::string NameAfterBackslash(std::string_view rest) {
  const size_t slash = rest.find('\\');
  return slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash + 1));
}

}  // namespace

ParsedPath ParsePseudoPath(std::string_view path) {
  ParsedPath parsed;
  if (path.starts_with(kMemoryPrefix)) {
    parsed.kind = ParsedPath::Kind::Memory;
    std::string_view rest = path.substr(kMemoryPrefix.size());
    rest.remove_prefix(ParseDecimal(rest, &parsed.address));
    // hasSize is set even when no digits follow the colon, leaving size 0. Example:
    // "\\ZOV\Memory\4096:256\buf" gives address 4096, size 256, name "buf".
    if (!rest.empty() && rest.front() == ':') {
      rest.remove_prefix(1);
      rest.remove_prefix(ParseDecimal(rest, &parsed.size));
      parsed.hasSize = true;
    }
    parsed.name = NameAfterBackslash(rest);
  } else if (path.starts_with(kStreamPrefix)) {
    parsed.kind = ParsedPath::Kind::Stream;
    std::string_view rest = path.substr(kStreamPrefix.size());
    uintptr_t pointer = 0;
    rest.remove_prefix(ParseDecimal(rest, &pointer));
    // The decimal value is taken as the stream's address itself, with no check beyond reading the
    // digits; no digits give a null stream.
    parsed.stream = reinterpret_cast<IZovStream*>(pointer);
    parsed.name = NameAfterBackslash(rest);
  } else if (path.starts_with(kHandlePrefix)) {
    parsed.kind = ParsedPath::Kind::Handle;
    std::string_view rest = path.substr(kHandlePrefix.size());
    rest.remove_prefix(ParseDecimal(rest, &parsed.handle));
    parsed.name = NameAfterBackslash(rest);
  } else {
    parsed.name = std::string(path);
  }
  return parsed;
}

}  // namespace plimmet
