// The driver library exports exactly the 262 CAM_ functions, under their plain C names.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// clang-format off
const std::vector<std::string> kCamExports = {
    "CAM_AE_AvePixelsEx", "CAM_AE_GetAdjustmentEx", "CAM_AE_GetAeValueEx",
    "CAM_AE_GetAutoAETargetValueMode", "CAM_AE_GetExposedStatusEx", "CAM_AE_GetHistCoef",
    "CAM_AE_GetHistRegionEx", "CAM_AE_GetLockEx", "CAM_AE_GetModeEx", "CAM_AE_GetRegionEx",
    "CAM_AE_GetTargetValueEx", "CAM_AE_RegisterEvaluateFunctionEx", "CAM_AE_SetAdjustmentEx",
    "CAM_AE_SetAutoAETargetValueMode", "CAM_AE_SetHistCoef", "CAM_AE_SetHistRegionEx",
    "CAM_AE_SetLockEx", "CAM_AE_SetModeEx", "CAM_AE_SetRegionEx", "CAM_AE_SetSFL2Param",
    "CAM_AE_SetTargetValueEx", "CAM_AE_StopOneTimeEx", "CAM_BB_AvePixelsEx",
    "CAM_BB_CalibrateBalanceEx", "CAM_BB_GetModeEx", "CAM_BB_GetRGBOffsetEx",
    "CAM_BB_GetRegionEx", "CAM_BB_SetModeEx", "CAM_BB_SetRGBOffsetEx", "CAM_BB_SetRegionEx",
    "CAM_CreateCameraEx", "CAM_CreateCameraEx2", "CAM_DeleteCameraEx",
    "CAM_EST_ApplyShadingCorrectionData", "CAM_EST_CreateBlackShadingCorrectionData",
    "CAM_EST_CreateWhiteShadingCorrectionData", "CAM_EST_Get3x4MatrixEx",
    "CAM_EST_GetCameraDebugRegEx", "CAM_EST_GetCameraEx", "CAM_EST_GetCameraEx2",
    "CAM_EST_GetCameraRegisterEx", "CAM_EST_GetChromaKeyMatrixEx", "CAM_EST_GetDetailErrorEx",
    "CAM_EST_GetEepromDataAllEx", "CAM_EST_GetEepromDataEx", "CAM_EST_GetFWCPUMemoryDataEx",
    "CAM_EST_GetFWMemoryDataEx", "CAM_EST_GetFlsData", "CAM_EST_GetInternalParameterEx",
    "CAM_EST_GetMemoryDataEx", "CAM_EST_GetShadingImageSize", "CAM_EST_GetSharpnessEffectEx",
    "CAM_EST_GetWDRState", "CAM_EST_Set3x4MatrixEx", "CAM_EST_SetAFEData", "CAM_EST_SetAFEData2",
    "CAM_EST_SetBehaviorModeEx", "CAM_EST_SetCameraDebugRegEx", "CAM_EST_SetCameraEx",
    "CAM_EST_SetCameraEx2", "CAM_EST_SetCameraRegisterEx", "CAM_EST_SetChromaKeyMatrixEx",
    "CAM_EST_SetEepromDataAllEx", "CAM_EST_SetEepromDataEx", "CAM_EST_SetInstructCamera",
    "CAM_EST_SetMemoryDataEx", "CAM_EST_SetSharpnessEffectEx", "CAM_EST_UpdateEx",
    "CAM_EXP_GetAeShutterSpeedEx", "CAM_EXP_GetCCDSensitivityModeEx",
    "CAM_EXP_GetExposureRotation", "CAM_EXP_GetGainedExposureModeEx", "CAM_EXP_GetIsoEx",
    "CAM_EXP_GetIsoGainEx", "CAM_EXP_GetManualShutterSpeedEx", "CAM_EXP_GetModeEx",
    "CAM_EXP_GetOneTimeAEConditionsEx", "CAM_EXP_GetRealExposureLimitEx",
    "CAM_EXP_SetAeShutterSpeedEx", "CAM_EXP_SetCCDSensitivityModeEx",
    "CAM_EXP_SetExposureRotation", "CAM_EXP_SetGainedExposureModeEx", "CAM_EXP_SetIsoEx",
    "CAM_EXP_SetIsoGainEx", "CAM_EXP_SetManualShutterSpeedEx", "CAM_EXP_SetModeEx",
    "CAM_EXP_SetOneTimeAEConditionsEx", "CAM_EXP_SetRealExposureLimitEx", "CAM_Enum1394CameraEx",
    "CAM_EnumCameraEx", "CAM_FCS_AvePixelsEx", "CAM_FCS_GetIndicatorValueEx",
    "CAM_FCS_GetRealIndicatorValue32Ex", "CAM_FCS_GetRealIndicatorValueEx", "CAM_FCS_GetRegionEx",
    "CAM_FCS_ResetEx", "CAM_FCS_SetRegionEx", "CAM_FCS_StartEx", "CAM_FCS_StopEx",
    "CAM_GetCCDTargetTemperatureEx", "CAM_GetCCDTemperatureEx",
    "CAM_GetExternalTriggerConditionEx", "CAM_GetExternalTriggerStateEx",
    "CAM_GetImageInformation", "CAM_GetImageInformation2", "CAM_GetImagerPixelSizeEx",
    "CAM_GetLastErrorEx", "CAM_GetLightPathShutterCounterEx", "CAM_GetLightPathShutterStateEx",
    "CAM_GetOutSideTemperatureEx", "CAM_GetPowerStateEx", "CAM_GetRandomTriggerCondition",
    "CAM_GetRegisteredCallbackEx", "CAM_GetSerialNumberEx", "CAM_GetTemperatureEx",
    "CAM_GetTimeoutEx", "CAM_GetVersionEx", "CAM_GetVirtualNameEx", "CAM_IP_GetAntiHalationMode",
    "CAM_IP_GetBleachCorrectionMode", "CAM_IP_GetColorEx", "CAM_IP_GetColorSpace",
    "CAM_IP_GetContrastModeEx", "CAM_IP_GetCustomBWCoefficientEx", "CAM_IP_GetDarkImageTimesEx",
    "CAM_IP_GetDevNoiseReductionMode", "CAM_IP_GetImageTransferModeEx",
    "CAM_IP_GetLuminanceLevelEx", "CAM_IP_GetLutEx", "CAM_IP_GetNoiseReductionModeEx",
    "CAM_IP_GetOBClampEx", "CAM_IP_GetOrientationEx", "CAM_IP_GetPixelDefectsMode",
    "CAM_IP_GetProcessEx", "CAM_IP_GetSharpnessEx", "CAM_IP_IsAntiHalationAvailable",
    "CAM_IP_IsDevNoiseReductionAvailable", "CAM_IP_Set8ColorAdjustmentMode",
    "CAM_IP_SetAntiHalationMode", "CAM_IP_SetBleachCorrectionMode", "CAM_IP_SetColorEx",
    "CAM_IP_SetColorSpace", "CAM_IP_SetContrastModeEx", "CAM_IP_SetCustomBWCoefficientEx",
    "CAM_IP_SetDarkImageTimesEx", "CAM_IP_SetDevNoiseReductionMode",
    "CAM_IP_SetImageTransferModeEx", "CAM_IP_SetLuminanceLevelEx", "CAM_IP_SetLutEx",
    "CAM_IP_SetNoiseReductionModeEx", "CAM_IP_SetOrientationEx", "CAM_IP_SetPixelDefectsMode",
    "CAM_IP_SetProcessEx", "CAM_IP_SetSharpnessEx", "CAM_InitCameraEx", "CAM_InitializeSDK",
    "CAM_IsCameraObjectValidEx", "CAM_LNK_Close", "CAM_LNK_GetErrorStatus",
    "CAM_LNK_GetReceiveCount", "CAM_LNK_GetReceiveStatus", "CAM_LNK_GetSendCount",
    "CAM_LNK_GetSendStatus", "CAM_LNK_Open", "CAM_LNK_OpenEx", "CAM_LNK_Receive", "CAM_LNK_Send",
    "CAM_LV_ContinueMovieEx", "CAM_LV_GetBinningModeEx", "CAM_LV_GetBytesAChannelEx",
    "CAM_LV_GetCCDImageTypeEx", "CAM_LV_GetImageSizeEx", "CAM_LV_GetMovieStateEx",
    "CAM_LV_GetROI", "CAM_LV_GetShiftBitsFor16Ex", "CAM_LV_GetZoomEx", "CAM_LV_SetBinningModeEx",
    "CAM_LV_SetBytesAChannelEx", "CAM_LV_SetCCDImageTypeEx", "CAM_LV_SetImageSizeEx",
    "CAM_LV_SetROI", "CAM_LV_SetShiftBitsFor16Ex", "CAM_LV_SetZoomEx", "CAM_LV_StartMovieEx",
    "CAM_LV_StopMovieEx", "CAM_OnRegisteredCallbackEx", "CAM_REC_ContinueRecordEx",
    "CAM_REC_FlushBufferEx", "CAM_REC_GetBinningModeEx", "CAM_REC_GetImageSizeEx",
    "CAM_REC_GetROI", "CAM_REC_GetRecordProgressEx", "CAM_REC_GetRecordStateEx",
    "CAM_REC_GetTrimmingRegionEx", "CAM_REC_ResetRecordStateEx", "CAM_REC_SetBinningModeEx",
    "CAM_REC_SetImageSizeEx", "CAM_REC_SetROI", "CAM_REC_SetTrimmingRegionEx",
    "CAM_REC_SetWorkBuffer", "CAM_REC_StartRecordEx", "CAM_REC_StopRecordEx",
    "CAM_RegisterCallbackEx", "CAM_SIA_AttachWorkBuffer", "CAM_SIA_CaptureEx",
    "CAM_SIA_ContinueCaptureEx", "CAM_SIA_ContinueRandomTriggerCapture",
    "CAM_SIA_DetachWorkBuffer", "CAM_SIA_GetAccumulateModeEx", "CAM_SIA_GetAccumulateTimesEx",
    "CAM_SIA_GetBinningModeEx", "CAM_SIA_GetBytesAChannelEx", "CAM_SIA_GetCCDImageTypeEx",
    "CAM_SIA_GetCaptureImageSizeEx", "CAM_SIA_GetCaptureProgressEx",
    "CAM_SIA_GetImageInformation", "CAM_SIA_GetImageSizeAndMode", "CAM_SIA_GetImageSizeEx",
    "CAM_SIA_GetPreCaptureModeEx", "CAM_SIA_GetROI", "CAM_SIA_GetShiftBitsFor16Ex",
    "CAM_SIA_GetTrimmingRegionEx", "CAM_SIA_SetAccumulateModeEx", "CAM_SIA_SetAccumulateTimesEx",
    "CAM_SIA_SetBinningModeEx", "CAM_SIA_SetBytesAChannelEx", "CAM_SIA_SetCCDImageTypeEx",
    "CAM_SIA_SetImageSizeAndMode", "CAM_SIA_SetImageSizeEx", "CAM_SIA_SetPreCaptureModeEx",
    "CAM_SIA_SetROI", "CAM_SIA_SetShiftBitsFor16Ex", "CAM_SIA_SetTrimmingRegionEx",
    "CAM_SIA_StartRandomTriggerCapture", "CAM_SIA_StartSWTrigger", "CAM_SIA_StopEx",
    "CAM_SIA_StopRandomTriggerCapture", "CAM_SIA_StopSWTrigger", "CAM_SetCCDTargetTemperatureEx",
    "CAM_SetDetectAndSetPixelDefectsDone", "CAM_SetExternalTriggerConditionEx",
    "CAM_SetExternalTriggerStateEx", "CAM_SetLastErrorEx", "CAM_SetLightPathShutterStateEx",
    "CAM_SetPowerStateEx", "CAM_SetRandomTriggerCondition", "CAM_SetSerialNumberEx",
    "CAM_SetTimeoutEx", "CAM_TerminateSDK", "CAM_WB_AvePixelsEx", "CAM_WB_CalibrateBalanceEx",
    "CAM_WB_GetColorTemperatureEx", "CAM_WB_GetModeEx", "CAM_WB_GetRGBGainEx",
    "CAM_WB_GetRegionEx", "CAM_WB_GetYUVGainEx", "CAM_WB_SetColorTemperatureEx",
    "CAM_WB_SetGainOtwbEx", "CAM_WB_SetModeEx", "CAM_WB_SetRGBGainEx", "CAM_WB_SetRegionEx",
    "CAM_WB_SetYUVGainEx",
};
// clang-format on

