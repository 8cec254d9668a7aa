// The ZQ13 image processor (work in progress).
#include "parts/ImageProcessorZQ13.h"

CImageProcesserZQ13::CImageProcesserZQ13(const tagCAM_PARTS_CONTEXT* context)
    : CImageProcesserZQ12(context, zq::parts::LutModel::kZQ13) {}
CImageProcesserZQ13::~CImageProcesserZQ13() = default;
int CImageProcesserZQ13::SetOrientation(int, tagCAM_IP_ORIENTATION, int32_t) { return 0; }
int CImageProcesserZQ13::SetColor(int, tagCAM_IP_COLOR_MODE) { return 0; }
int CImageProcesserZQ13::SetLuminanceLevel(int, const tagCAM_IP_LEVEL_ADJUST_EX*) { return 0; }
int CImageProcesserZQ13::SetContrastMode(int, tagCAM_IP_CONTRAST_MODE) { return 0; }
int CImageProcesserZQ13::GetContrastMode(int, tagCAM_IP_CONTRAST_MODE*) { return 0; }
int CImageProcesserZQ13::ReadDefaultLUTFile(int) { return 1; }
int CImageProcesserZQ13::SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE) { return 0; }
int CImageProcesserZQ13::GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE*) { return 0; }
uint16_t CImageProcesserZQ13::GetIPColorValueFW(tagCAM_IP_COLOR_MODE) { return 0; }
int CImageProcesserZQ13::GetIPColorValue(uint16_t, tagCAM_IP_COLOR_MODE*) { return 0; }
int CImageProcesserZQ13::SetAntiHalationMode(int, tagCAM_IP_ANTI_HALATION_MODE, int32_t, int32_t, int32_t) { return 0; }
int CImageProcesserZQ13::GetAntiHalationMode(int, tagCAM_IP_ANTI_HALATION_MODE*, int32_t*, int32_t*, int32_t*) { return 0; }
int CImageProcesserZQ13::GetAntiHalationMode2(int, CAM_IP_NOISE_SUPPRESSION_INFO*, void*, uint32_t, int32_t) { return 0; }
int CImageProcesserZQ13::SetDevNoiseReductionMode(int, tagCAM_IP_DEV_NR_MODE) { return 0; }
int CImageProcesserZQ13::GetDevNoiseReductionMode(int, tagCAM_IP_DEV_NR_MODE*) { return 0; }
int CImageProcesserZQ13::Set8ColorAdjustmentMode(int, tagCAM_IP_8COLOR_ADJUSTMENT_MODE, uint16_t, uint16_t, uint16_t,
                                                 uint32_t) { return 0; }
int CImageProcesserZQ13::SetSIABytesAChannel(int, int32_t) { return 0; }
int CImageProcesserZQ13::SetSIAShiftMode(int, int32_t) { return 0; }
int CImageProcesserZQ13::SetPixelDefectsMode(int, tagCAM_IP_PIXEC_DEFECTS_MODE) { return 0; }
int CImageProcesserZQ13::GetPixelDefectsMode(int, tagCAM_IP_PIXEC_DEFECTS_MODE*) { return 0; }
int CImageProcesserZQ13::SetSIACCDImageType(int, int32_t) { return 0; }
const int16_t* CImageProcesserZQ13::GetSWDevelopLUT(int) { return nullptr; }
const int16_t* CImageProcesserZQ13::GetSWDevelopEdgeLUT() { return nullptr; }
int CImageProcesserZQ13::IsSIARawOutput() { return 0; }
int CImageProcesserZQ13::SetIPSwitch(int32_t, uint16_t) { return 0; }
int CImageProcesserZQ13::GetIPSwitch(int32_t, uint16_t*) { return 0; }
uint16_t CImageProcesserZQ13::GetSIAColorDevelopValue(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t CImageProcesserZQ13::GetDefaultAntiHalationAsymmetry() { return 10; }
int32_t CImageProcesserZQ13::GetDefaultAntiHalationSaturation() { return 64; }
int32_t CImageProcesserZQ13::GetDefaultAntiHalationStrength() { return 30; }
std::shared_ptr<const ZqDevelopLut> CImageProcesserZQ13::DevelopLutSnapshot() const { return nullptr; }
int16_t CImageProcesserZQ13::BaseEntry14(int, int32_t) const { return 0; }
int16_t CImageProcesserZQ13::UserEntry14(int, int32_t) const { return 0; }
bool CImageProcesserZQ13::IsOutsideIPContrastModeParam(int32_t contrast) { return contrast < 0 || contrast > 3; }
bool CImageProcesserZQ13::IsOutsizeIPSharpnessParam(int32_t) { return false; }
uint16_t CImageProcesserZQ13::GetIPSharpnessValueFW(int32_t) { return 0; }
bool CImageProcesserZQ13::IsOutsideIPColorParam(int32_t) { return false; }
bool CImageProcesserZQ13::CheckColorModeLVAndSIA(uint16_t, uint16_t) { return false; }
zq::parts::LutEntry CImageProcesserZQ13::GetInternalLUT(int32_t, int32_t) { return {}; }
int CImageProcesserZQ13::WriteStillColor(int32_t, int32_t, int32_t, int32_t) { return 0; }
void CImageProcesserZQ13::Apply14BitLevel(const tagCAM_IP_LEVEL_ADJUST_EX&) {}
void CImageProcesserZQ13::RecomposeDevelopLocked() {}
int CImageProcesserZQ13::ComputeAsymmetryCurve(int32_t, int32_t*) { return 0; }
int CImageProcesserZQ13::WriteAsymmetryCurve(const int32_t*) { return 0; }
