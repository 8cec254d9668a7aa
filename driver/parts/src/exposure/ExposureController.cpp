// The family operations of the exposure controller: defaults, checks, shutter, target and
// adjustment, region, ISO and gain, head accessors, and the one-time AE judgement.
#include "parts/ExposureController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ae/AutoExposureState.h"
#include "board/VirtualCamera.h"
#include "exposure/StepCounters.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureTimeSearch.h"
#include "platform/Clock.h"
#include "platform/Ini.h"

using zq::parts::AeParameter;
using zq::parts::ExpFamily;
using zq::parts::ExpModeOf;

// The numbers of the sensor-specific settings: every model (and the ZQ20 colour sensor) uses
// row 0, the ZQ20 monochrome sensor row 1.
const zq::parts::ExposureParamIds zq::parts::kExposureParamIds[2] = {
    // shutter, ISO code, AE area, AE adjustment, gained exposure, real exposure limit, rotation
    // count, histogram area, histogram coefficients, ISO gain
    {E_PRMID_SHUTTER, E_PRMID_ISO, E_PRMID_AE_AREA, E_PRMID_AE_ADJUSTMENT, E_PRMID_GAINED_EXPOSURE,
     E_PRMID_REAL_EXPOSURE_LIMIT, E_PRMID_ROTATION_COUNT, E_PRMID_AE_HIST_AREA, E_PRMID_AE_HIST_COEF, E_PRMID_ISO_GAIN},
    {E_PRMID_MONO_SHUTTER, E_PRMID_MONO_ISO, E_PRMID_MONO_AE_AREA, E_PRMID_MONO_AE_ADJUSTMENT,
     E_PRMID_MONO_GAINED_EXPOSURE, E_PRMID_MONO_REAL_EXPOSURE_LIMIT, E_PRMID_MONO_ROTATION_COUNT,
     E_PRMID_MONO_AE_HIST_AREA, E_PRMID_MONO_AE_HIST_COEF, E_PRMID_MONO_ISO_GAIN},
};

