// The module's one export: the factory of the noise-reduction service. Threads: any caller; two
// calls that load parameter files may overlap (each file is parsed in buffers of its own).
#include "NoiseReductionService.h"
#include "modules/ModuleFactories.h"

extern "C" HRESULT CreateNoiseReductionServiceInstance(NOSTRID::INoiseReductionService** out, const char* clientName,
                                                       const char* settingFilePath) {
  QEL_COVERAGE();
  return qelmodule::CreateServiceInstance<nostrid::CNoiseReductionService>(
      qelmodule::FactoryRules(qelmodule::QelModule::kNostrid), out, clientName, settingFilePath);
}
