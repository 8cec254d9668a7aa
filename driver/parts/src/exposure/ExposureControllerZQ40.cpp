// The exposure controller of ZQ40: the 600 s shutter table, the AE category, gained exposure, CCD
// sensitivity (which limits the exposure to 60 s) and the real exposure limit.
#include <mutex>

#include "ae/AutoExposureState.h"
#include "exposure/ExposureLimits.h"
#include "exposure/IsoCodes.h"
#include "exposure/WaitCount.h"
#include "parts/ExposureControllerModels.h"
#include "parts/ExposureTimeSearch.h"

using zq::parts::ExpFamily;
using zq::parts::ExpModeOf;

namespace {

// Function ids given to CheckCall and CheckCallNonNull, so the call-mode check and its error are
// tied to the API function being served.
enum : int32_t {
  kFnSetManualShutter = 15,
  kFnSetGainedExposure = 26,
  kFnGetGainedExposure = 27,
  kFnSetCcdSensitivity = 28,
  kFnGetCcdSensitivity = 29,
  kFnSetRealExposureLimit = 30,
  kFnGetRealExposureLimit = 31,
};

// With a CCD sensitivity mode other than 0 the head exposes for at most this long.
constexpr uint32_t kSensitiveLongestSeconds = 60;

// The CCD sensitivity words of head parameter 60, by mode.
constexpr uint16_t kSensitivityWords[3] = {0x0000, 0x0101, 0x0202};

// ISO -> code of head parameter 19.
constexpr zq::parts::IsoCode kIsoCodes[] = {{100, 0}, {200, 1}, {400, 2}, {800, 3}, {1600, 4}, {3200, 5}, {6400, 6}};

// The AE category of head parameter 20: 2 manual, 1 the SFL modes, 0 the others.
uint16_t AeCategoryOf(int32_t mode) {
  if (mode == zq::parts::kExpModeManual) return 2;
  return ExpModeOf(mode).family == ExpFamily::kSfl ? 1 : 0;
}

}  // namespace

CExposureControllerZQ40::CExposureControllerZQ40(const tagCAM_PARTS_CONTEXT* context) : CExposureControllerZQ(context) {
  SetShutterTable(&m_timeTable);
}

CExposureControllerZQ40::~CExposureControllerZQ40() = default;

int CExposureControllerZQ40::SetMode(int mode, tagCAM_EXP_MODE expMode) { return ExecSetMode(mode, expMode); }

// Copies the manual time into the AE shutter. A manual 120/1 is first set to 60/1 through
// SetManualShutterSpeed, and then the AE shutter becomes 60/1. If that set fails, 0 is returned
// and the AE shutter is untouched. A time SecondsOf cannot convert is copied as it stands.
int CExposureControllerZQ40::TakeManualTimeForAutomatic() {
  const tagCAM_RATIONAL manual = m_manualShutter.Load();
  double seconds = 0.0;
  if (SecondsOf(manual, &seconds) && seconds > kSensitiveLongestSeconds) {
    // The automatic exposure runs up to 60 s: a longer manual time is cut to that first.
    tagCAM_RATIONAL longest{kSensitiveLongestSeconds, 1};
    if (SetManualShutterSpeed(1, &longest) == 0) return 0;
    m_aeShutter.Store(tagCAM_RATIONAL{kSensitiveLongestSeconds, 1});
    return 1;
  }
  m_aeShutter.Store(manual);
  return 1;
}

int CExposureControllerZQ40::BeforeModeCommit(int32_t newMode) {
  // With no board there is no head word to write, and the mode change goes ahead.
  if (m_board == nullptr) return 1;
  uint16_t word = AeCategoryOf(newMode);
  return WriteParameter(E_PRMID_AE_CATEGORY, &word, sizeof(word));
}

