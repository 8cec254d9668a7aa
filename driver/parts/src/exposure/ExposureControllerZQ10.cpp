// The exposure controllers of the ZQ10 family: ZQ10 (the 60 s shutter table), ZQ11 (gained
// exposure, real exposure limit, luminance weights, slower step rates) and ZQ12 (area averages
// from the frame footer record).
#include <algorithm>

#include "ae/AutoExposureState.h"
#include "exposure/ExposureLimits.h"
#include "exposure/IsoCodes.h"
#include "exposure/StepCounters.h"
#include "exposure/WaitCount.h"
#include "parts/ExposureControllerModels.h"

using zq::parts::ExpModeOf;

namespace {

// Ids passed to CheckCall and CheckCallNonNull. ZQ10 itself uses only the manual shutter id; the
// gained exposure and real exposure limit ids belong to the ZQ11 calls below.
enum : int32_t {
  kFnSetManualShutter = 15,
  kFnSetGainedExposure = 26,
  kFnGetGainedExposure = 27,
  kFnSetRealExposureLimit = 30,
  kFnGetRealExposureLimit = 31,
};

// ISO -> code of head parameter 19.
constexpr zq::parts::IsoCode kIsoCodes[] = {{200, 0}, {400, 1}, {800, 2}, {1600, 3}, {3200, 4}};

// The shortest real exposure limit of ZQ11 and later.
constexpr double kRealExposureLimitShortest = 0.01;

// The step counters of ZQ11 and later: the normal and SFL steps on every fifth frame, the custom
// step on every second.
constexpr zq::parts::StepCounterStarts kStepCounterStarts = {0, 5, 5, 1};

}  // namespace

// --- ZQ10 ---------------------------------------------------------------------------------------

CExposureControllerZQ10::CExposureControllerZQ10(const tagCAM_PARTS_CONTEXT* context) : CExposureControllerZQ(context) {
  // Registers this class's own time table as the shutter table. ZQ13's constructor calls
  // SetShutterTable again after this one has run.
  SetShutterTable(&m_timeTable);
}

CExposureControllerZQ10::~CExposureControllerZQ10() = default;

int CExposureControllerZQ10::SetMode(int mode, tagCAM_EXP_MODE expMode) { return ExecSetMode(mode, expMode); }

// A request passes only when four checks hold, in this order: the rational converts to seconds,
// those seconds lie between the table's shortest and longest entries, it maps to a reference
// value, and that reference is found in the table. Any failure gives the same invalid-shutter
// error.
int CExposureControllerZQ10::SetManualShutterSpeed(int mode, tagCAM_RATIONAL* time) {
  if (!CheckCallNonNull(kFnSetManualShutter, mode, time != nullptr)) return 0;
  double seconds = 0.0;
  int32_t reference = 0;
  int32_t index = 0;
  if (!SecondsOf(*time, &seconds) || seconds < GetSpeed(m_table->GetMinIndex()) ||
      seconds > GetSpeed(m_table->GetMaxIndex()) ||
      !CExposureTime::ReferenceOf(time->numerator, time->denominator, &reference) ||
      !ContinuityBinarySearch(reference, &index)) {
    SetError(kCAM_EXP_INVALID_SHUTTER_SPEED);
    return 0;
  }
  // Without a board the request is kept exactly as given. With one, the entry at the found index
  // is written, and the table's own rational for it is kept, so a read-back shows the table's form
  // of the time.
  if (m_board == nullptr) {
    m_manualShutter.Store(*time);
    return 1;
  }
  if (SetShutterSpeedData(index) == 0) return 0;
  m_manualShutter.Store(m_table->GetAppRational(index));
  return 1;
}

// ZQ10 has no gained exposure, CCD sensitivity, real exposure limit or custom coefficients, so
// these calls fail with a not-supported error. The AE offset and coefficient-use setters instead
// return 1 and ignore their input.
int CExposureControllerZQ10::SetGainedExposureMode(int /*mode*/, tagCAM_EXP_GAINED_EXPOSURE_MODE /*gained*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CExposureControllerZQ10::GetGainedExposureMode(int /*mode*/, tagCAM_EXP_GAINED_EXPOSURE_MODE* /*gained*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CExposureControllerZQ10::SetCCDSensitivityMode(int /*mode*/, tagCAM_EXP_CCD_SENSITIVITY_MODE /*sensitivity*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CExposureControllerZQ10::GetCCDSensitivityMode(int /*mode*/, tagCAM_EXP_CCD_SENSITIVITY_MODE* /*sensitivity*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CExposureControllerZQ10::SetAeValueOffset(int /*mode*/, int32_t /*offset*/) { return 1; }

