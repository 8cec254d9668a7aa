#pragma once
// CCameraZQ20: the two-sensor camera on the CIF3 interface ("ZQ20:n"). The head carries a colour
// sensor and a monochrome sensor; exactly one is active. The camera keeps one sensor channel
// (CCameraZQ20Sub) per sensor in a map keyed by the colour mode (0 colour, 1 monochrome) and
// forwards every per-sensor operation to the channel of the active sensor. The model itself
// decides the switch between the sensors, the software trigger of the monochrome sensor and
// its armed still capture, the transfer geometry of its image types, its live view and
// recording (on the active channel's settings) and its still completion and development.
//
// Threads: the interface operations on the application's thread. The sensor switch holds the
// live-view mutex while it polls the camera state; the head's initialisation-complete event
// (meExecInitComplete) arrives on the task thread and sets that state. The per-frame work runs
// on the task thread and the frame copy on the board event thread, both under the live-view
// mutex; still completions on the board event thread under the still-image mutex. The switch
// flag, the camera state and the trigger flags are atomics.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "board/HeadProtocol.h"
#include "cif3/CameraZQCIF3.h"
#include "cif3/Zq20LiveFrames.h"

class CCameraZQ20Sub;

class ZQ_EXPORT CCameraZQ20 : public CCameraZQCIF3 {
 public:
  // Frame-buffer bytes of the model (each of the two frame buffers).
  static constexpr uint32_t kFrameBufferBytes = 0x55C000;
  static constexpr const char* kTypeID = "CCameraZQ20";
  // Channel keys (the colour mode).
  static constexpr int32_t kColorSensor = 0;
  static constexpr int32_t kMonoSensor = 1;
  // Size ids the camera answers itself (the real ones live in the channels).
  static constexpr int32_t kLVSizeIdNone = 9;
  static constexpr int32_t kSIASizeIdNone = 18;
  // Head status bits of a ready sensor: 0x04E2 colour, 0x08E2 monochrome.
  static constexpr uint16_t kColorReadyMask = kHEAD_STATUS_SENSOR_READY | kHEAD_STATUS_INIT_BITS;
  static constexpr uint16_t kMonoReadyMask = kHEAD_STATUS_SENSOR2_READY | kHEAD_STATUS_INIT_BITS;
  // The shortest shutter time the software trigger refuses (s).
  static constexpr double kSWTriggerShortestShutter = 0.00005;

  explicit CCameraZQ20(uint32_t frameBufferBytes = kFrameBufferBytes);
  // Exit (the channels go with the common parts), then the base.
  ~CCameraZQ20() override;

