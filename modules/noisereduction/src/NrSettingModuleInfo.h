#pragma once
// The noise-reduction module's setting object: the eight-slot form (MyName, ClientName in section
// "Header") extended by the list of parameter files that section "NoiseReductionCmdParameterFile"
// names (TotalCount, FileName1 ... FileName<TotalCount>). The module reads that section and
// never writes it: Save writes only section "Header".
//
// Threads: the service's caller's.
#include <cstdint>
#include <string>
#include <vector>

#include "modules/common/SettingModuleInfo.h"

namespace nostrid {

inline constexpr const char* kParameterFileSection = "NoiseReductionCmdParameterFile";
inline constexpr const char* kParameterFileCountKey = "TotalCount";
inline constexpr const char* kParameterFileKeyPrefix = "FileName";

class CNrSettingModuleInfo final : public qelmodule::CSettingModuleInfo {
 public:
  // E_INVALIDARG for a null path; a missing file writes its message and gives E_INVALIDARG; a
  // TotalCount above the run of non-empty FileName keys writes its message, forgets everything
  // loaded and gives E_INVALIDARG.
  HRESULT Load(const char* path) override;
  // E_INVALIDARG for a null out, E_FAIL for a count of 0.
  HRESULT GetParameterFileCount(uint32_t* out) const;
  // E_INVALIDARG for a null name or an index beyond the count.
  HRESULT SetParameterFileName(const char* name, int index);
  // E_INVALIDARG for a null out, E_FAIL when there is no name at index; *out is borrowed.
  HRESULT GetParameterFileName(const char** out, int index) const;

 private:
  std::vector<std::string> names_;  // as many as the count
};

}  // namespace nostrid
