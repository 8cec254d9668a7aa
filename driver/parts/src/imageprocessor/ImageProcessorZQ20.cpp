// The image processor of a ZQ20 sensor channel: ZQ13's processor, with the monochrome sensor's
// refusals, raw stills, own head parameters and four-word switch array.
//
// Threads: as CImageProcesserZQ13.
#include "parts/ImageProcessorZQ20.h"

#include <iterator>

namespace {

constexpr int32_t kColourSensor = 0;
constexpr int32_t kMonochromeSensor = 1;

// The switches of the monochrome sensor's array, in word order.
constexpr int32_t kMonochromeSwitches[] = {0, 1, 4, 5};

// Anti-halation defaults of this model.
constexpr int32_t kDefaultAsymmetryZQ20 = 20;
constexpr int32_t kDefaultSaturationZQ20 = 64;
constexpr int32_t kDefaultStrengthZQ20 = 20;

// Still colour-development values.
constexpr uint16_t kStillRaw = 6;
constexpr uint16_t kStillRawType = 7;
constexpr uint16_t kStillColour = 0;

}  // namespace

CImageProcesserZQ20::CImageProcesserZQ20(const tagCAM_PARTS_CONTEXT* context, int32_t sensor)
    : CImageProcesserZQ13(context), m_sensor(sensor) {
  m_paramIds = &zq::parts::kImageProcessorParamIds[IsMonochrome() ? 1 : 0];
  m_lastLevel = -1;
  m_lastSaturation = -1;
  m_lastStrength = -1;
}

CImageProcesserZQ20::~CImageProcesserZQ20() = default;

bool CImageProcesserZQ20::IsMonochrome() const { return m_sensor == kMonochromeSensor; }

int32_t CImageProcesserZQ20::MonochromeSwitchWord(int32_t index) {
  for (int32_t word = 0; word < static_cast<int32_t>(std::size(kMonochromeSwitches)); ++word) {
    if (kMonochromeSwitches[word] == index) return word;
  }
  return -1;
}

// --- Settings the monochrome sensor does not have ------------------------------------------------

int CImageProcesserZQ20::SetSharpness(int mode, tagCAM_IP_SHARPNESS sharpness) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::SetSharpness(mode, sharpness);
}
int CImageProcesserZQ20::GetSharpness(int mode, tagCAM_IP_SHARPNESS* sharpness) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::GetSharpness(mode, sharpness);
}
int CImageProcesserZQ20::SetLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::SetLuminanceLevel(mode, level);
}
int CImageProcesserZQ20::GetLuminanceLevel(int mode, tagCAM_IP_LEVEL_ADJUST_EX* level) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::GetLuminanceLevel(mode, level);
}
int CImageProcesserZQ20::SetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::SetContrastMode(mode, contrast);
}
int CImageProcesserZQ20::GetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::GetContrastMode(mode, contrast);
}
int CImageProcesserZQ20::SetLut(int mode, int16_t** planes) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::SetLut(mode, planes);
}
int CImageProcesserZQ20::GetLut(int mode, int16_t** planes) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::GetLut(mode, planes);
}
int CImageProcesserZQ20::Set3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::Set3x4Matrix(mode, matrix);
}
int CImageProcesserZQ20::Get3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::Get3x4Matrix(mode, matrix);
}
int CImageProcesserZQ20::SetChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::SetChromaKeyMatrix(mode, matrix);
}
int CImageProcesserZQ20::GetChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::GetChromaKeyMatrix(mode, matrix);
}
int CImageProcesserZQ20::SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::SetColorSpace(colorSpace);
}
int CImageProcesserZQ20::GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::GetColorSpace(colorSpace);
}
int CImageProcesserZQ20::SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE on, int32_t level,
                                             int32_t saturation, int32_t strength) {
  return IsMonochrome() ? NotSupported()
                        : CImageProcesserZQ13::SetAntiHalationMode(mode, on, level, saturation, strength);
}
int CImageProcesserZQ20::GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* on, int32_t* level,
                                             int32_t* saturation, int32_t* strength) {
  return IsMonochrome() ? NotSupported()
                        : CImageProcesserZQ13::GetAntiHalationMode(mode, on, level, saturation, strength);
}
int CImageProcesserZQ20::SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nr) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::SetDevNoiseReductionMode(mode, nr);
}
int CImageProcesserZQ20::GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nr) {
  return IsMonochrome() ? NotSupported() : CImageProcesserZQ13::GetDevNoiseReductionMode(mode, nr);
}
int CImageProcesserZQ20::Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE type, uint16_t red,
                                                 uint16_t green, uint16_t blue, uint32_t angleRange) {
  return IsMonochrome() ? NotSupported()
                        : CImageProcesserZQ13::Set8ColorAdjustmentMode(mode, type, red, green, blue, angleRange);
}

// The monochrome sensor has no default LUT to read.
int CImageProcesserZQ20::ReadDefaultLUTFile(int contrast) {
  return IsMonochrome() ? 1 : CImageProcesserZQ13::ReadDefaultLUTFile(contrast);
}

// --- Still format ---------------------------------------------------------------------------------

int CImageProcesserZQ20::SetSIAShiftMode(int mode, int32_t shift) {
  if (IsMonochrome()) {
    if (!RequireSyncMode(mode)) return 0;
    if (shift != 0) {
      SetError(kCAM_API_INVALID_PARAM);
      return 0;
    }
  }
  return CImageProcesserZQ13::SetSIAShiftMode(mode, shift);
}

uint16_t CImageProcesserZQ20::GetSIAColorDevelopValue(int32_t /*color*/, int32_t bytes, int32_t shiftMode,
                                                      int32_t imageType) {
  if (imageType == 7 || imageType == 8) return kStillRawType;
  if (imageType == 1 || shiftMode != 0 || bytes == 2 || IsMonochrome()) return kStillRaw;
  return kStillColour;
}

// --- Switches ---------------------------------------------------------------------------------------

int CImageProcesserZQ20::SetIPSwitch(int32_t index, uint16_t value) {
  if (m_sensor == kColourSensor) return CImageProcesserZQ13::SetIPSwitch(index, value);
  if (!IsMonochrome() || m_board == nullptr) return 0;
  const int32_t word = MonochromeSwitchWord(index);
  if (word < 0) return 0;
  uint16_t written = value;
  return SetIPSWToFW(&written, sizeof(written), static_cast<uint16_t>(word));
}

int CImageProcesserZQ20::GetIPSwitch(int32_t index, uint16_t* value) {
  if (m_sensor == kColourSensor) return CImageProcesserZQ13::GetIPSwitch(index, value);
  if (!IsMonochrome() || m_board == nullptr || value == nullptr) return 0;
  const int32_t word = MonochromeSwitchWord(index);
  if (word < 0) return 0;
  uint16_t words[std::size(kMonochromeSwitches)] = {};
  int32_t bytes = sizeof(words);
  if (!GetIPSWToFW(words, &bytes)) return 0;
  *value = words[word];
  return 1;
}

// --- Defaults ---------------------------------------------------------------------------------------

int32_t CImageProcesserZQ20::GetDefaultAntiHalationAsymmetry() { return kDefaultAsymmetryZQ20; }
int32_t CImageProcesserZQ20::GetDefaultAntiHalationSaturation() { return kDefaultSaturationZQ20; }
int32_t CImageProcesserZQ20::GetDefaultAntiHalationStrength() { return kDefaultStrengthZQ20; }
