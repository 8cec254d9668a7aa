// The eight-colour module's factory, exported by name.
// Threads: any; each call makes an independent service.
#include "8ColorAdjustmentService.h"
#include "modules/ModuleFactories.h"

extern "C" HRESULT CorvaleCreateServiceInstance(CORVALE::I8ColorAdjustmentService** out, const char* clientName,
                                                const char* settingFilePath) {
  QEL_COVERAGE();
  return qelmodule::CreateServiceInstance<corvale::C8ColorAdjustmentService>(
      qelmodule::FactoryRules(qelmodule::QelModule::kCorvale), out, clientName, settingFilePath);
}
