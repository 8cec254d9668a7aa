#include "YuvPlanes.h"

#include <cstring>

#include "YuvRows.h"

namespace zq::services {

void ConvertRgb24ToYuvPlanes(const uint8_t* topRow, ptrdiff_t rowStep, uint32_t width, uint32_t height, uint8_t* yuv) {
  if (topRow == nullptr || yuv == nullptr || width == 0 || height == 0) return;
  const uint32_t chromaWidth = (width + 1) / 2;
  const uint32_t chromaHeight = (height + 1) / 2;
  uint8_t* yPlane = yuv;
  uint8_t* uPlane = yPlane + static_cast<size_t>(width) * height;
  uint8_t* vPlane = uPlane + static_cast<size_t>(chromaWidth) * chromaHeight;

  // Row pairs in one pass (Y of both rows, U and V of the full blocks); a last odd row alone.
  // The blocks of an odd right column or bottom row hold fewer pixels and are averaged over those.
  const uint32_t fullBlocks = width / 2;
  for (uint32_t by = 0; by < chromaHeight; ++by) {
    const uint32_t rows = (2 * by + 1 < height) ? 2 : 1;
    const uint8_t* top = topRow + rowStep * static_cast<ptrdiff_t>(2 * by);
    uint8_t* yTop = yPlane + static_cast<size_t>(2 * by) * width;
    const size_t rowAt = static_cast<size_t>(by) * chromaWidth;
    uint32_t first = 0;
    if (rows == 2) {
      PairRows(top, top + rowStep, yTop, yTop + width, uPlane + rowAt, vPlane + rowAt, width);
      first = fullBlocks;
    } else {
      LumaRow(top, yTop, width);
    }
    for (uint32_t bx = first; bx < chromaWidth; ++bx) {
      const uint32_t columns = (2 * bx + 1 < width) ? 2 : 1;
      int32_t sumB = 0, sumG = 0, sumR = 0;
      for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* pixel = topRow + rowStep * static_cast<ptrdiff_t>(2 * by + r) + 6 * static_cast<size_t>(bx);
        for (uint32_t c = 0; c < columns; ++c, pixel += 3) {
          sumB += pixel[0];
          sumG += pixel[1];
          sumR += pixel[2];
        }
      }
      // Scale the sums to four pixels: n is 1, 2 or 4.
      const int32_t scale = static_cast<int32_t>(4 / (rows * columns));
      const int32_t u = ((128 * sumB - 85 * sumG - 43 * sumR) * scale + 511) >> 10;
      const int32_t v = ((128 * sumR - 107 * sumG - 21 * sumB) * scale + 511) >> 10;
      uPlane[rowAt + bx] = static_cast<uint8_t>(u + 128);
      vPlane[rowAt + bx] = static_cast<uint8_t>(v + 128);
    }
  }
}

void NeutraliseChroma(uint8_t* yuv, uint32_t width, uint32_t height) {
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = 2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
  std::memset(yuv + luma, 128, chroma);
}

}  // namespace zq::services
