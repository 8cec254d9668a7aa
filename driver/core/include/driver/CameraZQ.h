#pragma once
// CCameraZQ: the base class of every board-attached camera (the PCI-board models and the CIF3
// generation). It keeps the camera state, the error pair, the board object and the parts, does
// the checks every operation shares (function enable, call mode, callback), stores errors, and
// implements the operations all models share. The models fill in the rest.
//
// The task core (CVrelTaskCore) joins as the second base when the camera's event machinery is
// built; nothing here depends on its absence.
//
// Threads: application threads call the interface operations; board events arrive on the board
// framework's threads, task events on the task thread and time-outs on the timer thread. The
// state and the error pair are atomics so that these threads may read and write them without a
// lock; a reader may see a code and a detail from two different writes. The locks that guard
// the image paths belong to those paths.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/VrelTypes.h"
#include "driver/CameraCore.h"
#include "driver/FunctionEnable.h"
#include "parts/PartsTypes.h"
#include "platform/Export.h"

class CVirtualCamera;
class CErrorConverterZQ;
class CCameraTaskCore;
class CVideoRecoder;
class CPlugin;
class CCoordinatesConverterZQ;
class CExposureControllerZQ;
class CFocusIndicatorZQ;
class CWhiteBalancerZQ;
class CBlackBalancerZQ;
class CImageProcesserZQ;
struct tagEVENT_TABLE;
struct tagCAM_PARTS_CONTEXT;
enum tagVRELNCODE : int32_t;
enum tagE_EXP_ADJUSTMENT_MODE : int32_t;
enum tagE_IP_LUT_MODE : int32_t;

// Transfer image types of the heads; each model's table gives their geometry (pixels per line,
// lines per transfer, packet bytes, transfers a frame). 0 is "no such type".
enum tagE_IMAGETYPE : int32_t { E_IMAGETYPE_NONE = 0 };

// Sub-state of live view.
enum tagE_CAMSTATE_LV : int32_t {
  E_CAMSTATE_LV_STOPPED = 1,
  E_CAMSTATE_LV_RUNNING = 2,          // a frame is being transferred
  E_CAMSTATE_LV_DELIVERED = 3,        // the application holds its buffer
  E_CAMSTATE_LV_PAUSED_RUNNING = 4,   // paused while in 2 or 6
  E_CAMSTATE_LV_PAUSED_DELIVERED = 5, // paused while in 3
  E_CAMSTATE_LV_FRAME_COMPLETE = 6,   // copied; the per-frame work on the task thread is pending
};

// Camera type derived from the model's class name (GetTypeID).
enum tagCAMTYPRE : int32_t {
  kCamTypeZQ10 = 0,
  kCamTypeZQ40 = 1,  // any class name not listed
  kCamTypeZQ11 = 2,
  kCamTypeZQ12 = 3,
  kCamTypeZQ31 = 4,
  kCamTypeZQ13 = 5,
  kCamTypeZQ20 = 6,
};

class ZQ_EXPORT CCameraZQ : public CCameraCore {
 public:
  // frameBufferBytes: the size of each of the two DMA frame buffers.
  explicit CCameraZQ(uint32_t frameBufferBytes);
  // A camera owns its board, parts and threads; a copy would share and release them twice.
  CCameraZQ(const CCameraZQ&) = delete;
  CCameraZQ& operator=(const CCameraZQ&) = delete;
  ~CCameraZQ() override;

  // --- Error operations shared by every model ---
  // mode 0: 7; function 2 refused: 4; a code outside 0..187 and 10000..10003: 16. Otherwise
  // stores (error, 1000) and returns 1.
  int SetLastError(int mode, tagCAM_ERROR error, void* reserved) override;
  // Writes the stored code. mode 0: stores and writes 7; function 3 refused: stores and writes 4;
  // a null output: stores 2. Each failure returns 0.
  int GetLastError(int mode, tagCAM_ERROR* error) override;
  // Writes the stored pair; failures as GetLastError with function 161.
  int GetDetailError(int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail) override;

