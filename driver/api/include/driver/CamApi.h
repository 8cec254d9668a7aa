/*
 * Declares the exported C entry points of the camera driver, grouped by prefix into creation and
 * errors, general operations, and the AE, BB, EST, EXP, FCS, IP, LNK, LV, REC, SIA and WB
 * families. Most families pair a Set function that takes values with a Get function that takes
 * pointers to the same types, in the same order. ZQ_CAM_API marks each declaration for export, and
 * the extern "C" block gives C linkage so C and C++ callers link to the same unmangled names. The
 * macro is undefined at the end, so it does not leak into files that include this header.
 */
#pragma once
// The function interface of the camera driver library: 262 plain C functions.
//
// A camera handle is the void* returned by CAM_CreateCameraEx; every function that addresses a
// camera takes it first. Apart from creation, enumeration, removal and the error functions, each
// function passes its arguments on to one operation of the camera object and returns its result:
// nonzero on success; on failure the camera keeps an error pair (CAM_GetLastErrorEx,
// CAM_EST_GetDetailErrorEx). The first int after the handle is the call mode: nonzero
// synchronous, 0 asynchronous (the result arrives through the registered callback).
//
// Strings are UTF-8. Widths follow the Windows original: long is int32_t, unsigned long uint32_t.
//
// The header compiles as C11 and as C++. No exception leaves a function: one that arises inside
// fails the call with the pair (kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR) in the camera's
// error pair, or in the global pair when no camera is addressed.
//
// Threads: creation, deletion and enumeration are to be called from one application thread at
// a time (the current camera and the global error pair are process-wide); the camera's own
// operations document their threads with the camera classes.
#include <stdint.h>

#include "driver/CamEnums.h"
#include "driver/CamError.h"
#include "platform/Export.h"

// Undefined at the end of the header, so it applies only to these declarations and cannot clash
// with an includer's macro of the same name.
#define ZQ_CAM_API ZQ_EXPORT

