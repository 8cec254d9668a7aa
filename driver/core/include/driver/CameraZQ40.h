#pragma once
// CCameraZQ40: the monochrome PCI-board camera ("ZQ40BW"). It answers the base camera's
// per-model questions with its own tables (8-bit and 16-bit grey frames, raw 12-bit samples) and
// adds a light-path shutter with a state machine and a time-out, a dark-frame noise reduction
// that changes the still-capture timing, a CCD target temperature and a software LUT with
// black-level (OB) correction.
//
// Threads: as CCameraZQ. The light-path state is an atomic: the application's thread starts a
// move, the task thread completes it (board message 6) and the timer thread times it out; the
// one-shot timer's id is guarded by m_lightPathMutex, which is never held while a report is
// queued.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "driver/CameraZQ.h"
#include "platform/ThreadSafety.h"

class ZQ_EXPORT CCameraZQ40 : public CCameraZQ {
 public:
  static constexpr uint32_t kDefaultFrameBufferBytes = 0x550000;

  // Light-path shutter states: 0 to 2 settled, 3 to 5 moving towards 0 to 2, 6 error.
  static constexpr int32_t kLightPathMovingOffset = 3;
  static constexpr int32_t kLightPathError = 6;

  explicit CCameraZQ40(uint32_t frameBufferBytes = kDefaultFrameBufferBytes);
  // Stops the light-path and dark-image timers and the camera's threads while the model's
  // operations still exist.
  ~CCameraZQ40() override;

