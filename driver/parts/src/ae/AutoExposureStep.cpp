// The per-frame automatic-exposure step: the dispatch by mode, the normal, SFL and custom steps,
// the status judgement and the choice of the next shutter time.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ae/AutoExposureState.h"
#include "parts/ExposureController.h"

using zq::parts::ExpFamily;
using zq::parts::ExpModeOf;
using zq::parts::ae::JudgementState;
using zq::parts::ae::State;

namespace {

// A normal value at or above this counts as saturated; CorrectAeValueForNormalAuto also caps
// corrected values here, so a corrected value never passes the saturated branch.
constexpr uint32_t kSaturatedNormalValue = 245;
// SFL values at or above this are saturated in CalcNextAeShutterSpeedForSFLAuto.
constexpr uint32_t kSaturatedSflValue = 215;
// Caps the time handed to the nearest-time search: a ratio × seconds product of 90 s is searched
// as 60 s.
constexpr double kLongestWantedSeconds = 60.0;
// The length of JudgementState::changes; a vibration needs all five entries to swing.
constexpr int32_t kChangeHistory = 5;

// Decrements a step counter; true when the step is due (the counter reached 0).
bool CountDown(std::atomic<int32_t>& counter) {
  // With the counter at 3 the calls answer false, false (storing 2, then 1) and then true, storing
  // 0; a counter already at 1, 0 or below is due on every call.
  const int32_t left = counter.load() - 1;
  if (left > 0) {
    counter.store(left);
    return false;
  }
  counter.store(0);
  return true;
}

// Whether the index changes swing back and forth by exactly step each time.
bool IsSpeedIndexVibration(int32_t step, const int32_t* changes, int32_t count) {
  // Example with step 1: changes {1,-1,1,-1,1} pass both tests. An unchanged index records 0,
  // which never equals a step of 1 or more, so the zeros left after a reset block a vibration
  // until five real changes arrive.
  for (int32_t i = 0; i < count; ++i) {
    if (std::abs(changes[i]) != step) return false;
    if (i + 1 < count && changes[i] + changes[i + 1] != 0) return false;
  }
  return true;
}

// Pushes value at the front of a list, the oldest entry falling out.
void StoreSpeedIndexVariationToBuffer(int32_t value, int32_t* list, int32_t count) {
  // Shifts from the back so that no entry is overwritten before it is copied.
  for (int32_t i = count - 1; i > 0; --i) list[i] = list[i - 1];
  list[0] = value;
}

// The binning factor by live-view binning mode.
double BinningFactor(int32_t binning) {
  // Modes 1, 2 and 3 give 2, 4 and 8; any other mode, including 0, gives 1.
  switch (binning) {
    case 1:
      return 2.0;
    case 2:
      return 4.0;
    case 3:
      return 8.0;
    default:
      return 1.0;
  }
}

// Compares numerator and denominator exactly, so 1/2 and 2/4 count as different times and would be
// set again.
bool SameTime(const tagCAM_RATIONAL& a, const tagCAM_RATIONAL& b) {
  return a.numerator == b.numerator && a.denominator == b.denominator;
}

}  // namespace

bool CExposureControllerZQ::IsExposureFree() const {
  // Only OneTime and Continuous let a step change the shutter; in any other state the steps still
  // judge and store the status.
  const int32_t state = m_state.load();
  return state == zq::parts::kExpStateOneTime || state == zq::parts::kExpStateContinuous;
}

int CExposureControllerZQ::ExecAeControl(void* camera, unsigned char* image, int width, int height, int bits, int* done,
                                         tagCAM_EXP_MODE* expMode) {
  // 32 bits give 1 and 16 bits give 2, the two steps DetectMovement accepts; 8 bits give 4 and 0
  // bits give 0, and DetectMovement rejects both.
  m_pixelStep = bits > 0 ? 32 / bits : 0;
  // A fixed exposure skips both the family step and the one-time judgement.
  if (m_state.load() == zq::parts::kExpStateFixed) return 1;
  const zq::parts::ExpModeInfo& info = ExpModeOf(m_mode.load());
  // A paused frame returns 1 before the family step, so no counter counts down and OneTimeExposure
  // is not called.
  if (info.autoPause && CheckAutoPause(image, width, height) == 1) return 1;
  // The family step's own result does not decide the frame; the one-time judgement does.
  switch (info.family) {
    case ExpFamily::kNormal:
      ExecAeControlForNormalAuto();
      break;
    case ExpFamily::kSfl:
      ExecAeControlForSFLAuto(image, width, height, bits);
      break;
    case ExpFamily::kCustom:
      ExecAeControlForCustomAuto(camera, image, width, height, bits);
      break;
    case ExpFamily::kSfl2:
      ExecAeControlForSFLAuto2(width, height);
      break;
    default:
      break;
  }
  // Runs after every family, including an unknown one that does nothing.
  return OneTimeExposure(done, expMode);
}

