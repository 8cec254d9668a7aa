// Moskel64: the capture-board updater program on the camera driver.
#include <QApplication>

#include "MoskelWindows.h"
#include "updaters/VeltraneCamDriver.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  zq::updaters::VeltraneCamDriver driver;
  return zq::updaters::moskel::RunMoskel(application, driver);
}
