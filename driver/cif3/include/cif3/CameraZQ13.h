#pragma once
// CCameraZQ13: the one-sensor camera on the CIF3 interface ("ZQ13:n"). It adds to the CIF3 base
// the model's geometry and choices: which control parts it builds, its image sizes and image
// types with their transfer geometry, the LUT-mode tables, colour mode 8 (handled as grey by the
// parts, delivered as 48-bit RGB), its defaults after initialisation, shading data and the
// information records of live and recorded frames.
//
// Threads: as CCameraZQCIF3. Setters on the application's thread (the ones that change live
// frames under the live-view mutex with live view paused); DecodeLVImageData and CopyLVSubImage
// on the board event thread inside the live copy; SetLvInformation and SetRecInformation on the
// task and delivery threads inside the live and recording paths.
#include <cstdint>
#include <vector>

#include "cif3/CameraZQCIF3.h"

class ZQ_EXPORT CCameraZQ13 : public CCameraZQCIF3 {
 public:
  // Frame-buffer bytes of the model (each of the two frame buffers).
  static constexpr uint32_t kFrameBufferBytes = 0x75F000;
  static constexpr uint32_t kRecCacheBytes = 7680000;
  static constexpr int32_t kFullWidth = 1600;
  static constexpr int32_t kFullHeight = 1200;
  // The raw sensor frame: 16-bit samples of 14 valid bits.
  static constexpr int32_t kRawWidth = 1688;
  static constexpr int32_t kRawHeight = 1248;
  static constexpr int32_t kColorGrey48 = 8;  // colour mode 8: grey for the parts, RGB48 out

  explicit CCameraZQ13(uint32_t frameBufferBytes = kFrameBufferBytes);
  ~CCameraZQ13() override;

  // --- Parts ---
  int CreateCameraCommonParts() override;
  int CreateCameraParts() override;
  // The ROI controller goes with the five parts, before the context they all hold.
  void DeleteCameraParts() override;

  // --- Sizes, binnings, CCD types ---
  int CheckLVImageSize(int32_t width, int32_t height) override;
  int32_t GetLVImageSizeID(int32_t width, int32_t height) override;
  int CheckSIAImageSize(int32_t width, int32_t height) override;
  int32_t GetSIAImageSizeID(int32_t width, int32_t height) override;
  int GetSIAImageSizeAcceptable(int32_t binning, int32_t sizeId, int32_t* width, int32_t* height) override;
  int IsOutsideLVBinningModeParam(int32_t binning) override;
  int IsOutsideSIABinningModeParam(int32_t binning) override;
  int GetLVZoomBinningEnable(int32_t zoomValue, int32_t binning) override;
  int GetLVBinningSizeEnable(int32_t binning, int32_t sizeId) override;
  int IsOutsideSIACCDImageImageTypeParam(int32_t type) override;
  int IsSIABinningModeAllowed(int32_t binning, int32_t sizeId, int32_t shift) override;
  int CheckSIAImageSizeAndMode(int32_t width, int32_t height, int32_t shift) override;

