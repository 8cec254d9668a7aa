#pragma once
// The modules' factories: plain C functions exported under these names from libraries named
// lib<Module>.so. Callers load a module at run time (its folder, then dlopen) and bind the
// factory by name with dlsym; the PFN_ types are for that binding.
//
// Each factory takes (out service, client name, setting-file path); both strings are UTF-8 and
// may be null, and the driver passes null for both. On success *out holds the service with one
// reference. A null out gives E_INVALIDARG and creates nothing. No exception leaves a factory.
//
// Header only. The factories may be called from any thread; each call makes an independent
// service.
#include <string>

#include "modules/ModuleInterfaces.h"
#include "platform/Export.h"

extern "C" {
ZQ_EXPORT HRESULT CreateImgCombineServiceInstance(TINDREL::IImgCombineService** out, const char* clientName,
                                                  const char* settingFilePath);
ZQ_EXPORT HRESULT CRawDevelopService_CreateServiceInstance(KEDDRIN::IRawDevelopService** out, const char* clientName,
                                                           const char* settingFilePath);
ZQ_EXPORT HRESULT CreateNoiseReductionServiceInstance(NOSTRID::INoiseReductionService** out, const char* clientName,
                                                      const char* settingFilePath);
ZQ_EXPORT HRESULT CreateHalationRejectionServiceInstance(PAVVICK::IHalationRejectionService** out,
                                                         const char* clientName, const char* settingFilePath);
ZQ_EXPORT HRESULT CreateBleachCorrectionServiceInstance(WESSORN::IBleachCorrectionService** out, const char* clientName,
                                                        const char* settingFilePath);
// The eight-colour module: called by the raw-development module (and by the driver's image
// processor for its calculations), not bound by the raw-processing manager.
ZQ_EXPORT HRESULT CorvaleCreateServiceInstance(CORVALE::I8ColorAdjustmentService** out, const char* clientName,
                                               const char* settingFilePath);
}  // extern "C"

using PFN_CreateImgCombineServiceInstance = decltype(&CreateImgCombineServiceInstance);
using PFN_CRawDevelopService_CreateServiceInstance = decltype(&CRawDevelopService_CreateServiceInstance);
using PFN_CreateNoiseReductionServiceInstance = decltype(&CreateNoiseReductionServiceInstance);
using PFN_CreateHalationRejectionServiceInstance = decltype(&CreateHalationRejectionServiceInstance);
using PFN_CreateBleachCorrectionServiceInstance = decltype(&CreateBleachCorrectionServiceInstance);
using PFN_CorvaleCreateServiceInstance = decltype(&CorvaleCreateServiceInstance);

// Module and factory names, in the order the raw-processing manager binds them.
struct QelModuleFactoryName {
  const char* module;   // the documented name; the file is lib<module>.so
  const char* factory;  // the exported factory
};
inline constexpr QelModuleFactoryName kQelModuleFactories[] = {
    {"Wessorn", "CreateBleachCorrectionServiceInstance"},    {"Tindrel", "CreateImgCombineServiceInstance"},
    {"Keddrin", "CRawDevelopService_CreateServiceInstance"}, {"Pavvick", "CreateHalationRejectionServiceInstance"},
    {"Nostrid", "CreateNoiseReductionServiceInstance"},
};

// The file name of a module's library: "Wessorn" gives "libWessorn.so".
inline std::string QelModuleFileName(const char* module) { return std::string("lib") + module + ".so"; }
