// CBrambelCameraObj: the setting operations (exposure, gain, shutter, white balance, colour,
// sharpness, orientation, focus indicator, versions, registers) and the settings restore after a
// bus reset. Called on the application's thread; UpdateFocusIndicator on the transfer thread and
// RestoreCameraSettings on the bus-reset thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "FloatBits.h"
#include "firewire/BrambelCameraObj.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/Path.h"
#include "platform/VersionRecord.h"

// Translates the camera object's setting calls into reads and writes of the head's command,
// advanced and vendor registers, and keeps a copy of each setting in members so
// RestoreCameraSettings can write them back after a bus reset. Most setters first pass
// CheckCommand (exposure ones also CheckExposureCommand), validate their argument, write the
// register, and cache the value only after the write succeeds; failures go through Fail with an
// error code. Getters either return a cached member or read a register and map its low 12 bits
// back to the API value. The focus indicator is a loop of its own: StartFCS arms it,
// UpdateFocusIndicator turns each focus reading into a scaled indicator and peak, and the getters
// hand out the latest numbers.
std::string FwDriverIniPath();

using fwfloat::BitsFloat;
using fwfloat::FloatBits;

namespace {

// Its address is passed to ModulePathOf in GetVersion to find the module whose version resource is
// read.
const int kVersionAnchor = 0;
// INI section and key read by StartFCS for the focus hold threshold.
constexpr const char* kSectionFocus = "FOCUS";
constexpr const char* kKeyThreshold = "Threshold";
// How long, in ms, the focus indicator may stay within ±5 of the held value before
// UpdateFocusIndicator resets its reference.
constexpr uint32_t kHoldMs = 5000;
// One-push white balance polling limits: 6200 ms unless exposure is manual, 24200 ms when it is;
// the poll interval is 10 ms.
constexpr uint32_t kOnePushGiveUpAeMs = 6200;
constexpr uint32_t kOnePushGiveUpManualMs = 24200;
constexpr uint32_t kOnePushPollMs = 10;

// Maps an API sharpness level to the register value: 0→1, 1→2, anything else (the accepted 3)→0;
// GetIPSharpness applies the reverse.
uint32_t SharpnessValue(int32_t level) { return level == 0 ? 1 : level == 1 ? 2 : 0; }

// The ISO settings, in the order of each head's GAIN values.
constexpr std::array<int32_t, 3> kIsoValues{100, 200, 400};
// Returns the position of iso in kIsoValues, or -1 when it isn't one of the three; e.g. 200 gives
// 1.
int IsoIndex(int32_t iso) {
  for (size_t i = 0; i < kIsoValues.size(); ++i) {
    if (kIsoValues[i] == iso) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// --- Exposure -------------------------------------------------------------------------------------

BOOL CBrambelCameraObj::SetEXPAeShutterSpeed(const FwFraction* fraction) {
  // A zero numerator or denominator is rejected before the divisions below can divide by zero.
  if (fraction == nullptr || fraction->numerator == 0 || fraction->denominator == 0) {
    return Fail(kCAM_EXP_INVALID_SHUTTER_SPEED);
  }
  if (!CheckCommand(SET_EXP_AESHUTTERSPEED) || !CheckExposureCommand(SET_EXP_AESHUTTERSPEED)) return FALSE;
  // Integer divisions bound the speed: 1/30000 gives 30000 > 20000 and fails, 3/1 gives 3 > 2 and
  // fails, but 5/2 truncates to 2 and passes, so AE accepts up to just under 3 s.
  if (fraction->denominator / fraction->numerator > 20000 || fraction->numerator / fraction->denominator > 2) {
    return Fail(kCAM_EXP_INVALID_SHUTTER_SPEED);
  }
  const float seconds = static_cast<float>(fraction->numerator) / static_cast<float>(fraction->denominator);
  // The AE shutter is stored in an advanced register as the raw bits of a float number of seconds.
  if (!WriteAdvanced(fwreg::kAeShutter, FloatBits(seconds))) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  return TRUE;
}

BOOL CBrambelCameraObj::GetEXPAeShutterSpeed(FwFraction* fraction) {
  if (!CheckCommand(GET_EXP_AESHUTTERSPEED) || !CheckExposureCommand(GET_EXP_AESHUTTERSPEED)) return FALSE;
  if (fraction == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t bits = 0;
  if (!ReadAdvanced(fwreg::kAeShutter, &bits)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  const float seconds = BitsFloat(bits);
  // A zero reading is reported as 0/1 rather than passed to LookupShutterSpeed.
  if (seconds != 0.0f) {
    LookupShutterSpeed(seconds, fraction);
  } else {
    *fraction = {0, 1};
  }
  return TRUE;
}

BOOL CBrambelCameraObj::SetEXPManualShutterSpeed(const FwFraction* fraction) {
  if (fraction == nullptr || fraction->numerator == 0 || fraction->denominator == 0) {
    return Fail(kCAM_EXP_INVALID_SHUTTER_SPEED);
  }
  // Same bounds as the AE shutter except longer exposures: numerator/denominator may truncate to
  // at most 8, so 17/2 (8.5 s) still passes.
  if (fraction->denominator / fraction->numerator > 20000 || fraction->numerator / fraction->denominator > 8) {
    return Fail(kCAM_EXP_INVALID_SHUTTER_SPEED);
  }
  if (!CheckCommand(SET_EXP_MANUALSHUTTERSPEED) || !CheckExposureCommand(SET_EXP_MANUALSHUTTERSPEED)) return FALSE;
  uint32_t shutter = 0;
  // The shutter feature must report its presence bit before the absolute value register is used.
  if (!ReadCommand(fwreg::kShutter, &shutter) || (shutter & fwreg::kPresence) == 0) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  // Absolute control is switched on only when it is off, so a register already in absolute mode
  // isn't rewritten.
  if ((shutter & fwreg::kAbsoluteControl) == 0 && !WriteCommand(fwreg::kShutter, shutter | fwreg::kAbsoluteControl)) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  const float seconds = static_cast<float>(fraction->numerator) / static_cast<float>(fraction->denominator);
  if (!WriteCommand(fwreg::kShutterAbsolute, FloatBits(seconds))) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // Cached so RestoreCameraSettings can rewrite the same value after a bus reset.
  m_manualShutter = *fraction;
  return TRUE;
}

BOOL CBrambelCameraObj::GetEXPManualShutterSpeed(FwFraction* fraction) {
  if (!CheckCommand(GET_EXP_MANUALSHUTTERSPEED) || !CheckExposureCommand(GET_EXP_MANUALSHUTTERSPEED)) return FALSE;
  if (fraction == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t bits = 0;
  if (!ReadCommand(fwreg::kShutterAbsolute, &bits)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  const float seconds = BitsFloat(bits);
  if (seconds == 0.0f) {
    *fraction = {0, 1};
    return TRUE;
  }
  // The converted fraction overwrites m_manualShutter, which is also what RestoreCameraSettings
  // writes back.
  LookupShutterSpeed(seconds, &m_manualShutter);
  *fraction = m_manualShutter;
  return TRUE;
}

BOOL CBrambelCameraObj::SetEXPMode(int32_t mode) {
  if (!CheckCommand(SET_EXP_MODE) || !CheckExposureCommand(SET_EXP_MODE)) return FALSE;
  if (mode != 0 && mode != 1) return Fail(kCAM_EXP_INVALID_MODE);
  uint32_t shutter = 0;
  if (!ReadCommand(fwreg::kShutter, &shutter)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // Mode 1 sets both on/off and automatic; mode 0 clears only automatic and leaves on/off as it
  // was. The register is written only if the bits change.
  const uint32_t wanted = mode == 1 ? shutter | fwreg::kOnOff | fwreg::kAutomatic : shutter & ~fwreg::kAutomatic;
  if (wanted != shutter && !WriteCommand(fwreg::kShutter, wanted)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_exposureMode = mode;
  // Switching to auto starts in the locked state; switching to manual gives the manual state,
  // which GetEXPAeLock also reports as locked.
  m_exposureState = mode != 0 ? kFwExposureAeLocked : kFwExposureManual;
  return TRUE;
}

BOOL CBrambelCameraObj::GetEXPMode(int32_t* mode) {
  if (!CheckCommand(GET_EXP_MODE) || !CheckExposureCommand(GET_EXP_MODE)) return FALSE;
  if (mode == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *mode = m_exposureMode;
  return TRUE;
}

BOOL CBrambelCameraObj::SetEXPAdjustment(int32_t value) {
  if (value < -6 || value > 6) return Fail(kCAM_AE_INVALID_ADJUSTMENT_PARAM);
  if (!CheckCommand(SET_AE_ADJUSTMENT) || !CheckExposureCommand(SET_AE_ADJUSTMENT)) return FALSE;
  // The adjustment goes in as a 4-bit two's-complement value: -6 becomes 0xA (10), +6 stays 6.
  if (!SetFeatureValue(fwreg::kAutoExposureInquiry, fwreg::kAutoExposure, static_cast<uint32_t>(value) & 0xF)) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  m_aeAdjustment = value;
  return TRUE;
}

BOOL CBrambelCameraObj::GetEXPAdjustment(int32_t* value) {
  if (!CheckCommand(GET_AE_ADJUSTMENT) || !CheckExposureCommand(GET_AE_ADJUSTMENT)) return FALSE;
  if (value == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t reg = 0;
  if (!ReadCommand(fwreg::kAutoExposure, &reg) || (reg & fwreg::kPresence) == 0) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  const int32_t raw = static_cast<int32_t>(reg & 0xFFF);
  // Reverses the 4-bit encoding: 0..6 are positive, 10..15 are -6..-1 (10-16 = -6). Raw 7..9 are
  // never written by SetEXPAdjustment and are refused.
  if (raw <= 6) {
    *value = raw;
  } else if (raw >= 10 && raw <= 15) {
    *value = raw - 16;
  } else {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  return TRUE;
}

BOOL CBrambelCameraObj::SetEXPAeLock(int32_t lock) {
  if (!CheckCommand(SET_AE_LOCK) || !CheckExposureCommand(SET_AE_LOCK)) return FALSE;
  if (lock != 0 && lock != 1) return Fail(kCAM_AE_INVALID_LOCK_STATE);
  uint32_t reg = 0;
  if (!ReadCommand(fwreg::kAutoExposure, &reg)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // The on/off bit set means locked; cleared means AE keeps running. RestoreCameraSettings uses
  // the same meaning.
  const uint32_t wanted = lock != 0 ? reg | fwreg::kOnOff : reg & ~fwreg::kOnOff;
  if (wanted != reg && !WriteCommand(fwreg::kAutoExposure, wanted)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_exposureState = lock != 0 ? kFwExposureAeLocked : kFwExposureAeRunning;
  return TRUE;
}

BOOL CBrambelCameraObj::GetEXPAeLock(int32_t* lock) {
  if (!CheckCommand(GET_AE_LOCK) || !CheckExposureCommand(GET_AE_LOCK)) return FALSE;
  if (lock == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *lock = m_exposureState != kFwExposureAeRunning ? 1 : 0;
  return TRUE;
}

BOOL CBrambelCameraObj::SetAeMode(int32_t mode) {
  if (!CheckCommand(SET_AE_MODE) || !CheckExposureCommand(SET_AE_MODE)) return FALSE;
  if (mode != 0 && mode != 1) return Fail(kCAM_AE_INVALID_MODE);
  // The register uses the opposite sense: API mode 0 writes 1 and mode 1 writes 0; GetAeMode
  // reverses it.
  if (!SetAdvancedFeatureValue(fwreg::kAeModeInquiry, fwreg::kAeMode, mode == 0 ? 1 : 0)) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  m_aeMode = mode;
  return TRUE;
}

BOOL CBrambelCameraObj::GetAeMode(int32_t* mode) {
  if (!CheckCommand(GET_AE_MODE) || !CheckExposureCommand(GET_AE_MODE)) return FALSE;
  if (mode == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t reg = 0;
  if (!ReadAdvanced(fwreg::kAeMode, &reg)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  switch (reg & 0xFFF) {
    case 0:
      *mode = 1;
      return TRUE;
    case 1:
      *mode = 0;
      return TRUE;
    default:
      return FALSE;
  }
}

// Gain register values by position, matching kIsoValues: ISO 100→0, 200→38, 400→75.
const std::array<uint32_t, 3>& CBrambelCameraObj::IsoGains() const {
  static constexpr std::array<uint32_t, 3> kGains{0, 38, 75};
  return kGains;
}

BOOL CBrambelCameraObj::SetEXPIso(int32_t iso) {
  if (!CheckCommand(SET_EXP_ISO) || !CheckExposureCommand(SET_EXP_ISO)) return FALSE;
  const int index = IsoIndex(iso);
  if (index < 0) return Fail(kCAM_EXP_INVALID_ISO);
  // The ISO is set through the gain feature, e.g. ISO 400 is index 2 and writes gain 75.
  if (!SetFeatureValue(fwreg::kGainInquiry, fwreg::kGain, IsoGains()[static_cast<size_t>(index)])) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  m_iso = iso;
  return TRUE;
}

BOOL CBrambelCameraObj::GetEXPIso(int32_t* iso) {
  if (!CheckCommand(GET_EXP_ISO) || !CheckExposureCommand(GET_EXP_ISO)) return FALSE;
  if (iso == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t reg = 0;
  if (!ReadCommand(fwreg::kGain, &reg) || (reg & fwreg::kPresence) == 0) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // Only the three table gains map back to an ISO; any other gain value fails.
  for (size_t i = 0; i < kIsoValues.size(); ++i) {
    if ((reg & 0xFFF) == IsoGains()[i]) {
      *iso = kIsoValues[i];
      return TRUE;
    }
  }
  return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
}

BOOL CBrambelCameraObj::GetEXPAeRegion(FwRect* region) {
  if (!CheckCommand(GET_AE_REGION) || !CheckExposureCommand(GET_AE_REGION)) return FALSE;
  if (region == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *region = m_aeRegion;
  return TRUE;
}

// --- Focus indicator ----------------------------------------------------------------------------

BOOL CBrambelCameraObj::GetFCSIndicatorValue(uint32_t* value, uint32_t* peak, uint32_t* raw, uint32_t* rawPeak) {
  if (!CheckCommand(GET_FCS_INDICATORVALUE)) return FALSE;
  // raw and rawPeak are optional outputs and may be null; value and peak are required.
  if (value == nullptr || peak == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *value = m_fcsIndicator;
  *peak = m_fcsPeak;
  if (raw != nullptr) *raw = m_fcsRaw;
  if (rawPeak != nullptr) *rawPeak = m_fcsRawPeak;
  return TRUE;
}

BOOL CBrambelCameraObj::GetFCSRegion(FwRect* region) {
  if (!CheckCommand(GET_FCS_REGION)) return FALSE;
  if (region == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *region = m_focusRegion;
  return TRUE;
}

BOOL CBrambelCameraObj::ResetFCS() {
  if (!CheckCommand(RESET_FCS)) return FALSE;
  // Clears the readings but keeps m_fcsReference, so later indicators stay relative to the earlier
  // reference.
  m_fcsRaw = m_fcsRawPeak = m_fcsIndicator = m_fcsPeak = 0;
  return TRUE;
}

BOOL CBrambelCameraObj::StartFCS() {
  if (!CheckCommand(START_FCS)) return FALSE;
  int32_t threshold = zq::platform::ReadIniInt(FwDriverIniPath(), kSectionFocus, kKeyThreshold, 99);
  // A missing or out-of-range INI value falls back to 99; e.g. 20 or 100 become 99 while 50 is
  // kept. With 99 no indicator in the 21..99 band exceeds it, so every such reading goes through
  // the hold logic.
  if (threshold <= 20 || threshold >= 100) threshold = 99;
  m_fcsThreshold = threshold;
  m_fcsRunning = 1;
  m_fcsRaw = m_fcsRawPeak = m_fcsIndicator = m_fcsPeak = 0;
  return TRUE;
}

BOOL CBrambelCameraObj::StopFCS() {
  if (!CheckCommand(STOP_FCS)) return FALSE;
  m_fcsRunning = 0;
  return TRUE;
}

void CBrambelCameraObj::UpdateFocusIndicator() {
  // Does nothing unless StartFCS armed the loop and StopFCS hasn't disarmed it.
  if (m_fcsRunning == 0) return;
  uint32_t value = 0;
  if (!ReadAdvanced(fwreg::kFocusValue, &value)) return;
  // Only the low 24 bits of the focus register are the measurement.
  m_fcsRaw = value & 0xFFFFFF;
  m_fcsRawPeak = std::max(m_fcsRawPeak, m_fcsRaw);
  if (m_fcsReference == 0) m_fcsReference = m_fcsRaw;
  // The indicator is the reading scaled so the reference reads 80: reference 50000 and raw 60000
  // give 96. The first reading becomes the reference, so it shows 80.
  m_fcsIndicator = m_fcsReference == 0 ? 0 : static_cast<uint32_t>(m_fcsRaw * 80.0 / m_fcsReference);
  const uint32_t indicator = m_fcsIndicator;
  bool resetReference = true;
  // Readings of 20 or less, or 100 or more, skip this block and always reset the reference below.
  if (indicator > 20 && indicator < 100) {
    const uint32_t now = zq::platform::GetTickCount();
    // Saturating subtraction keeps the lower bound at 0 when the held value is under 5, instead of
    // wrapping the unsigned value.
    const uint32_t lower = m_fcsHeld >= 5 ? m_fcsHeld - 5 : 0;
    // Above the threshold the hold is dropped and the reading is kept as it is.
    if (static_cast<int32_t>(indicator) > m_fcsThreshold) {
      m_fcsHold = 0;
      resetReference = false;
    } else if (m_fcsHold == 0) {
      m_fcsHeld = indicator;
      m_fcsHoldTick = now;
      m_fcsHold = 1;
      resetReference = false;
    } else if (indicator < lower || indicator > m_fcsHeld + 5) {
      m_fcsHeld = indicator;
      m_fcsHoldTick = now;
      resetReference = false;
    } else if (now - m_fcsHoldTick < kHoldMs) {
      resetReference = false;
    }
  }
  // The current reading becomes the new reference, so the display returns to 80 and the peak
  // restarts from 80.
  if (resetReference) {
    m_fcsReference = m_fcsRaw;
    m_fcsIndicator = 80;
    m_fcsPeak = 80;
    m_fcsHold = 0;
  }
  m_fcsPeak = std::max(m_fcsPeak, m_fcsIndicator);
}

BOOL CBrambelCameraObj::ReadFocusRegion(FwRect* region) {
  if (region == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t area[4] = {};
  // The vendor focus area is four words: x, width, y, height.
  if (!ReadVendor(fwreg::kFocusArea, area, 4)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  const int32_t x = static_cast<int32_t>(area[0]), width = static_cast<int32_t>(area[1]);
  const int32_t y = static_cast<int32_t>(area[2]), height = static_cast<int32_t>(area[3]);
  *region = {x, y, x + width - 1, y + height - 1};
  return TRUE;
}

// --- White balance --------------------------------------------------------------------------------

BOOL CBrambelCameraObj::ReadWhiteBalance(uint32_t* value) {
  // Fails both when the read fails and when the white balance feature lacks its presence bit.
  return ReadCommand(fwreg::kWhiteBalance, value) && (*value & fwreg::kPresence) != 0;
}

BOOL CBrambelCameraObj::WriteWhiteBalanceGains(double red, double blue) {
  uint32_t reg = 0;
  if (!ReadWhiteBalance(&reg)) return FALSE;
  // Gains are truncated to whole numbers and masked to 12 bits, e.g. 300.7 becomes 300.
  const uint32_t r = static_cast<uint32_t>(red) & 0xFFF;
  const uint32_t b = static_cast<uint32_t>(blue) & 0xFFF;
  // The top 8 control bits are kept; blue goes in bits 23..12 and red in bits 11..0.
  return WriteCommand(fwreg::kWhiteBalance, (reg & 0xFF000000u) | (b << 12) | r);
}

BOOL CBrambelCameraObj::SetWBMode(int32_t mode) {
  if (!CheckCommand(SET_WB_MODE)) return FALSE;
  // Mode 0 is automatic, 1 one-push, 2 manual; only mode 0 sets the automatic bit.
  if (mode < 0 || mode > 2) return Fail(kCAM_WB_INVALID_MODE);
  uint32_t reg = 0;
  if (!ReadCommand(fwreg::kWhiteBalance, &reg)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  const uint32_t wanted = mode == 0 ? reg | fwreg::kAutomatic : reg & ~fwreg::kAutomatic;
  if (wanted != reg && !WriteCommand(fwreg::kWhiteBalance, wanted)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_wbMode = mode;
  // Switching to one-push writes back the gains of the last one-push run. m_wbMode is already 1,
  // so SetWBRGBGain's mode check passes and it stores into m_onePushGains.
  if (mode == 1) return SetWBRGBGain(m_onePushGains.red, m_onePushGains.green, m_onePushGains.blue);
  return TRUE;
}

BOOL CBrambelCameraObj::GetWBMode(int32_t* mode) {
  if (!CheckCommand(GET_WB_MODE)) return FALSE;
  if (mode == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *mode = m_wbMode;
  return TRUE;
}

BOOL CBrambelCameraObj::SetWBColorTemperature(int32_t index) {
  if (!CheckCommand(SET_WB_COLOR_TEMPERATURE)) return FALSE;
  // Presets are refused while white balance is automatic.
  if (m_wbMode == 0) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  if (index < 0 || index > 5) return Fail(kCAM_AE_INVALID_WB_COLOR_TEMPERATURE);
  const FwPreset& preset = m_presets[index];
  if (!WriteWhiteBalanceGains(preset.red, preset.blue)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_colourTemperature = index;
  // The preset is cached as the manual gains, which RestoreCameraSettings writes when the mode
  // isn't one-push; m_wbMode itself is not changed.
  m_manualGains = {static_cast<double>(preset.red), 0.0, static_cast<double>(preset.blue)};
  return TRUE;
}

BOOL CBrambelCameraObj::GetWBColorTemperature(int32_t* index) {
  if (!CheckCommand(GET_WB_COLOR_TEMPERATURE)) return FALSE;
  if (index == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t reg = 0;
  if (!ReadCommand(fwreg::kWhiteBalance, &reg)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  *index = 6;
  for (int i = 0; i < kPresetCount; ++i) {
    if ((reg & 0xFFF) == m_presets[i].red && ((reg >> 12) & 0xFFF) == m_presets[i].blue) {
      *index = i;
      break;
    }
  }
  return TRUE;
}

BOOL CBrambelCameraObj::SetWBRGBGain(double red, double green, double blue) {
  // Green must be 0 because the register holds only red and blue; red and blue are limited to
  // 0..383.
  if (red < 0 || red > 383 || blue < 0 || blue > 383 || green != 0.0) return Fail(kCAM_WB_INVALID_GAIN);
  if (!CheckCommand(SET_WB_RGB_GAIN)) return FALSE;
  if (m_wbMode == 0) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  if (!WriteWhiteBalanceGains(red, blue)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  (m_wbMode == 2 ? m_manualGains : m_onePushGains) = {red, green, blue};
  return TRUE;
}

BOOL CBrambelCameraObj::GetWBRGBGain(double* red, double* green, double* blue) {
  if (!CheckCommand(GET_WB_RGB_GAIN)) return FALSE;
  if (red == nullptr || green == nullptr || blue == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t reg = 0;
  // In automatic mode the gains the head is currently using come from the advanced auto-WB
  // register; both registers share the red/blue bit layout.
  const BOOL read = m_wbMode != 0 ? ReadCommand(fwreg::kWhiteBalance, &reg) : ReadAdvanced(fwreg::kAutoWbGains, &reg);
  if (!read) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  *red = static_cast<double>(reg & 0xFFF);
  *green = 0.0;
  *blue = static_cast<double>((reg >> 12) & 0xFFF);
  return TRUE;
}

BOOL CBrambelCameraObj::RunOnePush(FwGains* gains) {
  uint32_t reg = 0;
  if (!ReadWhiteBalance(&reg)) return FALSE;
  // Automatic is cleared and the one-push bit set; the head clears that bit when it has finished.
  if (!WriteCommand(fwreg::kWhiteBalance, (reg & ~fwreg::kAutomatic) | fwreg::kOnePush)) return FALSE;
  const uint64_t start = zq::platform::NowMs();
  // Manual exposure gets the longer limit.
  const uint64_t limit = m_exposureState != kFwExposureManual ? kOnePushGiveUpAeMs : kOnePushGiveUpManualMs;
  for (;;) {
    if (!ReadCommand(fwreg::kWhiteBalance, &reg)) return FALSE;
    // Every pass, the last one included, sleeps 10 ms after reading.
    zq::platform::Sleep(kOnePushPollMs);
    if ((reg & fwreg::kOnePush) == 0) break;
    // On timeout the method returns FALSE and no gains are reported.
    if (zq::platform::NowMs() - start > limit) return FALSE;
  }
  // The gains the head found: red in bits 11..0, blue in bits 23..12.
  *gains = {static_cast<double>(reg & 0xFFF), 0.0, static_cast<double>((reg >> 12) & 0xFFF)};
  return TRUE;
}

BOOL CBrambelCameraObj::SetWBGainOtwb() {
  if (!CheckCommand(SET_WB_GAIN_OTWB)) return FALSE;
  FwGains gains{};
  if (!RunOnePush(&gains)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // One-push mode and its gains are recorded only after the head has finished.
  m_wbMode = 1;
  m_onePushGains = gains;
  return TRUE;
}

// --- Image processing -----------------------------------------------------------------------------

BOOL CBrambelCameraObj::SetIPColor(int32_t colour) {
  if (!CheckCommand(SET_IP_COLOR)) return FALSE;
  if (colour != 1 && colour != 6 && colour != 7) return Fail(kCAM_IP_INVALID_COLOR_MODE);
  // Colour 1 writes saturation 0 and leaves hue alone; 6 writes saturation 1, hue 0; 7 writes
  // saturation 1, hue 1.
  if (!SetFeatureValue(fwreg::kSaturationInquiry, fwreg::kSaturation, colour != 1 ? 1 : 0)) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  if (colour != 1 && !SetFeatureValue(fwreg::kHueInquiry, fwreg::kHue, colour != 6 ? 1 : 0)) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  m_ipColour = colour;
  return TRUE;
}

BOOL CBrambelCameraObj::GetIPColor(int32_t* colour) {
  if (!CheckCommand(GET_IP_COLOR)) return FALSE;
  if (colour == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t saturation = 0;
  if (!ReadCommand(fwreg::kSaturation, &saturation)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // Saturation 0 means colour 1 whatever hue holds; otherwise saturation must be exactly 1 and hue
  // chooses between 6 and 7.
  if ((saturation & 0xFFF) == 0) {
    *colour = 1;
    return TRUE;
  }
  uint32_t hue = 0;
  if ((saturation & 0xFFF) != 1 || !ReadCommand(fwreg::kHue, &hue)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  switch (hue & 0xFFF) {
    case 0:
      *colour = 6;
      return TRUE;
    case 1:
      *colour = 7;
      return TRUE;
    default:
      return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
}

BOOL CBrambelCameraObj::SetIPImageTransferMode(int32_t mode) {
  if (mode != 0 && mode != 1) return Fail(kCAM_IP_INVALID_TRANSFER_MODE);
  if (!CheckCommand(SET_IP_IMAGETRANSFER)) return FALSE;
  // Only cached here; nothing is written to the head.
  m_transferMode = mode;
  return TRUE;
}

BOOL CBrambelCameraObj::GetIPImageTransferMode(int32_t* mode) {
  if (!CheckCommand(GET_IP_IMAGETRANSFER)) return FALSE;
  if (mode == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *mode = m_transferMode;
  return TRUE;
}

BOOL CBrambelCameraObj::SetIPOrientation(int32_t orientation) {
  if (!CheckCommand(SET_IP_ORIENTATION)) return FALSE;
  if (orientation < 0 || orientation > 3) return Fail(kCAM_IP_INVALID_ORIENTATION);
  // Only cached here and reported back through GetSIAImageInformation.
  m_orientation = orientation;
  return TRUE;
}

BOOL CBrambelCameraObj::GetIPOrientation(int32_t* orientation) {
  if (!CheckCommand(GET_IP_ORIENTATION)) return FALSE;
  if (orientation == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *orientation = m_orientation;
  return TRUE;
}

BOOL CBrambelCameraObj::SetIPSharpness(int32_t level) {
  if (!CheckCommand(SET_IP_SHARPNESS)) return FALSE;
  if (level != 0 && level != 1 && level != 3) return Fail(kCAM_IP_INVALID_SHARPNESS);
  if (!SetFeatureValue(fwreg::kSharpnessInquiry, fwreg::kSharpness, SharpnessValue(level))) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  m_sharpness = level;
  return TRUE;
}

BOOL CBrambelCameraObj::GetIPSharpness(int32_t* level) {
  if (!CheckCommand(GET_IP_SHARPNESS)) return FALSE;
  if (level == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t reg = 0;
  if (!ReadCommand(fwreg::kSharpness, &reg)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // Reverses SharpnessValue: register 0→3, 1→0, 2→1.
  switch (reg & 0xFFF) {
    case 0:
      *level = 3;
      return TRUE;
    case 1:
      *level = 0;
      return TRUE;
    case 2:
      *level = 1;
      return TRUE;
    default:
      return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
}

// --- Information ----------------------------------------------------------------------------------

BOOL CBrambelCameraObj::GetSerialNumber(int32_t selector, char* text) {
  if (!CheckCommand(GET_SERIALNUMBER)) return FALSE;
  if (text == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  if (selector != 0) return Fail(kCAM_EST_INVALID_DEVICE_ID);
  // The text buffer is taken to hold 32 bytes. The number is zero-padded to m_serialDigits digits,
  // e.g. 6 digits and 1234 give "001234".
  std::snprintf(text, 32, "%0*d", m_serialDigits, static_cast<int>(m_serialNumber));
  return TRUE;
}

BOOL CBrambelCameraObj::GetVersion(int32_t device, char* text) {
  if (!CheckCommand(GET_VERSION)) return FALSE;
  if (text == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  // Formats bits 23..0 as three hex bytes, e.g. 0x00010203 gives "01.02.03"; a failed read prints
  // "00.00.00".
  const auto printWord = [&](uint32_t offset) {
    uint32_t word = 0;
    if (!ReadVendor(offset, &word)) word = 0;
    std::snprintf(text, 32, "%02X.%02X.%02X", (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
  };
  switch (device) {
    case 0:
      printWord(fwreg::kVersionWord24);
      return TRUE;
    case 2:
      printWord(fwreg::kVersionWord20);
      return TRUE;
    case 7: {
      zq::platform::VersionResource resource;
      const std::string path = zq::platform::ModulePathOf(&kVersionAnchor);
      int a = 0, b = 0, c = 0, d = 0;
      const auto value = !path.empty() && zq::platform::ReadVersionResource(path, resource)
                             ? resource.Query("\\StringFileInfo\\040904B0\\FileVersion")
                             : std::nullopt;
      if (!value || std::sscanf(value->c_str(), "%d, %d, %d, %d", &a, &b, &c, &d) != 4) {
        return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
      }
      std::snprintf(text, 32, "%d.%d.%d.%d", a, b, c, d);
      return TRUE;
    }
    default:
      std::snprintf(text, 32, "0.0.0.0");
      return TRUE;
  }
}

BOOL CBrambelCameraObj::GetImagerPixelSize(int32_t width, int32_t height, double* x, double* y) {
  if (!CheckCommand(GET_IMAGE_PIXELSIZE)) return FALSE;
  // Zero width or height is rejected before the divisions.
  if (width == 0 || height == 0 || x == nullptr || y == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *x = m_imagerWidthUm / width;
  *y = m_imagerHeightUm / height;
  return TRUE;
}

BOOL CBrambelCameraObj::ReadBackShutter() {
  BOOL ok = TRUE;
  uint32_t bits = 0;
  // Refreshes both cached shutter fractions; a zero reading leaves the earlier cached value in
  // place.
  if (ReadCommand(fwreg::kShutterAbsolute, &bits)) {
    if (BitsFloat(bits) > 0.0f) LookupShutterSpeed(BitsFloat(bits), &m_readBackManualShutter);
  } else {
    ok = FALSE;
  }
  if (ReadAdvanced(fwreg::kAeShutter, &bits)) {
    if (BitsFloat(bits) > 0.0f) LookupShutterSpeed(BitsFloat(bits), &m_readBackAeShutter);
  } else {
    ok = FALSE;
  }
  // FALSE if either read failed, though both are always tried.
  return ok;
}

BOOL CBrambelCameraObj::GetSIAImageInformation(FwStillInformation* info) {
  if (!CheckCommand(GET_SIAIMAGEINFO)) return FALSE;
  if (info == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  // Auto exposure (mode 1) reports the AE shutter read-back, anything else the manual one; both
  // are filled by ReadBackShutter.
  const FwFraction& shutter = m_exposureMode == 1 ? m_readBackAeShutter : m_readBackManualShutter;
  *info = {static_cast<uint32_t>(m_siaWidth),
           static_cast<uint32_t>(m_siaHeight),
           static_cast<uint32_t>(m_siaBinning),
           static_cast<uint32_t>(m_ipColour),
           static_cast<uint32_t>(m_orientation),
           8,
           shutter.numerator,
           shutter.denominator,
           0};
  return TRUE;
}

// --- Registers ------------------------------------------------------------------------------------

BOOL CBrambelCameraObj::SetCameraRegister(int32_t space, uint32_t offset, uint32_t value) {
  // Offsets are cut to 16 bits, e.g. 0x12345 becomes 0x2345.
  offset &= 0xFFFF;
  BOOL done = FALSE;
  switch (space) {
    case kFwSpaceRaw:
      done = WriteRegister(offset, &value, 1);
      break;
    case kFwSpaceCommand:
      done = WriteCommand(offset, value);
      break;
    case kFwSpaceAdvanced:
      done = WriteAdvanced(offset, value);
      break;
    case kFwSpaceVendor:
      done = WriteVendor(offset, value);
      break;
    default:
      // Format 7 spaces are numbered from kFwSpaceFormat7Mode0 up to m_format7Spaces entries; a
      // zero base counts as no register block, so the write fails. Unknown spaces also fail.
      if (space >= kFwSpaceFormat7Mode0 && space < kFwSpaceFormat7Mode0 + m_format7Spaces) {
        const uint32_t base = m_format7Bases[space - kFwSpaceFormat7Mode0];
        done = base != 0 && WriteRegister(base + offset, &value, 1);
      }
      break;
  }
  return done ? TRUE : Fail(kCAM_API_CALLED_IN_INVALID_STATE);
}

BOOL CBrambelCameraObj::GetCameraRegister(int32_t space, uint32_t offset, uint32_t* value) {
  if (value == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  offset &= 0xFFFF;
  BOOL done = FALSE;
  switch (space) {
    case kFwSpaceRaw:
      done = ReadRegister(offset, value, 1, 1);
      break;
    case kFwSpaceCommand:
      done = ReadCommand(offset, value);
      break;
    case kFwSpaceAdvanced:
      done = ReadAdvanced(offset, value);
      break;
    case kFwSpaceVendor:
      done = ReadVendor(offset, value);
      break;
    default:
      // Same space mapping as SetCameraRegister: a zero base or an unknown space fails.
      if (space >= kFwSpaceFormat7Mode0 && space < kFwSpaceFormat7Mode0 + m_format7Spaces) {
        const uint32_t base = m_format7Bases[space - kFwSpaceFormat7Mode0];
        done = base != 0 && ReadRegister(base + offset, value, 1, 1);
      }
      break;
  }
  return done ? TRUE : Fail(kCAM_API_CALLED_IN_INVALID_STATE);
}

// --- Areas and regions of interest (the ZQ36 head's object) ---------------------------------------

BOOL CBrambelCameraObj::CheckAeRegion(const FwRect*, uint8_t, uint8_t) { return FALSE; }
// These region, ROI, one-push and YUV-gain entry points return FALSE for this object without going
// through Fail.
BOOL CBrambelCameraObj::CheckFCSRegion(const FwRect*, uint8_t, uint8_t) { return FALSE; }
BOOL CBrambelCameraObj::CheckWBRegion(const FwRect*, uint8_t, uint8_t, uint8_t) { return FALSE; }
BOOL CBrambelCameraObj::GetWBRegion(FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::SetLVROI(const FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::GetLVROI(FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::SetRECROI(const FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::GetRECROI(FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::SetSIAROI(const FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::GetSIAROI(FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::GetROIInfo(int32_t*, int32_t*, int32_t*, int32_t*) { return FALSE; }
BOOL CBrambelCameraObj::ExecOnePushWB() { return FALSE; }
BOOL CBrambelCameraObj::SetAeRegion(const FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::SetFCSRegion(const FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::SetWBRegion(const FwRect*) { return FALSE; }
BOOL CBrambelCameraObj::SetWBYUVGain(double, double, double) { return FALSE; }
BOOL CBrambelCameraObj::GetWBYUVGain(double*, double*, double*) { return FALSE; }

// --- Settings restore after a bus reset -----------------------------------------------------------

BOOL CBrambelCameraObj::RestoreCameraSettings() {
  uint32_t reg = 0;
  // The head is put back in format 7 mode 0 and the geometry reread before any feature register is
  // written.
  if (!ReadConfigRom() || !WriteCurrentFormat(7) || !WriteCurrentMode(0) || !GetVideoGeometry()) return FALSE;
  if (!ReadCommand(fwreg::kShutter, &reg)) return FALSE;
  // Same auto/manual bits as SetEXPMode, but the register is always written and absolute control
  // always set, so the manual shutter value below applies.
  const uint32_t shutter = m_exposureMode == 1 ? reg | fwreg::kOnOff | fwreg::kAutomatic : reg & ~fwreg::kAutomatic;
  if (!WriteCommand(fwreg::kShutter, shutter | fwreg::kAbsoluteControl)) return FALSE;
  const float manual = static_cast<float>(m_manualShutter.numerator) / static_cast<float>(m_manualShutter.denominator);
  if (!WriteCommand(fwreg::kShutterAbsolute, FloatBits(manual))) return FALSE;
  if (!ReadCommand(fwreg::kAutoExposure, &reg)) return FALSE;
  const bool running = m_exposureMode == 1 && m_exposureState == kFwExposureAeRunning;
  // AE runs (on/off cleared) only in auto mode with the running state; locked and manual both set
  // on/off.
  if (!WriteCommand(fwreg::kAutoExposure, running ? reg & ~fwreg::kOnOff : reg | fwreg::kOnOff)) return FALSE;
  if (!SetFeatureValue(fwreg::kAutoExposureInquiry, fwreg::kAutoExposure,
                       static_cast<uint32_t>(m_aeAdjustment) & 0xF)) {
    return FALSE;
  }
  if (!SetFeatureValue(fwreg::kSaturationInquiry, fwreg::kSaturation, m_ipColour != 1 ? 1 : 0)) return FALSE;
  // Same saturation and hue values as SetIPColor.
  if (m_ipColour != 1 && !SetFeatureValue(fwreg::kHueInquiry, fwreg::kHue, m_ipColour != 6 ? 1 : 0)) return FALSE;
  if (!SetFeatureValue(fwreg::kSharpnessInquiry, fwreg::kSharpness, SharpnessValue(m_sharpness))) return FALSE;
  if (!ReadCommand(fwreg::kWhiteBalance, &reg)) return FALSE;
  if (!WriteCommand(fwreg::kWhiteBalance, m_wbMode == 0 ? reg | fwreg::kAutomatic : reg & ~fwreg::kAutomatic)) {
    return FALSE;
  }
  // Automatic and manual modes both write the manual gains; only mode 1 uses the one-push gains.
  const FwGains& gains = m_wbMode == 1 ? m_onePushGains : m_manualGains;
  if (!WriteWhiteBalanceGains(gains.red, gains.blue)) return FALSE;
  const int iso = IsoIndex(m_iso);
  // An ISO missing from the table falls back to index 0, gain 0.
  return SetFeatureValue(fwreg::kGainInquiry, fwreg::kGain, IsoGains()[static_cast<size_t>(iso < 0 ? 0 : iso)]);
}
