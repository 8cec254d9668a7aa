// CCameraZQ20Sub: one sensor channel of the ZQ20: its parts, live-view, still and recording
// settings, trimming regions, display area, default sequences and live-view events.
//
// Threads: no lock of its own; the camera serialises the callers (application's thread, task
// thread for the per-frame operations).
#include "cif3/CameraZQ20Sub.h"

CCameraZQ20Sub::CCameraZQ20Sub(int32_t sensor, CVirtualCamera* board, CAM_IMAGE_INFO_V2* frameInfo)
    : m_sensor(sensor),
      m_board(board),
      m_frameInfo(frameInfo),
      m_lvShiftBits16(sensor == kSensorColor ? 6 : 2),
      m_siaShiftBits16(sensor == kSensorColor ? 4 : 2) {}

CCameraZQ20Sub::~CCameraZQ20Sub() {
  DeleteParts();
  DeleteCommonParts();
}

// Placeholders until the channel's work lands: each answers failure.
int CCameraZQ20Sub::CreateCommonParts() { return 0; }
int CCameraZQ20Sub::CreateParts() { return 0; }
void CCameraZQ20Sub::DeleteParts() {}
void CCameraZQ20Sub::DeleteCommonParts() {}
int CCameraZQ20Sub::InitDefaultZQ() { return 0; }
int CCameraZQ20Sub::InitDefaultColor() { return 0; }
int CCameraZQ20Sub::InitDefaultMono() { return 0; }
int CCameraZQ20Sub::ReadDisplayArea() { return 0; }
int CCameraZQ20Sub::SetLVCCDImageType(int32_t /*type*/) { return 0; }
int CCameraZQ20Sub::GetLVCCDImageType(int32_t* /*type*/) { return 0; }
int CCameraZQ20Sub::SetLVBinningMode(int32_t /*mode*/) { return 0; }
int CCameraZQ20Sub::GetLVBinningMode(int32_t* /*mode*/) { return 0; }
int CCameraZQ20Sub::SetLVImageSize(int32_t /*width*/, int32_t /*height*/) { return 0; }
int CCameraZQ20Sub::GetLVImageSize(int32_t* /*width*/, int32_t* /*height*/) { return 0; }
int32_t CCameraZQ20Sub::GetLVImageSizeID(int32_t /*width*/, int32_t /*height*/) { return 0; }
int CCameraZQ20Sub::CheckLVImageSize(int32_t /*width*/, int32_t /*height*/) { return 0; }
int CCameraZQ20Sub::SetLVBytesAChannel(int32_t /*bytes*/) { return 0; }
int CCameraZQ20Sub::GetLVBytesAChannel(int32_t* /*bytes*/) { return 0; }
int CCameraZQ20Sub::SetLVShiftBitsFor16(int32_t /*bits*/) { return 0; }
int CCameraZQ20Sub::GetLVShiftBitsFor16(int32_t* /*bits*/) { return 0; }
int CCameraZQ20Sub::SetLVROI(const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::GetLVROI(tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::GetROIForImageType(tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::IsLVROIEnabled() { return 0; }
int CCameraZQ20Sub::GetROIRegion(tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::UpdateROILineMode() { return 0; }
int CCameraZQ20Sub::DetermineLVDestinationSizeForCopy(int32_t* /*width*/, int32_t* /*height*/) { return 0; }
int CCameraZQ20Sub::GetLVSourceRegion(tagCAM_ZQ_DISP_RECT* /*region*/) { return 0; }
int CCameraZQ20Sub::SetupBinningSize(int32_t /*sizeId*/, int32_t* /*width*/, int32_t* /*height*/) { return 0; }
int CCameraZQ20Sub::IsLVBinningModeAllowed(int32_t /*binning*/, int32_t /*sizeId*/) { return 0; }
int CCameraZQ20Sub::GetBinningValueFW(int32_t /*binning*/, uint16_t* /*value*/) { return 0; }
int CCameraZQ20Sub::SaveLVCondition() { return 0; }
int CCameraZQ20Sub::RenewTrimmingRegions() { return 0; }
int CCameraZQ20Sub::SetSIAImageSizeAndMode(int32_t /*width*/, int32_t /*height*/, int32_t /*mode*/) { return 0; }
int CCameraZQ20Sub::GetSIAImageSizeAndMode(int32_t* /*width*/, int32_t* /*height*/, int32_t* /*mode*/) { return 0; }
int32_t CCameraZQ20Sub::GetSIAImageSizeID(int32_t /*width*/, int32_t /*height*/) const { return 0; }
int CCameraZQ20Sub::CheckSIAImageSizeAndMode(int32_t /*width*/, int32_t /*height*/, int32_t /*mode*/) const { return 0; }
int CCameraZQ20Sub::SetSIABinningMode(int32_t /*mode*/) { return 0; }
int CCameraZQ20Sub::GetSIABinningMode(int32_t* /*mode*/) { return 0; }
int CCameraZQ20Sub::IsSIABinningModeAllowed(int32_t /*binning*/, int32_t /*sizeId*/, int32_t /*mode*/) { return 0; }
int CCameraZQ20Sub::SetSIAShiftBitsFor16(int32_t /*bits*/) { return 0; }
int CCameraZQ20Sub::GetSIAShiftBitsFor16(int32_t* /*bits*/) { return 0; }
int CCameraZQ20Sub::SetSIABytesAChannel(int32_t /*bytes*/) { return 0; }
int CCameraZQ20Sub::GetSIABytesAChannel(int32_t* /*bytes*/) { return 0; }
int CCameraZQ20Sub::SetSIACCDImageType(int32_t /*type*/) { return 0; }
int CCameraZQ20Sub::GetSIACCDImageType(int32_t* /*type*/) { return 0; }
int CCameraZQ20Sub::SetSIAAccumulateMode(int32_t /*mode*/) { return 0; }
int CCameraZQ20Sub::GetSIAAccumulateMode(int32_t* /*mode*/) { return 0; }
int CCameraZQ20Sub::SetSIAAccumulateTimes(int32_t /*times*/) { return 0; }
int CCameraZQ20Sub::GetSIAAccumulateTimes(int32_t* /*times*/) { return 0; }
int CCameraZQ20Sub::SetSIATrimmingRegion(const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::GetSIATrimmingRegion(tagCAM_RECTANGLE_EX* /*region*/, int /*lvCoordinates*/) { return 0; }
int CCameraZQ20Sub::IsSIATrimmingAllowed() const { return 0; }
int CCameraZQ20Sub::RenewSIATrimmingRegion(const tagCAM_LV_CONDITION& /*condition*/) { return 0; }
int CCameraZQ20Sub::GetSIACaptureRegion(uint32_t /*first*/[4], uint32_t /*second*/[4]) { return 0; }
int CCameraZQ20Sub::GetSIASensorRegion(tagCAM_ZQ_DISP_RECT* /*region*/) { return 0; }
int CCameraZQ20Sub::SetBleachCorrectionMode(int32_t /*mode*/) { return 0; }
int CCameraZQ20Sub::GetBleachCorrectionMode(int32_t* /*mode*/) { return 0; }
int CCameraZQ20Sub::GetHalationAndNRFlags(int* /*halation*/, int* /*noiseReduction*/) { return 0; }
int CCameraZQ20Sub::SetRECImageSize(int32_t /*width*/, int32_t /*height*/) { return 0; }
int CCameraZQ20Sub::GetRECImageSize(int32_t* /*width*/, int32_t* /*height*/) { return 0; }
int CCameraZQ20Sub::SetRECBinningMode(int32_t /*mode*/) { return 0; }
int CCameraZQ20Sub::GetRECBinningMode(int32_t* /*mode*/) { return 0; }
int CCameraZQ20Sub::SetRECTrimmingRegion(int32_t /*key*/, const tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::GetRECTrimmingRegion(int32_t /*key*/, tagCAM_RECTANGLE_EX* /*region*/) { return 0; }
int CCameraZQ20Sub::ChangeIPLUTMode(tagE_IP_LUT_MODE /*mode*/, int /*force*/) { return 0; }
tagE_IP_LUT_MODE CCameraZQ20Sub::GetIPLUTModeForLV(int32_t /*binning*/, int32_t /*expMode*/) { return static_cast<tagE_IP_LUT_MODE>(0); }
tagE_IP_LUT_MODE CCameraZQ20Sub::GetIPLUTModeForSIA(int32_t /*binning*/) { return static_cast<tagE_IP_LUT_MODE>(0); }
int CCameraZQ20Sub::SetEXPAdjustmentGainToLUT() { return 0; }
const int16_t* CCameraZQ20Sub::GetSWDevelopLUT(int32_t /*plane*/) { return nullptr; }
const int16_t* CCameraZQ20Sub::GetSWDevelopEdgeLUT() { return nullptr; }
int CCameraZQ20Sub::SetNewAsymmetryCmdFlag(uint32_t /*flag*/) { return 0; }
int CCameraZQ20Sub::SetIPPixelDefectsMode(int32_t /*mode*/) { return 0; }
int CCameraZQ20Sub::GetIPPixelDefectsMode(int32_t* /*mode*/) { return 0; }
int CCameraZQ20Sub::SetIPContrastMode(int32_t /*mode*/) { return 0; }
int CCameraZQ20Sub::SetEXPTargetValue(uint32_t /*value*/) { return 0; }
int CCameraZQ20Sub::SetIPOrientation(int32_t /*orientation*/, int32_t /*flag*/) { return 0; }
int CCameraZQ20Sub::CheckCreateLUTBuf() { return 0; }
int CCameraZQ20Sub::ReadDefaultLut() { return 0; }
int CCameraZQ20Sub::NotifyPartsLVStart() { return 0; }
int CCameraZQ20Sub::UpdateExposureControlCondition() { return 0; }
int CCameraZQ20Sub::ExecLVPatchProcessInMovieStart() { return 0; }
int CCameraZQ20Sub::ExecLvCameraPartsInMovieStop() { return 0; }
int CCameraZQ20Sub::CalculateFocusIndicator() { return 0; }
int CCameraZQ20Sub::ExecAeControl(CCameraZQ* /*camera*/, unsigned char* /*frame*/, int32_t /*width*/, int32_t /*height*/, int* /*changed*/, tagCAM_EXP_MODE* /*expMode*/) { return 0; }
int CCameraZQ20Sub::ExecWBCalibrationProcess(int32_t* /*done*/) { return 0; }
int CCameraZQ20Sub::ExecBBCalibrationProcess(int32_t* /*done*/) { return 0; }
int CCameraZQ20Sub::ExecLUTProcess(unsigned char* /*frame*/, int32_t /*width*/, int32_t /*height*/) { return 0; }
