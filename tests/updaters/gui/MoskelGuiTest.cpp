// The board updater's windows offscreen: step 1, step 2 ready, updating and failed, the chooser,
// the About box, the Japanese font and the screenshots in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "FakeCamDriver.h"
#include "GuiTestApp.h"
#include "MoskelTestSupport.h"
#include "MoskelWindows.h"
#include "platform/SystemInfo.h"
#include "updaters/MoskelStrings.h"
#include "updaters/SingleInstance.h"

namespace {

using namespace zq::updaters;
using namespace zq::updaters::moskel;
using zq::updaters::test::FakeCamDriver;
using zq::updaters::test::GuiTestApp;

// Drives the board updater's Qt windows offscreen against a FakeCamDriver. SetUp takes the shared
// QApplication, sets the English language id and points ZQ_SCREENSHOT_DIR at "shots" in the test's
// folder. ReadyWindow writes a package of the usual components and builds the NextWindow. It
// replaces the message boxes with a handler that records the text and answers Yes, and makes the
// board chooser always pick index 0; it then shows the window and calls InitializeCore. Updates
// are driven by the callbacks in driver.scripts. The last test checks that a second
// SingleInstanceGuard's raise request shows the first one's window.
QString English(int32_t id) { return QString::fromUtf8(Strings().Text(id, UiLanguage::English)); }

class MoskelGui : public ::testing::Test {
 protected:
  void SetUp() override {
    GuiTestApp();
    zq::platform::SetUserDefaultLanguageIdForTests(0x0409);
    setenv("ZQ_SCREENSHOT_DIR", (folder.Path() + "shots").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZQ_SCREENSHOT_DIR");
    zq::platform::SetUserDefaultLanguageIdForTests(0);
  }
  std::unique_ptr<NextWindow> ReadyWindow() {
    // EXPECT rather than ASSERT because ASSERT_ macros can only be used in functions returning
    // void.
    EXPECT_TRUE(test::WritePcif3Package(test::UsualComponents(), "ZQ13Update-1.zq"));
    auto window = std::make_unique<NextWindow>(driver);
    window->messageHandler = [this](const std::string& text, MessageIcon, MessageButtons) {
      messages.push_back(text);
      return MessageAnswer::Yes;
    };
    // Returning 0 picks the first board without showing the chooser.
    window->chooserHandler = [](const std::vector<std::string>&) { return 0; };
    window->show();
    window->InitializeCore();
    return window;
  }

  zq::test::ScopedTempDir folder;
  FakeCamDriver driver;
  std::vector<std::string> messages;
};

TEST_F(MoskelGui, StepOneShowsTheNotesAndItsButtons) {
  auto step1 = MakeStep1Dialog();
  step1->show();
  EXPECT_EQ(step1->windowTitle(), "ZQ-Update Step1");
  ASSERT_EQ(step1->Notes().size(), 5u);
  const int32_t ids[] = {kIdsNotice1, kIdsNotice2, kIdsNotice3, kIdsNotice4, kIdsNotice5};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(step1->Notes()[i]->text(), English(ids[i]));
  EXPECT_EQ(step1->NextButton()->text(), "Next");
  EXPECT_TRUE(step1->NextButton()->isDefault());
  EXPECT_EQ(step1->CancelButton()->text(), "Cancel");
  EXPECT_EQ(step1->contextMenuPolicy(), Qt::CustomContextMenu);
  step1->CancelButton()->click();
  EXPECT_EQ(step1->result(), QDialog::Rejected);
}

TEST_F(MoskelGui, StepTwoReadyUpdatingAndFinished) {
  auto window = ReadyWindow();
  EXPECT_EQ(window->windowTitle(), "ZQ-Update Step2");
  EXPECT_TRUE(window->StartButton()->isEnabled());
  EXPECT_TRUE(window->CancelButton()->isEnabled());
  EXPECT_EQ(window->Status()->text(), English(kIdsReady));
  // InitializeCore leaves its first line in the log before the Ready state.
  EXPECT_TRUE(window->Log()->toPlainText().startsWith("Initializing.....Completed\n"));

  bool sawUpdating = false;
  bool closeRefused = false;
  // The handler is replaced with one capturing by reference, keeping the same behaviour: record
  // and answer Yes.
  window->messageHandler = [&](const std::string& text, MessageIcon, MessageButtons) {
    messages.push_back(text);
    return MessageAnswer::Yes;
  };
  // While the update runs the window keeps painting; check it when the percentage shows.
  driver.scripts = {{{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 50, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 100, 0, kCAM_NO_ERROR}}};
  auto* w = window.get();
  // At the progress line both buttons must be disabled and the status must read "updating"; close
  // and reject are then tried, and the window still being visible means both were refused.
  QObject::connect(w->Log(), &QPlainTextEdit::textChanged, w, [&, w] {
    if (w->Log()->toPlainText().endsWith("50[%]")) {
      sawUpdating = !w->StartButton()->isEnabled() && !w->CancelButton()->isEnabled() &&
                    w->Status()->text() == English(kIdsUpdating);
      w->close();
      w->reject();
      closeRefused = w->isVisible();
    }
  });
  // The checks that follow rely on the update having ended by the time click returns.
  window->StartButton()->click();
  EXPECT_TRUE(sawUpdating);
  EXPECT_TRUE(closeRefused);
  EXPECT_EQ(window->Core().State(), NextDlgState::Finished);
  EXPECT_EQ(window->result(), QDialog::Accepted);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), Strings().Text(kIdsCompletedMessage, UiLanguage::English));
}

