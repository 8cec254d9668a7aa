#pragma once
// What the raw-processing manager's sources share: its table of interface ids, the id of each
// command interface, a holder that releases one reference, and the parameter-object query.
//
// Threads: none of its own.
#include <cstddef>
#include <iterator>

#include "imageparam/Lumbrel.h"
#include "ipcommon/QelArray.h"
#include "modules/ModuleInterfaces.h"

namespace rawproc {

// The ids the manager asks for, in one table: the parameter object, the eight commands of the
// combination, development, halation and noise-reduction modules, and the 32-bit integer array.
enum class RawProcId : size_t {
  kImageParam,
  k3x3ImageCombine,
  kShift3CCDImageConvert,
  kShiftSDZImageConvert,
  kRawDevelop,
  kShiftRawDevelop,
  kShift3CCDRawDevelop,
  kHalationRejection,
  kNoiseReduction,
  kIntegerArray,
  kCount
};
inline constexpr const GUID* kRawProcIds[] = {
    &IID_QelModuleImageParam,
    &TINDREL::IID_I3x3ImageCombineCmd,
    &TINDREL::IID_IShift3CCDImageConvertCmd,
    &TINDREL::IID_IShiftSDZImageConvertCmd,
    &KEDDRIN::IID_IRawDevelopCmd,
    &KEDDRIN::IID_IShiftRawDevelopCmd,
    &KEDDRIN::IID_IShift3CCDRawDevelopCmd,
    &PAVVICK::IID_IHalationRejectionCmd,
    &NOSTRID::IID_INoiseReductionCmd,
    &IID_IQelArrayUInt,
};
static_assert(std::size(kRawProcIds) == static_cast<size_t>(RawProcId::kCount), "one id per row");
// The bleach-correction command's id, a constant of its own (the module is outside the package).
inline constexpr const GUID& kBleachCorrectionCmdId = WESSORN::IID_IBleachCorrectionCmd;

constexpr const GUID& Id(RawProcId which) { return *kRawProcIds[static_cast<size_t>(which)]; }

// The id of each command interface the manager creates.
template <class ICmd>
const GUID& CommandId();
template <>
inline const GUID& CommandId<WESSORN::IBleachCorrectionCmd>() {
  return kBleachCorrectionCmdId;
}
template <>
inline const GUID& CommandId<TINDREL::I3x3ImageCombineCmd>() {
  return Id(RawProcId::k3x3ImageCombine);
}
template <>
inline const GUID& CommandId<TINDREL::IShift3CCDImageConvertCmd>() {
  return Id(RawProcId::kShift3CCDImageConvert);
}
template <>
inline const GUID& CommandId<TINDREL::IShiftSDZImageConvertCmd>() {
  return Id(RawProcId::kShiftSDZImageConvert);
}
template <>
inline const GUID& CommandId<KEDDRIN::IRawDevelopCmd>() {
  return Id(RawProcId::kRawDevelop);
}
template <>
inline const GUID& CommandId<KEDDRIN::IShiftRawDevelopCmd>() {
  return Id(RawProcId::kShiftRawDevelop);
}
template <>
inline const GUID& CommandId<KEDDRIN::IShift3CCDRawDevelopCmd>() {
  return Id(RawProcId::kShift3CCDRawDevelop);
}
template <>
inline const GUID& CommandId<PAVVICK::IHalationRejectionCmd>() {
  return Id(RawProcId::kHalationRejection);
}
template <>
inline const GUID& CommandId<NOSTRID::INoiseReductionCmd>() {
  return Id(RawProcId::kNoiseReduction);
}

// Holds one reference and releases it when it goes.
template <class T>
class Held {
 public:
  Held() = default;
  explicit Held(T* object) : object_(object) {}
  ~Held() { Reset(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For an out-parameter: drops what is held first.
  T** Out() {
    Reset();
    return &object_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  // Hands the reference over.
  T* Detach() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }
  void Reset() {
    if (object_ != nullptr) {
      T* object = object_;
      object_ = nullptr;
      object->Release();
    }
  }

 private:
  T* object_ = nullptr;
};

// A new command of interface ICmd from service; the service's failure, or E_FAIL for S_OK
// without a command.
template <class ICmd>
HRESULT CreateCommand(IQelService* service, Held<ICmd>* command) {
  if (service == nullptr) return E_FAIL;
  void* made = nullptr;
  const HRESULT hr = service->CreateCmdInstance(CommandId<ICmd>(), &made);
  if (FAILED(hr)) return hr;
  if (made == nullptr) return E_FAIL;
  *command->Out() = static_cast<ICmd*>(made);
  return S_OK;
}

// The image's parameter object with one reference; a failure for an image without one.
inline HRESULT QueryImageParam(IQelImage* image, Held<Lumbrel::IQelZQImageParam>* param) {
  if (image == nullptr) return E_INVALIDARG;
  void* face = nullptr;
  const HRESULT hr = image->QueryAttachment(Id(RawProcId::kImageParam), &face);
  if (FAILED(hr)) return hr;
  if (face == nullptr) return E_FAIL;
  *param->Out() = static_cast<Lumbrel::IQelZQImageParam*>(face);
  return S_OK;
}

}  // namespace rawproc