namespace {

// Function ids of the function-enable table.
enum : int32_t {
  // Ids passed with the current m_state to GetFuncEnable. There is no id 15.
  kFnSetAdjustment = 1,
  kFnGetAdjustment = 2,
  kFnRegisterEvaluate = 3,
  kFnSetRegion = 4,
  kFnGetRegion = 5,
  kFnSetMode = 6,
  kFnGetMode = 7,
  kFnSetLock = 8,
  kFnGetLock = 9,
  kFnSetTarget = 10,
  kFnGetTarget = 11,
  kFnGetExposedStatus = 12,
  kFnSetAeShutter = 13,
  kFnGetAeShutter = 14,
  kFnGetManualShutter = 16,
  kFnSetOneTimeConditions = 17,
  kFnGetOneTimeConditions = 18,
  kFnStopOneTime = 19,
};

// The adjustment range is -6 to 6. The target range is below 256, the appropriate-count range is 1
// to 100, the one-time timeout is at most 100000 ms, and the ISO gain is below 1024, which fits
// the 10-bit mask GetIsoGain applies.
constexpr int32_t kAdjustmentMin = -6;
constexpr int32_t kAdjustmentMax = 6;
constexpr uint32_t kTargetLimit = 256;
constexpr int32_t kAppropriateCountMax = 100;
constexpr uint32_t kOneTimeTimeoutMaxMs = 100000;
constexpr int32_t kIsoGainLimit = 1024;

// The start values of the family's step counters (ZQ11 and later have their own).
constexpr zq::parts::StepCounterStarts kStepCounterStarts = {0, 4, 4, 0};

// 64 x 2^(-adjustment/3), truncated, for the negative adjustments -6 to -1.
constexpr uint32_t kNegativeAdjustmentDivisor[6] = {256, 203, 161, 128, 101, 80};

// The automatic-exposure parameter sets by mode: movement threshold, short pause, large-movement
// threshold, long pause.
struct ParameterSet {
  int32_t movementThreshold;
  int32_t shortPauseMs;
  int32_t largeMovementThreshold;
  int32_t longPauseMs;
};
// The steady set never pauses. Sets A and B differ only in their movement threshold.
constexpr ParameterSet kSteadySet = {3000, 0, 5000, 0};
constexpr ParameterSet kPauseSetA = {150, 1500, 1000, 2500};
constexpr ParameterSet kPauseSetB = {300, 1500, 1000, 2500};

// Modes with no set return null, and SetAeParam then leaves the parameters and counters untouched.
const ParameterSet* ParameterSetOf(int32_t mode) {
  switch (mode) {
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 10:
      return &kSteadySet;
    case 4:
    case 5:
    case 11:
      return &kPauseSetA;
    case 6:
    case 12:
      return &kPauseSetB;
    default:
      return nullptr;
  }
}

// Compares the raw fields, so 1/2 and 2/4 count as different times.
bool SameTime(const tagCAM_RATIONAL& a, const tagCAM_RATIONAL& b) {
  return a.numerator == b.numerator && a.denominator == b.denominator;
}

bool SameRect(const tagCAM_RECTANGLE_EX& a, const tagCAM_RECTANGLE_EX& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The first word goes in the low 16 bits and the second in the high 16 bits. SetShutterSpeedData
// compares this packed value to skip rewriting an unchanged shutter.
uint32_t PackWords(uint16_t first, uint16_t second) { return first | (static_cast<uint32_t>(second) << 16); }

// The value of key HistgramShift of section AE Parameter in the configuration file of the
// current folder ("5" when it is missing); a value past the 32-bit range is limited to it.
int32_t ReadHistogramShift() {
  char text[64] = {};
  zq::platform::GetPrivateProfileString("AE Parameter", "HistgramShift", "5", text, sizeof(text), ".\\Veltrane.ini");
  // strtol gives 0 for text that does not start with a number. The value is clamped before
  // narrowing so that it cannot wrap.
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// --- Construction ------------------------------------------------------------------------------

CExposureControllerZQ::CExposureControllerZQ(const tagCAM_PARTS_CONTEXT* context) : CCameraPartBase(context) {
  // These defaults follow SetParam's argument order. The four movement and pause values are the
  // same as kPauseSetA.
  const int32_t defaults[zq::parts::kAeParameterCount] = {32, 2, 2, 230, 150, 1500, 1000, 2500, 5};
  for (int32_t i = 0; i < zq::parts::kAeParameterCount; ++i) m_aeParams[i].store(defaults[i]);
  // Without a converter the snapshot is all zeros.
  m_condition = CurrentCondition();
  // The qualified call runs this class's counter reset explicitly.
  CExposureControllerZQ::ResetAEExecCounterAll();
}

CExposureControllerZQ::~CExposureControllerZQ() = default;

// The table must not be null because it is dereferenced at once. It must be set before any shutter
// or mode operation that reads m_table. The manual, AE and saved AE times, and the saved index,
// all start at the table's minimum entry.
void CExposureControllerZQ::SetShutterTable(const CExposureTime* table) {
  m_table = table;
  const tagCAM_RATIONAL first = table->GetAppRational(table->GetMinIndex());
  m_manualShutter.Store(first);
  m_aeShutter.Store(first);
  m_savedAeShutter.Store(first);
  m_savedIndex.store(table->GetMinIndex());
}

// A mode outside the counter table reads as 0.
int32_t CExposureControllerZQ::ExecutionCounter(int32_t mode) const {
  return mode >= 0 && mode < zq::parts::kExpModeCount ? m_counters[mode].load() : 0;
}

// --- Checks and head access -------------------------------------------------------------------

bool CExposureControllerZQ::CheckEnabled(int32_t functionId) {
  // Only an enable value of exactly 1 allows the call. Any other value records an invalid-state
  // error.
  if (GetFuncEnable(functionId, m_state.load()) != 1) {
    SetError(kCAM_API_CALLED_IN_INVALID_STATE);
    return false;
  }
  return true;
}

// The function-enable check comes first, so a call in the wrong state reports the state error even
// when its call mode is also wrong.
bool CExposureControllerZQ::CheckCall(int32_t functionId, int mode) {
  if (!CheckEnabled(functionId)) return false;
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return false;
  }
  return true;
}

// Null outputs are checked last, so state and call-mode errors take precedence over the parameter
// error.
bool CExposureControllerZQ::CheckCallNonNull(int32_t functionId, int mode, bool pointersGiven) {
  if (!CheckCall(functionId, mode)) return false;
  if (!pointersGiven) {
    SetError(kCAM_API_INVALID_PARAM);
    return false;
  }
  return true;
}

// Unlike the status and average getters, which succeed without a board, a head write or read with
// no board fails with a parameter error.
int CExposureControllerZQ::WriteParameter(int32_t parameter, uint16_t* words, int32_t bytes) {
  if (m_board == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (!WriteHeadChecked(parameter, words, bytes)) return 0;
  return 1;
}

int CExposureControllerZQ::ReadParameter(int32_t parameter, uint16_t* words, int32_t* bytes) {
  if (m_board == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (!ReadHeadChecked(parameter, words, bytes)) return 0;
  return 1;
}

// Each accessor picks its parameter number from m_paramIds, the row of kExposureParamIds chosen
// for this sensor.
int CExposureControllerZQ::SetManualShutterSpeedToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->shutter, words, bytes);
}
int CExposureControllerZQ::SetIsoToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->iso, words, bytes);
}
int CExposureControllerZQ::SetGainedExposureModeToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->gainedExposure, words, bytes);
}
int CExposureControllerZQ::SetAeAreaToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->aeArea, words, bytes);
}
int CExposureControllerZQ::SetAeHistAreaToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->histArea, words, bytes);
}
int CExposureControllerZQ::GetAeHistAreaToFW(uint16_t* words, int32_t* bytes) {
  return ReadParameter(m_paramIds->histArea, words, bytes);
}
int CExposureControllerZQ::SetAeHistCoefToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->histCoef, words, bytes);
}
int CExposureControllerZQ::GetAeHistCoefToFW(uint16_t* words, int32_t* bytes) {
  return ReadParameter(m_paramIds->histCoef, words, bytes);
}
int CExposureControllerZQ::SetIsoGainToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->isoGain, words, bytes);
}
int CExposureControllerZQ::GetIsoGainToFW(uint16_t* words, int32_t* bytes) {
  return ReadParameter(m_paramIds->isoGain, words, bytes);
}
int CExposureControllerZQ::SetRealExposureLimitToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->realExposureLimit, words, bytes);
}
int CExposureControllerZQ::GetRealExposureLimitToFW(uint16_t* words, int32_t* bytes) {
  return ReadParameter(m_paramIds->realExposureLimit, words, bytes);
}
int CExposureControllerZQ::SetExposureRotationToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->rotationCount, words, bytes);
}
int CExposureControllerZQ::SetAeAdjustmentToFW(uint16_t* words, int32_t bytes) {
  return WriteParameter(m_paramIds->aeAdjustment, words, bytes);
}

// --- Defaults and simple state ------------------------------------------------------------------

int CExposureControllerZQ::Initialize(void* /*reserved*/) { return 1; }

// Locks first unless the mode is manual or the lock is already 1, then switches to mode 1, then
// writes the table's first time to the head.
int CExposureControllerZQ::SetDefaultParameters() {
  const int32_t mode = m_mode.load();
  if (mode != zq::parts::kExpModeManual && m_lock.load() != 1) SetLock(1, static_cast<tagCAM_AE_LOCK_STATE>(1));
  if (mode != 1) SetMode(1, static_cast<tagCAM_EXP_MODE>(1));
  tagCAM_RATIONAL first = m_table->GetAppRational(m_table->GetMinIndex());
  // SetAeShutterSpeed rewrites first with the table's own time before it is stored.
  if (SetAeShutterSpeed(&first) == 0) return 0;
  m_aeShutter.Store(first);
  m_savedAeShutter.Store(first);
  return 1;
}

int CExposureControllerZQ::GetMode(int mode, tagCAM_EXP_MODE* expMode) {
  if (!CheckCallNonNull(kFnGetMode, mode, expMode != nullptr)) return 0;
  *expMode = static_cast<tagCAM_EXP_MODE>(m_mode.load());
  return 1;
}

