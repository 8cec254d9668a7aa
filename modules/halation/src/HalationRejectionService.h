#pragma once
// CHalationRejectionService: the halation-rejection service. It keeps no setting file and makes
// the regular and the custom command; QueryWorkBuffInfo answers the work memory a run wants.
//
// Threads: the caller's; AddRef and Release from any thread.
#include <span>

#include "modules/ModuleInterfaces.h"
#include "modules/common/ModuleService.h"

namespace pavvick {

// The work memory the service asks its callers to reserve: one buffer of 100 MiB.
inline constexpr uint64_t kWorkBufferSize = 104857600;
inline constexpr uint64_t kWorkBufferCount = 1;

class CHalationRejectionService final : public qelmodule::QelService<PAVVICK::IHalationRejectionService> {
 public:
  // Both pointers are needed: E_INVALIDARG (nothing written) when either is null.
  HRESULT QueryWorkBuffInfo(uint64_t* size, uint64_t* count) override;

 protected:
  std::span<const qelmodule::QelCommandEntry> Commands() const override;
};

}  // namespace pavvick
