// The shutter-time table classes over the constant lists.
#include "parts/ExposureTime.h"

#include <algorithm>
#include <cmath>

#include "shutter/ShutterTableData.h"

using zq::parts::shutter::kShutterCountZQ10;
using zq::parts::shutter::kShutterCountZQ13;
using zq::parts::shutter::kShutterCountZQ40BW;
using zq::parts::shutter::kShutterTableZQ10;
using zq::parts::shutter::kShutterTableZQ13;
using zq::parts::shutter::kShutterTableZQ40BW;
using zq::parts::shutter::ShutterPair;

namespace {

// A listed pair divided by the greatest common divisor of its two values.
ShutterPair Reduced(const ShutterPair& pair) {
  // The divisor is zero only when both values are zero; that pair is returned unchanged to avoid
  // dividing by zero. Example: 10/1000 has divisor 10, giving 1/100.
  const uint32_t divisor = CExposureTimeZQ40BW::CalcGreatestCommonDivisor(pair.denominator, pair.numerator);
  if (divisor == 0) return pair;
  return {pair.numerator / divisor, pair.denominator / divisor};
}

// A pair with a zero denominator makes ReferenceOf fail, so this answers 0.
int32_t ReferenceOfPair(const ShutterPair& pair) {
  int32_t reference = 0;
  CExposureTime::ReferenceOf(pair.numerator, pair.denominator, &reference);
  return reference;
}

}  // namespace

// --- Base ----------------------------------------------------------------------------------------

CExposureTime::~CExposureTime() = default;

// Returns 0.0 rather than dividing by a zero denominator.
double CExposureTime::GetApp(int32_t index) const {
  const uint32_t denominator = GetAppDenominator(index);
  return denominator == 0 ? 0.0 : static_cast<double>(GetAppNumerator(index)) / denominator;
}

tagCAM_RATIONAL CExposureTime::GetAppRational(int32_t index) const {
  return {GetAppNumerator(index), GetAppDenominator(index)};
}

// Rounds numerator/denominator x 100000 to the nearest integer by adding 0.5 and truncating, and
// saturates at INT32_MAX. Example: 1/3 gives 33333.33 + 0.5, which truncates to 33333. On false,
// *reference is left unchanged.
bool CExposureTime::ReferenceOf(uint32_t numerator, uint32_t denominator, int32_t* reference) {
  if (denominator == 0 || reference == nullptr) return false;
  const double value = static_cast<double>(numerator) / denominator * 100000.0 + 0.5;
  *reference = value >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(value);
  return true;
}

// Clamps any index into GetMinIndex()..GetMaxIndex(), so an out-of-range index reads the first or
// last row instead of reading past the array.
int32_t CExposureTime::Bounded(int32_t index) const { return std::clamp(index, GetMinIndex(), GetMaxIndex()); }

// The step range -6..6 matches the 13 adjusted columns of the ZQ10 rows.
int32_t CExposureTime::BoundedStep(int32_t step) { return std::clamp(step, -6, 6); }

double CExposureTime::ComputedAdjustment(int32_t index, int32_t step) const {
  // Each step is a third of a power of two, and positive steps shorten the time. Example: step 3
  // gives a factor of 0.5, so 1/60 becomes 1/120. Steps beyond ±6 act as ±6.
  const double factor = std::pow(2.0, -static_cast<double>(BoundedStep(step)) / 3.0);
  const double shortest = GetApp(GetMinIndex());
  const double longest = GetApp(GetMaxIndex());
  const double adjusted = GetApp(index) * factor;
  // The result is held within the values at the minimum and maximum index.
  if (adjusted >= longest) return longest;
  if (adjusted <= shortest) return shortest;
  return adjusted;
}

// --- ZQ40 ----------------------------------------------------------------------------------------