int CExposureControllerZQ::SetLock(int mode, tagCAM_AE_LOCK_STATE lock) {
  if (!CheckCall(kFnSetLock, mode)) return 0;
  // Only 0 and 1 are accepted. A lock of 0 moves the state to locked and 1 moves it to continuous,
  // and that state governs the later function-enable checks.
  if (lock != 0 && lock != 1) {
    SetError(kCAM_AE_INVALID_LOCK_STATE);
    return 0;
  }
  m_lock.store(lock);
  m_state.store(lock == 0 ? zq::parts::kExpStateLocked : zq::parts::kExpStateContinuous);
  return 1;
}

int CExposureControllerZQ::GetLock(int mode, tagCAM_AE_LOCK_STATE* lock) {
  if (!CheckCallNonNull(kFnGetLock, mode, lock != nullptr)) return 0;
  *lock = static_cast<tagCAM_AE_LOCK_STATE>(m_lock.load());
  return 1;
}

int CExposureControllerZQ::GetExposedStatus(int mode, tagCAM_AE_STATUS* status) {
  if (!CheckCallNonNull(kFnGetExposedStatus, mode, status != nullptr)) return 0;
  *status = static_cast<tagCAM_AE_STATUS>(m_status.load());
  return 1;
}

int CExposureControllerZQ::ResetExposedStatus() {
  m_status.store(zq::parts::kAeStatusUnjudged);
  return 1;
}

// userData is stored as given, null included. Only the function must be present.
int CExposureControllerZQ::RegisterEvaluateFunction(int mode, CAM_AE_EVALUATE_FUNC function, void* userData) {
  if (!CheckCall(kFnRegisterEvaluate, mode)) return 0;
  if (function == nullptr) {
    SetError(kCAM_AE_INVALID_EVAL_FUNC);
    return 0;
  }
  m_evaluateUser.store(userData);
  m_evaluate.store(function);
  return 1;
}

int CExposureControllerZQ::SetOneTimeAEConditions(int mode, int32_t count, int32_t timeoutMs) {
  if (!CheckCall(kFnSetOneTimeConditions, mode)) return 0;
  // The count must be 1 to 100.
  if (count < 1 || count > kAppropriateCountMax) {
    SetError(kCAM_EXP_INVALID_APPROPRIATEEXPCOUNT);
    return 0;
  }
  // The cast to unsigned makes a negative timeout huge, so it is rejected too. A timeout of 0 is
  // accepted, and JudgeOneTimeExposureTimeout then never reports expiry.
  if (static_cast<uint32_t>(timeoutMs) > kOneTimeTimeoutMaxMs) {
    SetError(kCAM_EXP_INVALID_ONETIME_TIMEOUT);
    return 0;
  }
  m_appropriateCount.store(count);
  m_oneTimeTimeoutMs.store(static_cast<uint32_t>(timeoutMs));
  return 1;
}

int CExposureControllerZQ::GetOneTimeAEConditions(int mode, int32_t* count, int32_t* timeoutMs) {
  if (!CheckCallNonNull(kFnGetOneTimeConditions, mode, count != nullptr && timeoutMs != nullptr)) return 0;
  *count = m_appropriateCount.load();
  *timeoutMs = static_cast<int32_t>(m_oneTimeTimeoutMs.load());
  return 1;
}

int CExposureControllerZQ::StopOneTime(int mode) {
  if (!CheckCall(kFnStopOneTime, mode)) return 0;
  // Stopping only restarts the timeout measurement. The mode and the run count are left unchanged.
  RestartOneTimeTimeout();
  return 1;
}

int CExposureControllerZQ::StopExposure() {
  // Only a one-time mode is ended, by switching to manual with synchronous call mode 1. Other
  // modes report success without change.
  if (ExpModeOf(m_mode.load()).oneTime) return SetMode(1, static_cast<tagCAM_EXP_MODE>(zq::parts::kExpModeManual));
  return 1;
}

int CExposureControllerZQ::SetWBGain(double red, double green, double blue) {
  m_wbGain[0] = red;
  m_wbGain[1] = green;
  m_wbGain[2] = blue;
  return 1;
}

int CExposureControllerZQ::SetBBOffset(int16_t red, int16_t green, int16_t blue) {
  m_bbOffset[0] = red;
  m_bbOffset[1] = green;
  m_bbOffset[2] = blue;
  return 1;
}

int CExposureControllerZQ::SetLVBinningMode(tagCAM_LV_BINNING_MODE binning) {
  m_binning.store(binning);
  return 1;
}

int CExposureControllerZQ::SetRegionBuffer(tagCAM_RECTANGLE_EX region) {
  m_regionBuffer = region;
  return 1;
}

// There is no function-enable check here. The fixed state reports the manual time and every other
// state reports the AE time.
int CExposureControllerZQ::GetShutterSpeed(tagCAM_RATIONAL* time) {
  if (time == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *time = m_state.load() == zq::parts::kExpStateFixed ? m_manualShutter.Load() : m_aeShutter.Load();
  return 1;
}

int CExposureControllerZQ::GetLastError(tagCAM_ERROR* error) { return CopyLastError(error); }

int CExposureControllerZQ::GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  return CopyDetailError(error, detail);
}

int CExposureControllerZQ::SetParam(int32_t blockSize, int32_t levelDivisor, int32_t brightBlockLimit,
                                    int32_t brightLevel, int32_t movementThreshold, int32_t shortPauseMs,
                                    int32_t largeMovementThreshold, int32_t longPauseMs, int32_t /*histogramShift*/) {
  const int32_t values[zq::parts::kAeParameterCount] = {blockSize,
                                                        levelDivisor,
                                                        brightBlockLimit,
                                                        brightLevel,
                                                        movementThreshold,
                                                        shortPauseMs,
                                                        largeMovementThreshold,
                                                        longPauseMs,
                                                        0};
  // The loop stops before the histogram-shift slot, so the histogram-shift argument is never used.
  for (int32_t i = 0; i < zq::parts::kAeHistogramShift; ++i) m_aeParams[i].store(values[i]);
  // The histogram shift always comes from the configuration file, so a tester can tune it.
  m_aeParams[zq::parts::kAeHistogramShift].store(ReadHistogramShift());
  return 1;
}

