// The scalar pixel loops of the eight-axis engine (see ScalarReference.h).
// Threads: the caller's thread only.
#include "ScalarReference.h"

#include <algorithm>
#include <cstdlib>

#include "AdjustTables.h"

namespace corvale::reference {

namespace {

constexpr int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Maps the ratio num / den, where callers pass num no greater than den, to an index g in 0..64 and
// returns kArctanDegree[g]. When den has at least s = bits - 6 significant bits, it blends
// kReciprocalQ12 entries idx and idx + 1 with weights (1 << s) - frac and frac, which sum to 1 <<
// s. For bits 14 and den 1000: s is 8, idx 3, frac 232, weights 24 and 232.
int32_t CalcAtanDegree(uint32_t num, uint32_t den, uint32_t bits) {
  const int s = static_cast<int>(bits) - 6;
  int64_t g;
  if (den >= (1u << s)) {
    const uint32_t idx = den >> s;
    const uint32_t frac = den - (idx << s);
    int64_t r = int64_t{kReciprocalQ12[idx]} * ((1 << s) - frac) + int64_t{kReciprocalQ12[idx + 1]} * frac;
    if (s > 0) r = RoundShift(r, s);
    // The shift by s + 12 removes the Q12 scale of r and the 2^s by which den exceeds idx, leaving
    // num / den in 64ths.
    g = (int64_t{num} * r * 64) >> (s + 12);
  } else {
    // For a small den, both values are shifted by bits - 12 instead (right by 2 for 14 bits, left
    // by 4 for 8 bits), and the table entry at denScaled is read directly. A denScaled of 0 gives
    // g = 64.
    const int u = static_cast<int>(bits) - 12;
    const uint32_t denScaled = u >= 0 ? den >> u : den << -u;
    const uint32_t numScaled = u >= 0 ? num >> u : num << -u;
    g = denScaled > 0 ? (int64_t{kReciprocalQ12[denScaled]} * numScaled) >> 6 : 64;
  }
  // The clamp keeps the index inside 0..64 whatever the table products give.
  return kArctanDegree[std::clamp<int64_t>(g, 0, 64)];
}

// Returns the hue in whole degrees within 0..359, with positive cr at 0 and positive cb at 90.
// Axis points return fixed angles; cb = cr = 0 gives 90. Otherwise the smaller magnitude is
// divided by the larger, so the ratio never exceeds 1, and the signs fold the angle into its
// quadrant. For cb = 3 and cr = -5, f is taken for 3/5 and the result is 180 - f.
int32_t CalcHueDegree(int32_t cb, int32_t cr, uint32_t bits) {
  if (cr == 0) return cb >= 0 ? 90 : 270;
  if (cb == 0) return cr > 0 ? 0 : 180;
  const uint32_t a = static_cast<uint32_t>(std::abs(cb));
  const uint32_t c = static_cast<uint32_t>(std::abs(cr));
  if (a <= c) {
    const int32_t f = CalcAtanDegree(a, c, bits);
    if (cb > 0) return cr > 0 ? f : 180 - f;
    if (cr < 0) return 180 + f;
    // For f = 0 this returns 0 rather than 360, so the result stays within 0..359.
    return f == 0 ? 0 : 360 - f;
  }
  // Here |cb| is larger, so the angle is measured from the cb axis and f is added to or taken from
  // 90 or 270.
  const int32_t f = CalcAtanDegree(c, a, bits);
  if (cb > 0) return cr > 0 ? 90 - f : 90 + f;
  return cr < 0 ? 270 - f : 270 + f;
}

// Turns (cb, cr) by the table angle h in Q14 and brings the result back through RoundShift by 14.
// A negative h reads the tables at -h and flips the sine terms, so the tables are only indexed
// with non-negative values. h = 0 leaves the pair untouched.
void Rotate(int32_t h, int32_t* cb, int32_t* cr) {
  if (h == 0) return;
  const int64_t b = *cb;
  const int64_t r = *cr;
  if (h > 0) {
    *cb = static_cast<int32_t>(RoundShift(kCosineQ14[h] * b + kSineQ14[h] * r, 14));
    *cr = static_cast<int32_t>(RoundShift(kCosineQ14[h] * r - kSineQ14[h] * b, 14));
  } else {
    const int32_t k = -h;
    *cb = static_cast<int32_t>(RoundShift(kCosineQ14[k] * b - kSineQ14[k] * r, 14));
    *cr = static_cast<int32_t>(RoundShift(kCosineQ14[k] * r + kSineQ14[k] * b, 14));
  }
}

// Interpolates the saturation at degree d from the two axes around it. Each axis value is weighted
// by the distance to the other axis, so the nearer axis weighs more, and q is read from
// kReciprocalQ14 at the summed distance less one. The max with 0 keeps that index at 0 when both
// distances are 0. none is set when both saturations are 0, so callers can skip the gain step.
void SaturationWeights(const ColorAdjustWork& work, const int32_t* sat, int32_t d, int64_t* w, int64_t* q, bool* none) {
  const int32_t sL = sat[work.lowerAxis[d]];
  const int32_t sU = sat[work.upperAxis[d]];
  *none = sL == 0 && sU == 0;
  const int32_t t0 = work.upperDistance[d];
  const int32_t t1 = work.lowerDistance[d];
  *w = int64_t{sL} * t0 + int64_t{sU} * t1;
  *q = kReciprocalQ14[std::max(t0 + t1 - 1, 0)];
}

void AdjustChroma8bit(const ColorAdjustWork& work, const int32_t* sat, int32_t degree, int32_t* cb, int32_t* cr) {
  int64_t w, q;
  bool none;
  SaturationWeights(work, sat, degree, &w, &q, &none);
  if (!none) {
    // The 8-bit path forms the gain w * q once and takes a single rounded shift of 21, so each
    // component gains value * m / 2^21.
    const int64_t m = w * q;
    *cb += static_cast<int32_t>(RoundShift(m * *cb, 21));
    *cr += static_cast<int32_t>(RoundShift(m * *cr, 21));
  }
  // The hue shift is looked up by the degree measured before saturation and is applied after it.
  Rotate(work.hueShift[degree], cb, cr);
}

void AdjustChroma14bit(const ColorAdjustWork& work, const int32_t* sat, int32_t degree, int32_t* cb, int32_t* cr) {
  int64_t w, q;
  bool none;
  SaturationWeights(work, sat, degree, &w, &q, &none);
  // The 14-bit path rounds twice: first q * value by 7, then times w by 14. The total shift is the
  // same 21 bits, but the intermediate rounding changes low bits, so this order must stay for the
  // kernels to match.
  if (!none) {
    *cb += static_cast<int32_t>(RoundShift(w * RoundShift(q * *cb, 7), 14));
    *cr += static_cast<int32_t>(RoundShift(w * RoundShift(q * *cr, 7), 14));
  }
  Rotate(work.hueShift[degree], cb, cr);
}

// Keeps the low 8 bits and reads them as signed: 0x01FF gives -1 and 0x0080 gives -128.
inline int32_t LowByte(int16_t sample) { return static_cast<int8_t>(static_cast<uint16_t>(sample) & 0xFF); }

}  // namespace

// Each pixel is three int16 values Y, Cb, Cr. Y is copied as is and only chroma is adjusted; a
// pixels value of zero or less does nothing.
void AdjustPixels14(const ColorAdjustWork& tables, const int32_t* sat, const int16_t* in, int16_t* out,
                    int64_t pixels) {
  constexpr uint32_t kBits = 14;
  // lo and hi are the signed 14-bit output range, -8192 to 8191.
  constexpr int32_t lo = -(1 << (kBits - 1));
  constexpr int32_t hi = (1 << (kBits - 1)) - 1;
  constexpr int32_t limit = ChromaLimit(kBits);
  for (int64_t p = 0; p < pixels; ++p) {
    const int16_t* source = in + 3 * p;
    // Input chroma is clamped to plus or minus limit before the angle is taken.
    int32_t cb = Clamp(source[1], -limit, limit);
    int32_t cr = Clamp(source[2], -limit, limit);
    const int32_t d = CalcHueDegree(cb, cr, kBits);
    reference::AdjustChroma14bit(tables, sat, d, &cb, &cr);
    int16_t* target = out + 3 * p;
    target[0] = source[0];
    target[1] = static_cast<int16_t>(Clamp(cb, lo, hi));
    target[2] = static_cast<int16_t>(Clamp(cr, lo, hi));
  }
}

void AdjustPixels8(const ColorAdjustWork& tables, const int32_t* sat, const int16_t* in, int16_t* out, int64_t pixels) {
  constexpr uint32_t kBits = 8;
  constexpr int32_t lo = -(1 << (kBits - 1));
  constexpr int32_t hi = (1 << (kBits - 1)) - 1;
  for (int64_t p = 0; p < pixels; ++p) {
    const int16_t* source = in + 3 * p;
    // Only the low byte of each chroma sample is used, so no input clamp is needed, and the upper
    // byte of the source is dropped.
    int32_t cb = LowByte(source[1]);
    int32_t cr = LowByte(source[2]);
    const int32_t d = CalcHueDegree(cb, cr, kBits);
    reference::AdjustChroma8bit(tables, sat, d, &cb, &cr);
    int16_t* target = out + 3 * p;
    target[0] = source[0];
    // The result is clamped to -128..127 and stored back in the int16.
    target[1] = static_cast<int16_t>(Clamp(cb, lo, hi));
    target[2] = static_cast<int16_t>(Clamp(cr, lo, hi));
  }
}

}  // namespace corvale::reference