  // ==== Model (CameraZQ20.cpp, CameraZQ20Switch.cpp) ====
  int GetTypeID(char* text, int32_t size) override;
  // Disarms an armed software trigger, then the CIF3 deletion.
  int DeleteCamera(int mode) override;
  // The sensor switch (colour 0 or 1) and its polls of the camera state.
  int SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) override;
  int GetIPColor(int mode, tagCAM_IP_COLOR_MODE* color) override;
  // Sends instruction 55 (monochrome) or 53 (colour) and polls for state 4 up to three times.
  int SwitchSensor(int32_t color);
  // The switch variant of the initialisation-complete event while the switch flag is set.
  tagVRELNCODE meExecInitComplete(int32_t index, int64_t value, void* data) override;
  uint16_t CheckCamInitStatus(uint16_t status) override;
  // Software trigger of the monochrome sensor.
  int StartSWTrigger(int mode) override;
  int StopSWTrigger(int mode, int pause) override;
  int RestartSWTrigger() override;
  int PauseSWTrigger() override;
  int CheckSWTriggerShutterSpeed() override;
  int CanStartSWTrigger();
  // Armed capture (state 10, instruction 70); any other state: the CIF3 capture.
  int CaptureSIA(int mode, void* buffer) override;
  // Copies the active channel's still settings (size, mode, binning, bytes, CCD type,
  // accumulation, trimming) into the base's still fields that the CIF3 capture path reads.
  void MirrorStillSettings();
  int StopSIA(int mode) override;
  // Parameter 97 (colour) or 168 (monochrome).
  int GetCCDTemperature(int mode, double* temperature) override;
  // Parameter 170, index 0 the 16-bit value, index 1 the 32-bit value.
  int SetAFEData2(int mode, uint16_t value16, uint32_t value32) override;
  int RegisterEXPAeEvaluateFunction(int mode, CAM_AE_EVALUATE_FUNC function, void* userData) override;
  int CheckCreateLUTBuf() override;
  int ReadDefaultLut() override;
  int32_t GetLVImageSizeID(int32_t width, int32_t height) override;
  int32_t GetSIAImageSizeID(int32_t width, int32_t height) override;
  // Words a line, lines, frame bytes and transfers of an image type (outputs untouched for a
  // type the model does not have).
  virtual int GetImageTypeGeometry(int32_t imageType, TransData* data);
  TransData GetSIATransData(int32_t imageType) override;
  int32_t GetTransPixelsPerWord(int32_t imageType) override;
  // TRUE when first (left, top, right, bottom) does not lie within second; FALSE for null.
  static int IsRectOutside(const tagCAM_RECTANGLE_EX* first, const tagCAM_RECTANGLE_EX* second);
  // The channel of a key / of the colour mode; null when the map has none.
  CCameraZQ20Sub* Channel(int32_t key) const;
  CCameraZQ20Sub* ActiveChannel() const;
  // Copies the channel's error pair into the camera's and returns 0.
  int CopyChannelError(const CCameraZQ20Sub* channel);
  bool SensorSwitching() const { return m_sensorSwitching.load() != 0; }
  bool SWTriggerRequested() const { return m_swTriggerRequest.load(); }
  bool SWTriggerShot() const { return m_swTriggerShot.load(); }
  int32_t ColorMode() const { return m_colorMode; }

  // ==== Parts lifecycle and descriptors (CameraZQ20Parts.cpp) ====
  int CreateCameraCommonParts() override;
  int CreateCameraParts() override;
  void DeleteCameraCommonParts() override;
  void DeleteCameraParts() override;
  // The camera's time-out as the base keeps it, also handed to the white and black balancers of
  // both channels (the camera itself has none).
  int SetTimeout(int mode, uint32_t timeoutMs) override;
  int InitDefaultZQ() override;
  int UpdateExposureControlCondition() override;
  tagE_IP_LUT_MODE GetIPLUTModeForLV(int32_t hardwareFlag, int32_t binning, int32_t expMode) override;
  tagE_IP_LUT_MODE GetIPLUTModeForSIA(int32_t hardwareFlag, int32_t binning) override;
  TransData GetLvTransData(int32_t imageType) override;
  int GetLVImageDescriptor(tagCAM_LV_CONDITION* condition);
  int GetRECImageDescriptor(tagCAM_LV_CONDITION* condition);
  // Applies a descriptor to the live view (size by its id, binning, ROI); answers 1.
  int SetupBinningSize(const tagCAM_LV_CONDITION& condition) override;

  // ==== Forwarding (CameraZQ20Forwarding.cpp) ====
  int PauseOrRestartSWTrigger(int mode) override;
  // Exposure and automatic exposure.
  int SetEXPAdjustment(int mode, int32_t adjustment) override;
  int GetEXPAdjustment(int mode, int32_t* adjustment) override;
  int SetEXPAeRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetEXPAeRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetEXPMode(int mode, tagCAM_EXP_MODE expMode) override;
  int GetEXPMode(int mode, tagCAM_EXP_MODE* expMode) override;
  int SetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE lock) override;
  int GetEXPAeLock(int mode, tagCAM_AE_LOCK_STATE* lock) override;
  int SetEXPTargetValue(int mode, uint32_t target) override;
  int GetEXPTargetValue(int mode, uint32_t* target) override;
  int GetEXPExposedStatus(int mode, tagCAM_AE_STATUS* status) override;
  int StopExpOneTime(int mode) override;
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
  int SetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gainedMode) override;
  int GetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gainedMode) override;
  int SetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int GetEXPRealExposureLimit(int mode, tagCAM_RATIONAL* limit) override;
  int SetEXPAeHistRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetEXPAeHistRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetEXPAeHistCoef(int mode, double coefficient1, double coefficient2, double coefficient3) override;
  int GetEXPAeHistCoef(int mode, double* coefficient1, double* coefficient2, double* coefficient3) override;
  int SetEXPSFL2Param(int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double parameter1, double parameter2) override;
  int SetExposureRotation(int mode, uint32_t count, tagCAM_ROTATE_RATIONALS* shutters) override;
  int GetExposureRotation(int mode, uint32_t* count, tagCAM_ROTATE_RATIONALS* shutters) override;
  int SetAutoAETargetValueMode(int mode, int autoMode) override;
  int GetAutoAETargetValueMode(int mode, int* autoMode) override;
  // White balance, black balance, focus.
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
  int SetBBRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) override;
  int GetBBRGBOffset(int mode, int16_t* red, int16_t* green, int16_t* blue) override;
  int AveBBPixels(int mode, tagCAM_AREA_AVE_EX* average) override;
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
  // Image processing.
  int SetIPOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount) override;
  int GetIPOrientation(int mode, tagCAM_IP_ORIENTATION* orientation, int32_t* mount) override;
  int SetIPSharpness(int mode, tagCAM_IP_SHARPNESS sharpness) override;
  int GetIPSharpness(int mode, tagCAM_IP_SHARPNESS* sharpness) override;
  int SetIPLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) override;
  int GetIPLuminanceLevel(int mode, tagCAM_IP_LEVEL_ADJUST_EX* level) override;
  int SetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) override;
  int GetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) override;
  int SetIPLut(int mode, int16_t** lut) override;
  int GetIPLut(int mode, int16_t** lut) override;
  int SetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) override;
  int GetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) override;
  int SetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) override;
  int GetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) override;
  int GetIPOBClamp(int mode, int32_t* clamp) override;
  int SetIPColorSpace(int mode, tagCAM_IP_COLOR_SPACE_MODE colorSpace) override;
  int GetIPColorSpace(int mode, tagCAM_IP_COLOR_SPACE_MODE* colorSpace) override;
  int SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE antiHalation, int32_t level, int32_t saturation,
                          int32_t strength) override;
  int GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* antiHalation, int32_t* level, int32_t* saturation,
                          int32_t* strength, CAM_IP_NOISE_SUPPRESSION_INFO* info) override;
  int SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nrMode) override;
  int GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nrMode) override;
  int SetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE bleach) override;
  int GetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE* bleach) override;
  int Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE adjustment, uint16_t value1, uint16_t value2,
                              uint16_t value3, uint32_t value4) override;
  int SetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE defects) override;
  int GetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* defects) override;
  // Recording and still settings.
  int SetRECBinningMode(int mode, tagCAM_REC_BINNING_MODE binning) override;
  int GetRECBinningMode(int mode, tagCAM_REC_BINNING_MODE* binning) override;
  int SetRECImageSize(int mode, int32_t width, int32_t height) override;
  int GetRECImageSize(int mode, int32_t* width, int32_t* height) override;
  int SetRECTrimmingRegion(int mode, uint32_t channel, const tagCAM_RECTANGLE_EX* region) override;
  int GetRECTrimmingRegion(int mode, uint32_t channel, tagCAM_RECTANGLE_EX* region) override;
  int SetSIAAccumulateMode(int mode, tagCAM_SIA_ACCUMULATE_MODE accumulate) override;
  int GetSIAAccumulateMode(int mode, tagCAM_SIA_ACCUMULATE_MODE* accumulate) override;
  int SetSIAAccumulateTimes(int mode, int32_t times) override;
  int GetSIAAccumulateTimes(int mode, int32_t* times) override;
  int SetSIABytesAChannel(int mode, int32_t bytes) override;
  int GetSIABytesAChannel(int mode, int32_t* bytes) override;
  int SetSIAShiftBitsFor16(int mode, int32_t bits) override;
  int GetSIAShiftBitsFor16(int mode, int32_t* bits) override;
  int SetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE binning) override;
  int GetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE* binning) override;
  int SetSIATrimmingRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetSIATrimmingRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetSIACaptureImageSize(int mode, int32_t* width, int32_t* height, int32_t* fullWidth,
                             int32_t* fullHeight) override;
  int SetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE type) override;
  int GetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE* type) override;
  int SetSIAImageSizeAndMode(int mode, int32_t width, int32_t height, tagCAM_SIA_SHIFT_MODE shift) override;
  int GetSIAImageSizeAndMode(int mode, int32_t* width, int32_t* height, tagCAM_SIA_SHIFT_MODE* shift) override;
  // Live-view settings (held ones pause and restart live view under its mutex).
  int SetLVImageSize(int mode, int32_t width, int32_t height) override;
  int GetLVImageSize(int mode, int32_t* width, int32_t* height) override;
  int SetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE binning) override;
  int GetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE* binning) override;
  int SetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE type) override;
  int GetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE* type) override;
  int SetLVROI(int mode, const tagCAM_RECTANGLE_EX* roi) override;
  int GetLVROI(int mode, tagCAM_RECTANGLE_EX* roi) override;
  int SetShiftBitsFor16(int32_t bits) override;
  int GetShiftBitsFor16(int32_t* bits) override;
  int SetBytesAChannel(int32_t bytes) override;
  int GetBytesAChannel(int32_t* bytes) override;
  int IsLVROIEnabled() override;

  // ==== Live view (CameraZQ20LiveView.cpp) ====
  int DetermineLVDestinationSizeForCopy(int32_t* width, int32_t* height) override;
  int SelectLVImageTypeID(tagE_IMAGETYPE* type) override;
  int NotifyPartsLVStart() override;
  int ExecLVPatchProcessInMovieStart() override;
  int ExecLvCameraPartsInMovieStop() override;
  int ExecLVPatchProcessInMovieStop() override;
  int CopyLVImageData() override;
  tagVRELNCODE meExecLV1FrameComplete(int32_t index, int64_t value, void* data) override;
  // The delivered size from the active channel (its ROI's while one is active).
  int UpdateLVImageSize() override;
  int SetLvInformation() override;
  // The model's mask lines of a live frame (the base's table is a static of its own).
  int32_t GetLvMaskLineCount(int32_t lvBinning, int32_t stillBinning);
  void ExecLVMovieMmTimeOutProc(uint32_t timerId) override;

  // ==== Recording (CameraZQ20Recording.cpp) ====
  int StartRECRecord(int mode, uint32_t channel, uint32_t recordingTime, uint32_t frameInterval,
                     tagCAM_REC_RECORD_MODE recordMode, unsigned char* buffer, uint32_t bufferBytes, char* fileName,
                     tagCAM_REC_FORMAT format, tagCAM_DISK_SIZE_EX* diskReserve) override;
  int GetRECFrameRate(int32_t width, tagCAM_REC_BINNING_MODE binning, uint32_t* rate) override;
  void ConvertRecordRect(tagRECT& rect, int toRecording) override;
  int UpdateRecTrimming() override;
  int SetRecInformation() override;
  int RestoreRecParamToLvParam() override;

  // ==== Stills (CameraZQ20Stills.cpp) ====
  int ExecSIASingleComplete() override;
  int ExecSIATriggerComplete() override;
  // The single shot of a normal capture (the model's own completion).
  int ExecSIACIF3SingleReadDataComplete() override;
  int GetNoiseReductionFlags(int* halation, int* noiseReduction) override;
  int CreateIPCommands(IQelArray<unsigned short>** red, IQelArray<unsigned short>** green,
                       IQelArray<unsigned short>** blue, IQelArray<unsigned short>** edge) override;
  uint32_t GetSIADevelopBufferSize() override;
  int DevelopSIASingleImage() override;
  int DevelopSIAShiftImage() override;
  // Camera-developed and monochrome stills into the capture buffer; 0 on failure.
  virtual int CopySIASensorImage();
  void PrepareSIADevelopment() override;
  int RotateSIAImage(tagE_IMAGETYPE type) override;
  int32_t GetSIAMaskLineCount(tagE_IMAGETYPE type, int32_t binning) const override;
  void DetermineSIADestinationSizeForCopy(int32_t* width, int32_t* height) const override;
  int SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) override;
  int SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) override;
  int32_t GetSIACorrectTime(int32_t hardwareFlag, int32_t binning, int32_t imageType) override;
  int StartSIACaptureProgressTime() override;
  int ExecSIAPatchProcessInCaptureStart() override;
  int ExecSIAPatchProcessInCaptureStop() override;
  int GetSIACaptureRegion(uint32_t first[4], uint32_t second[4]) override;
  // --- Stills: the model's own steps ---
  int IsDevelopedSIACapture() override;
  // Shot steps of a development plan (every pixel-shift shot counts one).
  static uint16_t ZQ20DevelopmentSteps(int32_t mode, int32_t bleach, int halation, int noiseReduction);

 protected:
  // The copy rectangle (x, y, width, height) of the still: the whole destination, or the
  // channel's trimming region; 0 when the region cannot be read.
  int GetSIAChannelCopyRegion(CCameraZQ20Sub* channel, int32_t rect[4]);
  // The developed image scaled with the channel's orientation and copied, trimmed and
  // accumulated; maskLines rows at both ends cleared first.
  int CopyChannelDevelopedImage(CCameraZQ20Sub* channel, IQelImage* developed, int32_t bytesAChannel,
                                int32_t maskLines);
  // The shot in the receive buffer into the capture buffer as the channel's settings ask: 0, or
  // the still's error (101, 174 for a failed development).
  int64_t DeliverSensorStill(CCameraZQ20Sub* channel);

 public:
 protected:
  // The channels, owned; filled by CreateCameraCommonParts, emptied by DeleteCameraCommonParts.
  std::map<int32_t, std::unique_ptr<CCameraZQ20Sub>> m_channels;
  // Set while a sensor switch waits for the head (read by meExecInitComplete).
  std::atomic<int32_t> m_sensorSwitching{0};

  // --- Forwarding: the rule every forwarded operation follows ---
 public:
  // How a forwarded operation treats an armed software trigger: not at all, paused before and
  // re-armed after the channel call, or re-evaluated once after a successful change.
  enum class ForwardTrigger : int32_t { kNone, kAround, kAfter };
  // A row of the forwarding table: the function id, whether the camera checks the call mode
  // (the others hand the caller's mode to the part), the trigger handling.
  struct ForwardRule {
    int32_t function;
    bool modeChecked;
    ForwardTrigger trigger;
  };

 protected:
  // The rule and its variants (defined and used in CameraZQ20Forwarding.cpp only): function
  // enable, call mode, the operation's own checks, the active channel, the trigger, the error copy.
  template <typename Call>
  int Forward(const ForwardRule& rule, int mode, Call call);
  template <typename Call>
  int ForwardToChannel(ForwardTrigger trigger, Call call);
  template <typename Call>
  int ForwardRegionSet(const ForwardRule& rule, int mode, const tagCAM_RECTANGLE_EX* region, int32_t refusal,
                       Call call);
  template <typename Call>
  int ForwardRegionGet(const ForwardRule& rule, int mode, tagCAM_RECTANGLE_EX* region, Call call);
  template <typename Call>
  int ForwardShutterSpeed(const ForwardRule& rule, int mode, tagCAM_RATIONAL* speed, Call call);
  template <typename Call>
  int ForwardDevelopmentStep(const ForwardRule& rule, int mode, bool (*pauses)(int, int, int), int32_t wanted,
                             Call call);
  template <typename Call>
  int ForwardHeld(const ForwardRule& rule, int mode, Call call);
  template <typename Call>
  int ForwardHeldToChannel(Call call);
  // While a recording runs (or its end is still pending) the live-view getters report the
  // condition saved at its start.
  bool ReportsSavedLVCondition() const;

  // --- Live view and recording: the parts' frame work, the frame records, the copy's images ---
 public:
  int64_t ExecLVFrameParts(int64_t reportError) override;
  const CAM_LV_FRAME_INFO& LiveRecord() const { return m_liveRecord; }
  const CAM_REC_FRAME_INFO& RecordingRecord() const { return m_recordRecord; }

 protected:
  CAM_LV_FRAME_INFO m_liveRecord{};
  CAM_REC_FRAME_INFO m_recordRecord{};
  // The base's record pointers (callbacks 2 and 7) point at the model's records from construction.
  struct RecordBinding {
    RecordBinding(void*& live, CAM_REC_FRAME_INFO*& recorded, CAM_LV_FRAME_INFO* liveRecord,
                  CAM_REC_FRAME_INFO* recordedRecord) {
      live = liveRecord;
      recorded = recordedRecord;
    }
  };
  RecordBinding m_recordBinding{m_lvFrameInformation, m_pRecFrameInfo, &m_liveRecord, &m_recordRecord};
  // The frame copy's images, kept from frame to frame (board event thread, live-view mutex).
  zq::cif3::Zq20CopyScratch m_liveScratch;
};