int CExposureControllerZQ::SetIPColor(tagCAM_IP_COLOR_MODE colorMode) {
  m_colorMode.store(colorMode);
  return 1;
}

// With no board it succeeds and leaves the outputs unchanged. For example, a status word of 0x0095
// gives bit7 1, bit4 1 and low 5.
int CExposureControllerZQ::GetExposureStatus(int* bit7, int* bit4, int32_t* low) {
  if (m_board == nullptr) return 1;
  uint16_t word = 0;
  int32_t bytes = sizeof(word);
  if (ReadParameter(E_PRMID_EXPOSURE_STATUS, &word, &bytes) == 0) return 0;
  if (bit7 != nullptr) *bit7 = (word >> 7) & 1;
  if (bit4 != nullptr) *bit4 = (word >> 4) & 1;
  if (low != nullptr) *low = word & 0x0F;
  return 1;
}

// A null output is rejected before the no-board shortcut, which succeeds with the output left as
// it was.
int CExposureControllerZQ::GetAvePixelsData(tagCAM_AREA_AVE_EX* out) {
  if (out == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_board == nullptr) return 1;
  uint16_t words[2] = {0, 0};
  int32_t bytes = sizeof(words);
  if (ReadParameter(E_PRMID_AE_AVERAGES, words, &bytes) == 0) return 0;
  // Red is the low byte of word 0, green its high byte, and blue the low byte of word 1. For
  // example, words {0x3C80, 0x0020} give red 0x80, green 0x3C and blue 0x20.
  out->red = words[0] & 0xFF;
  out->green = words[0] >> 8;
  out->blue = words[1] & 0xFF;
  return 1;
}

// Each family's step counter returns to its value in kStepCounterStarts.
void CExposureControllerZQ::ResetAEExecCounterAll() { zq::parts::RestartStepCounters(m_counters, kStepCounterStarts); }

void CExposureControllerZQ::ResetAEExecCounter(tagCAM_EXP_MODE mode) {
  // Only the counter of the mode's family is restarted.
  zq::parts::RestartStepCounter(m_counters, kStepCounterStarts, ExpModeOf(mode).family);
}

// Only modes 0 to 8 pass, so ExecSetMode rejects modes 9 to 12 even though ParameterSetOf has sets
// for them.
int CExposureControllerZQ::IsEnableAeMode(tagCAM_EXP_MODE mode) { return mode >= 0 && mode <= 8 ? 1 : 0; }

int CExposureControllerZQ::SetAeParam(tagCAM_EXP_MODE mode) {
  const ParameterSet* set = ParameterSetOf(mode);
  if (set == nullptr) return 1;
  // The first four values are the same as the constructor defaults. Only the movement and pause
  // values vary by mode.
  SetParam(32, 2, 2, 230, set->movementThreshold, set->shortPauseMs, set->largeMovementThreshold, set->longPauseMs, 5);
  ResetAEExecCounter(mode);
  return 1;
}

// --- Operations the family does not have --------------------------------------------------------

