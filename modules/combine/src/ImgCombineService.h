#pragma once
// CImgCombineService: the image-combination service. It makes the 3x3 combination and the
// shift-3CCD conversion commands; the SDZ conversion id is known and not implemented (E_NOTIMPL).
// A setting-file path binds the counted setting object (the client name is optional; a different
// stored one fails the factory with E_FAIL); the last Release writes the file back.
//
// Threads: the caller's; AddRef and Release from any thread.
#include <span>

#include "modules/ModuleInterfaces.h"
#include "modules/common/ModuleService.h"

namespace tindrel {

class CImgCombineService final : public qelmodule::QelService<TINDREL::IImgCombineService> {
 protected:
  std::span<const qelmodule::QelCommandEntry> Commands() const override;
};

}  // namespace tindrel