// --- Status judgement -----------------------------------------------------------------------------

int32_t CExposureControllerZQ::DetermineExposureStatus(uint32_t target, uint32_t value, double estimate) {
  // Appropriate when one more band step would overshoot the target.
  if (value <= target && static_cast<double>(target) < estimate) return zq::parts::kAeStatusAppropriate;
  // Example with target 100 and value 80: an estimate of 120 is appropriate and 95 is under; a
  // value of 110 is over whatever the estimate.
  if (target < value) return zq::parts::kAeStatusOver;
  return zq::parts::kAeStatusUnder;
}

double CExposureControllerZQ::CalcEstimatedAeValueForNormalAuto(int32_t index, uint32_t value, int32_t current) const {
  // The estimate is the value scaled by the table speed at the clamped index over the speed at
  // current.
  const int32_t last = m_table->GetMaxIndex();
  // When current is already the last index and index is not below it, the value is returned as it
  // is, because no longer time exists to estimate.
  if (current < last || index < current) {
    // An index past the table is taken as the longest time.
    const int32_t bounded = std::clamp(index, m_table->GetMinIndex(), last);
    return GetSpeed(bounded) / GetSpeed(current) * value;
  }
  return value;
}

double CExposureControllerZQ::BlackOffsetFor(int32_t channel) const {
  // A channel outside 0..2 reads entry 0. The offset is scaled by the binning factor and by 1/16:
  // an offset of 32 in binning mode 1 gives 32 × 2 × 0.0625 = 4.0.
  const int16_t offset = m_bbOffset[channel >= 0 && channel <= 2 ? channel : 0];
  return offset * BinningFactor(m_binning.load()) * 0.0625;
}

double CExposureControllerZQ::CalcEstimatedAeValueForSFLAuto(int32_t index, uint32_t value, int32_t channel,
                                                             int32_t current) const {
  const int32_t last = m_table->GetMaxIndex();
  if (current < last || index < current) {
    const int32_t bounded = std::clamp(index, m_table->GetMinIndex(), last);
    const double ratio = GetSpeed(bounded) / GetSpeed(current);
    // This equals (value + g) × ratio − g, so the offset-added level scales with time. Example:
    // value 50, g 4, ratio 2 gives 54 × 2 − 4 = 104; a negative result becomes 0.
    const double estimate = BlackOffsetFor(channel) * (ratio - 1.0) + value * ratio;
    return estimate < 0.0 ? 0.0 : estimate;
  }
  return value;
}

namespace {

// The judgement shared by the normal and SFL steps: the status against the estimate one band
// (k steps) away; while the index swings back and forth by k, the band widens by one step (judged
// with the normal estimate), and it narrows to one step when the picture is off target again.
template <typename Estimate, typename NormalEstimate>
int32_t Judge(JudgementState& j, int32_t current, Estimate estimate, NormalEstimate normalEstimate) {
  // On the first call the previous index is set to current, so the first recorded change is 0.
  if (!j.started) {
    j.previousIndex = current;
    j.started = true;
  }
  // The status is judged one band (step indices) beyond current, before the history is updated.
  int32_t status = estimate(current + j.step);
  StoreSpeedIndexVariationToBuffer(current - j.previousIndex, j.changes, kChangeHistory);
  // The band narrows only after this frame has already been judged with the widened step.
  if (j.oscillating != 0 && status != zq::parts::kAeStatusAppropriate) {
    j.step = 1;
    j.oscillating = 0;
  }
  j.previousIndex = current;
  // Example: with step 1 and the index alternating 10, 11, 10, 11, the changes become ±1, so the
  // step rises to 2 and the status is judged again at current + 2. Later ±1 changes no longer
  // match step 2, so the band stays wide until the picture is off target.
  if (IsSpeedIndexVibration(j.step, j.changes, kChangeHistory)) {
    ++j.step;
    j.oscillating = 1;
    status = normalEstimate(current + j.step);
  }
  return status;
}

}  // namespace

