#pragma once
// The eight-axis engine's pixel loops as they were before the vector kernels: one pixel at a
// time, branch by branch, in 64-bit arithmetic. Kept as the reference that the kernels must match
// byte for byte.
// Threads: the caller's thread only.
#include <cstdint>

#include "ColorAdjustEngine.h"

namespace corvale::reference {

// The 14-bit loop over pixels interleaved Y, Cb, Cr, with tables already built from the angles
// and hue parameters (BuildAxisTables).
void AdjustPixels14(const ColorAdjustWork& tables, const int32_t* sat, const int16_t* in, int16_t* out, int64_t pixels);
// The 8-bit loop (low bytes of the chroma samples).
void AdjustPixels8(const ColorAdjustWork& tables, const int32_t* sat, const int16_t* in, int16_t* out, int64_t pixels);

}  // namespace corvale::reference
