// The image-combination service and its command table. Threads: see ImgCombineService.h.
#include "ImgCombineService.h"

#include "3x3ImageCombineCmd.h"
#include "Shift3CCDImageConvertCmd.h"

namespace tindrel {

namespace {

using qelmodule::CoverageSite;
using qelmodule::MakeCommand;
using qelmodule::QelCommandEntry;
using qelmodule::SourceFileName;

// One coverage site per implemented command, each holding this file's name and its own line; the
// table entries point at them, while the SDZ entry has none.
CoverageSite combineCommandSite{SourceFileName(__FILE__), __LINE__};
CoverageSite convertCommandSite{SourceFileName(__FILE__), __LINE__};

// In the order CreateCmdInstance compares them.
constexpr QelCommandEntry kCombineCommands[] = {
    {&TINDREL::IID_I3x3ImageCombineCmd, &MakeCommand<C3x3ImageCombineCmd, TINDREL::I3x3ImageCombineCmd>, nullptr,
     &combineCommandSite},
    {&TINDREL::IID_IShift3CCDImageConvertCmd,
     &MakeCommand<CShift3CCDImageConvertCmd, TINDREL::IShift3CCDImageConvertCmd>, nullptr, &convertCommandSite},
    {&TINDREL::IID_IShiftSDZImageConvertCmd, nullptr, nullptr, nullptr},
};

}  // namespace

// The span covers all three table entries, in table order, including the SDZ id whose null factory
// the header says yields E_NOTIMPL.
std::span<const QelCommandEntry> CImgCombineService::Commands() const { return kCombineCommands; }

}  // namespace tindrel
