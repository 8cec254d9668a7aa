// CCameraZQ20Sub: the channel's forwarding methods, each handing one call to one part.
//
// Threads: as CCameraZQ20Sub (the camera serialises the callers).
#include "cif3/CameraZQ20Sub.h"

// Placeholders until the area's work lands: each answers failure.
int CCameraZQ20Sub::SetEXPAdjustmentMode(int32_t /*mode*/, int /*keep*/) { return 0; }
int CCameraZQ20Sub::GetEXPAdjustmentMode(int32_t* /*mode*/) { return 0; }
int CCameraZQ20Sub::GetEXPShutterSpeed(tagCAM_RATIONAL* /*speed*/) { return 0; }
int CCameraZQ20Sub::RegisterEXPAeEvaluateFunction(CAM_AE_EVALUATE_FUNC /*function*/, void* /*userData*/) { return 0; }
int CCameraZQ20Sub::SetEXPAdjustment(int32_t /*adjustment*/) { return 0; }
int CCameraZQ20Sub::GetEXPAdjustment(int32_t* /*adjustment*/) { return 0; }
int CCameraZQ20Sub::SetEXPAeRegion(const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::GetEXPAeRegion(tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::SetEXPMode(int /*mode*/, tagCAM_EXP_MODE /*expMode*/) { return 0; }
int CCameraZQ20Sub::GetEXPMode(tagCAM_EXP_MODE* /*expMode*/) { return 0; }
int CCameraZQ20Sub::SetEXPAeLock(tagCAM_AE_LOCK_STATE /*lock*/) { return 0; }
int CCameraZQ20Sub::GetEXPAeLock(tagCAM_AE_LOCK_STATE* /*lock*/) { return 0; }
int CCameraZQ20Sub::GetEXPTargetValue(uint32_t* /*target*/) { return 0; }
int CCameraZQ20Sub::GetEXPExposedStatus(tagCAM_AE_STATUS* /*status*/) { return 0; }
int CCameraZQ20Sub::StopExpOneTime() { return 0; }
int CCameraZQ20Sub::SetEXPAeShutterSpeed(tagCAM_RATIONAL* /*speed*/) { return 0; }
int CCameraZQ20Sub::GetEXPAeShutterSpeed(tagCAM_RATIONAL* /*speed*/) { return 0; }
int CCameraZQ20Sub::SetEXPManualShutterSpeed(tagCAM_RATIONAL* /*speed*/) { return 0; }
int CCameraZQ20Sub::GetEXPManualShutterSpeed(tagCAM_RATIONAL* /*speed*/) { return 0; }
int CCameraZQ20Sub::SetEXPIso(int32_t /*iso*/) { return 0; }
int CCameraZQ20Sub::GetEXPIso(int32_t* /*iso*/) { return 0; }
int CCameraZQ20Sub::SetEXPOneTimeAEConditions(int32_t /*count*/, int32_t /*timeout*/) { return 0; }
int CCameraZQ20Sub::GetEXPOneTimeAEConditions(int32_t* /*count*/, int32_t* /*timeout*/) { return 0; }
int CCameraZQ20Sub::GetEXPAeValue(uint32_t* /*value*/) { return 0; }
int CCameraZQ20Sub::AveEXPAePixels(tagCAM_AREA_AVE_EX* /*average*/) { return 0; }
int CCameraZQ20Sub::SetEXPIsoGain(int32_t /*iso*/, int32_t /*gain*/) { return 0; }
int CCameraZQ20Sub::GetEXPIsoGain(int32_t* /*iso*/, int32_t* /*gain*/) { return 0; }
int CCameraZQ20Sub::SetEXPGainedExposureMode(tagCAM_EXP_GAINED_EXPOSURE_MODE /*mode*/) { return 0; }
int CCameraZQ20Sub::GetEXPGainedExposureMode(tagCAM_EXP_GAINED_EXPOSURE_MODE* /*mode*/) { return 0; }
int CCameraZQ20Sub::SetEXPRealExposureLimit(tagCAM_RATIONAL* /*limit*/) { return 0; }
int CCameraZQ20Sub::GetEXPRealExposureLimit(tagCAM_RATIONAL* /*limit*/) { return 0; }
int CCameraZQ20Sub::SetEXPAeHistRegion(const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::GetEXPAeHistRegion(tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::SetEXPAeHistCoef(double /*coefficient1*/, double /*coefficient2*/, double /*coefficient3*/) { return 0; }
int CCameraZQ20Sub::GetEXPAeHistCoef(double* /*coefficient1*/, double* /*coefficient2*/, double* /*coefficient3*/) { return 0; }
int CCameraZQ20Sub::SetEXPSFL2Param(tagCAM_AE_SFL2_MODE /*mode*/, double /*parameter1*/, double /*parameter2*/) { return 0; }
int CCameraZQ20Sub::SetExposureRotation(uint32_t /*count*/, tagCAM_ROTATE_RATIONALS* /*shutters*/) { return 0; }
int CCameraZQ20Sub::GetExposureRotation(uint32_t* /*count*/, tagCAM_ROTATE_RATIONALS* /*shutters*/) { return 0; }
int CCameraZQ20Sub::SetAutoAETargetValueMode(int /*autoMode*/) { return 0; }
int CCameraZQ20Sub::GetAutoAETargetValueMode(int* /*autoMode*/) { return 0; }
int CCameraZQ20Sub::CalibrateWBBalance(int /*mode*/) { return 0; }
int CCameraZQ20Sub::SetWBMode(tagCAM_WB_MODE /*mode*/) { return 0; }
int CCameraZQ20Sub::GetWBMode(tagCAM_WB_MODE* /*mode*/) { return 0; }
int CCameraZQ20Sub::SetWBRegion(const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::GetWBRegion(tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::SetWBRGBGain(double /*red*/, double /*green*/, double /*blue*/) { return 0; }
int CCameraZQ20Sub::GetWBRGBGain(double* /*red*/, double* /*green*/, double* /*blue*/) { return 0; }
int CCameraZQ20Sub::AveWBPixels(tagCAM_AREA_AVE_EX* /*average*/) { return 0; }
int CCameraZQ20Sub::CalibrateBBBalance(int /*mode*/) { return 0; }
int CCameraZQ20Sub::SetBBMode(tagCAM_BB_MODE /*mode*/) { return 0; }
int CCameraZQ20Sub::GetBBMode(tagCAM_BB_MODE* /*mode*/) { return 0; }
int CCameraZQ20Sub::SetBBRegion(const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::GetBBRegion(tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::SetBBRGBOffset(int16_t /*red*/, int16_t /*green*/, int16_t /*blue*/) { return 0; }
int CCameraZQ20Sub::GetBBRGBOffset(int16_t* /*red*/, int16_t* /*green*/, int16_t* /*blue*/) { return 0; }
int CCameraZQ20Sub::AveBBPixels(tagCAM_AREA_AVE_EX* /*average*/) { return 0; }
int CCameraZQ20Sub::GetFCSIndicatorValue(int32_t* /*value*/, int32_t* /*maximum*/, int32_t* /*realValue*/, int32_t* /*realMaximum*/) { return 0; }
int CCameraZQ20Sub::GetFCSIndicator32Value(int32_t* /*value*/, int32_t* /*maximum*/, uint32_t* /*realValue*/, uint32_t* /*realMaximum*/) { return 0; }
int CCameraZQ20Sub::SetFCSRegion(const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::GetFCSRegion(tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::ResetFCS(int /*mode*/) { return 0; }
int CCameraZQ20Sub::StartFCS(int /*mode*/) { return 0; }
int CCameraZQ20Sub::StopFCS(int /*mode*/) { return 0; }
int CCameraZQ20Sub::AveFCSPixels(tagCAM_AREA_AVE_EX* /*average*/) { return 0; }
int CCameraZQ20Sub::GetIPOrientation(tagCAM_IP_ORIENTATION* /*orientation*/, int32_t* /*flag*/) { return 0; }
int CCameraZQ20Sub::SetIPSharpness(tagCAM_IP_SHARPNESS /*sharpness*/) { return 0; }
int CCameraZQ20Sub::GetIPSharpness(tagCAM_IP_SHARPNESS* /*sharpness*/) { return 0; }
int CCameraZQ20Sub::SetIPLuminanceLevel(const tagCAM_IP_LEVEL_ADJUST_EX* /*level*/) { return 0; }
int CCameraZQ20Sub::GetIPLuminanceLevel(tagCAM_IP_LEVEL_ADJUST_EX* /*level*/) { return 0; }
int CCameraZQ20Sub::GetIPContrastMode(tagCAM_IP_CONTRAST_MODE* /*mode*/) { return 0; }
int CCameraZQ20Sub::SetIPLut(int16_t** /*lut*/) { return 0; }
int CCameraZQ20Sub::GetIPLut(int16_t** /*lut*/) { return 0; }
int CCameraZQ20Sub::SetIP3x4Matrix(tagCAM_EST_DECIMAL (* /*matrix*/)[4]) { return 0; }
int CCameraZQ20Sub::GetIP3x4Matrix(tagCAM_EST_DECIMAL (* /*matrix*/)[4]) { return 0; }
int CCameraZQ20Sub::SetIPChromaKeyMatrix(tagCAM_EST_DECIMAL (* /*matrix*/)[2]) { return 0; }
int CCameraZQ20Sub::GetIPChromaKeyMatrix(tagCAM_EST_DECIMAL (* /*matrix*/)[2]) { return 0; }
int CCameraZQ20Sub::GetIPOBClamp(int32_t* /*clamp*/) { return 0; }
int CCameraZQ20Sub::SetIPColorSpace(tagCAM_IP_COLOR_SPACE_MODE /*colorSpace*/) { return 0; }
int CCameraZQ20Sub::GetIPColorSpace(tagCAM_IP_COLOR_SPACE_MODE* /*colorSpace*/) { return 0; }
int CCameraZQ20Sub::SetAntiHalationMode(tagCAM_IP_ANTI_HALATION_MODE /*on*/, int32_t /*level*/, int32_t /*saturation*/, int32_t /*strength*/) { return 0; }
int CCameraZQ20Sub::GetAntiHalationMode(tagCAM_IP_ANTI_HALATION_MODE* /*on*/, int32_t* /*level*/, int32_t* /*saturation*/, int32_t* /*strength*/, CAM_IP_NOISE_SUPPRESSION_INFO* /*info*/, const uint16_t* /*headData*/, int32_t /*words*/) { return 0; }
int CCameraZQ20Sub::SetDevNoiseReductionMode(tagCAM_IP_DEV_NR_MODE /*mode*/) { return 0; }
int CCameraZQ20Sub::GetDevNoiseReductionMode(tagCAM_IP_DEV_NR_MODE* /*mode*/) { return 0; }
int CCameraZQ20Sub::Set8ColorAdjustmentMode(tagCAM_IP_8COLOR_ADJUSTMENT_MODE /*type*/, uint16_t /*red*/, uint16_t /*green*/, uint16_t /*blue*/, uint32_t /*angleRange*/) { return 0; }
