#pragma once
// CRawDevelopService: the raw-development module's service. It keeps the factory's strings and
// its eight-slot setting file (written back at the last Release) and makes the five commands.
// Threads: the caller's thread (AddRef and Release from any).
#include <span>

#include "modules/QelModules.h"
#include "modules/common/ModuleService.h"

namespace keddrin {

class CRawDevelopService final : public qelmodule::QelService<KEDDRIN::IRawDevelopService> {
 protected:
  std::span<const qelmodule::QelCommandEntry> Commands() const override;
};

}  // namespace keddrin
