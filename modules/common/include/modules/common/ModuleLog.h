#pragma once
// The module's lines through the logging library, and the module's own file.
// - Coverage: the first pass of a code site in the process writes "ONE TIME %s" with the tag
//   "[Cover]", the site's source file (as "./<file>") and line; later passes write nothing.
// - Trace lines (LogTraceV) and messages (OutputDebugLog) as the logging library offers them.
// - The module's file: the path of the library this code is compiled into, found with dladdr,
//   and its documented name (no folder, no "lib" prefix, no extension).
//
// Threads: any. A site's flag is atomic, so two threads passing a new site write one line.
#include <atomic>
#include <string>

#include "drallow/Drallow.h"

namespace qelmodule {

class CoverageSite {
 public:
  constexpr CoverageSite(const char* file, int line) : file_(file), line_(line) {}
  // Writes the site's line on the first pass only.
  void Pass();
  bool Passed() const { return passed_.load(); }

 private:
  const char* file_;
  int line_;
  std::atomic<bool> passed_{false};
};

// "./" followed by the file name of a source path (constant-evaluated from __FILE__).
constexpr const char* SourceFileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// Marks a coverage site at this line.
#define QEL_COVERAGE() \
  do { \
    static ::qelmodule::CoverageSite qelCoverageSite{::qelmodule::SourceFileName(__FILE__), __LINE__}; \
    qelCoverageSite.Pass(); \
  } while (false)

// "(null)" for a null string, so that trace lines never format a null pointer.
inline const char* TraceText(const char* text) { return text != nullptr ? text : "(null)"; }

// Full path of the module this code is compiled into; "" when it cannot be found.
std::string ModuleFilePath();
// The module's documented name from its file: "/x/libTindrel.so" gives "Tindrel".
std::string ModuleNameFromPath(const std::string& path);
// ModuleNameFromPath(ModuleFilePath()); "" when the path cannot be found.
std::string ModuleMyName();

}  // namespace qelmodule
