// The launcher's licence dialog offscreen: its texts, the licence box, Yes and No, an empty
// licence, the Japanese licence under an English user interface, the run from the dialog to the
// chain of stub children, and screenshots in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "GuiTestApp.h"
#include "LauncherTestSupport.h"
#include "TarnwickWindows.h"
#include "platform/SystemInfo.h"
#include "testsupport/TempDir.h"
#include "updaters/TarnwickCore.h"
#include "updaters/widgets/WindowLook.h"

namespace {

using namespace zq::updaters::tarnwick;
using zq::updaters::test::ChainFolder;
using zq::updaters::test::GuiTestApp;

// Turns a licence item's bytes into the text the box should show. The view's size bounds the UTF-8
// decoding, so no terminating zero is read, and each CRLF becomes LF, the form in which the box's
// plain text is compared.
QString FromItem(int32_t id) {
  const std::string_view item = LicenceItem(id);
  return QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())).replace("\r\n", "\n");
}

// Each test starts with the application object, English as both user language and system locale,
// and ZQ_SCREENSHOT_DIR inside its own temporary folder. TearDown sets both ids back to 0 and
// drops the variable, so no override reaches a later test.
class TarnwickGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called before any widget is built; only the screenshot test needs its return value.
    GuiTestApp();
    zq::platform::SetUserDefaultLanguageIdForTests(0x0409);
    zq::platform::SetSystemDefaultLocaleIdForTests(0x0409);
    // Path() is joined to "shots" with no separator, and the screenshot test reads Path() +
    // "shots/", so the folder's path ends in a separator.
    setenv("ZQ_SCREENSHOT_DIR", (folder.Path() + "shots").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZQ_SCREENSHOT_DIR");
    zq::platform::SetUserDefaultLanguageIdForTests(0);
    zq::platform::SetSystemDefaultLocaleIdForTests(0);
  }
  zq::test::ScopedTempDir folder;
};

TEST_F(TarnwickGui, TheDialogShowsItsTextsAndTheLicence) {
  LicenceDialog dialog(LicenceItem(kLicenceEnglish));
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "ZQ Update");
  EXPECT_EQ(dialog.Prompt()->text(), "Please read the following license agreement.");
  // The second argument false picks the English text, the form TarnwickCoreTest checks exactly.
  EXPECT_EQ(dialog.Question()->text(), QString::fromUtf8(Text(kIdsQuestion, false)));
  EXPECT_EQ(dialog.YesButton()->text(), "Yes");
  EXPECT_EQ(dialog.NoButton()->text(), "No");
  // A default button is the one Enter presses, so Enter answers Yes.
  EXPECT_TRUE(dialog.YesButton()->isDefault());
  EXPECT_TRUE(dialog.LicenceBox()->isReadOnly());
  EXPECT_EQ(dialog.LicenceBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(dialog.LicenceBox()->toPlainText(), FromItem(kLicenceEnglish));
}

// Three ways to end the dialog, each on a fresh one. reject() is what closing the window calls, so
// the close box must give the same result as No.
TEST_F(TarnwickGui, YesAcceptsNoAndClosingDecline) {
  const struct {
    const char* label;
    void (*act)(LicenceDialog&);
    int result;
  } cases[] = {
      {"Yes", [](LicenceDialog& d) { d.YesButton()->click(); }, QDialog::Accepted},
      {"No", [](LicenceDialog& d) { d.NoButton()->click(); }, QDialog::Rejected},
      {"close", [](LicenceDialog& d) { d.reject(); }, QDialog::Rejected},
  };
  for (const auto& c : cases) {
    LicenceDialog dialog(LicenceItem(kLicenceEnglish));
    dialog.show();
    c.act(dialog);
    EXPECT_EQ(dialog.result(), c.result) << c.label;
    EXPECT_FALSE(dialog.isVisible()) << c.label;
  }
}

