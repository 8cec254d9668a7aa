#pragma once
// The eight-colour engine's pixel kernels, compiled once per instruction set that Highway builds
// and chosen for the processor on the first call. Each gives, lane by lane, the integers of the
// engine's scalar steps (hue degree, saturation, rotation, clamping): the octant is picked by
// selections, the tables are read by gathers, and every product stays inside 32 bits for the
// chroma ranges the entries pass in (see DegreeFactors).
//
// Threads: each call reads the shared tables and writes only the pixels (entries) of its range.
#include <cstdint>

namespace corvale {

// The per-degree factors of one run, side by side so that one 64-bit read (or two 32-bit
// gathers) fetches both, and each packing two values:
//   entries[2d]     = W * 2^14 + Q, with W = sL * T0 + sU * T1 (|W| <= 128 * span) and
//                     Q = Q14 reciprocal of the span (0 ... 16383);
//   entries[2d + 1] = S * 2^16 + C, with C = cos and S = sin of the hue shift h at d in Q14, S
//                     carrying the sign of h (h = 0 gives C = 16384, S = 0: the identity).
struct DegreeFactors {
  alignas(64) int32_t entries[2 * 360];
};

// One entry of the 8-bit result table: the adjusted Cb in the low and Cr in the high 16 bits,
// index (Cb + 128) * 256 + (Cr + 128).
inline constexpr int kChromaTableEntries = 65536;

// 14 effective bits: pixels [begin, end) of interleaved Y, Cb, Cr samples; the chroma is clamped
// to +-ChromaLimit(14) before the hue is measured, the results to the 14-bit range.
void AdjustPixels14(const DegreeFactors& factors, const int16_t* in, int16_t* out, int64_t begin, int64_t end);
// 8 effective bits without the table: the low byte of each chroma sample, as a signed byte.
void AdjustPixels8(const DegreeFactors& factors, const int16_t* in, int16_t* out, int64_t begin, int64_t end);
// Entries [begin, end) of the 8-bit result table (begin and end multiples of 256).
void FillChromaTable8(const DegreeFactors& factors, uint32_t* table, int32_t begin, int32_t end);
// 8 effective bits through the table.
void LookupPixels8(const uint32_t* table, const int16_t* in, int16_t* out, int64_t begin, int64_t end);

}  // namespace corvale
