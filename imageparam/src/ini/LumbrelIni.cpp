// Lumbrel.ini: its path and the direct readers of section [Simulator].
#include "ini/LumbrelIni.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/Ini.h"
#include "platform/Path.h"

namespace lumbrel {

namespace {

// The file beside the library ("" when the library's path cannot be found): the library does not
// move while it is loaded, so its folder is looked up once.
const std::string& DefaultIniPath() {
  static const std::string path = [] {
    // Any address inside this library finds its file.
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&LumbrelIniPath));
    return folder.empty() ? std::string() : folder + kLumbrelIniName;
  }();
  return path;
}

}  // namespace

std::optional<std::string> LumbrelIniPath() {
  const char* redirected = std::getenv(kLumbrelIniVariable);
  if (redirected != nullptr && redirected[0] != '\0') return std::string(redirected);
  if (DefaultIniPath().empty()) return std::nullopt;
  return DefaultIniPath();
}

int32_t ReadSimulatorInt(const char* key, int32_t defaultValue) {
  const auto path = LumbrelIniPath();
  if (!path) return defaultValue;
  return static_cast<int32_t>(zq::platform::GetPrivateProfileInt(kSimulatorSection, key, defaultValue, path->c_str()));
}

int64_t ReadSimulatorInt64(const char* key, int64_t fallback) {
  const auto path = LumbrelIniPath();
  if (!path) return fallback;
  char text[128] = {};
  zq::platform::GetPrivateProfileString(kSimulatorSection, key, "0", text, sizeof(text), path->c_str());
  // Decimal with an optional sign; text that does not start with a number gives 0, and a number
  // beyond 64 bits saturates.
  errno = 0;
  return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}

bool SimulatorModeOn() {
  // Read at every object the module makes (every live frame): through a watch of the key, which
  // costs one stat while the file is unchanged and allocates nothing.
  static zq::platform::IniKeyWatch watch(kSimulatorSection, kSimulatorSwitchKey);
  const char* redirected = std::getenv(kLumbrelIniVariable);
  const std::string_view path = redirected != nullptr && redirected[0] != '\0' ? std::string_view(redirected)
                                                                               : std::string_view(DefaultIniPath());
  if (path.empty()) return false;
  return watch.ReadInt(path, 0) != 0;
}

}  // namespace lumbrel
