#pragma once
// The run kernel of CColorFormat's YCbCr decoding: packed 4:2:2 groups with signed chroma into
// 32-bit B, G, R pixels, on vectors chosen at run time (baseline x86-64 otherwise), with the
// integer arithmetic of the class's tables.
//
// Threads: a free function without state; any thread.
#include <cstddef>
#include <cstdint>

namespace zq::board {

// Decodes `count` groups (4 bytes each, from `groups`) into 2 x count pixels at `out`. Pixel p
// (counted in the order of the groups) takes its fourth byte from byte 4 p + 3 of `fourth`. With
// `mirrored` the pixels are written in reverse order: pixel p lands at 2 x count - 1 - p.
//
// The groups are taken from the last to the first, each vector of groups (and its fourth bytes)
// read before its pixels are written: without mirroring `groups`, `fourth` and `out` may all be
// the start of one buffer, which then decodes in place.
void DecodeYCbCrRun(const uint8_t* groups, const uint8_t* fourth, uint8_t* out, size_t count, bool mirrored);

}  // namespace zq::board
