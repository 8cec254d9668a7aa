// The noise-reduction service. Threads: see NoiseReductionService.h.
#include "NoiseReductionService.h"

#include <new>

#include "NoiseReductionCmd.h"
#include "drallow/Drallow.h"
#include "modules/common/ModuleLog.h"

namespace nostrid {

// Nothing is saved without a path, or after BindSettingFile reset setting_, which it does on a
// failed setting-file load and on a missing or unknown client name.
CNoiseReductionService::~CNoiseReductionService() {
  if (setting_ && SettingFilePath() != nullptr) setting_->Save(SettingFilePath());
}

// The steps run in a fixed order: the setting file, then every listed parameter set, then the
// client name. Without a path it returns S_OK with no setting object, and CreateCmdInstance later
// refuses the custom command with E_FAIL.
HRESULT CNoiseReductionService::BindSettingFile(qelmodule::QelSettingForm) {
  const char* path = SettingFilePath();
  if (path == nullptr) return S_OK;
  // The object is made even when the file does not exist. Its name list is then empty, so
  // GetParameterFileCount fails and no set is loaded.
  setting_ = std::make_unique<CNrSettingModuleInfo>();
  if (qelmodule::SettingFileExists(path)) {
    const HRESULT loaded = setting_->Load(path);
    if (FAILED(loaded)) {
      setting_.reset();
      return loaded;
    }
  }
  uint32_t count = 0;
  if (SUCCEEDED(setting_->GetParameterFileCount(&count)) && count >= 1) {
    // All sets are created before any is loaded, so sets_[i] pairs with name i. Clearing first
    // drops the sets of an earlier bind.
    sets_.clear();
    for (uint32_t i = 0; i < count; ++i) sets_.push_back(std::make_unique<CNoiseReductionParam>());
    for (uint32_t i = 0; i < count; ++i) {
      const char* name = nullptr;
      HRESULT hr = setting_->GetParameterFileName(&name, static_cast<int>(i));
      if (SUCCEEDED(hr)) hr = sets_[i]->Load(name);
      // The setting object and the sets stay: the service is destroyed and writes the file back.
      if (FAILED(hr)) return hr;
    }
  }
  const char* client = ClientName();
  if (client == nullptr) {
    OutputDebugLog("CreateNoiseReductionServiceInstance() ClientName is NULL\n");
    setting_.reset();
    return E_INVALIDARG;
  }
  const HRESULT checked = setting_->CheckClientName(client);
  if (FAILED(checked)) {
    OutputDebugLog("CreateNoiseReductionServiceInstance() ClientName is invalid\n");
    setting_.reset();
    return checked;
  }
  return setting_->SetClientName(client);
}

HRESULT CNoiseReductionService::CreateCmdInstance(REFIID iid, void** out) {
  QEL_COVERAGE();
  if (out == nullptr) {
    OutputDebugLog("CNoiseReductionService::CreateCmdInstance()  CmdInstance memory is NULL");
    return E_INVALIDARG;
  }
  *out = nullptr;
  // *out is already null here, so each failure below, a thrown exception included, leaves it null.
  try {
    if (iid == NOSTRID::IID_INoiseReductionCmd) {
      *out = static_cast<NOSTRID::INoiseReductionCmd*>(new CNoiseReductionCmd());
      LogTraceV("CNoiseReductionService::CreateCmdInstance(REFIID = IID_INoiseReductionCmd . ppv =%p)\n",
                static_cast<void*>(out));
      return S_OK;
    }
    if (iid == NOSTRID::IID_ICustomNoiseReductionCmd) {
      uint32_t count = 0;
      // The custom command needs the setting object, a non-zero file count and at least that many
      // sets, and it gets a pointer to sets_.
      if (!setting_ || FAILED(setting_->GetParameterFileCount(&count)) || count == 0 || sets_.size() < count) {
        LogTraceV("CNoiseReductionService::CreateCmdInstance( ParameterFile does not exist. )\n");
        return E_FAIL;
      }
      *out = static_cast<NOSTRID::ICustomNoiseReductionCmd*>(new CCustomNoiseReductionCmd(&sets_));
      LogTraceV("CNoiseReductionService::CreateCmdInstance(REFIID = IID_ICustomNoiseReductionCmd . ppv =%p)\n",
                static_cast<void*>(out));
      return S_OK;
    }
  } catch (const std::bad_alloc&) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  } catch (...) {
    *out = nullptr;
    return E_UNEXPECTED;
  }
  // Reached only for an iid that matches neither command interface.
  OutputDebugLog("CNoiseReductionService::CreateCmdInstance()  REFIID is NULL or invalid");
  return E_NOINTERFACE;
}

HRESULT CNoiseReductionService::QueryWorkBuffInfo(uint64_t* size, uint64_t* count) {
  if (size == nullptr || count == nullptr) {
    OutputDebugLog("CNoiseReductionService::QueryWorkBuffInfo()  InputParam is NULL");
    return E_INVALIDARG;
  }
  *size = kWorkBufferSize;
  *count = kWorkBufferCount;
  return S_OK;
}

}  // namespace nostrid
