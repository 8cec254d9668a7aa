#pragma once
// The interface ids of the image-processing modules, in one table: the command interfaces that
// CreateCmdInstance accepts (with the answer of the module that owns them), and the two further
// ids used with these objects. A caller's table of ids must equal this one: take the ids from
// here by name, never spell them again.
//
// Header only; constants only, no threads.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/Types.h"

// What CreateCmdInstance of the owning module answers for an id.
enum class QelIdAnswer : uint8_t {
  kNewCommand,      // a new command with one reference
  kNotImplemented,  // known to the module, no command: E_NOTIMPL with *out null
  kOutsideModule,   // a command of the outside bleach-correction module
  kNotACommand,     // an id used with module objects that no service answers
};

// Row names of the table, in its order.
enum class QelInterface : uint8_t {
  kI3x3ImageCombineCmd,
  kIShift3CCDImageConvertCmd,
  kIShiftSDZImageConvertCmd,
  kIRawDevelopCmd,
  kIShiftRawDevelopCmd,
  kIRawDevelop2Cmd,
  kIShift3CCDRawDevelopCmd,
  kIShift3CCDRawDevelop2Cmd,
  kINoiseReductionCmd,
  kICustomNoiseReductionCmd,
  kIHalationRejectionCmd,
  kICustomHalationRejectionCmd,
  kIBleachCorrectionCmd,
  kImageParam,          // the image-parameter object attached to an image (asked of attachments)
  kISettingModuleInfo,  // the counted setting-file object inside a module
  kI8ColorAdjustmentCmd,
  kI8ColorEmphasisCmd,
  kCount
};

struct QelInterfaceIdRow {
  QelInterface row;
  const char* module;  // the module that answers the id ("" for kNotACommand rows)
  const char* name;    // the interface's name with its namespace
  GUID iid;
  QelIdAnswer answer;
};

// clang-format off
inline constexpr QelInterfaceIdRow kQelInterfaceIds[] = {
    {QelInterface::kI3x3ImageCombineCmd, "Tindrel", "TINDREL::I3x3ImageCombineCmd",
     {0x17EA6F0E, 0x420D, 0x469C, {0xB4, 0x5B, 0x8A, 0x01, 0x37, 0x48, 0x2C, 0xAD}}, QelIdAnswer::kNewCommand},
    {QelInterface::kIShift3CCDImageConvertCmd, "Tindrel", "TINDREL::IShift3CCDImageConvertCmd",
     {0x8183EEB8, 0xA2AC, 0x4EC8, {0x8D, 0x23, 0x7C, 0x97, 0x22, 0x9F, 0xBD, 0xBF}}, QelIdAnswer::kNewCommand},
    {QelInterface::kIShiftSDZImageConvertCmd, "Tindrel", "TINDREL::IShiftSDZImageConvertCmd",
     {0x0D466D28, 0xD93F, 0x4DCF, {0x83, 0x60, 0x78, 0x4D, 0x09, 0xA8, 0xA0, 0xD7}}, QelIdAnswer::kNotImplemented},
    {QelInterface::kIRawDevelopCmd, "Keddrin", "KEDDRIN::IRawDevelopCmd",
     {0x0EF018C2, 0x5D23, 0x4EBA, {0xA1, 0xDE, 0xDE, 0x04, 0x8E, 0x60, 0xBB, 0x71}}, QelIdAnswer::kNewCommand},
    {QelInterface::kIShiftRawDevelopCmd, "Keddrin", "KEDDRIN::IShiftRawDevelopCmd",
     {0x1594FD28, 0x0997, 0x472B, {0x85, 0xB2, 0xC1, 0x32, 0xCA, 0x5F, 0xFC, 0xC7}}, QelIdAnswer::kNewCommand},
    {QelInterface::kIRawDevelop2Cmd, "Keddrin", "KEDDRIN::IRawDevelop2Cmd",
     {0x060CD972, 0x66D0, 0x4FEC, {0xBA, 0xEB, 0xF0, 0x3B, 0xBB, 0xFB, 0x99, 0x29}}, QelIdAnswer::kNewCommand},
    {QelInterface::kIShift3CCDRawDevelopCmd, "Keddrin", "KEDDRIN::IShift3CCDRawDevelopCmd",
     {0x0D08D2CB, 0xB5E7, 0x4C6B, {0x93, 0xF4, 0xF8, 0xAE, 0x5D, 0x75, 0xDC, 0x01}}, QelIdAnswer::kNewCommand},
    {QelInterface::kIShift3CCDRawDevelop2Cmd, "Keddrin", "KEDDRIN::IShift3CCDRawDevelop2Cmd",
     {0xAF420FF6, 0xDEBE, 0x4F66, {0xA1, 0x4E, 0xFA, 0x3A, 0xD3, 0x53, 0xA8, 0x7B}}, QelIdAnswer::kNewCommand},
    {QelInterface::kINoiseReductionCmd, "Nostrid", "NOSTRID::INoiseReductionCmd",
     {0x6D8303CA, 0xD78D, 0x4EAF, {0x8F, 0x44, 0xBD, 0x71, 0x84, 0xA3, 0xBE, 0x71}}, QelIdAnswer::kNewCommand},
    {QelInterface::kICustomNoiseReductionCmd, "Nostrid", "NOSTRID::ICustomNoiseReductionCmd",
     {0xFDBB19AB, 0xA8CF, 0x43E8, {0xBB, 0x96, 0xA0, 0x14, 0x64, 0x23, 0xAB, 0xF1}}, QelIdAnswer::kNewCommand},
    {QelInterface::kIHalationRejectionCmd, "Pavvick", "PAVVICK::IHalationRejectionCmd",
     {0xCCF7BB59, 0xDD17, 0x4E37, {0xB4, 0x85, 0x89, 0x37, 0xFE, 0x2F, 0x7B, 0x74}}, QelIdAnswer::kNewCommand},
    {QelInterface::kICustomHalationRejectionCmd, "Pavvick", "PAVVICK::ICustomHalationRejectionCmd",
     {0xB99A52E6, 0x6D6A, 0x42B2, {0xB7, 0x62, 0xBD, 0xEE, 0xAD, 0x96, 0x25, 0xA4}}, QelIdAnswer::kNewCommand},
    {QelInterface::kIBleachCorrectionCmd, "Wessorn", "WESSORN::IBleachCorrectionCmd",
     {0x478113F6, 0xDBA3, 0x4312, {0xAE, 0xB5, 0x60, 0x48, 0x1B, 0xA0, 0xCF, 0xBE}}, QelIdAnswer::kOutsideModule},
    {QelInterface::kImageParam, "", "IQelZQImageParam",
     {0x7E0EFA98, 0x6202, 0x4013, {0x8F, 0xC0, 0xF8, 0x78, 0xC1, 0xD6, 0x19, 0x11}}, QelIdAnswer::kNotACommand},
    {QelInterface::kISettingModuleInfo, "", "ISettingModuleInfo",
     {0xCD0EB16C, 0x5F50, 0x428D, {0x87, 0xE2, 0xFA, 0x60, 0x2F, 0x99, 0xC0, 0xD0}}, QelIdAnswer::kNotACommand},
    {QelInterface::kI8ColorAdjustmentCmd, "Corvale", "CORVALE::I8ColorAdjustmentCmd",
     {0xC50CD6E9, 0xB58D, 0x4DC3, {0x99, 0x08, 0x67, 0x5F, 0x64, 0x82, 0xCE, 0xE4}}, QelIdAnswer::kNewCommand},
    {QelInterface::kI8ColorEmphasisCmd, "Corvale", "CORVALE::I8ColorEmphasisCmd",
     {0x061B2F19, 0x0F6C, 0x4C88, {0xB7, 0xEF, 0xF3, 0x61, 0xF7, 0x5F, 0x9F, 0x45}}, QelIdAnswer::kNewCommand},
};
// clang-format on
static_assert(std::size(kQelInterfaceIds) == static_cast<size_t>(QelInterface::kCount), "one row per QelInterface");