  // --- Operations the base answers as not supported: (10, 1000), returns 0 ---
  int SetIPSharpnessEffect(int mode, double effect) override;
  int GetIPSharpnessEffect(int mode, double* effect) override;
  int SetAeMode(int mode, tagCAM_AE_MODE aeMode) override;
  int GetAeMode(int mode, tagCAM_AE_MODE* aeMode) override;
  int SetWBColorTemperature(int mode, tagCAM_WB_COLOR_TEMPERATURE temperature) override;
  int GetWBColorTemperature(int mode, tagCAM_WB_COLOR_TEMPERATURE* temperature) override;
  int SetIPImageTransferMode(int mode, tagCAM_IP_TRANSFER_MODE transfer) override;
  int GetIPImageTransferMode(int mode, tagCAM_IP_TRANSFER_MODE* transfer) override;
  int GetImagerPixelSize(int mode, int32_t binningX, int32_t binningY, double* width, double* height) override;
  int SetWBGainOtwb(int mode) override;
  int SetCameraRegister(int mode, tagCAM_REGISTER_EX reg, uint16_t address, uint32_t value) override;
  int GetCameraRegister(int mode, tagCAM_REGISTER_EX reg, uint16_t address, uint32_t* value) override;
  int SetLVROI(int mode, const tagCAM_RECTANGLE_EX* roi) override;
  int GetLVROI(int mode, tagCAM_RECTANGLE_EX* roi) override;
  int SetRECROI(int mode, const tagCAM_RECTANGLE_EX* roi) override;
  int GetRECROI(int mode, tagCAM_RECTANGLE_EX* roi) override;
  int SetSIAROI(int mode, const tagCAM_RECTANGLE_EX* roi) override;
  int GetSIAROI(int mode, tagCAM_RECTANGLE_EX* roi) override;
  int SetWBYUVGain(int mode, double y, double u, double v) override;
  int GetWBYUVGain(int mode, double* y, double* u, double* v) override;
  int SetRECWorkBuffer(int mode, void* buffer, uint32_t bytes) override;
  int SetRandomTriggerCondition(int mode, int condition1, int condition2) override;
  int GetRandomTriggerCondition(int mode, int* condition1, int* condition2) override;
  int SetEXPAeHistRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetEXPAeHistRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetEXPAeHistCoef(int mode, double coefficient1, double coefficient2, double coefficient3) override;
  int GetEXPAeHistCoef(int mode, double* coefficient1, double* coefficient2, double* coefficient3) override;
  int SetEXPSFL2Param(int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double parameter1, double parameter2) override;
  int SetExposureRotation(int mode, uint32_t count, tagCAM_ROTATE_RATIONALS* shutters) override;
  int GetExposureRotation(int mode, uint32_t* count, tagCAM_ROTATE_RATIONALS* shutters) override;
  int SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE antiHalation, int32_t level, int32_t saturation, int32_t strength) override;
  int GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* antiHalation, int32_t* level, int32_t* saturation, int32_t* strength, CAM_IP_NOISE_SUPPRESSION_INFO* info) override;
  int SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nrMode) override;
  int GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nrMode) override;
  int SetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE bleach) override;
  int GetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE* bleach) override;
  int IsAntiHalationAvailable(int mode, int* available) override;
  int IsDevNoiseReductionAvailable(int mode, int* available) override;
  int Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE adjustment, uint16_t value1, uint16_t value2, uint16_t value3, uint32_t value4) override;
  int StartRandomTriggerCapture(int mode, void* buffer) override;
  int ContinueRandomTriggerCapture(int mode, void* buffer) override;
  int StopRandomTriggerCapture(int mode) override;
  int SetSIAImageSizeAndMode(int mode, int32_t width, int32_t height, tagCAM_SIA_SHIFT_MODE shift) override;
  int GetSIAImageSizeAndMode(int mode, int32_t* width, int32_t* height, tagCAM_SIA_SHIFT_MODE* shift) override;
  int AttachSIAWorkBuffer(int mode, uint64_t bytes, uint64_t* attachedBytes, void** buffer) override;
  int DetachSIAWorkBuffer(int mode) override;
  int GetActualImageInfo(int mode, int32_t* width, int32_t* height, int32_t* offsetX, int32_t* offsetY) override;
  int GetWDRState(int mode, int* state) override;
  int GetShadingImageSize(int mode, int32_t* bytes) override;
  int CreateBlackShadingCorrectionData(int mode, tagCAM_RATIONAL* shutter, void* data) override;
  int CreateWhiteShadingCorrectionData(int mode, tagCAM_RATIONAL* shutter, void* blackData, void* data) override;
  int ApplyShadingCorrectionData(int mode, void* blackData, void* whiteData) override;
  int SetAFEData(int mode, uint16_t address, uint32_t value) override;
  int SetAFEData2(int mode, uint16_t address, uint32_t value) override;
  int GetFlsData(int mode, uint32_t address, uint16_t* value) override;
  int GetImageInformation2(int mode, void* info, void* extra) override;
  int SetAutoAETargetValueMode(int mode, int autoMode) override;
  int GetAutoAETargetValueMode(int mode, int* autoMode) override;
  int SetDetectAndSetPixelDefectsDone(int mode) override;
  int StartSWTrigger(int mode) override;
  int StopSWTrigger(int mode, int option) override;
  int SetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE defects) override;
  int GetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* defects) override;

  // --- Operations of the newer generation that the base answers with 0 and no error ---
  int InitializeBoard(int32_t boardIndex, int32_t* result) override;
  int RestartSWTrigger() override;
  int PauseSWTrigger() override;
  int PauseOrRestartSWTrigger(int mode) override;

  // --- Operations the base class implements with the camera's feature areas. Until an area is
  // built, its operations answer not supported (10, 1000); see CameraZQPending.cpp. ---
  int InitializeCamera(int32_t boardIndex, int32_t* result, int option) override;
  int DeleteCamera(int mode) override;
  int InitCamera(int mode, void* initializeParameters) override;
  int OnRegisteredCallback(tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error) override;
  int RegisterCallback(CAM_CALLBACK_FUNC callback, void* userData) override;
  int GetRegisteredCallback(CAM_CALLBACK_FUNC* callback, void** userData) override;
  int GetVersion(int mode, tagCAM_DEVICE_ID device, char* text) override;
  int SetTimeout(int mode, uint32_t timeoutMs) override;
  int GetTimeout(int mode, uint32_t* timeoutMs) override;
  int SetSerialNumber(int mode, tagCAM_DEVICE_ID device, const char* text) override;
  int GetSerialNumber(int mode, tagCAM_DEVICE_ID device, char* text) override;
  int SetPowerState(int mode, tagCAM_POWER_STATE state) override;
  int GetPowerState(int mode, tagCAM_POWER_STATE* state) override;
  int GetCCDTemperature(int mode, double* temperature) override;
  int GetOutSideTemperature(int mode, double* temperature) override;
  int SetCCDTargetTemperature(int mode, int32_t temperature) override;
  int GetCCDTargetTemperature(int mode, int32_t* temperature) override;
  int GetCameraConnectionStatus(int mode, tagCAM_CONNECT_STATUS* status) override;
  int SetExternalTriggerCondition(int mode, int source, int polarity, double delay, int count, int interval, int option) override;
  int GetExternalTriggerCondition(int mode, int* source, int* polarity, double* delay, int* count, int* interval, int* option) override;
  int SetExternalTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX state) override;
  int GetExternalTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state) override;
  int GetVirtualCameraName(int mode, char* name, uint32_t size, tagCAM_VIRTUAL_LEVEL* level) override;
  int SetEXPAdjustment(int mode, int32_t adjustment) override;
  int GetEXPAdjustment(int mode, int32_t* adjustment) override;
  int RegisterEXPAeEvaluateFunction(int mode, CAM_AE_EVALUATE_FUNC function, void* userData) override;
  int SetEXPAeRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetEXPAeRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetEXPMode(int mode, tagCAM_EXP_MODE* expMode) override;
  int SetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE lock) override;
  int GetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE* lock) override;
  int SetEXPTargetValue(int mode, uint32_t target) override;
  int GetEXPTargetValue(int mode, uint32_t* target) override;
  int GetEXPExposedStatus(int mode, tagCAM_AE_STATUS* status) override;
  int SetEXPAeShutterSpeed(int mode, tagCAM_RATIONAL* speed) override;
  int GetEXPAeShutterSpeed(int mode, tagCAM_RATIONAL* speed) override;
  int SetEXPManualShutterSpeed(int mode, tagCAM_RATIONAL* speed) override;
  int GetEXPManualShutterSpeed(int mode, tagCAM_RATIONAL* speed) override;
  int SetEXPIso(int mode, int32_t iso) override;
  int GetEXPIso(int mode, int32_t* iso) override;
  int SetEXPOneTimeAEConditions(int mode, int32_t count, int32_t timeout) override;
  int GetEXPOneTimeAEConditions(int mode, int32_t* count, int32_t* timeout) override;
  int GetEXPAeValue(int mode, uint32_t* value) override;
  int AveEXPAePixels(int mode, tagCAM_AREA_AVE_EX* average) override;
  int SetEXPIsoGain(int mode, int32_t iso, int32_t gain) override;
  int GetEXPIsoGain(int mode, int32_t* iso, int32_t* gain) override;
  int SetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int GetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int GetFCSIndicatorValue(int mode, int32_t* value, int32_t* maximum, int32_t* realValue, int32_t* realMaximum) override;
  int GetFCSIndicator32Value(int mode, int32_t* value, int32_t* maximum, uint32_t* realValue, uint32_t* realMaximum) override;
  int SetFCSRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetFCSRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int ResetFCS(int mode) override;
  int StartFCS(int mode) override;
  int StopFCS(int mode) override;
  int AveFCSPixels(int mode, tagCAM_AREA_AVE_EX* average) override;
  int CalibrateWBBalance(int mode) override;
  int SetWBMode(int mode, tagCAM_WB_MODE wbMode) override;
  int GetWBMode(int mode, tagCAM_WB_MODE* wbMode) override;
  int SetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetWBRGBGain(int mode, double red, double green, double blue) override;
  int GetWBRGBGain(int mode, double* red, double* green, double* blue) override;
  int AveWBPixels(int mode, tagCAM_AREA_AVE_EX* average) override;
  int CalibrateBBBalance(int mode) override;
  int SetBBMode(int mode, tagCAM_BB_MODE bbMode) override;
  int GetBBMode(int mode, tagCAM_BB_MODE* bbMode) override;
  int SetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetBBRGBOffset(int mode, int16_t* red, int16_t* green, int16_t* blue) override;
  int AveBBPixels(int mode, tagCAM_AREA_AVE_EX* average) override;
  int SetIPOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount) override;
  int GetIPOrientation(int mode, tagCAM_IP_ORIENTATION* orientation, int32_t* mount) override;
  int SetIPSharpness(int mode, tagCAM_IP_SHARPNESS sharpness) override;
  int GetIPSharpness(int mode, tagCAM_IP_SHARPNESS* sharpness) override;
  int GetIPColor(int mode, tagCAM_IP_COLOR_MODE* color) override;
  int SetIPLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) override;
  int GetIPLuminanceLevel(int mode, tagCAM_IP_LEVEL_ADJUST_EX* level) override;
  int SetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) override;
  int GetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) override;
  int SetIPLut(int mode, int16_t** lut) override;
  int GetIPLut(int mode, int16_t** lut) override;
  int SetIPProcess(int mode, int32_t process) override;
  int GetIPProcess(int mode, int32_t* process) override;
  int GetIPOBClamp(int mode, int32_t* clamp) override;
  int SetIPCustomBWCoefficient(int mode, double red, double green, double blue) override;
  int GetIPCustomBWCoefficient(int mode, double* red, double* green, double* blue) override;
  int SetIPColorSpace(int mode, tagCAM_IP_COLOR_SPACE_MODE colorSpace) override;
  int GetIPColorSpace(int mode, tagCAM_IP_COLOR_SPACE_MODE* colorSpace) override;
  int SetLVImageSize(int mode, int32_t width, int32_t height) override;
  int GetLVImageSize(int mode, int32_t* width, int32_t* height) override;
  int SetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE binning) override;
  int GetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE* binning) override;
  int SetLVZoom(int mode, int32_t x, int32_t y, double rate) override;
  int GetLVZoom(int mode, int32_t* x, int32_t* y, double* rate) override;
  int SetLVShiftBitsFor16(int mode, int32_t bits) override;
  int GetLVShiftBitsFor16(int mode, int32_t* bits) override;
  int StartLVMovie(int mode, unsigned char* buffer) override;
  int StopLVMovie(int mode) override;
  int ContinueLVMovie(int mode, unsigned char* buffer) override;
  int GetLVMovieState(int mode, tagCAM_LV_MOVIE_STATE* state) override;
  int SetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE type) override;
  int GetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE* type) override;
  int SetLVBytesAChannel(int mode, int32_t bytes) override;
  int GetLVBytesAChannel(int mode, int32_t* bytes) override;
  int SetRECBinningMode(int mode, tagCAM_REC_BINNING_MODE binning) override;
  int GetRECBinningMode(int mode, tagCAM_REC_BINNING_MODE* binning) override;
  int ContinueRECRecord(int mode, unsigned char* buffer) override;
  int SetRECImageSize(int mode, int32_t width, int32_t height) override;
  int GetRECImageSize(int mode, int32_t* width, int32_t* height) override;
  int StartRECRecord(int mode, uint32_t channel, uint32_t recordingTime, uint32_t frameInterval, tagCAM_REC_RECORD_MODE recordMode, unsigned char* buffer, uint32_t bufferBytes, char* fileName, tagCAM_REC_FORMAT format, tagCAM_DISK_SIZE_EX* diskReserve) override;
  int GetRECRecordProgress(int mode, uint32_t channel, uint32_t* progress1, uint32_t* progress2, uint32_t* progress3, uint32_t* progress4, uint32_t* progress5) override;
  int GetRECRecordState(int mode, uint32_t channel, uint32_t* state, uint32_t* reason, tagCAM_DISK_SIZE_EX* disk) override;
  int ResetRECRecordState(int mode, uint32_t channel) override;
  int StopRECRecord(int mode, uint32_t channel, int discard) override;
  int SetRECTrimmingRegion(int mode, uint32_t channel, const tagCAM_RECTANGLE_EX* region) override;
  int GetRECTrimmingRegion(int mode, uint32_t channel, tagCAM_RECTANGLE_EX* region) override;
  int FlushRECBuffer(int mode, uint32_t channel, char* fileName) override;
  int SetSIABytesAChannel(int mode, int32_t bytes) override;
  int GetSIABytesAChannel(int mode, int32_t* bytes) override;
  int SetSIAShiftBitsFor16(int mode, int32_t bits) override;
  int GetSIAShiftBitsFor16(int mode, int32_t* bits) override;
  int SetSIAAccumulateMode(int mode, tagCAM_SIA_ACCUMULATE_MODE accumulate) override;
  int GetSIAAccumulateMode(int mode, tagCAM_SIA_ACCUMULATE_MODE* accumulate) override;
  int SetSIAAccumulateTimes(int mode, int32_t times) override;
  int GetSIAAccumulateTimes(int mode, int32_t* times) override;
  int SetSIAImageSize(int mode, int32_t width, int32_t height) override;
  int GetSIAImageSize(int mode, int32_t* width, int32_t* height) override;
  int SetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE binning) override;
  int GetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE* binning) override;
  int SetSIATrimmingRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetSIATrimmingRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetSIACaptureImageSize(int mode, int32_t* width, int32_t* height, int32_t* fullWidth, int32_t* fullHeight) override;
  int CaptureSIA(int mode, void* buffer) override;
  int StopSIA(int mode) override;
  int ContinueSIACapture(int mode, void* buffer) override;
  int SetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE type) override;
  int GetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE* type) override;
  int SetEepromData(int mode, uint32_t address, uint32_t count, uint16_t* words) override;
  int GetEepromData(int mode, uint32_t address, uint32_t count, uint16_t* words) override;
  int SetEepromDataAll(int mode, uint16_t* words) override;
  int GetEepromDataAll(int mode, uint16_t* words) override;
  int SetMemoryData(int mode, uint32_t address, uint32_t count, uint32_t* values) override;
  int GetMemoryData(int mode, uint32_t address, uint32_t count, uint32_t* values) override;
  int SetCameraDebugReg(int mode, tagCAM_DEBUG_REGISTER_EX reg, uint16_t address, uint16_t value) override;
  int GetCameraDebugReg(int mode, tagCAM_DEBUG_REGISTER_EX reg, uint16_t address, uint16_t* value) override;
  int SetCameraParam(uint32_t code, uint16_t* data, int32_t length, uint16_t index) override;
  int SetCameraParam(uint32_t code, uint16_t* data, int32_t length) override;
  int GetCameraParam(uint32_t code, uint16_t* data, int32_t* length, uint16_t index) override;
  int GetCameraParam(uint32_t code, uint16_t* data, int32_t* length) override;
  int GetInternalParam(int32_t id, int32_t* value) override;
  int GetVersionFromHW(tagCAM_DEVICE_ID device, char* text) override;
  int LnkUartOpen(int mode, uint32_t baudRate, uint32_t option) override;
  int LnkSendFrame(int mode, unsigned char* frame, uint32_t length) override;
  int LnkSendFrameComplete() override;
  int LnkReceiveFrame(int mode, unsigned char* frame, uint32_t* length) override;
  int LnkGetReceiveStatus(int mode, tagCAM_LNK_STATUS* status) override;
  int LnkGetSendStatus(int mode, tagCAM_LNK_STATUS* status) override;
  int LnkGetErrStatus(int mode, tagCAM_LNK_ERROR_STATUS* status) override;
  int LnkUartClose(int mode) override;
  int SetInstructCamera(int mode, int32_t instruction) override;
  int LnkGetSendCount(int mode, uint32_t* count) override;
  int LnkGetReceiveCount(int mode, uint32_t* count) override;

  // Left to each model (pure here):
  // 12 SetLightPathShutterState
  // 13 GetLightPathShutterState
  // 33 SetEXPMode
  // 40 StopExpOneTime
  // 53 SetEXPGainedExposureMode
  // 54 GetEXPGainedExposureMode
  // 55 SetEXPCCDSensitivityMode
  // 56 GetEXPCCDSensitivityMode
  // 80 SetBBRGBOffset
  // 87 SetIPColor
  // 95 SetIP3x4Matrix
  // 96 GetIP3x4Matrix
  // 97 SetIPChromaKeyMatrix
  // 98 GetIPChromaKeyMatrix
  // 103 SetIPNoiseReduction
  // 104 GetIPNoiseReduction
  // 105 SetIPDarkImageTimes
  // 106 GetIPDarkImageTimes
  // 156 SetSIAPreCaptureMode
  // 157 GetSIAPreCaptureMode
  // 161 GetSIACaptureProgress
  // 177 GetTemperature
  // 178 GetLightPathShutterCounter
  // 180 Update
  // 181 GetFWMemoryData
  // 182 GetFWCPUMemoryData
  // 183 SetBehaviorMode
  // 185 GetImageInformation
  // 186 GetSIAImageInformation

  // --- Internal operations ---
  // Model events of the task thread; the base does nothing and returns 1.
  virtual int EstEventFunc(int32_t index, int64_t value, void* data);
  // Not supported by the board cameras.
  virtual int GetSIAActualImageInfo(int mode, int32_t* width, int32_t* height, int32_t* offsetX,
                                    int32_t* offsetY);
  // The model's class name ("CCameraZQ10"), into text of size bytes.
  virtual int GetTypeID(char* text, int32_t size) = 0;
  // 1 when the function id is allowed in the state (the model family's table).
  virtual int GetFuncEnable(int32_t function, int32_t state) = 0;
  // Bytes of each record cache buffer.
  virtual uint32_t GetRecCacheSize();
  // The initialisation bits of the head status word (0x000C: 0x0008 done, both set error).
  virtual uint16_t CheckCamInitStatus(uint16_t status);

  // The camera type from GetTypeID; any other class name gives kCamTypeZQ40.
  tagCAMTYPRE GetCameraType();
  // The board kind for the real board's constructor.
  int32_t GetBoard();

  // --- Lifecycle and board binding (CameraZQLifecycle.cpp) ---
  // Binds the board chosen by "Veltrane.ini" ([VirtualCamera]), then makes the parts, buffers,
  // recorder, task core and plug-in host. A failure releases everything made so far.
  int CreateCameraBoard(int32_t boardIndex);
  int32_t InitCameraBoard(int32_t boardIndex);
  void DeleteCameraBoard();
  void DeleteCameraCommonParts();
  void DeleteCameraParts();
  int InitDefaultZQ();
  int SetDefaultParameters();
  // Releases everything InitializeCamera made, in order; safe to call more than once.
  int Exit();
  // The full path of "Veltrane.ini" beside the driver library, cut to size - 1 characters.
  int GetIniFilePath(char* path, uint32_t size);

  // Model operations of the lifecycle. The base makes no parts and accepts every check.
  virtual int CreateCameraCommonParts();
  virtual int CreateCameraParts();
  virtual int CheckPrePowerOn(uint16_t status);
  virtual int CheckInit(uint16_t status);
  virtual int PreInit();
  virtual int IsInitializeParam();
  virtual int InitDefault();
  virtual int CheckHWVersion();
  virtual void WarmupDMA();
  // Transfer geometry of an image type, from the model's table (0 for a type it does not have):
  // the board's active extents (X, Y), the transfer's pixel width and lines as they lie in the
  // DMA buffer, the DMA line size written to the head, the bytes of one transfer and the
  // transfers a frame. The base knows no type.
  virtual int32_t GetLvTransSizeX(int32_t imageType);
  virtual int32_t GetLvTransSizeY(int32_t imageType);
  virtual int32_t GetLvTransSizeXPixel(int32_t imageType);
  virtual int32_t GetLvTransSizeYPixel(int32_t imageType);
  virtual int32_t GetLvDMALineSize(int32_t imageType);
  virtual uint32_t GetLvPacketSize(int32_t imageType);
  virtual int32_t GetLvTotalTransNum(int32_t imageType);
  virtual int32_t GetSIATransSizeX(int32_t imageType);
  virtual int32_t GetSIATransSizeY(int32_t imageType);
  virtual int32_t GetSIATransSizeXPixel(int32_t imageType);
  virtual int32_t GetSIATransSizeYPixel(int32_t imageType);
  virtual int32_t GetSIADMALineSize(int32_t imageType);
  virtual uint32_t GetSIAPacketSize(int32_t imageType);
  virtual int32_t GetSIATotalTransNum(int32_t imageType);

  // --- General and service operations (CameraZQGeneral.cpp, CameraZQService.cpp) ---
  // The devices the model answers versions for (base: 0 to 17).
  virtual int CheckDeviceID(tagCAM_DEVICE_ID device);
  // The model's external-trigger settings (base: not supported).
  virtual int SetTriggerCondition(int mode, int source, int polarity, double delay, int count, int interval, int option);
  virtual int GetTriggerCondition(int mode, int* source, int* polarity, double* delay, int* count, int* interval, int* option);
  virtual int SetTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX state);
  virtual int GetTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state);
  // The driver library's own file version as "%d.%d.%d.%d".
  int GetDllVersion(char* text);
  // Head test pattern on or off through debug register 4.
  int SetDgbTestPattern(bool on);
  // A head temperature word in degrees Celsius.
  static double ConvertCCDHwTempToAppTemp(uint16_t word);

  // --- Parameter facade (CameraZQExposureFacade.cpp) ---
  static tagE_EXP_ADJUSTMENT_MODE GetExpAdjustmentMode(tagCAM_EXP_MODE mode);
  // The exposure controller's SetAdjustmentMode(mode, still); a part error 2 becomes (6, 1000).
  int ChangeEXPAdjustmentState(tagE_EXP_ADJUSTMENT_MODE mode, int still);
  // Copies the exposure controller's pair (internal error 6 without one) and returns 0.
  int CopyExposureError();
  // Regions between user and sensor coordinates; a null region is left alone.
  void ConvertRegionSet(tagCAM_RECTANGLE_EX* region);
  void ConvertRegionGet(tagCAM_RECTANGLE_EX* region);
  // Scales a region between the live-view width "from" and the width "to" (integer ratios), as
  // a running recording needs; unchanged when the widths are equal or either is not positive.
  static void ScaleRecordRect(tagCAM_RECTANGLE_EX* region, int32_t from, int32_t to);

  // --- Image-processor facade (CameraZQImageFacade.cpp) ---
  // Copies the image processor's pair (internal error 6 without one) and returns 0.
  int CopyImageProcessorError();
  // The image processor's SetLUTMode(mode, force); a part error 2 becomes (6, 1000).
  int ChangeIPLUTMode(tagE_IP_LUT_MODE mode, int force);
  // 0 with the image processor's pair when it could not make its tables.
  int CheckCreateLUTBuf();
  // Loads the default LUT of contrast 1; a missing or invalid file keeps the internal curves
  // and leaves the processor's warning (10000 / 10001) in the camera's pair. 0 without an image
  // processor.
  int ReadDefaultLut();
  // The model's mapping of an orientation for the way the head is mounted (base: unchanged).
  virtual void MountRotate(tagCAM_IP_ORIENTATION* orientation);
  // The LUT mode live view needs for a hardware flag, binning and exposure mode (base: 0).
  virtual tagE_IP_LUT_MODE GetIPLUTModeForLV(int32_t hardwareFlag, int32_t binning, int32_t expMode);

  // --- Still-image settings (CameraZQStillSettings.cpp): the model's answers. The base knows
  // no size, binning or CCD type. ---
  virtual int CheckSIAImageSize(int32_t width, int32_t height);
  // The still pre-capture mode the model holds; 0 on models without pre-capture.
  virtual int32_t GetSIAPreCaptureModeValue() const { return 0; }
  // The size a still copy lands in, by CCD image type, pre-capture mode and size id.
  void DetermineSIADestinationSizeForCopy(int32_t* width, int32_t* height) const;
  virtual int32_t GetSIAImageSizeID(int32_t width, int32_t height);
  virtual int GetSIABinningSizeEnable(int32_t binning, int32_t sizeId);
  virtual int GetSIAImageSizeAcceptable(int32_t binning, int32_t sizeId, int32_t* width, int32_t* height);
  virtual uint16_t GetSIAImageSizeValueFW(int32_t sizeId);
  virtual int IsOutsideSIABinningModeParam(int32_t binning);
  virtual int IsOutsideSIACCDImageImageTypeParam(int32_t type);
  virtual uint16_t GetSIACCDImageTypeValueFW(int32_t type);
  virtual int GetSIACCDImageTypeValue(uint16_t value, int32_t* type);

  // --- Live-view settings (CameraZQLiveSettings.cpp): the model's answers. The base knows no
  // size or binning. ---
  virtual int CheckLVImageSize(int32_t width, int32_t height);
  virtual int32_t GetLVImageSizeID(int32_t width, int32_t height);
  virtual int GetLVBinningSizeEnable(int32_t binning, int32_t sizeId);
  virtual int GetLVZoomBinningEnable(int32_t zoomValue, int32_t binning);
  virtual int IsOutsideLVBinningModeParam(int32_t binning);
  virtual int SetShiftBitsFor16(int32_t bits);
  virtual int GetShiftBitsFor16(int32_t* bits);
  virtual int SetBytesAChannel(int32_t bytes);
  virtual int GetBytesAChannel(int32_t* bytes);
  int SetLVBitAPixel(int mode, int32_t bits);
  int GetLVBitAPixel(int mode, int32_t* bits);
  // The zoom-rate value (0 to 3) of a rate of exactly 1, 2, 4 or 8; false for any other.
  static bool GetZoomRateValue(double rate, int32_t* value);
  int SetLVImageSizeDataToCamera(int32_t sizeId, int32_t zoomValue, int32_t binning);

  // --- Live-view condition (CameraZQLiveSettings.cpp) ---
  // Copies the coordinates converter's live-view size, zoom and orientation into the live-view
  // condition.
  int MemoryLVCondition();
  // After a live-view size or zoom change: the still trimming region and every recording
  // channel's region follow the new condition.
  int RenewSIATrimmingRegion();
  virtual int RenewRectSIATrimmingRegion(tagCAM_LV_CONDITION* condition);

  // --- Live view (CameraZQLiveView.cpp; model steps in the models' files) ---
  // [live view: declarations]

  // --- Still capture (CameraZQStillCapture.cpp; model steps in the models' files) ---
  // [still capture: declarations]

  // --- Recording (CameraZQRecording.cpp) ---
  // [recording: declarations]

  // Tests replace the board that CreateCameraBoard makes (null restores the configured one).
  using BoardFactory = CVirtualCamera* (*)(int32_t boardIndex);
  static BoardFactory SetBoardFactoryForTests(BoardFactory factory);

  // --- Board callback, task events, time-outs (CameraZQEvents.cpp) ---
  static tagVRELRESULT PreCameraBoardCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam,
                                              void* p1, void* p2, void* user);
  tagVRELRESULT CameraBoardCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                                    void* p2, void* user);
  tagVRELRESULT ExecCameraInitComplete(uint64_t wParam, int64_t lParam, void* p1, void* p2, void* user);
  // Task thread: handler k + 1 runs event k.
  tagVRELNCODE ExecEventFunc(int32_t handler, int32_t index, int64_t value, void* data);
  tagVRELNCODE meExecInitComplete(int32_t index, int64_t value, void* data);
  tagVRELNCODE meErrorHappen(int32_t index, int64_t value, void* data);
  // Timer thread.
  void ExecInitCameraMmTimeOutProc(uint32_t timerId);
  // Starts the initialisation time-out of the time-out field's length (none for 0).
  int StartInitTimeOut();
  // Queues a report for the application (delivered on the task core's delivery thread).
  tagVRELRESULT ReserveReport(int32_t id, uint64_t value, int64_t error);
  // Posts a task event to the task thread.
  tagVRELRESULT SendTaskEvent(int32_t index, int64_t value, void* data);
  // The task core's event table: one state, event k runs handler k + 1.
  static const tagEVENT_TABLE m_SCAMStateTable[16];

  // --- Application callback and plug-in hooks (CameraZQCallback.cpp) ---
  static tagVRELRESULT DummyCallbackFunc(tagVREL_MESSAGE id, uint64_t value, int64_t error, void* p1,
                                         void* p2, void* camera);
  tagVRELRESULT DeliverReport(int32_t id, uint64_t value, int64_t error, void* p1);
  void PluginInit();
  void PluginExit();
  void PluginSetCall(int32_t a, int32_t b, int32_t c, int32_t d);
  // Tests load the plug-in manager from elsewhere ("" restores the one beside the library).
  static void SetPluginPathForTests(const char* path);
  CPlugin* Plugin() const { return m_plugin; }
  CVirtualCamera* Board() const { return m_pBoard; }

  // --- State and error pair ---
  int32_t State() const { return m_state.load(); }
  void SetState(int32_t state) { m_state.store(state); }
  tagCAM_ERROR ErrorCode() const { return static_cast<tagCAM_ERROR>(m_error.load()); }
  int32_t DetailCode() const { return m_detail.load(); }
  // Stores (code, 1000) / (code, detail).
  void SetError(int32_t code);
  void SetErrors(int32_t code, int32_t detail);
  // Turns a failed board result into the error pair through the error converter (an internal
  // error 6 when the camera has none). Returns the converter's result.
  int ConvertCameraBoardFuncError(tagVRELRESULT result);

  // --- Checks shared by the operations; each stores its error and returns false on refusal ---
  bool IsFuncEnabled(int32_t function);
  bool CheckFuncEnable(int32_t function);  // 4
  bool CheckSyncMode(int mode);            // 7 for mode 0
  bool CheckAsyncMode(int mode);           // 7 for a nonzero mode
  bool CheckCallbackRegistered();          // 18

  // The error converter; the camera owns it (null until the common parts are made).
  CErrorConverterZQ* ErrorConverter() const { return m_errorConverter.get(); }
  void SetErrorConverter(std::unique_ptr<CErrorConverterZQ> converter);

 protected:
  // The shared not-supported body: (10, 1000), returns 0.
  int NotSupported();
  // The body of an operation whose feature area is not built yet: (10, 1000), returns 0.
  int NotBuiltYet();

  CVirtualCamera* m_pBoard = nullptr;
  std::unique_ptr<CErrorConverterZQ> m_errorConverter;
  std::atomic<int32_t> m_state{kCamStatePoweredOff};
  std::atomic<int32_t> m_error{kCAM_NO_ERROR};
  std::atomic<int32_t> m_detail{kCAM_NO_DETAIL_ERROR};
  uint32_t m_timeoutMs = 0;                  // initialisation time-out, also the balancers'
  int32_t m_powerState = kCAM_POWER_OFF;     // last power state written to the head
  uint32_t m_initTimerId = 0;                // initialisation time-out timer
  int64_t m_initializeParameters = 1;        // 1: load the default parameters at init complete
  CAM_CALLBACK_FUNC m_userCallback = nullptr;
  void* m_userData = nullptr;
  int64_t m_callbackValue = 0;               // value2 handed to the application callback
  int32_t m_updateStep = 0;                  // running firmware-update step, 0 = none
  uint32_t m_frameBufferBytes;               // bytes of each DMA frame buffer
  // Made by InitializeCamera, released by Exit.
  CCoordinatesConverterZQ* m_pCoordinatesConverter = nullptr;
  CExposureControllerZQ* m_pExposureController = nullptr;
  CFocusIndicatorZQ* m_pFocusIndicator = nullptr;
  CWhiteBalancerZQ* m_pWhiteBalancer = nullptr;
  CBlackBalancerZQ* m_pBlackBalancer = nullptr;
  CImageProcesserZQ* m_pImageProcessor = nullptr;
  tagCAM_PARTS_CONTEXT* m_partsContext = nullptr;  // handed to every part
  std::vector<unsigned char> m_frameBuffers[2];   // DMA frame buffers, frame-buffer size + 4
  std::vector<unsigned char> m_recCacheBuffers[2];
  uint32_t m_recCacheBytes = 0;
  std::unique_ptr<std::recursive_mutex> m_shiftSection;  // start of a shifted-image transfer
  std::unique_ptr<std::recursive_timed_mutex> m_lvMutex;
  std::unique_ptr<std::recursive_timed_mutex> m_siaMutex;
  std::unique_ptr<std::recursive_timed_mutex> m_recMutex;
  CVideoRecoder* m_pVideoRecorder = nullptr;
  CCameraTaskCore* m_pTaskCore = nullptr;
  CPlugin* m_plugin = nullptr;
  // Decides between the initialisation's completion and its time-out: whichever takes the
  // initialising state first reports callback 0, the other nothing.
  std::mutex m_initDecision;
  // Guards the application callback and its user data (registered on the application's thread,
  // read on the delivery thread); never held while the callback runs.
  std::mutex m_callbackMutex;
  int32_t m_hardwareFlag = 0;
  int32_t m_colorMode = 0;    // colour mode last set on the image processor (SetIPColor)
  int32_t m_lvImageType = 2;  // transfer image type of the live-view size (680 x 512)
  // Still-image settings.
  int32_t m_siaAccumulateMode = 0;
  int32_t m_siaAccumulateTimes = 1;
  int32_t m_siaBytesAChannel = 1;
  int32_t m_siaShiftBits = 0;
  int32_t m_siaWidth = 680;
  int32_t m_siaHeight = 512;
  int32_t m_siaSizeId = 1;
  int32_t m_siaBinning = 0;
  int32_t m_siaTrimming = 0;
  tagCAM_RECTANGLE_EX m_siaTrimmingRegion{0, 0, 679, 511};
  int32_t m_siaCcdType = 0;
  // Live-view settings.
  int32_t m_lvWidth = 680;
  int32_t m_lvHeight = 512;
  int32_t m_lvSizeId = 0;
  int32_t m_lvBinning = 0;
  int32_t m_lvZoomValue = 0;
  double m_lvZoomRate = 1.0;
  int32_t m_softZoomX = 0;
  int32_t m_softZoomY = 0;
  int32_t m_lvCcdType = 0;
  int32_t m_lvBitsPerPixel = 8;
  int32_t m_fullSizeFlag = 0;
  // Recording settings.
  int32_t m_recBinning = 0;
  std::atomic<int32_t> m_recTrimmingRenewed{0};
  // Live-view condition: kept current by MemoryLVCondition; the saved copy is taken when the
  // first recording channel starts and reported by the live-view getters while recording.
  tagCAM_LV_CONDITION m_lvCondition{680, 512, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  tagCAM_LV_CONDITION m_savedLvCondition{680, 512, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  tagCAM_RECTANGLE_EX m_savedSiaTrimmingRegion{0, 0, 679, 511};
  // Recording flags shared by live view, the delivery of reports and the recorder's events.
  std::atomic<int32_t> m_recording{0};         // a channel runs
  std::atomic<int32_t> m_recordingEnd{0};      // the recorder reported its end; not yet processed
  std::atomic<int32_t> m_recStopping{0};       // a channel is being stopped: no recording frames
  std::atomic<int32_t> m_savedCameraState{kCamStateIdle};  // state when the first channel started
  // Stop flags read by the delivery of reports: no live frame (id 2) after a live-view stop, no
  // still report (ids 3, 13) after a still stop.
  std::atomic<int32_t> m_lvStopRequest{0};
  std::atomic<int32_t> m_siaStopped{0};
  // [live view: members]
  // [still capture: members]
  // [recording: members]
  std::atomic<int32_t> m_linkSendStatus{kCAM_LNK_CLOSED};
  std::atomic<int32_t> m_linkReceiveStatus{kCAM_LNK_CLOSED};
};
