#pragma once
// CCameraZQ20Sub: one sensor channel of the two-sensor ZQ20 head (sensor 0 colour, 1
// monochrome). Everything that belongs to one sensor lives here: its control parts (exposure
// controller, focus indicator, white and black balancer, image processor, ROI controller,
// coordinates converter, error converter), its live-view, still and recording geometry, its
// trimming regions, its display area read from the head and its own error pair. The camera
// (CCameraZQ20) keeps one channel per sensor and forwards each per-sensor operation to the
// channel of the active sensor; a setting made on one sensor therefore stays with it.
//
// The channel checks its arguments, talks to its parts and writes a few head parameters through
// the board. It never checks the camera state or the function-enable table and never reports to
// the application: the camera does both and copies the channel's error pair on failure.
//
// Threads: no lock and no thread of its own. Called on the camera's caller thread and, for the
// per-frame operations, on the task thread; the camera serialises them (its live-view mutex
// around size, binning, ROI and bytes changes and around the per-frame work).
#include <cstdint>
#include <map>
#include <memory>

#include "board/HeadProtocol.h"
#include "driver/CamEnums.h"
#include "driver/CamTypes.h"
#include "parts/PartsTypes.h"
#include "platform/Export.h"

class CVirtualCamera;
class CCameraZQ;
class CCoordinatesConverterZQ20;
class CErrorConverterZQ;
class CExposureControllerZQ20;
class CFocusIndicatorZQ20;
class CWhiteBalancerZQ20;
class CBlackBalancerZQ20;
class CImageProcesserZQ20;
class CROIControllerZQ20;
enum tagE_IP_LUT_MODE : int32_t;

class ZQ_EXPORT CCameraZQ20Sub {
 public:
  static constexpr int32_t kSensorColor = 0;
  static constexpr int32_t kSensorMono = 1;
  // Size ids of a size that is in no table.
  static constexpr int32_t kLVSizeIdNone = 9;
  static constexpr int32_t kSIASizeIdNone = 18;
  // The bytes of the display area (E_PRMID_DISPLAY_AREA, E_PRMID_MONO_DISPLAY_AREA).
  static constexpr int32_t kDispAreaBytesColor = 88;
  static constexpr int32_t kDispAreaBytesMono = 48;

  // sensor: 0 colour, 1 monochrome; board and frameInfo belong to the camera.
  CCameraZQ20Sub(int32_t sensor, CVirtualCamera* board, CAM_IMAGE_INFO_V2* frameInfo);
  CCameraZQ20Sub(const CCameraZQ20Sub&) = delete;
  CCameraZQ20Sub& operator=(const CCameraZQ20Sub&) = delete;
  // DeleteParts, DeleteCommonParts, then the trimming map.
  virtual ~CCameraZQ20Sub();

  // Everything down to the forwarding methods lives in CameraZQ20Sub.cpp.
  // --- Lifecycle ---
  // The coordinates converter and the error converter bound to the board.
  int CreateCommonParts();
  // The six control parts, in order, from one parts context; 0 (made ones deleted) on failure.
  int CreateParts();
  void DeleteParts();
  void DeleteCommonParts();
  // The calibration time-out (ms, 0 none) of the channel's white and black balancers: kept, so
  // that balancers made later (CreateParts) start with it, and handed to the ones there now.
  void SetCalibrationTimeout(uint32_t ms);
  // InitDefaultColor for sensor 0, InitDefaultMono for sensor 1, 0 for any other index.
  int InitDefaultZQ();
  int InitDefaultColor();
  int InitDefaultMono();
  // Reads the display area (parameter 96 or 167), fills the table, SaveLVCondition and hands it
  // to the converter.
  int ReadDisplayArea();

  // --- Error pair ---
  int32_t ErrorCode() const { return m_error; }
  int32_t DetailCode() const { return m_detail; }
  void SetError(int32_t code) { SetErrors(code, kCAM_NO_DETAIL_ERROR); }
  void SetErrors(int32_t code, int32_t detail) {
    m_error = code;
    m_detail = detail;
  }

