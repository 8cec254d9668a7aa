// CCameraZQ20: the public per-sensor operations forwarded to the active sensor channel, the
// software-trigger toggle around setting changes and the live-view settings table.
//
// Threads: the application's thread; the held live-view settings take the live-view mutex.
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"

// Placeholders until the area's work lands: each answers failure.
int CCameraZQ20::PauseOrRestartSWTrigger(int /*mode*/) { return 0; }
int CCameraZQ20::SetEXPAdjustment(int /*mode*/, int32_t /*adjustment*/) { return 0; }
int CCameraZQ20::GetEXPAdjustment(int /*mode*/, int32_t* /*adjustment*/) { return 0; }
int CCameraZQ20::SetEXPAeRegion(int /*mode*/, const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::GetEXPAeRegion(int /*mode*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::SetEXPMode(int /*mode*/, tagCAM_EXP_MODE /*expMode*/) { return 0; }
int CCameraZQ20::GetEXPMode(int /*mode*/, tagCAM_EXP_MODE* /*expMode*/) { return 0; }
int CCameraZQ20::SetEXPAeLock(int /*mode*/, tagCAM_AE_LOCK_STATE /*lock*/) { return 0; }
int CCameraZQ20::GetEXPAeLock(int /*mode*/, tagCAM_AE_LOCK_STATE* /*lock*/) { return 0; }
int CCameraZQ20::SetEXPTargetValue(int /*mode*/, uint32_t /*target*/) { return 0; }
int CCameraZQ20::GetEXPTargetValue(int /*mode*/, uint32_t* /*target*/) { return 0; }
int CCameraZQ20::GetEXPExposedStatus(int /*mode*/, tagCAM_AE_STATUS* /*status*/) { return 0; }
int CCameraZQ20::StopExpOneTime(int /*mode*/) { return 0; }
int CCameraZQ20::SetEXPAeShutterSpeed(int /*mode*/, tagCAM_RATIONAL* /*speed*/) { return 0; }
int CCameraZQ20::GetEXPAeShutterSpeed(int /*mode*/, tagCAM_RATIONAL* /*speed*/) { return 0; }
int CCameraZQ20::SetEXPManualShutterSpeed(int /*mode*/, tagCAM_RATIONAL* /*speed*/) { return 0; }
int CCameraZQ20::GetEXPManualShutterSpeed(int /*mode*/, tagCAM_RATIONAL* /*speed*/) { return 0; }
int CCameraZQ20::SetEXPIso(int /*mode*/, int32_t /*iso*/) { return 0; }
int CCameraZQ20::GetEXPIso(int /*mode*/, int32_t* /*iso*/) { return 0; }
int CCameraZQ20::SetEXPOneTimeAEConditions(int /*mode*/, int32_t /*count*/, int32_t /*timeout*/) { return 0; }
int CCameraZQ20::GetEXPOneTimeAEConditions(int /*mode*/, int32_t* /*count*/, int32_t* /*timeout*/) { return 0; }
int CCameraZQ20::GetEXPAeValue(int /*mode*/, uint32_t* /*value*/) { return 0; }
int CCameraZQ20::AveEXPAePixels(int /*mode*/, tagCAM_AREA_AVE_EX* /*average*/) { return 0; }
int CCameraZQ20::SetEXPIsoGain(int /*mode*/, int32_t /*iso*/, int32_t /*gain*/) { return 0; }
int CCameraZQ20::GetEXPIsoGain(int /*mode*/, int32_t* /*iso*/, int32_t* /*gain*/) { return 0; }
int CCameraZQ20::SetEXPGainedExposureMode(int /*mode*/, tagCAM_EXP_GAINED_EXPOSURE_MODE /*gainedMode*/) { return 0; }
int CCameraZQ20::GetEXPGainedExposureMode(int /*mode*/, tagCAM_EXP_GAINED_EXPOSURE_MODE* /*gainedMode*/) { return 0; }
int CCameraZQ20::SetEXPRealExposureLimit(int /*mode*/, tagCAM_RATIONAL* /*limit*/) { return 0; }
int CCameraZQ20::GetEXPRealExposureLimit(int /*mode*/, tagCAM_RATIONAL* /*limit*/) { return 0; }
int CCameraZQ20::SetEXPAeHistRegion(int /*mode*/, const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::GetEXPAeHistRegion(int /*mode*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::SetEXPAeHistCoef(int /*mode*/, double /*coefficient1*/, double /*coefficient2*/, double /*coefficient3*/) { return 0; }
int CCameraZQ20::GetEXPAeHistCoef(int /*mode*/, double* /*coefficient1*/, double* /*coefficient2*/, double* /*coefficient3*/) { return 0; }
int CCameraZQ20::SetEXPSFL2Param(int /*mode*/, tagCAM_AE_SFL2_MODE /*sfl2Mode*/, double /*parameter1*/, double /*parameter2*/) { return 0; }
int CCameraZQ20::SetExposureRotation(int /*mode*/, uint32_t /*count*/, tagCAM_ROTATE_RATIONALS* /*shutters*/) { return 0; }
int CCameraZQ20::GetExposureRotation(int /*mode*/, uint32_t* /*count*/, tagCAM_ROTATE_RATIONALS* /*shutters*/) { return 0; }
int CCameraZQ20::SetAutoAETargetValueMode(int /*mode*/, int /*autoMode*/) { return 0; }
int CCameraZQ20::GetAutoAETargetValueMode(int /*mode*/, int* /*autoMode*/) { return 0; }
int CCameraZQ20::CalibrateWBBalance(int /*mode*/) { return 0; }
int CCameraZQ20::SetWBMode(int /*mode*/, tagCAM_WB_MODE /*wbMode*/) { return 0; }
int CCameraZQ20::GetWBMode(int /*mode*/, tagCAM_WB_MODE* /*wbMode*/) { return 0; }
int CCameraZQ20::SetWBRegion(int /*mode*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::GetWBRegion(int /*mode*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::SetWBRGBGain(int /*mode*/, double /*red*/, double /*green*/, double /*blue*/) { return 0; }
int CCameraZQ20::GetWBRGBGain(int /*mode*/, double* /*red*/, double* /*green*/, double* /*blue*/) { return 0; }
int CCameraZQ20::AveWBPixels(int /*mode*/, tagCAM_AREA_AVE_EX* /*average*/) { return 0; }
int CCameraZQ20::CalibrateBBBalance(int /*mode*/) { return 0; }
int CCameraZQ20::SetBBMode(int /*mode*/, tagCAM_BB_MODE /*bbMode*/) { return 0; }
int CCameraZQ20::GetBBMode(int /*mode*/, tagCAM_BB_MODE* /*bbMode*/) { return 0; }
int CCameraZQ20::SetBBRegion(int /*mode*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::GetBBRegion(int /*mode*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::SetBBRGBOffset(int /*mode*/, int16_t /*red*/, int16_t /*green*/, int16_t /*blue*/) { return 0; }
int CCameraZQ20::GetBBRGBOffset(int /*mode*/, int16_t* /*red*/, int16_t* /*green*/, int16_t* /*blue*/) { return 0; }
int CCameraZQ20::AveBBPixels(int /*mode*/, tagCAM_AREA_AVE_EX* /*average*/) { return 0; }
int CCameraZQ20::GetFCSIndicatorValue(int /*mode*/, int32_t* /*value*/, int32_t* /*maximum*/, int32_t* /*realValue*/, int32_t* /*realMaximum*/) { return 0; }
int CCameraZQ20::GetFCSIndicator32Value(int /*mode*/, int32_t* /*value*/, int32_t* /*maximum*/, uint32_t* /*realValue*/, uint32_t* /*realMaximum*/) { return 0; }
int CCameraZQ20::SetFCSRegion(int /*mode*/, const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::GetFCSRegion(int /*mode*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::ResetFCS(int /*mode*/) { return 0; }
int CCameraZQ20::StartFCS(int /*mode*/) { return 0; }
int CCameraZQ20::StopFCS(int /*mode*/) { return 0; }
int CCameraZQ20::AveFCSPixels(int /*mode*/, tagCAM_AREA_AVE_EX* /*average*/) { return 0; }
int CCameraZQ20::SetIPOrientation(int /*mode*/, tagCAM_IP_ORIENTATION /*orientation*/, int32_t /*mount*/) { return 0; }
int CCameraZQ20::GetIPOrientation(int /*mode*/, tagCAM_IP_ORIENTATION* /*orientation*/, int32_t* /*mount*/) { return 0; }
int CCameraZQ20::SetIPSharpness(int /*mode*/, tagCAM_IP_SHARPNESS /*sharpness*/) { return 0; }
int CCameraZQ20::GetIPSharpness(int /*mode*/, tagCAM_IP_SHARPNESS* /*sharpness*/) { return 0; }
int CCameraZQ20::SetIPLuminanceLevel(int /*mode*/, const tagCAM_IP_LEVEL_ADJUST_EX* /*level*/) { return 0; }
int CCameraZQ20::GetIPLuminanceLevel(int /*mode*/, tagCAM_IP_LEVEL_ADJUST_EX* /*level*/) { return 0; }
int CCameraZQ20::SetIPContrastMode(int /*mode*/, tagCAM_IP_CONTRAST_MODE /*contrast*/) { return 0; }
int CCameraZQ20::GetIPContrastMode(int /*mode*/, tagCAM_IP_CONTRAST_MODE* /*contrast*/) { return 0; }
int CCameraZQ20::SetIPLut(int /*mode*/, int16_t** /*lut*/) { return 0; }
int CCameraZQ20::GetIPLut(int /*mode*/, int16_t** /*lut*/) { return 0; }
int CCameraZQ20::SetIP3x4Matrix(int /*mode*/, tagCAM_EST_DECIMAL (* /*matrix*/)[4]) { return 0; }
int CCameraZQ20::GetIP3x4Matrix(int /*mode*/, tagCAM_EST_DECIMAL (* /*matrix*/)[4]) { return 0; }
int CCameraZQ20::SetIPChromaKeyMatrix(int /*mode*/, tagCAM_EST_DECIMAL (* /*matrix*/)[2]) { return 0; }
int CCameraZQ20::GetIPChromaKeyMatrix(int /*mode*/, tagCAM_EST_DECIMAL (* /*matrix*/)[2]) { return 0; }
int CCameraZQ20::GetIPOBClamp(int /*mode*/, int32_t* /*clamp*/) { return 0; }
int CCameraZQ20::SetIPColorSpace(int /*mode*/, tagCAM_IP_COLOR_SPACE_MODE /*colorSpace*/) { return 0; }
int CCameraZQ20::GetIPColorSpace(int /*mode*/, tagCAM_IP_COLOR_SPACE_MODE* /*colorSpace*/) { return 0; }
int CCameraZQ20::SetAntiHalationMode(int /*mode*/, tagCAM_IP_ANTI_HALATION_MODE /*antiHalation*/, int32_t /*level*/, int32_t /*saturation*/, int32_t /*strength*/) { return 0; }
int CCameraZQ20::GetAntiHalationMode(int /*mode*/, tagCAM_IP_ANTI_HALATION_MODE* /*antiHalation*/, int32_t* /*level*/, int32_t* /*saturation*/, int32_t* /*strength*/, CAM_IP_NOISE_SUPPRESSION_INFO* /*info*/) { return 0; }
int CCameraZQ20::SetDevNoiseReductionMode(int /*mode*/, tagCAM_IP_DEV_NR_MODE /*nrMode*/) { return 0; }
int CCameraZQ20::GetDevNoiseReductionMode(int /*mode*/, tagCAM_IP_DEV_NR_MODE* /*nrMode*/) { return 0; }
int CCameraZQ20::SetBleachCorrectionMode(int /*mode*/, tagCAM_IP_BLEACH_CORRECTION_MODE /*bleach*/) { return 0; }
int CCameraZQ20::GetBleachCorrectionMode(int /*mode*/, tagCAM_IP_BLEACH_CORRECTION_MODE* /*bleach*/) { return 0; }
int CCameraZQ20::Set8ColorAdjustmentMode(int /*mode*/, tagCAM_IP_8COLOR_ADJUSTMENT_MODE /*adjustment*/, uint16_t /*value1*/, uint16_t /*value2*/, uint16_t /*value3*/, uint32_t /*value4*/) { return 0; }
int CCameraZQ20::SetIPPixelDefectsMode(int /*mode*/, tagCAM_IP_PIXEC_DEFECTS_MODE /*defects*/) { return 0; }
int CCameraZQ20::GetIPPixelDefectsMode(int /*mode*/, tagCAM_IP_PIXEC_DEFECTS_MODE* /*defects*/) { return 0; }
int CCameraZQ20::SetRECBinningMode(int /*mode*/, tagCAM_REC_BINNING_MODE /*binning*/) { return 0; }
int CCameraZQ20::GetRECBinningMode(int /*mode*/, tagCAM_REC_BINNING_MODE* /*binning*/) { return 0; }
int CCameraZQ20::SetRECImageSize(int /*mode*/, int32_t /*width*/, int32_t /*height*/) { return 0; }
int CCameraZQ20::GetRECImageSize(int /*mode*/, int32_t* /*width*/, int32_t* /*height*/) { return 0; }
int CCameraZQ20::SetRECTrimmingRegion(int /*mode*/, uint32_t /*channel*/, const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::GetRECTrimmingRegion(int /*mode*/, uint32_t /*channel*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::SetSIAAccumulateMode(int /*mode*/, tagCAM_SIA_ACCUMULATE_MODE /*accumulate*/) { return 0; }
int CCameraZQ20::GetSIAAccumulateMode(int /*mode*/, tagCAM_SIA_ACCUMULATE_MODE* /*accumulate*/) { return 0; }
int CCameraZQ20::SetSIAAccumulateTimes(int /*mode*/, int32_t /*times*/) { return 0; }
int CCameraZQ20::GetSIAAccumulateTimes(int /*mode*/, int32_t* /*times*/) { return 0; }
int CCameraZQ20::SetSIABytesAChannel(int /*mode*/, int32_t /*bytes*/) { return 0; }
int CCameraZQ20::GetSIABytesAChannel(int /*mode*/, int32_t* /*bytes*/) { return 0; }
int CCameraZQ20::SetSIAShiftBitsFor16(int /*mode*/, int32_t /*bits*/) { return 0; }
int CCameraZQ20::GetSIAShiftBitsFor16(int /*mode*/, int32_t* /*bits*/) { return 0; }
int CCameraZQ20::SetSIABinningMode(int /*mode*/, tagCAM_SIA_BINNING_MODE /*binning*/) { return 0; }
int CCameraZQ20::GetSIABinningMode(int /*mode*/, tagCAM_SIA_BINNING_MODE* /*binning*/) { return 0; }
int CCameraZQ20::SetSIATrimmingRegion(int /*mode*/, const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::GetSIATrimmingRegion(int /*mode*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20::GetSIACaptureImageSize(int /*mode*/, int32_t* /*width*/, int32_t* /*height*/, int32_t* /*fullWidth*/, int32_t* /*fullHeight*/) { return 0; }
int CCameraZQ20::SetSIACCDImageType(int /*mode*/, tagCAM_SIA_CCD_IMAGE_TYPE /*type*/) { return 0; }
int CCameraZQ20::GetSIACCDImageType(int /*mode*/, tagCAM_SIA_CCD_IMAGE_TYPE* /*type*/) { return 0; }
int CCameraZQ20::SetSIAImageSizeAndMode(int /*mode*/, int32_t /*width*/, int32_t /*height*/, tagCAM_SIA_SHIFT_MODE /*shift*/) { return 0; }
int CCameraZQ20::GetSIAImageSizeAndMode(int /*mode*/, int32_t* /*width*/, int32_t* /*height*/, tagCAM_SIA_SHIFT_MODE* /*shift*/) { return 0; }
int CCameraZQ20::SetLVImageSize(int /*mode*/, int32_t /*width*/, int32_t /*height*/) { return 0; }
int CCameraZQ20::GetLVImageSize(int /*mode*/, int32_t* /*width*/, int32_t* /*height*/) { return 0; }
int CCameraZQ20::SetLVBinningMode(int /*mode*/, tagCAM_LV_BINNING_MODE /*binning*/) { return 0; }
int CCameraZQ20::GetLVBinningMode(int /*mode*/, tagCAM_LV_BINNING_MODE* /*binning*/) { return 0; }
int CCameraZQ20::SetLVCCDImageType(int /*mode*/, tagCAM_LV_CCD_IMAGE_TYPE /*type*/) { return 0; }
int CCameraZQ20::GetLVCCDImageType(int /*mode*/, tagCAM_LV_CCD_IMAGE_TYPE* /*type*/) { return 0; }
int CCameraZQ20::SetLVROI(int /*mode*/, const tagCAM_RECTANGLE_EX* /*roi*/) { return 0; }
int CCameraZQ20::GetLVROI(int /*mode*/, tagCAM_RECTANGLE_EX* /*roi*/) { return 0; }
int CCameraZQ20::SetShiftBitsFor16(int32_t /*bits*/) { return 0; }
int CCameraZQ20::GetShiftBitsFor16(int32_t* /*bits*/) { return 0; }
int CCameraZQ20::SetBytesAChannel(int32_t /*bytes*/) { return 0; }
int CCameraZQ20::GetBytesAChannel(int32_t* /*bytes*/) { return 0; }
int CCameraZQ20::IsLVROIEnabled() { return 0; }
