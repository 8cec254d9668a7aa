// The updaters' shared Qt dialogs. Threads: the GUI thread.
#include "updaters/widgets/UpdaterWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>

#include "updaters/SingleInstance.h"

namespace zq::updaters::widgets {

// A negative descriptor means the guard has no socket to watch, and nothing is set up. Otherwise
// the notifier is a child of owner and fires when the socket is readable. The slot captures guard
// by reference, so the guard must outlive owner.
void WatchRaiseRequests(SingleInstanceGuard& guard, QWidget* fallback, QObject* owner) {
  if (guard.ListenFd() < 0) return;
  auto* notifier = new QSocketNotifier(guard.ListenFd(), QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [&guard, fallback] {
    // Raises only when TakeRaiseRequests reports a pending request, so a wake-up without one
    // changes nothing.
    if (!guard.TakeRaiseRequests()) return;
    // Prefers the active modal dialog, because raising the fallback under an open modal would
    // leave the dialog the user must answer hidden; with neither present the request is dropped.
    QWidget* window = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget() : fallback;
    if (window == nullptr) return;
    window->show();
    window->raise();
    window->activateWindow();
  });
}

LogBox::LogBox(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setObjectName("LogBox");
}

// Each CR LF becomes one LF, so Windows-style text shows one break per line. The whole content is
// replaced, then scrolled to the bottom so the newest line is in view.
void LogBox::SetWholeText(const std::string& text) {
  QString shown = FromUtf8(text);
  shown.replace("\r\n", "\n");
  setPlainText(shown);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

NoticeDialog::NoticeDialog(const QString& caption, const QStringList& notes, const QString& nextText,
                           const QString& cancelText, const QString& aboutItem, std::function<void()> onAbout,
                           QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  auto* layout = new QVBoxLayout(this);
  for (const QString& note : notes) {
    auto* label = new QLabel(note, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    notes_.push_back(label);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  next_ = new QPushButton(nextText, this);
  next_->setDefault(true);
  cancel_ = new QPushButton(cancelText, this);
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(next_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // The context menu exists only when both an item text and a callback are given; otherwise
  // right-clicking the dialog shows nothing.
  if (!aboutItem.isEmpty() && onAbout) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this, aboutItem, onAbout](const QPoint& at) {
      QMenu menu(this);
      menu.addSeparator();
      QAction* about = menu.addAction(aboutItem);
      // onAbout runs only when the About action itself is picked; dismissing the menu returns
      // another value and does nothing.
      if (menu.exec(mapToGlobal(at)) == about) onAbout();
    });
  }
  // The width is fixed at 480, and the height comes from the layout's size hint so every note
  // fits.
  resize(480, sizeHint().height());
}

ChooserDialog::ChooserDialog(const QString& caption, const QString& text, const std::vector<std::string>& names,
                             QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  setObjectName("Chooser");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(text, this));
  combo_ = new QComboBox(this);
  for (const std::string& name : names) combo_->addItem(FromUtf8(name));
  // No names leaves no selection, so SelectedIndex answers -1. With one name, index 0 is selected
  // but the list is disabled, since there is nothing to choose; two or more names enable it.
  combo_->setCurrentIndex(names.empty() ? -1 : 0);
  combo_->setEnabled(names.size() >= 2);
  layout->addWidget(combo_);
  ok_ = new QPushButton("OK", this);
  ok_->setDefault(true);
  layout->addWidget(ok_, 0, Qt::AlignRight);
  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
}

int ChooserDialog::SelectedIndex() const { return combo_->currentIndex(); }

AboutBox::AboutBox(const QString& caption, const QString& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  setObjectName("About");
  auto* layout = new QHBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  layout->addWidget(icon);
  text_ = new QLabel(text, this);
  layout->addWidget(text_, 1);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
}

MessageAnswer ShowMessageBox(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                             MessageButtons buttons) {
  QMessageBox box(parent);
  box.setObjectName("Message");
  box.setWindowTitle(caption);
  box.setText(text);
  switch (icon) {
    case MessageIcon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MessageIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MessageIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case MessageIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
  }
  // Only YesNo offers a choice; any answer but Yes, closing the box included, maps to No. Every
  // other button set shows OK alone and always answers Ok.
  if (buttons == MessageButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return MessageAnswer::Ok;
}

}  // namespace zq::updaters::widgets
