#pragma once
// The image processor: the head's image-processing settings (orientation, sharpness, colour,
// level adjustments, contrast, matrices, process switches) and the LUTs. The head's tone comes
// from a default LUT (by contrast mode, DefaultLut.h) composed with per-channel user curves and
// written as four planes (head parameters 55 to 58). In software LUT mode the head gets a linear
// LUT and ExecLUTProcess re-maps each received frame in place through output tables kept here.
//
// CImageProcesserZQ is the family class; CImageProcesserZQ40, ZQ10, ZQ11 and ZQ12 (below ZQ11)
// are the PCI-board models.
//
// Threads: settings on application threads; ExecLUTProcess and SetEXPAdjustmentGainToLUT on the
// task thread. One mutex guards every table: a re-mapping never sees a table being recomputed.
// The head is written with the mutex held (the board is not a callback into the application).
#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/CamEnums.h"
#include "driver/CamTypes.h"
#include "parts/CameraPartBase.h"
#include "parts/DefaultLut.h"
#include "parts/PartsTypes.h"
#include "platform/Export.h"
#include "platform/ThreadSafety.h"

// LUT mode: 0 hardware, 1 software.
enum tagE_IP_LUT_MODE : int32_t {};

class ZQ_EXPORT CImageProcesserCore {
 public:
  virtual ~CImageProcesserCore() = default;
  virtual int Initialize(void* reserved) = 0;
  virtual int SetOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount) = 0;
  virtual int GetOrientation(int mode, tagCAM_IP_ORIENTATION* orientation, int32_t* mount) = 0;
  virtual int SetSharpness(int mode, tagCAM_IP_SHARPNESS sharpness) = 0;
  virtual int GetSharpness(int mode, tagCAM_IP_SHARPNESS* sharpness) = 0;
  virtual int SetColor(int mode, tagCAM_IP_COLOR_MODE color) = 0;
  virtual int GetColor(int mode, tagCAM_IP_COLOR_MODE* color) = 0;
  virtual int SetLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) = 0;
  virtual int GetLuminanceLevel(int mode, tagCAM_IP_LEVEL_ADJUST_EX* level) = 0;
  virtual int SetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) = 0;
  virtual int GetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) = 0;
  // planes: four plane pointers (R, G, B, Bayer); a null pointer skips its plane.
  virtual int SetLut(int mode, int16_t** planes) = 0;
  virtual int GetLut(int mode, int16_t** planes) = 0;
  virtual int Set3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) = 0;
  virtual int Get3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) = 0;
  // The chroma-key matrix is six rows of two coefficients.
  virtual int SetChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) = 0;
  virtual int GetChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) = 0;
  virtual int SetProcess(int mode, int32_t flags) = 0;
  virtual int GetProcess(int mode, int32_t* flags) = 0;
  virtual int ReadDefaultLUTFile(int contrast) = 0;
  virtual int SetNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION nr) = 0;
  virtual int GetNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION* nr) = 0;
  virtual int SetDarkImageTimes(int mode, int32_t times) = 0;
  virtual int GetDarkImageTimes(int mode, int32_t* times) = 0;
  virtual int IsDrakImageOnly() = 0;
  virtual int GetOBClamp(int mode, int32_t* clamp) = 0;
  virtual int SetOBCorrection(int32_t value) = 0;
  virtual int SetLUTOffset(int16_t red, int16_t green, int16_t blue) = 0;
  virtual int SetLUTMode(tagE_IP_LUT_MODE mode, int force) = 0;
  virtual int ExecLUTProcess(void* frame, int32_t kind, int32_t width, int32_t height) = 0;
  virtual int SetEXPAdjustmentGainToLUT(double gain) = 0;
  virtual const uint8_t* GetLUT1() = 0;
  virtual const int16_t* GetLUT2() = 0;
  virtual void InitializeSWLUTforRAW(int32_t obCorrection) = 0;
  virtual int SetCustomBWCoefficient(double red, double green, double blue) = 0;
  virtual int GetCustomBWCoefficient(uint16_t* red, uint16_t* green, uint16_t* blue) = 0;
  virtual int GetCustomBWCoefficient(double* red, double* green, double* blue) = 0;
  virtual int SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) = 0;
  virtual int GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) = 0;
  virtual uint16_t GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) = 0;
  virtual int GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) = 0;
  virtual int SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE on, int32_t level, int32_t saturation,
                                  int32_t strength) = 0;
  virtual int GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* on, int32_t* level, int32_t* saturation,
                                  int32_t* strength) = 0;
  virtual int GetAntiHalationMode2(int mode, CAM_IP_NOISE_SUPPRESSION_INFO* info, void* eepromWords, uint32_t count,
                                   int32_t iso) = 0;
  virtual int SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nr) = 0;
  virtual int GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nr) = 0;
  virtual int Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE type, uint16_t red, uint16_t green,
                                      uint16_t blue, uint32_t angleRange) = 0;
  virtual int SetSIABytesAChannel(int mode, int32_t bytes) = 0;
  virtual int SetSIAShiftMode(int mode, int32_t shift) = 0;
  virtual int SetPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE pd) = 0;
  virtual int GetPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* pd) = 0;
  virtual int SetSIACCDImageType(int mode, int32_t type) = 0;
  virtual const int16_t* GetSWDevelopLUT(int plane) = 0;
  virtual const int16_t* GetSWDevelopEdgeLUT() = 0;
  virtual void SetNewAsymmetryCmdFlag(int flag) = 0;
  virtual int GetLastError(tagCAM_ERROR* error) = 0;
  virtual int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) = 0;
};

