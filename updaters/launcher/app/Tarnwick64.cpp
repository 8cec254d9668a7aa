// Tarnwick64: the update launcher. Shows the licence agreement; when accepted, runs Haddrin64 and
// then Moskel64 from its own folder, in the current directory, and ends.
#include <QApplication>

#include "TarnwickWindows.h"
#include "updaters/widgets/WindowLook.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  zq::updaters::widgets::ApplyUpdaterFont(application);
  zq::updaters::widgets::InstallScreenshotRecorder(application, "Tarnwick-");
  return zq::updaters::tarnwick::RunTarnwick(
      [](zq::updaters::tarnwick::LicenceDialog& dialog) { return dialog.exec() == QDialog::Accepted; });
}