TEST_F(MoskelGui, StepTwoAfterAFailureLeavesOnlyCancel) {
  // Set before ReadyWindow so the fake driver answers the first update with a single failure
  // carrying the ROM write error.
  driver.scripts = {{{kCAM_CALLBACK_UPDATE_FAILED, 0, 0, kCAM_CAMERA_ROM_WRITE_ERROR}}};
  auto window = ReadyWindow();
  window->StartButton()->click();
  EXPECT_EQ(window->Core().State(), NextDlgState::Failed);
  // After a failure only Cancel stays usable and the status reads "canceled".
  EXPECT_FALSE(window->StartButton()->isEnabled());
  EXPECT_TRUE(window->CancelButton()->isEnabled());
  EXPECT_EQ(window->Status()->text(), English(kIdsCanceled));
  EXPECT_TRUE(window->Log()->toPlainText().endsWith("Failuer.\n(kCAM_CAMERA_ROM_WRITE_ERROR)"));
  // The screenshot is saved for inspection; its file is not checked here.
  EXPECT_TRUE(widgets::SaveScreenshot(*window, "Step2-failed"));
  window->CancelButton()->click();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MoskelGui, TheChooserDisablesItsListBelowTwoBoards) {
  // With one name the combo is disabled and OK keeps index 0; with two it is enabled and index 1
  // is chosen, so the selected index is size − 1 in both cases: 0, then 1.
  for (const auto& names : {std::vector<std::string>{"PCIF3:1"}, std::vector<std::string>{"PCIF3:1", "PCIF3:2"}}) {
    widgets::ChooserDialog chooser(English(kIdsSelectCaption), English(kIdsSelectText), names);
    chooser.show();
    EXPECT_EQ(chooser.windowTitle(), "Select the PCI-board");
    EXPECT_EQ(chooser.Combo()->count(), static_cast<int>(names.size()));
    EXPECT_EQ(chooser.Combo()->isEnabled(), names.size() >= 2);
    EXPECT_EQ(chooser.SelectedIndex(), 0);
    if (names.size() == 2) chooser.Combo()->setCurrentIndex(1);
    chooser.OkButton()->click();
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.SelectedIndex(), static_cast<int>(names.size()) - 1);
  }
}

TEST_F(MoskelGui, TheAboutBoxNamesTheVersion) {
  auto about = MakeAboutBox();
  about->show();
  EXPECT_EQ(about->Text()->text(), "Moskel Version 3.3.1.1");
}

TEST_F(MoskelGui, AJapaneseFontIsInstalledAndChosen) {
  // The test needs at least one Japanese font family on the machine, and the family
  // ApplyUpdaterFont returns must be one of them.
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  ASSERT_FALSE(japanese.isEmpty());
  const QString family = widgets::ApplyUpdaterFont(GuiTestApp());
  EXPECT_TRUE(japanese.contains(family)) << family.toStdString();
}

TEST_F(MoskelGui, ScreenshotsInBothLanguages) {
  widgets::ApplyUpdaterFont(GuiTestApp());
  // 0x0409 is English and 0x0411 Japanese; the suffix keeps the two sets of screenshots apart.
  for (const uint16_t language : {uint16_t{0x0409}, uint16_t{0x0411}}) {
    zq::platform::SetUserDefaultLanguageIdForTests(language);
    const QString suffix = language == 0x0411 ? "-ja" : "-en";
    auto step1 = MakeStep1Dialog();
    step1->show();
    EXPECT_TRUE(widgets::SaveScreenshot(*step1, "Step1" + suffix));
    auto about = MakeAboutBox();
    about->show();
    EXPECT_TRUE(widgets::SaveScreenshot(*about, "About" + suffix));
    if (language == 0x0411) {
      EXPECT_EQ(step1->NextButton()->text(), QString::fromUtf8("次へ"));
    }
  }
  // Two dialogs in two languages: four files, each larger than 500 bytes.
  for (const char* file : {"Step1-en.png", "Step1-ja.png", "About-en.png", "About-ja.png"}) {
    const std::string path = folder.Path() + "shots/" + file;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 500u) << path;
  }
}

}  // namespace

namespace {

TEST_F(MoskelGui, ALaterCopysRequestRaisesTheWindow) {
  // The first guard for "Moskel64" in the test's folder takes the instance and watches for raise
  // requests aimed at the hidden step 1 dialog.
  zq::updaters::SingleInstanceGuard first("Moskel64", folder.Path());
  ASSERT_TRUE(first.Acquire());
  auto step1 = MakeStep1Dialog();
  widgets::WatchRaiseRequests(first, step1.get(), step1.get());
  EXPECT_FALSE(step1->isVisible());
  // A second guard with the same name and folder cannot acquire, and instead asks the first to
  // raise its window.
  zq::updaters::SingleInstanceGuard second("Moskel64", folder.Path());
  ASSERT_FALSE(second.Acquire());
  ASSERT_TRUE(second.AskFirstToRaise());
  // The request arrives through the event loop, so events are processed for up to 200 rounds of 20
  // ms until the dialog shows.
  for (int i = 0; i < 200 && !step1->isVisible(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(step1->isVisible());
}

}  // namespace