int CExposureControllerZQ10::SetRealExposureLimit(int /*mode*/, tagCAM_RATIONAL* /*limit*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CExposureControllerZQ10::GetRealExposureLimit(int /*mode*/, tagCAM_RATIONAL* /*limit*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CExposureControllerZQ10::SetCustomBWCoefficient(double /*red*/, double /*green*/, double /*blue*/) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CExposureControllerZQ10::SetAECoefficientUse(int /*use*/) { return 1; }

int CExposureControllerZQ10::GetFuncEnable(int32_t functionId, int32_t state) const {
  return zq::parts::ExposureFuncEnable(functionId, state);
}

// Maps through the five-entry ZQ10 table, so ISO 800 gives code 2 and ISO 3200 gives code 4.
int CExposureControllerZQ10::CheckGetISOValue(int32_t iso, uint16_t* code) const {
  return zq::parts::IsoCodeOf(kIsoCodes, iso, code);
}

int CExposureControllerZQ10::CheckGetISO(uint16_t code, int32_t* iso) const {
  return zq::parts::IsoOfCode(kIsoCodes, code, iso);
}

// Compares the frame size and the other filled inputs with the ZQ10 conditions held in the shared
// AE state. Only the color mode rule is switched on here.
int32_t CExposureControllerZQ10::GetAutoPauseWaitCount(int width, int height) const {
  zq::parts::WaitCountInputs inputs;
  FillWaitCountInputs(width, height, &inputs);
  zq::parts::WaitCountRules rules;
  rules.colorMode = true;
  return zq::parts::CompareWaitCountConditions(zq::parts::ae::State().waitZQ10, inputs, rules);
}

// --- ZQ11 ---------------------------------------------------------------------------------------

CExposureControllerZQ11::CExposureControllerZQ11(const tagCAM_PARTS_CONTEXT* context)
    : CExposureControllerZQ10(context) {
  // The qualified call runs ZQ11's version, so ZQ13's override does not run from here. ZQ13
  // therefore sets its extra SFL2 counter in its own constructor.
  CExposureControllerZQ11::ResetAEExecCounterAll();
}

CExposureControllerZQ11::~CExposureControllerZQ11() = default;

// The three weights are stored one by one with no range check. ApplyLuminanceWeights uses them
// only while coefficient use is 1, and ZQ11's wait count reads them too.
int CExposureControllerZQ11::SetCustomBWCoefficient(double red, double green, double blue) {
  m_weights[0].store(red);
  m_weights[1].store(green);
  m_weights[2].store(blue);
  return 1;
}

int CExposureControllerZQ11::SetAECoefficientUse(int use) {
  m_weightUse.store(use);
  return 1;
}

// Replaces all three channel averages with one weighted sum. For example, averages 100, 200 and 50
// with weights 0.3, 0.6 and 0.1 give 30 + 120 + 5 = 155 in every channel. With coefficient use
// other than 1 the averages pass through unchanged.
void CExposureControllerZQ11::ApplyLuminanceWeights(tagCAM_AREA_AVE_EX* averages) const {
  if (m_weightUse.load() != 1) return;
  const double y = averages->red * m_weights[0].load() + averages->green * m_weights[1].load() +
                   averages->blue * m_weights[2].load();
  // A sum above 255, below zero or NaN (the y != y test) becomes 255. Other sums are truncated, so
  // 155.9 gives 155.
  const int32_t luminance = (y > 255.0 || y < 0.0 || y != y) ? 255 : static_cast<int32_t>(y);
  averages->red = averages->green = averages->blue = luminance;
}

// The weights apply only after the base read succeeds. On failure the call returns 0 and out is
// left as the base left it.
int CExposureControllerZQ11::GetAvePixelsData(tagCAM_AREA_AVE_EX* out) {
  if (CExposureControllerZQ::GetAvePixelsData(out) == 0) return 0;
  ApplyLuminanceWeights(out);
  return 1;
}

// Restarts every counter from kStepCounterStarts. ResetAEExecCounter restarts only the counter of
// the given mode's family.
void CExposureControllerZQ11::ResetAEExecCounterAll() {
  zq::parts::RestartStepCounters(m_counters, kStepCounterStarts);
}

void CExposureControllerZQ11::ResetAEExecCounter(tagCAM_EXP_MODE mode) {
  zq::parts::RestartStepCounter(m_counters, kStepCounterStarts, ExpModeOf(mode).family);
}