constexpr const QelInterfaceIdRow& QelIdRow(QelInterface which) { return kQelInterfaceIds[static_cast<size_t>(which)]; }
constexpr const GUID& QelIid(QelInterface which) { return QelIdRow(which).iid; }

// The row of an id, or null for an id no module knows.
inline const QelInterfaceIdRow* FindQelInterfaceId(const GUID& iid) {
  for (const QelInterfaceIdRow& row : kQelInterfaceIds) {
    if (row.iid == iid) return &row;
  }
  return nullptr;
}

// The ids by name, as callers spell them.
namespace TINDREL {
inline constexpr const GUID& IID_I3x3ImageCombineCmd = QelIid(QelInterface::kI3x3ImageCombineCmd);
inline constexpr const GUID& IID_IShift3CCDImageConvertCmd = QelIid(QelInterface::kIShift3CCDImageConvertCmd);
inline constexpr const GUID& IID_IShiftSDZImageConvertCmd = QelIid(QelInterface::kIShiftSDZImageConvertCmd);
}  // namespace TINDREL
namespace KEDDRIN {
inline constexpr const GUID& IID_IRawDevelopCmd = QelIid(QelInterface::kIRawDevelopCmd);
inline constexpr const GUID& IID_IShiftRawDevelopCmd = QelIid(QelInterface::kIShiftRawDevelopCmd);
inline constexpr const GUID& IID_IRawDevelop2Cmd = QelIid(QelInterface::kIRawDevelop2Cmd);
inline constexpr const GUID& IID_IShift3CCDRawDevelopCmd = QelIid(QelInterface::kIShift3CCDRawDevelopCmd);
inline constexpr const GUID& IID_IShift3CCDRawDevelop2Cmd = QelIid(QelInterface::kIShift3CCDRawDevelop2Cmd);
}  // namespace KEDDRIN
namespace NOSTRID {
inline constexpr const GUID& IID_INoiseReductionCmd = QelIid(QelInterface::kINoiseReductionCmd);
inline constexpr const GUID& IID_ICustomNoiseReductionCmd = QelIid(QelInterface::kICustomNoiseReductionCmd);
}  // namespace NOSTRID
namespace PAVVICK {
inline constexpr const GUID& IID_IHalationRejectionCmd = QelIid(QelInterface::kIHalationRejectionCmd);
inline constexpr const GUID& IID_ICustomHalationRejectionCmd = QelIid(QelInterface::kICustomHalationRejectionCmd);
}  // namespace PAVVICK
namespace CORVALE {
inline constexpr const GUID& IID_I8ColorAdjustmentCmd = QelIid(QelInterface::kI8ColorAdjustmentCmd);
inline constexpr const GUID& IID_I8ColorEmphasisCmd = QelIid(QelInterface::kI8ColorEmphasisCmd);
}  // namespace CORVALE
namespace WESSORN {
inline constexpr const GUID& IID_IBleachCorrectionCmd = QelIid(QelInterface::kIBleachCorrectionCmd);
}  // namespace WESSORN

// The image-parameter object's id, which commands ask of an image's attachment
// (IQelImage::QueryAttachment); the image-parameter library answers it.
inline constexpr const GUID& IID_QelModuleImageParam = QelIid(QelInterface::kImageParam);
// The counted setting-file object's id (CreateSettingModuleInfo).
inline constexpr const GUID& IID_ISettingModuleInfo = QelIid(QelInterface::kISettingModuleInfo);