int CExposureControllerZQ::SetRegion2(int /*mode*/, const tagCAM_RECTANGLE_EX* /*region*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CExposureControllerZQ::GetRegion2(int /*mode*/, tagCAM_RECTANGLE_EX* /*region*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CExposureControllerZQ::ExecAeControlForSFLAuto2(int /*width*/, int /*height*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

// Each use defines a member that records not-supported and returns 0.
#define ZQ_EXPOSURE_NOT_SUPPORTED(signature) \
  int CExposureControllerZQ::signature { \
    SetError(kCAM_NOT_SUPPORTED); \
    return 0; \
  }
ZQ_EXPOSURE_NOT_SUPPORTED(SetManualShutterSpeed2(int, tagCAM_ROTATE_RATIONALS*, int32_t))
ZQ_EXPOSURE_NOT_SUPPORTED(GetManualShutterSpeed2(int, tagCAM_ROTATE_RATIONALS*))
ZQ_EXPOSURE_NOT_SUPPORTED(SetRotationCount(int, uint32_t))
ZQ_EXPOSURE_NOT_SUPPORTED(GetRotationCount(int, uint32_t*))
ZQ_EXPOSURE_NOT_SUPPORTED(SetSFL2Param(int, tagCAM_AE_SFL2_MODE, double, double))
ZQ_EXPOSURE_NOT_SUPPORTED(GetSFL2AeValue(int, uint32_t*))
ZQ_EXPOSURE_NOT_SUPPORTED(SetHistRegion(int, const tagCAM_RECTANGLE_EX*))
ZQ_EXPOSURE_NOT_SUPPORTED(GetHistRegion(int, tagCAM_RECTANGLE_EX*))
ZQ_EXPOSURE_NOT_SUPPORTED(SetHistCoef(int, double, double, double))
ZQ_EXPOSURE_NOT_SUPPORTED(GetHistCoef(int, double*, double*, double*))
ZQ_EXPOSURE_NOT_SUPPORTED(SetAutoAETargetValueMode(int))
ZQ_EXPOSURE_NOT_SUPPORTED(GetAutoAETargetValueMode(int*))
ZQ_EXPOSURE_NOT_SUPPORTED(SetContrastMode(tagCAM_IP_CONTRAST_MODE))
#undef ZQ_EXPOSURE_NOT_SUPPORTED

// --- Shutter ---------------------------------------------------------------------------------------

bool CExposureControllerZQ::SecondsOf(const tagCAM_RATIONAL& time, double* seconds) {
  // A zero denominator leaves seconds unchanged. The callers here start it at 0.0, so such a time
  // searches as zero seconds.
  if (time.denominator == 0) return false;
  *seconds = static_cast<double>(time.numerator) / time.denominator;
  return true;
}

double CExposureControllerZQ::GetSpeed(int32_t index) const { return m_table->GetApp(index); }

void CExposureControllerZQ::GetSpeed(tagCAM_RATIONAL* out, int32_t index) const {
  if (out != nullptr) *out = m_table->GetAppRational(index);
}

double CExposureControllerZQ::GetFWSpeed(int32_t index, int32_t step) const {
  return m_table->GetAdjustment(index, step);
}

bool CExposureControllerZQ::DispersionBinarySearch(int32_t reference, int32_t* index) const {
  return zq::parts::DispersionBinarySearch(*m_table, reference, index);
}

bool CExposureControllerZQ::ContinuityBinarySearch(int32_t reference, int32_t* index) const {
  return zq::parts::ContinuityBinarySearch(*m_table, reference, index);
}

void CExposureControllerZQ::BinarySearchNearestShutterSpeed(double seconds, int32_t* index, tagCAM_RATIONAL* time,
                                                            tagCAM_RATIONAL* next) const {
  zq::parts::BinarySearchNearestShutterSpeed(*m_table, seconds, index, time, next);
}

int32_t CExposureControllerZQ::GetSpeedIndex(tagCAM_RATIONAL time) const {
  return zq::parts::GetSpeedIndex(*m_table, time);
}

// The denominator goes in the first word and the numerator in the second. Without a board nothing
// is written and the call succeeds.
int CExposureControllerZQ::SetShutterSpeedData(int32_t index) {
  uint16_t words[2] = {static_cast<uint16_t>(m_table->GetFWDenominator(index)),
                       static_cast<uint16_t>(m_table->GetFWNumerator(index))};
  if (m_board == nullptr) return 1;
  const uint32_t packed = PackWords(words[0], words[1]);
  // The cache is updated only after a successful write, so a failed write is tried again on the
  // next call with the same time.
  if (packed == m_lastShutterWords.load()) return 1;
  if (SetManualShutterSpeedToFW(words, sizeof(words)) == 0) return 0;
  m_lastShutterWords.store(packed);
  return 1;
}

int CExposureControllerZQ::SetAeShutterSpeed(tagCAM_RATIONAL* time) {
  int32_t reference = 0;
  int32_t index = 0;
  // The time must convert to a reference and be found by the continuity search. Either failure
  // reports an invalid shutter speed.
  if (time == nullptr || !CExposureTime::ReferenceOf(time->numerator, time->denominator, &reference) ||
      !ContinuityBinarySearch(reference, &index)) {
    SetError(kCAM_EXP_INVALID_SHUTTER_SPEED);
    return 0;
  }
  if (SetShutterSpeedData(index) == 0) return 0;
  *time = m_table->GetAppRational(index);
  return 1;
}

int CExposureControllerZQ::SetAeShutterSpeed(int mode, tagCAM_RATIONAL* time) {
  // A null time is rejected before the state checks, unlike most setters here.
  if (time == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (!CheckCall(kFnSetAeShutter, mode)) return 0;
  if (time->denominator == 0) {
    SetError(kCAM_EXP_INVALID_SHUTTER_SPEED);
    return 0;
  }
  tagCAM_RATIONAL current{};
  if (GetAeShutterSpeed(mode, &current) == 0) return 0;
  // An unchanged time succeeds without any mode switch.
  if (SameTime(current, *time)) return 1;
  tagCAM_EXP_MODE previous{};
  if (GetMode(mode, &previous) == 0) return 0;
  // A one-time mode is entered with call mode 0, every other mode with the caller's.
  const int previousCallMode = ExpModeOf(previous).oneTime ? 0 : mode;
  const auto restore = [&]() {
    // The codes are captured before SetMode because that call can record an error of its own.
    const tagCAM_ERROR error = LastErrorCode();
    const tagCAM_ERROR detail = LastDetailCode();
    SetMode(previousCallMode, previous);
    SetErrorPair(error, detail);  // the first failure is the one to report
    return 0;
  };
  // Through manual mode, so that the requested time becomes the automatic exposure's start.
  if (SetMode(mode, static_cast<tagCAM_EXP_MODE>(zq::parts::kExpModeManual)) == 0) return restore();
  if (SetManualShutterSpeed(mode, time) == 0) return restore();
  // The result of restoring the previous mode is the result of the whole call.
  return SetMode(previousCallMode, previous);
}

int CExposureControllerZQ::GetAeShutterSpeed(int mode, tagCAM_RATIONAL* time) {
  if (!CheckCallNonNull(kFnGetAeShutter, mode, time != nullptr)) return 0;
  // In adjustment mode 2, the reported time is the stored AE time with the adjustment applied, not
  // the stored time itself.
  if (m_adjustmentMode.load() == 2) {
    GetAdjustedShutterSpeed(time, nullptr);
  } else {
    *time = m_aeShutter.Load();
  }
  return 1;
}

int CExposureControllerZQ::GetManualShutterSpeed(int mode, tagCAM_RATIONAL* time) {
  if (!CheckCallNonNull(kFnGetManualShutter, mode, time != nullptr)) return 0;
  *time = m_manualShutter.Load();
  return 1;
}

void CExposureControllerZQ::GetAdjustedShutterSpeed(tagCAM_RATIONAL* time, int32_t* index) const {
  double seconds = 0.0;
  SecondsOf(m_aeShutter.Load(), &seconds);
  // The result is the nearest table time to seconds multiplied by 2^(adjustment/3). For example,
  // 1/100 s with adjustment 3 searches for 1/50 s.
  BinarySearchNearestShutterSpeed(seconds * std::pow(2.0, m_adjustment.load() / 3.0), index, time, nullptr);
}

void CExposureControllerZQ::GetReadjustedShutterSpeed(tagCAM_RATIONAL* time, int32_t* index) const {
  double seconds = 0.0;
  SecondsOf(m_aeShutter.Load(), &seconds);
  // The inverse of GetAdjustedShutterSpeed, which divides by 2^(adjustment/3). For example, 1/100
  // s with adjustment -3 searches for 1/50 s.
  BinarySearchNearestShutterSpeed(seconds / std::pow(2.0, m_adjustment.load() / 3.0), index, time, nullptr);
}

// --- Mode ----------------------------------------------------------------------------------------

int CExposureControllerZQ::TakeManualTimeForAutomatic() {
  // Leaving manual mode makes the automatic exposure start from the manual time.
  m_aeShutter.Store(m_manualShutter.Load());
  return 1;
}

// A hook that always succeeds here. A 0 from it would abort the mode change before anything is
// committed.
int CExposureControllerZQ::BeforeModeCommit(int32_t /*newMode*/) { return 1; }

