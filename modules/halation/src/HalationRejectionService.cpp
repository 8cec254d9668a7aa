// The halation-rejection service and its command table. Threads: see HalationRejectionService.h.
#include "HalationRejectionService.h"

#include "CustomHalationRejectionCmd.h"
#include "HalationRejectionCmd.h"
#include "drallow/Drallow.h"

namespace pavvick {

namespace {

using qelmodule::CoverageSite;
using qelmodule::MakeCommand;
using qelmodule::QelCommandEntry;
using qelmodule::SourceFileName;

// Each coverage site records this source file and its own line.
CoverageSite regularCommandSite{SourceFileName(__FILE__), __LINE__};
CoverageSite customCommandSite{SourceFileName(__FILE__), __LINE__};

// Each entry pairs an interface ID with the factory for its command, a trace format that receives
// the ppv pointer, and a coverage site.
constexpr QelCommandEntry kHalationCommands[] = {
    {&PAVVICK::IID_IHalationRejectionCmd, &MakeCommand<CHalationRejectionCmd, PAVVICK::IHalationRejectionCmd>,
     "CHalationRejectionService::CreateCmdInstance(REFIID = IID_IHalationRejectionCmd . ppv =%p)\n",
     &regularCommandSite},
    {&PAVVICK::IID_ICustomHalationRejectionCmd,
     &MakeCommand<CCustomHalationRejectionCmd, PAVVICK::ICustomHalationRejectionCmd>,
     "CHalationRejectionService::CreateCmdInstance(REFIID = IID_ICustomHalationRejectionCmd . ppv =%p)\n",
     &customCommandSite},
};

}  // namespace

HRESULT CHalationRejectionService::QueryWorkBuffInfo(uint64_t* size, uint64_t* count) {
  if (size == nullptr || count == nullptr) {
    OutputDebugLog("CNoiseReductionService::QueryWorkBuffInfo()  InputParam is NULL");
    return E_INVALIDARG;
  }
  *size = kWorkBufferSize;
  *count = kWorkBufferCount;
  return S_OK;
}

// The span views the static two-entry table, so it stays valid for the life of the program.
std::span<const QelCommandEntry> CHalationRejectionService::Commands() const { return kHalationCommands; }

}  // namespace pavvick