int CExposureControllerZQ::JudgeExposureStatusForNormalAuto(uint32_t value, int32_t index, uint32_t target,
                                                            int32_t* status) const {
  const auto normal = [&](int32_t at) {
    return DetermineExposureStatus(target, value, CalcEstimatedAeValueForNormalAuto(at, value, index));
  };
  *status = Judge(State().normal, index, normal, normal);
  return 1;
}

int CExposureControllerZQ::JudgeExposureStatusForSFLAuto(uint32_t value, int32_t channel, int32_t index,
                                                         uint32_t target, int32_t* status) const {
  const auto sfl = [&](int32_t at) {
    return DetermineExposureStatus(target, value, CalcEstimatedAeValueForSFLAuto(at, value, channel, index));
  };
  const auto normal = [&](int32_t at) {
    return DetermineExposureStatus(target, value, CalcEstimatedAeValueForNormalAuto(at, value, index));
  };
  *status = Judge(State().sfl, index, sfl, normal);
  return 1;
}

int CExposureControllerZQ::JudgeExposureStatusForSFL2(uint32_t value, int32_t index, uint32_t target,
                                                      int32_t* status) const {
  const auto normal = [&](int32_t at) {
    return DetermineExposureStatus(target, value, CalcEstimatedAeValueForNormalAuto(at, value, index));
  };
  *status = Judge(State().sfl2, index, normal, normal);
  return 1;
}

// --- Next time -------------------------------------------------------------------------------------

double CExposureControllerZQ::DetermineTargetValueForSaturation(double seconds, uint32_t target) {
  // The brightness a saturated picture is assumed to have: a long exposure is cut at once.
  if (seconds > 1.0 / 15.0) return 1.0;
  // Example: at 0.5 s (above 1/15) a saturated value is taken as 1, so the normal ratio is 1/245
  // and the next time is about 0.002 s.
  if (seconds > 0.002) return 10.0;
  if (seconds > 0.0002) return 50.0;
  if (seconds > 0.0001) return 100.0;
  return target;
}

double CExposureControllerZQ::DetermineTargetValueForSaturationInSFLAuto(double seconds, uint32_t target) {
  // Example: at 2 s a saturated SFL value is aimed at 54 rather than the target.
  if (seconds > 30.0) return 21.0;
  if (seconds > 1.0) return 54.0;
  if (seconds > 0.125) return 108.0;
  return target;
}

void CExposureControllerZQ::CalcNextAeShutterSpeedForNormalAuto(uint32_t value, tagCAM_RATIONAL current,
                                                                uint32_t target, tagCAM_RATIONAL* next,
                                                                int32_t* index) const {
  double seconds = 0.0;
  SecondsOf(current, &seconds);
  double ratio = 0.0;
  // A black picture multiplies the time by the target itself: with target 100, 1/100 s becomes 1
  // s.
  if (value == 0) {
    ratio = target;
  } else if (value < kSaturatedNormalValue) {
    // Example: value 50 and target 100 give a ratio of 2, so 1/60 s asks for 1/30 s.
    ratio = static_cast<double>(target) / value;
  } else {
    ratio = DetermineTargetValueForSaturation(seconds, target) / kSaturatedNormalValue;
  }
  // The search fills index and next with the table entry nearest the wanted time.
  BinarySearchNearestShutterSpeed(std::min(ratio * seconds, kLongestWantedSeconds), index, next, nullptr);
}

