// CRawDevelop2Cmd: the Bayer development with the module's own white balance (developer type
// kDeveloperWhiteBalanceBayer), made by the service for KEDDRIN::IRawDevelop2Cmd. Threads: see DevelopCommand.h.
#include "DevelopCommand.h"

namespace keddrin {
namespace {

qelmodule::CoverageSite site{qelmodule::SourceFileName(__FILE__), __LINE__};
constexpr DevelopCommandTraits kTraits{"CRawDevelop2Cmd", kDeveloperWhiteBalanceBayer, false, false, &site};

class CRawDevelop2Cmd final : public DevelopCommand<KEDDRIN::IRawDevelop2Cmd, kTraits> {};

}  // namespace

void* NewRawDevelop2Cmd() { return qelmodule::MakeCommand<CRawDevelop2Cmd, KEDDRIN::IRawDevelop2Cmd>(); }

}  // namespace keddrin