namespace zq::parts {
// The head parameters of the settings a sensor keeps in parameters of its own: still
// colour-development value, optical-black clamp, switch array.
struct ImageProcessorParamIds {
  int32_t stillColor;
  int32_t obClamp;
  int32_t switchArray;
};
// By sensor: 0 every model and the ZQ20 colour sensor, 1 the ZQ20 monochrome sensor.
ZQ_EXPORT extern const ImageProcessorParamIds kImageProcessorParamIds[2];
}  // namespace zq::parts

// The sizes and limits of a model (constructor arguments of the family class).
struct ImageProcessorLimits {
  int32_t entries;     // N: entries of a LUT plane
  int32_t gainLimit;   // largest gain-LUT value
  int32_t maxDefault;  // largest default-LUT value
  int32_t inputLow, inputHigh;
  int32_t outputLow, outputHigh;
  double gammaLow, gammaHigh;
  int32_t shift;    // s: head output = plane value >> s
  int32_t table10;  // M: entries of each 10-bit output channel
};

class ZQ_EXPORT CImageProcesserZQ : public CImageProcesserCore, public CCameraPartBase {
 public:
  // One row of a key-to-value table (ended by the terminator key).
  struct HWPARAM {
    int32_t key;
    uint16_t value;
  };
  // Level-adjust channel (0 all, 1 red, 2 green, 3 blue) to hardware user plane; ended by key 4.
  static const HWPARAM ms_aColorChannel[];
  // Hardware plane (R, G, B) to its head parameter; ended by key 4.
  static const HWPARAM ms_aPlaneParam[];
  static const HWPARAM* FindKeyC(const HWPARAM* table, int32_t key);
  static const HWPARAM* FindParamC(const HWPARAM* table, uint16_t value);

  ~CImageProcesserZQ() override;