  // --- Live view ---
  int SetLVCCDImageType(int32_t type);
  int GetLVCCDImageType(int32_t* type);
  int SetLVBinningMode(int32_t mode);
  int GetLVBinningMode(int32_t* mode);
  int SetLVImageSize(int32_t width, int32_t height);
  int GetLVImageSize(int32_t* width, int32_t* height);
  static int32_t GetLVImageSizeID(int32_t width, int32_t height);
  static int CheckLVImageSize(int32_t width, int32_t height);
  int SetLVBytesAChannel(int32_t bytes);
  int GetLVBytesAChannel(int32_t* bytes);
  int SetLVShiftBitsFor16(int32_t bits);
  int GetLVShiftBitsFor16(int32_t* bits);
  // region null: no ROI (the whole sensor).
  int SetLVROI(const tagCAM_RECTANGLE_EX* region);
  int GetLVROI(tagCAM_RECTANGLE_EX* region);
  int GetROIForImageType(tagCAM_RECTANGLE_EX* region);
  int IsLVROIEnabled();
  int GetROIRegion(tagCAM_RECTANGLE_EX* region);
  int UpdateROILineMode();
  int DetermineLVDestinationSizeForCopy(int32_t* width, int32_t* height);
  // {x, y, width, height} of the live image in the transferred frame.
  int GetLVSourceRegion(tagCAM_ZQ_DISP_RECT* region);
  // The live-view size of a size id; 0 for a null output or an id in no row.
  static int SetupBinningSize(int32_t sizeId, int32_t* width, int32_t* height);
  static int IsLVBinningModeAllowed(int32_t binning, int32_t sizeId);
  // The head's value of a binning (0, 1, 2); 0 for another binning.
  static int GetBinningValueFW(int32_t binning, uint16_t* value);
  int SaveLVCondition();
  int RenewTrimmingRegions();
  int32_t LVSizeId() const { return m_lvSizeId; }
  const tagCAM_LV_CONDITION& SavedLVCondition() const { return m_savedLVCondition; }

  // --- Still image ---
  int SetSIAImageSizeAndMode(int32_t width, int32_t height, int32_t mode);
  // Each output may be null.
  int GetSIAImageSizeAndMode(int32_t* width, int32_t* height, int32_t* mode);
  int32_t GetSIAImageSizeID(int32_t width, int32_t height) const;
  int CheckSIAImageSizeAndMode(int32_t width, int32_t height, int32_t mode) const;
  int SetSIABinningMode(int32_t mode);
  int GetSIABinningMode(int32_t* mode);
  static int IsSIABinningModeAllowed(int32_t binning, int32_t sizeId, int32_t mode);
  int SetSIAShiftBitsFor16(int32_t bits);
  int GetSIAShiftBitsFor16(int32_t* bits);
  int SetSIABytesAChannel(int32_t bytes);
  int GetSIABytesAChannel(int32_t* bytes);
  int SetSIACCDImageType(int32_t type);
  int GetSIACCDImageType(int32_t* type);
  int SetSIAAccumulateMode(int32_t mode);
  int GetSIAAccumulateMode(int32_t* mode);
  int SetSIAAccumulateTimes(int32_t times);
  int GetSIAAccumulateTimes(int32_t* times);
  // region null: trimming off.
  int SetSIATrimmingRegion(const tagCAM_RECTANGLE_EX* region);
  // lvCoordinates nonzero: in the current live-view condition; 0: in still-image coordinates.
  int GetSIATrimmingRegion(tagCAM_RECTANGLE_EX* region, int lvCoordinates);
  int IsSIATrimmingAllowed() const;
  int RenewSIATrimmingRegion(const tagCAM_LV_CONDITION& condition);
  int IsSIATrimmingActive() const { return m_siaTrimmingActive; }
  int32_t SIASizeId() const { return m_siaSizeId; }
  // Display-area rectangles {x, y, width, height} of the capture.
  int GetSIACaptureRegion(uint32_t first[4], uint32_t second[4]);
  int GetSIASensorRegion(tagCAM_ZQ_DISP_RECT* region);
  int SetBleachCorrectionMode(int32_t mode);
  int GetBleachCorrectionMode(int32_t* mode);
  // Each output may be null.
  int GetHalationAndNRFlags(int* halation, int* noiseReduction);

  // --- Recording ---
  int SetRECImageSize(int32_t width, int32_t height);
  int GetRECImageSize(int32_t* width, int32_t* height);
  int SetRECBinningMode(int32_t mode);
  int GetRECBinningMode(int32_t* mode);
  // region null: zeros; always 1.
  int SetRECTrimmingRegion(int32_t key, const tagCAM_RECTANGLE_EX* region);
  int GetRECTrimmingRegion(int32_t key, tagCAM_RECTANGLE_EX* region);

