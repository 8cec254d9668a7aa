// The eight-colour module's adjustment command for the eight-axis steps (see EightAxis.h).
#include "EightAxis.h"

#include <dlfcn.h>

#include <string>

#include "modules/ModuleFactories.h"
#include "modules/ModuleIds.h"
#include "modules/ModuleInterfaces.h"
#include "platform/Path.h"

namespace keddrin {
namespace {

constexpr const char* kCorvaleFile = "libCorvale.so";
constexpr const char* kCorvaleFactory = "CorvaleCreateServiceInstance";

// An empty function whose address lies inside this code's own library, so ModuleFolderOf can find
// the folder that library was loaded from.
void Anchor() {}

// The eight-colour module's factory: the module beside this code's library first, then the
// loader's search path. Null when it cannot be found.
PFN_CorvaleCreateServiceInstance CorvaleFactory() {
  // The lambda runs once, on the first call, as a function-local static; later calls return its
  // stored result, so a failed load that stored null is not tried again.
  static PFN_CorvaleCreateServiceInstance factory = [] {
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    // An empty folder skips the first attempt and goes straight to the loader's search path.
    void* handle = folder.empty() ? nullptr : dlopen((folder + kCorvaleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) handle = dlopen(kCorvaleFile, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return PFN_CorvaleCreateServiceInstance{nullptr};
    // dlsym gives null when the library lacks the symbol, and AdjustEightAxis then returns E_FAIL.
    return reinterpret_cast<PFN_CorvaleCreateServiceInstance>(dlsym(handle, kCorvaleFactory));
  }();
  return factory;
}

}  // namespace

// Each failure returns at once, and the Held holders release the service, the command and any
// result they hold on every return path.
HRESULT AdjustEightAxis(IQelImage* packed, IQelImage** result) {
  if (packed == nullptr || result == nullptr) return E_INVALIDARG;
  *result = nullptr;
  const PFN_CorvaleCreateServiceInstance factory = CorvaleFactory();
  if (factory == nullptr) return E_FAIL;
  Held<CORVALE::I8ColorAdjustmentService> service;
  HRESULT hr = factory(&service.object, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  Held<CORVALE::I8ColorAdjustmentCmd> command;
  hr = service.object->CreateCmdInstance(CORVALE::IID_I8ColorAdjustmentCmd, reinterpret_cast<void**>(&command.object));
  if (FAILED(hr)) return hr;
  hr = command.object->SetParam(packed);
  if (FAILED(hr)) return hr;
  hr = command.object->Execute();
  if (FAILED(hr)) return hr;
  Held<IQelImage> adjusted;
  hr = command.object->GetResult(&adjusted.object);
  if (FAILED(hr)) return hr;
  // Any result not shaped like the input is refused, so callers can read it by the same sample
  // indices as packed.
  if (adjusted.object == nullptr || adjusted.object->GetWidth() != packed->GetWidth() ||
      adjusted.object->GetHeight() != packed->GetHeight() || adjusted.object->GetChPerPel() != 3 ||
      adjusted.object->GetBitPerCh() != 16 || adjusted.object->GetBuffer() == nullptr) {
    return E_FAIL;
  }
  *result = adjusted.object;
  // Nulling the holder keeps its destructor from releasing the reference just handed to the
  // caller.
  adjusted.object = nullptr;
  return S_OK;
}

}  // namespace keddrin