#ifdef __cplusplus
extern "C" {
#endif

// --- Creation, enumeration and removal ---

// Creates the one camera object of the process from a camera name ("ZQ11:2": model prefix and
// board number). Mode must be nonzero. Returns the handle, or null with the reason in the
// global error pair (CAM_GetLastErrorEx with a null handle).
ZQ_CAM_API void* CAM_CreateCameraEx(const char* name, int mode);
// As CAM_CreateCameraEx; option is handed to the model's initialisation.
ZQ_CAM_API void* CAM_CreateCameraEx2(const char* name, int mode, int option);
// Removes the camera object. The handle value 0xFFFFFFFF stands for the current camera.
ZQ_CAM_API int CAM_DeleteCameraEx(void* camera, int mode);
// Lists connected cameras into names[0..count-1], each of size bytes (count 2..10, size 7..33).
// A first name beginning with "__BOARD__" asks for board names. Refused while a camera exists.
ZQ_CAM_API int CAM_EnumCameraEx(int mode, char** names, int count, int size);
// 1 when camera is the current camera object.
ZQ_CAM_API int CAM_IsCameraObjectValidEx(void* camera);
// Start and end of the IEEE-1394 side; enumeration of the FireWire cameras.
ZQ_CAM_API int CAM_InitializeSDK(void);
// The explicit void parameter list makes C read these as taking no arguments rather than
// unspecified ones. Neither function takes a handle or a mode.
ZQ_CAM_API int CAM_TerminateSDK(void);
// Has the same parameters as CAM_EnumCameraEx: a mode, then count buffers of size bytes each.
ZQ_CAM_API int CAM_Enum1394CameraEx(int mode, char** names, int count, int size);

// --- Errors ---

// With a null handle these use the global error pair (the result of the last create,
// enumerate or delete, and a copy of the camera's pair each time it is read through them).
ZQ_CAM_API int CAM_SetLastErrorEx(void* camera, int mode, tagCAM_ERROR error, void* reserved);
// With a null handle this is the only way to learn why CAM_CreateCameraEx failed, because that
// call returns no handle to pass.
ZQ_CAM_API int CAM_GetLastErrorEx(void* camera, int mode, tagCAM_ERROR* error);

// --- General operations ---
ZQ_CAM_API int CAM_InitCameraEx(void* camera, int mode, void* initializeParameters);
// Unlike most camera operations it takes no mode argument, so the synchronous or asynchronous
// choice does not apply. It takes the same callback id, two values and an error as parameters.
ZQ_CAM_API int CAM_OnRegisteredCallbackEx(void* camera, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2,
                                          tagCAM_ERROR error);
// Takes no mode argument. CAM_GetRegisteredCallbackEx takes pointers to receive a callback and its
// userData.
ZQ_CAM_API int CAM_RegisterCallbackEx(void* camera, CAM_CALLBACK_FUNC callback, void* userData);
ZQ_CAM_API int CAM_GetRegisteredCallbackEx(void* camera, CAM_CALLBACK_FUNC* callback, void** userData);
// text is a bare char* with no size argument, so the caller's buffer must be large enough for
// whatever is written. CAM_GetSerialNumberEx takes its text the same way.
ZQ_CAM_API int CAM_GetVersionEx(void* camera, int mode, tagCAM_DEVICE_ID device, char* text);
// The timeout is passed by value in the setter and through a pointer in the getter.
ZQ_CAM_API int CAM_SetTimeoutEx(void* camera, int mode, uint32_t timeoutMs);
ZQ_CAM_API int CAM_GetTimeoutEx(void* camera, int mode, uint32_t* timeoutMs);
ZQ_CAM_API int CAM_SetLightPathShutterStateEx(void* camera, int mode, tagCAM_LIGHTPATH_SHUTTER_STATE state);
ZQ_CAM_API int CAM_GetLightPathShutterStateEx(void* camera, int mode, tagCAM_LIGHTPATH_SHUTTER_STATE* state);
// The setter takes a const string and a device id, and the getter writes into a caller buffer with
// no size argument.
ZQ_CAM_API int CAM_SetSerialNumberEx(void* camera, int mode, tagCAM_DEVICE_ID device, const char* text);
ZQ_CAM_API int CAM_GetSerialNumberEx(void* camera, int mode, tagCAM_DEVICE_ID device, char* text);
ZQ_CAM_API int CAM_SetPowerStateEx(void* camera, int mode, tagCAM_POWER_STATE state);
ZQ_CAM_API int CAM_GetPowerStateEx(void* camera, int mode, tagCAM_POWER_STATE* state);
// The temperature readings are double, while the CCD target temperature below is a whole int32_t.
ZQ_CAM_API int CAM_GetCCDTemperatureEx(void* camera, int mode, double* temperature);
ZQ_CAM_API int CAM_GetOutSideTemperatureEx(void* camera, int mode, double* temperature);
ZQ_CAM_API int CAM_SetCCDTargetTemperatureEx(void* camera, int mode, int32_t temperature);
ZQ_CAM_API int CAM_GetCCDTargetTemperatureEx(void* camera, int mode, int32_t* temperature);
// The getter takes pointers to the same five ints and one double, in the same order as the setter.
ZQ_CAM_API int CAM_SetExternalTriggerConditionEx(void* camera, int mode, int first, int second, double delay, int third,
                                                 int fourth, int fifth);
ZQ_CAM_API int CAM_GetExternalTriggerConditionEx(void* camera, int mode, int* first, int* second, double* delay,
                                                 int* third, int* fourth, int* fifth);
ZQ_CAM_API int CAM_SetExternalTriggerStateEx(void* camera, int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX state);
ZQ_CAM_API int CAM_GetExternalTriggerStateEx(void* camera, int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state);
// Unlike CAM_GetVersionEx, this one takes the buffer size with the name and also returns a level
// through a pointer.
ZQ_CAM_API int CAM_GetVirtualNameEx(void* camera, int mode, char* name, uint32_t size, tagCAM_VIRTUAL_LEVEL* level);
ZQ_CAM_API int CAM_GetTemperatureEx(void* camera, int mode, tagCAM_TEMPERATURE_TYPE_EX type, double* temperature);
ZQ_CAM_API int CAM_GetLightPathShutterCounterEx(void* camera, int mode, uint32_t* counter);
ZQ_CAM_API int CAM_GetImageInformation(void* camera, int mode, CAM_IMAGE_INFO* info);
// The binning factors go in by value, and the pixel width and height come back as doubles.
ZQ_CAM_API int CAM_GetImagerPixelSizeEx(void* camera, int mode, int32_t binningX, int32_t binningY, double* width,
                                        double* height);
ZQ_CAM_API int CAM_SetRandomTriggerCondition(void* camera, int mode, int condition1, int condition2);
ZQ_CAM_API int CAM_GetRandomTriggerCondition(void* camera, int mode, int* condition1, int* condition2);
// Both info and extra are untyped pointers, so their layout is not fixed by this header.
ZQ_CAM_API int CAM_GetImageInformation2(void* camera, int mode, void* info, void* extra);
// Takes only the handle and the call mode.
ZQ_CAM_API int CAM_SetDetectAndSetPixelDefectsDone(void* camera, int mode);

// --- Automatic exposure ---
ZQ_CAM_API int CAM_AE_SetAdjustmentEx(void* camera, int mode, int32_t adjustment);
ZQ_CAM_API int CAM_AE_GetAdjustmentEx(void* camera, int mode, int32_t* adjustment);
// The evaluation function is registered together with a userData pointer that the library does not
// interpret in this header.
ZQ_CAM_API int CAM_AE_RegisterEvaluateFunctionEx(void* camera, int mode, CAM_AE_EVALUATE_FUNC function, void* userData);
// The AE region setter takes a const rectangle, whereas the BB and WB region setters take
// non-const ones.
ZQ_CAM_API int CAM_AE_SetRegionEx(void* camera, int mode, const tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_AE_GetRegionEx(void* camera, int mode, tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_AE_SetLockEx(void* camera, int mode, tagCAM_AE_LOCK_STATE lock);
ZQ_CAM_API int CAM_AE_GetLockEx(void* camera, int mode, tagCAM_AE_LOCK_STATE* lock);
ZQ_CAM_API int CAM_AE_SetTargetValueEx(void* camera, int mode, uint32_t target);
ZQ_CAM_API int CAM_AE_GetTargetValueEx(void* camera, int mode, uint32_t* target);
ZQ_CAM_API int CAM_AE_GetExposedStatusEx(void* camera, int mode, tagCAM_AE_STATUS* status);
ZQ_CAM_API int CAM_AE_StopOneTimeEx(void* camera, int mode);
ZQ_CAM_API int CAM_AE_GetAeValueEx(void* camera, int mode, uint32_t* value);
ZQ_CAM_API int CAM_AE_AvePixelsEx(void* camera, int mode, tagCAM_AREA_AVE_EX* average);
ZQ_CAM_API int CAM_AE_SetModeEx(void* camera, int mode, tagCAM_AE_MODE aeMode);
ZQ_CAM_API int CAM_AE_GetModeEx(void* camera, int mode, tagCAM_AE_MODE* aeMode);
ZQ_CAM_API int CAM_AE_SetHistRegionEx(void* camera, int mode, const tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_AE_GetHistRegionEx(void* camera, int mode, tagCAM_RECTANGLE_EX* region);
// The three coefficients are set by value and read back through three double pointers.
ZQ_CAM_API int CAM_AE_SetHistCoef(void* camera, int mode, double coefficient1, double coefficient2,
                                  double coefficient3);
ZQ_CAM_API int CAM_AE_GetHistCoef(void* camera, int mode, double* coefficient1, double* coefficient2,
                                  double* coefficient3);
// Takes one SFL2 mode and two parameters, and has no matching getter.
ZQ_CAM_API int CAM_AE_SetSFL2Param(void* camera, int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double parameter1,
                                   double parameter2);
ZQ_CAM_API int CAM_AE_SetAutoAETargetValueMode(void* camera, int mode, int autoMode);
ZQ_CAM_API int CAM_AE_GetAutoAETargetValueMode(void* camera, int mode, int* autoMode);

// --- Black balance ---
ZQ_CAM_API int CAM_BB_CalibrateBalanceEx(void* camera, int mode);
ZQ_CAM_API int CAM_BB_SetModeEx(void* camera, int mode, tagCAM_BB_MODE bbMode);
ZQ_CAM_API int CAM_BB_GetModeEx(void* camera, int mode, tagCAM_BB_MODE* bbMode);
ZQ_CAM_API int CAM_BB_SetRegionEx(void* camera, int mode, tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_BB_GetRegionEx(void* camera, int mode, tagCAM_RECTANGLE_EX* region);
// The black-balance offsets are signed 16-bit values, whereas the white-balance gains below are
// doubles.
ZQ_CAM_API int CAM_BB_SetRGBOffsetEx(void* camera, int mode, int16_t red, int16_t green, int16_t blue);
ZQ_CAM_API int CAM_BB_GetRGBOffsetEx(void* camera, int mode, int16_t* red, int16_t* green, int16_t* blue);
ZQ_CAM_API int CAM_BB_AvePixelsEx(void* camera, int mode, tagCAM_AREA_AVE_EX* average);

// --- Service, matrices, firmware update ---
ZQ_CAM_API int CAM_EST_Set3x4MatrixEx(void* camera, int mode, tagCAM_EST_DECIMAL (*matrix)[4]);
ZQ_CAM_API int CAM_EST_Get3x4MatrixEx(void* camera, int mode, tagCAM_EST_DECIMAL (*matrix)[4]);
ZQ_CAM_API int CAM_EST_SetChromaKeyMatrixEx(void* camera, int mode, tagCAM_EST_DECIMAL (*matrix)[2]);
ZQ_CAM_API int CAM_EST_GetChromaKeyMatrixEx(void* camera, int mode, tagCAM_EST_DECIMAL (*matrix)[2]);
ZQ_CAM_API int CAM_EST_SetSharpnessEffectEx(void* camera, int mode, double effect);
ZQ_CAM_API int CAM_EST_GetSharpnessEffectEx(void* camera, int mode, double* effect);
// EEPROM access moves 16-bit words from an address and count. The All variants take no count, so
// their buffer must hold the whole EEPROM.
ZQ_CAM_API int CAM_EST_SetEepromDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint16_t* words);
ZQ_CAM_API int CAM_EST_GetEepromDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint16_t* words);
ZQ_CAM_API int CAM_EST_SetEepromDataAllEx(void* camera, int mode, uint16_t* words);
ZQ_CAM_API int CAM_EST_GetEepromDataAllEx(void* camera, int mode, uint16_t* words);
// Memory data moves 32-bit values rather than the EEPROM's 16-bit words.
ZQ_CAM_API int CAM_EST_SetMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint32_t* values);
ZQ_CAM_API int CAM_EST_GetMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint32_t* values);
// Returns both members of the camera's error pair at once, through two pointers.
ZQ_CAM_API int CAM_EST_GetDetailErrorEx(void* camera, int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail);
// The debug register takes a 16-bit address and a 16-bit value, whereas
// CAM_EST_SetCameraRegisterEx below takes a 32-bit value.
ZQ_CAM_API int CAM_EST_SetCameraDebugRegEx(void* camera, int mode, tagCAM_DEBUG_REGISTER_EX reg, uint16_t address,
                                           uint16_t value);
ZQ_CAM_API int CAM_EST_GetCameraDebugRegEx(void* camera, int mode, tagCAM_DEBUG_REGISTER_EX reg, uint16_t address,
                                           uint16_t* value);
// The Ex2 forms add an index to the Ex forms. The Set forms take length by value and the Get forms
// take it through a pointer.
ZQ_CAM_API int CAM_EST_SetCameraEx2(void* camera, int mode, uint32_t code, uint16_t* data, int32_t length,
                                    uint16_t index);
ZQ_CAM_API int CAM_EST_SetCameraEx(void* camera, int mode, uint32_t code, uint16_t* data, int32_t length);
ZQ_CAM_API int CAM_EST_GetCameraEx2(void* camera, int mode, uint32_t code, uint16_t* data, int32_t* length,
                                    uint16_t index);
ZQ_CAM_API int CAM_EST_GetCameraEx(void* camera, int mode, uint32_t code, uint16_t* data, int32_t* length);
ZQ_CAM_API int CAM_EST_GetInternalParameterEx(void* camera, int mode, int32_t id, int32_t* value);
ZQ_CAM_API int CAM_EST_UpdateEx(void* camera, int mode, tagCAM_EST_UPDATE_DATA* data);
// This reads bytes, and CAM_EST_GetFWCPUMemoryDataEx below has the same shape.
ZQ_CAM_API int CAM_EST_GetFWMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count, unsigned char* data);
ZQ_CAM_API int CAM_EST_GetFWCPUMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count,
                                            unsigned char* data);