int CExposureControllerZQ40::SetManualShutterSpeed(int mode, tagCAM_RATIONAL* time) {
  if (!CheckCallNonNull(kFnSetManualShutter, mode, time != nullptr)) return 0;
  double seconds = 0.0;
  int32_t reference = 0;
  int32_t index = 0;
  // Whenever a CCD sensitivity mode other than 0 is set, the upper bound is 60 s; otherwise it is
  // the table's longest speed.
  const double longest = m_ccdSensitivityMode.load() != 0 ? kSensitiveLongestSeconds : GetSpeed(m_table->GetMaxIndex());
  // Rejects a time that cannot be converted, lies outside [shortest, longest], has no reference
  // value, or matches no table entry.
  if (!SecondsOf(*time, &seconds) || seconds < GetSpeed(m_table->GetMinIndex()) || seconds > longest ||
      !CExposureTime::ReferenceOf(time->numerator, time->denominator, &reference) ||
      !ContinuityBinarySearch(reference, &index)) {
    SetError(kCAM_EXP_INVALID_SHUTTER_SPEED);
    return 0;
  }
  if (m_board == nullptr) {
    // With no board, the caller's time is cached as given, without snapping it to a table entry.
    m_manualShutter.Store(*time);
    return 1;
  }
  uint16_t words[2] = {static_cast<uint16_t>(m_table->GetFWDenominator(index)),
                       static_cast<uint16_t>(m_table->GetFWNumerator(index))};
  if (SetManualShutterSpeedToFW(words, sizeof(words)) == 0) return 0;
  // Caches the pair with the denominator in the low 16 bits and the numerator in the high 16. For
  // example, 1/250 becomes 0x000100FA.
  m_lastShutterWords.store(words[0] | (static_cast<uint32_t>(words[1]) << 16));
  // The cached time is the table entry's form, not the caller's rational.
  m_manualShutter.Store(m_table->GetAppRational(index));
  return 1;
}

int CExposureControllerZQ40::SetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) {
  if (!CheckCall(kFnSetGainedExposure, mode)) return 0;
  if (gained != 0 && gained != 1) {
    SetError(kCAM_EXP_INVALID_GAINED_EXPOSURE_MODE);
    return 0;
  }
  // The head is written before the cache, so a failed write keeps the previous cached mode.
  if (m_board != nullptr) {
    uint16_t word = static_cast<uint16_t>(gained);
    if (SetGainedExposureModeToFW(&word, sizeof(word)) == 0) return 0;
  }
  m_gainedExposureMode.store(gained);
  return 1;
}

int CExposureControllerZQ40::GetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) {
  if (!CheckCallNonNull(kFnGetGainedExposure, mode, gained != nullptr)) return 0;
  if (m_board == nullptr) {
    *gained = static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(m_gainedExposureMode.load());
    return 1;
  }
  uint16_t word = 0;
  int32_t bytes = sizeof(word);
  // With a board, the head value is the answer. A word above 1 is not a defined mode and is
  // reported as an error.
  if (ReadParameter(m_paramIds->gainedExposure, &word, &bytes) == 0) return 0;
  if (word > 1) {
    SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR);
    return 0;
  }
  *gained = static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(word);
  return 1;
}

// Cuts the active exposure time down to seconds, under a recursive mutex so the same thread can
// lock it again. In any mode other than manual, the AE shutter is clamped when longer, and the
// status is set to under even when no clamp was needed. In manual mode, only the manual time is
// clamped.
int CExposureControllerZQ40::ConditionExposure(uint32_t seconds) {
  std::lock_guard<std::recursive_mutex> lock(m_exposureMutex);
  tagCAM_RATIONAL limit{seconds, 1};
  double current = 0.0;
  if (m_mode.load() != zq::parts::kExpModeManual) {
    if (SecondsOf(m_aeShutter.Load(), &current) && current > seconds) {
      if (SetAeShutterSpeed(1, &limit) == 0) return 0;
    }
    m_status.store(zq::parts::kAeStatusUnder);
    return 1;
  }
  if (SecondsOf(m_manualShutter.Load(), &current) && current > seconds) {
    if (SetManualShutterSpeed(1, &limit) == 0) return 0;
  }
  return 1;
}

int CExposureControllerZQ40::SetCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity) {
  if (!CheckCall(kFnSetCcdSensitivity, mode)) return 0;
  if (sensitivity < 0 || sensitivity > 2) {
    SetError(kCAM_EXP_INVALID_CCD_SENSITIVITY_MODE);
    return 0;
  }
  // A sensitive mode first shortens any exposure over 60 s. A failed clamp stops the call before
  // the head or the cache change.
  if (sensitivity != 0 && ConditionExposure(kSensitiveLongestSeconds) == 0) return 0;
  if (m_board != nullptr) {
    // Mode 1 writes 0x0101 and mode 2 writes 0x0202.
    uint16_t word = kSensitivityWords[sensitivity];
    if (WriteParameter(E_PRMID_CCD_SENSITIVITY, &word, sizeof(word)) == 0) return 0;
  }
  m_ccdSensitivityMode.store(sensitivity);
  return 1;
}

