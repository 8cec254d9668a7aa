// CShift3CCDRawDevelopCmd: the development of a three-plane image, whole or by region (developer type kDeveloper3CCD),
// made by the service for KEDDRIN::IShift3CCDRawDevelopCmd. Threads: see DevelopCommand.h.
#include "DevelopCommand.h"

namespace keddrin {
namespace {

qelmodule::CoverageSite site{qelmodule::SourceFileName(__FILE__), __LINE__};
constexpr DevelopCommandTraits kTraits{"CShift3CCDRawDevelopCmd", kDeveloper3CCD, true, false, &site};

class CShift3CCDRawDevelopCmd final : public RegionDevelopCommand<KEDDRIN::IShift3CCDRawDevelopCmd, kTraits> {};

}  // namespace

void* NewShift3CCDRawDevelopCmd() {
  return qelmodule::MakeCommand<CShift3CCDRawDevelopCmd, KEDDRIN::IShift3CCDRawDevelopCmd>();
}

}  // namespace keddrin
