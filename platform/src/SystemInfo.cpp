// The operating-system version, user language and system locale reported to the system.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fstream>
#include <optional>
#include <string>

#include "platform/SystemInfo.h"

namespace zq::platform {

namespace {

std::mutex g_osMutex;
// Set and cleared by the test hooks under g_osMutex; when present it wins over the environment.
std::optional<OsVersion> g_osOverride;
// Zero means no override, so storing 0 clears it.
std::atomic<uint16_t> g_languageOverride{0};
std::atomic<uint16_t> g_localeOverride{0};
std::mutex g_localeFileMutex;
std::string g_localeFile = "/etc/default/locale";

constexpr uint16_t kJapaneseId = 0x0411;
constexpr uint16_t kEnglishUsId = 0x0409;

// ZQ_OS_VERSION="major.minor" or "platformId.major.minor" selects another version for a run.
std::optional<OsVersion> OsVersionFromEnvironment() {
  const char* text = std::getenv("ZQ_OS_VERSION");
  if (text == nullptr || text[0] == '\0') return std::nullopt;
  unsigned a = 0, b = 0, c = 0;
  char extra = 0;
  // The trailing %c makes "2.6.1x" yield four fields, which is rejected; "6.1" yields two fields
  // and becomes {2, 6, 1}.
  const int fields = std::sscanf(text, "%u.%u.%u%c", &a, &b, &c, &extra);
  if (fields == 3) return OsVersion{a, b, c};
  if (fields == 2) return OsVersion{2, a, b};
  return std::nullopt;
}

bool StartsWithJa(const char* value) { return value != nullptr && std::strncmp(value, "ja", 2) == 0; }

uint16_t IdOfLocaleName(const std::string& name) { return StartsWithJa(name.c_str()) ? kJapaneseId : kEnglishUsId; }

// LANG of a shell-style assignment file ("LANG=ja_JP.UTF-8", optionally quoted or exported);
// nullopt when the file or the key is missing or empty. The last assignment wins, as in a shell.
std::optional<std::string> LangOfFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::optional<std::string> lang;
  std::string line;
  while (std::getline(file, line)) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '#') continue;
    // The "export " prefix and any blanks after it are skipped before the key is matched.
    if (line.compare(at, 7, "export ") == 0) at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line.compare(at, 5, "LANG=") != 0) continue;
    std::string value = line.substr(at + 5);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // Quotes are removed only as a matching pair: "'ja_JP'" becomes ja_JP, while a lone leading
    // quote stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    lang = value;
  }
  // An empty last assignment counts as missing, so "LANG=ja_JP" followed by "LANG=" falls through
  // to the process's LANG.
  if (lang && lang->empty()) return std::nullopt;
  return lang;
}

// ZQ_SYSTEM_LOCALE: a number is the id itself, anything else a locale name.
std::optional<uint16_t> LocaleFromEnvironment() {
  const char* text = std::getenv("ZQ_SYSTEM_LOCALE");
  if (text == nullptr || text[0] == '\0') return std::nullopt;
  char* end = nullptr;
  // Base 0 takes "1041" and "0x411" alike; text with leftover characters, or a number outside
  // 1..0xFFFF such as 70000, is read as a locale name and gives English (US).
  const unsigned long number = std::strtoul(text, &end, 0);
  if (*end == '\0' && number > 0 && number <= 0xFFFF) return static_cast<uint16_t>(number);
  return IdOfLocaleName(text);
}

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
    // The first non-empty variable decides even when it is not Japanese: LC_ALL=C with LANG=ja_JP
    // gives English (US).
    if (value != nullptr && value[0] != '\0') return StartsWithJa(value) ? kJapaneseId : kEnglishUsId;
  }
  return kEnglishUsId;
}

void SetUserDefaultLanguageIdForTests(uint16_t languageId) {
  g_languageOverride.store(languageId, std::memory_order_relaxed);
}

uint16_t SystemDefaultLocaleId() {
  // Order of precedence: test override, ZQ_SYSTEM_LOCALE, the locale file, then LANG.
  if (const uint16_t forced = g_localeOverride.load(std::memory_order_relaxed)) return forced;
  if (auto fromEnvironment = LocaleFromEnvironment()) return *fromEnvironment;
  std::string path;
  {
    std::lock_guard lock(g_localeFileMutex);
    // The path is copied under the lock so the file is read without holding it.
    path = g_localeFile;
  }
  if (auto lang = LangOfFile(path)) return IdOfLocaleName(*lang);
  const char* lang = std::getenv("LANG");
  return StartsWithJa(lang) ? kJapaneseId : kEnglishUsId;
}

void SetSystemDefaultLocaleIdForTests(uint16_t localeId) {
  g_localeOverride.store(localeId, std::memory_order_relaxed);
}

void SetSystemLocaleFileForTests(const char* path) {
  std::lock_guard lock(g_localeFileMutex);
  // A null path restores the default file.
  g_localeFile = path != nullptr ? path : "/etc/default/locale";
}

}  // namespace zq::platform
