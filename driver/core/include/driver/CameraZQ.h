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
#include <string>
#include <vector>

#include "board/HeadProtocol.h"
#include "board/VrelTypes.h"
#include "driver/CameraCore.h"
#include "driver/FunctionEnable.h"
#include "parts/PartsTypes.h"
#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/FrameAllocator.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/ThreadSafety.h"
#include "platform/Types.h"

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
  E_CAMSTATE_LV_RUNNING = 2,           // a frame is being transferred
  E_CAMSTATE_LV_DELIVERED = 3,         // the application holds its buffer
  E_CAMSTATE_LV_PAUSED_RUNNING = 4,    // paused while in 2 or 6
  E_CAMSTATE_LV_PAUSED_DELIVERED = 5,  // paused while in 3
  E_CAMSTATE_LV_FRAME_COMPLETE = 6,    // copied; the per-frame work on the task thread is pending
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
  // Stores (6, 1000) whatever the camera's state.
  bool StoreInternalError() noexcept override;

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
  int SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE antiHalation, int32_t level, int32_t saturation,
                          int32_t strength) override;
  int GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* antiHalation, int32_t* level, int32_t* saturation,
                          int32_t* strength, CAM_IP_NOISE_SUPPRESSION_INFO* info) override;
  int SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nrMode) override;
  int GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nrMode) override;
  int SetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE bleach) override;
  int GetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE* bleach) override;
  int IsAntiHalationAvailable(int mode, int* available) override;
  int IsDevNoiseReductionAvailable(int mode, int* available) override;
  int Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE adjustment, uint16_t value1, uint16_t value2,
                              uint16_t value3, uint32_t value4) override;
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

  // --- Operations the base class implements with the camera's feature areas ---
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
  int SetExternalTriggerCondition(int mode, int source, int polarity, double delay, int count, int interval,
                                  int option) override;
  int GetExternalTriggerCondition(int mode, int* source, int* polarity, double* delay, int* count, int* interval,
                                  int* option) override;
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
  int GetFCSIndicatorValue(int mode, int32_t* value, int32_t* maximum, int32_t* realValue,
                           int32_t* realMaximum) override;
  int GetFCSIndicator32Value(int mode, int32_t* value, int32_t* maximum, uint32_t* realValue,
                             uint32_t* realMaximum) override;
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
  int StartRECRecord(int mode, uint32_t channel, uint32_t recordingTime, uint32_t frameInterval,
                     tagCAM_REC_RECORD_MODE recordMode, unsigned char* buffer, uint32_t bufferBytes, char* fileName,
                     tagCAM_REC_FORMAT format, tagCAM_DISK_SIZE_EX* diskReserve) override;
  int GetRECRecordProgress(int mode, uint32_t channel, uint32_t* progress1, uint32_t* progress2, uint32_t* progress3,
                           uint32_t* progress4, uint32_t* progress5) override;
  int GetRECRecordState(int mode, uint32_t channel, uint32_t* state, uint32_t* reason,
                        tagCAM_DISK_SIZE_EX* disk) override;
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
  int GetSIACaptureImageSize(int mode, int32_t* width, int32_t* height, int32_t* fullWidth,
                             int32_t* fullHeight) override;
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

  // --- Operations the PCI-board models share (ZQ1X and ZQ40) ---
  // The exposure controller's one-time stop, then exposure mode 0.
  int StopExpOneTime(int mode) override;
  // The kept pre-capture mode.
  int GetSIAPreCaptureMode(int mode, tagCAM_SIA_PRECAPTUREMODE* preCapture) override;
  // Percentage (never below the last one reported, at most 99 while capturing and 100 once
  // done), exposures done and exposures in total.
  int GetSIACaptureProgress(int mode, int32_t* percent, int32_t* done, int32_t* total) override;

  // Left to each model (pure here):
  // 12 SetLightPathShutterState
  // 13 GetLightPathShutterState
  // 33 SetEXPMode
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
  virtual int GetSIAActualImageInfo(int mode, int32_t* width, int32_t* height, int32_t* offsetX, int32_t* offsetY);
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
  // Makes and starts the task core with the dummy callback (the first half of a camera's events);
  // 0 on success, also when it runs already. Exit stops it.
  int32_t InitVrelTaskCore();
  // The board messages the camera's callback receives (base: 1231 and 1224); the sum of the
  // board results, 0 when all succeed.
  virtual int32_t SetCallbackConditions();
  void DeleteCameraBoard();
  // Models that keep their parts elsewhere (the ZQ20's sensor channels) replace these two.
  virtual void DeleteCameraCommonParts();
  virtual void DeleteCameraParts();
  virtual int InitDefaultZQ();
  int SetDefaultParameters();
  // Releases everything InitializeCamera made, in order; safe to call more than once.
  int Exit();
  // The full path of "Veltrane.ini" beside the driver library, cut to size - 1 characters.
  int GetIniFilePath(char* path, uint32_t size);

  // Model operations of the lifecycle. The base makes no parts and accepts every check.
  virtual int CreateCameraCommonParts();
  virtual int CreateCameraParts();
  // The common parts every PCI-board model makes around its own coordinates converter (taken
  // over; null when its allocation failed): the error converter and the parts' context.
  int CreateCommonPartsAround(std::unique_ptr<CCoordinatesConverterZQ> converter);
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
  // The devices the model answers versions for (base: 0 to 10 except 9).
  virtual int CheckDeviceID(tagCAM_DEVICE_ID device);
  // The model's external-trigger settings (base: not supported).
  virtual int SetTriggerCondition(int mode, int source, int polarity, double delay, int count, int interval,
                                  int option);
  virtual int GetTriggerCondition(int mode, int* source, int* polarity, double* delay, int* count, int* interval,
                                  int* option);
  virtual int SetTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX state);
  virtual int GetTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state);
  // The driver library's own file version as "%d.%d.%d.%d".
  int GetDllVersion(char* text);
  // Head test pattern on or off through debug register 4.
  int SetDgbTestPattern(bool on);
  // A head temperature word in degrees Celsius.
  static double ConvertCCDHwTempToAppTemp(uint16_t word);
  // 1 when there is no board or the board reports its FPGA configured; else the board's converted
  // error or 129.
  int CheckFPGAConfigured();

  // --- Parameter facade (CameraZQExposureFacade.cpp) ---
  static tagE_EXP_ADJUSTMENT_MODE GetExpAdjustmentMode(tagCAM_EXP_MODE mode);
  // The exposure controller's SetAdjustmentMode(mode, still); a part error 2 becomes (6, 1000).
  int ChangeEXPAdjustmentState(tagE_EXP_ADJUSTMENT_MODE mode, int still);
  // Copies the exposure controller's pair (internal error 6 without one) and returns 0.
  int CopyExposureError();
  // A plain forwarder's steps: the function-enable check, then call(the exposure controller); 0
  // with the controller's pair copied when the call fails (CopyExposureError). Defined and used
  // in CameraZQExposureFacade.cpp.
  template <typename Call>
  int ForwardToExposure(int32_t function, Call call);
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
  virtual int CheckCreateLUTBuf();
  // Loads the default LUT of contrast 1; a missing or invalid file keeps the internal curves
  // and leaves the processor's warning (10000 / 10001) in the camera's pair. 0 without an image
  // processor.
  virtual int ReadDefaultLut();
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
  virtual void DetermineSIADestinationSizeForCopy(int32_t* width, int32_t* height) const;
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
  // The still trimming region re-expressed for the live-view condition it was given in; 96 when
  // it no longer lies on the sensor.
  virtual int RenewRectSIATrimmingRegion(tagCAM_LV_CONDITION* condition);

  // --- Live view (CameraZQLiveView.cpp; model steps in the models' files) ---
  // [live view: declarations]
  // One frame per handshake: StartLVMovie / ContinueLVMovie hand over a buffer, the board thread
  // (message 1224) copies the transfers into it, the task thread runs the per-frame part work and
  // queues callback 2. The live-view mutex serialises start, stop, continue, pause / restart (held
  // by the setting's caller), the transfer completion and the frame completion; the time-out runs
  // without it and moves the sub-state by compare-and-swap.
  void SetLVState(tagE_CAMSTATE_LV state);
  tagE_CAMSTATE_LV GetLVState() const { return static_cast<tagE_CAMSTATE_LV>(m_lvState.load()); }
  // Around a setting change, with the live-view mutex held by the caller: 2 or 6 become 4, 3
  // becomes 5 (the head and the transfer are stopped); the restart re-arms and returns to 2 or 3.
  int PauseLVMovie();
  virtual int RestartLVMovie();
  // Board thread of message 1224: states 5 and 6 go to live view, 7, 8 and 10 to still capture.
  tagVRELRESULT ExecReadDataComplete(uint64_t value, int64_t frameNumber, void* p1, void* data, void* p2);
  tagVRELRESULT ExecLVReadDataComplete(uint64_t value, int64_t frameNumber, void* p1, void* data, void* p2);
  // Task thread, task event 2 (handler 3); returns 998.
  virtual tagVRELNCODE meExecLV1FrameComplete(int32_t index, int64_t value, void* data);
  // Timer thread: live view's time-out (no frame completed in time). Takes no live-view mutex.
  static void PreMmTimerProcForLVMovieTimeOut(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t reserved1,
                                              uintptr_t reserved2);
  virtual void ExecLVMovieMmTimeOutProc(uint32_t timerId);
  // Copies the transfer that just arrived into the application buffer (decode, soft zoom,
  // orientation, part placement). 0 when the part counter does not fit the frame. Models whose
  // frames carry a header and footer replace it.
  virtual int CopyLVImageData();
  // The image processor's live orientation as the pixel routines' orientation code (none without
  // an image processor or a valid orientation).
  int32_t LVOrientationCode();
  // Blanks the mask lines of the delivered image for the binning combination. Always 1.
  int ModifyLVImageData();
  static int32_t GetLvMaskLineCount(int32_t lvBinning, int32_t stillBinning);
  // Instruction 12 and StopScan(0); the sum of the two board results (models may stop the scan
  // first).
  virtual int32_t LiveStopFirmAndDMA();
  virtual int ExecLvCameraPartsInMovieStop();
  virtual int ExecLVPatchProcessInMovieStop();
  // Frame number 0 is always expected; the first transfer after a start takes the board's number.
  bool IsExpectationFrame(uint32_t frameNumber);
  // The warning (10002 / 10003, or 0) of a two-transfer frame's part with a nonzero message value.
  static int32_t CorrectLVMovieProcessFor2DividedDataInLacked(int64_t value, const int32_t* partCounter);
  // Where part k (1-based) of a frame of the current type lies in the DMA buffer: after the parts
  // before it when the whole frame fits, else at the start (each part is copied out before the
  // next one is armed).
  size_t LVPartOffset(int32_t part);
  // The expected frame number that every armed transfer (live or still) advances.
  uint32_t AdvanceExpectedFrame() { return m_lvExpectedFrame.fetch_add(1) + 1; }
  // Plug-in hook for a delivered live frame (code 1), called with no lock held; the image is
  // described by PluginGetLVImageInfo under the live-view mutex first.
  void PluginLiveCall(struct PLUGIN_IMAGE& image);
  void PluginGetLVImageInfo(struct PLUGIN_IMAGE& image);
  // --- Live view: frames while a setting holds the live-view mutex ---
  // The transfer completion (board thread) and the frame work (task thread) take the live-view
  // mutex in short timed steps and give up, dropping the frame, once they find live view paused:
  // a setting that pauses live view and then waits for one of those threads (a sensor switch
  // waiting for the head's completion) is not left waiting for them. An empty lock then.
  std::unique_lock<zq::platform::RecursiveTimedMutex> LockLVMutexForFrame();
  static constexpr int32_t kLVFrameLockStepMs = 1;
  // The parts' work on a delivered live frame inside the frame work (live-view mutex held): focus,
  // exposure (callback 6), white and black calibration (4, 5), LUT. Takes and returns the error
  // the frame's callback 2 reports. Models whose parts live elsewhere replace it.
  virtual int64_t ExecLVFrameParts(int64_t reportError);
  // The exposure controller's adjustment gain into the image processor's software LUT.
  int SetEXPAdjustmentGainToLUT();
  // Live view's bytes a channel (1 or 2; models with the setting keep it current).
  int32_t LVBytesAChannel() const { return m_lvBytesAChannel; }

  // Model steps of live view. The base has no transfer type: it selects none, which refuses a
  // start; its other steps accept and do nothing.
  virtual int DetermineLVDestinationSizeForCopy(int32_t* width, int32_t* height);
  virtual int SelectLVImageTypeID(tagE_IMAGETYPE* type);
  virtual int DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height);
  // A whole one-transfer frame decoded straight into the application's buffer (of the frame's
  // size), placed by the orientation code, instead of in place and then copied: true when the
  // model did so, with the same pixels the decoding and the copy would give. The base and
  // models whose frames need no decoding decline; a model that replaces DecodeLVImageData
  // replaces this too.
  virtual bool DecodeLVImageDataInto(const unsigned char* transfer, int32_t width, int32_t height,
                                     unsigned char* destination, int32_t orientation);
  virtual int CheckColorAndBytesAChannel(tagCAM_IP_COLOR_MODE colorMode, int32_t bytesAChannel);
  virtual int ExecLVPatchProcessInMovieStart();
  // The pass hooks take and return a running sum of board results (0 while all succeed).
  virtual int32_t PrepareLV(int32_t result);
  virtual int32_t PossessContinuativeLV(int32_t result);
  virtual int32_t PossessPassContinuativeLV(int32_t result);
  virtual int32_t GetLVPassCount(int32_t count);
  virtual int32_t GetLvNop();
  virtual int UpdateExposureControlCondition();
  virtual int UpdateLVImageSize();
  virtual int ExecOBCorection();
  virtual int SetLvInformation();
  virtual int MaskTopAndBottomOfLVImageData(void* buffer, int32_t width, int32_t height, int32_t lines);

  // --- Still capture (CameraZQStillCapture.cpp; model steps in the models' files) ---
  // [still capture: declarations]
  // The phase of a still capture (SIAPhase): 1 idle, 2 exposing, 3 transferring a single
  // image, 4 transferring a shift image, 5 waiting for ContinueSIACapture after a pre-capture
  // image.
  int32_t SIAPhase() const { return m_siaPhase.load(); }
  // Board event thread, board messages 2 and 3 (under the still-image mutex): the exposure of a
  // single image (or shot) / of a shift image is complete; arms its transfer.
  tagVRELRESULT ExecCaptureCompleteSingle(uint64_t wParam, int64_t lParam, void* p1, void* p2, void* user);
  tagVRELRESULT ExecCaptureCompleteShift(uint64_t wParam, int64_t lParam, void* p1, void* p2, void* user);
  // Board thread of message 1224 in camera states 7, 8 and 10: one still transfer is in the DMA
  // buffer. Phase 3 goes to the single-image part, phase 4 to the shift-image part; other
  // phases return 0.
  virtual tagVRELRESULT ExecSIAReadDataComplete(uint64_t value, int64_t frameNumber, void* p1, void* data, void* p2);
  tagVRELRESULT ExecSIASingleReadDataComplete(uint64_t value, int64_t frameNumber, void* p1, void* data, void* p2);
  tagVRELRESULT ExecSIAShiftReadDataComplete(uint64_t value, int64_t frameNumber, void* p1, void* data, void* p2);
  // Task thread: task event 3 (every part of a shift image arrived), 4 (external trigger) and 5
  // (the dark exposure started). Each returns 998.
  virtual tagVRELNCODE meExecSIAAllShiftedImageComplete(int32_t index, int64_t value, void* data);
  tagVRELNCODE meExecEXTTrigger(int32_t index, int64_t value, void* data);
  tagVRELNCODE meExecSIACaptureDarkStart(int32_t index, int64_t value, void* data);
  // Timer thread: the still time-out. The timer's user value is the camera; the procedure ends
  // the capture in whatever phase it is, without the still-image mutex (so that a stop of the
  // timer under that mutex never waits for it), and reports callback 3 with error 102.
  static void PreMmTimerProcForSIACaptureTimeOut(uint32_t timerId, uint32_t message, uintptr_t user,
                                                 uintptr_t reserved1, uintptr_t reserved2);
  void ExecSIACaptureMmTimeOutProc(uint32_t timerId);
  void ExecSIATimeOutProcInCapture();
  void ExecSIATimeOutProcInTransSingle();
  void ExecSIATimeOutProcInTransShift();
  void ExecSIATimeOutProcInIdleTransShift();
  // The four handlers' shared body for the phase they belong to: nothing when the capture has
  // left that phase meanwhile.
  void ExecSIATimeOutProcInPhase(int32_t phase);
  // Starts the main image's transfer once both ContinueSIACapture and the main exposure's
  // completion have happened (whichever comes second, under the shift section). 1 when started.
  int StartSIACaptureShiftImage();
  // Undoes the capture's LUT mode, exposure adjustment and black-level correction. 1 when all
  // succeed; otherwise the failing part's error is stored.
  virtual int ExecSIAPatchProcessInCaptureStop();
  // Blanks the model's mask lines at the top and bottom of the frame in the DMA buffer (plain
  // CCD image type only). Always 1.
  int ModifySIAImageData(tagE_IMAGETYPE type);
  // Lines masked at top and bottom for an image type and still binning; 0 when not listed.
  virtual int32_t GetSIAMaskLineCount(tagE_IMAGETYPE type, int32_t binning) const;
  // Copy operation and count (pixel routines' codes) for the shot now copied: from the copy
  // table by accumulate mode, the pre-capture row while a pre-capture image is transferred.
  // 0 for an accumulate mode outside 0..2 (outputs untouched).
  int DetermineMMXOperationForSIACopy(int32_t* operation, int32_t* count, int32_t accumulateMode, int32_t times,
                                      int32_t preCaptureMode, int32_t bytesAChannel);
  // The part of `image` (a part's rectangle in the whole image, inclusive) inside `trimming`, as
  // x, y relative to the image's top-left, width and height. 0 with all four 0 when they do not
  // overlap (or for a null pointer).
  int DetermineCopyRegionForTrimming(const tagCAM_RECTANGLE_EX* trimming, const tagCAM_RECTANGLE_EX* image, int32_t* x,
                                     int32_t* y, int32_t* width, int32_t* height);
  // Where the next trimmed part goes: a process-wide cursor (one capture runs at a time) that
  // part 1 resets, returned and then advanced by the part's width along the row, wrapping to
  // the next row at the total width and to the origin at the total height. 0 for a null output.
  static int DetermineCopyPositionForTrimming(int32_t part, int32_t partHeight, int32_t partWidth, int32_t totalHeight,
                                              int32_t totalWidth, int32_t* y, int32_t* x);
  // The still-image mutex: Start waits without a time-out; End releases it. Start returns 0
  // (and takes nothing) before the camera has its mutexes.
  virtual int ExclusiveSIAStart();
  virtual int ExclusiveSIAEnd();
  // The plug-in hook for a delivered still image (code 2); no lock may be held.
  void PluginStillCall();
  // The model's acknowledgement of the board's pending asynchronous completion, at an
  // external-trigger report, an exposure completion (board messages 2 and 3) and a head error
  // (base: nothing).
  virtual void CompleteAsynchronous();
  // The DMA buffer the board writes still transfers into (null before InitializeCamera) and
  // whether `bytes` bytes from `offset` lie inside it.
  unsigned char* SIADMABuffer();
  bool SIADMABufferHolds(size_t offset, size_t bytes) const;
  // Arms the board's transfer of one part of an image type into the DMA buffer and instructs
  // the head; the sum of the board results (nonzero also when the type's transfer does not fit
  // the DMA buffer, which is then not armed).
  int32_t ArmSIATransfer(int32_t imageType, tagE_INSID instruction);
  // A part that is not the image's last: stops the scan, copies the part, re-arms the transfer
  // for the next part and instructs the head; the sum of the board results.
  int32_t CopySIAPartAndRearm(int32_t imageType, tagE_INSID instruction);

  // Model steps of still capture. The base has no still image type: it refuses to select one,
  // accepts the checks, copies nothing and keeps no progress times.
  virtual int CheckSIANoiseReductionAndAccumulateMode();
  virtual int CheckSIAColor();
  virtual int IsCaptureDarkImageOnly();
  virtual int CaptureDarkImageOnly();
  virtual int StopDarkImageOnly();
  virtual int SelectSIASingleImageTypeID(tagE_IMAGETYPE* type);
  // Also sets the pre-capture pending flag when the model takes a pre-capture image first.
  virtual int SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type);
  virtual int IsSIAShiftImage(tagCAM_SIA_IMAGE_SIZE size, tagCAM_SIA_CCD_IMAGE_TYPE type);
  virtual int ExecSIAPatchProcessInCaptureStart();
  virtual int StartSIACaptureProgressTime();
  virtual int EndSIACaptureProgressTime();
  virtual int CorrectSIACaptureCompleteTime(int32_t shotsDone);
  // The clock of the progress times in ms (base: the tick count).
  virtual uint32_t SIAProgressClockMs();
  // Returns the image type the frame in the DMA buffer has afterwards.
  virtual tagE_IMAGETYPE ResizeSIAImage(tagE_IMAGETYPE type);
  // Copies the current part (part counter) of the DMA buffer into the capture buffer.
  virtual int CopySIAImageData(tagE_IMAGETYPE type);
  virtual int RotateSIAImage(tagE_IMAGETYPE type);
  virtual int MaskTopAndBottomOfSIAImageData(void* pixels, int32_t width, int32_t height, int32_t lines);
  virtual void SIAStopWait();
  // Describes the capture buffer for the plug-in (PLUGIN_IMAGE of services/Plugin.h).
  virtual int PluginGetSIAImageInfo(struct PLUGIN_IMAGE& image);
  // The start of every model's record: cleared, the capture buffer and the capture size. False
  // when the size query refused (the stored error pair is kept: it is not the capture's).
  bool FillPluginSIAImageSize(struct PLUGIN_IMAGE& image);
  // The model's image-information record that every still transfer's header and footer are read
  // into (null: the model keeps none, as the base and the ZQ1X models).
  virtual CAM_IMAGE_INFO* SIAImageInformationRecord();
  virtual tagE_IP_LUT_MODE GetIPLUTModeForSIA(int32_t hardwareFlag, int32_t binning);
  // Processing time (ms) a capture adds beyond its exposures.
  virtual int32_t GetSIACorrectTime(int32_t hardwareFlag, int32_t binning, int32_t imageType);

  // --- Recording (CameraZQRecording.cpp) ---
  // [recording: declarations]
  // Writer codes of the recorder, four characters read from the most significant byte.
  static constexpr uint32_t kRecWriterAvi = 0x41564952;   // 'AVIR'
  static constexpr uint32_t kRecWriterMpeg = 0x4D504731;  // 'MPG1'
  // The writer code and bit rate of a recording format for a recorded area (pixels): AVI (0)
  // with bit rate 0; MPEG (1, 2, 3: keys "CODEC_BIT_RATE_HIGH", "_MID", "_LOW" of section
  // "MPEG-1" of "Veltrane.ini" in the current directory, as the MPEG writer reads it) scaled by
  // area / 348160 and held to 100,000 .. 30,000,000 (a key of 0 stays 0). 0 for other formats.
  static int GetRecordCodec(tagCAM_REC_FORMAT format, int64_t area, uint32_t* writerCode, uint32_t* bitRate);
  // Whether a recording file name has its format's extension ("avi" for 0 and 4, "mpg" or
  // "mpeg" for 1 to 3, any case; other formats pass). False for null and for a name without an
  // extension. The name is otherwise the application's choice.
  static bool CheckRecordFileName(tagCAM_REC_FORMAT format, const char* name);
  // The model's limit on the recorded part of the frame (base: narrower than 1360 and lower
  // than 1024 pixels).
  virtual int CheckRecordTrimmingRegion(tagCAM_REC_FORMAT format, const tagRECT* region);
  // While a recording runs (or its end is being processed): scales a rectangle (inclusive) from
  // the live-view width saved at the start to the recording width (toRecording 1), or back (0).
  // Unchanged otherwise.
  virtual void ConvertRecordRect(tagRECT& rect, int toRecording);
  // Brings live view to the condition's size and binning: a larger size before the binning, a
  // smaller one after it, so that the size fits the binning at every step.
  virtual int SetupBinningSize(const tagCAM_LV_CONDITION& condition);
  // At the end of a recording: the live-view size, binning, zoom and orientation saved at its
  // start are put back. Returns 1.
  virtual int RestoreRecParamToLvParam();
  // Board thread, at a live frame's last transfer: after a channel's region changed, every
  // recording channel's part of the frame follows its region.
  virtual int UpdateRecTrimming();
  // Fills the recording frame-information record from the frame's image information, when the
  // model keeps both (the base keeps neither).
  virtual int SetRecInformation();
  // The model's recording frame rate for a recording width and binning; 0 when it has none
  // (the recording then runs at 60).
  virtual int GetRECFrameRate(int32_t width, tagCAM_REC_BINNING_MODE binning, uint32_t* rate);
  // The recorder's notification function (recorder threads and the caller of a stop): queues
  // callback 10 (a channel's file is closed; value2 its full path, or 0 when it was discarded
  // and deleted), 8 (value2 the stop reason, event - 1) and 9 (no channel records any more).
  // camera is the CCameraZQ; nothing happens for null.
  static int64_t SitCallback(int event, uint64_t channel, int64_t camera);
  // Delivery thread: the end of a recording (callback 9) puts back the camera state and the
  // live-view settings of its start.
  void ProcessRecordingEnd();
  // The record-cache buffer that live view fills for the recording now.
  unsigned char* CurrentRecCacheBuffer();
  // The last steps of a recording's start, alike in every model: the channel's recorder starts
  // (record mode 1 ends the recording when the buffer is full, mode 0 drops frames) at
  // m_recFrameRate and, in an idle camera, live view into the record cache; the camera then
  // records. 0 when either start fails (a channel started for nothing is stopped and its file
  // discarded): the caller rolls its start back with kCAM_REC_START_ERROR. The camera has a
  // recorder (the caller checked it).
  int StartRecordingChannel(int mode, uint32_t channel, uint32_t recordingTime, uint32_t frameInterval,
                            tagCAM_REC_RECORD_MODE recordMode, unsigned char* buffer, uint32_t bufferBytes,
                            char* fileName, uint32_t writerCode, const tagCAM_DISK_SIZE_EX* diskReserve,
                            uint32_t bitRate);
  // Delivery thread, a live frame in a record-cache buffer: delivered as callback 7 (value the
  // recording frame-information record, value2 the address of a pointer to the frame) and then
  // handed to the recorder. Nothing is delivered while a channel is being stopped, when no
  // channel records or after a live-view stop; a frame with a movie error (73) is delivered but
  // not recorded.
  tagVRELRESULT DeliverRecordedFrame(int64_t error, CAM_CALLBACK_FUNC callback, void* userData);

  // Tests replace the board that CreateCameraBoard makes (null restores the configured one).
  using BoardFactory = CVirtualCamera* (*)(int32_t boardIndex);
  static BoardFactory SetBoardFactoryForTests(BoardFactory factory);

  // --- Board callback, task events, time-outs (CameraZQEvents.cpp) ---
  static tagVRELRESULT PreCameraBoardCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                                              void* p2, void* user);
  virtual tagVRELRESULT CameraBoardCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                                            void* p2, void* user);
  tagVRELRESULT ExecCameraInitComplete(uint64_t wParam, int64_t lParam, void* p1, void* p2, void* user);
  // Task thread: handler k + 1 runs event k.
  tagVRELNCODE ExecEventFunc(int32_t handler, int32_t index, int64_t value, void* data);
  virtual tagVRELNCODE meExecInitComplete(int32_t index, int64_t value, void* data);
  tagVRELNCODE meErrorHappen(int32_t index, int64_t value, void* data);
  // Task event 6 (board message 6, the head finished a light-path move): the model's completion,
  // then callback 12 with error 0.
  tagVRELNCODE meExecLighgtPathShutter(int32_t index, int64_t value, void* data);
  // The model's light-path shutter: a move completed, and a head error 123 (base: nothing).
  virtual void CompleteLightPathShutterChange();
  virtual void SetErrorLightPathShutter();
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
  static tagVRELRESULT DummyCallbackFunc(tagVREL_MESSAGE id, uint64_t value, int64_t error, void* p1, void* p2,
                                         void* camera);
  tagVRELRESULT DeliverReport(int32_t id, uint64_t value, int64_t error, void* p1);
  void PluginInit();
  void PluginExit();
  void PluginSetCall(int32_t a, int32_t b, int32_t c, int32_t d);
  // Tests load the plug-in manager from elsewhere ("" restores the one beside the library).
  static void SetPluginPathForTests(const char* path);
  CPlugin* Plugin() const { return m_plugin.get(); }
  CVirtualCamera* Board() const { return m_pBoard.get(); }

  // --- Firmware update (CameraZQUpdate.cpp) ---
  // The update's steps; each head notification runs the current one on the task thread.
  enum tegCAM_EST_UPDATE_STEP : int32_t {
    E_UPDATE_STEP_NONE = 0,
    E_UPDATE_STEP_PREPARE = 1,     // the next notification writes the area code
    E_UPDATE_STEP_WAIT_READY = 2,  // waiting for the head to be ready for data
    E_UPDATE_STEP_WRITE = 3,       // packets being written and checked
    E_UPDATE_STEP_WAIT_END = 4,    // all packets written; waiting for the head to leave update mode
  };
  // Task thread: runs the current step (handlers 8 to 11, and the init-complete handler while an
  // update runs). A failure reports callback 16, takes the head out of update mode and ends the
  // update for good: later notifications run no step.
  virtual void ExecUpdateStep();
  tagVRELNCODE meExecESTUpdateStep(int32_t index, int64_t value, void* data);
  // Writes bytes first..last of the private copy as one packet (size, camera memory, instruction).
  virtual int UpdateWritePacket(int32_t first, int32_t last);
  // The model's end of the image and end of the update; the base succeeds and does nothing.
  virtual tagVRELRESULT UpdateAllPacketEnd();
  virtual int UpdateEnd();
  // The head's area code of a target (255 for a target outside 0..3).
  static uint16_t EncodeUpdateArea(int32_t target);
  // The 32-bit byte sum of bytes first..last of the private copy (0 when last < first or the
  // range lies outside the copy).
  uint32_t CalcPacketCheckSum(int32_t first, int32_t last) const;
  int32_t UpdateStep() const { return m_updateStep.load(); }
  bool UpdateFailed() const { return m_updateFailed.load(); }

  // --- Serial link (CameraZQLink.cpp) ---
  // Task thread: handlers 12 to 15 (board messages 16, 17, the send completion, 18).
  tagVRELNCODE meExecLnkOpenComplete(int32_t index, int64_t value, void* data);
  tagVRELNCODE meExecLnkCloseComplete(int32_t index, int64_t value, void* data);
  tagVRELNCODE meExecLnkSendFrameComplete(int32_t index, int64_t value, void* data);
  tagVRELNCODE meExecLnkReceiveFrame(int32_t index, int64_t value, void* data);
  // Timer thread: the send was not confirmed in 2000 ms.
  void ExecLnkSendMmTimeOutProc(uint32_t timerId);
  // The link threads' ids (0: none).
  uint32_t UplinkThreadId() const;
  uint32_t DownlinkThreadId() const;
  // Delivery thread: report 18 with value 0 reads the frame into the camera's receive buffer;
  // value becomes its address, the result is the report's error.
  int64_t ReadReportedLinkFrame(uint64_t* value);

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
  // The link: 10 (and false) for a camera type without it.
  bool HasLink();
  // Both statuses; values of 5 or more are ignored.
  void SetLinkStatuses(int32_t status);
  // Writes a frame (whole zero-padded words) into the send window.
  int WriteLinkFrame(const uint32_t* words, uint32_t total);
  void ReportLinkSent(int64_t error);
  struct LinkThread {
    std::unique_ptr<zq::platform::Thread> thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
  };
  // Under the link mutex: starts a link thread (its id to the board), or stops it (id withdrawn,
  // joined within waitMs; one that does not end is kept for the next stop).
  bool StartLinkThread(LinkThread& link, bool uplink) ZQ_REQUIRES(m_linkMutex);
  bool StopLinkThread(LinkThread& link, bool uplink, uint32_t waitMs) ZQ_REQUIRES(m_linkMutex);
  uint32_t UplinkReceiveProc();
  uint32_t DownlinkSendProc();
  // Exit: the link threads end and the send timer stops before the task core and the board go.
  void ExitLink();
  // The checks every model's Update makes, in order (call mode, callback, state, the head's
  // status, the record, a running or failed update); status receives the status word read.
  // 0 with the error stored on refusal.
  int CheckUpdateRequest(int mode, const tagCAM_EST_UPDATE_DATA* data, uint16_t* status);
  // Replaces the private copy by the record's image (187 when it cannot be allocated).
  int CopyCAM_EST_UPDATE_DATA(const tagCAM_EST_UPDATE_DATA& source);
  // Reads the status word, clears the update-mode bit and writes it back (results ignored).
  void LeaveUpdateMode();
  // Ends the update: the head leaves update mode, callback 16 with error.
  void FailUpdate(int64_t error);
  // Waits ms on the process clock; false when the camera is being deleted meanwhile.
  bool UpdateWait(uint32_t ms);
  // The shared not-supported body: (10, 1000), returns 0.
  int NotSupported();
  // Copies the exposure controller's pair into the camera's and returns 0.
  int ExposureControllerFailed();

  std::unique_ptr<CVirtualCamera> m_pBoard;
  std::unique_ptr<CErrorConverterZQ> m_errorConverter;
  std::atomic<int32_t> m_state{kCamStatePoweredOff};
  std::atomic<int32_t> m_error{kCAM_NO_ERROR};
  std::atomic<int32_t> m_detail{kCAM_NO_DETAIL_ERROR};
  uint32_t m_timeoutMs = 0;               // initialisation time-out, also the balancers'
  int32_t m_powerState = kCAM_POWER_OFF;  // last power state written to the head
  uint32_t m_initTimerId = 0;             // initialisation time-out timer
  int64_t m_initializeParameters = 1;     // 1: load the default parameters at init complete
  CAM_CALLBACK_FUNC m_userCallback ZQ_GUARDED_BY(m_callbackMutex) = nullptr;
  void* m_userData ZQ_GUARDED_BY(m_callbackMutex) = nullptr;
  int64_t m_callbackValue = 0;  // value2 handed to the application callback
  // Firmware update. The step is read on the board thread (ExecCameraInitComplete); the rest
  // is touched by Update before the head can answer and then only by the task thread.
  std::atomic<int32_t> m_updateStep{E_UPDATE_STEP_NONE};
  std::atomic<bool> m_updateFailed{false};  // an update failed: it is over, a new one refused
  // The private copy of the image: length bytes rounded up to whole words plus one word, the
  // tail 0xFF, so that an odd final packet's pad byte and the last word's transfer stay inside.
  struct UpdateCopy {
    uint32_t magic = 0;
    int32_t target = 0;
    uint32_t length = 0;
    std::vector<uint8_t> bytes;
  };
  UpdateCopy m_updateCopy;
  uint32_t m_updateOffset = 0;      // offset of the current packet in the image
  uint32_t m_updatePacket = 0;      // bytes of the current packet (even)
  int32_t m_updatePacketsLeft = 0;  // packets still to be acknowledged
  int32_t m_updateResends = 0;      // resends of the current packet
  // Set by Exit: the update's waits on the task thread end at once.
  zq::platform::Event m_updateCancel{true, false};
  uint32_t m_frameBufferBytes;  // bytes of each DMA frame buffer
  // Made by InitializeCamera, released by Exit.
  std::unique_ptr<CCoordinatesConverterZQ> m_pCoordinatesConverter;
  std::unique_ptr<CExposureControllerZQ> m_pExposureController;
  std::unique_ptr<CFocusIndicatorZQ> m_pFocusIndicator;
  std::unique_ptr<CWhiteBalancerZQ> m_pWhiteBalancer;
  std::unique_ptr<CBlackBalancerZQ> m_pBlackBalancer;
  std::unique_ptr<CImageProcesserZQ> m_pImageProcessor;
  std::unique_ptr<tagCAM_PARTS_CONTEXT> m_partsContext;  // handed to every part
  zq::platform::FrameBytes m_frameBuffers[2];            // DMA frame buffers, frame-buffer size + 4
  std::vector<unsigned char> m_recCacheBuffers[2];
  uint32_t m_recCacheBytes = 0;
  std::unique_ptr<std::recursive_mutex> m_shiftSection;  // start of a shifted-image transfer
  std::unique_ptr<zq::platform::RecursiveTimedMutex> m_lvMutex;
  std::unique_ptr<zq::platform::RecursiveTimedMutex> m_siaMutex;
  std::unique_ptr<zq::platform::RecursiveTimedMutex> m_recMutex;
  std::unique_ptr<CVideoRecoder> m_pVideoRecorder;
  std::unique_ptr<CCameraTaskCore> m_pTaskCore;
  std::unique_ptr<CPlugin> m_plugin;
  // Decides between the initialisation's completion and its time-out: whichever takes the
  // initialising state first reports callback 0, the other nothing.
  zq::platform::Mutex m_initDecision;
  // Guards the application callback and its user data (registered on the application's thread,
  // read on the delivery thread); never held while the callback runs.
  zq::platform::Mutex m_callbackMutex;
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
  tagCAM_SIA_PRECAPTUREMODE m_preCaptureMode{};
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
  std::atomic<int32_t> m_recording{0};                     // a channel runs
  std::atomic<int32_t> m_recordingEnd{0};                  // the recorder reported its end; not yet processed
  std::atomic<int32_t> m_recStopping{0};                   // a channel is being stopped: no recording frames
  std::atomic<int32_t> m_savedCameraState{kCamStateIdle};  // state when the first channel started
  // Stop flags read by the delivery of reports: no live frame (id 2) after a live-view stop, no
  // still report (ids 3, 13) after a still stop.
  std::atomic<int32_t> m_lvStopRequest{0};
  std::atomic<int32_t> m_siaStopped{0};
  // [live view: members]
  // Live view. The sub-state is an atomic (the time-out changes it without the mutex); the rest
  // is guarded by the live-view mutex unless its comment says otherwise.
  std::atomic<int32_t> m_lvState{E_CAMSTATE_LV_STOPPED};
  unsigned char* m_lvBuffer = nullptr;  // the application's buffer
  int64_t m_lvBufferPixels = 0;         // destination pixels it was handed over for
  int32_t m_lvDestWidth = 680;          // size of the image written into it
  int32_t m_lvDestHeight = 512;
  std::atomic<int32_t> m_lvDeliveredWidth{680};  // live-view size of the last delivered frame
  std::atomic<int32_t> m_lvDeliveredHeight{512};
  int32_t m_lvBytesAChannel = 1;
  size_t m_lvSourceOffset = 0;          // where in the DMA buffer the copied transfer lies
  std::string m_lvIniPath;              // the driver's ini file, found at each start and restart
  std::vector<uint32_t> m_lvYuvPixels;  // the simulator's colour-difference frames, converted
  std::vector<unsigned char> m_softZoomBuffer;
  int32_t m_lvPartCounter = 0;                 // transfers received for the current frame
  std::atomic<uint32_t> m_lvExpectedFrame{0};  // live and still transfers advance it
  int32_t m_lvPassCount = 0;                   // transfers still to be discarded
  std::atomic<int32_t> m_lvStartStamp{0};      // ms at the last start, or-ed with 1; 0 = none
  int32_t m_lvPendingWarning = 0;              // 10002 / 10003 noted for the current frame
  int32_t m_lvFirstTransfer = 0;
  // Set by a model's copy that dropped the frame it was given (the next one is armed already):
  // the transfer completes no frame.
  bool m_lvFrameDropped = false;
  std::atomic<uint32_t> m_lvTimerId{0};
  void* m_lvFrameInformation = nullptr;  // live frame-information record (null: none)
  // The plug-in hook runs without the mutex on the task thread; a stop waits for it so that the
  // application's buffer is no longer used once StopLVMovie returns.
  std::atomic<uint32_t> m_lvHookThread{0};
  // [still capture: members]
  // Still capture. Written by the application's thread at start and continue, by the board and
  // task threads under the still-image mutex and by the time-out without it; the phase moves
  // by compare-and-swap where a completion and the time-out may race, so only one of them ends
  // the capture.
  std::atomic<int32_t> m_siaPhase{1};
  std::atomic<void*> m_siaCaptureBuffer{nullptr};
  std::atomic<int32_t> m_siaDestWidth{0};  // size the capture buffer holds, from the settings
  std::atomic<int32_t> m_siaDestHeight{0};
  std::atomic<int32_t> m_siaSingleType{0};  // tagE_IMAGETYPE, 0 when the model chose none
  std::atomic<int32_t> m_siaShiftType{0};
  std::atomic<int32_t> m_siaPartCounter{0};  // transfers received for the current image
  std::atomic<int32_t> m_siaShotCounter{0};  // exposures delivered in this capture
  // A pre-capture image comes first (the ZQ1X models' sensor-shift flag); cleared when the
  // main image's transfer starts.
  std::atomic<int32_t> m_siaPreCapturePending{0};
  std::atomic<int32_t> m_siaContinue{0};  // ContinueSIACapture was called
  std::atomic<int32_t> m_siaMainExposureDone{0};
  std::atomic<int32_t> m_siaAccumulateHead{0};  // head parameter 86 holds 0 for an accumulation
  std::atomic<int32_t> m_siaTransferArmed{0};
  std::atomic<uint32_t> m_siaTimerId{0};
  std::atomic<uint32_t> m_siaTimeoutMs{0};          // the length the still timer was started with
  std::atomic<int32_t> m_siaExpAdjustmentState{0};  // exposure adjustment mode saved at the start
  // Progress times of the capture (tick count, ms), guarded by m_siaProgressMutex.
  struct SIAProgressTimes {
    uint32_t start = 0;
    uint32_t end = 0;
    int64_t expected = 0;  // expected duration
    int32_t highest = 0;   // highest percentage reported
    int32_t shots = 1;     // exposures the capture combines
  };
  zq::platform::Mutex m_siaProgressMutex;
  SIAProgressTimes m_siaProgress ZQ_GUARDED_BY(m_siaProgressMutex);
  // [recording: members]
  std::atomic<int32_t> m_recCacheIndex{0};  // the record-cache buffer live view fills
  // The record-cache buffer handed to live view for the recording; null when live view fills
  // the application's buffers.
  std::atomic<unsigned char*> m_recLiveBuffer{nullptr};
  int32_t m_recFrameDescription[5] = {680, 512, 3, 1, 8};  // width, height, channels, bytes, bits
  uint32_t m_recFrameRate = 60;
  // Nonzero while ContinueRECRecord hands live view the next buffer; the end waits for it.
  std::atomic<int32_t> m_recContinuing{0};
  // Decides between the recorder's threads which one reports the end of the recording (9).
  zq::platform::Mutex m_recEndDecision;
  // Guards the queueing of the recorder's reports against the task core going away (Exit).
  zq::platform::Mutex m_recReportMutex;
  bool m_recReportsClosed ZQ_GUARDED_BY(m_recReportMutex) = false;
  // The recording frame-information record, the value of callback 7 (null: the model keeps
  // none), and the delivered frame, whose address is its value2 (delivery thread only).
  CAM_REC_FRAME_INFO* m_pRecFrameInfo = nullptr;
  unsigned char* m_recDeliveredFrame = nullptr;
  std::atomic<int32_t> m_linkSendStatus{kCAM_LNK_CLOSED};
  std::atomic<int32_t> m_linkReceiveStatus{kCAM_LNK_CLOSED};
  // Serial link.
  std::atomic<int32_t> m_linkOpenComplete{0};
  std::atomic<int32_t> m_linkCloseComplete{0};
  std::atomic<uint32_t> m_linkSendCount{0};
  std::atomic<uint32_t> m_linkReceiveCount{0};
  static constexpr size_t kLinkBufferBytes = 8192;
  std::vector<unsigned char> m_linkSendBuffer = std::vector<unsigned char>(kLinkBufferBytes, 0);
  std::vector<unsigned char> m_linkReceiveBuffer = std::vector<unsigned char>(kLinkBufferBytes, 0);
  std::atomic<uint32_t> m_linkTimerId{0};
  std::atomic<uint32_t> m_downlinkId{0};    // where sends are posted (0: sent at once)
  std::atomic<uint32_t> m_uplinkId{0};      // where the board callback posts a waiting frame
  mutable zq::platform::Mutex m_linkMutex;  // the thread handles: open, close, Exit
  LinkThread m_uplink;
  LinkThread m_downlink;
};
