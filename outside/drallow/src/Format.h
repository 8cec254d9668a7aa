#pragma once
// Text formatting for the logging stand-in. Pure functions: any thread may call them.
#include <cstdarg>
#include <string>

namespace drallow {

// Rewrites the Windows-only length prefixes of a printf format into their standard forms:
// "I64" becomes "ll", "I32" is dropped and a bare "I" (pointer-sized) becomes "z". Everything
// else, "%%" included, is copied unchanged.
std::string TranslateFormat(const char* format);

// Formats with printf rules into a string of whatever length the result needs.
// args is consumed as by vsnprintf.
std::string FormatV(const char* format, va_list args);

}  // namespace drallow
