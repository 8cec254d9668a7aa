#pragma once
// The row kernels of the RGB24 to planar YUV 4:2:0 conversion (YuvPlanes.h holds the formulas):
// the Y of one row, and the Y of two rows with the U and V of their full 2 x 2 blocks. Each runs on vectors
// chosen at run time (baseline x86-64 otherwise), with the same integer arithmetic.
//
// Threads: free functions without state; any thread.
#include <cstdint>

namespace zq::services {

// y[i] = (77 R + 150 G + 29 B + 128) >> 8 for the n pixels (B, G, R bytes) from bgr.
void LumaRow(const uint8_t* bgr, uint8_t* y, uint32_t n);

// Two rows of `width` pixels: the Y of each (into yTop, yBottom), and u[k], v[k] of the full
// blocks k (pixels 2k and 2k + 1 of both rows) for k < width / 2.
void PairRows(const uint8_t* top, const uint8_t* bottom, uint8_t* yTop, uint8_t* yBottom, uint8_t* u, uint8_t* v,
              uint32_t width);

}  // namespace zq::services
