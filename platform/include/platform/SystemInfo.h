#pragma once
// Facts the system asks of the operating system: its version (which selects device paths) and
// the user's default language (which selects string tables and version-resource blocks).
// Both can be overridden by tests and by the environment.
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

}  // namespace zq::platform
