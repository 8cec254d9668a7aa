// The eight-colour hue calculations (see HueCalculations.h).
// Threads: pure functions on the caller's thread.
#include "HueCalculations.h"

#include <algorithm>
#include <cmath>

#include "AdjustTables.h"
#include "ColorAdjustEngine.h"
#include "modules/common/SupportRoutines.h"

namespace corvale {

namespace {

// Brings an angle one turn back into 0 ... 359; it suits only angles at most one turn outside,
// such as an axis plus its hue shift or a degree plus or minus half a range.
int32_t WrapOnce(int32_t angle) {
  if (angle < 0) return angle + kDegrees;
  if (angle >= kDegrees) return angle - kDegrees;
  return angle;
}

}  // namespace

int32_t HueOfColour(uint16_t r, uint16_t g, uint16_t b) {
  const double R = r, G = g, B = b;
  const double cb = 0.5 * B - (0.1687 * R + 0.3312 * G);
  const double cr = 0.5 * R - 0.4187 * G - 0.0813 * B;
  return qelmodule::CalcHueAngle(cb, cr);
}

HRESULT CalcOriginalHue(uint16_t r, uint16_t g, uint16_t b, const int32_t* hue, const int32_t* angles,
                        int32_t* degree) {
  if (hue == nullptr || angles == nullptr || degree == nullptr) return E_INVALIDARG;
  // A grey has no hue, so it fails before any angle is computed.
  if (r == g && g == b) return E_FAIL;
  double theta = HueOfColour(r, g, b);
  int32_t shifted[kAxes];
  // shifted[i] is where axis i lies once its hue parameter has moved it.
  for (int i = 0; i < kAxes; ++i) shifted[i] = WrapOnce(angles[i] + HueDegrees(hue[i]));
  // first becomes the lowest index whose shifted axis is at or above theta, and stays kAxes when
  // none is.
  int first = kAxes;
  for (int i = 0; i < kAxes; ++i) {
    if (shifted[i] >= theta) {
      first = i;
      break;
    }
  }
  double answer;
  // Theta lies between shifted axes i-1 and i and is mapped linearly back into the original
  // sector: angles 0 and 45 shifted to 10 and 40 with theta 25 give 0 + trunc(45 / 30 * 15) = 22.
  if (first >= 1 && first < kAxes) {
    const int i = first;
    // Two shifted axes on one angle would divide by zero, so the lower axis's own angle is taken.
    if (shifted[i] == shifted[i - 1]) {
      answer = angles[i - 1];
    } else {
      answer = angles[i - 1] + std::trunc(static_cast<double>(angles[i] - angles[i - 1]) /
                                          (shifted[i] - shifted[i - 1]) * (theta - shifted[i - 1]));
    }
  } else {
    // Otherwise theta is in the sector that crosses 0 from axis 7 to axis 0; below shifted[0] it
    // moves up a turn so it is measured from shifted[7].
    if (first == 0) theta += kDegrees;
    const double span = shifted[0] - shifted[kAxes - 1] + kDegrees;
    answer = span == 0 ? angles[kAxes - 1]
                       : angles[kAxes - 1] + std::trunc((angles[0] - angles[kAxes - 1] + kDegrees) / span *
                                                        (theta - shifted[kAxes - 1]));
  }
  // In the crossing sector the answer can reach 360 or more, hence the wrap.
  int32_t result = static_cast<int32_t>(answer);
  if (result < 0) result += kDegrees;
  if (result >= kDegrees) result -= kDegrees;
  *degree = result;
  return S_OK;
}

double InterpolateAxes(const int32_t* a, const int32_t* v, int32_t x) {
  const double X = x;
  double dL, dU, lowerValue, upperValue, sameAngleValue;
  // x is past both a[0] and a[7], so it is in the crossing sector from a[7] up to a[0] + 360.
  if (a[0] < x && a[kAxes - 1] < x) {
    dU = std::fabs(a[0] - X + kDegrees);
    dL = std::fabs(X - a[kAxes - 1]);
    lowerValue = v[kAxes - 1];
    upperValue = v[0];
    sameAngleValue = v[kAxes - 1];
  } else if (a[0] < x) {
    int i = 1;
    while (i < kAxes - 1 && x > a[i]) ++i;
    dU = std::fabs(a[i] - X);
    dL = std::fabs(X - a[i - 1]);
    lowerValue = v[i - 1];
    upperValue = v[i];
    sameAngleValue = v[i];
  } else {
    // x is at or below a[0], so a[7] is counted a turn lower.
    dU = std::fabs(a[0] - X);
    dL = std::fabs(X - a[kAxes - 1] + kDegrees);
    lowerValue = v[kAxes - 1];
    upperValue = v[0];
    sameAngleValue = v[0];
  }
  // Axes 0 (value 10) and 45 (value 20) at x = 15 give dL 15, dU 30 and 10 * 15 / 45 + 20 * 30 /
  // 45, about 16.67.
  const double sum = dL + dU;
  if (sum == 0) return sameAngleValue;
  // The weights are kept as the camera's programming expects them: each value is weighted by
  // the distance from the other axis's side as written, not by the nearer axis.
  return lowerValue * dL / sum + upperValue * dU / sum;
}

HRESULT CalcEmphasis(int32_t degree, int32_t range, const int32_t* current24, int32_t* out24) {
  if (out24 == nullptr || degree < 0 || degree >= kDegrees || range < 2 || range > 354) return E_INVALIDARG;
  const int32_t c = range / 2;
  const int32_t L = degree - c, M = degree, U = degree + c;
  const int32_t wrapped[3] = {WrapOnce(L), WrapOnce(M), WrapOnce(U)};
  int k = 0;
  // k is 0 when L went below 0, 1 when U went past 359 and 2 when nothing wrapped, since the
  // wrapped value is then the largest.
  for (int i = 1; i < 3; ++i) {
    if (wrapped[i] > wrapped[k]) k = i;
  }
  // h spreads the remaining axes over the rest of the circle: range 60 gives h = 50.
  const int32_t h = (kDegrees - range) / 6;
  int32_t* angles = out24 + kAngleGroup;
  int32_t* hue = out24 + kHueGroup;
  int32_t* sat = out24 + kSatGroup;
  int centre;
  if (k == 0) {
    // Degree 10 with range 60 gives 10, 40, 90, 140, 190, 240, 290 and -20, which wraps to 340
    // below.
    const int32_t axes[kAxes] = {M, U, U + h, U + 2 * h, U + 3 * h, U + 4 * h, U + 5 * h, L};
    for (int i = 0; i < kAxes; ++i) angles[i] = axes[i];
    centre = 0;
  } else if (k == 1) {
    const int32_t axes[kAxes] = {U, U + h, U + 2 * h, U + 3 * h, U + 4 * h, U + 5 * h, L, M};
    for (int i = 0; i < kAxes; ++i) angles[i] = axes[i];
    centre = 7;
  } else {
    // Without a wrap the five spare axes sit one degree apart, n above U as far as 359 allows and
    // the rest below L: degree 100 with range 60 gives 70, 100, 130, 131 ... 135 and centre 1.
    const int32_t n = std::min(std::max(359 - U, 0), 5);
    int i = 0;
    for (int32_t a = L - (5 - n); a < L; ++a) angles[i++] = a;
    angles[i++] = L;
    centre = i;
    angles[i++] = M;
    angles[i++] = U;
    for (int32_t a = U + 1; a <= U + n; ++a) angles[i++] = a;
  }
  for (int i = 0; i < kAxes; ++i) {
    angles[i] = WrapOnce(angles[i]);
    hue[i] = 0;
    sat[i] = kParameterMin;
  }
  sat[centre] = 0;
  if (current24 != nullptr) {
    const int32_t* currentAngles = current24 + kAngleGroup;
    const int32_t* currentHue = current24 + kHueGroup;
    const int32_t* currentSat = current24 + kSatGroup;
    hue[centre] = static_cast<int32_t>(std::trunc(InterpolateAxes(currentAngles, currentHue, angles[centre])));
    sat[centre] = static_cast<int32_t>(std::trunc(InterpolateAxes(currentAngles, currentSat, angles[centre])));
    // The two neighbours, counted around the circle, take only the interpolated hue, so their
    // saturation stays -128.
    for (const int neighbour : {(centre + kAxes - 1) % kAxes, (centre + 1) % kAxes}) {
      hue[neighbour] = static_cast<int32_t>(std::trunc(InterpolateAxes(currentAngles, currentHue, angles[neighbour])));
    }
  }
  return S_OK;
}

}  // namespace corvale
