// The ZQ13 exposure controller (work in progress).
#include "parts/ExposureControllerZQ13.h"

namespace zq::parts {
Sfl2Config ReadSfl2Config(const char*) { return {}; }
uint32_t LookUpAutoAETargetValue(const tagAE_TARGET_CONDITION&) { return 0; }
uint16_t EncodeHistCoef(double) { return 0; }
double DecodeHistCoef(uint16_t) { return 0; }
}  // namespace zq::parts

CExposureControllerZQ13::CExposureControllerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record)
    : CExposureControllerZQ11(context), m_recordV2(record) {
  SetShutterTable(&m_timeTable13);
}
CExposureControllerZQ13::~CExposureControllerZQ13() = default;
int CExposureControllerZQ13::SetMode(int mode, tagCAM_EXP_MODE expMode) { return CExposureControllerZQ11::SetMode(mode, expMode); }
int CExposureControllerZQ13::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) { return CExposureControllerZQ11::SetRegion(mode, region); }
int CExposureControllerZQ13::SetRegion2(int, const tagCAM_RECTANGLE_EX*) { return 0; }
int CExposureControllerZQ13::GetRegion2(int, tagCAM_RECTANGLE_EX*) { return 0; }
int CExposureControllerZQ13::GetIso(int, int32_t*) { return 0; }
int CExposureControllerZQ13::SetIsoGain(int, int32_t, int32_t) { return 0; }
int CExposureControllerZQ13::GetIsoGain(int, int32_t*, int32_t*) { return 0; }
int CExposureControllerZQ13::SetIPColor(tagCAM_IP_COLOR_MODE c) { return CExposureControllerZQ11::SetIPColor(c); }
int CExposureControllerZQ13::SetCustomBWCoefficient(double r, double g, double b) { return CExposureControllerZQ11::SetCustomBWCoefficient(r, g, b); }
int CExposureControllerZQ13::SetManualShutterSpeed2(int, tagCAM_ROTATE_RATIONALS*, int32_t) { return 0; }
int CExposureControllerZQ13::GetManualShutterSpeed2(int, tagCAM_ROTATE_RATIONALS*) { return 0; }
int CExposureControllerZQ13::SetRotationCount(int, uint32_t) { return 0; }
int CExposureControllerZQ13::GetRotationCount(int, uint32_t*) { return 0; }
int CExposureControllerZQ13::SetSFL2Param(int, tagCAM_AE_SFL2_MODE, double, double) { return 0; }
int CExposureControllerZQ13::GetSFL2AeValue(int, uint32_t*) { return 0; }
int CExposureControllerZQ13::SetHistRegion(int, const tagCAM_RECTANGLE_EX*) { return 0; }
int CExposureControllerZQ13::GetHistRegion(int, tagCAM_RECTANGLE_EX*) { return 0; }
int CExposureControllerZQ13::SetHistCoef(int, double, double, double) { return 0; }
int CExposureControllerZQ13::GetHistCoef(int, double*, double*, double*) { return 0; }
int CExposureControllerZQ13::SetAutoAETargetValueMode(int) { return 0; }
int CExposureControllerZQ13::GetAutoAETargetValueMode(int*) { return 0; }
int CExposureControllerZQ13::SetContrastMode(tagCAM_IP_CONTRAST_MODE) { return 0; }
int CExposureControllerZQ13::SetAutoAETargetValue() { return 0; }
bool CExposureControllerZQ13::IsChangeRegion2(const tagCAM_RECTANGLE_EX*) { return false; }
int CExposureControllerZQ13::UpdateHistCoefForSFLAuto2() { return 0; }
int CExposureControllerZQ13::GetAeValueForSFLAuto2(int, int, uint32_t*, double*) { return 0; }
int CExposureControllerZQ13::CalcNextAeShutterSpeedForSFLAuto2(uint32_t, double, tagCAM_RATIONAL, uint32_t, double,
                                                               tagCAM_RATIONAL*, int32_t*) { return 0; }
uint32_t CExposureControllerZQ13::DetermineTargetValueForSaturationInSFLAuto2(tagCAM_RATIONAL) { return 0; }
int CExposureControllerZQ13::JudgeExposureStatusForSFLAuto2(uint32_t, int32_t, uint32_t, int32_t*) { return 0; }
int CExposureControllerZQ13::ExecAeControlForSFLAuto2(int, int) { return 0; }
int CExposureControllerZQ13::SetAeParam(tagCAM_EXP_MODE mode) { return CExposureControllerZQ11::SetAeParam(mode); }
int CExposureControllerZQ13::GetAvePixelsData(tagCAM_AREA_AVE_EX*) { return 0; }
void CExposureControllerZQ13::ResetAEExecCounterAll() { CExposureControllerZQ11::ResetAEExecCounterAll(); }
void CExposureControllerZQ13::ResetAEExecCounter(tagCAM_EXP_MODE m) { CExposureControllerZQ11::ResetAEExecCounter(m); }
int CExposureControllerZQ13::CheckGetISOValue(int32_t, uint16_t*) const { return 0; }
int CExposureControllerZQ13::CheckGetISO(uint16_t, int32_t*) const { return 0; }
int CExposureControllerZQ13::IsEnableAeMode(tagCAM_EXP_MODE) { return 0; }
int CExposureControllerZQ13::AfterSettingChange() { return 0; }
int CExposureControllerZQ13::WriteAeAreas(const tagCAM_RECTANGLE_EX*, int, bool) { return 0; }
