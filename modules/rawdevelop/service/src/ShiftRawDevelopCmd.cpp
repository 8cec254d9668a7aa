// CShiftRawDevelopCmd: the development of a combined pixel-shift Bayer image, whole or by region (developer type
// kDeveloperShiftBayer), made by the service for KEDDRIN::IShiftRawDevelopCmd. Threads: see DevelopCommand.h.
#include "DevelopCommand.h"

namespace keddrin {
namespace {

qelmodule::CoverageSite site{qelmodule::SourceFileName(__FILE__), __LINE__};
constexpr DevelopCommandTraits kTraits{"CShiftRawDevelopCmd", kDeveloperShiftBayer, false, true, &site};

class CShiftRawDevelopCmd final : public RegionDevelopCommand<KEDDRIN::IShiftRawDevelopCmd, kTraits> {};

}  // namespace

void* NewShiftRawDevelopCmd() { return qelmodule::MakeCommand<CShiftRawDevelopCmd, KEDDRIN::IShiftRawDevelopCmd>(); }

}  // namespace keddrin
