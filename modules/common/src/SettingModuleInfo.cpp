// The module setting file in both forms, over the platform's private-profile functions.
// Threads: one object is used by one thread at a time.
#include "modules/common/SettingModuleInfo.h"

#include <atomic>
#include <filesystem>
#include <new>

#include "modules/common/ModuleLog.h"
#include "modules/common/QelObjects.h"
#include "platform/Ini.h"
#include "platform/Path.h"

namespace qelmodule {

// Only a regular file counts. A null or empty path, a directory, or a filesystem error gives
// false; the error is reported through the error code, not thrown.
bool SettingFileExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::error_code error;
  return std::filesystem::is_regular_file(zq::platform::ToNativePath(path), error);
}

SettingHeader::SettingHeader() {
  // The module's file name, without directory, extension or a leading lib, becomes the default
  // MyName. If the module path cannot be found, the slot stays unset.
  const std::string name = ModuleMyName();
  if (!name.empty()) myName_ = name;
}

HRESULT SettingHeader::Store(std::optional<std::string>& slot, const char* name) {
  if (name == nullptr) return E_INVALIDARG;
  const std::string_view text(name);
  // A value the file cannot give back as it was given is refused rather than stored.
  if (text.size() > kSettingValueMax || text.find_first_of("\r\n") != std::string_view::npos) {
    // A refused name leaves the slot as it was.
    return E_INVALIDARG;
  }
  slot = std::string(text);
  return S_OK;
}

HRESULT SettingHeader::Get(const std::optional<std::string>& slot, const char** out) {
  if (out == nullptr) return E_INVALIDARG;
  // An unset slot gives E_FAIL and leaves *out untouched. The returned pointer is only good until
  // the slot is stored again.
  if (!slot) return E_FAIL;
  *out = slot->c_str();
  return S_OK;
}

HRESULT SettingHeader::CheckClientName(const char* name) const {
  // While no client name is stored, any caller passes. Once one is stored, only an exact match
  // passes, and a null name is refused.
  if (!clientName_) return S_OK;
  if (name == nullptr) return E_INVALIDARG;
  return *clientName_ == name ? S_OK : E_INVALIDARG;
}

HRESULT SettingHeader::Save(const char* path) const {
  if (path == nullptr) return E_INVALIDARG;
  // An unset slot is passed as a null value. Save returns S_OK whatever the two writes do.
  zq::platform::WritePrivateProfileString(kSettingSection, kSettingKeyMyName, myName_ ? myName_->c_str() : nullptr,
                                          path);
  zq::platform::WritePrivateProfileString(kSettingSection, kSettingKeyClientName,
                                          clientName_ ? clientName_->c_str() : nullptr, path);
  return S_OK;
}

std::string SettingHeader::Read(const char* path, const char* key) {
  // The buffer is zeroed and the default is empty, so a missing key or file reads as an empty
  // string. The returned length bounds the copy.
  char value[kSettingValueBuffer] = {};
  const uint32_t length = zq::platform::GetPrivateProfileString(kSettingSection, key, "", value, sizeof(value), path);
  return std::string(value, length);
}

