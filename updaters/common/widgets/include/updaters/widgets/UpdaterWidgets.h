#pragma once
// The Qt 6 dialogs that the updater programs share: the notice dialog of their first step, the
// board chooser, the About box, message boxes and the log box; the font and the screenshots come
// with WindowLook.h.
// Controls, texts and states follow the programs' dialogs; pixel positions are the toolkit's.
//
// Threads: the GUI thread only.
#include <QDialog>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "updaters/UpdaterUi.h"
#include "updaters/widgets/WindowLook.h"

class QApplication;
class QComboBox;
class QLabel;
class QPushButton;

namespace zq::updaters {
class SingleInstanceGuard;
}

namespace zq::updaters::widgets {

inline QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// Raises the active modal window (else fallback) whenever a later copy of the program asks the
// guard's socket to; the watcher lives as long as owner.
void WatchRaiseRequests(SingleInstanceGuard& guard, QWidget* fallback, QObject* owner);

// The read-only, multi-line log box with a vertical scroll bar; shows a whole text at once.
class LogBox : public QPlainTextEdit {
 public:
  explicit LogBox(QWidget* parent = nullptr);
  void SetWholeText(const std::string& text);
};

// The first step: a caption, the notes, buttons Next (default) and Cancel; the About item that
// the program's system menu held sits in the context menu.
class NoticeDialog : public QDialog {
 public:
  NoticeDialog(const QString& caption, const QStringList& notes, const QString& nextText, const QString& cancelText,
               const QString& aboutItem, std::function<void()> onAbout, QWidget* parent = nullptr);
  QPushButton* NextButton() const { return next_; }
  QPushButton* CancelButton() const { return cancel_; }
  const std::vector<QLabel*>& Notes() const { return notes_; }

 private:
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::vector<QLabel*> notes_;
};

// The board chooser: a text, a drop-down list (disabled below two names) and OK.
class ChooserDialog : public QDialog {
 public:
  ChooserDialog(const QString& caption, const QString& text, const std::vector<std::string>& names,
                QWidget* parent = nullptr);
  int SelectedIndex() const;
  QComboBox* Combo() const { return combo_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QComboBox* combo_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// The About box: the program's icon, its version text and OK.
class AboutBox : public QDialog {
 public:
  AboutBox(const QString& caption, const QString& text, QWidget* parent = nullptr);
  QLabel* Text() const { return text_; }

 private:
  QLabel* text_ = nullptr;
};

// A message box with the icon and buttons the updaters use; answers which button was taken.
MessageAnswer ShowMessageBox(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                             MessageButtons buttons);

}  // namespace zq::updaters::widgets