  int Initialize(void* reserved) override;
  int SetOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount) override;
  int GetOrientation(int mode, tagCAM_IP_ORIENTATION* orientation, int32_t* mount) override;
  int SetSharpness(int mode, tagCAM_IP_SHARPNESS sharpness) override;
  int GetSharpness(int mode, tagCAM_IP_SHARPNESS* sharpness) override;
  int SetColor(int mode, tagCAM_IP_COLOR_MODE color) override;
  int GetColor(int mode, tagCAM_IP_COLOR_MODE* color) override;
  int SetLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) override;
  int GetLuminanceLevel(int mode, tagCAM_IP_LEVEL_ADJUST_EX* level) override;
  int SetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) override;
  int GetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) override;
  int SetLut(int mode, int16_t** planes) override;
  int GetLut(int mode, int16_t** planes) override;
  int Set3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) override;
  int Get3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) override;
  int SetChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) override;
  int GetChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) override;
  int SetProcess(int mode, int32_t flags) override;
  int GetProcess(int mode, int32_t* flags) override;
  // Loads the default LUT of a contrast mode. The internal curves replace a missing or invalid
  // file; the answer is then 0 with the pair set to warning 10000 (cannot read) or 10001
  // (invalid), else 1.
  int ReadDefaultLUTFile(int contrast) override;
  int SetNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION nr) override;
  int GetNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION* nr) override;
  int SetDarkImageTimes(int mode, int32_t times) override;
  int GetDarkImageTimes(int mode, int32_t* times) override;
  int IsDrakImageOnly() override;
  int GetOBClamp(int mode, int32_t* clamp) override;
  int SetOBCorrection(int32_t value) override;
  int SetLUTOffset(int16_t red, int16_t green, int16_t blue) override;
  int SetLUTMode(tagE_IP_LUT_MODE mode, int force) override;
  int ExecLUTProcess(void* frame, int32_t kind, int32_t width, int32_t height) override;
  int SetEXPAdjustmentGainToLUT(double gain) override;
  const uint8_t* GetLUT1() override;
  const int16_t* GetLUT2() override;
  void InitializeSWLUTforRAW(int32_t obCorrection) override;
  int SetCustomBWCoefficient(double red, double green, double blue) override;
  int GetCustomBWCoefficient(uint16_t* red, uint16_t* green, uint16_t* blue) override;
  int GetCustomBWCoefficient(double* red, double* green, double* blue) override;
  int SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) override;
  int GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) override;
  int SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE on, int32_t level, int32_t saturation,
                          int32_t strength) override;
  int GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* on, int32_t* level, int32_t* saturation,
                          int32_t* strength) override;
  int GetAntiHalationMode2(int mode, CAM_IP_NOISE_SUPPRESSION_INFO* info, void* eepromWords, uint32_t count,
                           int32_t iso) override;
  int SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nr) override;
  int GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nr) override;
  int Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE type, uint16_t red, uint16_t green,
                              uint16_t blue, uint32_t angleRange) override;
  int SetSIABytesAChannel(int mode, int32_t bytes) override;
  int SetSIAShiftMode(int mode, int32_t shift) override;
  int SetPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE pd) override;
  int GetPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* pd) override;
  int SetSIACCDImageType(int mode, int32_t type) override;
  const int16_t* GetSWDevelopLUT(int plane) override;
  const int16_t* GetSWDevelopEdgeLUT() override;
  void SetNewAsymmetryCmdFlag(int flag) override;
  int GetLastError(tagCAM_ERROR* error) override;
  int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) override;

  // Matrix coefficient words: false for a coefficient the head cannot hold (below -4.0, from
  // +4.0, a fraction outside 0..127 or a negative integer part).
  static bool ConvertToHardwareMatrixCoeff(const tagCAM_EST_DECIMAL& coefficient, uint16_t* word);
  static tagCAM_EST_DECIMAL ConvertToSoftwareMatrixCoeff(uint16_t word);

  // For the owner and tests.
  tagE_IP_LUT_MODE LutMode() const;
  const ImageProcessorLimits& Limits() const { return m_limits; }
  bool HasTables() const { return m_hasTables; }
  // Entry x of a default plane (0 R, 1 G, 2 B, 3 Bayer), of a hardware output plane, and of the
  // software 8-bit, 10-bit and 12-bit-index tables (channel 0 R, 1 G, 2 B).
  int16_t DefaultEntry(int plane, int32_t x) const;
  int16_t HardwareOutputEntry(int plane, int32_t x) const;
  uint8_t Table8Entry(int channel, int32_t x) const;
  uint16_t Table10Entry(int channel, int32_t x) const;
  uint16_t Table12Entry(int channel, int32_t x) const;
  int32_t GainEntry(int32_t x) const;

 protected:
  CImageProcesserZQ(const tagCAM_PARTS_CONTEXT* context, zq::parts::LutModel lutModel,
                    const ImageProcessorLimits& limits);

  // Model hooks.
  // The full path of the default-LUT file of a contrast mode (DefaultLut.h), NUL-terminated;
  // 0 for a null buffer or one too small for the path.
  virtual int GetDefaultLUTFileName(int32_t contrast, char* buffer, uint32_t size);
  virtual bool IsOutsideIPContrastModeParam(int32_t contrast) = 0;
  virtual bool IsOutsizeIPSharpnessParam(int32_t sharpness) = 0;
  virtual uint16_t GetIPSharpnessValueFW(int32_t sharpness) = 0;
  // Composes and writes hardware planes (selector: 0 to 2 a plane, other values all). The board
  // result, 0 on success. Caller holds m_tableMutex.
  virtual tagVRELRESULT SetSpecifiedLut(int32_t selector) ZQ_REQUIRES(m_tableMutex) = 0;
  virtual bool IsOutsideIPColorParam(int32_t color) = 0;
  virtual int SetSIAColorDevelopToFW(uint16_t* words, int32_t bytes);
  virtual int GetOBClampToFW(uint16_t* words, int32_t* bytes);
  virtual int SetIPSWToFW(uint16_t* words, int32_t bytes, uint16_t index);
  virtual int GetIPSWToFW(uint16_t* words, int32_t* bytes);
  // The software user curve of a level adjustment and the 8-bit table it affects. Caller holds
  // m_tableMutex.
  virtual void CalcSoftwareLUT(const tagCAM_IP_LEVEL_ADJUST_EX& level) ZQ_REQUIRES(m_tableMutex);
  virtual bool CheckColorModeLVAndSIA(uint16_t live, uint16_t still) = 0;
  virtual zq::parts::LutEntry GetInternalLUT(int32_t contrast, int32_t entry);
  // The tables used instead of the software LUT while the colour mode is 2 or 3 (raw); nothing
  // in the family. Caller holds m_tableMutex.
  virtual void InitializeSWLUTforRAWLocked(int32_t obCorrection) ZQ_REQUIRES(m_tableMutex);

  enum class OutputTable { k8, k10, k12 };
  // Recomputes the output table for channel 0 to 2, or all three for 3. Caller holds m_tableMutex.
  void RecomputeOutputTable(OutputTable table, int32_t channel) ZQ_REQUIRES(m_tableMutex);
  // The user curve of a level adjustment into a plane of N entries.
  void ComputeUserCurve(const tagCAM_IP_LEVEL_ADJUST_EX& level, int16_t* plane) const;
  // H[outPlane][x] := U[RGB][U[userPlane][D[defaultPlane][x]]] >> shift.
  void ComposePlane(int outPlane, int userPlane, int defaultPlane, int32_t shift);
  tagVRELRESULT WritePlane(int32_t param, const int16_t* plane);
  int CheckFpgaConfigured();
  int WriteMatrix(int32_t param, const tagCAM_EST_DECIMAL* coefficients);
  int ReadMatrix(int32_t param, tagCAM_EST_DECIMAL* coefficients);
  int NotSupported();
  int RequireSyncMode(int mode);
  int32_t ClampIndex(int32_t v) const { return v < 0 ? 0 : (v >= m_limits.entries ? m_limits.entries - 1 : v); }

  int16_t* DefaultPlane(int p) { return &m_default[static_cast<size_t>(p) * m_limits.entries]; }
  int16_t* HwUserPlane(int p) { return &m_hwUser[static_cast<size_t>(p) * m_limits.entries]; }
  int16_t* HwOutPlane(int p) { return &m_hwOut[static_cast<size_t>(p) * m_limits.entries]; }
  int16_t* SwDefaultPlane(int p) { return &m_swDefault[static_cast<size_t>(p) * m_limits.entries]; }
  int16_t* SwUserPlane(int p) { return &m_swUser[static_cast<size_t>(p) * m_limits.entries]; }

  const zq::parts::LutModel m_lutModel;
  const ImageProcessorLimits m_limits;
  // The head parameters of the processor's sensor (set once by the constructors).
  const zq::parts::ImageProcessorParamIds* m_paramIds = &zq::parts::kImageProcessorParamIds[0];
  int32_t m_orientation = 0;
  int32_t m_color = 0;
  int32_t m_sharpness = 1;
  int32_t m_contrast = 1;
  int32_t m_lutMode = 0;
  bool m_hasTables = false;
  mutable zq::platform::Mutex m_tableMutex;
  std::vector<int16_t> m_default;  // 4 planes
  std::vector<int16_t> m_hwUser;   // 5 planes
  std::vector<int16_t> m_hwOut;    // 4 planes
  std::vector<int32_t> m_gain;
  std::vector<uint8_t> m_table8;   // 3 x 256
  std::vector<int16_t> m_table10;  // 3 x M
  std::vector<int16_t> m_table12;  // 3 x 4096
  std::vector<int16_t> m_linear;
  std::vector<int16_t> m_swDefault;  // 4 planes
  std::vector<int16_t> m_swUser;     // 4 planes: R, G, B, master
  int16_t m_lutOffset[3] = {0, 0, 0};
  int32_t m_obCorrection = 0;
  int32_t m_newAsymmetry = 0;
  tagCAM_IP_LEVEL_ADJUST_EX m_levels[4]{};
  tagCAM_ERROR m_defaultLutResult = kCAM_NO_ERROR;
};

