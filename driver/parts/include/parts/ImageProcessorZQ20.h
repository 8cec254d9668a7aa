#pragma once
// CImageProcesserZQ20: the image processor of one ZQ20 sensor channel (sensor 0 colour,
// 1 monochrome). Both sensors take ZQ13's processor with the ZQ20 anti-halation defaults (level
// 20, saturation 64, strength 20) and a still colour-development value of 0 for a plain colour
// still. The monochrome sensor's processor:
//   - answers not supported to the tone, LUT, matrix, colour-space, anti-halation,
//     development-noise-reduction and eight-colour settings (before any other check);
//   - reads no default LUT (ReadDefaultLUTFile answers TRUE at once);
//   - develops every still raw (value 6) and takes only shift mode 0;
//   - keeps its still colour-development value, optical-black clamp and switch array in head
//     parameters of its own; its switch array holds only switches 0, 1, 4 and 5 (words 0 to 3).
//
// Threads: as CImageProcesserZQ13.
#include <cstdint>

#include "parts/ImageProcessorZQ13.h"
#include "platform/Export.h"

class ZQ_EXPORT CImageProcesserZQ20 : public CImageProcesserZQ13 {
 public:
  CImageProcesserZQ20(const tagCAM_PARTS_CONTEXT* context, int32_t sensor);
  ~CImageProcesserZQ20() override;

  int SetSharpness(int mode, tagCAM_IP_SHARPNESS sharpness) override;
  int GetSharpness(int mode, tagCAM_IP_SHARPNESS* sharpness) override;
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
  int ReadDefaultLUTFile(int contrast) override;
  int SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) override;
  int GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) override;
  int SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE on, int32_t level, int32_t saturation,
                          int32_t strength) override;
  int GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* on, int32_t* level, int32_t* saturation,
                          int32_t* strength) override;
  int SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nr) override;
  int GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nr) override;
  int Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE type, uint16_t red, uint16_t green,
                              uint16_t blue, uint32_t angleRange) override;
  int SetSIAShiftMode(int mode, int32_t shift) override;

  int SetIPSwitch(int32_t index, uint16_t value) override;
  int GetIPSwitch(int32_t index, uint16_t* value) override;
  uint16_t GetSIAColorDevelopValue(int32_t color, int32_t bytes, int32_t shiftMode, int32_t imageType) override;
  int32_t GetDefaultAntiHalationAsymmetry() override;
  int32_t GetDefaultAntiHalationSaturation() override;
  int32_t GetDefaultAntiHalationStrength() override;

  int32_t Sensor() const { return m_sensor; }

 private:
  bool IsMonochrome() const;
  // The word of a switch in the monochrome sensor's array (-1 for a switch it lacks).
  static int32_t MonochromeSwitchWord(int32_t index);

  int32_t m_sensor;
};
