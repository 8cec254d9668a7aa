/*
 * Declares a purely abstract interface: every operation is pure virtual, so each controller class
 * must supply all of them. Callers hold it by pointer and get an int status back; any value a
 * getter returns comes through an out-pointer. Most settings come as Set/Get pairs over the same
 * type. The operations from SetWBGain on mostly take no call-mode argument, so the call-mode rule
 * above cannot apply to those.
 */
#pragma once
// CExposureControllerCore: the interface of a camera's exposure controller, in the order of its
// operations. The argument named mode is the call mode: a part refuses 0 (asynchronous) with
// kCAM_WRONG_SYNCHRONIZED_MODE unless the operation says otherwise.
//
// Threads: see the controller classes.
#include <cstdint>

#include "driver/CamEnums.h"
#include "driver/CamTypes.h"
#include "parts/PartsTypes.h"
#include "platform/Export.h"

class ZQ_EXPORT CExposureControllerCore {
 public:
  // The virtual destructor lets an owner delete a concrete controller through a pointer to this
  // interface.
  virtual ~CExposureControllerCore() = default;
  virtual int Initialize(void* reserved) = 0;
  virtual int SetDefaultParameters() = 0;
  virtual int SetAdjustment(int mode, int32_t adjustment) = 0;
  virtual int GetAdjustment(int mode, int32_t* adjustment) = 0;
  virtual int RegisterEvaluateFunction(int mode, CAM_AE_EVALUATE_FUNC function, void* userData) = 0;
  virtual int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) = 0;
  virtual int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) = 0;
  virtual int SetMode(int mode, tagCAM_EXP_MODE expMode) = 0;
  virtual int GetMode(int mode, tagCAM_EXP_MODE* expMode) = 0;
  virtual int SetLock(int mode, tagCAM_AE_LOCK_STATE lock) = 0;
  virtual int GetLock(int mode, tagCAM_AE_LOCK_STATE* lock) = 0;
  virtual int SetTargetValue(int mode, uint32_t target) = 0;
  virtual int GetTargetValue(int mode, uint32_t* target) = 0;
  virtual int GetExposedStatus(int mode, tagCAM_AE_STATUS* status) = 0;
  virtual int ResetExposedStatus() = 0;
  // The setter's time pointer is non-const, so the signature lets an implementation write into the
  // caller's rational; callers should not pass a constant.
  virtual int SetAeShutterSpeed(int mode, tagCAM_RATIONAL* time) = 0;
  virtual int GetAeShutterSpeed(int mode, tagCAM_RATIONAL* time) = 0;
  virtual int SetManualShutterSpeed(int mode, tagCAM_RATIONAL* time) = 0;
  virtual int GetManualShutterSpeed(int mode, tagCAM_RATIONAL* time) = 0;
  virtual int SetIso(int mode, int32_t iso) = 0;
  virtual int GetIso(int mode, int32_t* iso) = 0;
  virtual int SetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) = 0;
  virtual int GetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) = 0;
  virtual int SetCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity) = 0;
  virtual int GetCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity) = 0;
  virtual int SetOneTimeAEConditions(int mode, int32_t count, int32_t timeoutMs) = 0;
  virtual int GetOneTimeAEConditions(int mode, int32_t* count, int32_t* timeoutMs) = 0;
  virtual int StopOneTime(int mode) = 0;
  virtual int StopExposure() = 0;
  virtual int GetAeValue(int mode, uint32_t* value) = 0;
  virtual int GetSFLAeValue(int mode, uint32_t* value) = 0;
  virtual int SetAeValueOffset(int mode, int32_t offset) = 0;
  virtual int AvePixels(int mode, tagCAM_AREA_AVE_EX* averages) = 0;
  // The gain and its second value are set together and come back together through GetIsoGain's two
  // out-pointers.
  virtual int SetIsoGain(int mode, int32_t gain, int32_t second) = 0;
  virtual int GetIsoGain(int mode, int32_t* gain, int32_t* second) = 0;
  virtual int SetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) = 0;
  virtual int GetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) = 0;
  // The per-frame step on a delivered live frame (task thread).
  virtual int ExecAeControl(void* camera, unsigned char* image, int width, int height, int bits, int* done,
                            tagCAM_EXP_MODE* expMode) = 0;
  // The gains are per-channel doubles, while SetBBOffset below takes int16_t offsets. Wider
  // integers narrow at the call, so an offset outside -32768 to 32767 does not arrive as written.
  virtual int SetWBGain(double red, double green, double blue) = 0;
  virtual int SetBBOffset(int16_t red, int16_t green, int16_t blue) = 0;
  virtual int SetLVBinningMode(tagCAM_LV_BINNING_MODE binning) = 0;
  // Takes the rectangle by value, unlike SetRegion's pointer, so there is no null case here.
  virtual int SetRegionBuffer(tagCAM_RECTANGLE_EX region) = 0;
  virtual int GetShutterSpeed(tagCAM_RATIONAL* time) = 0;
  virtual int SetAdjustmentMode(tagE_EXP_ADJUSTMENT_MODE adjustmentMode, int keep) = 0;
  virtual int GetAdjustmentMode(tagE_EXP_ADJUSTMENT_MODE* adjustmentMode) = 0;
  // Returns the gain itself rather than a status, so this call has no way to report a failure.
  virtual double GetAdjustmentGainForLUT() = 0;
  virtual int GetLastError(tagCAM_ERROR* error) = 0;
  // Fills two error records, error and detail, in one call, where GetLastError fills only one.
  virtual int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) = 0;
  // Takes nine int32_t values by position. Swapping two of them still compiles, so callers must
  // keep this exact order.
  virtual int SetParam(int32_t blockSize, int32_t levelDivisor, int32_t brightBlockLimit, int32_t brightLevel,
                       int32_t movementThreshold, int32_t shortPauseMs, int32_t largeMovementThreshold,
                       int32_t longPauseMs, int32_t histogramShift) = 0;
  virtual int SetIPColor(tagCAM_IP_COLOR_MODE colorMode) = 0;
  // Hands back three results at once: two int flags and an int32_t, each through its own pointer.
  virtual int GetExposureStatus(int* bit7, int* bit4, int32_t* low) = 0;
  virtual int SetCustomBWCoefficient(double red, double green, double blue) = 0;
  virtual int SetAECoefficientUse(int use) = 0;
  // The setter takes the number of times in count, but the getter has no count argument, so the
  // filled struct is its only result. GetRotationCount is a separate query.
  virtual int SetManualShutterSpeed2(int mode, tagCAM_ROTATE_RATIONALS* times, int32_t count) = 0;
  virtual int GetManualShutterSpeed2(int mode, tagCAM_ROTATE_RATIONALS* times) = 0;
  virtual int SetRotationCount(int mode, uint32_t count) = 0;
  virtual int GetRotationCount(int mode, uint32_t* count) = 0;
  virtual int SetSFL2Param(int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double parameter1, double parameter2) = 0;
  virtual int GetSFL2AeValue(int mode, uint32_t* value) = 0;
  virtual int SetHistRegion(int mode, const tagCAM_RECTANGLE_EX* region) = 0;
  virtual int GetHistRegion(int mode, tagCAM_RECTANGLE_EX* region) = 0;
  // The three coefficients are set and read as one group; the getter fills all three pointers.
  virtual int SetHistCoef(int mode, double coefficient1, double coefficient2, double coefficient3) = 0;
  virtual int GetHistCoef(int mode, double* coefficient1, double* coefficient2, double* coefficient3) = 0;
  // The automatic-target setting is a plain int, not an enum, and takes no call mode.
  virtual int SetAutoAETargetValueMode(int autoMode) = 0;
  virtual int GetAutoAETargetValueMode(int* autoMode) = 0;
  virtual int SetContrastMode(tagCAM_IP_CONTRAST_MODE contrast) = 0;
};