namespace {

// Load shared by both forms; the setters are the form's own.
template <class Object>
HRESULT LoadInto(Object& object, const char* path, HRESULT missingFile) {
  if (path == nullptr) return E_INVALIDARG;
  // The form decides what a missing file means: the counted form returns kSettingFileNotFound, the
  // plain form E_INVALIDARG.
  if (!SettingFileExists(path)) return missingFile;
  const std::string myName = SettingHeader::Read(path, kSettingKeyMyName);
  // Empty values are not stored. A key absent from the file therefore keeps the value already
  // held; for MyName that is the module's own name.
  if (!myName.empty()) object.SetMyName(myName.c_str());
  const std::string clientName = SettingHeader::Read(path, kSettingKeyClientName);
  if (!clientName.empty()) object.SetClientName(clientName.c_str());
  return S_OK;
}

// This is the form handed out by CreateSettingModuleInfo. It starts with one reference owned by
// the creator, answers no interface through QueryInterface, and deletes itself when Release brings
// the count to zero.
class CountedSettingModuleInfo final : public ISettingModuleInfo {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }
  uint32_t Release() override {
    // fetch_sub returns the old count, so now is the count after this release. AddRef likewise
    // adds one to fetch_add's result.
    const int32_t now = count_.fetch_sub(1) - 1;
    if (now == 0) delete this;
    return static_cast<uint32_t>(now);
  }
  HRESULT Load(const char* path) override { return LoadInto(*this, path, kSettingFileNotFound); }
  HRESULT Save(const char* path) override { return header_.Save(path); }
  HRESULT SetMyName(const char* name) override { return header_.SetMyName(name); }
  HRESULT GetMyName(const char** out) override { return header_.GetMyName(out); }
  HRESULT SetClientName(const char* name) override { return header_.SetClientName(name); }
  HRESULT GetClientName(const char** out) override { return header_.GetClientName(out); }

 private:
  // The destructor is private so that only Release can destroy the object.
  ~CountedSettingModuleInfo() override = default;

  SettingHeader header_;
  std::atomic<int32_t> count_{1};
};

}  // namespace

HRESULT CSettingModuleInfo::Load(const char* path) { return LoadInto(*this, path, E_INVALIDARG); }

HRESULT CSettingModuleInfo::Save(const char* path) { return header_.Save(path); }

HRESULT CreateSettingModuleInfo(REFIID iid, ISettingModuleInfo** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (iid != IID_ISettingModuleInfo) return E_NOINTERFACE;
  return QelGuard([&] {
    *out = new CountedSettingModuleInfo();
    return S_OK;
  });
}

// With no path this returns S_OK and an empty pointer. Otherwise the file is loaded if present,
// and a client name is then required. It must match any stored name and then replaces it.
HRESULT BindEightSlotSetting(const char* path, const char* clientName, std::unique_ptr<CSettingModuleInfo>* out) {
  if (out == nullptr) return E_INVALIDARG;
  out->reset();
  if (path == nullptr) return S_OK;
  return QelGuard([&] {
    auto setting = std::make_unique<CSettingModuleInfo>();
    // Load runs only when the file exists, so its E_INVALIDARG for a missing file is never
    // returned here.
    if (SettingFileExists(path)) ThrowIfFailed(setting->Load(path));
    // Returning from the lambda drops the new setting, and *out stays empty.
    if (clientName == nullptr) return E_INVALIDARG;
    ThrowIfFailed(setting->CheckClientName(clientName));
    ThrowIfFailed(setting->SetClientName(clientName));
    *out = std::move(setting);
    return S_OK;
  });
}

HRESULT BindCountedSetting(const char* path, const char* clientName, ISettingModuleInfo** held) {
  if (held == nullptr) return E_INVALIDARG;
  // The setting held before is given up before anything else, so a later failure does not leave
  // the old one behind.
  ReleaseAndNull(*held);
  if (path == nullptr) return S_OK;
  ISettingModuleInfo* setting = nullptr;
  const HRESULT created = CreateSettingModuleInfo(IID_ISettingModuleInfo, &setting);
  if (FAILED(created)) return created;
  const HRESULT hr = QelGuard([&] {
    // Unlike the plain form, a null client name is allowed and keeps the stored one. A stored name
    // that differs from the given one gives E_FAIL.
    if (SettingFileExists(path)) {
      ThrowIfFailed(setting->Load(path));
      const char* stored = nullptr;
      if (clientName != nullptr && SUCCEEDED(setting->GetClientName(&stored)) &&
          std::string_view(stored) != clientName) {
        return E_FAIL;
      }
    }
    if (clientName != nullptr) ThrowIfFailed(setting->SetClientName(clientName));
    return S_OK;
  });
  // On any failure the creation reference is dropped. On success it passes to *held.
  if (FAILED(hr)) {
    setting->Release();
    return hr;
  }
  *held = setting;
  return S_OK;
}

}  // namespace qelmodule