ZQ_CAM_API int CAM_EST_SetBehaviorModeEx(void* camera, int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value);
// Takes a single 32-bit instruction number and no data.
ZQ_CAM_API int CAM_EST_SetInstructCamera(void* camera, int mode, int32_t instruction);
ZQ_CAM_API int CAM_EST_SetCameraRegisterEx(void* camera, int mode, tagCAM_REGISTER_EX reg, uint16_t address,
                                           uint32_t value);
ZQ_CAM_API int CAM_EST_GetCameraRegisterEx(void* camera, int mode, tagCAM_REGISTER_EX reg, uint16_t address,
                                           uint32_t* value);
ZQ_CAM_API int CAM_EST_GetWDRState(void* camera, int mode, int* state);
// The shading functions below take untyped buffers with no byte count, and this call returns a
// byte count through a pointer.
ZQ_CAM_API int CAM_EST_GetShadingImageSize(void* camera, int mode, int32_t* bytes);
ZQ_CAM_API int CAM_EST_CreateBlackShadingCorrectionData(void* camera, int mode, tagCAM_RATIONAL* shutter, void* data);
// Takes black data as an input besides its own output buffer. CAM_EST_ApplyShadingCorrectionData
// takes both the black and the white buffers.
ZQ_CAM_API int CAM_EST_CreateWhiteShadingCorrectionData(void* camera, int mode, tagCAM_RATIONAL* shutter,
                                                        void* blackData, void* data);
