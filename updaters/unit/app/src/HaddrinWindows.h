#pragma once
// The windows of the camera-unit updater program Haddrin64: the notice (step 1), the update
// dialog (step 2, over the CHaddrinDlg core), the camera chooser, the About box, and the program's
// run from the notice to its exit code.
//
// Threads: the GUI thread only; the core's reports arrive on the driver's delivery thread and
// reach this thread through the core's queue.
#include <QDialog>
#include <functional>
#include <memory>

#include "updaters/CamDriver.h"
#include "updaters/HaddrinDlg.h"
#include "updaters/widgets/UpdaterWidgets.h"

class QApplication;
class QPushButton;

namespace zq::updaters::haddrin {

// The notice: the notes, Next and Cancel, About in the context menu.
std::unique_ptr<widgets::NoticeDialog> MakeNoticeDialog(QWidget* parent = nullptr);
// The About box ("Haddrin Version 3.3.1.1").
std::unique_ptr<widgets::AboutBox> MakeAboutBox(QWidget* parent = nullptr);
// The camera chooser ("Select Camera Head").
std::unique_ptr<widgets::ChooserDialog> MakeChooser(const std::vector<std::string>& names, QWidget* parent = nullptr);

// The message boxes and the chooser of the start-up, before the update dialog exists.
class StartupUi : public UpdaterUi {
 public:
  std::function<MessageAnswer(const std::string&, MessageIcon, MessageButtons)> messageHandler;
  std::function<int(const std::vector<std::string>&)> chooserHandler;
  StartupUi();
  void ShowLog(const std::string&) override {}
  void SetStatus(const std::string&) override {}
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override {
    return messageHandler(text, icon, buttons);
  }
  int Choose(const std::vector<std::string>& names) override { return chooserHandler(names); }
  void SetButtons(bool, bool) override {}
  void Pump() override {}
  void CloseOk() override {}
};

// The update dialog: the log box, Update and Exit; EEPROM Backup and EEPROM Compare are there but
// hidden and disabled; the version cells are the core's fields.
class HaddrinWindow : public QDialog, public HaddrinUi {
 public:
  HaddrinWindow(CamDriver& driver, std::string cameraName, HaddrinOptions options = {}, QWidget* parent = nullptr);
  ~HaddrinWindow() override;

  CHaddrinDlg& Core() { return *core_; }
  widgets::LogBox* Log() const { return log_; }
  QPushButton* UpdateButton() const { return update_; }
  QPushButton* ExitButton() const { return exit_; }
  QPushButton* BackupButton() const { return backup_; }
  QPushButton* CompareButton() const { return compare_; }
  // Runs the core's initialisation (the program does it once the window shows).
  void InitializeCore();
  // How the window answers messages and the save-file chooser; the program asks the user (tests
  // replace them).
  std::function<MessageAnswer(const std::string&, MessageIcon, MessageButtons)> messageHandler;
  std::function<std::string(const std::string&)> saveFileHandler;

  // HaddrinUi
  void ShowLog(const std::string& text) override;
  void SetStatus(const std::string&) override {}
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  int Choose(const std::vector<std::string>&) override { return -1; }
  void SetButtons(bool updateEnabled, bool exitEnabled) override;
  void Pump() override;
  void CloseOk() override;
  std::string ChooseSaveFile(const std::string& proposedName) override;

  // Closing is refused while the update runs; closing deletes the camera.
  void reject() override;
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  widgets::LogBox* log_ = nullptr;
  QPushButton* update_ = nullptr;
  QPushButton* exit_ = nullptr;
  QPushButton* backup_ = nullptr;
  QPushButton* compare_ = nullptr;
  std::unique_ptr<CHaddrinDlg> core_;
};

// The program: the notice, the choice of the camera, then the update dialog. Returns the exit
// code (0).
int RunHaddrin(QApplication& application, CamDriver& driver, bool commandLineSwitch);

}  // namespace zq::updaters::haddrin
