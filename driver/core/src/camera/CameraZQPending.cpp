// Operations that CCameraZQ implements together with the camera's feature areas (lifecycle,
// general and service operations, parameter facade, live view, still images, recording, serial
// link). Each area replaces its bodies here with its own; until then an operation answers not
// supported (10, 1000) and returns 0.
#include "driver/CameraZQ.h"

int CCameraZQ::InitializeCamera(int32_t, int32_t*, int) { return NotBuiltYet(); }
int CCameraZQ::DeleteCamera(int) { return NotBuiltYet(); }
int CCameraZQ::InitCamera(int, void*) { return NotBuiltYet(); }
int CCameraZQ::OnRegisteredCallback(tagCAM_CALLBACK_ID, uint64_t, int64_t, tagCAM_ERROR) { return NotBuiltYet(); }
int CCameraZQ::RegisterCallback(CAM_CALLBACK_FUNC, void*) { return NotBuiltYet(); }
int CCameraZQ::GetRegisteredCallback(CAM_CALLBACK_FUNC*, void**) { return NotBuiltYet(); }
int CCameraZQ::GetVersion(int, tagCAM_DEVICE_ID, char*) { return NotBuiltYet(); }
int CCameraZQ::SetTimeout(int, uint32_t) { return NotBuiltYet(); }
int CCameraZQ::GetTimeout(int, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetSerialNumber(int, tagCAM_DEVICE_ID, const char*) { return NotBuiltYet(); }
int CCameraZQ::GetSerialNumber(int, tagCAM_DEVICE_ID, char*) { return NotBuiltYet(); }
int CCameraZQ::SetPowerState(int, tagCAM_POWER_STATE) { return NotBuiltYet(); }
int CCameraZQ::GetPowerState(int, tagCAM_POWER_STATE*) { return NotBuiltYet(); }
int CCameraZQ::GetCCDTemperature(int, double*) { return NotBuiltYet(); }
int CCameraZQ::GetOutSideTemperature(int, double*) { return NotBuiltYet(); }
int CCameraZQ::SetCCDTargetTemperature(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetCCDTargetTemperature(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetCameraConnectionStatus(int, tagCAM_CONNECT_STATUS*) { return NotBuiltYet(); }
int CCameraZQ::SetExternalTriggerCondition(int, int, int, double, int, int, int) { return NotBuiltYet(); }
int CCameraZQ::GetExternalTriggerCondition(int, int*, int*, double*, int*, int*, int*) { return NotBuiltYet(); }
int CCameraZQ::SetExternalTriggerState(int, tagCAM_EXTERNAL_TRIGGER_STATE_EX) { return NotBuiltYet(); }
int CCameraZQ::GetExternalTriggerState(int, tagCAM_EXTERNAL_TRIGGER_STATE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetVirtualCameraName(int, char*, uint32_t, tagCAM_VIRTUAL_LEVEL*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPAdjustment(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetEXPAdjustment(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::RegisterEXPAeEvaluateFunction(int, CAM_AE_EVALUATE_FUNC, void*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPAeRegion(int, const tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetEXPAeRegion(int, tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetEXPMode(int, tagCAM_EXP_MODE*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPAeLock(int, tagCAM_AE_LOCK_STATE) { return NotBuiltYet(); }
int CCameraZQ::GetEXPAeLock(int, tagCAM_AE_LOCK_STATE*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPTargetValue(int, uint32_t) { return NotBuiltYet(); }
int CCameraZQ::GetEXPTargetValue(int, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetEXPExposedStatus(int, tagCAM_AE_STATUS*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPAeShutterSpeed(int, tagCAM_RATIONAL*) { return NotBuiltYet(); }
int CCameraZQ::GetEXPAeShutterSpeed(int, tagCAM_RATIONAL*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPManualShutterSpeed(int, tagCAM_RATIONAL*) { return NotBuiltYet(); }
int CCameraZQ::GetEXPManualShutterSpeed(int, tagCAM_RATIONAL*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPIso(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetEXPIso(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPOneTimeAEConditions(int, int32_t, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetEXPOneTimeAEConditions(int, int32_t*, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetEXPAeValue(int, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::AveEXPAePixels(int, tagCAM_AREA_AVE_EX*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPIsoGain(int, int32_t, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetEXPIsoGain(int, int32_t*, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetEXPRealExposureLimit(int, tagCAM_RATIONAL*) { return NotBuiltYet(); }
int CCameraZQ::GetEXPRealExposureLimit(int, tagCAM_RATIONAL*) { return NotBuiltYet(); }
int CCameraZQ::GetFCSIndicatorValue(int, int32_t*, int32_t*, int32_t*, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetFCSIndicator32Value(int, int32_t*, int32_t*, uint32_t*, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetFCSRegion(int, const tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetFCSRegion(int, tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::ResetFCS(int) { return NotBuiltYet(); }
int CCameraZQ::StartFCS(int) { return NotBuiltYet(); }
int CCameraZQ::StopFCS(int) { return NotBuiltYet(); }
int CCameraZQ::AveFCSPixels(int, tagCAM_AREA_AVE_EX*) { return NotBuiltYet(); }
int CCameraZQ::CalibrateWBBalance(int) { return NotBuiltYet(); }
int CCameraZQ::SetWBMode(int, tagCAM_WB_MODE) { return NotBuiltYet(); }
int CCameraZQ::GetWBMode(int, tagCAM_WB_MODE*) { return NotBuiltYet(); }
int CCameraZQ::SetWBRegion(int, tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetWBRegion(int, tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::SetWBRGBGain(int, double, double, double) { return NotBuiltYet(); }
int CCameraZQ::GetWBRGBGain(int, double*, double*, double*) { return NotBuiltYet(); }
int CCameraZQ::AveWBPixels(int, tagCAM_AREA_AVE_EX*) { return NotBuiltYet(); }
int CCameraZQ::CalibrateBBBalance(int) { return NotBuiltYet(); }
int CCameraZQ::SetBBMode(int, tagCAM_BB_MODE) { return NotBuiltYet(); }
int CCameraZQ::GetBBMode(int, tagCAM_BB_MODE*) { return NotBuiltYet(); }
int CCameraZQ::SetBBRegion(int, tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetBBRegion(int, tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetBBRGBOffset(int, int16_t*, int16_t*, int16_t*) { return NotBuiltYet(); }
int CCameraZQ::AveBBPixels(int, tagCAM_AREA_AVE_EX*) { return NotBuiltYet(); }
int CCameraZQ::SetIPOrientation(int, tagCAM_IP_ORIENTATION, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetIPOrientation(int, tagCAM_IP_ORIENTATION*, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetIPSharpness(int, tagCAM_IP_SHARPNESS) { return NotBuiltYet(); }
int CCameraZQ::GetIPSharpness(int, tagCAM_IP_SHARPNESS*) { return NotBuiltYet(); }
int CCameraZQ::GetIPColor(int, tagCAM_IP_COLOR_MODE*) { return NotBuiltYet(); }
int CCameraZQ::SetIPLuminanceLevel(int, const tagCAM_IP_LEVEL_ADJUST_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetIPLuminanceLevel(int, tagCAM_IP_LEVEL_ADJUST_EX*) { return NotBuiltYet(); }
int CCameraZQ::SetIPContrastMode(int, tagCAM_IP_CONTRAST_MODE) { return NotBuiltYet(); }
int CCameraZQ::GetIPContrastMode(int, tagCAM_IP_CONTRAST_MODE*) { return NotBuiltYet(); }
int CCameraZQ::SetIPLut(int, int16_t**) { return NotBuiltYet(); }
int CCameraZQ::GetIPLut(int, int16_t**) { return NotBuiltYet(); }
int CCameraZQ::SetIPProcess(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetIPProcess(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetIPOBClamp(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetIPCustomBWCoefficient(int, double, double, double) { return NotBuiltYet(); }
int CCameraZQ::GetIPCustomBWCoefficient(int, double*, double*, double*) { return NotBuiltYet(); }
int CCameraZQ::SetIPColorSpace(int, tagCAM_IP_COLOR_SPACE_MODE) { return NotBuiltYet(); }
int CCameraZQ::GetIPColorSpace(int, tagCAM_IP_COLOR_SPACE_MODE*) { return NotBuiltYet(); }
int CCameraZQ::SetLVImageSize(int, int32_t, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetLVImageSize(int, int32_t*, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetLVBinningMode(int, tagCAM_LV_BINNING_MODE) { return NotBuiltYet(); }
int CCameraZQ::GetLVBinningMode(int, tagCAM_LV_BINNING_MODE*) { return NotBuiltYet(); }
int CCameraZQ::SetLVZoom(int, int32_t, int32_t, double) { return NotBuiltYet(); }
int CCameraZQ::GetLVZoom(int, int32_t*, int32_t*, double*) { return NotBuiltYet(); }
int CCameraZQ::SetLVShiftBitsFor16(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetLVShiftBitsFor16(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::StartLVMovie(int, unsigned char*) { return NotBuiltYet(); }
int CCameraZQ::StopLVMovie(int) { return NotBuiltYet(); }
int CCameraZQ::ContinueLVMovie(int, unsigned char*) { return NotBuiltYet(); }
int CCameraZQ::GetLVMovieState(int, tagCAM_LV_MOVIE_STATE*) { return NotBuiltYet(); }
int CCameraZQ::SetLVCCDImageType(int, tagCAM_LV_CCD_IMAGE_TYPE) { return NotBuiltYet(); }
int CCameraZQ::GetLVCCDImageType(int, tagCAM_LV_CCD_IMAGE_TYPE*) { return NotBuiltYet(); }
int CCameraZQ::SetLVBytesAChannel(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetLVBytesAChannel(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetRECBinningMode(int, tagCAM_REC_BINNING_MODE) { return NotBuiltYet(); }
int CCameraZQ::GetRECBinningMode(int, tagCAM_REC_BINNING_MODE*) { return NotBuiltYet(); }
int CCameraZQ::ContinueRECRecord(int, unsigned char*) { return NotBuiltYet(); }
int CCameraZQ::SetRECImageSize(int, int32_t, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetRECImageSize(int, int32_t*, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::StartRECRecord(int, uint32_t, uint32_t, uint32_t, tagCAM_REC_RECORD_MODE, unsigned char*, uint32_t, char*, tagCAM_REC_FORMAT, tagCAM_DISK_SIZE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetRECRecordProgress(int, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetRECRecordState(int, uint32_t, uint32_t*, uint32_t*, tagCAM_DISK_SIZE_EX*) { return NotBuiltYet(); }
int CCameraZQ::ResetRECRecordState(int, uint32_t) { return NotBuiltYet(); }
int CCameraZQ::StopRECRecord(int, uint32_t, int) { return NotBuiltYet(); }
int CCameraZQ::SetRECTrimmingRegion(int, uint32_t, const tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetRECTrimmingRegion(int, uint32_t, tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::FlushRECBuffer(int, uint32_t, char*) { return NotBuiltYet(); }
int CCameraZQ::SetSIABytesAChannel(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetSIABytesAChannel(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetSIAShiftBitsFor16(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetSIAShiftBitsFor16(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetSIAAccumulateMode(int, tagCAM_SIA_ACCUMULATE_MODE) { return NotBuiltYet(); }
int CCameraZQ::GetSIAAccumulateMode(int, tagCAM_SIA_ACCUMULATE_MODE*) { return NotBuiltYet(); }
int CCameraZQ::SetSIAAccumulateTimes(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetSIAAccumulateTimes(int, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetSIAImageSize(int, int32_t, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetSIAImageSize(int, int32_t*, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetSIABinningMode(int, tagCAM_SIA_BINNING_MODE) { return NotBuiltYet(); }
int CCameraZQ::GetSIABinningMode(int, tagCAM_SIA_BINNING_MODE*) { return NotBuiltYet(); }
int CCameraZQ::SetSIATrimmingRegion(int, const tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetSIATrimmingRegion(int, tagCAM_RECTANGLE_EX*) { return NotBuiltYet(); }
int CCameraZQ::GetSIACaptureImageSize(int, int32_t*, int32_t*, int32_t*, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::CaptureSIA(int, void*) { return NotBuiltYet(); }
int CCameraZQ::StopSIA(int) { return NotBuiltYet(); }
int CCameraZQ::ContinueSIACapture(int, void*) { return NotBuiltYet(); }
int CCameraZQ::SetSIACCDImageType(int, tagCAM_SIA_CCD_IMAGE_TYPE) { return NotBuiltYet(); }
int CCameraZQ::GetSIACCDImageType(int, tagCAM_SIA_CCD_IMAGE_TYPE*) { return NotBuiltYet(); }
int CCameraZQ::SetEepromData(int, uint32_t, uint32_t, uint16_t*) { return NotBuiltYet(); }
int CCameraZQ::GetEepromData(int, uint32_t, uint32_t, uint16_t*) { return NotBuiltYet(); }
int CCameraZQ::SetEepromDataAll(int, uint16_t*) { return NotBuiltYet(); }
int CCameraZQ::GetEepromDataAll(int, uint16_t*) { return NotBuiltYet(); }
int CCameraZQ::SetMemoryData(int, uint32_t, uint32_t, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetMemoryData(int, uint32_t, uint32_t, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::SetCameraDebugReg(int, tagCAM_DEBUG_REGISTER_EX, uint16_t, uint16_t) { return NotBuiltYet(); }
int CCameraZQ::GetCameraDebugReg(int, tagCAM_DEBUG_REGISTER_EX, uint16_t, uint16_t*) { return NotBuiltYet(); }
int CCameraZQ::SetCameraParam(uint32_t, uint16_t*, int32_t, uint16_t) { return NotBuiltYet(); }
int CCameraZQ::SetCameraParam(uint32_t, uint16_t*, int32_t) { return NotBuiltYet(); }
int CCameraZQ::GetCameraParam(uint32_t, uint16_t*, int32_t*, uint16_t) { return NotBuiltYet(); }
int CCameraZQ::GetCameraParam(uint32_t, uint16_t*, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetInternalParam(int32_t, int32_t*) { return NotBuiltYet(); }
int CCameraZQ::GetVersionFromHW(tagCAM_DEVICE_ID, char*) { return NotBuiltYet(); }
int CCameraZQ::LnkUartOpen(int, uint32_t, uint32_t) { return NotBuiltYet(); }
int CCameraZQ::LnkSendFrame(int, unsigned char*, uint32_t) { return NotBuiltYet(); }
int CCameraZQ::LnkSendFrameComplete() { return NotBuiltYet(); }
int CCameraZQ::LnkReceiveFrame(int, unsigned char*, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::LnkGetReceiveStatus(int, tagCAM_LNK_STATUS*) { return NotBuiltYet(); }
int CCameraZQ::LnkGetSendStatus(int, tagCAM_LNK_STATUS*) { return NotBuiltYet(); }
int CCameraZQ::LnkGetErrStatus(int, tagCAM_LNK_ERROR_STATUS*) { return NotBuiltYet(); }
int CCameraZQ::LnkUartClose(int) { return NotBuiltYet(); }
int CCameraZQ::SetInstructCamera(int, int32_t) { return NotBuiltYet(); }
int CCameraZQ::LnkGetSendCount(int, uint32_t*) { return NotBuiltYet(); }
int CCameraZQ::LnkGetReceiveCount(int, uint32_t*) { return NotBuiltYet(); }