  // --- Image processing and exposure ---
  int ChangeIPLUTMode(tagE_IP_LUT_MODE mode, int force);
  static tagE_IP_LUT_MODE GetIPLUTModeForLV(int32_t binning, int32_t expMode);
  static tagE_IP_LUT_MODE GetIPLUTModeForSIA(int32_t binning);
  int SetEXPAdjustmentGainToLUT();
  // The development LUT of a plane (0..2) and the edge LUT; null on the monochrome channel.
  const int16_t* GetSWDevelopLUT(int32_t plane);
  const int16_t* GetSWDevelopEdgeLUT();
  int SetNewAsymmetryCmdFlag(uint32_t flag);
  int SetIPPixelDefectsMode(int32_t mode);
  int GetIPPixelDefectsMode(int32_t* mode);
  int SetIPContrastMode(int32_t mode);
  int SetEXPTargetValue(uint32_t value);
  int SetIPOrientation(int32_t orientation, int32_t flag);
  int CheckCreateLUTBuf();
  int ReadDefaultLut();

  // --- Live-view events ---
  int NotifyPartsLVStart();
  int UpdateExposureControlCondition();
  int ExecLVPatchProcessInMovieStart();
  int ExecLvCameraPartsInMovieStop();
  int CalculateFocusIndicator();
  // changed: the part's done flag; expMode: the exposure mode it reports with it.
  int ExecAeControl(CCameraZQ* camera, unsigned char* frame, int32_t width, int32_t height, int* changed,
                    tagCAM_EXP_MODE* expMode);
  int ExecWBCalibrationProcess(int32_t* done);
  int ExecBBCalibrationProcess(int32_t* done);
  int ExecLUTProcess(unsigned char* frame, int32_t width, int32_t height);

  // --- Forwarding methods (CameraZQ20SubForwarding.cpp): one part operation each, call mode 1
  // unless the caller's; a missing part answers 0 with the pair unchanged ---
  // The exposure controller's adjustment mode (a part error 2 becomes 6), the shutter time in
  // effect, the evaluation function.
  int SetEXPAdjustmentMode(int32_t mode, int keep);
  int GetEXPAdjustmentMode(int32_t* mode);
  int GetEXPShutterSpeed(tagCAM_RATIONAL* speed);
  int RegisterEXPAeEvaluateFunction(CAM_AE_EVALUATE_FUNC function, void* userData);
  int SetEXPAdjustment(int32_t adjustment);
  int GetEXPAdjustment(int32_t* adjustment);
  int SetEXPAeRegion(const tagCAM_RECTANGLE_EX* region);
  int GetEXPAeRegion(tagCAM_RECTANGLE_EX* region);
  int SetEXPMode(int mode, tagCAM_EXP_MODE expMode);
  int GetEXPMode(tagCAM_EXP_MODE* expMode);
  int SetEXPAeLock(tagCAM_AE_LOCK_STATE lock);
  int GetEXPAeLock(tagCAM_AE_LOCK_STATE* lock);
  int GetEXPTargetValue(uint32_t* target);
  int GetEXPExposedStatus(tagCAM_AE_STATUS* status);
  int StopExpOneTime();
  int SetEXPAeShutterSpeed(tagCAM_RATIONAL* speed);
  int GetEXPAeShutterSpeed(tagCAM_RATIONAL* speed);
  int SetEXPManualShutterSpeed(tagCAM_RATIONAL* speed);
  int GetEXPManualShutterSpeed(tagCAM_RATIONAL* speed);
  int SetEXPIso(int32_t iso);
  int GetEXPIso(int32_t* iso);
  int SetEXPOneTimeAEConditions(int32_t count, int32_t timeout);
  int GetEXPOneTimeAEConditions(int32_t* count, int32_t* timeout);
  int GetEXPAeValue(uint32_t* value);
  int AveEXPAePixels(tagCAM_AREA_AVE_EX* average);
  int SetEXPIsoGain(int32_t iso, int32_t gain);
  int GetEXPIsoGain(int32_t* iso, int32_t* gain);
  int SetEXPGainedExposureMode(tagCAM_EXP_GAINED_EXPOSURE_MODE mode);
  int GetEXPGainedExposureMode(tagCAM_EXP_GAINED_EXPOSURE_MODE* mode);
  int SetEXPRealExposureLimit(tagCAM_RATIONAL* limit);
  int GetEXPRealExposureLimit(tagCAM_RATIONAL* limit);
  int SetEXPAeHistRegion(const tagCAM_RECTANGLE_EX* region);
  int GetEXPAeHistRegion(tagCAM_RECTANGLE_EX* region);
  int SetEXPAeHistCoef(double coefficient1, double coefficient2, double coefficient3);
  int GetEXPAeHistCoef(double* coefficient1, double* coefficient2, double* coefficient3);
  int SetEXPSFL2Param(tagCAM_AE_SFL2_MODE mode, double parameter1, double parameter2);
  int SetExposureRotation(uint32_t count, tagCAM_ROTATE_RATIONALS* shutters);
  int GetExposureRotation(uint32_t* count, tagCAM_ROTATE_RATIONALS* shutters);
  int SetAutoAETargetValueMode(int autoMode);
  int GetAutoAETargetValueMode(int* autoMode);

