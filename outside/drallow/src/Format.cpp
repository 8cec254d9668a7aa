/*
 * Rewrites the Windows-only length prefixes of a printf format into standard ones, then formats
 * the result with vsnprintf into a string sized to fit. Callers run TranslateFormat first and pass
 * its output to FormatV.
 */
#include "Format.h"

#include <cstdio>
#include <cstring>

namespace drallow {

namespace {

bool IsFlagOrWidth(char c) { return std::strchr("-+ #0'123456789.*$", c) != nullptr; }

// True when the conversion letter that follows a bare "I" takes a pointer-sized integer.
bool IsIntegerConversion(char c) { return c != '\0' && std::strchr("diouxX", c) != nullptr; }

}  // namespace

std::string TranslateFormat(const char* format) {
  std::string out;
  if (format == nullptr) return out;
  const size_t length = std::strlen(format);
  out.reserve(length + 8);
  size_t i = 0;
  while (i < length) {
    const char c = format[i];
    out.push_back(c);
    ++i;
    if (c != '%') continue;
    // A "%%" is copied whole, so its second '%' never starts a conversion.
    if (i < length && format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    while (i < length && IsFlagOrWidth(format[i])) out.push_back(format[i++]);
    if (i < length && format[i] == 'I') {
      if (std::strncmp(format + i, "I64", 3) == 0) {
        out.append("ll");
        i += 3;
      } else if (std::strncmp(format + i, "I32", 3) == 0) {
        // "I32" is dropped, so "%I32u" becomes "%u".
        i += 3;
      } else if (IsIntegerConversion(format[i + 1])) {
        // Only a bare "I" before an integer conversion changes, so "%Id" becomes "%zd"; any other
        // "I" is copied as plain text on the next pass.
        out.push_back('z');
        i += 1;
      }
    }
  }
  return out;
}

std::string FormatV(const char* format, va_list args) {
  std::string out;
  if (format == nullptr) return out;
  char small[512];
  va_list measure;
  // The first vsnprintf uses a copy, so args can still be used by the second pass.
  va_copy(measure, args);
  const int needed = std::vsnprintf(small, sizeof small, format, measure);
  va_end(measure);
  if (needed < 0) return out;  // an encoding error: nothing sensible to write
  if (static_cast<size_t>(needed) < sizeof small) {
    out.assign(small, static_cast<size_t>(needed));
    return out;
  }
  // One extra byte holds vsnprintf's terminator: needed 600 allocates 601, then trims back to 600.
  out.resize(static_cast<size_t>(needed) + 1);
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(needed));
  return out;
}

}  // namespace drallow
