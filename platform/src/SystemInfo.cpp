// The operating-system version and user language reported to the system.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/SystemInfo.h"

namespace zq::platform {

namespace {

std::mutex g_osMutex;
std::optional<OsVersion> g_osOverride;
std::atomic<uint16_t> g_languageOverride{0};

// ZQ_OS_VERSION="major.minor" or "platformId.major.minor" selects another version for a run.
std::optional<OsVersion> OsVersionFromEnvironment() {
  const char* text = std::getenv("ZQ_OS_VERSION");
  if (text == nullptr || text[0] == '\0') return std::nullopt;
  unsigned a = 0, b = 0, c = 0;
  char extra = 0;
  const int fields = std::sscanf(text, "%u.%u.%u%c", &a, &b, &c, &extra);
  if (fields == 3) return OsVersion{a, b, c};
  if (fields == 2) return OsVersion{2, a, b};
  return std::nullopt;
}

bool StartsWithJa(const char* value) { return value != nullptr && std::strncmp(value, "ja", 2) == 0; }

}  // namespace

OsVersion GetOsVersion() {
  {
    std::lock_guard lock(g_osMutex);
    if (g_osOverride) return *g_osOverride;
  }
  if (auto fromEnvironment = OsVersionFromEnvironment()) return *fromEnvironment;
  return OsVersion{2, 6, 1};
}

void SetOsVersionForTests(const OsVersion& version) {
  std::lock_guard lock(g_osMutex);
  g_osOverride = version;
}

void ResetOsVersionForTests() {
  std::lock_guard lock(g_osMutex);
  g_osOverride.reset();
}

uint16_t UserDefaultLanguageId() {
  if (const uint16_t forced = g_languageOverride.load(std::memory_order_relaxed)) return forced;
  // The first of these that is set decides, as for the C library's message language.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return StartsWithJa(value) ? 0x0411 : 0x0409;
  }
  return 0x0409;
}

void SetUserDefaultLanguageIdForTests(uint16_t languageId) {
  g_languageOverride.store(languageId, std::memory_order_relaxed);
}

}  // namespace zq::platform
