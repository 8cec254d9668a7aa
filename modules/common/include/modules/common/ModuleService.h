#pragma once
// The service side of a module: the factory rules of each module (one table), the service base
// with its setting-file binding and write-back, and the skeletons of the factory and of
// CreateCmdInstance.
//
// A module's factory is a thin extern "C" function:
//   HRESULT CreateXServiceInstance(IXService** out, const char* client, const char* path) {
//     QEL_COVERAGE();
//     return qelmodule::CreateServiceInstance<CXService>(qelmodule::FactoryRules(QelModule::kX),
//                                                        out, client, path);
//   }
// and its service lists its commands in a QelCommandEntry table.
//
// Threads: a factory may be called from any thread; a service is used by its caller's thread
// (AddRef and Release from any).
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "drallow/Drallow.h"
#include "modules/QelService.h"
#include "modules/common/ModuleLog.h"
#include "modules/common/QelObjects.h"
#include "modules/common/SettingModuleInfo.h"

namespace qelmodule {

enum class QelSettingForm : uint8_t {
  kNone,       // no setting file: both strings only go into the trace line
  kEightSlot,  // CSettingModuleInfo; a path needs a client name equal to a stored one
  kCounted,    // ISettingModuleInfo; the client name is optional, a different stored one E_FAIL
};

// What a factory returns when keeping the strings or binding the setting file fails.
enum class QelFactoryFailure : uint8_t {
  kInvalidArgElseUnexpected,  // E_INVALIDARG when the step returned it, else E_UNEXPECTED
  kStepResult,                // the failing step's own HRESULT
};

enum class QelModule : uint8_t { kCorvale, kKeddrin, kNostrid, kTindrel, kPavvick, kWessorn, kCount };

struct QelFactoryRules {
  QelModule module;
  const char* name;     // the module's documented name
  const char* factory;  // its exported factory
  QelSettingForm setting;
  QelFactoryFailure failure;
  const char* successTrace;    // LogTraceV format with (client name, path); null: none
  const char* nullOutMessage;  // OutputDebugLog text for a null out; null: none
  const char* bindingMessage;  // OutputDebugLog text when keeping or binding fails; null: none
};

inline constexpr QelFactoryRules kQelFactoryRules[] = {
    {QelModule::kCorvale, "Corvale", "CorvaleCreateServiceInstance", QelSettingForm::kEightSlot,
     QelFactoryFailure::kInvalidArgElseUnexpected,
     "8ColorAdjustmentCORVALE::CorvaleCreateServiceInstance (ClientName = %s . SettingFilePath = %s)\n", nullptr,
     "8ColorAdjustmentCORVALE::CorvaleCreateServiceInstance() pszClientName is invalid\n"},
    {QelModule::kKeddrin, "Keddrin", "CRawDevelopService_CreateServiceInstance", QelSettingForm::kEightSlot,
     QelFactoryFailure::kStepResult,
     "CRawDevelopService_CreateServiceInstance (ClientName = %s . SettingFilePath = %s)\n", nullptr,
     "CRawDevelopService_CreateServiceInstance() pszClientName is invalid\n"},
    // The noise-reduction module extends the eight-slot form with its parameter-file list.
    {QelModule::kNostrid, "Nostrid", "CreateNoiseReductionServiceInstance", QelSettingForm::kEightSlot,
     QelFactoryFailure::kInvalidArgElseUnexpected,
     "CreateNoiseReductionServiceInstance (ClientName = %s . SettingFilePath = %s)\n",
     "CreateNoiseReductionServiceInstance() Input Buffer is Null or invalid\n", nullptr},
    {QelModule::kTindrel, "Tindrel", "CreateImgCombineServiceInstance", QelSettingForm::kCounted,
     QelFactoryFailure::kStepResult, nullptr, nullptr, nullptr},
    {QelModule::kPavvick, "Pavvick", "CreateHalationRejectionServiceInstance", QelSettingForm::kNone,
     QelFactoryFailure::kStepResult,
     "CreateHalationRejectionServiceInstance (ClientName = %s . SettingFilePath = %s)\n",
     "CreateHalationRejectionServiceInstance() Input Buffer is Null or invalid\n", nullptr},
    // The outside bleach-correction module's stand-in keeps no setting file.
    {QelModule::kWessorn, "Wessorn", "CreateBleachCorrectionServiceInstance", QelSettingForm::kNone,
     QelFactoryFailure::kStepResult, nullptr, nullptr, nullptr},
};
static_assert(std::size(kQelFactoryRules) == static_cast<size_t>(QelModule::kCount), "one row per module");

constexpr const QelFactoryRules& FactoryRules(QelModule module) {
  return kQelFactoryRules[static_cast<size_t>(module)];
}

// The result a factory returns for a failing step.
constexpr HRESULT FactoryFailureResult(QelFactoryFailure rule, HRESULT step) {
  if (rule == QelFactoryFailure::kStepResult) return step;
  return step == E_INVALIDARG ? E_INVALIDARG : E_UNEXPECTED;
}

// One command a service knows. create null: known, not implemented (E_NOTIMPL).
struct QelCommandEntry {
  const GUID* iid;
  void* (*create)();   // a new command with one reference, as its command interface
  const char* trace;   // LogTraceV format with the address of the out pointer; null: none
  CoverageSite* site;  // the entry's coverage site; null: none
};

// A new Cmd handed out as a pointer to its command interface ICmd.
template <class Cmd, class ICmd>
void* MakeCommand() {
  return static_cast<ICmd*>(new Cmd());
}

// CreateCmdInstance over a command table: null out E_INVALIDARG; a match creates the command;
// a known unimplemented id E_NOTIMPL; any other E_NOINTERFACE; E_OUTOFMEMORY / E_UNEXPECTED for
// exceptions. *out is null in every failure.
HRESULT CreateCommandFrom(std::span<const QelCommandEntry> commands, REFIID iid, void** out) noexcept;

// The common part of a module's service.
template <class IService>
class QelService : public QelRefCounted<IService> {
 public:
  HRESULT CreateCmdInstance(REFIID iid, void** out) override { return CreateCommandFrom(Commands(), iid, out); }