int CExposureControllerZQ::ExecSetMode(int mode, tagCAM_EXP_MODE newMode) {
  if (!CheckEnabled(kFnSetMode)) return 0;
  if (IsEnableAeMode(newMode) == 0) {
    SetError(kCAM_EXP_INVALID_MODE);
    return 0;
  }
  // A one-time AE reports its end through the callback: it is started asynchronously only.
  const bool oneTime = ExpModeOf(newMode).oneTime;
  // A one-time mode needs an asynchronous call and every other mode a synchronous one, so equal
  // flags mean the call mode is wrong.
  if (oneTime == IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  // A custom-family mode cannot start until an evaluate function is registered.
  if (ExpModeOf(newMode).family == ExpFamily::kCustom && m_evaluate.load() == nullptr) {
    SetError(kCAM_AE_NO_EVAL_FUNC);
    return 0;
  }
  // The mutex is recursive, so a call on the same thread that takes it again does not deadlock.
  std::lock_guard<std::recursive_mutex> lock(m_exposureMutex);
  const int32_t current = m_mode.load();
  const bool manualNow = current == zq::parts::kExpModeManual;
  const bool manualNext = newMode == zq::parts::kExpModeManual;
  if (manualNow && !manualNext) {
    if (TakeManualTimeForAutomatic() == 0) return 0;
  } else if (!manualNow && manualNext) {
    tagCAM_RATIONAL time = m_aeShutter.Load();
    if (SetAeShutterSpeed(&time) == 0) return 0;
    m_manualShutter.Store(time);
  }
  // The exposed status is cleared only on a real mode change. Re-selecting the same mode keeps it.
  if (newMode != current) ResetExposedStatus();
  if (BeforeModeCommit(newMode) == 0) return 0;
  // The mode, its parameters, its state and a fresh timeout are committed only after every head
  // write above has succeeded.
  m_mode.store(newMode);
  SetAeParam(newMode);
  m_state.store(ExpModeOf(newMode).state);
  RestartOneTimeTimeout();
  return 1;
}

// --- Target and adjustment -------------------------------------------------------------------------

uint32_t CExposureControllerZQ::EffectiveTargetFor(uint32_t target, int32_t adjustment) const {
  // Non-negative adjustments leave the target as it is, and values below -6 are treated as -6.
  if (adjustment >= 0) return target;
  const int32_t step = std::max(adjustment, kAdjustmentMin);
  // For example, target 200 with adjustment -3 uses divisor 128, giving 200*64/128 = 100.
  // Adjustment -6 gives 50. Targets below 256 keep the product inside 32 bits.
  return target * 64 / kNegativeAdjustmentDivisor[step - kAdjustmentMin];
}

int CExposureControllerZQ::SetAdjustmentToHW(int32_t value) {
  // Negative values are sent as their magnitude plus 0x80, so -2 becomes 0x82. An unchanged word
  // is not rewritten.
  uint16_t word = static_cast<uint16_t>(value >= 0 ? value : -value + 0x80);
  if (word == m_lastAdjustmentWord.load()) return 1;
  if (SetAeAdjustmentToFW(&word, sizeof(word)) == 0) return 0;
  m_lastAdjustmentWord.store(word);
  return 1;
}

int CExposureControllerZQ::SetAdjustment(int mode, int32_t adjustment) {
  if (!CheckCall(kFnSetAdjustment, mode)) return 0;
  if (adjustment < kAdjustmentMin || adjustment > kAdjustmentMax) {
    SetError(kCAM_AE_INVALID_ADJUSTMENT_PARAM);
    return 0;
  }
  uint32_t effective = m_effectiveTarget.load();
  int32_t headValue = 0;
  // Only adjustment mode 1 recomputes the effective target, and it sends only positive adjustments
  // to the head. Negative adjustments act through the target. Other modes send 0 and keep the
  // effective target.
  if (m_adjustmentMode.load() == 1) {
    effective = EffectiveTargetFor(m_target.load(), adjustment);
    headValue = adjustment < 0 ? 0 : adjustment;
  }
  if (SetAdjustmentToHW(headValue) == 0) return 0;
  // Both values are stored only after the head accepted its word.
  m_effectiveTarget.store(effective);
  m_adjustment.store(adjustment);
  return 1;
}

int CExposureControllerZQ::GetAdjustment(int mode, int32_t* adjustment) {
  // A null output is checked before the state checks.
  if (adjustment == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (!CheckCall(kFnGetAdjustment, mode)) return 0;
  *adjustment = m_adjustment.load();
  return 1;
}

int CExposureControllerZQ::SetTargetValue(int mode, uint32_t target) {
  if (!CheckCall(kFnSetTarget, mode)) return 0;
  // Targets of 256 and above are rejected.
  if (target >= kTargetLimit) {
    SetError(kCAM_AE_INVALID_TARGET_VALUE);
    return 0;
  }
  m_target.store(target);
  // The effective target is recomputed with the current adjustment.
  m_effectiveTarget.store(EffectiveTargetFor(target, m_adjustment.load()));
  return 1;
}

int CExposureControllerZQ::GetTargetValue(int mode, uint32_t* target) {
  if (!CheckCallNonNull(kFnGetTarget, mode, target != nullptr)) return 0;
  *target = m_target.load();
  return 1;
}

int CExposureControllerZQ::SetAdjustmentMode(tagE_EXP_ADJUSTMENT_MODE adjustmentMode, int keep) {
  // The cast to unsigned rejects negative modes along with those above 2.
  if (static_cast<uint32_t>(adjustmentMode) > 2) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  const int32_t old = m_adjustmentMode.load();
  // Selecting the current mode does nothing and does not touch the head.
  if (adjustmentMode == old) return 1;
  const int32_t adjustment = m_adjustment.load();
  // Moves the AE time to entry index (the head first); 0 keeps everything as it was.
  const auto moveAeTime = [this](tagCAM_RATIONAL time, int32_t index) {
    if (SetShutterSpeedData(index) == 0) return 0;
    m_aeShutter.Store(time);
    return 1;
  };

  if (adjustmentMode == 2) {
    // The head runs the unadjusted time; the image gain adds the adjustment.
    if (SetAdjustmentToHW(0) == 0) return 0;
    // With keep set, the time saved when mode 2 was last left is restored. Otherwise the
    // adjustment is divided out of the current AE time.
    if (keep != 0) {
      if (moveAeTime(m_savedAeShutter.Load(), m_savedIndex.load()) == 0) return 0;
    } else {
      tagCAM_RATIONAL time{};
      int32_t index = 0;
      GetReadjustedShutterSpeed(&time, &index);
      if (moveAeTime(time, index) == 0) return 0;
    }
    m_adjustmentMode.store(2);
    return 1;
  }

  // Mode 1 sends the head the same value and target as SetAdjustment does. Mode 0 sends 0.
  if (adjustmentMode == 1) {
    const uint32_t effective = EffectiveTargetFor(m_target.load(), adjustment);
    if (SetAdjustmentToHW(adjustment < 0 ? 0 : adjustment) == 0) return 0;
    m_effectiveTarget.store(effective);
  } else if (SetAdjustmentToHW(0) == 0) {
    return 0;
  }
  if (old == 2) {
    // Back from image gain: the head takes the adjusted time.
    if (adjustmentMode == 1 && keep != 0) {
      double seconds = 0.0;
      SecondsOf(m_aeShutter.Load(), &seconds);
      int32_t savedIndex = 0;
      BinarySearchNearestShutterSpeed(seconds, &savedIndex, nullptr, nullptr);
      m_savedAeShutter.Store(m_aeShutter.Load());
      m_savedIndex.store(savedIndex);
    }
    tagCAM_RATIONAL time{};
    int32_t index = 0;
    // The head now runs the time with the adjustment applied, because image gain no longer
    // supplies it.
    GetAdjustedShutterSpeed(&time, &index);
    if (moveAeTime(time, index) == 0) return 0;
  }
  // The new mode is stored only after every head write has succeeded.
  m_adjustmentMode.store(adjustmentMode);
  return 1;
}

int CExposureControllerZQ::GetAdjustmentMode(tagE_EXP_ADJUSTMENT_MODE* adjustmentMode) {
  if (adjustmentMode == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *adjustmentMode = static_cast<tagE_EXP_ADJUSTMENT_MODE>(m_adjustmentMode.load());
  return 1;
}

double CExposureControllerZQ::GetAdjustmentGainForLUT() {
  // In mode 2 the gain is 2^(adjustment/3), so 3 gives 2.0 and -6 gives 0.25. Other modes give
  // 1.0.
  return m_adjustmentMode.load() == 2 ? std::pow(2.0, m_adjustment.load() / 3.0) : 1.0;
}

// --- Region -------------------------------------------------------------------------------------

tagCAM_LV_CONDITION CExposureControllerZQ::CurrentCondition() const {
  tagCAM_LV_CONDITION condition{};
  // Without a converter the condition stays all zeros.
  if (m_converter == nullptr) return condition;
  tagCAM_LV_IMAGE_SIZE size{};
  tagCAM_LV_BINNING_MODE binning{};
  tagCAM_LV_ZOOM_RATE_VALUE rate{};
  tagCAM_IP_ORIENTATION orientation{};
  m_converter->GetLVImageSize(&condition.width, &condition.height, &size);
  m_converter->GetLVBinningMode(&binning);
  m_converter->GetLVZoom(&condition.zoomX, &condition.zoomY, &rate);
  m_converter->GetLVOrientation(&orientation);
  condition.imageSize = size;
  condition.binningMode = binning;
  condition.zoomRate = rate;
  condition.orientation = orientation;
  return condition;
}

void CExposureControllerZQ::CurrentRegion(tagCAM_RECTANGLE_EX* out) const {
  // The stored region is converted from the condition recorded when it was set into the current
  // live-view condition. The raw stored region is the fallback when there is no converter or the
  // conversion fails.
  if (m_converter == nullptr || m_converter->ConvertRegionInCurrentLVCondition(&m_condition, &m_region, out, 0) == 0) {
    *out = m_region;
  }
}

int CExposureControllerZQ::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckCall(kFnSetRegion, mode)) return 0;
  if (m_converter == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  tagCAM_RECTANGLE_EX wanted{};
  // A null region selects the full movie region.
  if (region != nullptr) {
    wanted = *region;
  } else {
    m_converter->GetMovieFullRegion(&wanted);
  }
  tagCAM_RECTANGLE_EX now{};
  // The region reported before the change decides below whether the exposed status must be
  // cleared.
  CurrentRegion(&now);
  tagCAM_CCD_REGION ccd{};
  if (m_converter->ConvertToCCDCoordinates(&wanted, &ccd, 0) == 0) {
    SetError(kCAM_AE_INVALID_REGION);
    return 0;
  }
  // The head takes four 16-bit words, so each CCD field is truncated to its low 16 bits.
  uint16_t words[4] = {static_cast<uint16_t>(ccd.left), static_cast<uint16_t>(ccd.top),
                       static_cast<uint16_t>(ccd.width), static_cast<uint16_t>(ccd.height)};
  if (SetAeAreaToFW(words, sizeof(words)) == 0) return 0;
  // Region and condition are stored only after the head accepted the area, so GetRegion can later
  // convert from this condition.
  m_region = wanted;
  m_condition = CurrentCondition();
  if (!SameRect(now, wanted)) ResetExposedStatus();
  return 1;
}

int CExposureControllerZQ::GetRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckCallNonNull(kFnGetRegion, mode, region != nullptr)) return 0;
  CurrentRegion(region);
  return 1;
}

