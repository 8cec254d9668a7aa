// The eight-axis colour engine (see ColorAdjustEngine.h).
// Threads: entries and their per-degree tables on the command's thread; pixels (and the 8-bit result
// table) on OpenMP worker threads.
#include "ColorAdjustEngine.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "AdjustTables.h"
#include "ChromaKernels.h"

namespace corvale {

namespace {

using qelmodule::AddErrorLog;
using qelmodule::kLogError;
using qelmodule::kLogWarning;

constexpr int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The checks both entries make before any work; false after adding the failing check's line.
bool CheckEntry(ColorAdjustWork* work, const ColorImageDesc* input, const int32_t* parameters,
                const ColorImageDesc* output, const char* invalidText) {
  if (input == nullptr || parameters == nullptr || output == nullptr) {
    AddErrorLog(work, kLogError, "%s", invalidText);
    return false;
  }
  const int32_t* angle = parameters + kAngleGroup;
  const int32_t* hue = parameters + kHueGroup;
  const int32_t* sat = parameters + kSatGroup;
  int32_t shifted[kAxes];
  for (int i = 0; i < kAxes; ++i) {
    if (hue[i] < kParameterMin || hue[i] > kParameterMax) {
      AddErrorLog(work, kLogError, "Hue parameter invalid: Hue_Param[%d]=%d", i, hue[i]);
      return false;
    }
    if (sat[i] < kParameterMin || sat[i] > kParameterMax) {
      AddErrorLog(work, kLogError, "Saturation parameter invalid: Sat_Param[%d]=%d", i, sat[i]);
      return false;
    }
    if (angle[i] < 0 || angle[i] >= kDegrees) {
      AddErrorLog(work, kLogError, "Angle of axis invalid: Ang_Org_Param[%d]=%d", i, angle[i]);
      return false;
    }
    shifted[i] = angle[i] + HueDegrees(hue[i]);
    if (shifted[i] < 0) {
      shifted[i] += kDegrees;
    } else if (shifted[i] >= kDegrees) {
      shifted[i] -= kDegrees;
    }
  }
  for (int j = 0; j + 1 < kAxes; ++j) {
    if (angle[j] >= angle[j + 1]) {
      AddErrorLog(work, kLogError, "Axis are not all ascending");
      return false;
    }
    if (shifted[j] >= shifted[j + 1]) {
      AddErrorLog(work, kLogError, "After swap, Axis are not all ascending");
      return false;
    }
  }
  if (input->colourSpace != kColourSpaceYCbCr) {
    AddErrorLog(work, kLogError, "Input image is not YCbCr space-color format");
    return false;
  }
  return true;
}

void CopyDescription(const ColorImageDesc& input, ColorImageDesc* output) {
  output->width = input.width;
  output->height = input.height;
  output->channels = input.channels;
  output->effectiveBits = input.effectiveBits;
  output->colourSpace = input.colourSpace;
}

int64_t PixelCount(const ColorImageDesc& image) { return int64_t{image.width} * int64_t{image.height}; }

// Below this many pixels a loop runs on the calling thread alone: waking the workers costs more
// than the pixels (the bytes are the same either way).
constexpr int64_t kParallelPixels = 16384;

// Rotation of a pair by h whole degrees (-20 ... 20) in Q14.
inline void Rotate(int32_t h, int32_t* cb, int32_t* cr) {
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

// The lower axis's and upper axis's weights of degree d: w = sL * T0 + sU * T1, q = Q[span - 1].
inline void SaturationWeights(const ColorAdjustWork& work, const int32_t* sat, int32_t d, int64_t* w, int64_t* q,
                              bool* none) {
  const int32_t sL = sat[work.lowerAxis[d]];
  const int32_t sU = sat[work.upperAxis[d]];
  *none = sL == 0 && sU == 0;
  const int32_t t0 = work.upperDistance[d];
  const int32_t t1 = work.lowerDistance[d];
  *w = int64_t{sL} * t0 + int64_t{sU} * t1;
  *q = kReciprocalQ14[std::max(t0 + t1 - 1, 0)];
}

}  // namespace

void BuildAxisTables(ColorAdjustWork* work, const int32_t* angles, const int32_t* hue) {
  if (work == nullptr) return;
  if (angles == nullptr || hue == nullptr) {
    AddErrorLog(work, kLogError, "ERROR: Invalid input parameters");
    return;
  }
  // 360 short steps: on the calling thread, as waking the workers for them costs more (each
  // degree is independent, so any split gives the same tables).
  for (int d = 0; d < kDegrees; ++d) {
    int32_t upper, lower, shiftedSpan, lowerAxis, upperAxis;
    if (angles[0] <= d && d < angles[kAxes - 1]) {
      int j = 1;
      while (j < kAxes - 1 && d >= angles[j]) ++j;
      lowerAxis = j - 1;
      upperAxis = j;
      upper = angles[j] - d;
      lower = d - angles[j - 1];
      shiftedSpan = (angles[j] + HueDegrees(hue[j])) - (angles[j - 1] + HueDegrees(hue[j - 1]));
    } else {
      lowerAxis = kAxes - 1;
      upperAxis = 0;
      if (d < angles[0]) {
        upper = angles[0] - d;
        lower = d - angles[kAxes - 1] + kDegrees;
      } else {
        upper = angles[0] - d + kDegrees;
        lower = d - angles[kAxes - 1];
      }
      shiftedSpan = (angles[0] + kDegrees + HueDegrees(hue[0])) - (angles[kAxes - 1] + HueDegrees(hue[kAxes - 1]));
    }
    const int32_t span = std::clamp(upper + lower, 1, kReciprocalQ14Size);
    const int64_t t = lower;
    const int64_t mapped = RoundShift(int64_t{kReciprocalQ14[span - 1]} * shiftedSpan * t, 14);
    work->upperDistance[d] = upper;
    work->lowerDistance[d] = lower;
    work->lowerAxis[d] = lowerAxis;
    work->upperAxis[d] = upperAxis;
    work->hueShift[d] = Clamp(static_cast<int32_t>(mapped - t) + HueDegrees(hue[lowerAxis]), -20, 20);
  }
}

int32_t CalcAtanDegree(uint32_t num, uint32_t den, uint32_t bits) {
  const int s = static_cast<int>(bits) - 6;
  int64_t g;
  if (den >= (1u << s)) {
    const uint32_t idx = den >> s;
    const uint32_t frac = den - (idx << s);
    int64_t r = int64_t{kReciprocalQ12[idx]} * ((1 << s) - frac) + int64_t{kReciprocalQ12[idx + 1]} * frac;
    if (s > 0) r = RoundShift(r, s);
    g = (int64_t{num} * r * 64) >> (s + 12);
  } else {
    const int u = static_cast<int>(bits) - 12;
    const uint32_t denScaled = u >= 0 ? den >> u : den << -u;
    const uint32_t numScaled = u >= 0 ? num >> u : num << -u;
    g = denScaled > 0 ? (int64_t{kReciprocalQ12[denScaled]} * numScaled) >> 6 : 64;
  }
  return kArctanDegree[std::clamp<int64_t>(g, 0, 64)];
}

int32_t CalcHueDegree(int32_t cb, int32_t cr, uint32_t bits) {
  if (cr == 0) return cb >= 0 ? 90 : 270;
  if (cb == 0) return cr > 0 ? 0 : 180;
  const uint32_t a = static_cast<uint32_t>(std::abs(cb));
  const uint32_t c = static_cast<uint32_t>(std::abs(cr));
  if (a <= c) {
    const int32_t f = CalcAtanDegree(a, c, bits);
    if (cb > 0) return cr > 0 ? f : 180 - f;
    if (cr < 0) return 180 + f;
    return f == 0 ? 0 : 360 - f;
  }
  const int32_t f = CalcAtanDegree(c, a, bits);
  if (cb > 0) return cr > 0 ? 90 - f : 90 + f;
  return cr < 0 ? 270 - f : 270 + f;
}

void AdjustChroma8bit(const ColorAdjustWork& work, const int32_t* sat, int32_t degree, int32_t* cb, int32_t* cr) {
  int64_t w, q;
  bool none;
  SaturationWeights(work, sat, degree, &w, &q, &none);
  if (!none) {
    const int64_t m = w * q;
    *cb += static_cast<int32_t>(RoundShift(m * *cb, 21));
    *cr += static_cast<int32_t>(RoundShift(m * *cr, 21));
  }
  Rotate(work.hueShift[degree], cb, cr);
}

void AdjustChroma14bit(const ColorAdjustWork& work, const int32_t* sat, int32_t degree, int32_t* cb, int32_t* cr) {
  int64_t w, q;
  bool none;
  SaturationWeights(work, sat, degree, &w, &q, &none);
  if (!none) {
    *cb += static_cast<int32_t>(RoundShift(w * RoundShift(q * *cb, 7), 14));
    *cr += static_cast<int32_t>(RoundShift(w * RoundShift(q * *cr, 7), 14));
  }
  Rotate(work.hueShift[degree], cb, cr);
}

namespace {

// Pixels per kernel call: the static schedule hands each thread a contiguous run of blocks.
constexpr int64_t kBlockPixels = 4096;

// The per-degree factors of the tables and the saturation group (see DegreeFactors).
void BuildDegreeFactors(const ColorAdjustWork& work, const int32_t* sat, DegreeFactors* factors) {
  for (int d = 0; d < kDegrees; ++d) {
    const int32_t t0 = work.upperDistance[d];
    const int32_t t1 = work.lowerDistance[d];
    const int32_t w = sat[work.lowerAxis[d]] * t0 + sat[work.upperAxis[d]] * t1;
    const int32_t q = kReciprocalQ14[std::max(t0 + t1 - 1, 0)];
    factors->entries[2 * d] = static_cast<int32_t>(static_cast<uint32_t>(w) << 14) | q;
    const int32_t h = work.hueShift[d];
    const int32_t turn = h < 0 ? -h : h;
    const int32_t sine = h < 0 ? -kSineQ14[turn] : kSineQ14[turn];
    factors->entries[2 * d + 1] = static_cast<int32_t>(static_cast<uint32_t>(sine) << 16) | kCosineQ14[turn];
  }
}

// Runs kernel(begin, end) over the pixels in blocks, on the workers when there are enough.
template <class Kernel>
void ForPixelBlocks(int64_t pixels, Kernel kernel) {
  const int64_t blocks = (pixels + kBlockPixels - 1) / kBlockPixels;
#pragma omp parallel for schedule(static) if (pixels >= kParallelPixels)
  for (int64_t block = 0; block < blocks; ++block) {
    kernel(block * kBlockPixels, std::min(pixels, (block + 1) * kBlockPixels));
  }
}

}  // namespace

bool ColorAdjust14bit(ColorAdjustWork* work, const ColorImageDesc* input, const int32_t* parameters,
                      ColorImageDesc* output) {
  if (!CheckEntry(work, input, parameters, output, "Invalid parameters of ColorAdjust14bit()")) return false;
  BuildAxisTables(work, parameters + kAngleGroup, parameters + kHueGroup);
  // Chroma beyond what the arctangent's table covers (a Y, Cb, Cr input given directly) is
  // clamped to it by the kernel; the chroma range of 14 bits passes unchanged.
  DegreeFactors factors;
  BuildDegreeFactors(*work, parameters + kSatGroup, &factors);
  const int16_t* in = input->samples;
  int16_t* out = output->samples;
  ForPixelBlocks(PixelCount(*input), [&](int64_t begin, int64_t end) { AdjustPixels14(factors, in, out, begin, end); });
  CopyDescription(*input, output);
  return true;
}

bool ColorAdjust8bit(ColorAdjustWork* work, const ColorImageDesc* input, const int32_t* parameters,
                     ColorImageDesc* output) {
  if (!CheckEntry(work, input, parameters, output, "Invalid parameters of ColorAdjust8bit()")) return false;
  BuildAxisTables(work, parameters + kAngleGroup, parameters + kHueGroup);
  DegreeFactors factors;
  BuildDegreeFactors(*work, parameters + kSatGroup, &factors);
  // The result of every (Cb, Cr) byte pair, filled completely before the pixel loop so that the
  // loop only reads it (the same bytes as filling it on first use, with no publication between
  // threads). An image of fewer pixels than the table has entries computes its pixels directly:
  // the same bytes, without filling entries it would never read.
  const int64_t pixels = PixelCount(*input);
  std::unique_ptr<uint32_t[]> table;
  if (pixels >= kChromaTableEntries) {
    table.reset(new (std::nothrow) uint32_t[kChromaTableEntries]);
    if (!table) AddErrorLog(work, kLogWarning, "Warning: Cannot create lookup table to optimize code");
  }
  const int16_t* in = input->samples;
  int16_t* out = output->samples;
  if (table) {
    uint32_t* entries = table.get();
    constexpr int32_t kRows = 256;  // entries of one Cb value
#pragma omp parallel for schedule(static)
    for (int32_t row = 0; row < kChromaTableEntries / kRows; ++row) {
      FillChromaTable8(factors, entries, row * kRows, (row + 1) * kRows);
    }
    ForPixelBlocks(pixels, [&](int64_t begin, int64_t end) { LookupPixels8(entries, in, out, begin, end); });
  } else {
    ForPixelBlocks(pixels, [&](int64_t begin, int64_t end) { AdjustPixels8(factors, in, out, begin, end); });
  }
  CopyDescription(*input, output);
  return true;
}

}  // namespace corvale
