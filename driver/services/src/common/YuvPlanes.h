#pragma once
// Conversion of RGB24 pictures (bytes B, G, R; rows padded to 4 bytes) into planar YUV 4:2:0:
// a Y plane of w x h bytes, then the U (Cb) plane, then the V (Cr) plane, each
// ((w + 1) / 2) x ((h + 1) / 2) bytes.
//   Y := (77 R + 150 G + 29 B + 128) >> 8 per pixel;
//   U := ((128 sB - 85 sG - 43 sR) x 4 / n + 511) >> 10) + 128,
//   V := ((128 sR - 107 sG - 21 sB) x 4 / n + 511) >> 10) + 128 per 2 x 2 block,
// where sR, sG, sB sum the n pixels of the block that exist (fewer at an odd right or bottom
// edge), so an edge block is averaged over the pixels it has.
//
// Threads: free functions without state; any thread.
#include <cstddef>
#include <cstdint>

namespace zq::services {

// Bytes of one row of an RGB24 picture w pixels wide, padded to a multiple of 4.
constexpr uint64_t Rgb24RowBytes(uint32_t width) { return (3ull * width + 3) & ~3ull; }
// Bytes of the three planes of a w x h picture.
constexpr uint64_t YuvPlanesBytes(uint32_t width, uint32_t height) {
  return uint64_t{width} * height + 2ull * ((width + 1ull) / 2) * ((height + 1ull) / 2);
}

// topRow is the first (top) row of the picture; rowStep the signed distance in bytes from one
// row to the row below it (negative for a picture stored bottom row first).
void ConvertRgb24ToYuvPlanes(const uint8_t* topRow, ptrdiff_t rowStep, uint32_t width, uint32_t height, uint8_t* yuv);

// Sets both chroma planes of a w x h picture to 128 (a grey picture).
void NeutraliseChroma(uint8_t* yuv, uint32_t width, uint32_t height);

}  // namespace zq::services