int CExposureControllerZQ40::GetCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity) {
  if (!CheckCallNonNull(kFnGetCcdSensitivity, mode, sensitivity != nullptr)) return 0;
  if (m_board == nullptr) {
    *sensitivity = static_cast<tagCAM_EXP_CCD_SENSITIVITY_MODE>(m_ccdSensitivityMode.load());
    return 1;
  }
  uint16_t word = 0;
  int32_t bytes = sizeof(word);
  if (ReadParameter(E_PRMID_CCD_SENSITIVITY, &word, &bytes) == 0) return 0;
  // Maps the head word back to a mode by searching the same word table. A word not in it is
  // reported as an undefined parameter.
  for (int32_t value = 0; value < 3; ++value) {
    if (word == kSensitivityWords[value]) {
      *sensitivity = static_cast<tagCAM_EXP_CCD_SENSITIVITY_MODE>(value);
      return 1;
    }
  }
  SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR);
  return 0;
}

int CExposureControllerZQ40::SetAeValueOffset(int mode, int32_t offset) {
  // Only the synchronous call mode is accepted. The offset is stored without a range check.
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  m_aeValueOffset.store(offset);
  return 1;
}

int CExposureControllerZQ40::SetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  if (!CheckCall(kFnSetRealExposureLimit, mode)) return 0;
  // The check also rejects a null limit, and its lower bound is the table's shortest speed.
  if (!zq::parts::IsValidRealExposureLimit(limit, GetSpeed(m_table->GetMinIndex()))) {
    SetError(kCAM_EXP_INVALID_REAL_EXPOSURE_LIMIT);
    return 0;
  }
  // With no board, a valid limit is accepted but not kept anywhere.
  if (m_board == nullptr) return 1;
  zq::parts::RealExposureLimitWords head(*limit);
  return SetRealExposureLimitToFW(head.words, sizeof(head.words));
}

int CExposureControllerZQ40::GetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  if (!CheckCall(kFnGetRealExposureLimit, mode)) return 0;
  if (limit == nullptr) {
    SetError(kCAM_EXP_INVALID_REAL_EXPOSURE_LIMIT);
    return 0;
  }
  // With no board, returns 1 and leaves *limit as the caller set it.
  if (m_board == nullptr) return 1;
  zq::parts::RealExposureLimitWords head;
  int32_t bytes = sizeof(head.words);
  if (GetRealExposureLimitToFW(head.words, &bytes) == 0) return 0;
  *limit = head.Limit();
  return 1;
}

int CExposureControllerZQ40::SetCustomBWCoefficient(double /*red*/, double /*green*/, double /*blue*/) {
  // Always fails with a not-supported error.
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

// Accepted and ignored; always returns 1.
int CExposureControllerZQ40::SetAECoefficientUse(int /*use*/) { return 1; }

int CExposureControllerZQ40::GetFuncEnable(int32_t functionId, int32_t state) const {
  return zq::parts::ExposureFuncEnable(functionId, state);
}

int CExposureControllerZQ40::CheckGetISOValue(int32_t iso, uint16_t* code) const {
  return zq::parts::IsoCodeOf(kIsoCodes, iso, code);
}

int CExposureControllerZQ40::CheckGetISO(uint16_t code, int32_t* iso) const {
  return zq::parts::IsoOfCode(kIsoCodes, code, iso);
}

// Compares the common wait-count inputs, plus the current CCD sensitivity mode, against ZQ40's
// wait table in the shared AE state, with the sensitivity rule turned on.
int32_t CExposureControllerZQ40::GetAutoPauseWaitCount(int width, int height) const {
  zq::parts::WaitCountInputs inputs;
  FillWaitCountInputs(width, height, &inputs);
  inputs.ccdSensitivity = m_ccdSensitivityMode.load();
  zq::parts::WaitCountRules rules;
  rules.ccdSensitivity = true;
  return zq::parts::CompareWaitCountConditions(zq::parts::ae::State().waitZQ40, inputs, rules);
}
