// The setting object with the parameter-file list. Threads: see NrSettingModuleInfo.h.
#include "NrSettingModuleInfo.h"

#include "drallow/Drallow.h"
#include "platform/Ini.h"

namespace nostrid {

namespace {

// Reads key from the parameter-file section with an empty default and builds the string from the
// length the call returns.
std::string ReadValue(const char* path, const char* key) {
  char value[qelmodule::kSettingValueBuffer] = {};
  const uint32_t length =
      zq::platform::GetPrivateProfileString(kParameterFileSection, key, "", value, sizeof(value), path);
  return std::string(value, length);
}

}  // namespace

HRESULT CNrSettingModuleInfo::Load(const char* path) {
  if (path == nullptr) return E_INVALIDARG;
  if (!qelmodule::SettingFileExists(path)) {
    OutputDebugLog("CreateNoiseReductionServiceInstance() SettingFilePath is invalid\n");
    return E_INVALIDARG;
  }
  // The header loads first; names_ is cleared only once that has succeeded.
  const HRESULT header = CSettingModuleInfo::Load(path);
  if (FAILED(header)) return header;
  names_.clear();
  // An absent or empty TotalCount is not an error: names_ stays empty and GetParameterFileCount
  // later gives E_FAIL.
  if (ReadValue(path, kParameterFileCountKey).empty()) return S_OK;
  const uint32_t count = zq::platform::GetPrivateProfileInt(kParameterFileSection, kParameterFileCountKey, 0, path);
  // Names are taken one by one, so a count far above the keys the file holds ends at the first
  // missing key instead of reserving room for it.
  for (uint32_t i = 1; i <= count && count != 0; ++i) {
    // Keys are numbered from 1 while names_ is indexed from 0, so index 0 holds FileName1.
    const std::string key = kParameterFileKeyPrefix + std::to_string(i);
    const std::string value = ReadValue(path, key.c_str());
    // The first missing name drops every name already read.
    if (value.empty()) {
      names_.clear();
      OutputDebugLog("CreateNoiseReductionServiceInstance() ParameterFileTotalCount is invalid\n");
      return E_INVALIDARG;
    }
    names_.push_back(value);
  }
  return S_OK;
}

HRESULT CNrSettingModuleInfo::GetParameterFileCount(uint32_t* out) const {
  if (out == nullptr) return E_INVALIDARG;
  if (names_.empty()) return E_FAIL;
  *out = static_cast<uint32_t>(names_.size());
  return S_OK;
}

HRESULT CNrSettingModuleInfo::SetParameterFileName(const char* name, int index) {
  if (name == nullptr || index < 0 || static_cast<size_t>(index) >= names_.size()) return E_INVALIDARG;
  names_[static_cast<size_t>(index)] = name;
  return S_OK;
}

// *out points into names_ and stays valid only until that entry is replaced or the list is
// cleared.
HRESULT CNrSettingModuleInfo::GetParameterFileName(const char** out, int index) const {
  if (out == nullptr) return E_INVALIDARG;
  if (index < 0 || static_cast<size_t>(index) >= names_.size()) return E_FAIL;
  *out = names_[static_cast<size_t>(index)].c_str();
  return S_OK;
}

}  // namespace nostrid