class ZQ_EXPORT CImageProcesserZQ40 : public CImageProcesserZQ {
 public:
  explicit CImageProcesserZQ40(const tagCAM_PARTS_CONTEXT* context);
  int SetNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION nr) override;
  int GetNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION* nr) override;
  int SetDarkImageTimes(int mode, int32_t times) override;
  int GetDarkImageTimes(int mode, int32_t* times) override;
  int IsDrakImageOnly() override;
  int GetOBClamp(int mode, int32_t* clamp) override;
  uint16_t GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) override;
  int GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) override;

 protected:
  bool IsOutsideIPContrastModeParam(int32_t contrast) override;
  bool IsOutsizeIPSharpnessParam(int32_t sharpness) override;
  uint16_t GetIPSharpnessValueFW(int32_t sharpness) override;
  tagVRELRESULT SetSpecifiedLut(int32_t selector) override;
  bool IsOutsideIPColorParam(int32_t color) override;
  void CalcSoftwareLUT(const tagCAM_IP_LEVEL_ADJUST_EX& level) ZQ_REQUIRES(m_tableMutex) override;
  bool CheckColorModeLVAndSIA(uint16_t live, uint16_t still) override;
  void InitializeSWLUTforRAWLocked(int32_t obCorrection) ZQ_REQUIRES(m_tableMutex) override;

 private:
  int32_t m_noiseReduction = 0;
  int32_t m_darkImageTimes = 1;
  int32_t m_obClamp = 80;
};

