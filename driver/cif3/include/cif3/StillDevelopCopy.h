#pragma once
// The passes that bring a developed 16-bit still into the application's capture buffer: the
// 2-bit shift of the 14-bit development, the scaling to the still destination and the trimmed,
// accumulated copy. Shared by the CIF3 cameras and the benchmark of these passes.
//
// Threads: plain functions on the caller's buffers (the board event thread in the driver).
#include <cstddef>
#include <cstdint>

#include "platform/Export.h"

namespace zq::cif3 {

// The rectangle of the scaled image that the copy reads (x, y, width, height).
struct StillCopyRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Shifts count 16-bit samples right by 2 bits, in place.
ZQ_EXPORT void ShiftSamplesRight2(uint16_t* samples, size_t count);
// Whether the rectangle is not empty and lies inside width x height.
ZQ_EXPORT bool CopyRectInside(const StillCopyRect& rect, int32_t width, int32_t height);
// developed: width x height packed RGB48 pixels of 14 significant bits, shifted right by 2 in
// place; then scaled into block (destWidth x destHeight RGB48, written whole) and the rectangle
// of block copied into capture (rows of rect.width pixels) with the copy operation, the shift
// bits and the divisor of the pixel routines. 0 (nothing written) for a null buffer, an empty
// image or a rectangle outside the destination; else the copy's result.
ZQ_EXPORT int CopyDevelopedRGB48(void* capture, uint16_t* developed, int32_t width, int32_t height, void* block,
                                 int32_t destWidth, int32_t destHeight, const StillCopyRect& rect, int32_t operation,
                                 int32_t shiftBits, int32_t divisor);

}  // namespace zq::cif3