  // --- Operations of the function interface ---
  int SetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE state) override;
  int GetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE* state) override;
  int SetCCDTargetTemperature(int mode, int32_t temperature) override;
  int GetCCDTargetTemperature(int mode, int32_t* temperature) override;
  int SetEXPMode(int mode, tagCAM_EXP_MODE expMode) override;
  int SetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) override;
  int GetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) override;
  int SetEXPCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity) override;
  int GetEXPCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity) override;
  // The first offset serves all three channels; then the LUT offsets follow the head's.
  int SetBBRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) override;
  int SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) override;
  int SetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) override;
  int GetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) override;
  int SetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) override;
  int GetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) override;
  int SetIPNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION reduction) override;
  int GetIPNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION* reduction) override;
  int SetIPDarkImageTimes(int mode, int32_t times) override;
  int GetIPDarkImageTimes(int mode, int32_t* times) override;
  // Only mode 0, synchronously.
  int SetSIAPreCaptureMode(int mode, tagCAM_SIA_PRECAPTUREMODE preCapture) override;
  // Type 4 (the CCD) only.
  int GetTemperature(int mode, tagCAM_TEMPERATURE_TYPE_EX type, double* temperature) override;
  int GetLightPathShutterCounter(int mode, uint32_t* counter) override;
  int Update(int mode, tagCAM_EST_UPDATE_DATA* data) override;
  int GetFWMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  int GetFWCPUMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  int SetBehaviorMode(int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) override;
  int GetImageInformation(int mode, CAM_IMAGE_INFO* info) override;
  int GetSIAImageInformation(int mode, CAM_SIA_IMAGE_INFO* info) override;

  // --- Model operations ---
  // Binning 1: 29, binnings 2 and 3: 53, otherwise 15; 0 for a null output.
  int GetRECFrameRate(int32_t width, tagCAM_REC_BINNING_MODE binning, uint32_t* rate) override;
  int GetTypeID(char* text, int32_t size) override;
  int CreateCameraCommonParts() override;
  int CreateCameraParts() override;
  // Transfer geometry, one table for live view and stills (GetTransData).
  int32_t GetLvTransSizeX(int32_t imageType) override;
  int32_t GetLvTransSizeY(int32_t imageType) override;
  int32_t GetLvTransSizeXPixel(int32_t imageType) override;
  int32_t GetLvTransSizeYPixel(int32_t imageType) override;
  int32_t GetLvDMALineSize(int32_t imageType) override;
  uint32_t GetLvPacketSize(int32_t imageType) override;
  int32_t GetLvTotalTransNum(int32_t imageType) override;
  int32_t GetSIATransSizeX(int32_t imageType) override;
  int32_t GetSIATransSizeY(int32_t imageType) override;
  int32_t GetSIATransSizeXPixel(int32_t imageType) override;
  int32_t GetSIATransSizeYPixel(int32_t imageType) override;
  int32_t GetSIADMALineSize(int32_t imageType) override;
  uint32_t GetSIAPacketSize(int32_t imageType) override;
  int32_t GetSIATotalTransNum(int32_t imageType) override;
  // Pixels in one 32-bit word of a transfer: 2 for the 16-bit types, 1 for raw, 4 otherwise.
  static int32_t GetPixelNumInDWORD(int32_t imageType);
  int CheckLVImageSize(int32_t width, int32_t height) override;
  int32_t GetLVImageSizeID(int32_t width, int32_t height) override;
  int GetLVBinningSizeEnable(int32_t binning, int32_t sizeId) override;
  int GetLVZoomBinningEnable(int32_t zoomValue, int32_t binning) override;
  int CheckSIAImageSize(int32_t width, int32_t height) override;
  int32_t GetSIAImageSizeID(int32_t width, int32_t height) override;
  int GetSIABinningSizeEnable(int32_t binning, int32_t sizeId) override;
  int GetSIAImageSizeAcceptable(int32_t binning, int32_t sizeId, int32_t* width, int32_t* height) override;
  uint16_t GetSIAImageSizeValueFW(int32_t sizeId) override;
  int IsOutsideLVBinningModeParam(int32_t binning) override;
  int IsOutsideSIABinningModeParam(int32_t binning) override;
  int IsOutsideSIACCDImageImageTypeParam(int32_t type) override;
  uint16_t GetSIACCDImageTypeValueFW(int32_t type) override;
  int GetSIACCDImageTypeValue(uint16_t value, int32_t* type) override;
  tagE_IP_LUT_MODE GetIPLUTModeForLV(int32_t hardwareFlag, int32_t binning, int32_t expMode) override;
  tagE_IP_LUT_MODE GetIPLUTModeForSIA(int32_t hardwareFlag, int32_t binning) override;
  // Exposure modes 2, 5, 6 and 8 run the software LUT.
  static bool IsSWLUT(int32_t expMode);
  // Negative processing times (ms) that only count with dark-frame noise reduction.
  int32_t GetSIACorrectTime(int32_t hardwareFlag, int32_t binning, int32_t imageType) override;
  // 0 <-> 3, 1 <-> 2: the head is mounted upside down and mirrored.
  void MountRotate(tagCAM_IP_ORIENTATION* orientation) override;
  int GetFuncEnable(int32_t function, int32_t state) override;
  int InitDefault() override;
  // A short live-view run that primes the DMA path; results are ignored.
  void WarmupDMA() override;
  int CheckInit(uint16_t status) override;
  int CheckPrePowerOn(uint16_t status) override;
  // Always flag 1; the black balancer's RGB-offset correction is switched off.
  int CheckHWVersion() override;
  int ExecOBCorection() override;

  // Live view.
  int SelectLVImageTypeID(tagE_IMAGETYPE* type) override;
  // Widens the 8-bit grey samples in place to 32-bit pixels.
  int DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height) override;
  int CheckColorAndBytesAChannel(tagCAM_IP_COLOR_MODE colorMode, int32_t bytesAChannel) override;
  int ExecLVPatchProcessInMovieStart() override;

  // Still capture.
  int SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) override;
  int SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) override;
  int IsSIAShiftImage(tagCAM_SIA_IMAGE_SIZE size, tagCAM_SIA_CCD_IMAGE_TYPE type) override;
  // Copies the current part into the capture buffer: raw as 12-bit samples, 8-bit grey as bytes,
  // 16-bit grey with the still shift bits. Never reads past the transfer or writes past the
  // capture buffer.
  int CopySIAImageData(tagE_IMAGETYPE type) override;
  // Colour modes 2 and 3 capture at 1360 x 1024: the shot is scaled down here in place.
  tagE_IMAGETYPE ResizeSIAImage(tagE_IMAGETYPE type) override;
  int RotateSIAImage(tagE_IMAGETYPE type) override;
  // One byte a pixel.
  int MaskTopAndBottomOfSIAImageData(void* pixels, int32_t width, int32_t height, int32_t lines) override;
  int CheckSIANoiseReductionAndAccumulateMode() override;
  int CheckSIAColor() override { return 1; }
  int PreInit() override { return 1; }
  int IsCaptureDarkImageOnly() override;
  // Instruction 16 with the still time-out and the progress timing; state 7, sub-state 2.
  int CaptureDarkImageOnly() override;
  // Instruction 17 in sub-state 2; state 4, sub-state 1.
  int StopDarkImageOnly() override;
  int StartSIACaptureProgressTime() override;
  uint32_t SIAProgressClockMs() override;
  int ExecSIAPatchProcessInCaptureStart() override;
  int PluginGetSIAImageInfo(struct PLUGIN_IMAGE& image) override;
  int32_t GetSIAPreCaptureModeValue() const override { return 0; }

  // Light-path shutter.
  void CompleteLightPathShutterChange() override;
  void SetErrorLightPathShutter() override;
  // Timer thread: the light-path time-out of the move it was started for.
  static void PreMmTimerProcForLightPathTimeOut(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t reserved1,
                                                uintptr_t reserved2);
  void ExecLightPathMmTimeOutProc(uint32_t timerId);
  int32_t LightPathState() const { return m_lightPathState.load(); }

 private:
  struct TransData {
    int32_t x;          // 32-bit words a line
    int32_t y;          // lines
    int32_t transfers;  // transfers a frame
  };
  static TransData GetTransData(int32_t imageType);
  // The correct time (ms, with its fractions) of a still binning and image type; 0 when not listed.
  static double CorrectTimeMs(int32_t binning, int32_t imageType);
  // Copies a part's error pair into the camera's and returns 0.
  int ImageProcessorFailed() { return CopyImageProcessorError(); }
  int BlackBalancerFailed();
  // The OB clamp of the image processor into the processor's and the black balancer's OB
  // correction.
  int ApplyOBClamp();
  // Stops the light-path time-out, if one runs.
  void StopLightPathTimeOut();

  std::atomic<int32_t> m_lightPathState{0};
  zq::platform::Mutex m_lightPathMutex;
  uint32_t m_lightPathTimerId ZQ_GUARDED_BY(m_lightPathMutex) = 0;  // 0: no timer
};
