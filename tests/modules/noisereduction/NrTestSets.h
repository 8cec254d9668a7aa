/*
 * Builds the inputs that the noise-reduction tests pass to the algorithm and the parameter loader.
 * DefaultSet fills a cleared NrVarnParam with fixed per-stage tables. RandomSet draws every field
 * of all six stage slots from a generator the caller owns, so a seeded mt19937 gives the same set
 * again. RandomImage returns one buffer with the Y, Cb and Cr samples of each pixel side by side.
 * Both random helpers take numbers from the generator in a fixed order, so adding or moving a draw
 * changes every later value for a given seed.
 */
#pragma once
// Parameter sets and images for the noise-reduction tests: the built-in defaults of the image-
// parameter module (three 3x3 stages), random valid sets, and random Y, Cb, Cr images.
// Threads: the test's.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "NrTypes.h"

namespace nrtest {

using nostrid::NrVarnParam;

// The built-in defaults of the image-parameter object's noise-reduction operations.
inline NrVarnParam DefaultSet() {
  NrVarnParam p;
  // Starting from the cleared set means every field not assigned below keeps its cleared value.
  // That covers sVarThY, sCoefMinY, cSmtFlgY, the cOriFlg fields and stage slots 3 to 5 of the
  // kernel and model tables.
  nostrid::ClearParam(&p);
  p.cStageNum = 3;
  p.cAdpcMode = 0;
  const int16_t mdlY[9] = {127, 128, 120, 109, 96, 82, 67, 49, 31};
  const int16_t mdlC[9] = {128, 122, 113, 104, 92, 79, 65, 49, 31};
  const int16_t cff[6] = {4, 2, 1, 0, 0, 0};
  // Only the three stages that cStageNum enables get a kernel size and model tables.
  for (int s = 0; s < 3; ++s) {
    p.cKerSize[s] = 3;
    for (int i = 0; i < 9; ++i) p.sNrMdlY[s][i] = mdlY[i], p.sNrMdlCb[s][i] = p.sNrMdlCr[s][i] = mdlC[i];
  }
  // The weights go into all six slots, not just the three active stages.
  for (int s = 0; s < 6; ++s)
    for (int i = 0; i < 6; ++i) p.cCffy[s][i] = p.cCffc[s][i] = cff[i];
  // These helpers set entries 0, 1 and 2 of a per-stage field in one call: one for the int16_t
  // fields, one for the int8_t flags.
  const auto three = [](int16_t* f, int a, int b, int c) {
    f[0] = static_cast<int16_t>(a), f[1] = static_cast<int16_t>(b), f[2] = static_cast<int16_t>(c);
  };
  const auto flags = [](int8_t* f, int a, int b, int c) {
    f[0] = static_cast<int8_t>(a), f[1] = static_cast<int8_t>(b), f[2] = static_cast<int8_t>(c);
  };
  three(p.sNrLvlGainY, 16, 16, 16), three(p.sNrLvlGainCb, 16, 16, 16), three(p.sNrLvlGainCr, 16, 16, 16);
  // Cb and Cr get 0 for stage 0 in most of these fields, while Y has values for all three stages.
  three(p.sCoefMaxY, 150, 150, 150), three(p.sCoefMaxCb, 0, 154, 128), three(p.sCoefMaxCr, 0, 154, 128);
  three(p.sVarSlopeY, 15, 15, 15), three(p.sVarSlopeCb, 0, 32, 38), three(p.sVarSlopeCr, 0, 32, 38);
  three(p.sCoefMinCb, 0, 51, 51), three(p.sCoefMinCr, 0, 51, 51);
  three(p.sCrThY, 3, 3, 3), three(p.sCrThCb, 0, 2, 2), three(p.sCrThCr, 0, 2, 2);
  three(p.sSmtThY, 2, 2, 1);
  three(p.sSmtSlopeY, 10, 10, 7), three(p.sSmtSlopeCb, 0, 30, 30), three(p.sSmtSlopeCr, 0, 30, 30);
  three(p.sCrGainMinY, 51, 51, 51), three(p.sCrGainMinCb, 0, 26, 26), three(p.sCrGainMinCr, 0, 26, 26);
  three(p.sNrGainY, 45, 45, 32), three(p.sNrGainCb, 0, 51, 51), three(p.sNrGainCr, 0, 51, 51);
  three(p.sOrGainY, 19, 19, 32), three(p.sOrGainCb, 0, 13, 13), three(p.sOrGainCr, 0, 13, 13);
  flags(p.cSmtFlgCb, 0, 1, 1), flags(p.cSmtFlgCr, 0, 1, 1);
  flags(p.cCsFlgY, 1, 1, 1), flags(p.cCsFlgCb, 1, 1, 1), flags(p.cCsFlgCr, 1, 1, 1);
  return p;
}

// A random set that passes the range check; weights are random too, so their sums may exceed
// the normalisation (the levels then leave the sample range and the σ index is clamped).
inline NrVarnParam RandomSet(std::mt19937& rng, int stages) {
  NrVarnParam p;
  nostrid::ClearParam(&p);
  // Each call draws one value from the inclusive range [lo, hi] and advances rng.
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  p.cStageNum = static_cast<int8_t>(stages);
  p.cAdpcMode = static_cast<int8_t>(pick(0, 2));
  // Draws 1 to 3 out of 0 to 3 count as normalised, so three sets in four get fixed weights.
  const bool normalised = pick(0, 3) != 0;
  // All six slots are filled whatever stages is, so slots past cStageNum hold random values too.
  for (int s = 0; s < 6; ++s) {
    p.cKerSize[s] = static_cast<int8_t>(pick(0, 1) ? 5 : 3);
    for (int i = 0; i < 9; ++i) {
      p.sNrMdlY[s][i] = static_cast<int16_t>(pick(0, 255));
      p.sNrMdlCb[s][i] = static_cast<int16_t>(pick(0, 255));
      p.sNrMdlCr[s][i] = static_cast<int16_t>(pick(0, 255));
    }
    for (int i = 0; i < 6; ++i) {
      p.cCffy[s][i] = static_cast<int16_t>(pick(0, 36));
      p.cCffc[s][i] = static_cast<int16_t>(pick(0, 36));
    }
    // The random weights are drawn before being overwritten, so later draws use the same stream
    // whether or not the set is normalised.
    if (normalised) {  // weights that sum to 16 (3x3) or 256 (5x5)
      const int16_t w3[6] = {4, 2, 1, 0, 0, 0};
      const int16_t w5[6] = {36, 24, 16, 6, 4, 1};
      for (int i = 0; i < 6; ++i) p.cCffy[s][i] = p.cCffc[s][i] = p.cKerSize[s] == 3 ? w3[i] : w5[i];
    }
    // The list order is the draw order, so reordering it changes every set a seed gives.
    int16_t* gains[] = {p.sNrLvlGainY, p.sNrLvlGainCb, p.sNrLvlGainCr, p.sVarSlopeY, p.sVarSlopeCb,
                        p.sVarSlopeCr, p.sSmtSlopeY,   p.sSmtSlopeCb,  p.sSmtSlopeCr};
    for (int16_t* g : gains) g[s] = static_cast<int16_t>(pick(0, 63));
    int16_t* bytes[] = {p.sVarThY,     p.sVarThCb,     p.sVarThCr,     p.sCoefMaxY, p.sCoefMaxCb, p.sCoefMaxCr,
                        p.sCoefMinY,   p.sCoefMinCb,   p.sCoefMinCr,   p.sSmtThY,   p.sSmtThCb,   p.sSmtThCr,
                        p.sCrGainMinY, p.sCrGainMinCb, p.sCrGainMinCr, p.sOrGainY,  p.sOrGainCb,  p.sOrGainCr,
                        p.sNrGainY,    p.sNrGainCb,    p.sNrGainCr};
    for (int16_t* v : bytes) v[s] = static_cast<int16_t>(pick(0, 255));
    int16_t* crTh[] = {p.sCrThY, p.sCrThCb, p.sCrThCr};
    for (int16_t* v : crTh) v[s] = static_cast<int16_t>(pick(0, 1023));
    int8_t* flags[] = {p.cSmtFlgY,  p.cSmtFlgCb, p.cSmtFlgCr, p.cOriFlgY, p.cOriFlgCb,
                       p.cOriFlgCr, p.cCsFlgY,   p.cCsFlgCb,  p.cCsFlgCr};
    for (int8_t* f : flags) f[s] = static_cast<int8_t>(pick(0, 1));
  }
  return p;
}

// w x h pixels of Y, Cb, Cr at bits: smooth gradients plus noise, or (flat) one colour.
inline std::vector<int16_t> RandomImage(std::mt19937& rng, int w, int h, int bits, bool flat = false) {
  // The size is computed in size_t, so w * h * 3 does not overflow int.
  std::vector<int16_t> image(static_cast<size_t>(w) * h * 3);
  // At 14 bits, top is 16383 and half is 8192. bits must be at least 1 for the shift.
  const int top = (1 << bits) - 1, half = 1 << (bits - 1);
  // The noise's standard deviation is top / 20, for example about 819 at 14 bits.
  std::normal_distribution<double> noise(0.0, top / 20.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int16_t* px = &image[(static_cast<size_t>(y) * w + x) * 3];
      // The gradient repeats every 41 steps of x*7 + y*3. For example, x = 1, y = 0 gives 0.2 +
      // 0.6 * 7/41, about 0.302. Base values run from 0.2 up to about 0.785.
      const double base = flat ? 0.4 : 0.2 + 0.6 * ((x * 7 + y * 3) % 41) / 41.0;
      // A flat image draws no noise, so rng is not advanced.
      const double n = flat ? 0.0 : noise(rng);
      // Y is kept in [0, top], and Cb and Cr in the signed range [-half, half-1]. A flat 14-bit
      // pixel gives Y 6553, Cb -819 and Cr 819, since the cast truncates toward zero.
      px[0] = static_cast<int16_t>(std::clamp(static_cast<int>(base * top + n), 0, top));
      px[1] = static_cast<int16_t>(std::clamp(static_cast<int>((base - 0.5) * half + n / 2), -half, half - 1));
      px[2] = static_cast<int16_t>(std::clamp(static_cast<int>((0.5 - base) * half - n / 2), -half, half - 1));
    }
  }
  return image;
}

}  // namespace nrtest
