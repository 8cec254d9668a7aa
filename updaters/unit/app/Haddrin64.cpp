// Haddrin64: the camera-unit updater program on the camera driver.
#include <QApplication>

#include "HaddrinWindows.h"
#include "updaters/VeltraneCamDriver.h"

int main(int argc, char** argv) {
  // The switch is read before the toolkit sees the arguments.
  const bool commandLineSwitch = zq::updaters::haddrin::CommandLineSwitch(argc, argv);
  QApplication application(argc, argv);
  zq::updaters::VeltraneCamDriver driver;
  return zq::updaters::haddrin::RunHaddrin(application, driver, commandLineSwitch);
}
