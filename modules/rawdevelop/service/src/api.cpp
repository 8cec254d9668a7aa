// The raw-development module's factory, exported by name.
// Threads: any; each call makes an independent service.
#include "RawDevelopService.h"
#include "modules/ModuleFactories.h"

extern "C" HRESULT CRawDevelopService_CreateServiceInstance(KEDDRIN::IRawDevelopService** out, const char* clientName,
                                                            const char* settingFilePath) {
  QEL_COVERAGE();
  return qelmodule::CreateServiceInstance<keddrin::CRawDevelopService>(
      qelmodule::FactoryRules(qelmodule::QelModule::kKeddrin), out, clientName, settingFilePath);
}
