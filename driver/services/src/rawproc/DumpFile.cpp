// Dump files with names that never overwrite an earlier dump.
#include "services/DumpFile.h"

#include <cerrno>

namespace {

// The most files of one name that are tried before giving up.
constexpr int kMaxNumberedNames = 9999;

std::string NumberedName(const std::string& name, int number) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                            dot != (slash == std::string::npos ? 0 : slash + 1);
  // Appended rather than "_" + to_string: GCC 12 warns (-Wrestrict) about the inlined insert of
  // that form although the two buffers never overlap.
  std::string suffix(1, '_');
  suffix += std::to_string(number);
  if (!hasExtension) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

bool DumpLocalTime(std::tm* out) {
  if (out == nullptr) return false;
  const std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return false;
  return localtime_r(&now, out) != nullptr;
}

std::FILE* CreateDumpFile(const std::string& name, std::string* usedName) {
  if (name.empty()) return nullptr;
  for (int number = 1; number <= kMaxNumberedNames; ++number) {
    const std::string candidate = number == 1 ? name : NumberedName(name, number);
    // "x": fails with EEXIST instead of truncating a file that is already there.
    std::FILE* file = std::fopen(candidate.c_str(), "wbx");
    if (file != nullptr) {
      if (usedName != nullptr) *usedName = candidate;
      return file;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