// --- ISO and gain -----------------------------------------------------------------------------------

int CExposureControllerZQ::SetIso(int mode, int32_t iso) {
  // There is no function-enable check, only the synchronous-call check.
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  uint16_t code = 0;
  // CheckGetISOValue turns the ISO value into the head's code, and a value it does not know is
  // rejected.
  if (CheckGetISOValue(iso, &code) == 0) {
    SetError(kCAM_EXP_INVALID_ISO);
    return 0;
  }
  if (SetIsoToFW(&code, sizeof(code)) == 0) return 0;
  // The cached ISO changes only after the head write succeeds.
  m_iso.store(iso);
  return 1;
}

int CExposureControllerZQ::GetIso(int mode, int32_t* iso) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (iso == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // Without a board the cached value is reported.
  if (m_board == nullptr) {
    *iso = m_iso.load();
    return 1;
  }
  uint16_t code = 0;
  int32_t bytes = sizeof(code);
  if (ReadParameter(m_paramIds->iso, &code, &bytes) == 0) return 0;
  int32_t value = 0;
  // A head code that CheckGetISO cannot translate is reported as an undefined parameter.
  if (CheckGetISO(code, &value) == 0) {
    SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR);
    return 0;
  }
  *iso = value;
  return 1;
}

int CExposureControllerZQ::SetIsoGain(int mode, int32_t gain, int32_t /*second*/) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  // The gain must be 0 to 1023. The second value is not used.
  if (gain < 0 || gain >= kIsoGainLimit) {
    SetError(kCAM_EXP_INVALID_ISO_GAIN);
    return 0;
  }
  // Without a board the gain is accepted but not stored anywhere.
  if (m_board == nullptr) return 1;
  tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
  const tagVRELRESULT result = m_board->GetFPGAConfigurationStatus(&status);
  if (result != VREL_OK) {
    ConvertCameraBoardFuncError(result);
    return 0;
  }
  // The head accepts gain only after its FPGA configuration has completed.
  if (status != E_CONFIGSTATUS_CONFIGURED) {
    SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED);
    return 0;
  }
  uint16_t word = static_cast<uint16_t>(gain);
  return SetIsoGainToFW(&word, sizeof(word));
}