ZQ_CAM_API int CAM_EST_ApplyShadingCorrectionData(void* camera, int mode, void* blackData, void* whiteData);
// SetAFEData and SetAFEData2 share the same signature: a 16-bit address and a 32-bit value.
ZQ_CAM_API int CAM_EST_SetAFEData(void* camera, int mode, uint16_t address, uint32_t value);
ZQ_CAM_API int CAM_EST_SetAFEData2(void* camera, int mode, uint16_t address, uint32_t value);
// Reads one 16-bit value at a 32-bit address.
ZQ_CAM_API int CAM_EST_GetFlsData(void* camera, int mode, uint32_t address, uint16_t* value);

// --- Exposure ---
ZQ_CAM_API int CAM_EXP_SetModeEx(void* camera, int mode, tagCAM_EXP_MODE expMode);
ZQ_CAM_API int CAM_EXP_GetModeEx(void* camera, int mode, tagCAM_EXP_MODE* expMode);
// Shutter speeds are rational values, passed through a non-const pointer even by the setters.
ZQ_CAM_API int CAM_EXP_SetAeShutterSpeedEx(void* camera, int mode, tagCAM_RATIONAL* speed);
ZQ_CAM_API int CAM_EXP_GetAeShutterSpeedEx(void* camera, int mode, tagCAM_RATIONAL* speed);
ZQ_CAM_API int CAM_EXP_SetManualShutterSpeedEx(void* camera, int mode, tagCAM_RATIONAL* speed);
ZQ_CAM_API int CAM_EXP_GetManualShutterSpeedEx(void* camera, int mode, tagCAM_RATIONAL* speed);
ZQ_CAM_API int CAM_EXP_SetIsoEx(void* camera, int mode, int32_t iso);
ZQ_CAM_API int CAM_EXP_GetIsoEx(void* camera, int mode, int32_t* iso);
ZQ_CAM_API int CAM_EXP_SetOneTimeAEConditionsEx(void* camera, int mode, int32_t count, int32_t timeout);
ZQ_CAM_API int CAM_EXP_GetOneTimeAEConditionsEx(void* camera, int mode, int32_t* count, int32_t* timeout);
ZQ_CAM_API int CAM_EXP_SetIsoGainEx(void* camera, int mode, int32_t iso, int32_t gain);
ZQ_CAM_API int CAM_EXP_GetIsoGainEx(void* camera, int mode, int32_t* iso, int32_t* gain);
ZQ_CAM_API int CAM_EXP_SetGainedExposureModeEx(void* camera, int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gainedMode);
ZQ_CAM_API int CAM_EXP_GetGainedExposureModeEx(void* camera, int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gainedMode);
ZQ_CAM_API int CAM_EXP_SetCCDSensitivityModeEx(void* camera, int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity);
ZQ_CAM_API int CAM_EXP_GetCCDSensitivityModeEx(void* camera, int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity);
ZQ_CAM_API int CAM_EXP_SetRealExposureLimitEx(void* camera, int mode, tagCAM_RATIONAL* limit);
ZQ_CAM_API int CAM_EXP_GetRealExposureLimitEx(void* camera, int mode, tagCAM_RATIONAL* limit);
// The setter takes the count by value and the getter through a pointer, each with an array of
// shutters.
ZQ_CAM_API int CAM_EXP_SetExposureRotation(void* camera, int mode, uint32_t count, tagCAM_ROTATE_RATIONALS* shutters);
ZQ_CAM_API int CAM_EXP_GetExposureRotation(void* camera, int mode, uint32_t* count, tagCAM_ROTATE_RATIONALS* shutters);

