#pragma once
// The windows of the board updater program Moskel64: the first step, the second step (over the
// CNextDlg core), the chooser and the About box, and the program's run from the single-instance
// check to its exit code.
//
// Threads: the GUI thread only; the core's reports arrive on the driver's delivery thread and
// reach this thread through the core's queue.
#include <QDialog>
#include <memory>

#include "updaters/CamDriver.h"
#include "updaters/NextDlg.h"
#include "updaters/UpdaterUi.h"
#include "updaters/widgets/UpdaterWidgets.h"

class QApplication;
class QLabel;
class QPushButton;

namespace zq::updaters::moskel {

// The first step: the notes, Next and Cancel, About in the context menu.
std::unique_ptr<widgets::NoticeDialog> MakeStep1Dialog(QWidget* parent = nullptr);
// The About box ("Moskel Version 3.3.1.1").
std::unique_ptr<widgets::AboutBox> MakeAboutBox(QWidget* parent = nullptr);

// The second step: the log box, the status line, Start and Cancel.
class NextWindow : public QDialog, public UpdaterUi {
 public:
  NextWindow(CamDriver& driver, NextDlgOptions options = {}, QWidget* parent = nullptr);
  ~NextWindow() override;

  CNextDlg& Core() { return *core_; }
  widgets::LogBox* Log() const { return log_; }
  QLabel* Status() const { return status_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* CancelButton() const { return cancel_; }
  // Runs the core's initialisation (the program does it once the window shows).
  void InitializeCore();
  // How the window answers a question or the chooser; the program asks the user (tests replace it).
  std::function<MessageAnswer(const std::string&, MessageIcon, MessageButtons)> messageHandler;
  std::function<int(const std::vector<std::string>&)> chooserHandler;

  // UpdaterUi
  void ShowLog(const std::string& text) override;
  void SetStatus(const std::string& text) override;
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  int Choose(const std::vector<std::string>& names) override;
  void SetButtons(bool startEnabled, bool cancelEnabled) override;
  void Pump() override;
  void CloseOk() override;

  // Closing is refused while the update runs.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  widgets::LogBox* log_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::unique_ptr<CNextDlg> core_;
  bool closeWanted_ = false;
};

// The program: one copy per user (a later one raises the first and ends), then step 1 and step 2.
// Returns the exit code (the never-shown alternate dialog's state: 0).
int RunMoskel(QApplication& application, CamDriver& driver);

}  // namespace zq::updaters::moskel