// Only 0 and 1 are accepted. The cached mode changes only after the firmware write succeeds, so a
// failed write leaves the old value for the board-less getter.
int CExposureControllerZQ11::SetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) {
  if (!CheckCall(kFnSetGainedExposure, mode)) return 0;
  if (gained != 0 && gained != 1) {
    SetError(kCAM_EXP_INVALID_GAINED_EXPOSURE_MODE);
    return 0;
  }
  uint16_t word = static_cast<uint16_t>(gained);
  if (SetGainedExposureModeToFW(&word, sizeof(word)) == 0) return 0;
  m_gainedExposureMode.store(gained);
  return 1;
}

// Without a board this returns the value cached by the last successful set. With a board it reads
// the head parameter and rejects any word above 1 as undefined.
int CExposureControllerZQ11::GetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) {
  if (!CheckCallNonNull(kFnGetGainedExposure, mode, gained != nullptr)) return 0;
  if (m_board == nullptr) {
    *gained = static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(m_gainedExposureMode.load());
    return 1;
  }
  uint16_t word = 0;
  int32_t bytes = sizeof(word);
  if (ReadParameter(m_paramIds->gainedExposure, &word, &bytes) == 0) return 0;
  if (word > 1) {
    SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR);
    return 0;
  }
  *gained = static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(word);
  return 1;
}

// The limit must pass IsValidRealExposureLimit with 0.01 s as the shortest allowed value.
// RealExposureLimitWords then packs it into firmware words. Nothing is cached, so the getter
// always reads the head.
int CExposureControllerZQ11::SetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  if (!CheckCall(kFnSetRealExposureLimit, mode)) return 0;
  if (!zq::parts::IsValidRealExposureLimit(limit, kRealExposureLimitShortest)) {
    SetError(kCAM_EXP_INVALID_REAL_EXPOSURE_LIMIT);
    return 0;
  }
  zq::parts::RealExposureLimitWords head(*limit);
  return SetRealExposureLimitToFW(head.words, sizeof(head.words));
}

int CExposureControllerZQ11::GetRealExposureLimit(int mode, tagCAM_RATIONAL* limit) {
  // A null out pointer is reported as an invalid real exposure limit, not as a general parameter
  // error.
  if (!CheckCall(kFnGetRealExposureLimit, mode)) return 0;
  if (limit == nullptr) {
    SetError(kCAM_EXP_INVALID_REAL_EXPOSURE_LIMIT);
    return 0;
  }
  zq::parts::RealExposureLimitWords head;
  int32_t bytes = sizeof(head.words);
  if (GetRealExposureLimitToFW(head.words, &bytes) == 0) return 0;
  *limit = head.Limit();
  return 1;
}

// Same as ZQ10's version, but it also copies the three weights into the inputs and switches on the
// weights rule alongside color mode.
int32_t CExposureControllerZQ11::GetAutoPauseWaitCount(int width, int height) const {
  zq::parts::WaitCountInputs inputs;
  FillWaitCountInputs(width, height, &inputs);
  for (int32_t i = 0; i < 3; ++i) inputs.weights[i] = m_weights[i].load();
  zq::parts::WaitCountRules rules;
  rules.colorMode = true;
  rules.weights = true;
  return zq::parts::CompareWaitCountConditions(zq::parts::ae::State().waitZQ11, inputs, rules);
}

// --- ZQ12 ---------------------------------------------------------------------------------------

CExposureControllerZQ12::CExposureControllerZQ12(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO* record)
    : CExposureControllerZQ11(context), m_record(record) {}

CExposureControllerZQ12::~CExposureControllerZQ12() = default;

// Reads the area averages from the footer record given at construction. A null record gives zeros,
// the weights keep them at zero, and the call still returns 1.
int CExposureControllerZQ12::GetAvePixelsData(tagCAM_AREA_AVE_EX* out) {
  if (out == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // From the footer of the last live frame: red, the larger green, blue.
  if (m_record != nullptr) {
    // Footer averages are unsigned and are capped at INT32_MAX before narrowing, so 3000000000
    // becomes 2147483647.
    const auto average = [this](int32_t phase) {
      return static_cast<int32_t>(std::min<uint32_t>(m_record->aeAverage[phase], INT32_MAX));
    };
    out->red = average(kCamPhaseRed);
    // The two green phases are merged by taking the larger one, so 120 and 130 give 130.
    out->green = std::max(average(kCamPhaseGreenRed), average(kCamPhaseGreenBlue));
    out->blue = average(kCamPhaseBlue);
  } else {
    *out = {0, 0, 0};
  }
  ApplyLuminanceWeights(out);
  return 1;
}