int CExposureControllerZQ::GetIsoGain(int mode, int32_t* gain, int32_t* /*second*/) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  // Without a board it succeeds and the gain output is left unchanged.
  if (m_board == nullptr) return 1;
  tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
  const tagVRELRESULT result = m_board->GetFPGAConfigurationStatus(&status);
  if (result != VREL_OK) {
    ConvertCameraBoardFuncError(result);
    return 0;
  }
  if (status != E_CONFIGSTATUS_CONFIGURED) {
    SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED);
    return 0;
  }
  uint16_t word = 0;
  int32_t bytes = sizeof(word);
  if (GetIsoGainToFW(&word, &bytes) == 0) return 0;
  // Only the low 10 bits are the gain. A null output skips the store.
  if (gain != nullptr) *gain = word & 0x3FF;
  return 1;
}

// --- Averages and values -------------------------------------------------------------------------

int CExposureControllerZQ::GetAeValueForNormalAuto(uint32_t* value) {
  tagCAM_AREA_AVE_EX averages{0, 0, 0};
  if (GetAvePixelsData(&averages) == 0) return 0;
  // Takes the largest of the three averages, and a negative one is never reported because 0 takes
  // part in the maximum.
  const int32_t largest = std::max({averages.red, averages.green, averages.blue, 0});
  *value = static_cast<uint32_t>(largest);
  return 1;
}

int CExposureControllerZQ::GetAeValue(int mode, uint32_t* value) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (value == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  return GetAeValueForNormalAuto(value);
}

int CExposureControllerZQ::GetSFLAeValue(int mode, uint32_t* value) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  // Reports the last cached SFL value. A null output is allowed.
  if (value != nullptr) *value = m_lastSflValue.load();
  return 1;
}

int CExposureControllerZQ::AvePixels(int mode, tagCAM_AREA_AVE_EX* averages) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  return GetAvePixelsData(averages);
}

// --- One-time AE judgement -------------------------------------------------------------------------

void CExposureControllerZQ::RestartOneTimeTimeout() { zq::parts::ae::State().oneTimeStart.store(0); }

int CExposureControllerZQ::JudgeOneTimeExposureTimeout(bool* expired) {
  // A start of 0 means no measurement is running. The first test stamps the current tick.
  auto& start = zq::parts::ae::State().oneTimeStart;
  const uint32_t now = zq::platform::GetTickCount();
  // A locked exposure never times out: every test restarts the measurement.
  if (start.load() == 0 || m_lock.load() == 0) start.store(now);
  const uint32_t timeout = m_oneTimeTimeoutMs.load();
  *expired = timeout != 0 && now - start.load() >= timeout;
  // Expiry clears the start, so the next test begins a new measurement.
  if (*expired) start.store(0);
  return 1;
}

int CExposureControllerZQ::JudgeOneTimeExposureComplete(bool* complete) {
  auto& state = zq::parts::ae::State();
  // Counts consecutive judgements that are appropriate with lock 1, and any other judgement starts
  // the run again.
  if (m_status.load() == zq::parts::kAeStatusAppropriate && m_lock.load() == 1) {
    ++state.oneTimeRun;
  } else {
    state.oneTimeRun = 0;
  }
  *complete = state.oneTimeRun >= m_appropriateCount.load();
  if (*complete) state.oneTimeRun = 0;
  return 1;
}

int CExposureControllerZQ::OneTimeExposure(int* done, tagCAM_EXP_MODE* expMode) {
  if (done != nullptr) *done = 0;
  const int32_t mode = m_mode.load();
  // Outside a one-time mode it succeeds with done left at 0.
  if (!ExpModeOf(mode).oneTime) return 1;
  bool expired = false;
  bool complete = false;
  if (JudgeOneTimeExposureTimeout(&expired) == 0) return 0;
  if (expired) {
    // Families other than normal and SFL report the SFL2 timeout.
    switch (ExpModeOf(mode).family) {
      case ExpFamily::kNormal:
        SetError(kCAM_EXP_AE_NORMAL_ONETIME_TIMEOUT);
        break;
      case ExpFamily::kSfl:
        SetError(kCAM_EXP_AE_SFL_ONETIME_TIMEOUT);
        break;
      default:
        SetError(kCAM_EXP_AE_SFL2_ONETIME_TIMEOUT);
        break;
    }
  } else {
    if (JudgeOneTimeExposureComplete(&complete) == 0) return 0;
    // While the exposure is neither complete nor timed out, it succeeds with done 0.
    if (!complete) return 1;
  }
  RestartOneTimeTimeout();
  if (done != nullptr) *done = 1;
  if (expMode != nullptr) *expMode = static_cast<tagCAM_EXP_MODE>(mode);
  // Done is set both on completion and on timeout, and only a timeout returns 0, with its error
  // recorded.
  return complete ? 1 : 0;
}