std::vector<std::string> DefinedDynamicSymbols(const std::string& library) {
  // Runs nm on the library and reads its output line by line. A failed popen gives an empty list,
  // which the caller must treat as a failure.
  std::vector<std::string> symbols;
  // The path sits in single quotes, so spaces in it reach nm as one argument. --defined-only drops
  // the symbols that the library only imports.
  const std::string command = "nm -D --defined-only '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return symbols;
  char line[4096];
  // Each read takes at most 4095 characters. A longer output line would arrive in pieces, each
  // taken as a separate line.
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // An nm line ends with the symbol name after the last space, following its value and type
    // letter, so only that field is kept. A line with no space is kept whole.
    const size_t space = text.rfind(' ');
    symbols.push_back(space == std::string::npos ? text : text.substr(space + 1));
  }
  // The exit status of nm is not looked at. A failing nm shows only as empty or partial output.
  pclose(pipe);
  return symbols;
}

TEST(DriverExports, TheLibraryExportsExactlyTheCamFunctions) {
  // The list's own length is checked first, so a change to it cannot pass unnoticed.
  ASSERT_EQ(kCamExports.size(), 262u);
  const std::vector<std::string> symbols = DefinedDynamicSymbols(ZQ_VELTRANE_LIBRARY);
  // An empty list would make every check below meaningless, so the test stops here.
  ASSERT_FALSE(symbols.empty()) << "nm found nothing in " << ZQ_VELTRANE_LIBRARY;

  std::set<std::string> cam;
  for (const std::string& symbol : symbols) {
    // rfind with start 0 can only match at the start, so this is a prefix test. Symbols without
    // the CAM_ prefix are ignored.
    if (symbol.rfind("CAM_", 0) == 0) cam.insert(symbol);
  }
  const std::set<std::string> expected(kCamExports.begin(), kCamExports.end());
  // The set keeps 262 entries, which shows the list holds no duplicate names.
  EXPECT_EQ(expected.size(), 262u);
  // The check runs both ways: every listed name must be exported, and every exported CAM_ name
  // must be listed.
  for (const std::string& name : expected) EXPECT_TRUE(cam.count(name)) << "missing " << name;
  for (const std::string& name : cam) EXPECT_TRUE(expected.count(name)) << "unexpected " << name;
}

TEST(DriverExports, NoCamFunctionIsExportedUnderAMangledName) {
  const std::vector<std::string> symbols = DefinedDynamicSymbols(ZQ_VELTRANE_LIBRARY);
  // Each listed name is checked against every defined symbol, not only those starting with CAM_,
  // because a C++ symbol starts with its own prefix.
  for (const std::string& name : kCamExports) {
    // A C++ name of the function would carry it as <length><name>.
    const std::string mangled = std::to_string(name.size()) + name;
    // A symbol containing the length-prefixed form carries the name as a C++ identifier. For
    // example "CAM_LV_GetROI" has 13 characters, so the check looks for "13CAM_LV_GetROI".
    for (const std::string& symbol : symbols) {
      EXPECT_EQ(symbol.find(mangled), std::string::npos) << symbol;
    }
  }
}

}  // namespace
