#pragma once
// Row moves of whole pixels (1, 2, 3, 4 or 6 bytes a pixel) that the orientations and resizes are
// built from: reversed, every second pixel, every pixel twice, swapped end for end. Each runs on
// the widest vectors the processor offers (chosen at run time, baseline x86-64 otherwise).
//
// Thread-safe: pure functions of their arguments. Rows may start at any address; unless said
// otherwise the destination and the source do not overlap.
#include <cstddef>
#include <cstdint>

namespace zq::driver::pixel {

// d[j] = s[-j] for j in [0, n): `last` is the source pixel of d[0], read leftwards.
void MoveReversed(size_t px, uint8_t* d, const uint8_t* last, int32_t n);
// d[j] = s[2 j] for j in [0, n).
void MoveEverySecond(size_t px, uint8_t* d, const uint8_t* s, int32_t n);
// d[j] = s[-2 j] for j in [0, n): `last` is the source pixel of d[0], read leftwards.
void MoveEverySecondReversed(size_t px, uint8_t* d, const uint8_t* last, int32_t n);
// d[2 j] = d[2 j + 1] = s[j] for the n source pixels.
void MoveTwice(size_t px, uint8_t* d, const uint8_t* s, int32_t n);
// Reverses the n pixels of p in place.
void ReverseInPlace(size_t px, uint8_t* p, int32_t n);
// Swaps a[j] with b[n - 1 - j] for j in [0, n); a and b are n-pixel runs that do not overlap.
void SwapReversed(size_t px, uint8_t* a, uint8_t* b, int32_t n);

}  // namespace zq::driver::pixel
