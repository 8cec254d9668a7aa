// The board updater's windows and its run. Threads: the GUI thread.
#include "MoskelWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "updaters/MoskelStrings.h"
#include "updaters/SingleInstance.h"

namespace zq::updaters::moskel {

namespace {

using widgets::FromUtf8;

// Fetches a string-table entry and converts it from UTF-8 into a QString.
QString Text(int32_t id) { return FromUtf8(Strings().Text(id)); }

constexpr const char* kMessageCaption = "Moskel";

}  // namespace

// Builds the first notice page with five notes and Next, Cancel and About buttons; the About
// callback captures the parent pointer by value and shows a modal about box each time it is
// pressed.
std::unique_ptr<widgets::NoticeDialog> MakeStep1Dialog(QWidget* parent) {
  const QStringList notes = {Text(kIdsNotice1), Text(kIdsNotice2), Text(kIdsNotice3), Text(kIdsNotice4),
                             Text(kIdsNotice5)};
  QWidget* owner = parent;
  auto dialog = std::make_unique<widgets::NoticeDialog>(
      FromUtf8(kStep1Caption), notes, Text(kIdsNext), Text(kIdsCancel), Text(kIdsAboutMenu),
      [owner] {
        auto about = MakeAboutBox(owner);
        about->exec();
      },
      parent);
  dialog->setObjectName("Step1");
  return dialog;
}

std::unique_ptr<widgets::AboutBox> MakeAboutBox(QWidget* parent) {
  return std::make_unique<widgets::AboutBox>(QString("Moskel"), FromUtf8(kAboutText), parent);
}

// The widgets are built before core_, so the log, status label and buttons already exist when the
// CNextDlg core is given this window to report through.
NextWindow::NextWindow(CamDriver& driver, NextDlgOptions options, QWidget* parent) : QDialog(parent) {
  setWindowTitle(FromUtf8(kStep2Caption));
  setObjectName("Step2");
  auto* layout = new QVBoxLayout(this);
  log_ = new widgets::LogBox(this);
  layout->addWidget(log_, 1);
  status_ = new QLabel(this);
  status_->setObjectName("Status");
  layout->addWidget(status_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  start_ = new QPushButton(Text(kIdsStart), this);
  // Start stays disabled until the core enables it through SetButtons.
  start_->setEnabled(false);
  cancel_ = new QPushButton(Text(kIdsCancel), this);
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  resize(440, 210);
  core_ = std::make_unique<CNextDlg>(driver, *this, std::move(options));
  connect(start_, &QPushButton::clicked, this, [this] { core_->Start(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // Messages and the chooser go through these replaceable handler fields; by default they open
  // real dialogs, and a cancelled chooser returns -1.
  messageHandler = [this](const std::string& text, MessageIcon icon, MessageButtons buttons) {
    return widgets::ShowMessageBox(this, kMessageCaption, FromUtf8(text), icon, buttons);
  };
  chooserHandler = [this](const std::vector<std::string>& names) {
    widgets::ChooserDialog chooser(Text(kIdsSelectCaption), Text(kIdsSelectText), names, this);
    return chooser.exec() == QDialog::Accepted ? chooser.SelectedIndex() : -1;
  };
}

NextWindow::~NextWindow() = default;

void NextWindow::InitializeCore() { core_->Initialize(); }

// repaint() paints at once rather than waiting for the event loop, which the core may be keeping
// busy on the GUI thread.
void NextWindow::ShowLog(const std::string& text) {
  log_->SetWholeText(text);
  log_->repaint();
}

void NextWindow::SetStatus(const std::string& text) {
  status_->setText(FromUtf8(text));
  status_->repaint();
}

MessageAnswer NextWindow::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) {
  return messageHandler(text, icon, buttons);
}

int NextWindow::Choose(const std::vector<std::string>& names) { return chooserHandler(names); }

void NextWindow::SetButtons(bool startEnabled, bool cancelEnabled) {
  start_->setEnabled(startEnabled);
  cancel_->setEnabled(cancelEnabled);
}

// Processes pending events for at most 10 ms, so the window can stay responsive while the core
// works on the GUI thread.
void NextWindow::Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

void NextWindow::CloseOk() {
  closeWanted_ = true;
  accept();
}

// While the core is Updating, Cancel and Escape are ignored; closeEvent below refuses the
// title-bar close in the same state.
void NextWindow::reject() {
  if (core_->State() == NextDlgState::Updating) return;
  QDialog::reject();
}

void NextWindow::closeEvent(QCloseEvent* event) {
  if (core_->State() == NextDlgState::Updating) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// A second instance asks the running one to raise its window and exits with 0; the CZQPCUpdateDlg
// is never shown, and its State() becomes the exit code.
int RunMoskel(QApplication& application, CamDriver& driver) {
  SingleInstanceGuard guard(kInstanceName);
  if (!guard.Acquire()) {
    guard.AskFirstToRaise();
    return 0;
  }
  widgets::ApplyUpdaterFont(application);
  widgets::InstallScreenshotRecorder(application, "Moskel-");
  CZQPCUpdateDlg alternate;  // held, never shown; its state is the exit code

  auto step1 = MakeStep1Dialog();
  widgets::WatchRaiseRequests(guard, step1.get(), step1.get());
  // Next hides step 1, runs step 2 and then closes step 1 as OK.
  step1->NextButton()->disconnect();
  QObject::connect(step1->NextButton(), &QPushButton::clicked, step1.get(), [&driver, &step1] {
    step1->hide();
    NextWindow next(driver);
    // The zero-delay timer fires only once exec() has started its loop, so the window is up before
    // the core initializes.
    QTimer::singleShot(0, &next, [&next] { next.InitializeCore(); });
    next.exec();
    // Step 1 is accepted however step 2 ended, which ends step1->exec() and then the run.
    step1->accept();
  });
  step1->exec();
  return alternate.State();
}

}  // namespace zq::updaters::moskel
