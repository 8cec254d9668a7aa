#pragma once
// CCameraZQ1X: base of the three-model PCI-board generation (ZQ10, ZQ11, ZQ12); CCameraZQ10:
// its first model, a colour head on the capture board. The model answers the base camera's
// per-model questions: its class name, the family's function-enable table, its parts, its
// transfer geometry and its defaults.
//
// Threads: as CCameraZQ.
#include <cstdint>

#include "driver/CameraZQ.h"

class ZQ_EXPORT CCameraZQ1X : public CCameraZQ {
 public:
  explicit CCameraZQ1X(uint32_t frameBufferBytes);
  ~CCameraZQ1X() override;

  int GetFuncEnable(int32_t function, int32_t state) override;
  // Devices 0 to 10 except 9.
  int CheckDeviceID(tagCAM_DEVICE_ID device) override;
  // SIA shift bits 6, pre-capture 0, WB mode 2, no WB region, WB gains 1.0, colour 0, contrast 1,
  // then the model's InitDefault7X.
  int InitDefault() override;
  virtual int InitDefault7X() = 0;
  // Luminance level of channels 0 to 3: input 0..2047, gamma 1.0, output 0..1023.
  int InitDefaultIPLuminanceLevel();
};

class ZQ_EXPORT CCameraZQ10 : public CCameraZQ1X {
 public:
  static constexpr uint32_t kDefaultFrameBufferBytes = 0x550000;

  explicit CCameraZQ10(uint32_t frameBufferBytes = kDefaultFrameBufferBytes);
  ~CCameraZQ10() override;

  int GetTypeID(char* text, int32_t size) override;
  int CreateCameraCommonParts() override;
  int CreateCameraParts() override;
  // Sets the hardware flag from the SDRAM controller's version ("V01.01..." gives 0).
  int CheckHWVersion() override;
  int InitDefault7X() override;
  // Live-view sizes (680 x 512 id 0, 1360 x 1024 id 1, 340 x 256 id 3; others id 9), binnings
  // and zooms of the head.
  int CheckLVImageSize(int32_t width, int32_t height) override;
  int32_t GetLVImageSizeID(int32_t width, int32_t height) override;
  int GetLVBinningSizeEnable(int32_t binning, int32_t sizeId) override;
  int GetLVZoomBinningEnable(int32_t zoomValue, int32_t binning) override;
  // Still-image sizes, binnings and CCD types of the head.
  int CheckSIAImageSize(int32_t width, int32_t height) override;
  int32_t GetSIAImageSizeID(int32_t width, int32_t height) override;
  int GetSIABinningSizeEnable(int32_t binning, int32_t sizeId) override;
  int GetSIAImageSizeAcceptable(int32_t binning, int32_t sizeId, int32_t* width, int32_t* height) override;
  uint16_t GetSIAImageSizeValueFW(int32_t sizeId) override;
  // Transfer geometry of an image type, one table for live view and stills.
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
  // [live view: ZQ10 declarations]
  // [still capture: ZQ10 declarations]
  // [recording: ZQ10 declarations]
  int32_t HardwareFlag() const { return m_hardwareFlag; }
  // The LUT mode (0 hardware, 1 software) live view needs, from the model's table by hardware
  // flag, binning and exposure mode; 0 outside the table.
  tagE_IP_LUT_MODE GetIPLUTModeForLV(int32_t hardwareFlag, int32_t binning, int32_t expMode) override;

  int SetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE state) override;
  int GetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE* state) override;
  int SetEXPMode(int mode, tagCAM_EXP_MODE expMode) override;
  int StopExpOneTime(int mode) override;
  int SetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) override;
  int GetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) override;
  int SetEXPCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity) override;
  int GetEXPCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity) override;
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
  int SetSIAPreCaptureMode(int mode, tagCAM_SIA_PRECAPTUREMODE preCapture) override;
  int GetSIAPreCaptureMode(int mode, tagCAM_SIA_PRECAPTUREMODE* preCapture) override;
  int GetSIACaptureProgress(int mode, int32_t* done, int32_t* total, int32_t* remaining) override;
  int GetTemperature(int mode, tagCAM_TEMPERATURE_TYPE_EX type, double* temperature) override;
  int GetLightPathShutterCounter(int mode, uint32_t* counter) override;
  int Update(int mode, tagCAM_EST_UPDATE_DATA* data) override;
  int GetFWMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  int GetFWCPUMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  int SetBehaviorMode(int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) override;
  int GetImageInformation(int mode, CAM_IMAGE_INFO* info) override;
  int GetSIAImageInformation(int mode, CAM_SIA_IMAGE_INFO* info) override;

 protected:
  // Copies the exposure controller's pair into the camera's and returns 0.
  int ExposureControllerFailed();
  int32_t GetSIAPreCaptureModeValue() const override { return static_cast<int32_t>(m_preCaptureMode); }

  tagCAM_SIA_PRECAPTUREMODE m_preCaptureMode{};
};
