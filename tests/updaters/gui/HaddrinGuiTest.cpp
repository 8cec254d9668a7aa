// The camera-unit updater's windows offscreen: the notice, the update dialog ready, updating and
// closed, the camera chooser, the About box, the program's run to its first message, and the
// screenshots of every dialog in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "FakeCamDriver.h"
#include "GuiTestApp.h"
#include "HaddrinTestSupport.h"
#include "HaddrinWindows.h"
#include "platform/SystemInfo.h"
#include "updaters/HaddrinStrings.h"

namespace {

using namespace zq::updaters;
using namespace zq::updaters::haddrin;
using zq::updaters::test::FakeCamDriver;
using zq::updaters::test::GuiTestApp;

// Drives the camera-unit updater's Qt windows offscreen against a FakeCamDriver. SetUp takes the
// shared QApplication, sets the English language id and points ZQ_SCREENSHOT_DIR at "shots" in the
// test's folder. The fake driver reports one head, "ZQ13:1", with head version "7" and TG version
// "100". ReadyWindow writes a TG file and an EEPROM file, builds the window and replaces its
// message boxes with a handler that records the text and answers Yes, then shows the window and
// calls InitializeCore. An update is driven by the callbacks in driver.scripts.
QString English(int32_t id) { return QString::fromUtf8(Strings().Text(id, UiLanguage::English)); }

class HaddrinGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // The QApplication must exist before any widget is made.
    GuiTestApp();
    zq::platform::SetUserDefaultLanguageIdForTests(0x0409);
    setenv("ZQ_SCREENSHOT_DIR", (folder.Path() + "shots").c_str(), 1);
    driver.names = {"ZQ13:1"};
    // These versions show in the log as "0100" and "0007", next to 0104 and 0102 taken from the
    // file names ReadyWindow writes.
    driver.versions = {{kCAM_DEVICE_HEAD, "7"}, {kCAM_DEVICE_TIMING_GENERATOR, "100"}};
  }
  void TearDown() override {
    unsetenv("ZQ_SCREENSHOT_DIR");
    zq::platform::SetUserDefaultLanguageIdForTests(0);
  }
  std::unique_ptr<HaddrinWindow> ReadyWindow() {
    test::WriteTgFile("TGM3-1_0104.mcs", test::Pattern(64, 1));
    test::WriteEepromFile("PNEEP_0102.TXT", test::EepromPairs(0x3331, 0x0102, {{0x10, 0x1234}}));
    auto window = std::make_unique<HaddrinWindow>(driver, "ZQ13:1");
    // Every question is answered Yes, so an update asks nothing of the test, and each shown text
    // is kept in messages.
    window->messageHandler = [this](const std::string& text, MessageIcon, MessageButtons) {
      messages.push_back(text);
      return MessageAnswer::Yes;
    };
    window->show();
    // The core is initialized after show, leaving the window Ready with its log filled.
    window->InitializeCore();
    return window;
  }

  zq::test::ScopedTempDir folder;
  FakeCamDriver driver;
  std::vector<std::string> messages;
};

TEST_F(HaddrinGui, TheNoticeShowsItsNotesAndButtons) {
  auto notice = MakeNoticeDialog();
  notice->show();
  EXPECT_EQ(notice->windowTitle(), "ZQ-CameraUnitUpdate Step1");
  ASSERT_EQ(notice->Notes().size(), 5u);
  const int32_t ids[] = {kIdsNotice1, kIdsNotice2, kIdsNotice3, kIdsNotice4, kIdsNotice5};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(notice->Notes()[i]->text(), English(ids[i]));
  EXPECT_EQ(notice->NextButton()->text(), "Next");
  EXPECT_EQ(notice->CancelButton()->text(), "Cancel");
  EXPECT_EQ(notice->contextMenuPolicy(), Qt::CustomContextMenu);
  notice->CancelButton()->click();
  EXPECT_EQ(notice->result(), QDialog::Rejected);
}

TEST_F(HaddrinGui, TheUpdateDialogReadyUpdatingAndClosed) {
  auto window = ReadyWindow();
  EXPECT_EQ(window->windowTitle(), "ZQ-CameraUnitUpdate Step2");
  EXPECT_EQ(window->height(), 180);
  EXPECT_EQ(window->UpdateButton()->text(), "Update");
  EXPECT_EQ(window->ExitButton()->text(), "Exit");
  EXPECT_TRUE(window->UpdateButton()->isEnabled());
  EXPECT_TRUE(window->ExitButton()->isEnabled());
  // Backup and compare are there, hidden and disabled.
  EXPECT_EQ(window->BackupButton()->text(), "EEPROM Backup");
  EXPECT_EQ(window->CompareButton()->text(), "EEPROM Compare");
  // Both buttons exist but must be neither visible nor enabled.
  for (QPushButton* hidden : {window->BackupButton(), window->CompareButton()}) {
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(hidden->isEnabled());
  }
  // The widget's plain text uses "\n" where the core's log uses "\r\n".
  EXPECT_EQ(window->Log()->toPlainText(), "TG : 0100 -> 0104\nEEPROM : 0007 -> 0102");

  bool sawUpdating = false;
  bool closeRefused = false;
  // One script: prepared, writing, then progress 50 and 100, which yields the "50[%]" log line
  // watched below.
  driver.scripts = {{{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 50, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 100, 0, kCAM_NO_ERROR}}};
  auto* w = window.get();
  // At 50% the update is under way: both buttons must be disabled, and close and reject are both
  // tried; the window still being visible afterwards means both were refused.
  QObject::connect(w->Log(), &QPlainTextEdit::textChanged, w, [&, w] {
    if (w->Log()->toPlainText() == "Updating TG program... 50[%]") {
      sawUpdating = !w->UpdateButton()->isEnabled() && !w->ExitButton()->isEnabled();
      w->close();
      w->reject();
      closeRefused = w->isVisible();
    }
  });
  // The checks that follow rely on the update having ended by the time click returns.
  window->UpdateButton()->click();
  EXPECT_TRUE(sawUpdating);
  EXPECT_TRUE(closeRefused);
  EXPECT_EQ(window->Core().State(), HaddrinState::Finished);
  EXPECT_EQ(window->result(), QDialog::Accepted);
  EXPECT_EQ(messages, std::vector<std::string>{Strings().Text(kIdsCompleted, UiLanguage::English)});
  // Closing deleted the camera, once.
  EXPECT_EQ(driver.CountOf("DeleteCameraEx"), 1u);
  window.reset();
  EXPECT_EQ(driver.CountOf("DeleteCameraEx"), 1u);
}

