#pragma once
// The operations of the camera interface CCameraCore in slot order (1 to 262; slot 0 is the
// virtual destructor), as one table. Each row gives the slot, the operation, its parameters and
// the argument list that passes them on unchanged; rows made with OP_EXPORTED also name the
// CAM_ function that forwards to the operation as it is. Operations without such a row entry
// are called only by the library itself or reached through a CAM_ function that shapes its
// arguments (see CamApi.h).
//
// Every operation returns int: nonzero on success; on failure the camera object keeps an error
// pair. The first int parameter named mode is the call mode (nonzero synchronous, 0 asynchronous).
//
// Use: #define OP(slot, name, params, args) and OP_EXPORTED(slot, name, params, args, export),
// then ZQ_CAMERA_OPERATIONS(OP, OP_EXPORTED).
#include <cstdint>

#include "driver/CamEnums.h"

// clang-format off
#define ZQ_CAMERA_OPERATIONS(OP, OP_EXPORTED) \
  OP(1, InitializeCamera, (int32_t boardIndex, int32_t* result, int option), (boardIndex, result, option)) \
  OP(2, DeleteCamera, (int mode), (mode)) \
  OP(3, SetLastError, (int mode, tagCAM_ERROR error, void* reserved), (mode, error, reserved)) \
  OP(4, GetLastError, (int mode, tagCAM_ERROR* error), (mode, error)) \
  OP_EXPORTED(5, InitCamera, (int mode, void* initializeParameters), (mode, initializeParameters), CAM_InitCameraEx) \
  OP_EXPORTED(6, OnRegisteredCallback, (tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error), (id, value, value2, error), CAM_OnRegisteredCallbackEx) \
  OP_EXPORTED(7, RegisterCallback, (CAM_CALLBACK_FUNC callback, void* userData), (callback, userData), CAM_RegisterCallbackEx) \
  OP_EXPORTED(8, GetRegisteredCallback, (CAM_CALLBACK_FUNC* callback, void** userData), (callback, userData), CAM_GetRegisteredCallbackEx) \
  OP_EXPORTED(9, GetVersion, (int mode, tagCAM_DEVICE_ID device, char* text), (mode, device, text), CAM_GetVersionEx) \
  OP_EXPORTED(10, SetTimeout, (int mode, uint32_t timeoutMs), (mode, timeoutMs), CAM_SetTimeoutEx) \
  OP_EXPORTED(11, GetTimeout, (int mode, uint32_t* timeoutMs), (mode, timeoutMs), CAM_GetTimeoutEx) \
  OP_EXPORTED(12, SetLightPathShutterState, (int mode, tagCAM_LIGHTPATH_SHUTTER_STATE state), (mode, state), CAM_SetLightPathShutterStateEx) \
  OP_EXPORTED(13, GetLightPathShutterState, (int mode, tagCAM_LIGHTPATH_SHUTTER_STATE* state), (mode, state), CAM_GetLightPathShutterStateEx) \
  OP_EXPORTED(14, SetSerialNumber, (int mode, tagCAM_DEVICE_ID device, const char* text), (mode, device, text), CAM_SetSerialNumberEx) \
  OP_EXPORTED(15, GetSerialNumber, (int mode, tagCAM_DEVICE_ID device, char* text), (mode, device, text), CAM_GetSerialNumberEx) \
  OP_EXPORTED(16, SetPowerState, (int mode, tagCAM_POWER_STATE state), (mode, state), CAM_SetPowerStateEx) \
  OP_EXPORTED(17, GetPowerState, (int mode, tagCAM_POWER_STATE* state), (mode, state), CAM_GetPowerStateEx) \
  OP_EXPORTED(18, GetCCDTemperature, (int mode, double* temperature), (mode, temperature), CAM_GetCCDTemperatureEx) \
  OP_EXPORTED(19, GetOutSideTemperature, (int mode, double* temperature), (mode, temperature), CAM_GetOutSideTemperatureEx) \
  OP_EXPORTED(20, SetCCDTargetTemperature, (int mode, int32_t temperature), (mode, temperature), CAM_SetCCDTargetTemperatureEx) \
  OP_EXPORTED(21, GetCCDTargetTemperature, (int mode, int32_t* temperature), (mode, temperature), CAM_GetCCDTargetTemperatureEx) \
  OP(22, GetCameraConnectionStatus, (int mode, tagCAM_CONNECT_STATUS* status), (mode, status)) \
  OP_EXPORTED(23, SetExternalTriggerCondition, (int mode, int first, int second, double delay, int third, int fourth, int fifth), (mode, first, second, delay, third, fourth, fifth), CAM_SetExternalTriggerConditionEx) \
  OP_EXPORTED(24, GetExternalTriggerCondition, (int mode, int* first, int* second, double* delay, int* third, int* fourth, int* fifth), (mode, first, second, delay, third, fourth, fifth), CAM_GetExternalTriggerConditionEx) \
  OP_EXPORTED(25, SetExternalTriggerState, (int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX state), (mode, state), CAM_SetExternalTriggerStateEx) \
  OP_EXPORTED(26, GetExternalTriggerState, (int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state), (mode, state), CAM_GetExternalTriggerStateEx) \
  OP_EXPORTED(27, GetVirtualCameraName, (int mode, char* name, uint32_t size, tagCAM_VIRTUAL_LEVEL* level), (mode, name, size, level), CAM_GetVirtualNameEx) \
  OP_EXPORTED(28, SetEXPAdjustment, (int mode, int32_t adjustment), (mode, adjustment), CAM_AE_SetAdjustmentEx) \
  OP_EXPORTED(29, GetEXPAdjustment, (int mode, int32_t* adjustment), (mode, adjustment), CAM_AE_GetAdjustmentEx) \
  OP_EXPORTED(30, RegisterEXPAeEvaluateFunction, (int mode, CAM_AE_EVALUATE_FUNC function, void* userData), (mode, function, userData), CAM_AE_RegisterEvaluateFunctionEx) \
  OP_EXPORTED(31, SetEXPAeRegion, (int mode, const tagCAM_RECTANGLE_EX* region), (mode, region), CAM_AE_SetRegionEx) \
  OP_EXPORTED(32, GetEXPAeRegion, (int mode, tagCAM_RECTANGLE_EX* region), (mode, region), CAM_AE_GetRegionEx) \
  OP_EXPORTED(33, SetEXPMode, (int mode, tagCAM_EXP_MODE expMode), (mode, expMode), CAM_EXP_SetModeEx) \
  OP_EXPORTED(34, GetEXPMode, (int mode, tagCAM_EXP_MODE* expMode), (mode, expMode), CAM_EXP_GetModeEx) \
  OP_EXPORTED(35, SetEXPAeLock, (int mode, tagCAM_AE_LOCK_STATE lock), (mode, lock), CAM_AE_SetLockEx) \
  OP_EXPORTED(36, GetEXPAeLock, (int mode, tagCAM_AE_LOCK_STATE* lock), (mode, lock), CAM_AE_GetLockEx) \
  OP_EXPORTED(37, SetEXPTargetValue, (int mode, uint32_t target), (mode, target), CAM_AE_SetTargetValueEx) \
  OP_EXPORTED(38, GetEXPTargetValue, (int mode, uint32_t* target), (mode, target), CAM_AE_GetTargetValueEx) \
  OP_EXPORTED(39, GetEXPExposedStatus, (int mode, tagCAM_AE_STATUS* status), (mode, status), CAM_AE_GetExposedStatusEx) \
  OP_EXPORTED(40, StopExpOneTime, (int mode), (mode), CAM_AE_StopOneTimeEx) \
  OP_EXPORTED(41, SetEXPAeShutterSpeed, (int mode, tagCAM_RATIONAL* speed), (mode, speed), CAM_EXP_SetAeShutterSpeedEx) \
  OP_EXPORTED(42, GetEXPAeShutterSpeed, (int mode, tagCAM_RATIONAL* speed), (mode, speed), CAM_EXP_GetAeShutterSpeedEx) \
  OP_EXPORTED(43, SetEXPManualShutterSpeed, (int mode, tagCAM_RATIONAL* speed), (mode, speed), CAM_EXP_SetManualShutterSpeedEx) \
  OP_EXPORTED(44, GetEXPManualShutterSpeed, (int mode, tagCAM_RATIONAL* speed), (mode, speed), CAM_EXP_GetManualShutterSpeedEx) \
  OP_EXPORTED(45, SetEXPIso, (int mode, int32_t iso), (mode, iso), CAM_EXP_SetIsoEx) \
  OP_EXPORTED(46, GetEXPIso, (int mode, int32_t* iso), (mode, iso), CAM_EXP_GetIsoEx) \
  OP_EXPORTED(47, SetEXPOneTimeAEConditions, (int mode, int32_t count, int32_t timeout), (mode, count, timeout), CAM_EXP_SetOneTimeAEConditionsEx) \
  OP_EXPORTED(48, GetEXPOneTimeAEConditions, (int mode, int32_t* count, int32_t* timeout), (mode, count, timeout), CAM_EXP_GetOneTimeAEConditionsEx) \
  OP_EXPORTED(49, GetEXPAeValue, (int mode, uint32_t* value), (mode, value), CAM_AE_GetAeValueEx) \
  OP_EXPORTED(50, AveEXPAePixels, (int mode, tagCAM_AREA_AVE_EX* average), (mode, average), CAM_AE_AvePixelsEx) \
  OP_EXPORTED(51, SetEXPIsoGain, (int mode, int32_t iso, int32_t gain), (mode, iso, gain), CAM_EXP_SetIsoGainEx) \
  OP_EXPORTED(52, GetEXPIsoGain, (int mode, int32_t* iso, int32_t* gain), (mode, iso, gain), CAM_EXP_GetIsoGainEx) \
  OP_EXPORTED(53, SetEXPGainedExposureMode, (int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gainedMode), (mode, gainedMode), CAM_EXP_SetGainedExposureModeEx) \
  OP_EXPORTED(54, GetEXPGainedExposureMode, (int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gainedMode), (mode, gainedMode), CAM_EXP_GetGainedExposureModeEx) \
  OP_EXPORTED(55, SetEXPCCDSensitivityMode, (int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity), (mode, sensitivity), CAM_EXP_SetCCDSensitivityModeEx) \
  OP_EXPORTED(56, GetEXPCCDSensitivityMode, (int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity), (mode, sensitivity), CAM_EXP_GetCCDSensitivityModeEx) \
  OP_EXPORTED(57, SetEXPRealExposureLimit, (int mode, tagCAM_RATIONAL* limit), (mode, limit), CAM_EXP_SetRealExposureLimitEx) \
  OP_EXPORTED(58, GetEXPRealExposureLimit, (int mode, tagCAM_RATIONAL* limit), (mode, limit), CAM_EXP_GetRealExposureLimitEx) \
  OP(59, GetFCSIndicatorValue, (int mode, int32_t* value, int32_t* maximum, int32_t* realValue, int32_t* realMaximum), (mode, value, maximum, realValue, realMaximum)) \
  OP(60, GetFCSIndicator32Value, (int mode, int32_t* value, int32_t* maximum, uint32_t* realValue, uint32_t* realMaximum), (mode, value, maximum, realValue, realMaximum)) \
  OP_EXPORTED(61, SetFCSRegion, (int mode, const tagCAM_RECTANGLE_EX* region), (mode, region), CAM_FCS_SetRegionEx) \
  OP_EXPORTED(62, GetFCSRegion, (int mode, tagCAM_RECTANGLE_EX* region), (mode, region), CAM_FCS_GetRegionEx) \
  OP_EXPORTED(63, ResetFCS, (int mode), (mode), CAM_FCS_ResetEx) \
  OP_EXPORTED(64, StartFCS, (int mode), (mode), CAM_FCS_StartEx) \
  OP_EXPORTED(65, StopFCS, (int mode), (mode), CAM_FCS_StopEx) \
  OP_EXPORTED(66, AveFCSPixels, (int mode, tagCAM_AREA_AVE_EX* average), (mode, average), CAM_FCS_AvePixelsEx) \
  OP_EXPORTED(67, CalibrateWBBalance, (int mode), (mode), CAM_WB_CalibrateBalanceEx) \
  OP_EXPORTED(68, SetWBMode, (int mode, tagCAM_WB_MODE wbMode), (mode, wbMode), CAM_WB_SetModeEx) \
  OP_EXPORTED(69, GetWBMode, (int mode, tagCAM_WB_MODE* wbMode), (mode, wbMode), CAM_WB_GetModeEx) \
  OP_EXPORTED(70, SetWBRegion, (int mode, tagCAM_RECTANGLE_EX* region), (mode, region), CAM_WB_SetRegionEx) \
  OP_EXPORTED(71, GetWBRegion, (int mode, tagCAM_RECTANGLE_EX* region), (mode, region), CAM_WB_GetRegionEx) \
  OP_EXPORTED(72, SetWBRGBGain, (int mode, double red, double green, double blue), (mode, red, green, blue), CAM_WB_SetRGBGainEx) \
  OP_EXPORTED(73, GetWBRGBGain, (int mode, double* red, double* green, double* blue), (mode, red, green, blue), CAM_WB_GetRGBGainEx) \
  OP_EXPORTED(74, AveWBPixels, (int mode, tagCAM_AREA_AVE_EX* average), (mode, average), CAM_WB_AvePixelsEx) \
  OP_EXPORTED(75, CalibrateBBBalance, (int mode), (mode), CAM_BB_CalibrateBalanceEx) \
  OP_EXPORTED(76, SetBBMode, (int mode, tagCAM_BB_MODE bbMode), (mode, bbMode), CAM_BB_SetModeEx) \
  OP_EXPORTED(77, GetBBMode, (int mode, tagCAM_BB_MODE* bbMode), (mode, bbMode), CAM_BB_GetModeEx) \
  OP_EXPORTED(78, SetBBRegion, (int mode, tagCAM_RECTANGLE_EX* region), (mode, region), CAM_BB_SetRegionEx) \
  OP_EXPORTED(79, GetBBRegion, (int mode, tagCAM_RECTANGLE_EX* region), (mode, region), CAM_BB_GetRegionEx) \
  OP_EXPORTED(80, SetBBRGBOffset, (int mode, int16_t red, int16_t green, int16_t blue), (mode, red, green, blue), CAM_BB_SetRGBOffsetEx) \
  OP_EXPORTED(81, GetBBRGBOffset, (int mode, int16_t* red, int16_t* green, int16_t* blue), (mode, red, green, blue), CAM_BB_GetRGBOffsetEx) \
  OP_EXPORTED(82, AveBBPixels, (int mode, tagCAM_AREA_AVE_EX* average), (mode, average), CAM_BB_AvePixelsEx) \
  OP_EXPORTED(83, SetIPOrientation, (int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount), (mode, orientation, mount), CAM_IP_SetOrientationEx) \
  OP_EXPORTED(84, GetIPOrientation, (int mode, tagCAM_IP_ORIENTATION* orientation, int32_t* mount), (mode, orientation, mount), CAM_IP_GetOrientationEx) \
  OP_EXPORTED(85, SetIPSharpness, (int mode, tagCAM_IP_SHARPNESS sharpness), (mode, sharpness), CAM_IP_SetSharpnessEx) \
  OP_EXPORTED(86, GetIPSharpness, (int mode, tagCAM_IP_SHARPNESS* sharpness), (mode, sharpness), CAM_IP_GetSharpnessEx) \
  OP_EXPORTED(87, SetIPColor, (int mode, tagCAM_IP_COLOR_MODE color), (mode, color), CAM_IP_SetColorEx) \
  OP_EXPORTED(88, GetIPColor, (int mode, tagCAM_IP_COLOR_MODE* color), (mode, color), CAM_IP_GetColorEx) \
  OP_EXPORTED(89, SetIPLuminanceLevel, (int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level), (mode, level), CAM_IP_SetLuminanceLevelEx) \
  OP_EXPORTED(90, GetIPLuminanceLevel, (int mode, tagCAM_IP_LEVEL_ADJUST_EX* level), (mode, level), CAM_IP_GetLuminanceLevelEx) \
  OP_EXPORTED(91, SetIPContrastMode, (int mode, tagCAM_IP_CONTRAST_MODE contrast), (mode, contrast), CAM_IP_SetContrastModeEx) \
  OP_EXPORTED(92, GetIPContrastMode, (int mode, tagCAM_IP_CONTRAST_MODE* contrast), (mode, contrast), CAM_IP_GetContrastModeEx) \
  OP_EXPORTED(93, SetIPLut, (int mode, int16_t** lut), (mode, lut), CAM_IP_SetLutEx) \
  OP_EXPORTED(94, GetIPLut, (int mode, int16_t** lut), (mode, lut), CAM_IP_GetLutEx) \
  OP_EXPORTED(95, SetIP3x4Matrix, (int mode, tagCAM_EST_DECIMAL (*matrix)[4]), (mode, matrix), CAM_EST_Set3x4MatrixEx) \
  OP_EXPORTED(96, GetIP3x4Matrix, (int mode, tagCAM_EST_DECIMAL (*matrix)[4]), (mode, matrix), CAM_EST_Get3x4MatrixEx) \
  OP_EXPORTED(97, SetIPChromaKeyMatrix, (int mode, tagCAM_EST_DECIMAL (*matrix)[2]), (mode, matrix), CAM_EST_SetChromaKeyMatrixEx) \
  OP_EXPORTED(98, GetIPChromaKeyMatrix, (int mode, tagCAM_EST_DECIMAL (*matrix)[2]), (mode, matrix), CAM_EST_GetChromaKeyMatrixEx) \
  OP_EXPORTED(99, SetIPSharpnessEffect, (int mode, double effect), (mode, effect), CAM_EST_SetSharpnessEffectEx) \
  OP_EXPORTED(100, GetIPSharpnessEffect, (int mode, double* effect), (mode, effect), CAM_EST_GetSharpnessEffectEx) \
  OP_EXPORTED(101, SetIPProcess, (int mode, int32_t process), (mode, process), CAM_IP_SetProcessEx) \
  OP_EXPORTED(102, GetIPProcess, (int mode, int32_t* process), (mode, process), CAM_IP_GetProcessEx) \
  OP_EXPORTED(103, SetIPNoiseReduction, (int mode, tagCAM_IP_NOISE_REDUCTION noiseReduction), (mode, noiseReduction), CAM_IP_SetNoiseReductionModeEx) \
  OP_EXPORTED(104, GetIPNoiseReduction, (int mode, tagCAM_IP_NOISE_REDUCTION* noiseReduction), (mode, noiseReduction), CAM_IP_GetNoiseReductionModeEx) \
  OP_EXPORTED(105, SetIPDarkImageTimes, (int mode, int32_t times), (mode, times), CAM_IP_SetDarkImageTimesEx) \
  OP_EXPORTED(106, GetIPDarkImageTimes, (int mode, int32_t* times), (mode, times), CAM_IP_GetDarkImageTimesEx) \
  OP_EXPORTED(107, GetIPOBClamp, (int mode, int32_t* clamp), (mode, clamp), CAM_IP_GetOBClampEx) \
  OP_EXPORTED(108, SetIPCustomBWCoefficient, (int mode, double red, double green, double blue), (mode, red, green, blue), CAM_IP_SetCustomBWCoefficientEx) \
  OP_EXPORTED(109, GetIPCustomBWCoefficient, (int mode, double* red, double* green, double* blue), (mode, red, green, blue), CAM_IP_GetCustomBWCoefficientEx) \
  OP_EXPORTED(110, SetIPColorSpace, (int mode, tagCAM_IP_COLOR_SPACE_MODE colorSpace), (mode, colorSpace), CAM_IP_SetColorSpace) \
  OP_EXPORTED(111, GetIPColorSpace, (int mode, tagCAM_IP_COLOR_SPACE_MODE* colorSpace), (mode, colorSpace), CAM_IP_GetColorSpace) \
  OP_EXPORTED(112, SetLVImageSize, (int mode, int32_t width, int32_t height), (mode, width, height), CAM_LV_SetImageSizeEx) \
  OP_EXPORTED(113, GetLVImageSize, (int mode, int32_t* width, int32_t* height), (mode, width, height), CAM_LV_GetImageSizeEx) \
  OP_EXPORTED(114, SetLVBinningMode, (int mode, tagCAM_LV_BINNING_MODE binning), (mode, binning), CAM_LV_SetBinningModeEx) \
  OP_EXPORTED(115, GetLVBinningMode, (int mode, tagCAM_LV_BINNING_MODE* binning), (mode, binning), CAM_LV_GetBinningModeEx) \
  OP_EXPORTED(116, SetLVZoom, (int mode, int32_t x, int32_t y, double rate), (mode, x, y, rate), CAM_LV_SetZoomEx) \
  OP_EXPORTED(117, GetLVZoom, (int mode, int32_t* x, int32_t* y, double* rate), (mode, x, y, rate), CAM_LV_GetZoomEx) \
  OP_EXPORTED(118, SetLVShiftBitsFor16, (int mode, int32_t bits), (mode, bits), CAM_LV_SetShiftBitsFor16Ex) \
  OP_EXPORTED(119, GetLVShiftBitsFor16, (int mode, int32_t* bits), (mode, bits), CAM_LV_GetShiftBitsFor16Ex) \
  OP_EXPORTED(120, StartLVMovie, (int mode, unsigned char* buffer), (mode, buffer), CAM_LV_StartMovieEx) \
  OP_EXPORTED(121, StopLVMovie, (int mode), (mode), CAM_LV_StopMovieEx) \
  OP_EXPORTED(122, ContinueLVMovie, (int mode, unsigned char* buffer), (mode, buffer), CAM_LV_ContinueMovieEx) \
  OP_EXPORTED(123, GetLVMovieState, (int mode, tagCAM_LV_MOVIE_STATE* state), (mode, state), CAM_LV_GetMovieStateEx) \
  OP_EXPORTED(124, SetLVCCDImageType, (int mode, tagCAM_LV_CCD_IMAGE_TYPE type), (mode, type), CAM_LV_SetCCDImageTypeEx) \
  OP_EXPORTED(125, GetLVCCDImageType, (int mode, tagCAM_LV_CCD_IMAGE_TYPE* type), (mode, type), CAM_LV_GetCCDImageTypeEx) \
  OP_EXPORTED(126, SetLVBytesAChannel, (int mode, int32_t bytes), (mode, bytes), CAM_LV_SetBytesAChannelEx) \
  OP_EXPORTED(127, GetLVBytesAChannel, (int mode, int32_t* bytes), (mode, bytes), CAM_LV_GetBytesAChannelEx) \
  OP_EXPORTED(128, SetRECBinningMode, (int mode, tagCAM_REC_BINNING_MODE binning), (mode, binning), CAM_REC_SetBinningModeEx) \
  OP_EXPORTED(129, GetRECBinningMode, (int mode, tagCAM_REC_BINNING_MODE* binning), (mode, binning), CAM_REC_GetBinningModeEx) \
  OP_EXPORTED(130, ContinueRECRecord, (int mode, unsigned char* buffer), (mode, buffer), CAM_REC_ContinueRecordEx) \
  OP_EXPORTED(131, SetRECImageSize, (int mode, int32_t width, int32_t height), (mode, width, height), CAM_REC_SetImageSizeEx) \
  OP_EXPORTED(132, GetRECImageSize, (int mode, int32_t* width, int32_t* height), (mode, width, height), CAM_REC_GetImageSizeEx) \
  OP_EXPORTED(133, StartRECRecord, (int mode, uint32_t channel, uint32_t recordingTime, uint32_t frameInterval, tagCAM_REC_RECORD_MODE recordMode, unsigned char* buffer, uint32_t bufferBytes, char* fileName, tagCAM_REC_FORMAT format, tagCAM_DISK_SIZE_EX* diskReserve), (mode, channel, recordingTime, frameInterval, recordMode, buffer, bufferBytes, fileName, format, diskReserve), CAM_REC_StartRecordEx) \
  OP_EXPORTED(134, GetRECRecordProgress, (int mode, uint32_t channel, uint32_t* progress1, uint32_t* progress2, uint32_t* progress3, uint32_t* progress4, uint32_t* progress5), (mode, channel, progress1, progress2, progress3, progress4, progress5), CAM_REC_GetRecordProgressEx) \
  OP_EXPORTED(135, GetRECRecordState, (int mode, uint32_t channel, uint32_t* state, uint32_t* reason, tagCAM_DISK_SIZE_EX* disk), (mode, channel, state, reason, disk), CAM_REC_GetRecordStateEx) \
  OP_EXPORTED(136, ResetRECRecordState, (int mode, uint32_t channel), (mode, channel), CAM_REC_ResetRecordStateEx) \
  OP_EXPORTED(137, StopRECRecord, (int mode, uint32_t channel, int discard), (mode, channel, discard), CAM_REC_StopRecordEx) \
  OP_EXPORTED(138, SetRECTrimmingRegion, (int mode, uint32_t channel, const tagCAM_RECTANGLE_EX* region), (mode, channel, region), CAM_REC_SetTrimmingRegionEx) \
  OP_EXPORTED(139, GetRECTrimmingRegion, (int mode, uint32_t channel, tagCAM_RECTANGLE_EX* region), (mode, channel, region), CAM_REC_GetTrimmingRegionEx) \
  OP_EXPORTED(140, FlushRECBuffer, (int mode, uint32_t channel, char* fileName), (mode, channel, fileName), CAM_REC_FlushBufferEx) \
  OP_EXPORTED(141, SetSIABytesAChannel, (int mode, int32_t bytes), (mode, bytes), CAM_SIA_SetBytesAChannelEx) \
  OP_EXPORTED(142, GetSIABytesAChannel, (int mode, int32_t* bytes), (mode, bytes), CAM_SIA_GetBytesAChannelEx) \
  OP_EXPORTED(143, SetSIAShiftBitsFor16, (int mode, int32_t bits), (mode, bits), CAM_SIA_SetShiftBitsFor16Ex) \
  OP_EXPORTED(144, GetSIAShiftBitsFor16, (int mode, int32_t* bits), (mode, bits), CAM_SIA_GetShiftBitsFor16Ex) \
  OP_EXPORTED(145, SetSIAAccumulateMode, (int mode, tagCAM_SIA_ACCUMULATE_MODE accumulate), (mode, accumulate), CAM_SIA_SetAccumulateModeEx) \
  OP_EXPORTED(146, GetSIAAccumulateMode, (int mode, tagCAM_SIA_ACCUMULATE_MODE* accumulate), (mode, accumulate), CAM_SIA_GetAccumulateModeEx) \
  OP_EXPORTED(147, SetSIAAccumulateTimes, (int mode, int32_t times), (mode, times), CAM_SIA_SetAccumulateTimesEx) \
  OP_EXPORTED(148, GetSIAAccumulateTimes, (int mode, int32_t* times), (mode, times), CAM_SIA_GetAccumulateTimesEx) \
  OP_EXPORTED(149, SetSIAImageSize, (int mode, int32_t width, int32_t height), (mode, width, height), CAM_SIA_SetImageSizeEx) \
  OP_EXPORTED(150, GetSIAImageSize, (int mode, int32_t* width, int32_t* height), (mode, width, height), CAM_SIA_GetImageSizeEx) \
  OP_EXPORTED(151, SetSIABinningMode, (int mode, tagCAM_SIA_BINNING_MODE binning), (mode, binning), CAM_SIA_SetBinningModeEx) \
  OP_EXPORTED(152, GetSIABinningMode, (int mode, tagCAM_SIA_BINNING_MODE* binning), (mode, binning), CAM_SIA_GetBinningModeEx) \
  OP_EXPORTED(153, SetSIATrimmingRegion, (int mode, const tagCAM_RECTANGLE_EX* region), (mode, region), CAM_SIA_SetTrimmingRegionEx) \
  OP_EXPORTED(154, GetSIATrimmingRegion, (int mode, tagCAM_RECTANGLE_EX* region), (mode, region), CAM_SIA_GetTrimmingRegionEx) \
  OP_EXPORTED(155, GetSIACaptureImageSize, (int mode, int32_t* width, int32_t* height, int32_t* bytesPerLine, int32_t* bytes), (mode, width, height, bytesPerLine, bytes), CAM_SIA_GetCaptureImageSizeEx) \
  OP_EXPORTED(156, SetSIAPreCaptureMode, (int mode, tagCAM_SIA_PRECAPTUREMODE preCapture), (mode, preCapture), CAM_SIA_SetPreCaptureModeEx) \
  OP_EXPORTED(157, GetSIAPreCaptureMode, (int mode, tagCAM_SIA_PRECAPTUREMODE* preCapture), (mode, preCapture), CAM_SIA_GetPreCaptureModeEx) \
  OP_EXPORTED(158, CaptureSIA, (int mode, void* buffer), (mode, buffer), CAM_SIA_CaptureEx) \
  OP_EXPORTED(159, StopSIA, (int mode), (mode), CAM_SIA_StopEx) \
  OP_EXPORTED(160, ContinueSIACapture, (int mode, void* buffer), (mode, buffer), CAM_SIA_ContinueCaptureEx) \
  OP_EXPORTED(161, GetSIACaptureProgress, (int mode, int32_t* done, int32_t* total, int32_t* remaining), (mode, done, total, remaining), CAM_SIA_GetCaptureProgressEx) \
  OP_EXPORTED(162, SetSIACCDImageType, (int mode, tagCAM_SIA_CCD_IMAGE_TYPE type), (mode, type), CAM_SIA_SetCCDImageTypeEx) \
  OP_EXPORTED(163, GetSIACCDImageType, (int mode, tagCAM_SIA_CCD_IMAGE_TYPE* type), (mode, type), CAM_SIA_GetCCDImageTypeEx) \
  OP_EXPORTED(164, SetEepromData, (int mode, uint32_t address, uint32_t count, uint16_t* words), (mode, address, count, words), CAM_EST_SetEepromDataEx) \
  OP_EXPORTED(165, GetEepromData, (int mode, uint32_t address, uint32_t count, uint16_t* words), (mode, address, count, words), CAM_EST_GetEepromDataEx) \
  OP_EXPORTED(166, SetEepromDataAll, (int mode, uint16_t* words), (mode, words), CAM_EST_SetEepromDataAllEx) \
  OP_EXPORTED(167, GetEepromDataAll, (int mode, uint16_t* words), (mode, words), CAM_EST_GetEepromDataAllEx) \
  OP_EXPORTED(168, SetMemoryData, (int mode, uint32_t address, uint32_t count, uint32_t* values), (mode, address, count, values), CAM_EST_SetMemoryDataEx) \
  OP_EXPORTED(169, GetMemoryData, (int mode, uint32_t address, uint32_t count, uint32_t* values), (mode, address, count, values), CAM_EST_GetMemoryDataEx) \
  OP(170, GetDetailError, (int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail), (mode, error, detail)) \
  OP_EXPORTED(171, SetCameraDebugReg, (int mode, tagCAM_DEBUG_REGISTER_EX reg, uint16_t address, uint16_t value), (mode, reg, address, value), CAM_EST_SetCameraDebugRegEx) \
  OP_EXPORTED(172, GetCameraDebugReg, (int mode, tagCAM_DEBUG_REGISTER_EX reg, uint16_t address, uint16_t* value), (mode, reg, address, value), CAM_EST_GetCameraDebugRegEx) \
  OP(173, SetCameraParam, (uint32_t code, uint16_t* data, int32_t length, uint16_t index), (code, data, length, index)) \
  OP(174, SetCameraParam, (uint32_t code, uint16_t* data, int32_t length), (code, data, length)) \
  OP(175, GetCameraParam, (uint32_t code, uint16_t* data, int32_t* length, uint16_t index), (code, data, length, index)) \
  OP(176, GetCameraParam, (uint32_t code, uint16_t* data, int32_t* length), (code, data, length)) \
  OP_EXPORTED(177, GetTemperature, (int mode, tagCAM_TEMPERATURE_TYPE_EX type, double* temperature), (mode, type, temperature), CAM_GetTemperatureEx) \
  OP_EXPORTED(178, GetLightPathShutterCounter, (int mode, uint32_t* counter), (mode, counter), CAM_GetLightPathShutterCounterEx) \
  OP(179, GetInternalParam, (int32_t id, int32_t* value), (id, value)) \
  OP_EXPORTED(180, Update, (int mode, tagCAM_EST_UPDATE_DATA* data), (mode, data), CAM_EST_UpdateEx) \
  OP_EXPORTED(181, GetFWMemoryData, (int mode, uint32_t address, uint32_t count, unsigned char* data), (mode, address, count, data), CAM_EST_GetFWMemoryDataEx) \
  OP_EXPORTED(182, GetFWCPUMemoryData, (int mode, uint32_t address, uint32_t count, unsigned char* data), (mode, address, count, data), CAM_EST_GetFWCPUMemoryDataEx) \
  OP_EXPORTED(183, SetBehaviorMode, (int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value), (mode, behavior, value), CAM_EST_SetBehaviorModeEx) \
  OP(184, GetVersionFromHW, (tagCAM_DEVICE_ID device, char* text), (device, text)) \
  OP_EXPORTED(185, GetImageInformation, (int mode, CAM_IMAGE_INFO* info), (mode, info), CAM_GetImageInformation) \
  OP_EXPORTED(186, GetSIAImageInformation, (int mode, CAM_SIA_IMAGE_INFO* info), (mode, info), CAM_SIA_GetImageInformation) \
  OP_EXPORTED(187, LnkUartOpen, (int mode, uint32_t baudRate, uint32_t option), (mode, baudRate, option), CAM_LNK_OpenEx) \
  OP_EXPORTED(188, LnkSendFrame, (int mode, unsigned char* frame, uint32_t length), (mode, frame, length), CAM_LNK_Send) \
  OP(189, LnkSendFrameComplete, (), ()) \
  OP_EXPORTED(190, LnkReceiveFrame, (int mode, unsigned char* frame, uint32_t* length), (mode, frame, length), CAM_LNK_Receive) \
  OP_EXPORTED(191, LnkGetReceiveStatus, (int mode, tagCAM_LNK_STATUS* status), (mode, status), CAM_LNK_GetReceiveStatus) \
  OP_EXPORTED(192, LnkGetSendStatus, (int mode, tagCAM_LNK_STATUS* status), (mode, status), CAM_LNK_GetSendStatus) \
  OP_EXPORTED(193, LnkGetErrStatus, (int mode, tagCAM_LNK_ERROR_STATUS* status), (mode, status), CAM_LNK_GetErrorStatus) \
  OP_EXPORTED(194, LnkUartClose, (int mode), (mode), CAM_LNK_Close) \
  OP_EXPORTED(195, SetInstructCamera, (int mode, int32_t instruction), (mode, instruction), CAM_EST_SetInstructCamera) \
  OP_EXPORTED(196, SetAeMode, (int mode, tagCAM_AE_MODE aeMode), (mode, aeMode), CAM_AE_SetModeEx) \
  OP_EXPORTED(197, GetAeMode, (int mode, tagCAM_AE_MODE* aeMode), (mode, aeMode), CAM_AE_GetModeEx) \
  OP_EXPORTED(198, SetWBColorTemperature, (int mode, tagCAM_WB_COLOR_TEMPERATURE temperature), (mode, temperature), CAM_WB_SetColorTemperatureEx) \
  OP_EXPORTED(199, GetWBColorTemperature, (int mode, tagCAM_WB_COLOR_TEMPERATURE* temperature), (mode, temperature), CAM_WB_GetColorTemperatureEx) \
  OP_EXPORTED(200, SetIPImageTransferMode, (int mode, tagCAM_IP_TRANSFER_MODE transfer), (mode, transfer), CAM_IP_SetImageTransferModeEx) \
  OP_EXPORTED(201, GetIPImageTransferMode, (int mode, tagCAM_IP_TRANSFER_MODE* transfer), (mode, transfer), CAM_IP_GetImageTransferModeEx) \
  OP_EXPORTED(202, GetImagerPixelSize, (int mode, int32_t binningX, int32_t binningY, double* width, double* height), (mode, binningX, binningY, width, height), CAM_GetImagerPixelSizeEx) \
  OP_EXPORTED(203, SetWBGainOtwb, (int mode), (mode), CAM_WB_SetGainOtwbEx) \
  OP_EXPORTED(204, SetCameraRegister, (int mode, tagCAM_REGISTER_EX reg, uint16_t address, uint32_t value), (mode, reg, address, value), CAM_EST_SetCameraRegisterEx) \
  OP_EXPORTED(205, GetCameraRegister, (int mode, tagCAM_REGISTER_EX reg, uint16_t address, uint32_t* value), (mode, reg, address, value), CAM_EST_GetCameraRegisterEx) \
  OP_EXPORTED(206, SetLVROI, (int mode, const tagCAM_RECTANGLE_EX* roi), (mode, roi), CAM_LV_SetROI) \
  OP_EXPORTED(207, GetLVROI, (int mode, tagCAM_RECTANGLE_EX* roi), (mode, roi), CAM_LV_GetROI) \
  OP_EXPORTED(208, SetRECROI, (int mode, const tagCAM_RECTANGLE_EX* roi), (mode, roi), CAM_REC_SetROI) \
  OP_EXPORTED(209, GetRECROI, (int mode, tagCAM_RECTANGLE_EX* roi), (mode, roi), CAM_REC_GetROI) \
  OP_EXPORTED(210, SetSIAROI, (int mode, const tagCAM_RECTANGLE_EX* roi), (mode, roi), CAM_SIA_SetROI) \
  OP_EXPORTED(211, GetSIAROI, (int mode, tagCAM_RECTANGLE_EX* roi), (mode, roi), CAM_SIA_GetROI) \
  OP_EXPORTED(212, SetWBYUVGain, (int mode, double y, double u, double v), (mode, y, u, v), CAM_WB_SetYUVGainEx) \
  OP_EXPORTED(213, GetWBYUVGain, (int mode, double* y, double* u, double* v), (mode, y, u, v), CAM_WB_GetYUVGainEx) \
  OP_EXPORTED(214, SetRECWorkBuffer, (int mode, void* buffer, uint32_t bytes), (mode, buffer, bytes), CAM_REC_SetWorkBuffer) \
  OP_EXPORTED(215, SetRandomTriggerCondition, (int mode, int condition1, int condition2), (mode, condition1, condition2), CAM_SetRandomTriggerCondition) \
  OP_EXPORTED(216, GetRandomTriggerCondition, (int mode, int* condition1, int* condition2), (mode, condition1, condition2), CAM_GetRandomTriggerCondition) \
  OP_EXPORTED(217, SetEXPAeHistRegion, (int mode, const tagCAM_RECTANGLE_EX* region), (mode, region), CAM_AE_SetHistRegionEx) \
  OP_EXPORTED(218, GetEXPAeHistRegion, (int mode, tagCAM_RECTANGLE_EX* region), (mode, region), CAM_AE_GetHistRegionEx) \
  OP_EXPORTED(219, SetEXPAeHistCoef, (int mode, double coefficient1, double coefficient2, double coefficient3), (mode, coefficient1, coefficient2, coefficient3), CAM_AE_SetHistCoef) \
  OP_EXPORTED(220, GetEXPAeHistCoef, (int mode, double* coefficient1, double* coefficient2, double* coefficient3), (mode, coefficient1, coefficient2, coefficient3), CAM_AE_GetHistCoef) \
  OP_EXPORTED(221, SetEXPSFL2Param, (int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double parameter1, double parameter2), (mode, sfl2Mode, parameter1, parameter2), CAM_AE_SetSFL2Param) \
  OP_EXPORTED(222, SetExposureRotation, (int mode, uint32_t count, tagCAM_ROTATE_RATIONALS* shutters), (mode, count, shutters), CAM_EXP_SetExposureRotation) \
  OP_EXPORTED(223, GetExposureRotation, (int mode, uint32_t* count, tagCAM_ROTATE_RATIONALS* shutters), (mode, count, shutters), CAM_EXP_GetExposureRotation) \
  OP_EXPORTED(224, SetAntiHalationMode, (int mode, tagCAM_IP_ANTI_HALATION_MODE antiHalation, int32_t level, int32_t saturation, int32_t strength), (mode, antiHalation, level, saturation, strength), CAM_IP_SetAntiHalationMode) \
  OP_EXPORTED(225, GetAntiHalationMode, (int mode, tagCAM_IP_ANTI_HALATION_MODE* antiHalation, int32_t* level, int32_t* saturation, int32_t* strength, CAM_IP_NOISE_SUPPRESSION_INFO* info), (mode, antiHalation, level, saturation, strength, info), CAM_IP_GetAntiHalationMode) \
  OP_EXPORTED(226, SetDevNoiseReductionMode, (int mode, tagCAM_IP_DEV_NR_MODE nrMode), (mode, nrMode), CAM_IP_SetDevNoiseReductionMode) \
  OP_EXPORTED(227, GetDevNoiseReductionMode, (int mode, tagCAM_IP_DEV_NR_MODE* nrMode), (mode, nrMode), CAM_IP_GetDevNoiseReductionMode) \
  OP_EXPORTED(228, SetBleachCorrectionMode, (int mode, tagCAM_IP_BLEACH_CORRECTION_MODE bleach), (mode, bleach), CAM_IP_SetBleachCorrectionMode) \
  OP_EXPORTED(229, GetBleachCorrectionMode, (int mode, tagCAM_IP_BLEACH_CORRECTION_MODE* bleach), (mode, bleach), CAM_IP_GetBleachCorrectionMode) \
  OP_EXPORTED(230, IsAntiHalationAvailable, (int mode, int* available), (mode, available), CAM_IP_IsAntiHalationAvailable) \
  OP_EXPORTED(231, IsDevNoiseReductionAvailable, (int mode, int* available), (mode, available), CAM_IP_IsDevNoiseReductionAvailable) \
  OP_EXPORTED(232, Set8ColorAdjustmentMode, (int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE adjustment, uint16_t value1, uint16_t value2, uint16_t value3, uint32_t value4), (mode, adjustment, value1, value2, value3, value4), CAM_IP_Set8ColorAdjustmentMode) \
  OP_EXPORTED(233, StartRandomTriggerCapture, (int mode, void* buffer), (mode, buffer), CAM_SIA_StartRandomTriggerCapture) \
  OP_EXPORTED(234, ContinueRandomTriggerCapture, (int mode, void* buffer), (mode, buffer), CAM_SIA_ContinueRandomTriggerCapture) \
  OP_EXPORTED(235, StopRandomTriggerCapture, (int mode), (mode), CAM_SIA_StopRandomTriggerCapture) \
  OP_EXPORTED(236, SetSIAImageSizeAndMode, (int mode, int32_t width, int32_t height, tagCAM_SIA_SHIFT_MODE shift), (mode, width, height, shift), CAM_SIA_SetImageSizeAndMode) \
  OP_EXPORTED(237, GetSIAImageSizeAndMode, (int mode, int32_t* width, int32_t* height, tagCAM_SIA_SHIFT_MODE* shift), (mode, width, height, shift), CAM_SIA_GetImageSizeAndMode) \
  OP_EXPORTED(238, AttachSIAWorkBuffer, (int mode, uint64_t bytes, uint64_t* attachedBytes, void** buffer), (mode, bytes, attachedBytes, buffer), CAM_SIA_AttachWorkBuffer) \
  OP_EXPORTED(239, DetachSIAWorkBuffer, (int mode), (mode), CAM_SIA_DetachWorkBuffer) \
  OP(240, GetActualImageInfo, (int mode, int32_t* width, int32_t* height, int32_t* offsetX, int32_t* offsetY), (mode, width, height, offsetX, offsetY)) \
  OP_EXPORTED(241, GetWDRState, (int mode, int* state), (mode, state), CAM_EST_GetWDRState) \
  OP_EXPORTED(242, GetShadingImageSize, (int mode, int32_t* bytes), (mode, bytes), CAM_EST_GetShadingImageSize) \
  OP_EXPORTED(243, CreateBlackShadingCorrectionData, (int mode, tagCAM_RATIONAL* shutter, void* data), (mode, shutter, data), CAM_EST_CreateBlackShadingCorrectionData) \
  OP_EXPORTED(244, CreateWhiteShadingCorrectionData, (int mode, tagCAM_RATIONAL* shutter, void* blackData, void* data), (mode, shutter, blackData, data), CAM_EST_CreateWhiteShadingCorrectionData) \
  OP_EXPORTED(245, ApplyShadingCorrectionData, (int mode, void* blackData, void* whiteData), (mode, blackData, whiteData), CAM_EST_ApplyShadingCorrectionData) \
  OP_EXPORTED(246, SetAFEData, (int mode, uint16_t address, uint32_t value), (mode, address, value), CAM_EST_SetAFEData) \
  OP_EXPORTED(247, SetAFEData2, (int mode, uint16_t address, uint32_t value), (mode, address, value), CAM_EST_SetAFEData2) \
  OP_EXPORTED(248, GetFlsData, (int mode, uint32_t address, uint16_t* value), (mode, address, value), CAM_EST_GetFlsData) \
  OP(249, InitializeBoard, (int32_t boardIndex, int32_t* result), (boardIndex, result)) \
  OP_EXPORTED(250, GetImageInformation2, (int mode, void* info, void* extra), (mode, info, extra), CAM_GetImageInformation2) \
  OP_EXPORTED(251, LnkGetSendCount, (int mode, uint32_t* count), (mode, count), CAM_LNK_GetSendCount) \
  OP_EXPORTED(252, LnkGetReceiveCount, (int mode, uint32_t* count), (mode, count), CAM_LNK_GetReceiveCount) \
  OP_EXPORTED(253, SetAutoAETargetValueMode, (int mode, int autoMode), (mode, autoMode), CAM_AE_SetAutoAETargetValueMode) \
  OP_EXPORTED(254, GetAutoAETargetValueMode, (int mode, int* autoMode), (mode, autoMode), CAM_AE_GetAutoAETargetValueMode) \
  OP_EXPORTED(255, SetDetectAndSetPixelDefectsDone, (int mode), (mode), CAM_SetDetectAndSetPixelDefectsDone) \
  OP_EXPORTED(256, StartSWTrigger, (int mode), (mode), CAM_SIA_StartSWTrigger) \
  OP(257, StopSWTrigger, (int mode, int option), (mode, option)) \
  OP(258, RestartSWTrigger, (), ()) \
  OP(259, PauseSWTrigger, (), ()) \
  OP(260, PauseOrRestartSWTrigger, (int mode), (mode)) \
  OP_EXPORTED(261, SetIPPixelDefectsMode, (int mode, tagCAM_IP_PIXEC_DEFECTS_MODE defects), (mode, defects), CAM_IP_SetPixelDefectsMode) \
  OP_EXPORTED(262, GetIPPixelDefectsMode, (int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* defects), (mode, defects), CAM_IP_GetPixelDefectsMode)
// clang-format on

// The number of slots, destructor included.
constexpr int kCameraCoreSlotCount = 263;
