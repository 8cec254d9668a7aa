/*
 * Tests how the OS version, the user's language id and the system locale id are derived from
 * environment variables, a locale file and test overrides, and which source wins. Each test sets
 * or unsets every variable it relies on, because results change with the environment between
 * calls. Each test that installs an override or a locale file clears it before returning.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "platform/SystemInfo.h"
#include "testsupport/TempDir.h"

namespace zq::platform {
namespace {

// Compares field by field, so the tests can compare whole versions.
bool operator==(const OsVersion& a, const OsVersion& b) {
  return a.platformId == b.platformId && a.major == b.major && a.minor == b.minor;
}

// The default is {2, 6, 1}; after the override is reset, "5.1" gives {2, 5, 1}.
TEST(SystemInfo, OsVersionDefaultsToNt61AndCanBeOverridden) {
  unsetenv("ZQ_OS_VERSION");
  EXPECT_TRUE((GetOsVersion() == OsVersion{2, 6, 1}));
  SetOsVersionForTests({1, 4, 10});
  EXPECT_TRUE((GetOsVersion() == OsVersion{1, 4, 10}));
  setenv("ZQ_OS_VERSION", "5.1", 1);
  EXPECT_TRUE((GetOsVersion() == OsVersion{1, 4, 10})) << "a test override wins over the environment";
  ResetOsVersionForTests();
  EXPECT_TRUE((GetOsVersion() == OsVersion{2, 5, 1}));
}

// Two numbers fill major and minor with platform id 2, three fill every field, and anything else
// falls back to {2, 6, 1}.
TEST(SystemInfo, OsVersionFromTheEnvironment) {
  const struct {
    const char* value;
    OsVersion expected;
  } cases[] = {
      {"6.2", {2, 6, 2}}, {"1.4.10", {1, 4, 10}}, {"junk", {2, 6, 1}}, {"6", {2, 6, 1}}, {"", {2, 6, 1}},
  };
  for (const auto& c : cases) {
    setenv("ZQ_OS_VERSION", c.value, 1);
    const OsVersion got = GetOsVersion();
    EXPECT_TRUE(got == c.expected) << c.value << " gave " << got.platformId << "." << got.major << "." << got.minor;
  }
}

// LC_ALL, then LC_MESSAGES, then LANG decides, skipping unset and empty ones; here lowercase "ja"
// prefixes give 0x0411, even "jax", while "JA_JP" and the rest give 0x0409.
TEST(SystemInfo, UserDefaultLanguageFollowsTheLocaleVariables) {
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    uint16_t expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
      {nullptr, nullptr, "en_US.UTF-8", 0x0409},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", 0x0411},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", 0x0409},  // LC_ALL decides when set
      {"ja", nullptr, nullptr, 0x0411},
      {"", "", "ja_JP", 0x0411},  // empty variables do not count
      {nullptr, nullptr, "jax", 0x0411},
      {nullptr, nullptr, "JA_JP", 0x0409},
  };
  for (const auto& c : cases) {
    // A null value unsets the variable, so each case starts from exactly its three listed values.
    auto set = [](const char* name, const char* value) {
      if (value != nullptr)
        setenv(name, value, 1);
      else
        unsetenv(name);
    };
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    EXPECT_EQ(UserDefaultLanguageId(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcMessages ? c.lcMessages : "-") << " / "
        << (c.lang ? c.lang : "-");
  }
}

TEST(SystemInfo, LanguageOverrideWinsUntilRemoved) {
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "en_US.UTF-8", 1);
  // A nonzero override replaces the environment's answer; 0 removes it.
  SetUserDefaultLanguageIdForTests(0x0411);
  EXPECT_EQ(UserDefaultLanguageId(), 0x0411);
  SetUserDefaultLanguageIdForTests(0);
  EXPECT_EQ(UserDefaultLanguageId(), 0x0409);
}

// The system locale comes from the system's locale file first, the environment's LANG second;
// the user's language variables never decide it.
TEST(SystemInfo, SystemDefaultLocaleFollowsTheLocaleFileThenLang) {
  zq::test::ScopedTempDir folder;
  const std::string file = folder.File("locale");
  // Points the lookup at a file in the temp folder, so each case controls whether it exists and
  // what it says.
  SetSystemLocaleFileForTests(file.c_str());
  unsetenv("ZQ_SYSTEM_LOCALE");
  // Quotes, an export prefix, \r\n endings and comment lines are handled; the last LANG= line
  // wins, and an empty or absent one defers to the environment.
  const struct {
    const char* fileText;  // nullptr: no file
    const char* lang;      // nullptr: unset
    uint16_t expected;
  } cases[] = {
      {"LANG=ja_JP.UTF-8\n", "en_US.UTF-8", 0x0411},
      {"# comment\nLANG=\"ja_JP.UTF-8\"\r\n", nullptr, 0x0411},
      {"export LANG='ja'\n", nullptr, 0x0411},
      {"LANG=en_US.UTF-8\n", "ja_JP.UTF-8", 0x0409},          // the file decides over the environment
      {"LANG=ja_JP.UTF-8\nLANG=C.UTF-8\n", nullptr, 0x0409},  // the last assignment wins
      {"LANGUAGE=ja\n#LANG=ja_JP\n", "ja_JP.UTF-8", 0x0411},  // no LANG in the file: the environment
      {"LANG=\n", "ja_JP.UTF-8", 0x0411},
      {nullptr, "ja_JP.eucJP", 0x0411},
      {nullptr, "en_GB.UTF-8", 0x0409},
      {nullptr, nullptr, 0x0409},
  };
  for (const auto& c : cases) {
    // Removing first ensures a case without text has no file left from the previous case.
    std::remove(file.c_str());
    if (c.fileText != nullptr) zq::test::WriteTextFile(file, c.fileText);
    if (c.lang != nullptr)
      setenv("LANG", c.lang, 1);
    else
      unsetenv("LANG");
    // LC_ALL is ja in every case, so each 0x0409 result shows it was ignored.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);  // the user's language: never the system locale
    EXPECT_EQ(SystemDefaultLocaleId(), c.expected)
        << (c.fileText ? c.fileText : "-") << " / " << (c.lang ? c.lang : "-");
  }
  unsetenv("LC_ALL");
  SetSystemLocaleFileForTests(nullptr);
}

// ZQ_SYSTEM_LOCALE beats the file's en_US and takes a locale name, a decimal number or 0x hex:
// "1041" and "0x0411" agree, while empty text or "0x10000", above 16 bits, fall back to the file.
TEST(SystemInfo, SystemLocaleOverridesFromTheEnvironmentAndTests) {
  zq::test::ScopedTempDir folder;
  const std::string file = folder.File("locale");
  zq::test::WriteTextFile(file, "LANG=en_US.UTF-8\n");
  SetSystemLocaleFileForTests(file.c_str());
  const struct {
    const char* value;
    uint16_t expected;
  } cases[] = {{"ja_JP.UTF-8", 0x0411}, {"C", 0x0409}, {"1041", 0x0411},   {"0x0411", 0x0411},
               {"0x0407", 0x0407},      {"", 0x0409},  {"0x10000", 0x0409}};
  for (const auto& c : cases) {
    setenv("ZQ_SYSTEM_LOCALE", c.value, 1);
    EXPECT_EQ(SystemDefaultLocaleId(), c.expected) << c.value;
  }
  setenv("ZQ_SYSTEM_LOCALE", "ja_JP.UTF-8", 1);
  SetSystemDefaultLocaleIdForTests(0x0409);
  EXPECT_EQ(SystemDefaultLocaleId(), 0x0409) << "a test override wins over the environment";
  // Clearing the override brings back the ja value of ZQ_SYSTEM_LOCALE.
  SetSystemDefaultLocaleIdForTests(0);
  EXPECT_EQ(SystemDefaultLocaleId(), 0x0411);
  unsetenv("ZQ_SYSTEM_LOCALE");
  SetSystemLocaleFileForTests(nullptr);
}

}  // namespace
}  // namespace zq::platform