  int CalibrateWBBalance(int mode);
  int SetWBMode(tagCAM_WB_MODE mode);
  int GetWBMode(tagCAM_WB_MODE* mode);
  int SetWBRegion(const tagCAM_RECTANGLE_EX* region);
  int GetWBRegion(tagCAM_RECTANGLE_EX* region);
  int SetWBRGBGain(double red, double green, double blue);
  int GetWBRGBGain(double* red, double* green, double* blue);
  int AveWBPixels(tagCAM_AREA_AVE_EX* average);
  int CalibrateBBBalance(int mode);
  int SetBBMode(tagCAM_BB_MODE mode);
  int GetBBMode(tagCAM_BB_MODE* mode);
  int SetBBRegion(const tagCAM_RECTANGLE_EX* region);
  int GetBBRegion(tagCAM_RECTANGLE_EX* region);
  int SetBBRGBOffset(int16_t red, int16_t green, int16_t blue);
  int GetBBRGBOffset(int16_t* red, int16_t* green, int16_t* blue);
  int AveBBPixels(tagCAM_AREA_AVE_EX* average);
  int GetFCSIndicatorValue(int32_t* value, int32_t* maximum, int32_t* realValue, int32_t* realMaximum);
  int GetFCSIndicator32Value(int32_t* value, int32_t* maximum, uint32_t* realValue, uint32_t* realMaximum);
  int SetFCSRegion(const tagCAM_RECTANGLE_EX* region);
  int GetFCSRegion(tagCAM_RECTANGLE_EX* region);
  int ResetFCS(int mode);
  int StartFCS(int mode);
  int StopFCS(int mode);
  int AveFCSPixels(tagCAM_AREA_AVE_EX* average);

