#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/SystemInfo.h"

namespace zq::platform {
namespace {

bool operator==(const OsVersion& a, const OsVersion& b) {
  return a.platformId == b.platformId && a.major == b.major && a.minor == b.minor;
}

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
    EXPECT_TRUE(got == c.expected) << c.value << " gave " << got.platformId << "." << got.major << "."
                                   << got.minor;
  }
}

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
    auto set = [](const char* name, const char* value) {
      if (value != nullptr) setenv(name, value, 1);
      else unsetenv(name);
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
  SetUserDefaultLanguageIdForTests(0x0411);
  EXPECT_EQ(UserDefaultLanguageId(), 0x0411);
  SetUserDefaultLanguageIdForTests(0);
  EXPECT_EQ(UserDefaultLanguageId(), 0x0409);
}

}  // namespace
}  // namespace zq::platform
