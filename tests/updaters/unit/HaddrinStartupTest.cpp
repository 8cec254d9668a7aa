// The camera-unit updater's start-up against the fake driver: the enumeration, the Enum section
// of "Haddrin.ini", the chooser, the "ZQ13" checks and the "/C" switch.
#include <gtest/gtest.h>

#include "FakeCamDriver.h"
#include "HaddrinTestSupport.h"
#include "platform/Ini.h"
#include "platform/SystemInfo.h"
#include "updaters/HaddrinStrings.h"

namespace {

using namespace zq::updaters;
using namespace zq::updaters::haddrin;
using zq::updaters::test::FakeCamDriver;
using zq::updaters::test::RecordingUi;

// Looks up a string id's English text in the shared table, so the expected messages are the ones a
// user whose language is not Japanese is shown.
std::string English(int32_t id) { return Strings().Text(id, UiLanguage::English); }

// One row of the table: how the fake driver enumerates (enumResult, names), what the Enum section
// of the ini holds (mode, cameraName), the chooser's scripted answer, and the expected outcome,
// chosen name and single message.
struct StartupCase {
  const char* label;
  int enumResult;
  std::vector<std::string> names;
  const char* mode;        // null: no ini file
  const char* cameraName;  // null: not written
  int chooserAnswer;
  StartupOutcome outcome;
  std::string chosen;
  std::string message;  // "" for none
  MessageIcon icon;
};

// Rows worth tracing: with mode 1 and CameraName "ZQ13:2" the result is "ZQ13:1", the first listed
// name whose first four characters match, not the exact name; a 50-character CameraName still
// matches "ZQ13:1"; a chooser answer of 0 over {"ZQ20:1", "ZQ13:1"} picks a ZQ20 and gives
// NotSelected, while an answer of -1 (cancel) gives Silent with no message.
TEST(HaddrinStartup, OutcomesOfTheEnumerationAndTheChoice) {
  const std::string mismatch = kCameraMismatchText;
  const std::vector<StartupCase> cases = {
      {"enumeration fails",
       0,
       {"ZQ13:1"},
       "0",
       nullptr,
       0,
       StartupOutcome::NoHead,
       "",
       English(kIdsNoHead),
       MessageIcon::Error},
      {"nothing listed", 1, {}, "0", nullptr, 0, StartupOutcome::NoHead, "", English(kIdsNoHead), MessageIcon::Error},
      {"ZQ20 alone",
       1,
       {"ZQ20:1"},
       "0",
       nullptr,
       0,
       StartupOutcome::NoZQ13,
       "",
       English(kIdsNoZQ13),
       MessageIcon::Error},
      {"name matches nothing",
       1,
       {"ZQ13:1"},
       "1",
       "ZQ99:1",
       0,
       StartupOutcome::Mismatch,
       "",
       mismatch,
       MessageIcon::Error},
      {"mode 5", 1, {"ZQ13:1"}, "5", nullptr, 0, StartupOutcome::Silent, "", "", MessageIcon::None},
      {"chooser cancelled", 1, {"ZQ13:1"}, "0", nullptr, -1, StartupOutcome::Silent, "", "", MessageIcon::None},
      {"ZQ20 chosen",
       1,
       {"ZQ20:1", "ZQ13:1"},
       "0",
       nullptr,
       0,
       StartupOutcome::NotSelected,
       "",
       kNotSelectedText,
       MessageIcon::None},
      {"second chosen",
       1,
       {"ZQ20:1", "ZQ13:1"},
       "0",
       nullptr,
       1,
       StartupOutcome::Chosen,
       "ZQ13:1",
       "",
       MessageIcon::None},
      {"no ini: the chooser",
       1,
       {"ZQ13:2"},
       nullptr,
       nullptr,
       0,
       StartupOutcome::Chosen,
       "ZQ13:2",
       "",
       MessageIcon::None},
      {"first four characters",
       1,
       {"ZQ20:1", "ZQ13:1", "ZQ13:2"},
       "1",
       "ZQ13:2",
       0,
       StartupOutcome::Chosen,
       "ZQ13:1",
       "",
       MessageIcon::None},
      {"long CameraName is cut",
       1,
       {"ZQ13:1"},
       "1",
       "ZQ13:1234567890123456789012345678901234567890123456789",
       0,
       StartupOutcome::Chosen,
       "ZQ13:1",
       "",
       MessageIcon::None},
  };
  // Each row gets its own ScopedTempDir for one iteration, and the ini entries are written through
  // the relative path "./Haddrin.ini".
  for (const StartupCase& c : cases) {
    zq::test::ScopedTempDir folder;
    // A null mode writes no ini at all, so the "no ini" row expects the same chooser path as mode
    // 0.
    if (c.mode != nullptr) zq::platform::WritePrivateProfileString("Enum", "Mode", c.mode, "./Haddrin.ini");
    if (c.cameraName != nullptr)
      zq::platform::WritePrivateProfileString("Enum", "CameraName", c.cameraName, "./Haddrin.ini");
    FakeCamDriver driver;
    driver.enumResult = c.enumResult;
    driver.names = c.names;
    RecordingUi ui;
    ui.chooserAnswer = c.chooserAnswer;
    const StartupResult result = ChooseCamera(driver, ui);
    EXPECT_EQ(result.outcome, c.outcome) << c.label;
    EXPECT_EQ(result.cameraName, c.chosen) << c.label;
    // An empty expected message means the UI must have received no message at all; otherwise
    // exactly one message, with both its text and its icon checked.
    if (c.message.empty()) {
      EXPECT_TRUE(ui.messages.empty()) << c.label;
    } else {
      ASSERT_EQ(ui.messages.size(), 1u) << c.label;
      EXPECT_EQ(ui.messages[0].text, c.message) << c.label;
      EXPECT_EQ(ui.messages[0].icon, c.icon) << c.label;
    }
    // The chooser lists every name up to the first empty one, in order.
    if (c.mode == nullptr || std::string(c.mode) == "0") {
      // The chooser is checked only for mode 0 or no ini, and only when the run got past
      // enumeration; NoHead and NoZQ13 are expected to end before any chooser call.
      if (c.outcome != StartupOutcome::NoHead && c.outcome != StartupOutcome::NoZQ13) {
        ASSERT_EQ(ui.chooserCalls.size(), 1u) << c.label;
        EXPECT_EQ(ui.chooserCalls[0], c.names) << c.label;
      }
    }
    // Every row, including the failed enumeration, expects exactly one driver call, EnumCameraEx,
    // with mode 1 and the same fixed count and size.
    EXPECT_EQ(driver.CallNames(), std::vector<std::string>{"EnumCameraEx"}) << c.label;
    EXPECT_EQ(driver.Calls()[0].mode, 1);
    EXPECT_EQ(driver.enumCount, 10);
    EXPECT_EQ(driver.enumSize, 33);
  }
}

TEST(HaddrinStartup, JapaneseMessagesUnderAJapaneseUser) {
  zq::test::ScopedTempDir folder;
  // With this user language id, the NoZQ13 message is expected in the Japanese column of the
  // string table.
  zq::platform::SetUserDefaultLanguageIdForTests(0x0411);
  FakeCamDriver driver;
  driver.names = {"ZQ20:1"};
  RecordingUi ui;
  ChooseCamera(driver, ui);
  // The language id is reset before any ASSERT, because a failing ASSERT returns early and would
  // otherwise leave the id set for the tests that follow.
  zq::platform::SetUserDefaultLanguageIdForTests(0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, Strings().Text(kIdsNoZQ13, UiLanguage::Japanese));
  // Every row of the table must carry both a Japanese and an English text, and the table must have
  // exactly 14 rows.
  for (const StringRow& row : Strings().Rows()) {
    EXPECT_NE(std::string(row.japanese), "") << row.id;
    EXPECT_NE(std::string(row.english), "") << row.id;
  }
  EXPECT_EQ(Strings().Rows().size(), 14u);
}

// Only argv[1] is examined, and it matches on a case-insensitive "/C" prefix: "/Cx" counts, but
// "-C", "C", a missing argument or "/C" in a later position do not.
TEST(HaddrinStartup, TheSwitchIsAFirstArgumentBeginningWithSlashC) {
  struct Case {
    std::vector<const char*> args;
    bool expected;
  };
  const std::vector<Case> cases = {{{"Haddrin64", "/C"}, true},       {{"Haddrin64", "/c"}, true},
                                   {{"Haddrin64", "/Cx", "y"}, true}, {{"Haddrin64", "-C"}, false},
                                   {{"Haddrin64", "C"}, false},       {{"Haddrin64"}, false},
                                   {{"Haddrin64", "x", "/C"}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineSwitch(static_cast<int>(c.args.size()), c.args.data()), c.expected)
        << (c.args.size() > 1 ? c.args[1] : "(none)");
  }
}

}  // namespace