// --- Focus indicator ---
ZQ_CAM_API int CAM_FCS_GetIndicatorValueEx(void* camera, int mode, int32_t* value, int32_t* maximum);
ZQ_CAM_API int CAM_FCS_GetRealIndicatorValueEx(void* camera, int mode, int32_t* realValue, int32_t* realMaximum);
ZQ_CAM_API int CAM_FCS_GetRealIndicatorValue32Ex(void* camera, int mode, uint32_t* realValue, uint32_t* realMaximum);
ZQ_CAM_API int CAM_FCS_SetRegionEx(void* camera, int mode, const tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_FCS_GetRegionEx(void* camera, int mode, tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_FCS_ResetEx(void* camera, int mode);
ZQ_CAM_API int CAM_FCS_StartEx(void* camera, int mode);
ZQ_CAM_API int CAM_FCS_StopEx(void* camera, int mode);
ZQ_CAM_API int CAM_FCS_AvePixelsEx(void* camera, int mode, tagCAM_AREA_AVE_EX* average);

// --- Image processing ---
ZQ_CAM_API int CAM_IP_SetOrientationEx(void* camera, int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount);
ZQ_CAM_API int CAM_IP_GetOrientationEx(void* camera, int mode, tagCAM_IP_ORIENTATION* orientation, int32_t* mount);
ZQ_CAM_API int CAM_IP_SetSharpnessEx(void* camera, int mode, tagCAM_IP_SHARPNESS sharpness);
ZQ_CAM_API int CAM_IP_GetSharpnessEx(void* camera, int mode, tagCAM_IP_SHARPNESS* sharpness);
ZQ_CAM_API int CAM_IP_SetColorEx(void* camera, int mode, tagCAM_IP_COLOR_MODE color);
ZQ_CAM_API int CAM_IP_GetColorEx(void* camera, int mode, tagCAM_IP_COLOR_MODE* color);
ZQ_CAM_API int CAM_IP_SetLuminanceLevelEx(void* camera, int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level);
ZQ_CAM_API int CAM_IP_GetLuminanceLevelEx(void* camera, int mode, tagCAM_IP_LEVEL_ADJUST_EX* level);
ZQ_CAM_API int CAM_IP_SetContrastModeEx(void* camera, int mode, tagCAM_IP_CONTRAST_MODE contrast);
ZQ_CAM_API int CAM_IP_GetContrastModeEx(void* camera, int mode, tagCAM_IP_CONTRAST_MODE* contrast);
// The LUT is a pointer to pointers with no length argument, so the table dimensions are not given
// by this header.
ZQ_CAM_API int CAM_IP_SetLutEx(void* camera, int mode, int16_t** lut);
ZQ_CAM_API int CAM_IP_GetLutEx(void* camera, int mode, int16_t** lut);
ZQ_CAM_API int CAM_IP_SetProcessEx(void* camera, int mode, int32_t process);
ZQ_CAM_API int CAM_IP_GetProcessEx(void* camera, int mode, int32_t* process);
ZQ_CAM_API int CAM_IP_SetNoiseReductionModeEx(void* camera, int mode, tagCAM_IP_NOISE_REDUCTION noiseReduction);
ZQ_CAM_API int CAM_IP_GetNoiseReductionModeEx(void* camera, int mode, tagCAM_IP_NOISE_REDUCTION* noiseReduction);
ZQ_CAM_API int CAM_IP_SetDarkImageTimesEx(void* camera, int mode, int32_t times);
ZQ_CAM_API int CAM_IP_GetDarkImageTimesEx(void* camera, int mode, int32_t* times);
ZQ_CAM_API int CAM_IP_GetOBClampEx(void* camera, int mode, int32_t* clamp);
ZQ_CAM_API int CAM_IP_SetCustomBWCoefficientEx(void* camera, int mode, double red, double green, double blue);
ZQ_CAM_API int CAM_IP_GetCustomBWCoefficientEx(void* camera, int mode, double* red, double* green, double* blue);
ZQ_CAM_API int CAM_IP_SetColorSpace(void* camera, int mode, tagCAM_IP_COLOR_SPACE_MODE colorSpace);
ZQ_CAM_API int CAM_IP_GetColorSpace(void* camera, int mode, tagCAM_IP_COLOR_SPACE_MODE* colorSpace);
ZQ_CAM_API int CAM_IP_SetImageTransferModeEx(void* camera, int mode, tagCAM_IP_TRANSFER_MODE transfer);
ZQ_CAM_API int CAM_IP_GetImageTransferModeEx(void* camera, int mode, tagCAM_IP_TRANSFER_MODE* transfer);
// The getter returns a CAM_IP_NOISE_SUPPRESSION_INFO that the setter does not take.
ZQ_CAM_API int CAM_IP_SetAntiHalationMode(void* camera, int mode, tagCAM_IP_ANTI_HALATION_MODE antiHalation,
                                          int32_t level, int32_t saturation, int32_t strength);
ZQ_CAM_API int CAM_IP_GetAntiHalationMode(void* camera, int mode, tagCAM_IP_ANTI_HALATION_MODE* antiHalation,
                                          int32_t* level, int32_t* saturation, int32_t* strength,
                                          CAM_IP_NOISE_SUPPRESSION_INFO* info);
ZQ_CAM_API int CAM_IP_SetDevNoiseReductionMode(void* camera, int mode, tagCAM_IP_DEV_NR_MODE nrMode);
ZQ_CAM_API int CAM_IP_GetDevNoiseReductionMode(void* camera, int mode, tagCAM_IP_DEV_NR_MODE* nrMode);
ZQ_CAM_API int CAM_IP_SetBleachCorrectionMode(void* camera, int mode, tagCAM_IP_BLEACH_CORRECTION_MODE bleach);
ZQ_CAM_API int CAM_IP_GetBleachCorrectionMode(void* camera, int mode, tagCAM_IP_BLEACH_CORRECTION_MODE* bleach);
ZQ_CAM_API int CAM_IP_IsAntiHalationAvailable(void* camera, int mode, int* available);
ZQ_CAM_API int CAM_IP_IsDevNoiseReductionAvailable(void* camera, int mode, int* available);
// Set-only: there is no matching getter for the 8-colour adjustment.
ZQ_CAM_API int CAM_IP_Set8ColorAdjustmentMode(void* camera, int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE adjustment,
                                              uint16_t value1, uint16_t value2, uint16_t value3, uint32_t value4);
ZQ_CAM_API int CAM_IP_SetPixelDefectsMode(void* camera, int mode, tagCAM_IP_PIXEC_DEFECTS_MODE defects);
ZQ_CAM_API int CAM_IP_GetPixelDefectsMode(void* camera, int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* defects);

// --- Serial link to the head ---
ZQ_CAM_API int CAM_LNK_Open(void* camera, int mode, uint32_t baudRate);
ZQ_CAM_API int CAM_LNK_OpenEx(void* camera, int mode, uint32_t baudRate, uint32_t option);
// Send takes the length by value, while Receive takes it through a pointer.
ZQ_CAM_API int CAM_LNK_Send(void* camera, int mode, unsigned char* frame, uint32_t length);
ZQ_CAM_API int CAM_LNK_Receive(void* camera, int mode, unsigned char* frame, uint32_t* length);
ZQ_CAM_API int CAM_LNK_GetReceiveStatus(void* camera, int mode, tagCAM_LNK_STATUS* status);
ZQ_CAM_API int CAM_LNK_GetSendStatus(void* camera, int mode, tagCAM_LNK_STATUS* status);
ZQ_CAM_API int CAM_LNK_GetErrorStatus(void* camera, int mode, tagCAM_LNK_ERROR_STATUS* status);
ZQ_CAM_API int CAM_LNK_Close(void* camera, int mode);
// The send and receive counts are returned as unsigned 32-bit values.
ZQ_CAM_API int CAM_LNK_GetSendCount(void* camera, int mode, uint32_t* count);
ZQ_CAM_API int CAM_LNK_GetReceiveCount(void* camera, int mode, uint32_t* count);

// --- Live view ---
ZQ_CAM_API int CAM_LV_SetImageSizeEx(void* camera, int mode, int32_t width, int32_t height);
ZQ_CAM_API int CAM_LV_GetImageSizeEx(void* camera, int mode, int32_t* width, int32_t* height);
ZQ_CAM_API int CAM_LV_SetBinningModeEx(void* camera, int mode, tagCAM_LV_BINNING_MODE binning);
ZQ_CAM_API int CAM_LV_GetBinningModeEx(void* camera, int mode, tagCAM_LV_BINNING_MODE* binning);
ZQ_CAM_API int CAM_LV_SetZoomEx(void* camera, int mode, int32_t x, int32_t y, double rate);
ZQ_CAM_API int CAM_LV_GetZoomEx(void* camera, int mode, int32_t* x, int32_t* y, double* rate);
ZQ_CAM_API int CAM_LV_SetShiftBitsFor16Ex(void* camera, int mode, int32_t bits);
ZQ_CAM_API int CAM_LV_GetShiftBitsFor16Ex(void* camera, int mode, int32_t* bits);
// Start and Continue each take a frame buffer with no size, whereas Stop takes none.
ZQ_CAM_API int CAM_LV_StartMovieEx(void* camera, int mode, unsigned char* buffer);
ZQ_CAM_API int CAM_LV_StopMovieEx(void* camera, int mode);
ZQ_CAM_API int CAM_LV_ContinueMovieEx(void* camera, int mode, unsigned char* buffer);
ZQ_CAM_API int CAM_LV_GetMovieStateEx(void* camera, int mode, tagCAM_LV_MOVIE_STATE* state);
ZQ_CAM_API int CAM_LV_SetCCDImageTypeEx(void* camera, int mode, tagCAM_LV_CCD_IMAGE_TYPE type);
ZQ_CAM_API int CAM_LV_GetCCDImageTypeEx(void* camera, int mode, tagCAM_LV_CCD_IMAGE_TYPE* type);
ZQ_CAM_API int CAM_LV_SetBytesAChannelEx(void* camera, int mode, int32_t bytes);
ZQ_CAM_API int CAM_LV_GetBytesAChannelEx(void* camera, int mode, int32_t* bytes);
ZQ_CAM_API int CAM_LV_SetROI(void* camera, int mode, const tagCAM_RECTANGLE_EX* roi);
ZQ_CAM_API int CAM_LV_GetROI(void* camera, int mode, tagCAM_RECTANGLE_EX* roi);

// --- Recording ---
ZQ_CAM_API int CAM_REC_SetBinningModeEx(void* camera, int mode, tagCAM_REC_BINNING_MODE binning);
ZQ_CAM_API int CAM_REC_GetBinningModeEx(void* camera, int mode, tagCAM_REC_BINNING_MODE* binning);
ZQ_CAM_API int CAM_REC_ContinueRecordEx(void* camera, int mode, unsigned char* buffer);
ZQ_CAM_API int CAM_REC_SetImageSizeEx(void* camera, int mode, int32_t width, int32_t height);
ZQ_CAM_API int CAM_REC_GetImageSizeEx(void* camera, int mode, int32_t* width, int32_t* height);
// Takes a channel first, then timing, record mode, the caller's buffer with its byte count, an
// output file name, a format and a disk reserve.
ZQ_CAM_API int CAM_REC_StartRecordEx(void* camera, int mode, uint32_t channel, uint32_t recordingTime,
                                     uint32_t frameInterval, tagCAM_REC_RECORD_MODE recordMode, unsigned char* buffer,
                                     uint32_t bufferBytes, char* fileName, tagCAM_REC_FORMAT format,
                                     tagCAM_DISK_SIZE_EX* diskReserve);
// Reports progress as five unsigned values for one channel.
ZQ_CAM_API int CAM_REC_GetRecordProgressEx(void* camera, int mode, uint32_t channel, uint32_t* progress1,
                                           uint32_t* progress2, uint32_t* progress3, uint32_t* progress4,
                                           uint32_t* progress5);
ZQ_CAM_API int CAM_REC_GetRecordStateEx(void* camera, int mode, uint32_t channel, uint32_t* state, uint32_t* reason,
                                        tagCAM_DISK_SIZE_EX* disk);
ZQ_CAM_API int CAM_REC_ResetRecordStateEx(void* camera, int mode, uint32_t channel);
// discard is an int flag passed with the channel.
ZQ_CAM_API int CAM_REC_StopRecordEx(void* camera, int mode, uint32_t channel, int discard);
ZQ_CAM_API int CAM_REC_SetTrimmingRegionEx(void* camera, int mode, uint32_t channel, const tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_REC_GetTrimmingRegionEx(void* camera, int mode, uint32_t channel, tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_REC_FlushBufferEx(void* camera, int mode, uint32_t channel, char* fileName);
ZQ_CAM_API int CAM_REC_SetROI(void* camera, int mode, const tagCAM_RECTANGLE_EX* roi);
ZQ_CAM_API int CAM_REC_GetROI(void* camera, int mode, tagCAM_RECTANGLE_EX* roi);
// The recording work buffer takes a 32-bit byte count, whereas CAM_SIA_AttachWorkBuffer takes
// 64-bit counts.
ZQ_CAM_API int CAM_REC_SetWorkBuffer(void* camera, int mode, void* buffer, uint32_t bytes);

// --- Still images ---
ZQ_CAM_API int CAM_SIA_SetBytesAChannelEx(void* camera, int mode, int32_t bytes);
ZQ_CAM_API int CAM_SIA_GetBytesAChannelEx(void* camera, int mode, int32_t* bytes);
ZQ_CAM_API int CAM_SIA_SetShiftBitsFor16Ex(void* camera, int mode, int32_t bits);
ZQ_CAM_API int CAM_SIA_GetShiftBitsFor16Ex(void* camera, int mode, int32_t* bits);
ZQ_CAM_API int CAM_SIA_SetAccumulateModeEx(void* camera, int mode, tagCAM_SIA_ACCUMULATE_MODE accumulate);
ZQ_CAM_API int CAM_SIA_GetAccumulateModeEx(void* camera, int mode, tagCAM_SIA_ACCUMULATE_MODE* accumulate);
ZQ_CAM_API int CAM_SIA_SetAccumulateTimesEx(void* camera, int mode, int32_t times);
ZQ_CAM_API int CAM_SIA_GetAccumulateTimesEx(void* camera, int mode, int32_t* times);
ZQ_CAM_API int CAM_SIA_SetImageSizeEx(void* camera, int mode, int32_t width, int32_t height);
ZQ_CAM_API int CAM_SIA_GetImageSizeEx(void* camera, int mode, int32_t* width, int32_t* height);
ZQ_CAM_API int CAM_SIA_SetBinningModeEx(void* camera, int mode, tagCAM_SIA_BINNING_MODE binning);
ZQ_CAM_API int CAM_SIA_GetBinningModeEx(void* camera, int mode, tagCAM_SIA_BINNING_MODE* binning);
ZQ_CAM_API int CAM_SIA_SetTrimmingRegionEx(void* camera, int mode, const tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_SIA_GetTrimmingRegionEx(void* camera, int mode, tagCAM_RECTANGLE_EX* region);
// CAM_SIA_CaptureEx takes its buffer without a size, so the size has to come from elsewhere. This
// call returns four counts, including bytes per line and total bytes.
ZQ_CAM_API int CAM_SIA_GetCaptureImageSizeEx(void* camera, int mode, int32_t* width, int32_t* height,
                                             int32_t* bytesPerLine, int32_t* bytes);
ZQ_CAM_API int CAM_SIA_SetPreCaptureModeEx(void* camera, int mode, tagCAM_SIA_PRECAPTUREMODE preCapture);
ZQ_CAM_API int CAM_SIA_GetPreCaptureModeEx(void* camera, int mode, tagCAM_SIA_PRECAPTUREMODE* preCapture);
ZQ_CAM_API int CAM_SIA_CaptureEx(void* camera, int mode, void* buffer);
ZQ_CAM_API int CAM_SIA_StopEx(void* camera, int mode);
ZQ_CAM_API int CAM_SIA_ContinueCaptureEx(void* camera, int mode, void* buffer);
// Returns three signed counts through pointers.
ZQ_CAM_API int CAM_SIA_GetCaptureProgressEx(void* camera, int mode, int32_t* done, int32_t* total, int32_t* remaining);
ZQ_CAM_API int CAM_SIA_SetCCDImageTypeEx(void* camera, int mode, tagCAM_SIA_CCD_IMAGE_TYPE type);
ZQ_CAM_API int CAM_SIA_GetCCDImageTypeEx(void* camera, int mode, tagCAM_SIA_CCD_IMAGE_TYPE* type);
ZQ_CAM_API int CAM_SIA_GetImageInformation(void* camera, int mode, CAM_SIA_IMAGE_INFO* info);
ZQ_CAM_API int CAM_SIA_SetROI(void* camera, int mode, const tagCAM_RECTANGLE_EX* roi);
ZQ_CAM_API int CAM_SIA_GetROI(void* camera, int mode, tagCAM_RECTANGLE_EX* roi);
// Start and Continue take a buffer, whereas Stop takes none.
ZQ_CAM_API int CAM_SIA_StartRandomTriggerCapture(void* camera, int mode, void* buffer);
ZQ_CAM_API int CAM_SIA_ContinueRandomTriggerCapture(void* camera, int mode, void* buffer);
ZQ_CAM_API int CAM_SIA_StopRandomTriggerCapture(void* camera, int mode);
// Sets the width, the height and the shift mode in one call, and the getter returns all three.
ZQ_CAM_API int CAM_SIA_SetImageSizeAndMode(void* camera, int mode, int32_t width, int32_t height,
                                           tagCAM_SIA_SHIFT_MODE shift);
ZQ_CAM_API int CAM_SIA_GetImageSizeAndMode(void* camera, int mode, int32_t* width, int32_t* height,
                                           tagCAM_SIA_SHIFT_MODE* shift);
// The buffer comes back through the void** buffer rather than being supplied by the caller, and
// the attached byte count may be reported separately from the requested one. Detach takes no
// pointer.
ZQ_CAM_API int CAM_SIA_AttachWorkBuffer(void* camera, int mode, uint64_t bytes, uint64_t* attachedBytes, void** buffer);
ZQ_CAM_API int CAM_SIA_DetachWorkBuffer(void* camera, int mode);
// Start and stop take only the handle and the call mode.
ZQ_CAM_API int CAM_SIA_StartSWTrigger(void* camera, int mode);
ZQ_CAM_API int CAM_SIA_StopSWTrigger(void* camera, int mode);

// --- White balance ---
ZQ_CAM_API int CAM_WB_CalibrateBalanceEx(void* camera, int mode);
ZQ_CAM_API int CAM_WB_SetModeEx(void* camera, int mode, tagCAM_WB_MODE wbMode);
ZQ_CAM_API int CAM_WB_GetModeEx(void* camera, int mode, tagCAM_WB_MODE* wbMode);
ZQ_CAM_API int CAM_WB_SetRegionEx(void* camera, int mode, tagCAM_RECTANGLE_EX* region);
ZQ_CAM_API int CAM_WB_GetRegionEx(void* camera, int mode, tagCAM_RECTANGLE_EX* region);
// The RGB gains are three doubles, set by value and read back through pointers.
ZQ_CAM_API int CAM_WB_SetRGBGainEx(void* camera, int mode, double red, double green, double blue);
ZQ_CAM_API int CAM_WB_GetRGBGainEx(void* camera, int mode, double* red, double* green, double* blue);
ZQ_CAM_API int CAM_WB_AvePixelsEx(void* camera, int mode, tagCAM_AREA_AVE_EX* average);
ZQ_CAM_API int CAM_WB_SetColorTemperatureEx(void* camera, int mode, tagCAM_WB_COLOR_TEMPERATURE temperature);
ZQ_CAM_API int CAM_WB_GetColorTemperatureEx(void* camera, int mode, tagCAM_WB_COLOR_TEMPERATURE* temperature);
ZQ_CAM_API int CAM_WB_SetGainOtwbEx(void* camera, int mode);
// The YUV gains follow the same pattern with Y, U and V doubles.
ZQ_CAM_API int CAM_WB_SetYUVGainEx(void* camera, int mode, double y, double u, double v);
ZQ_CAM_API int CAM_WB_GetYUVGainEx(void* camera, int mode, double* y, double* u, double* v);

#ifdef __cplusplus
}  // extern "C"
#endif

#undef ZQ_CAM_API