// ZQ10: colour planes R, G, B and the Bayer plane, head output 10 bits from 11-bit planes.
class ZQ_EXPORT CImageProcesserZQ10 : public CImageProcesserZQ {
 public:
  explicit CImageProcesserZQ10(const tagCAM_PARTS_CONTEXT* context);
  uint16_t GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) override;
  int GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) override;

 protected:
  CImageProcesserZQ10(const tagCAM_PARTS_CONTEXT* context, zq::parts::LutModel lutModel,
                      const ImageProcessorLimits& limits);
  bool IsOutsideIPContrastModeParam(int32_t contrast) override;
  bool IsOutsizeIPSharpnessParam(int32_t sharpness) override;
  uint16_t GetIPSharpnessValueFW(int32_t sharpness) override;
  tagVRELRESULT SetSpecifiedLut(int32_t selector) override;
  bool IsOutsideIPColorParam(int32_t color) override;
  bool CheckColorModeLVAndSIA(uint16_t live, uint16_t still) override;
};

class ZQ_EXPORT CImageProcesserZQ11 : public CImageProcesserZQ10 {
 public:
  explicit CImageProcesserZQ11(const tagCAM_PARTS_CONTEXT* context);
  int GetOBClamp(int mode, int32_t* clamp) override;
  int SetCustomBWCoefficient(double red, double green, double blue) override;
  int GetCustomBWCoefficient(uint16_t* red, uint16_t* green, uint16_t* blue) override;
  int GetCustomBWCoefficient(double* red, double* green, double* blue) override;
  uint16_t GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) override;
  int GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) override;

  // The fraction byte of a coefficient below 2: trunc(fractional part x 256).
  static uint16_t GetByteDecimal(double value);

 protected:
  CImageProcesserZQ11(const tagCAM_PARTS_CONTEXT* context, zq::parts::LutModel lutModel);
  bool IsOutsideIPContrastModeParam(int32_t contrast) override;
  bool IsOutsideIPColorParam(int32_t color) override;
  bool CheckColorModeLVAndSIA(uint16_t live, uint16_t still) override;

  int32_t m_obClamp = 80;
  uint16_t m_bwWords[3] = {77, 150, 29};
};

class ZQ_EXPORT CImageProcesserZQ12 : public CImageProcesserZQ11 {
 public:
  explicit CImageProcesserZQ12(const tagCAM_PARTS_CONTEXT* context);
  int GetLut(int mode, int16_t** planes) override;
  int SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) override;
  int GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) override;
  uint16_t GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) override;
  int GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) override;

 protected:
  CImageProcesserZQ12(const tagCAM_PARTS_CONTEXT* context, zq::parts::LutModel lutModel);

 private:
  // The colour last set: head value 0 stands for 0 or 4.
  int32_t m_requestedColor = 0;
};
