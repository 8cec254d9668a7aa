#pragma once
// CNoiseReductionService: the noise-reduction service. It makes the regular command (parameters
// from the input's parameter object) and, when its setting file lists parameter files, the custom
// command (parameters from one of those files, by pattern id).
//
// Binding: without a setting-file path there is no setting object and no parameter file. With
// one, the file is loaded when it exists, every listed parameter file is loaded (the first that
// fails fails the factory, and the setting file is still written back), and the client name
// must be given and match a stored one. The last Release writes section "Header" back.
//
// Threads: the caller's; AddRef and Release from any thread. The parameter sets are lent to the
// custom commands, so the service must outlive them.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "NoiseReductionParam.h"
#include "NrSettingModuleInfo.h"
#include "modules/ModuleInterfaces.h"
#include "modules/common/ModuleService.h"

namespace nostrid {

// What QueryWorkBuffInfo answers.
inline constexpr uint64_t kWorkBufferSize = 104857600;  // 100 MiB
inline constexpr uint64_t kWorkBufferCount = 1;

class CNoiseReductionService final : public qelmodule::QelService<NOSTRID::INoiseReductionService> {
 public:
  HRESULT CreateCmdInstance(REFIID iid, void** out) override;
  HRESULT QueryWorkBuffInfo(uint64_t* size, uint64_t* count) override;
  HRESULT BindSettingFile(qelmodule::QelSettingForm form) override;

 protected:
  ~CNoiseReductionService() override;
  std::span<const qelmodule::QelCommandEntry> Commands() const override { return {}; }

 private:
  std::unique_ptr<CNrSettingModuleInfo> setting_;
  std::vector<std::unique_ptr<CNoiseReductionParam>> sets_;
};

}  // namespace nostrid
