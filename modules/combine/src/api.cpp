// The module's one export: the factory of the image-combination service. Threads: any caller.
#include "ImgCombineService.h"
#include "modules/ModuleFactories.h"

extern "C" HRESULT CreateImgCombineServiceInstance(TINDREL::IImgCombineService** out, const char* clientName,
                                                   const char* settingFilePath) {
  QEL_COVERAGE();
  return qelmodule::CreateServiceInstance<tindrel::CImgCombineService>(
      qelmodule::FactoryRules(qelmodule::QelModule::kTindrel), out, clientName, settingFilePath);
}
