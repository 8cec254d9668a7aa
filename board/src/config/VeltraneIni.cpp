// Where "Veltrane.ini" is found.
#include "board/VeltraneIni.h"

#include <cstdlib>
#include <mutex>

#include "platform/Path.h"

namespace zq::board {

namespace {

std::mutex& OverrideMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& OverridePath() {
  static std::string path;
  return path;
}

// An address inside this library, for its folder.
const int kMarker = 0;

}  // namespace

// Checked in order: a non-empty path set through testing::SetVeltraneIniPath, then a non-empty
// kVeltraneIniVariable environment value, then "Veltrane.ini" beside the module holding
// addressInLibrary, or this library's own module when it is null. A folder that cannot be found
// gives an empty string.
std::string VeltraneIniPath(const void* addressInLibrary) {
  {
    std::lock_guard lock(OverrideMutex());
    if (!OverridePath().empty()) return OverridePath();
  }
  if (const char* variable = std::getenv(kVeltraneIniVariable); variable != nullptr && *variable != '\0') {
    return variable;
  }
  const std::string folder = zq::platform::ModuleFolderOf(addressInLibrary != nullptr ? addressInLibrary : &kMarker);
  if (folder.empty()) return {};
  return folder + "Veltrane.ini";
}

namespace testing {

// An empty path clears the override, because VeltraneIniPath only uses a non-empty one.
void SetVeltraneIniPath(const std::string& path) {
  std::lock_guard lock(OverrideMutex());
  OverridePath() = path;
}

}  // namespace testing

}  // namespace zq::board
