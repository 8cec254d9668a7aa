#pragma once
// The eight-colour service's two calculations on axis angles and parameter values (no image):
// the hue a colour had before the current parameters moved it, and the parameters that keep one
// hue range and grey out the rest.
// Threads: pure functions on the caller's thread.
#include <cstdint>

#include "platform/Types.h"

namespace corvale {

// The hue (0 ... 359) of the colour R, G, B before the hue parameters moved the axes; E_FAIL for
// R = G = B. hue and angles hold 8 values each.
HRESULT CalcOriginalHue(uint16_t r, uint16_t g, uint16_t b, const int32_t* hue, const int32_t* angles, int32_t* degree);

// The value at angle x interpolated over the axes a[8] with values v[8]; each value is weighted by
// its distance from the other axis of the pair, and where both distances are 0 the axis's own
// value is taken.
double InterpolateAxes(const int32_t* a, const int32_t* v, int32_t x);

// Emphasis of degree (0 ... 359) with range (2 ... 354) into out24 (angles, hue, sat): all hue 0
// and all saturation -128 except at the centre axis and its two neighbours, which take their
// values from the current parameters (current24: angles, hue, sat) or, without them, hue 0 and
// saturation 0 at the centre. E_INVALIDARG for a degree or range out of bounds.
HRESULT CalcEmphasis(int32_t degree, int32_t range, const int32_t* current24, int32_t* out24);

// The hue of R, G, B as the module measures it: Cb, Cr of the colour in double precision, then
// CalcHueAngle.
int32_t HueOfColour(uint16_t r, uint16_t g, uint16_t b);

}  // namespace corvale