uint32_t CExposureTimeZQ40BW::CalcGreatestCommonDivisor(uint32_t a, uint32_t b) {
  // Euclid's algorithm. Example: a=1000, b=10 gives rest 0, so a becomes 10 and b becomes 0, and
  // the answer is 10. A zero argument yields the other argument.
  while (b != 0) {
    const uint32_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

// The pair is reduced again on every call, because the list itself stores unreduced pairs.
uint32_t CExposureTimeZQ40BW::GetAppDenominator(int32_t index) const {
  return Reduced(kShutterTableZQ40BW[Bounded(index)]).denominator;
}

uint32_t CExposureTimeZQ40BW::GetAppNumerator(int32_t index) const {
  return Reduced(kShutterTableZQ40BW[Bounded(index)]).numerator;
}

double CExposureTimeZQ40BW::GetAdjustment(int32_t index, int32_t step) const { return ComputedAdjustment(index, step); }

// For this list the firmware values are the reduced app values.
uint32_t CExposureTimeZQ40BW::GetFWDenominator(int32_t index) const { return GetAppDenominator(index); }

uint32_t CExposureTimeZQ40BW::GetFWNumerator(int32_t index) const { return GetAppNumerator(index); }

// Index 710 is the last row of the 711-entry list.
int32_t CExposureTimeZQ40BW::GetMaxIndex() const { return kShutterCountZQ40BW - 1; }

int32_t CExposureTimeZQ40BW::GetMinIndex() const { return 0; }

// Reducing does not change the quotient, so this matches the reference of the listed pair.
int32_t CExposureTimeZQ40BW::GetReference(int32_t index) const {
  return ReferenceOfPair(Reduced(kShutterTableZQ40BW[Bounded(index)]));
}

// --- ZQ10 ----------------------------------------------------------------------------------------

uint32_t CExposureTimeZQ10::GetAppDenominator(int32_t index) const {
  // ZQ10 rows carry precomputed app, firmware, reference and adjusted columns, so nothing is
  // derived here.
  return kShutterTableZQ10[Bounded(index)].appDenominator;
}

uint32_t CExposureTimeZQ10::GetAppNumerator(int32_t index) const {
  return kShutterTableZQ10[Bounded(index)].appNumerator;
}

tagCAM_RATIONAL CExposureTimeZQ10::GetAdjustmentRational(int32_t index, int32_t step) const {
  // Maps step -6..6 onto columns 0..12. Example: step 0 reads adjusted[6], and step -6 reads
  // adjusted[0].
  const ShutterPair& pair = kShutterTableZQ10[Bounded(index)].adjusted[BoundedStep(step) + 6];
  return {pair.numerator, pair.denominator};
}

double CExposureTimeZQ10::GetAdjustment(int32_t index, int32_t step) const {
  const tagCAM_RATIONAL time = GetAdjustmentRational(index, step);
  return static_cast<double>(time.numerator) / time.denominator;
}

uint32_t CExposureTimeZQ10::GetFWDenominator(int32_t index) const {
  return kShutterTableZQ10[Bounded(index)].fwDenominator;
}

uint32_t CExposureTimeZQ10::GetFWNumerator(int32_t index) const {
  return kShutterTableZQ10[Bounded(index)].fwNumerator;
}

int32_t CExposureTimeZQ10::GetMaxIndex() const { return kShutterCountZQ10 - 1; }

int32_t CExposureTimeZQ10::GetMinIndex() const { return 0; }

int32_t CExposureTimeZQ10::GetReference(int32_t index) const {
  return static_cast<int32_t>(kShutterTableZQ10[Bounded(index)].reference);
}

// --- ZQ13 (and ZQ20) ------------------------------------------------------------------------------

uint32_t CExposureTimeZQ13::GetAppDenominator(int32_t index) const {
  // The app values are reduced, while GetFWNumerator and GetFWDenominator return the pair exactly
  // as listed.
  return Reduced(kShutterTableZQ13[Bounded(index)]).denominator;
}

uint32_t CExposureTimeZQ13::GetAppNumerator(int32_t index) const {
  return Reduced(kShutterTableZQ13[Bounded(index)]).numerator;
}

double CExposureTimeZQ13::GetAdjustment(int32_t index, int32_t step) const { return ComputedAdjustment(index, step); }

uint32_t CExposureTimeZQ13::GetFWDenominator(int32_t index) const {
  return kShutterTableZQ13[Bounded(index)].denominator;
}

uint32_t CExposureTimeZQ13::GetFWNumerator(int32_t index) const { return kShutterTableZQ13[Bounded(index)].numerator; }

int32_t CExposureTimeZQ13::GetMaxIndex() const { return kShutterCountZQ13 - 1; }

int32_t CExposureTimeZQ13::GetMinIndex() const { return 0; }

int32_t CExposureTimeZQ13::GetReference(int32_t index) const {
  return ReferenceOfPair(kShutterTableZQ13[Bounded(index)]);
}