  // Keeps copies of the strings the factory was given (a null string is not kept).
  void KeepStrings(const char* clientName, const char* settingFilePath) {
    if (clientName != nullptr) clientName_ = clientName;
    if (settingFilePath != nullptr) settingFilePath_ = settingFilePath;
  }
  const char* ClientName() const { return clientName_ ? clientName_->c_str() : nullptr; }
  const char* SettingFilePath() const { return settingFilePath_ ? settingFilePath_->c_str() : nullptr; }
  bool HasSettingObject() const { return eightSlot_ != nullptr || counted_ != nullptr; }

  // Binds the setting file in the module's form. A module with a form of its own overrides it.
  virtual HRESULT BindSettingFile(QelSettingForm form) {
    switch (form) {
      case QelSettingForm::kEightSlot:
        return BindEightSlotSetting(SettingFilePath(), ClientName(), &eightSlot_);
      case QelSettingForm::kCounted:
        return BindCountedSetting(SettingFilePath(), ClientName(), &counted_);
      case QelSettingForm::kNone:
        break;
    }
    return S_OK;
  }

 protected:
  // Writes the setting file back when the service holds a setting object and a path.
  ~QelService() override {
    if (settingFilePath_) {
      if (eightSlot_) eightSlot_->Save(settingFilePath_->c_str());
      if (counted_) counted_->Save(settingFilePath_->c_str());
    }
    ReleaseAndNull(counted_);
  }

  virtual std::span<const QelCommandEntry> Commands() const = 0;

 private:
  std::optional<std::string> clientName_;
  std::optional<std::string> settingFilePath_;
  std::unique_ptr<CSettingModuleInfo> eightSlot_;
  ISettingModuleInfo* counted_ = nullptr;
};

// The factory skeleton: null out E_INVALIDARG (with the module's message); else a new service
// keeps the strings and binds its setting file; success writes the trace line and hands the
// service over with one reference. A failing step destroys the service (nothing is written) and
// returns the module's failure result; running out of memory gives E_OUTOFMEMORY. *out stays
// null in every failure.
template <class Service, class IService>
HRESULT CreateServiceInstance(const QelFactoryRules& rules, IService** out, const char* clientName,
                              const char* settingFilePath) noexcept {
  if (out == nullptr) {
    if (rules.nullOutMessage != nullptr) OutputDebugLog(rules.nullOutMessage);
    return E_INVALIDARG;
  }
  *out = nullptr;
  Service* service = nullptr;
  const auto destroy = [&service] { ReleaseAndNull(service); };
  try {
    service = new Service();
    if (rules.setting != QelSettingForm::kNone) service->KeepStrings(clientName, settingFilePath);
    ThrowIfFailed(service->BindSettingFile(rules.setting));
    if (rules.successTrace != nullptr) {
      LogTraceV(rules.successTrace, TraceText(clientName), TraceText(settingFilePath));
    }
    *out = service;
    return S_OK;
  } catch (const QelFailure& failure) {
    destroy();
    if (rules.bindingMessage != nullptr) OutputDebugLog(rules.bindingMessage);
    return FactoryFailureResult(rules.failure, failure.result);
  } catch (const std::bad_alloc&) {
    destroy();
    return E_OUTOFMEMORY;
  } catch (...) {
    destroy();
    return E_UNEXPECTED;
  }
}

}  // namespace qelmodule
