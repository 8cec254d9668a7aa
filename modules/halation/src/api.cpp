// The module's one export: the factory of the halation-rejection service. Threads: any caller.
#include "HalationRejectionService.h"
#include "modules/ModuleFactories.h"

extern "C" HRESULT CreateHalationRejectionServiceInstance(PAVVICK::IHalationRejectionService** out,
                                                          const char* clientName, const char* settingFilePath) {
  QEL_COVERAGE();
  return qelmodule::CreateServiceInstance<pavvick::CHalationRejectionService>(
      qelmodule::FactoryRules(qelmodule::QelModule::kPavvick), out, clientName, settingFilePath);
}
