#pragma once
// The one application object of the GUI test program: every suite of the program takes it from
// here, so that suites run together in one process share it (Qt allows one per process).
// Threads: the test's main thread.
#include <QApplication>

namespace zq::updaters::test {

inline QApplication& GuiTestApp() {
  static int argc = 1;
  static char name[] = "updaters_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

}  // namespace zq::updaters::test