// An empty item (or one missing from the program) gives an empty box in a working dialog.
TEST_F(TarnwickGui, AnEmptyLicenceGivesAnEmptyBox) {
  // A null view, item 131 (empty, as TarnwickCoreTest shows) and a five-byte view that starts with
  // a zero byte all give an empty box, because only the bytes before the first zero are shown; Yes
  // must still accept.
  for (const std::string_view item : {std::string_view(), LicenceItem(131), std::string_view("\0text", 5)}) {
    LicenceDialog dialog(item);
    dialog.show();
    EXPECT_TRUE(dialog.LicenceBox()->toPlainText().isEmpty());
    dialog.YesButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

// The run shows the item of the system locale with the texts of the user's language.
TEST_F(TarnwickGui, TheRunShowsTheSystemLocalesLicence) {
  // The licence comes from the system locale and the button texts from the user's language, so the
  // first two cases cross them over.
  const struct {
    uint16_t systemLocale;
    uint16_t userLanguage;
    int32_t item;
    const char* yes;
  } cases[] = {
      {0x0411, 0x0409, kLicenceJapanese, "Yes"},
      {0x0409, 0x0411, kLicenceEnglish, "はい"},
      {0x0411, 0x0411, kLicenceJapanese, "はい"},
  };
  for (const auto& c : cases) {
    zq::platform::SetSystemDefaultLocaleIdForTests(c.systemLocale);
    zq::platform::SetUserDefaultLanguageIdForTests(c.userLanguage);
    QString shown;
    QString yes;
    // The callback gets the dialog; returning false answers No, so nothing runs after the texts
    // are captured.
    RunTarnwick([&](LicenceDialog& dialog) {
      shown = dialog.LicenceBox()->toPlainText();
      yes = dialog.YesButton()->text();
      return false;
    });
    EXPECT_EQ(shown, FromItem(c.item)) << c.item;
    EXPECT_EQ(yes, QString::fromUtf8(c.yes));
  }
}

// From the dialog to the chain: No starts nothing, Yes runs both programs from the launcher's
// folder, and an unreadable own path starts nothing.
TEST_F(TarnwickGui, TheAnswerDecidesTheChain) {
  ChainFolder chain(folder);
  chain.Place(kUnitUpdaterFile);
  chain.Place(kBoardUpdaterFile);
  // The link "exe" points at Tarnwick64 in the chain folder. RunTarnwick reads its own folder from
  // the link it is given, and "no-link" does not exist, so that case finds no folder.
  std::filesystem::create_symlink(chain.Folder() + "Tarnwick64", folder.File("exe"));
  const struct {
    const char* label;
    bool yes;
    std::string link;
    std::vector<std::string> events;
  } cases[] = {
      {"No", false, folder.File("exe"), {}},
      {"Yes", true, folder.File("exe"), {"start Haddrin64", "end Haddrin64", "start Moskel64", "end Moskel64"}},
      {"Yes, unreadable own path", true, folder.File("no-link"), {}},
  };
  for (const auto& c : cases) {
    // Removed first, so the events are those of this case only.
    std::filesystem::remove(folder.File("chain.log"));
    const int code = RunTarnwick(
        [&](LicenceDialog& dialog) {
          dialog.show();
          (c.yes ? dialog.YesButton() : dialog.NoButton())->click();
          return dialog.result() == QDialog::Accepted;
        },
        c.link.c_str());
    // The exit code is 0 whether the user declines, accepts or the own folder cannot be read.
    EXPECT_EQ(code, 0) << c.label;
    EXPECT_EQ(chain.Events(), c.events) << c.label;
  }
}

TEST_F(TarnwickGui, ScreenshotsInBothLanguages) {
  // The updaters' font is set on the application before any dialog, so both screenshots use it.
  zq::updaters::widgets::ApplyUpdaterFont(GuiTestApp());
  for (const uint16_t language : {uint16_t{0x0409}, uint16_t{0x0411}}) {
    zq::platform::SetUserDefaultLanguageIdForTests(language);
    zq::platform::SetSystemDefaultLocaleIdForTests(language);
    const QString suffix = language == 0x0411 ? "-ja" : "-en";
    // ChosenLicenceItemId follows the locale just set, so each picture shows its language's
    // licence.
    LicenceDialog dialog(LicenceItem(ChosenLicenceItemId()));
    dialog.show();
    EXPECT_TRUE(zq::updaters::widgets::SaveScreenshot(dialog, "Licence" + suffix));
  }
  for (const char* file : {"Licence-en.png", "Licence-ja.png"}) {
    const std::string path = folder.Path() + "shots/" + file;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    // More than 2000 bytes, so an empty or nearly empty picture fails.
    EXPECT_GT(std::filesystem::file_size(path), 2000u) << path;
  }
}

}  // namespace
