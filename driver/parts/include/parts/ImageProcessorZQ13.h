#pragma once
// CImageProcesserZQ13: the image processor of the CIF3-generation head with the extended image
// processor. It adds to ZQ12:
//   - the 14-bit default LUTs ("...13.dat", 16384 lines) and the 14-bit development LUTs the
//     still development takes (base curve, user curves and their composition);
//   - the head's image-processing switch array (parameter 70, indexed words);
//   - the still colour-development value (parameter 83) from the still format;
//   - anti-halation, whose asymmetry curve the halation-rejection module computes (parameters
//     66 to 68);
//   - the eight-colour emphasis, whose parameters the eight-colour module computes (64, 65);
//   - the development noise reduction (69), the pixel-defect switch and the colour space cache;
//   - the noise-suppression tables of the head EEPROM through the image-parameter module.
// The modules are loaded at run time through CModuleLoader; a missing one fails the operation
// that needs it (anti-halation 169, eight-colour 170, noise suppression 6).
//
// Threads: settings on application threads. The development LUT is composed aside and swapped in
// under a lock: the still development (board event thread) takes a snapshot that no level change
// alters. GetSWDevelopLUT's pointers stay valid across one later recomposition; the development
// should hold DevelopLutSnapshot() for as long as it reads.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "parts/ImageProcessor.h"
#include "platform/Export.h"
#include "platform/ThreadSafety.h"

// The four 14-bit planes of a development LUT: R, G, B and Bayer (the edge plane).
struct ZqDevelopLut {
  static constexpr int32_t kEntries = 16384;
  static constexpr int kPlanes = 4;
  std::array<std::vector<int16_t>, kPlanes> planes;
};

class ZQ_EXPORT CImageProcesserZQ13 : public CImageProcesserZQ12 {
 public:
  static constexpr int32_t kEntries14 = ZqDevelopLut::kEntries;

  explicit CImageProcesserZQ13(const tagCAM_PARTS_CONTEXT* context);
  ~CImageProcesserZQ13() override;

  int SetOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount) override;
  int SetColor(int mode, tagCAM_IP_COLOR_MODE color) override;
  int SetLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) override;
  int SetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) override;
  int GetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) override;
  // The 14-bit reader: the file of the contrast mode fills the 14-bit base LUT and, sampled at
  // every fourth entry and shifted right by 2, the hardware default LUT; a missing or invalid
  // file gives the internal curves for both (answered as by the family reader: 0 with the
  // warning pair 10000 or 10001).
  int ReadDefaultLUTFile(int contrast) override;
  int SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) override;
  int GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) override;
  uint16_t GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) override;
  int GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) override;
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

  // The operations the CIF3 models add, in this order.
  virtual int IsSIARawOutput();
  virtual int SetIPSwitch(int32_t index, uint16_t value);
  virtual int GetIPSwitch(int32_t index, uint16_t* value);
  virtual uint16_t GetSIAColorDevelopValue(int32_t color, int32_t bytes, int32_t shiftMode, int32_t imageType);
  virtual int32_t GetDefaultAntiHalationAsymmetry();
  virtual int32_t GetDefaultAntiHalationSaturation();
  virtual int32_t GetDefaultAntiHalationStrength();

  // The current development LUT; it never changes once handed out (a level change or a default
  // LUT load swaps in a new one).
  std::shared_ptr<const ZqDevelopLut> DevelopLutSnapshot() const;
  // For the owner and tests.
  int32_t NewAsymmetryFlag() const { return m_newAsymmetry; }
  int32_t StillBytesAChannel() const { return m_stillBytes; }
  int32_t StillShiftMode() const { return m_stillShift; }
  int32_t StillImageType() const { return m_stillImageType; }
  int16_t BaseEntry14(int plane, int32_t x) const;
  int16_t UserEntry14(int plane, int32_t x) const;

 protected:
  bool IsOutsideIPContrastModeParam(int32_t contrast) override;
  bool IsOutsizeIPSharpnessParam(int32_t sharpness) override;
  uint16_t GetIPSharpnessValueFW(int32_t sharpness) override;
  bool IsOutsideIPColorParam(int32_t color) override;
  bool CheckColorModeLVAndSIA(uint16_t live, uint16_t still) override;
  zq::parts::LutEntry GetInternalLUT(int32_t contrast, int32_t entry) override;

  // Writes parameter 83 for a still format; stores nothing.
  int WriteStillColor(int32_t color, int32_t bytes, int32_t shiftMode, int32_t imageType);
  // The 14-bit user curve of a level adjustment and the recomposed development LUT.
  void Apply14BitLevel(const tagCAM_IP_LEVEL_ADJUST_EX& level);
  // The asymmetry curve of a level through the halation-rejection module, written to
  // parameter 68; 0 with 169 when the module fails.
  int ComputeAsymmetryCurve(int32_t level, int32_t curve[45]);
  int WriteAsymmetryCurve(const int32_t curve[45]);
  // The emphasis parameters (hue, saturation, angle words) from the head's current ones through
  // the eight-colour module; 0 with 170 when the module fails.
  int ComputeEmphasis(const uint16_t current[24], uint16_t red, uint16_t green, uint16_t blue, uint32_t angleRange,
                      uint16_t words[24]);

  int32_t m_stillBytes = 1;
  int32_t m_stillShift = 0;
  int32_t m_antiHalation = 0;
  int32_t m_lastLevel = -1;
  int32_t m_lastSaturation = -1;
  int32_t m_lastStrength = -1;
  int32_t m_devNoiseReduction = 0;
  int32_t m_stillImageType = 0;
  mutable zq::platform::Mutex m_lut14Mutex;
  // Sized once by the constructor; their entries change under m_lut14Mutex.
  std::vector<int16_t> m_base14;  // 4 planes: R, G, B, Bayer
  std::vector<int16_t> m_user14;  // 5 planes: R, G, B, Bayer, master
  std::shared_ptr<const ZqDevelopLut> m_develop ZQ_GUARDED_BY(m_lut14Mutex);
  std::shared_ptr<const ZqDevelopLut> m_previousDevelop ZQ_GUARDED_BY(m_lut14Mutex);
  int32_t m_colorSpace = 2;
  int32_t m_contrast14 = 1;
};
