#pragma once
// The module setting file: an ini file whose section "Header" records which module wrote it
// ("MyName") and for which client ("ClientName"). A factory given a setting-file path binds a
// setting object to it; the service writes it back when it is destroyed.
//
// Two forms:
// - CSettingModuleInfo, eight slots, owned directly by its service, with CheckClientName;
// - ISettingModuleInfo, reference counted (made by CreateSettingModuleInfo); its query always
//   answers E_NOINTERFACE, and its service compares the client names itself.
// Strings are UTF-8. Values are read into 2048-character buffers (longer stored values come back
// truncated), so a name is at most kSettingValueMax characters and a name that could not be read
// back (longer, or with a line break) is refused with E_INVALIDARG.
//
// Threads: one setting object belongs to one service and is used by its caller's thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "modules/ModuleIds.h"
#include "platform/Types.h"

namespace qelmodule {

// Load of a missing file in the counted form.
inline constexpr HRESULT kSettingFileNotFound = static_cast<HRESULT>(0x80041002u);
inline constexpr size_t kSettingValueBuffer = 2048;
inline constexpr size_t kSettingValueMax = kSettingValueBuffer - 1;

inline constexpr const char* kSettingSection = "Header";
inline constexpr const char* kSettingKeyMyName = "MyName";
inline constexpr const char* kSettingKeyClientName = "ClientName";

// True when path names an existing regular file.
bool SettingFileExists(const char* path);

// MyName and ClientName with the rules both forms share.
class SettingHeader {
 public:
  // MyName starts as the module's own name (absent when its file cannot be found).
  SettingHeader();

  HRESULT SetMyName(const char* name) { return Store(myName_, name); }
  HRESULT SetClientName(const char* name) { return Store(clientName_, name); }
  HRESULT GetMyName(const char** out) const { return Get(myName_, out); }
  HRESULT GetClientName(const char** out) const { return Get(clientName_, out); }
  bool HasClientName() const { return clientName_.has_value(); }
  // S_OK without a stored name or when equal (exact, whole strings); E_INVALIDARG otherwise.
  HRESULT CheckClientName(const char* name) const;
  // Writes MyName, then ClientName (an absent value deletes its key). Write errors are ignored.
  HRESULT Save(const char* path) const;
  // Reads a value of section Header ("" when missing, unreadable or empty).
  static std::string Read(const char* path, const char* key);

 private:
  static HRESULT Store(std::optional<std::string>& slot, const char* name);
  static HRESULT Get(const std::optional<std::string>& slot, const char** out);

  std::optional<std::string> myName_;
  std::optional<std::string> clientName_;
};

// The eight-slot form.
class CSettingModuleInfo {
 public:
  CSettingModuleInfo() = default;
  virtual ~CSettingModuleInfo() = default;
  CSettingModuleInfo(const CSettingModuleInfo&) = delete;
  CSettingModuleInfo& operator=(const CSettingModuleInfo&) = delete;

  // A null path or one that names no existing file gives E_INVALIDARG. Non-empty stored values
  // replace MyName and ClientName (through the setters); empty or missing ones leave them.
  virtual HRESULT Load(const char* path);
  // E_INVALIDARG for a null path; else writes both keys and returns S_OK.
  virtual HRESULT Save(const char* path);
  virtual HRESULT SetMyName(const char* name) { return header_.SetMyName(name); }
  // E_INVALIDARG for a null out, E_FAIL for an absent value; *out stays valid until the value
  // is replaced or the object destroyed.
  virtual HRESULT GetMyName(const char** out) { return header_.GetMyName(out); }
  virtual HRESULT SetClientName(const char* name) { return header_.SetClientName(name); }
  virtual HRESULT GetClientName(const char** out) { return header_.GetClientName(out); }
  virtual HRESULT CheckClientName(const char* name) { return header_.CheckClientName(name); }

 private:
  SettingHeader header_;
};

// The counted form's interface (inside a module only).
class ISettingModuleInfo {
 public:
  // Always *out null and E_NOINTERFACE (E_INVALIDARG for a null out).
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // As CSettingModuleInfo::Load, but a missing file gives kSettingFileNotFound.
  virtual HRESULT Load(const char* path) = 0;
  virtual HRESULT Save(const char* path) = 0;
  virtual HRESULT SetMyName(const char* name) = 0;
  virtual HRESULT GetMyName(const char** out) = 0;
  virtual HRESULT SetClientName(const char* name) = 0;
  virtual HRESULT GetClientName(const char** out) = 0;

 protected:
  virtual ~ISettingModuleInfo() = default;
};

// A new counted setting object with one reference. E_INVALIDARG for a null out; an id other than
// IID_ISettingModuleInfo gives *out null and E_NOINTERFACE; E_OUTOFMEMORY / E_UNEXPECTED with
// *out null.
HRESULT CreateSettingModuleInfo(REFIID iid, ISettingModuleInfo** out);

// Binding of the eight-slot form (a factory's step): without a path S_OK and no object. Else a
// new object loads the file when it exists; no client name gives E_INVALIDARG, a stored client
// name other than clientName E_INVALIDARG; on success the object holds clientName and goes to
// *out. A failure leaves *out empty.
HRESULT BindEightSlotSetting(const char* path, const char* clientName, std::unique_ptr<CSettingModuleInfo>* out);
// Binding of the counted form: releases *held first; without a path S_OK. Else a new object
// loads the file when it exists; a client name that differs from a stored one gives E_FAIL.
// The caller's client name (when given) is stored; *held keeps one reference.
HRESULT BindCountedSetting(const char* path, const char* clientName, ISettingModuleInfo** held);

}  // namespace qelmodule