  int GetIPOrientation(tagCAM_IP_ORIENTATION* orientation, int32_t* flag);
  int SetIPSharpness(tagCAM_IP_SHARPNESS sharpness);
  int GetIPSharpness(tagCAM_IP_SHARPNESS* sharpness);
  int SetIPLuminanceLevel(const tagCAM_IP_LEVEL_ADJUST_EX* level);
  int GetIPLuminanceLevel(tagCAM_IP_LEVEL_ADJUST_EX* level);
  int GetIPContrastMode(tagCAM_IP_CONTRAST_MODE* mode);
  int SetIPLut(int16_t** lut);
  int GetIPLut(int16_t** lut);
  int SetIP3x4Matrix(tagCAM_EST_DECIMAL (*matrix)[4]);
  int GetIP3x4Matrix(tagCAM_EST_DECIMAL (*matrix)[4]);
  int SetIPChromaKeyMatrix(tagCAM_EST_DECIMAL (*matrix)[2]);
  int GetIPChromaKeyMatrix(tagCAM_EST_DECIMAL (*matrix)[2]);
  int GetIPOBClamp(int32_t* clamp);
  int SetIPColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace);
  int GetIPColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace);
  int SetAntiHalationMode(tagCAM_IP_ANTI_HALATION_MODE on, int32_t level, int32_t saturation, int32_t strength);
  // Needs the image processor and the exposure controller; headData: the camera's head data
  // block of words 16-bit words.
  int GetAntiHalationMode(tagCAM_IP_ANTI_HALATION_MODE* on, int32_t* level, int32_t* saturation, int32_t* strength,
                          CAM_IP_NOISE_SUPPRESSION_INFO* info, const uint16_t* headData, int32_t words);
  int SetDevNoiseReductionMode(tagCAM_IP_DEV_NR_MODE mode);
  int GetDevNoiseReductionMode(tagCAM_IP_DEV_NR_MODE* mode);
  int Set8ColorAdjustmentMode(tagCAM_IP_8COLOR_ADJUSTMENT_MODE type, uint16_t red, uint16_t green, uint16_t blue,
                              uint32_t angleRange);

  // --- Read-only views ---
  int32_t Sensor() const { return m_sensor; }
  CVirtualCamera* Board() const { return m_board; }
  const tagCAM_ZQ_DISP_AREA& DisplayArea() const { return m_dispArea; }
  CCoordinatesConverterZQ20* CoordinatesConverter() const { return m_coordinatesConverter.get(); }
  CErrorConverterZQ* ErrorConverter() const { return m_errorConverter.get(); }
  CExposureControllerZQ20* ExposureController() const { return m_exposureController.get(); }
  CFocusIndicatorZQ20* FocusIndicator() const { return m_focusIndicator.get(); }
  CWhiteBalancerZQ20* WhiteBalancer() const { return m_whiteBalancer.get(); }
  CBlackBalancerZQ20* BlackBalancer() const { return m_blackBalancer.get(); }
  CImageProcesserZQ20* ImageProcessor() const { return m_imageProcessor.get(); }
  CROIControllerZQ20* ROIController() const { return m_roiController.get(); }

 protected:
  int32_t m_sensor;
  CVirtualCamera* m_board;
  std::unique_ptr<CCoordinatesConverterZQ20> m_coordinatesConverter;
  std::unique_ptr<CErrorConverterZQ> m_errorConverter;
  std::unique_ptr<CExposureControllerZQ20> m_exposureController;
  std::unique_ptr<CFocusIndicatorZQ20> m_focusIndicator;
  std::unique_ptr<CWhiteBalancerZQ20> m_whiteBalancer;
  std::unique_ptr<CBlackBalancerZQ20> m_blackBalancer;
  std::unique_ptr<CImageProcesserZQ20> m_imageProcessor;
  std::unique_ptr<CROIControllerZQ20> m_roiController;
  CAM_IMAGE_INFO_V2* m_frameInfo;
  uint32_t m_calibrationTimeoutMs = 0;
  tagCAM_ZQ_DISP_AREA m_dispArea{};
  int32_t m_bleachCorrectionMode = 0;
  // Live view.
  int32_t m_lvCcdType = 0;
  int32_t m_lvBinning = 0;
  int32_t m_lvWidth = 1360;
  int32_t m_lvHeight = 1024;
  int32_t m_lvSizeId = 1;
  int32_t m_lvShiftBits16;  // 6 colour, 2 monochrome
  int32_t m_lvBytesAChannel = 1;
  tagCAM_LV_CONDITION m_savedLVCondition{};
  // Still image.
  int32_t m_siaCcdType = 0;
  int32_t m_siaBinning = 0;
  int32_t m_siaWidth = 1360;
  int32_t m_siaHeight = 1024;
  int32_t m_siaSizeId = 2;
  int32_t m_siaMode = 0;
  int32_t m_siaShiftBits16;  // 4 colour, 2 monochrome
  int32_t m_siaBytesAChannel = 1;
  int32_t m_siaAccumulateMode = 0;
  int32_t m_siaAccumulateTimes = 1;
  tagCAM_RECTANGLE_EX m_siaTrimmingRegion{0, 0, 1359, 1023};
  int32_t m_siaTrimmingActive = 0;
  // Recording.
  int32_t m_recBinning = 0;
  int32_t m_recWidth = 0;
  int32_t m_recHeight = 0;
  std::map<int32_t, tagCAM_RECTANGLE_EX> m_recTrimmingRegions;
  // Error pair.
  int32_t m_error = kCAM_NO_ERROR;
  int32_t m_detail = kCAM_NO_DETAIL_ERROR;

  // --- Channel implementation helpers (zq20sub: add below this line) ---
  // Stores (error, 1000) and returns 0.
  int Fail(int32_t error);
  // Copies a part's pair (GetDetailError) and returns 0.
  template <typename Part>
  int PartFailed(Part* part);
  // Converts a failed board result into the pair and returns 0.
  int BoardFailed(int32_t result);
  // One 16-bit head word to the sensor's own parameter.
  int WriteWord(tagE_PRMID colourParam, tagE_PRMID monoParam, uint16_t value);
  int Get(int32_t value, int32_t* out);
  // Whether a live-view region still lies on the sensor under the current geometry.
  bool RegionFitsSensor(const tagCAM_RECTANGLE_EX& region);
  template <typename Part>
  void ResetRegionIfOutside(Part* part);
  // The ROI line read-out: always on the monochrome sensor; on the colour sensor only without
  // halation rejection and development noise reduction, at live-view binning 0.
  bool LineModeOn();
  // The trimmed read-out of a binning inside the full read-out.
  tagCAM_ZQ_DISP_RECT TrimmedInsideFull(int32_t binning) const;
  template <typename Balancer>
  int ExecCalibration(Balancer* balancer, int32_t* done);
  // The six parts in order; 0 (the made ones deleted) when one cannot be allocated.
  int BuildParts();
  // The steps both default sequences start with.
  int InitDefaultCommon();
  // The context the parts copy when they are built.
  tagCAM_PARTS_CONTEXT m_partsContext{};
};
