// CreateCmdInstance over a module's command table. Threads: the service's caller.
#include "modules/common/ModuleService.h"

namespace qelmodule {

HRESULT CreateCommandFrom(std::span<const QelCommandEntry> commands, REFIID iid, void** out) noexcept {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // The first entry with a matching interface ID decides the result. If it has no creator, the
  // call returns E_NOTIMPL without looking at later entries. If no entry matches, the call returns
  // E_NOINTERFACE.
  for (const QelCommandEntry& entry : commands) {
    if (*entry.iid != iid) continue;
    if (entry.create == nullptr) return E_NOTIMPL;
    // The coverage site is passed before the creator runs, even when the creator then fails.
    if (entry.site != nullptr) entry.site->Pass();
    return QelGuard([&] {
      *out = entry.create();
      if (entry.trace != nullptr) LogTraceV(entry.trace, static_cast<void*>(out));
      return S_OK;
    });
  }
  return E_NOINTERFACE;
}

}  // namespace qelmodule
