// CRawDevelopCmd: the Bayer development of a raw image (developer type kDeveloperBayer), made by the service for
// KEDDRIN::IRawDevelopCmd. Threads: see DevelopCommand.h.
#include "DevelopCommand.h"

namespace keddrin {
namespace {

qelmodule::CoverageSite site{qelmodule::SourceFileName(__FILE__), __LINE__};
constexpr DevelopCommandTraits kTraits{"CRawDevelopCmd", kDeveloperBayer, false, false, &site};

class CRawDevelopCmd final : public DevelopCommand<KEDDRIN::IRawDevelopCmd, kTraits> {};

}  // namespace

void* NewRawDevelopCmd() { return qelmodule::MakeCommand<CRawDevelopCmd, KEDDRIN::IRawDevelopCmd>(); }

}  // namespace keddrin