void CExposureControllerZQ::CalcNextAeShutterSpeedForSFLAuto(uint32_t value, int32_t channel, tagCAM_RATIONAL current,
                                                             uint32_t target, tagCAM_RATIONAL* next,
                                                             int32_t* index) const {
  auto& state = State();
  double seconds = 0.0;
  SecondsOf(current, &seconds);
  // Before the first SFL step the table's time at its minimum index serves as the previous time.
  const double previous = state.sflPreviousTimeSet ? state.sflPreviousTime : GetSpeed(m_table->GetMinIndex());
  const double g = BlackOffsetFor(channel);
  const bool saturated =
      value >= kSaturatedSflValue || (target < value && previous > seconds && m_histogramTopUnchanged.load() != 0);
  double numerator = target;
  double denominator = 1.0;
  if (saturated) {
    numerator = DetermineTargetValueForSaturationInSFLAuto(seconds, target) + g;
    denominator = value + g;
  } else if (value != 0) {
    // Example: target 100, value 50 and g 4 give 104 / 54, a ratio of about 1.93.
    numerator = target + g;
    denominator = value + g;
  } else if (g != 0.0) {
    numerator = target + g;
    // With a zero value the black offset alone is the denominator.
    denominator = g;
  }
  // A black offset that cancels the value leaves nothing to scale by: go by the value alone.
  double ratio =
      denominator > 0.0 ? numerator / denominator : (value != 0 ? static_cast<double>(target) / value : target);
  // Guards against a negative ratio, which a negative black offset can produce, so no negative
  // time is searched for.
  if (ratio < 0.0) ratio = 0.0;
  BinarySearchNearestShutterSpeed(std::min(ratio * seconds, kLongestWantedSeconds), index, next, nullptr);
  // Stored after the search, so the next call compares against the time this call started from.
  state.sflPreviousTime = seconds;
  state.sflPreviousTimeSet = true;
}

int CExposureControllerZQ::ApplyNextShutterSpeed(tagCAM_RATIONAL next, int32_t index) {
  // An unchanged time is not set again and counts as success; a failed set returns 0 and leaves
  // m_aeShutter unchanged.
  if (SameTime(next, m_aeShutter.Load())) return 1;
  if (SetShutterSpeedData(index) == 0) return 0;
  m_aeShutter.Store(next);
  return 1;
}

// --- Normal AE -----------------------------------------------------------------------------------

uint32_t CExposureControllerZQ::CorrectAeValueForNormalAuto(uint32_t value, int32_t index) const {
  const int32_t adjustment = m_adjustment.load();
  // With no adjustment the value is used as it is.
  if (adjustment == 0) return value;
  const double adjusted = GetFWSpeed(index, adjustment);
  // A non-positive or NaN adjusted time leaves the value uncorrected.
  if (!(adjusted > 0.0)) return value;
  // The head exposes the table's adjusted time; the value is scaled to the exact third-stop.
  const double corrected = GetSpeed(index) / std::pow(2.0, adjustment / 3.0) / adjusted * value + 0.5;
  // The result is value × table time / (2^(adjustment/3) × adjusted time), rounded by the +0.5; an
  // adjustment of 3 divides by 2. It is capped at the saturation value.
  return corrected >= kSaturatedNormalValue ? kSaturatedNormalValue : static_cast<uint32_t>(corrected);
}

int CExposureControllerZQ::ExecAeControlForNormalAuto() {
  // Runs only on the frame where counter 1 becomes due; the counter is reset before any of the
  // failure returns below.
  if (!CountDown(m_counters[1])) return 1;
  ResetAEExecCounter(static_cast<tagCAM_EXP_MODE>(m_mode.load()));
  const tagCAM_RATIONAL current = m_aeShutter.Load();
  uint32_t value = 0;
  if (GetAeValueForNormalAuto(&value) == 0) return 0;
  const int32_t index = GetSpeedIndex(current);
  // A current time that is not in the table sets an error and returns 0 before any judgement.
  if (index < 0) {
    SetError(kCAM_EXP_INVALID_SHUTTER_SPEED);
    return 0;
  }
  value = CorrectAeValueForNormalAuto(value, index);
  const uint32_t target = m_effectiveTarget.load();
  int32_t status = zq::parts::kAeStatusUnjudged;
  JudgeExposureStatusForNormalAuto(value, index, target, &status);
  m_status.store(status);
  // The status is stored even when the state does not let the time change.
  if (!IsExposureFree() || status == zq::parts::kAeStatusAppropriate) return 1;
  tagCAM_RATIONAL next{};
  int32_t nextIndex = 0;
  CalcNextAeShutterSpeedForNormalAuto(value, current, target, &next, &nextIndex);
  return ApplyNextShutterSpeed(next, nextIndex);
}

