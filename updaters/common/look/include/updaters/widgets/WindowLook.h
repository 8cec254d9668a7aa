#pragma once
// The updater programs' window look and screenshots, on Qt 6 Widgets alone (the launcher uses
// them without the updaters' shared support): the font in place of the programs' "MS UI Gothic"
// and the PNG screenshots of shown windows.
//
// Threads: the GUI thread only.
#include <QString>

class QApplication;
class QWidget;

namespace zq::updaters::widgets {

// The system sans font in place of the programs' "MS UI Gothic": a family that draws Japanese
// when one is installed. Returns the family chosen.
QString ApplyUpdaterFont(QApplication& application);

// Saves every top-level window that is shown as "<folder>/<prefix><name>.png" when the variable
// ZQ_SCREENSHOT_DIR names a folder; name is the window's object name (or its title). One recorder
// per application; it removes itself with the application.
void InstallScreenshotRecorder(QApplication& application, const QString& prefix);
// The same for one widget now; false when no folder is set or the file cannot be written.
bool SaveScreenshot(QWidget& widget, const QString& name);

}  // namespace zq::updaters::widgets
