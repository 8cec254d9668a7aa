// CShift3CCDRawDevelop2Cmd: the three-plane development with black offsets and white balance, whole or by region
// (developer type kDeveloperWhiteBalance3CCD), made by the service for KEDDRIN::IShift3CCDRawDevelop2Cmd. Threads: see
// DevelopCommand.h.
#include "DevelopCommand.h"

namespace keddrin {
namespace {

qelmodule::CoverageSite site{qelmodule::SourceFileName(__FILE__), __LINE__};
constexpr DevelopCommandTraits kTraits{"CShift3CCDRawDevelop2Cmd", kDeveloperWhiteBalance3CCD, true, false, &site};

class CShift3CCDRawDevelop2Cmd final : public RegionDevelopCommand<KEDDRIN::IShift3CCDRawDevelop2Cmd, kTraits> {};

}  // namespace

void* NewShift3CCDRawDevelop2Cmd() {
  return qelmodule::MakeCommand<CShift3CCDRawDevelop2Cmd, KEDDRIN::IShift3CCDRawDevelop2Cmd>();
}

}  // namespace keddrin