// --- SFL AE --------------------------------------------------------------------------------------

int CExposureControllerZQ::ExecAeControlForSFLAuto(const unsigned char* image, int width, int height, int bits) {
  // Counter 2 paces the SFL step the same way counter 1 paces the normal step.
  if (!CountDown(m_counters[2])) return 1;
  ResetAEExecCounter(static_cast<tagCAM_EXP_MODE>(m_mode.load()));
  const tagCAM_RATIONAL current = m_aeShutter.Load();
  uint32_t value = 0;
  int32_t channel = 0;
  int found = 0;
  // Only 32-bit and 16-bit frames are measured; any other depth skips the frame and returns 1.
  if (bits == 32) {
    found = GetAeValueInRegionForSFLAuto(image, width, height, &value, &channel);
  } else if (bits == 16) {
    found = GetAeValueInRegionForSFLAuto16(image, width, height, &value, &channel);
  } else {
    return 1;
  }
  if (found == 0) return 1;  // the region misses the picture: the frame is skipped
  value = CorrectAeValueForSFLAuto(value);
  // Published before the index check, so a failing index still leaves this frame's value.
  m_lastSflValue.store(value);
  const int32_t index = GetSpeedIndex(current);
  if (index < 0) {
    SetError(kCAM_EXP_INVALID_SHUTTER_SPEED);
    return 0;
  }
  const uint32_t target = m_effectiveTarget.load();
  int32_t status = zq::parts::kAeStatusUnjudged;
  JudgeExposureStatusForSFLAuto(value, channel, index, target, &status);
  m_status.store(status);
  if (!IsExposureFree() || status == zq::parts::kAeStatusAppropriate) return 1;
  tagCAM_RATIONAL next{};
  int32_t nextIndex = 0;
  CalcNextAeShutterSpeedForSFLAuto(value, channel, current, target, &next, &nextIndex);
  return ApplyNextShutterSpeed(next, nextIndex);
}

// --- Custom AE ---------------------------------------------------------------------------------------

int CExposureControllerZQ::ExecAeControlForCustomAuto(void* camera, const unsigned char* image, int width, int height,
                                                      int bits) {
  std::atomic<int32_t>& counter = m_counters[3];
  // Unlike CountDown, the frame on which the counter is already 0 runs: a counter of 3 skips three
  // frames and evaluates on the fourth.
  if (counter.load() != 0) {
    counter.store(counter.load() - 1);
    return 1;
  }
  int result = 1;
  const CAM_AE_EVALUATE_FUNC evaluate = m_evaluate.load();
  // Without a free state or a registered function nothing is evaluated, but the counter is still
  // reset below.
  if (IsExposureFree() && evaluate != nullptr) {
    tagCAM_RECTANGLE_EX region = m_regionBuffer;
    tagCAM_RATIONAL current = m_aeShutter.Load();
    // Preset to the current time: a function that leaves it changes nothing.
    tagCAM_RATIONAL next = current;
    // The function receives the last stored status and may replace it; whatever it leaves is
    // stored.
    auto status = static_cast<tagCAM_AE_STATUS>(m_status.load());
    tagCAM_ERROR error = kCAM_NO_ERROR;
    const int answer = evaluate(camera, image, width, height, bits, &region, m_effectiveTarget.load(), &current, &next,
                                &status, &error, m_evaluateUser.load());
    m_status.store(status);
    // An error fails the frame and the next time is not applied.
    if (error != kCAM_NO_ERROR) {
      SetError(error);
      result = 0;
    } else {
      // A next time without a denominator is no time at all.
      if (next.denominator != 0 && !SameTime(next, m_aeShutter.Load())) {
        tagCAM_RATIONAL listed = next;
        // SetAeShutterSpeed receives a copy it may change; m_aeShutter stores what it leaves
        // there.
        if (SetAeShutterSpeed(&listed) != 0) {
          m_aeShutter.Store(listed);
        } else {
          result = 0;
        }
      }
      // A zero answer from the function fails the frame even after a new time has been applied.
      if (answer == 0) result = 0;
    }
  }
  // Always resets with mode 3, whatever m_mode holds.
  ResetAEExecCounter(static_cast<tagCAM_EXP_MODE>(3));
  return result;
}
