// The updater programs' window look and screenshots: the Japanese-capable font and the PNG
// files of shown windows. Threads: the GUI thread.
#include "updaters/widgets/WindowLook.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace zq::updaters::widgets {

namespace {

constexpr const char* kScreenshotVariable = "ZQ_SCREENSHOT_DIR";

// Families that draw Japanese, best first; any other family that does is taken after them.
const char* const kPreferredFamilies[] = {"IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "VL Gothic", "TakaoGothic"};

// Builds the file name from a window name by turning every character that is not a letter, digit,
// '-' or '_' into '_', so "Main Window.1" becomes "Main_Window_1". A name that comes out empty
// becomes "window".
QString FileNameFor(const QString& name) {
  QString file;
  for (const QChar c : name) file += c.isLetterOrNumber() || c == '-' || c == '_' ? c : QChar('_');
  return file.isEmpty() ? QString("window") : file;
}

// Works as an event filter on the whole application. Its QObject parent is the application, so Qt
// deletes it when the application is deleted.
class ScreenshotRecorder : public QObject {
 public:
  ScreenshotRecorder(QApplication& application, QString prefix) : QObject(&application), prefix_(std::move(prefix)) {}

 protected:
  // Reacts only to Show events of top-level widgets. It always returns the base class result, so
  // every event still reaches its target.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow()) {
        // The QPointer turns null if the window is deleted before the queued call runs. Giving the
        // timer this recorder as context drops the call if the recorder goes first.
        QPointer<QWidget> guarded(widget);
        // Once the window has laid itself out and painted.
        QTimer::singleShot(0, this, [this, guarded] {
          // The window may have been hidden again between the Show event and this call; hidden
          // windows are not saved.
          if (guarded && guarded->isVisible()) {
            const QString name = !guarded->objectName().isEmpty() ? guarded->objectName() : guarded->windowTitle();
            SaveScreenshot(*guarded, prefix_ + name);
          }
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QString prefix_;
};

}  // namespace

// Looks at the families Qt lists for the Japanese writing system. It takes the first preferred
// family in list order, then the first Japanese family Qt lists, then the system's general font.
// Only the family changes; the application font keeps its size and style.
QString ApplyUpdaterFont(QApplication& application) {
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  QString family;
  for (const char* preferred : kPreferredFamilies) {
    if (japanese.contains(QString::fromLatin1(preferred))) {
      family = QString::fromLatin1(preferred);
      break;
    }
  }
  if (family.isEmpty() && !japanese.isEmpty()) family = japanese.front();
  if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  QFont font = application.font();
  font.setFamily(family);
  application.setFont(font);
  return family;
}

void InstallScreenshotRecorder(QApplication& application, const QString& prefix) {
  application.installEventFilter(new ScreenshotRecorder(application, prefix));
}

bool SaveScreenshot(QWidget& widget, const QString& name) {
  const char* folder = std::getenv(kScreenshotVariable);
  // An unset or empty variable means screenshots are off; nothing is written.
  if (folder == nullptr || *folder == '\0') return false;
  QDir dir(QString::fromLocal8Bit(folder));
  // mkpath(".") creates the folder together with any missing parents.
  if (!dir.exists() && !dir.mkpath(".")) return false;
  return widget.grab().save(dir.filePath(FileNameFor(name) + ".png"), "PNG");
}

}  // namespace zq::updaters::widgets
