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
  // The rows the geometry getters above read: live-view getters through GetLvTransData, still
  // getters through GetSIATransData, so that a model replaces a whole table at once.
  struct TransData {
    int32_t x = 0;             // 32-bit words a line (the board's horizontal extent)
    int32_t y = 0;             // lines a transfer, also the DMA line size
    uint32_t packetBytes = 0;  // bytes of one transfer
    int32_t transfers = 0;     // transfers a frame
    int32_t division = 1;      // pixels a 32-bit word: the pixel width is x x division
  };
  virtual TransData GetLvTransData(int32_t imageType);
  virtual TransData GetSIATransData(int32_t imageType);
  // The still copy's model steps (CopySIAImageData). The frame: where the part's pixels lie in
  // the DMA buffer and how many bytes may be read there, the part's number, the height after
  // which parts continue in the next column, the size the trimming lies in, whether the
  // trimming path is taken, and whether a part that does not fit wholly is refused rather than
  // cut. 0 refuses the copy.
  struct SIACopyFrame {
    const unsigned char* pixels = nullptr;
    size_t bytes = 0;
    int32_t part = 0;
    int64_t tileHeight = 0;
    int32_t capturedWidth = 0;
    int32_t capturedHeight = 0;
    bool trim = false;
    bool strict = false;
  };
  virtual int DescribeSIACopyFrame(tagE_IMAGETYPE type, SIACopyFrame* frame);
  // Bytes a pixel of an image type as it lies in the DMA buffer.
  virtual int32_t SIASourceBytesPerPixel(tagE_IMAGETYPE type);
  // The trimming region (user coordinates) into the still image's coordinates.
  virtual int ConvertSIACopyTrimming(const SIACopyFrame& frame, tagCAM_RECTANGLE_EX* region);
  // One rectangle of the part into the capture buffer (pitch in destination pixels), with the
  // accumulation's operation and count.
  struct SIAPixelCopy {
    unsigned char* destination;
    int32_t pitch;
    int32_t x;
    int32_t y;
    const unsigned char* source;
    int32_t sourceWidth;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    int32_t operation;
    int32_t count;
  };
  virtual int CopySIAPixels(tagE_IMAGETYPE type, const SIAPixelCopy& copy);
  // Milliseconds the capture waits beyond its exposures before it starts (a trigger delay),
  // added to each exposure of the progress estimate; 0 refuses the estimate.
  virtual int GetSIAProgressDelayMs(double* ms);
  // [live view: ZQ10 declarations]
  // Transfer type: CCD type 1 gives 29; binning 2 gives 1; 1360 x 1024 unbinned without zoom
  // gives 3 (two transfers); anything else 2.
  int SelectLVImageTypeID(tagE_IMAGETYPE* type) override;
  int DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height) override;
  int CheckColorAndBytesAChannel(tagCAM_IP_COLOR_MODE colorMode, int32_t bytesAChannel) override;
  // LUT mode for the live binning and exposure mode, black-level correction for live view, the
  // exposure status reset.
  int ExecLVPatchProcessInMovieStart() override;
  // [still capture: ZQ10 declarations]
  // Transfer types: single 1 (340 x 256 binned), 2, 3 (1360 x 1024, and every pre-capture
  // image) or 29 (raw); shift 4, 5 (pixel shift, a pre-capture image first) or 30 (raw).
  int SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) override;
  int SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) override;
  int IsSIAShiftImage(tagCAM_SIA_IMAGE_SIZE size, tagCAM_SIA_CCD_IMAGE_TYPE type) override;
  // Copies the current part into its place in the capture buffer: raw parts as 12-bit samples,
  // others as RGB24 (1 byte a channel) or RGB48, with the accumulation's operation and trimming.
  // Never writes past the capture buffer's size or reads past the transfer.
  int CopySIAImageData(tagE_IMAGETYPE type) override;
  // 340 x 256 without binning is taken as type 2 and resampled here to type 1.
  tagE_IMAGETYPE ResizeSIAImage(tagE_IMAGETYPE type) override;
  int MaskTopAndBottomOfSIAImageData(void* pixels, int32_t width, int32_t height, int32_t lines) override;
  // Progress: the expected duration from the shutter speed, the correct-time table and the
  // accumulation.
  int StartSIACaptureProgressTime() override;
  int32_t GetSIACorrectTime(int32_t hardwareFlag, int32_t binning, int32_t imageType) override;
  tagE_IP_LUT_MODE GetIPLUTModeForSIA(int32_t hardwareFlag, int32_t binning) override;
  // LUT mode for the still binning, exposure adjustment 1 while capturing, black-level
  // correction on.
  int ExecSIAPatchProcessInCaptureStart() override;
  void SIAStopWait() override;
  int PluginGetSIAImageInfo(struct PLUGIN_IMAGE& image) override;
  int CheckSIANoiseReductionAndAccumulateMode() override { return 1; }
  int CheckSIAColor() override { return 1; }
  // No dark-image-only capture on this model.
  int IsCaptureDarkImageOnly() override { return 0; }
  int CaptureDarkImageOnly() override { return 0; }
  int StopDarkImageOnly() override { return 0; }
  // [recording: ZQ10 declarations]
  // Binning 1: 29, binning 2: 57, otherwise 8 at width 1360 and 15 below; 0 for a null output.
  int GetRECFrameRate(int32_t width, tagCAM_REC_BINNING_MODE binning, uint32_t* rate) override;
  int32_t HardwareFlag() const { return m_hardwareFlag; }
  // The LUT mode (0 hardware, 1 software) live view needs, from the model's table by hardware
  // flag, binning and exposure mode; 0 outside the table.
  tagE_IP_LUT_MODE GetIPLUTModeForLV(int32_t hardwareFlag, int32_t binning, int32_t expMode) override;

  int SetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE state) override;
  int GetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE* state) override;
  int SetEXPMode(int mode, tagCAM_EXP_MODE expMode) override;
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
  int GetTemperature(int mode, tagCAM_TEMPERATURE_TYPE_EX type, double* temperature) override;
  int GetLightPathShutterCounter(int mode, uint32_t* counter) override;
  int Update(int mode, tagCAM_EST_UPDATE_DATA* data) override;
  int GetFWMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  int GetFWCPUMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  int SetBehaviorMode(int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) override;
  int GetImageInformation(int mode, CAM_IMAGE_INFO* info) override;
  int GetSIAImageInformation(int mode, CAM_SIA_IMAGE_INFO* info) override;

 protected:
  int32_t GetSIAPreCaptureModeValue() const override { return static_cast<int32_t>(m_preCaptureMode); }
};