TEST_F(HaddrinGui, ExitClosesAndDeletesTheCamera) {
  auto window = ReadyWindow();
  window->ExitButton()->click();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Rejected);
  EXPECT_EQ(driver.CountOf("DeleteCameraEx"), 1u);
}

TEST_F(HaddrinGui, TheChooserAndTheAboutBox) {
  // With one name the combo is disabled, with two it is enabled; the first entry is selected
  // either way.
  for (const auto& names : {std::vector<std::string>{"ZQ13:1"}, std::vector<std::string>{"ZQ13:1", "ZQ13:2"}}) {
    auto chooser = MakeChooser(names);
    chooser->show();
    EXPECT_EQ(chooser->windowTitle(), "Select Camera Head");
    EXPECT_EQ(chooser->Combo()->count(), static_cast<int>(names.size()));
    EXPECT_EQ(chooser->Combo()->isEnabled(), names.size() >= 2);
    EXPECT_EQ(chooser->SelectedIndex(), 0);
  }
  auto about = MakeAboutBox();
  about->show();
  EXPECT_EQ(about->Text()->text(), "Haddrin Version 3.3.1.1");
}

// The program as the user meets it: Next on the notice, then (no camera) message 113 and the end.
TEST_F(HaddrinGui, TheProgramRunsFromTheNoticeToItsFirstMessage) {
  driver.enumResult = 0;
  QStringList seen;
  // Every 5 ms the timer answers whatever modal window is active: a message box is accepted and
  // the notice's Next is clicked, each recorded in order in seen.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen << box->text();
      box->accept();
    } else if (auto* notice = dynamic_cast<widgets::NoticeDialog*>(modal)) {
      seen << notice->windowTitle();
      notice->NextButton()->click();
    }
  });
  answer.start(5);
  // With no camera the program shows message 113 and returns 0.
  EXPECT_EQ(RunHaddrin(GuiTestApp(), driver, false), 0);
  answer.stop();
  EXPECT_EQ(seen, (QStringList{"ZQ-CameraUnitUpdate Step1", English(kIdsNoHead)}));
  // Only the enumeration reaches the driver, so no camera is opened.
  EXPECT_EQ(driver.CallNames(), std::vector<std::string>{"EnumCameraEx"});
}

TEST_F(HaddrinGui, ScreenshotsOfEveryDialogInBothLanguages) {
  widgets::ApplyUpdaterFont(GuiTestApp());
  // 0x0409 is English and 0x0411 Japanese; the suffix keeps the two sets of screenshots apart.
  for (const uint16_t language : {uint16_t{0x0409}, uint16_t{0x0411}}) {
    zq::platform::SetUserDefaultLanguageIdForTests(language);
    const QString suffix = language == 0x0411 ? "-ja" : "-en";
    auto notice = MakeNoticeDialog();
    notice->show();
    EXPECT_TRUE(widgets::SaveScreenshot(*notice, "Haddrin-Step1" + suffix));
    auto window = ReadyWindow();
    EXPECT_TRUE(widgets::SaveScreenshot(*window, "Haddrin-Step2" + suffix));
    auto chooser = MakeChooser({"ZQ13:1", "ZQ13:2"});
    chooser->show();
    EXPECT_TRUE(widgets::SaveScreenshot(*chooser, "Haddrin-Chooser" + suffix));
    auto about = MakeAboutBox();
    about->show();
    EXPECT_TRUE(widgets::SaveScreenshot(*about, "Haddrin-About" + suffix));
    QMessageBox box(QMessageBox::Critical, "Haddrin", QString::fromUtf8(Strings().Text(kIdsUpdateFailed)),
                    QMessageBox::Ok);
    box.show();
    EXPECT_TRUE(widgets::SaveScreenshot(box, "Haddrin-Message" + suffix));
    // Only the Japanese pass checks the translated Next label.
    if (language == 0x0411) {
      EXPECT_EQ(notice->NextButton()->text(), QString::fromUtf8("次へ"));
    }
  }
  // Five dialogs in two languages: ten files, each larger than 500 bytes.
  for (const char* name : {"Step1", "Step2", "Chooser", "About", "Message"}) {
    for (const char* suffix : {"-en", "-ja"}) {
      const std::string path = folder.Path() + "shots/Haddrin-" + name + suffix + ".png";
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      EXPECT_GT(std::filesystem::file_size(path), 500u) << path;
    }
  }
}

}  // namespace
