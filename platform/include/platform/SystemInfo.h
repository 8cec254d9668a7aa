#pragma once
// Facts the system asks of the operating system: its version (which selects device paths), the
// user's default language (which selects string tables and version-resource blocks) and the
// system default locale (which selects the launcher's licence text). Each can be overridden by
// tests and by the environment.
//
// Thread-safe.
#include <cstdint>

#include "platform/Export.h"

namespace zq::platform {

struct OsVersion {
  uint32_t platformId;  // 2 for the NT family, 1 for the oldest family
  uint32_t major;
  uint32_t minor;
};

// The version reported to the system: the NT family 6.1 unless overridden by a test or by the
// environment (ZQ_OS_VERSION="major.minor" or "platformId.major.minor").
ZQ_EXPORT OsVersion GetOsVersion();
ZQ_EXPORT void SetOsVersionForTests(const OsVersion& version);
ZQ_EXPORT void ResetOsVersionForTests();

// The user default language id: 0x0411 (Japanese) when LANG / LC_ALL / LC_MESSAGES starts with
// "ja", else 0x0409 (English, US); an override wins.
ZQ_EXPORT uint16_t UserDefaultLanguageId();
ZQ_EXPORT void SetUserDefaultLanguageIdForTests(uint16_t languageId);  // 0 removes the override

// The system default locale id: 0x0411 (Japanese) when the system locale starts with "ja", else
// 0x0409 (English, US). The system locale is LANG in "/etc/default/locale", else LANG of the
// environment. ZQ_SYSTEM_LOCALE overrides it for a run, as a locale name ("ja_JP.UTF-8") or an
// id ("1041", "0x0411"); a test override wins over both.
ZQ_EXPORT uint16_t SystemDefaultLocaleId();
ZQ_EXPORT void SetSystemDefaultLocaleIdForTests(uint16_t localeId);  // 0 removes the override
// Reads the system locale from another file than "/etc/default/locale"; nullptr restores it.
ZQ_EXPORT void SetSystemLocaleFileForTests(const char* path);

}  // namespace zq::platform
