// The launcher's core: its strings, the licence items and their choice by the system locale, its
// own folder, and the chain of the two updaters run by stub children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LauncherTestSupport.h"
#include "platform/SystemInfo.h"
#include "testsupport/TempDir.h"
#include "updaters/TarnwickCore.h"

namespace {

using namespace zq::updaters::tarnwick;
using zq::updaters::test::ChainFolder;
using Events = std::vector<std::string>;

TEST(TarnwickStrings, EnglishTextsAreExactAndJapaneseOnesPresent) {
  const struct {
    int32_t id;
    const char* english;
    const char* japanese;
  } cases[] = {
      {kIdsPrompt, "Please read the following license agreement.", nullptr},
      {kIdsQuestion,
       "Do you accept all of the terms of the preceding License Agreement? If you choose No, Install will close. "
       "To install you must accept this agreement.",
       nullptr},
      {kIdsAccept, "Yes", "はい"},
      {kIdsDecline, "No", "いいえ"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Text(c.id, false), c.english) << c.id;
    const std::string japanese = Text(c.id, true);
    EXPECT_FALSE(japanese.empty()) << c.id;
    EXPECT_NE(japanese, c.english) << c.id;
    if (c.japanese != nullptr) {
      EXPECT_EQ(japanese, c.japanese) << c.id;
    }
  }
  EXPECT_STREQ(Text(135, false), "");
  EXPECT_EQ(Strings().size(), 4u);
  // The user's language picks the column.
  zq::platform::SetUserDefaultLanguageIdForTests(0x0411);
  EXPECT_STREQ(Text(kIdsAccept), "はい");
  zq::platform::SetUserDefaultLanguageIdForTests(0x0409);
  EXPECT_STREQ(Text(kIdsAccept), "Yes");
  zq::platform::SetUserDefaultLanguageIdForTests(0);
}

// The licence follows the system locale and never the user's language.
TEST(TarnwickLicence, TheSystemLocaleChoosesTheItem) {
  const struct {
    uint16_t systemLocale;
    uint16_t userLanguage;
    int32_t expected;
  } cases[] = {
      {0x0411, 0x0409, kLicenceJapanese}, {0x0411, 0x0411, kLicenceJapanese}, {0x0409, 0x0409, kLicenceEnglish},
      {0x0409, 0x0411, kLicenceEnglish},  {0x0407, 0x0411, kLicenceEnglish},  {0x0804, 0x0409, kLicenceEnglish},
  };
  for (const auto& c : cases) {
    zq::platform::SetSystemDefaultLocaleIdForTests(c.systemLocale);
    zq::platform::SetUserDefaultLanguageIdForTests(c.userLanguage);
    EXPECT_EQ(ChosenLicenceItemId(), c.expected) << std::hex << c.systemLocale << " / " << c.userLanguage;
  }
  zq::platform::SetSystemDefaultLocaleIdForTests(0);
  zq::platform::SetUserDefaultLanguageIdForTests(0);
  // Through the environment as a user would set it.
  setenv("ZQ_SYSTEM_LOCALE", "ja_JP.UTF-8", 1);
  EXPECT_EQ(ChosenLicenceItemId(), kLicenceJapanese);
  setenv("ZQ_SYSTEM_LOCALE", "en_US.UTF-8", 1);
  EXPECT_EQ(ChosenLicenceItemId(), kLicenceEnglish);
  unsetenv("ZQ_SYSTEM_LOCALE");
}

TEST(TarnwickLicence, ItemsAreCompiledInAndOthersAreEmpty) {
  const std::string_view english = LicenceItem(kLicenceEnglish);
  const std::string_view japanese = LicenceItem(kLicenceJapanese);
  ASSERT_GT(english.size(), 200u);
  ASSERT_GT(japanese.size(), 200u);
  for (const char c : english) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << "the English text is ASCII";
  EXPECT_NE(japanese.find("使用許諾契約書"), std::string_view::npos) << "the Japanese text is UTF-8";
  EXPECT_EQ(english.find('\0'), std::string_view::npos);
  EXPECT_TRUE(LicenceItem(128).empty());
  EXPECT_TRUE(LicenceItem(131).empty());
}

TEST(TarnwickLicence, TheBoxShowsTheBytesUpToAZero) {
  const struct {
    std::string item;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"Licence\r\ntext", "Licence\r\ntext"},
      {std::string("cut\0here", 8), "cut"},
      {std::string("\0", 1), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LicenceBoxText(c.item), c.shown);
}

TEST(TarnwickChain, OwnFolderComesFromTheProgramsLink) {
  // This test program's own folder is where the build put it, beside the stub child.
  const std::optional<std::string> own = OwnFolder();
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(std::filesystem::path(*own), std::filesystem::path(ZQ_CHAIN_STUB_PATH).parent_path() / "");

  zq::test::ScopedTempDir temp;
  std::filesystem::create_directory(temp.File("up date"));
  std::filesystem::create_symlink(temp.File("up date/Tarnwick64"), temp.File("exe"));
  EXPECT_EQ(OwnFolder(temp.File("exe").c_str()), temp.File("up date/"));
  EXPECT_EQ(OwnFolder(temp.File("missing").c_str()), std::nullopt);
  EXPECT_EQ(OwnFolder(nullptr), std::nullopt);
}

// Haddrin64 runs to its end, then Moskel64, each with no arguments, argv[0] its path, the
// launcher's current directory and none of its descriptors; a failed first start skips the
// second; exit codes and signals do not matter.
TEST(TarnwickChain, RunsTheUpdatersInTurn) {
  const struct {
    const char* label;
    bool unitPresent;
    bool boardPresent;
    const char* unitAction;
    ChainResult result;
    Events events;
  } cases[] = {
      {"both",
       true,
       true,
       "",
       ChainResult::BothRan,
       {"start Haddrin64", "end Haddrin64", "start Moskel64", "end Moskel64"}},
      {"first exits 3",
       true,
       true,
       "exit3",
       ChainResult::BothRan,
       {"start Haddrin64", "end Haddrin64", "start Moskel64", "end Moskel64"}},
      {"first killed", true, true, "kill", ChainResult::BothRan, {"start Haddrin64", "start Moskel64", "end Moskel64"}},
      {"no Haddrin64", false, true, "", ChainResult::FirstNotStarted, {}},
      {"no Moskel64", true, false, "", ChainResult::SecondNotStarted, {"start Haddrin64", "end Haddrin64"}},
      {"nothing", false, false, "", ChainResult::FirstNotStarted, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    zq::test::ScopedTempDir temp;
    ChainFolder chain(temp);
    if (c.unitPresent) chain.Place(kUnitUpdaterFile);
    if (c.boardPresent) chain.Place(kBoardUpdaterFile);
    chain.SetAction(kUnitUpdaterFile, c.unitAction);
    const int held = open(temp.File("held").c_str(), O_WRONLY | O_CREAT, 0644);  // inheritable
    ASSERT_GE(held, 0);
    EXPECT_EQ(RunUpdaterChain(chain.Folder()), c.result);
    close(held);
    EXPECT_EQ(chain.Events(), c.events);
    const std::string cwd = std::filesystem::current_path().string();
    for (const std::string& line : chain.Lines()) {
      if (line.rfind("start ", 0) != 0) continue;
      const std::string name = line.substr(6, line.find(' ', 6) - 6);
      EXPECT_EQ(line, "start " + name + " argc=1 argv0=" + chain.Folder() + name + " args= cwd=" + cwd + " fds=0");
    }
  }
}

// The folder's name has a space, and a program named as its first word sits beside it: only the
// explicit paths run (a command line cut at the space would have started "up").
TEST(TarnwickChain, APathWithASpaceRunsNoOtherProgram) {
  zq::test::ScopedTempDir temp;
  ChainFolder chain(temp);
  ChainFolder::PlaceStub(temp.File("up"));
  chain.Place(kUnitUpdaterFile);
  chain.Place(kBoardUpdaterFile);
  EXPECT_EQ(RunUpdaterChain(chain.Folder()), ChainResult::BothRan);
  EXPECT_EQ(chain.Events(), (Events{"start Haddrin64", "end Haddrin64", "start Moskel64", "end Moskel64"}));
}

TEST(TarnwickChain, WithoutAnOwnFolderNothingStarts) {
  zq::test::ScopedTempDir temp;
  ChainFolder chain(temp);
  chain.Place(kUnitUpdaterFile);
  chain.Place(kBoardUpdaterFile);
  EXPECT_EQ(RunUpdaterChain(std::nullopt), ChainResult::NoOwnFolder);
  EXPECT_EQ(RunUpdaterChain(std::string()), ChainResult::NoOwnFolder);
  EXPECT_EQ(RunUpdaterChain(OwnFolder(temp.File("no-link").c_str())), ChainResult::NoOwnFolder);
  EXPECT_TRUE(chain.Events().empty());
}

// A file that is there but cannot be run counts as a failed start.
TEST(TarnwickChain, AFirstProgramThatCannotRunSkipsTheSecond) {
  zq::test::ScopedTempDir temp;
  ChainFolder chain(temp);
  zq::test::WriteTextFile(chain.Folder() + kUnitUpdaterFile, "not a program");
  chain.Place(kBoardUpdaterFile);
  EXPECT_EQ(RunUpdaterChain(chain.Folder()), ChainResult::FirstNotStarted);
  EXPECT_TRUE(chain.Events().empty());
}

}  // namespace