  // --- Settings ---
  int SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) override;
  int GetIPColor(int mode, tagCAM_IP_COLOR_MODE* color) override;
  int SetLVImageSize(int mode, int32_t width, int32_t height) override;
  int SetLVROI(int mode, const tagCAM_RECTANGLE_EX* roi) override;
  int GetLVROI(int mode, tagCAM_RECTANGLE_EX* roi) override;
  int SetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE type) override;
  int SetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE type) override;
  int SetEXPMode(int mode, tagCAM_EXP_MODE expMode) override;
  int SetBBRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) override;

  // --- Image types and geometry ---
  int SelectLVImageTypeID(tagE_IMAGETYPE* type) override;
  int SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) override;
  int SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) override;
  int DetermineLVDestinationSizeForCopy(int32_t* width, int32_t* height) override;
  // The still copy's size by CCD type and shift mode (nothing written for other shift modes).
  int DetermineSIADestinationSizeForCopyZQ13(int32_t* width, int32_t* height) const;
  void GetSIAStillDestinationSize(int32_t* width, int32_t* height) override;
  // Words a line, lines, frame bytes and transfers of an image type (outputs untouched for a
  // type the model does not have).
  virtual int GetImageTypeGeometry(int32_t imageType, TransData* data);
  TransData GetLvTransData(int32_t imageType) override;
  TransData GetSIATransData(int32_t imageType) override;
  int32_t GetTransPixelsPerWord(int32_t imageType) override;
  tagE_IP_LUT_MODE GetIPLUTModeForLV(int32_t hardwareFlag, int32_t binning, int32_t expMode) override;
  tagE_IP_LUT_MODE GetIPLUTModeForSIA(int32_t hardwareFlag, int32_t binning) override;
  int32_t GetSIACorrectTime(int32_t hardwareFlag, int32_t binning, int32_t imageType) override;
  // Bytes the development of one still needs, by shift mode and still binning (0 when none).
  uint32_t GetSIADevelopBufferSize() override;

  // --- Live frames ---
  int DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height) override;
  int CopyLVSubImage(uint16_t* destination, int32_t destWidth, int32_t destHeight, const uint16_t* source,
                     int32_t sourceWidth, int32_t sourceHeight, int32_t roiLeft, int32_t roiTop, int32_t roiWidth,
                     int32_t roiHeight, int32_t orientation, int32_t shift) override;
  int ExecLVPatchProcessInMovieStart() override;
  int SetLvInformation() override;
  int SetRecInformation() override;
  tagE_IMAGETYPE ResizeSIAImage(tagE_IMAGETYPE type) override;

  // --- Recording, checks, shading ---
  int GetRECFrameRate(int32_t width, tagCAM_REC_BINNING_MODE binning, uint32_t* rate) override;
  uint32_t GetRecCacheSize() override;
  uint16_t CheckCamInitStatus(uint16_t status) override;
  int CheckRecordTrimmingRegion(tagCAM_REC_FORMAT format, const tagRECT* region) override;
  int RenewRectSIATrimmingRegion(tagCAM_LV_CONDITION* condition) override;
  int GetShadingImageSize(int mode, int32_t* bytes) override;
  int CreateBlackShadingCorrectionData(int mode, tagCAM_RATIONAL* shutter, void* data) override;
  int CreateWhiteShadingCorrectionData(int mode, tagCAM_RATIONAL* shutter, void* blackData, void* data) override;

  // --- Still capture: the expected capture time and the copy size ---
  int StartSIACaptureProgressTime() override;

  // --- Defaults after initialisation ---
  int InitDefaultZQ() override;

  bool Color8() const { return m_color8 != 0; }
  const CAM_LV_FRAME_INFO& LiveRecord() const { return m_lvRecord; }
  const CAM_REC_FRAME_INFO& RecordingRecord() const { return m_recRecord; }

 protected:
  // The five image-processing parts of the model and its ROI controller, made in one place.
  int CreateModelParts();
  // Full-sensor bytes of the shading image (0 without a converter).
  int32_t ShadingImageBytes();
  int CreateShadingData(int mode, void* data, uint8_t fill);
  // The information fields shared by the live and the recording record.
  void FillCommonInformation(CAM_FRAME_INFO& record, int32_t binning, int32_t colour);

  int32_t m_color8 = 0;
  // The shift DecodeLVImageData decided for the 16-bit grey frame now being copied (0: none).
  int32_t m_pendingShift16 = 0;
  CAM_LV_FRAME_INFO m_lvRecord{};
  CAM_REC_FRAME_INFO m_recRecord{};
  std::vector<uint8_t> m_colorBlock;  // the RGB48 picture of a colour-8 frame
  std::vector<uint8_t> m_stillAside;  // a still frame copied aside for its resampling
};
