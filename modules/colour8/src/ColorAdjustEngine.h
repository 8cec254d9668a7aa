#pragma once
// The eight-axis colour engine: hue and saturation of a Y, Cb, Cr image changed separately in
// the eight hue sectors between eight axes, in integer arithmetic with fixed tables; Y is copied.
// Two entries, for 8 and for 14 effective bits.
//
// The pixel loops run vector kernels (ChromaKernels.h) that give the bytes of the scalar steps
// declared below.
//
// Threads: an entry is called on the command's thread; it builds its per-degree tables there and
// runs its pixel loop (and the 8-bit result table) on OpenMP worker threads (static schedule, the
// caller's maximum thread count, the caller's OpenMP settings left as they were). The output does
// not depend on the thread count. The error-log list is touched only before the parallel parts.
#include <cstdint>

#include "modules/common/SupportRoutines.h"

namespace corvale {

inline constexpr int kAxes = 8;
inline constexpr int kDegrees = 360;
// Layout of the 24-value parameter block.
inline constexpr int kAngleGroup = 0;
inline constexpr int kHueGroup = 8;
inline constexpr int kSatGroup = 16;
inline constexpr int kParameterCount = 24;
inline constexpr int kParameterMin = -128;
inline constexpr int kParameterMax = 127;

inline constexpr int kColourSpaceYCbCr = 1;

// One image as the engine sees it: three interleaved signed 16-bit samples Y, Cb, Cr per pixel.
struct ColorImageDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  uint32_t effectiveBits = 0;
  int32_t colourSpace = 0;  // kColourSpaceYCbCr for Y, Cb, Cr
  int16_t* samples = nullptr;
};

// The per-run record: the caller's error-log list and the tables per hue degree.
struct ColorAdjustWork : qelmodule::ErrorLogOwner {
  int32_t upperDistance[kDegrees] = {};
  int32_t lowerDistance[kDegrees] = {};
  int32_t hueShift[kDegrees] = {};
  int32_t lowerAxis[kDegrees] = {};
  int32_t upperAxis[kDegrees] = {};
};

// The engine's entries: true after every output pixel is written (the output description then
// takes the input's geometry, bits and colour space; its sample pointer stays), false after a
// failed check, with one line added to the work's error-log list.
bool ColorAdjust8bit(ColorAdjustWork* work, const ColorImageDesc* input, const int32_t* parameters,
                     ColorImageDesc* output);
bool ColorAdjust14bit(ColorAdjustWork* work, const ColorImageDesc* input, const int32_t* parameters,
                      ColorImageDesc* output);

// The steps, for the entries and the tests.
// Fills the per-degree tables from the axis angles and hue parameters; null groups add
// "ERROR: Invalid input parameters" and leave the tables.
void BuildAxisTables(ColorAdjustWork* work, const int32_t* angles, const int32_t* hue);
// The hue of (cb, cr) in whole degrees at b effective bits; (0, 0) gives 90. The magnitudes
// must not exceed ChromaLimit(b).
int32_t CalcHueDegree(int32_t cb, int32_t cr, uint32_t bits);
// atan(num / den) in whole degrees 0 ... 45 for 0 <= num <= den <= ChromaLimit(b).
int32_t CalcAtanDegree(uint32_t num, uint32_t den, uint32_t bits);
// The largest chroma magnitude the arctangent's table covers: 63 * 2^(b - 6) - 1.
constexpr int32_t ChromaLimit(uint32_t bits) { return 63 * (1 << (bits - 6)) - 1; }
// Saturation and hue of one pair at degree d (results not yet clamped).
void AdjustChroma8bit(const ColorAdjustWork& work, const int32_t* sat, int32_t degree, int32_t* cb, int32_t* cr);
void AdjustChroma14bit(const ColorAdjustWork& work, const int32_t* sat, int32_t degree, int32_t* cb, int32_t* cr);

}  // namespace corvale
