// The debug switch file and the text dumps (see DebugSwitches.h).
#include "DebugSwitches.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/Ini.h"
#include "platform/Path.h"

namespace keddrin {
namespace {

// Function-local statics are built on first use, so callers before or after static initialisation
// see a valid mutex and path.
std::mutex& OverrideMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& OverridePath() {
  static std::string path;
  return path;
}
// Its address lies inside this module, which lets ModuleFolderOf find the module's folder.
void Anchor() {}

}  // namespace

namespace testing {
void SetKeddrinIniPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  OverridePath() = path;
}
}  // namespace testing

std::string KeddrinIniPath() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    // The override is copied out while the lock is held, so a concurrent SetKeddrinIniPath cannot
    // change it mid-read.
    if (!OverridePath().empty()) return OverridePath();
  }
  const char* variable = std::getenv(kKeddrinIniVariable);
  if (variable != nullptr && variable[0] != '\0') return variable;
  const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
  // An empty result makes On return false for every key.
  return folder.empty() ? std::string() : folder + kKeddrinIniName;
}

// The folder keeps the trailing slash, so "/a/b/Keddrin.ini" gives "/a/b/". A path without a slash
// gives "", and dumps then open relative to the working directory.
DebugSwitches::DebugSwitches() : iniPath_(KeddrinIniPath()) {
  const size_t slash = iniPath_.find_last_of('/');
  folder_ = slash == std::string::npos ? std::string() : iniPath_.substr(0, slash + 1);
}

bool DebugSwitches::On(const char* key) const {
  if (iniPath_.empty()) return false;
  // The file is read again on every call, so edits take effect at the next step.
  return zq::platform::GetPrivateProfileInt(kDebugSection, key, 0, iniPath_.c_str()) != 0;
}

void DebugSwitches::Dump(const char* fileName, uint64_t count, const std::vector<DumpColumn>& columns) const {
  const std::string path = folder_ + fileName;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return;
  for (uint64_t i = 0; i < count; ++i) {
    for (size_t c = 0; c < columns.size(); ++c) {
      // Each value is printed as unsigned hexadecimal, so -1 prints as ffffffff. The last column
      // ends the line instead of adding a tab.
      std::fprintf(file, c + 1 < columns.size() ? "%x\t" : "%x\n", static_cast<unsigned>(columns[c](i)));
    }
  }
  std::fclose(file);
}

}  // namespace keddrin
