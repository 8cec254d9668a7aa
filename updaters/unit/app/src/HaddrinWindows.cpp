// The camera-unit updater's windows and its run. Threads: the GUI thread.
#include "HaddrinWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "updaters/HaddrinStrings.h"

namespace zq::updaters::haddrin {

namespace {

using widgets::FromUtf8;

QString Text(int32_t id) { return FromUtf8(Strings().Text(id)); }

constexpr const char* kMessageCaption = "Haddrin";
constexpr int kWindowHeight = 180;

}  // namespace

// The five notes appear in id order. The About callback captures the parent rather than the
// dialog, so the About box gets the same owner, or none when parent is null.
std::unique_ptr<widgets::NoticeDialog> MakeNoticeDialog(QWidget* parent) {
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
  return std::make_unique<widgets::AboutBox>(QString("Haddrin"), FromUtf8(kAboutText), parent);
}

std::unique_ptr<widgets::ChooserDialog> MakeChooser(const std::vector<std::string>& names, QWidget* parent) {
  return std::make_unique<widgets::ChooserDialog>(FromUtf8(kChooserCaption), QString(), names, parent);
}

// These handlers serve the start-up steps, before any main window exists, so message boxes have no
// parent. The chooser answers -1 when closed without OK, otherwise the selected index, which is
// itself -1 for an empty list.
StartupUi::StartupUi() {
  messageHandler = [](const std::string& text, MessageIcon icon, MessageButtons buttons) {
    return widgets::ShowMessageBox(nullptr, kMessageCaption, FromUtf8(text), icon, buttons);
  };
  chooserHandler = [](const std::vector<std::string>& names) {
    auto chooser = MakeChooser(names);
    return chooser->exec() == QDialog::Accepted ? chooser->SelectedIndex() : -1;
  };
}

HaddrinWindow::HaddrinWindow(CamDriver& driver, std::string cameraName, HaddrinOptions options, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(FromUtf8(kStep2Caption));
  setObjectName("Step2");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 10, 10, 10);
  log_ = new widgets::LogBox(this);
  layout->addWidget(log_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(5);
  backup_ = new QPushButton(kBackupButton, this);
  compare_ = new QPushButton(kCompareButton, this);
  // Backup and Compare start disabled and hidden, though their clicks are still wired to the core.
  for (QPushButton* hidden : {backup_, compare_}) {
    hidden->setEnabled(false);
    hidden->hide();
  }
  buttons->addWidget(backup_);
  buttons->addWidget(compare_);
  buttons->addStretch();
  update_ = new QPushButton(kUpdateButton, this);
  exit_ = new QPushButton(kExitButton, this);
  buttons->addWidget(update_);
  buttons->addWidget(exit_);
  layout->addLayout(buttons);
  resize(440, kWindowHeight);
  // The core is built with this window as its interface but is not initialised here; RunHaddrin
  // does that through InitializeCore once the event loop is running.
  core_ = std::make_unique<CHaddrinDlg>(driver, *this, std::move(cameraName), options);
  connect(update_, &QPushButton::clicked, this, [this] { core_->Update(); });
  connect(exit_, &QPushButton::clicked, this, [this] { reject(); });
  connect(backup_, &QPushButton::clicked, this, [this] { core_->Backup(); });
  connect(compare_, &QPushButton::clicked, this, [this] { core_->Compare(); });
  // The About item of the program's system menu sits in the context menu.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* about = menu.addAction(Text(kIdsAboutMenu));
    if (menu.exec(mapToGlobal(at)) == about) MakeAboutBox(this)->exec();
  });
  // From here on, message boxes are parented to this window, unlike the parentless ones of
  // StartupUi.
  messageHandler = [this](const std::string& text, MessageIcon icon, MessageButtons buttons) {
    return widgets::ShowMessageBox(this, kMessageCaption, FromUtf8(text), icon, buttons);
  };
  // This is Qt's own save dialog; txt is appended when the chosen name has no suffix. It returns
  // an empty string when cancelled or when nothing was selected.
  saveFileHandler = [this](const std::string& proposed) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("txt");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(FromUtf8(proposed));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().front().toStdString();
  };
}

HaddrinWindow::~HaddrinWindow() = default;

void HaddrinWindow::InitializeCore() { core_->Initialize(); }

// repaint draws the new log at once instead of waiting for the event loop, which the core may be
// keeping busy.
void HaddrinWindow::ShowLog(const std::string& text) {
  log_->SetWholeText(text);
  log_->repaint();
}

MessageAnswer HaddrinWindow::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) {
  return messageHandler(text, icon, buttons);
}

void HaddrinWindow::SetButtons(bool updateEnabled, bool exitEnabled) {
  update_->setEnabled(updateEnabled);
  exit_->setEnabled(exitEnabled);
}

// Handles pending events for at most 10 ms, so the window stays responsive during long core work
// without returning to the loop.
void HaddrinWindow::Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

void HaddrinWindow::CloseOk() { accept(); }

std::string HaddrinWindow::ChooseSaveFile(const std::string& proposedName) { return saveFileHandler(proposedName); }

// While the core reports Updating, Exit, Escape and other rejections are ignored; closeEvent
// blocks the title-bar close in the same state.
void HaddrinWindow::reject() {
  if (core_->State() == HaddrinState::Updating) return;
  QDialog::reject();
}

// Accept and reject both end here, so core_->Close runs before the dialog finishes on every
// closing path.
void HaddrinWindow::done(int result) {
  core_->Close();
  QDialog::done(result);
}

void HaddrinWindow::closeEvent(QCloseEvent* event) {
  if (core_->State() == HaddrinState::Updating) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// The steps run in order: notice, camera choice, main window. Declining the notice or choosing no
// camera ends the program early, and every path returns 0.
int RunHaddrin(QApplication& application, CamDriver& driver, bool commandLineSwitch) {
  widgets::ApplyUpdaterFont(application);
  widgets::InstallScreenshotRecorder(application, "Haddrin-");
  auto notice = MakeNoticeDialog();
  if (notice->exec() != QDialog::Accepted) return 0;
  notice->hide();
  StartupUi startup;
  const StartupResult chosen = ChooseCamera(driver, startup);
  if (chosen.outcome != StartupOutcome::Chosen) return 0;
  HaddrinOptions options;
  options.commandLineSwitch = commandLineSwitch;
  HaddrinWindow window(driver, chosen.cameraName, options);
  // The single-shot timer delays initialisation until exec has started the event loop, so the
  // window is showing when the core first reports.
  QTimer::singleShot(0, &window, [&window] { window.InitializeCore(); });
  window.exec();
  return 0;
}

}  // namespace zq::updaters::haddrin
