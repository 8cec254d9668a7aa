#pragma once
// The per-sample kernels of the colour, luminance and output steps, compiled once per instruction
// set and chosen for the processor on the first call (as DevelopKernels.h). A step fills a job
// and hands each thread a contiguous block of samples (or rows); every kernel gives the integers
// of the steps' plain formulas.
//
// Threads: each call writes only the samples (rows) of its block.
#include <cstdint>

namespace keddrin {

// Step 3 on frame rows 1 .. H - 2 (the outer columns of each row stay 0).
struct GreenGapJob {
  int64_t width = 0;
  const uint16_t* raw = nullptr;
  uint16_t* out = nullptr;
  uint32_t greenParity = 0;
  uint16_t g = 0;
};
void GreenGapRows(const GreenGapJob& job, int64_t rowBegin, int64_t rowEnd);

// Step 5: the matrix on colours 0 .. 3, then the six-sector correction, into 0, 1 and 3.
struct ColourMatrixJob {
  short *p0 = nullptr, *p1 = nullptr, *p3 = nullptr;
  const short* p2 = nullptr;
  int32_t m[12] = {};
  int64_t hue[6] = {}, sat[6] = {};
};
void ColourMatrixSamples(const ColourMatrixJob& job, int64_t begin, int64_t end);

// Step 9.
struct CoringJob {
  int64_t coring = 0, gain = 0, hi = 0, lo = 0;
  const int32_t* in = nullptr;
  int32_t* out = nullptr;
};
void CoringSamples(const CoringJob& job, int64_t begin, int64_t end);

// Step 10.
struct LumaJob {
  const short *R = nullptr, *G = nullptr, *B = nullptr;
  uint32_t* Y = nullptr;
  short *Cr = nullptr, *Cb = nullptr;
  int64_t w0 = 0, w1 = 0, w2 = 0;
  bool grey = false;
};
void LumaSamples(const LumaJob& job, int64_t begin, int64_t end);

// Step 11: Y, Cb, Cr packed as 3 x 16-bit samples for the eight-colour module, and back.
struct EightAxisJob {
  uint32_t* Y = nullptr;
  short *Cr = nullptr, *Cb = nullptr;
  uint16_t* packed = nullptr;
  const uint16_t* adjusted = nullptr;
};
void EightAxisPackSamples(const EightAxisJob& job, int64_t begin, int64_t end);
void EightAxisUnpackSamples(const EightAxisJob& job, int64_t begin, int64_t end);

// Step 12 (gainOut null unless dumped).
struct ChromaJob {
  int64_t k[6] = {};
  const short *R = nullptr, *G = nullptr, *B = nullptr;
  const int32_t *E = nullptr, *T = nullptr;
  uint32_t* Y = nullptr;
  short *Cr = nullptr, *Cb = nullptr;
  uint32_t* gainOut = nullptr;
};
void ChromaSamples(const ChromaJob& job, int64_t begin, int64_t end);

// Step 13 for modes 1 .. 4: rows of the output image (dumpR/G/B null unless dumped).
struct RgbOutputJob {
  const uint32_t* Y = nullptr;
  const short *Cr = nullptr, *Cb = nullptr;
  uint8_t* buffer = nullptr;
  uint64_t lineBytes = 0;
  uint32_t width = 0;
  uint32_t channels = 3;
  bool bgr = false;
  bool grey = false;
  uint16_t bits = 14;
  int32_t *dumpR = nullptr, *dumpG = nullptr, *dumpB = nullptr;
};
void RgbOutputRows(const RgbOutputJob& job, int64_t rowBegin, int64_t rowEnd);

// The three-plane pipeline's colour matrix on (R, 2 G, B) with the merged green column (rows
// m[0..2], m[3..5], m[6..8]), the six-sector correction and the three gamma tables (each index
// capped at last[c]); the planes are rewritten in place.
struct ThreePlaneColourJob {
  short *R = nullptr, *G = nullptr, *B = nullptr;
  int64_t m[9] = {};
  int64_t hue[6] = {}, sat[6] = {};
  const unsigned short* table[3] = {};
  int64_t last[3] = {};
};
void ThreePlaneColourSamples(const ThreePlaneColourJob& job, int64_t begin, int64_t end);
// The three-plane pipeline's RGB to YCrCb with the fixed weights (77, 150, 29): on 16-bit
// samples every sum and product fits 32 bits.
struct ThreePlaneLumaJob {
  const short *R = nullptr, *G = nullptr, *B = nullptr;
  int32_t* Y = nullptr;
  short *Cr = nullptr, *Cb = nullptr;
};
void ThreePlaneLumaSamples(const ThreePlaneLumaJob& job, int64_t begin, int64_t end);
// The three-plane pipeline's chroma step: gains from the colour planes, Y and the edge plane,
// applied to Cr and Cb. Every intermediate value fits 32 bits for any plane contents and factors
// (the clamps of the products are reached below 2^31, argued in the kernel).
struct ThreePlaneChromaJob {
  uint16_t k[6] = {};
  const short *R = nullptr, *G = nullptr, *B = nullptr;
  const int32_t *Y = nullptr, *E = nullptr;
  const short *Cr = nullptr, *Cb = nullptr;
  short *Cr2 = nullptr, *Cb2 = nullptr;
};
void ThreePlaneChromaSamples(const ThreePlaneChromaJob& job, int64_t begin, int64_t end);
// The three-plane pipeline's RGB output (modes 1 and 3 without the grey flag): rows of 3 x 16-bit
// samples, blue first when bgr.
struct ThreePlaneRgbJob {
  const uint16_t* Y14 = nullptr;
  const short *Cr2 = nullptr, *Cb2 = nullptr;
  uint8_t* buffer = nullptr;
  uint64_t lineBytes = 0;
  uint32_t width = 0;
  bool bgr = false;
};
void ThreePlaneRgbRows(const ThreePlaneRgbJob& job, int64_t rowBegin, int64_t rowEnd);

}  // namespace keddrin
