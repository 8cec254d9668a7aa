// CRawDevelopService (see RawDevelopService.h): the command table of the five development
// commands; only the three-plane command writes a trace line when made.
#include "RawDevelopService.h"

#include "DevelopCommand.h"

namespace keddrin {
namespace {

using qelmodule::CoverageSite;
using qelmodule::QelCommandEntry;
using qelmodule::SourceFileName;

// Each entry of the table below has a coverage site of its own, so each command kind is counted at
// a separate line of this file.
CoverageSite rawSite{SourceFileName(__FILE__), __LINE__};
CoverageSite shiftSite{SourceFileName(__FILE__), __LINE__};
CoverageSite raw2Site{SourceFileName(__FILE__), __LINE__};
CoverageSite threePlaneSite{SourceFileName(__FILE__), __LINE__};
CoverageSite threePlane2Site{SourceFileName(__FILE__), __LINE__};

// Each entry pairs an interface id with the maker defined in that command's own file. The third
// field is a trace format, set only for IShift3CCDRawDevelopCmd and null for the other four.
constexpr QelCommandEntry kDevelopCommands[] = {
    {&KEDDRIN::IID_IRawDevelopCmd, &NewRawDevelopCmd, nullptr, &rawSite},
    {&KEDDRIN::IID_IShiftRawDevelopCmd, &NewShiftRawDevelopCmd, nullptr, &shiftSite},
    {&KEDDRIN::IID_IRawDevelop2Cmd, &NewRawDevelop2Cmd, nullptr, &raw2Site},
    {&KEDDRIN::IID_IShift3CCDRawDevelopCmd, &NewShift3CCDRawDevelopCmd,
     "CRawDevelopService::CreateCmdInstance(REFIID = IID_IShift3CCDRawDevelopCmd . ppv =%p)\n", &threePlaneSite},
    {&KEDDRIN::IID_IShift3CCDRawDevelop2Cmd, &NewShift3CCDRawDevelop2Cmd, nullptr, &threePlane2Site},
};

}  // namespace

// The table is a namespace-scope constant, so the returned span stays valid for the whole run.
std::span<const QelCommandEntry> CRawDevelopService::Commands() const { return kDevelopCommands; }

}  // namespace keddrin
