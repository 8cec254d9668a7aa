// Whole-factor down-scaling of one-channel grey images (8-bit or 16-bit samples), in place or
// into another buffer: the monochrome camera's stills taken at full size and delivered smaller.
// The result equals ResizeImageNearest for the same sizes (the source column and row of every
// destination pixel are j x f and i x f).
//
// Threads: no state; any thread (one writer per destination).
#include <cstring>

#include "driver/PixelRoutines.h"
#include "pixel/PixelKernels.h"

namespace zq::driver::pixel {
namespace {

// One destination row from one source row: every f-th sample. The two rows do not overlap.
template <typename T>
ZQ_PIXEL_INLINE void DecimateRowOf(T* __restrict d, const T* __restrict s, size_t width, size_t f) {
  if (f == 2) {
    for (size_t j = 0; j < width; ++j) d[j] = s[2 * j];
  } else {
    for (size_t j = 0; j < width; ++j) d[j] = s[j * f];
  }
}
ZQ_PIXEL_CLONES void DecimateRow(uint8_t* __restrict d, const uint8_t* __restrict s, size_t width, size_t f) {
  DecimateRowOf(d, s, width, f);
}
ZQ_PIXEL_CLONES void DecimateRow(uint16_t* __restrict d, const uint16_t* __restrict s, size_t width, size_t f) {
  DecimateRowOf(d, s, width, f);
}

template <typename T>
void Decimate(T* dst, const T* src, size_t width, size_t height, size_t f) {
  const size_t srcPitch = width * f;
  size_t i = 0;
  if (static_cast<const void*>(dst) == static_cast<const void*>(src)) {
    // Row 0 of an in-place call overlaps its source row: forward, one sample at a time (every
    // write lands at or behind the sample it reads). Rows below it lie before their source rows.
    for (size_t j = 0; j < width; ++j) dst[j] = src[j * f];
    i = 1;
  }
  for (; i < height; ++i) DecimateRow(dst + i * width, src + i * f * srcPitch, width, f);
}

}  // namespace
}  // namespace zq::driver::pixel

using namespace zq::driver::pixel;

int DecimateGrey(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t factor,
                 int32_t bytesPerSample) {
  if (dst == nullptr || src == nullptr || dstWidth < 1 || dstHeight < 1 || factor < 1) return 0;
  const auto width = static_cast<size_t>(dstWidth);
  const auto height = static_cast<size_t>(dstHeight);
  const auto f = static_cast<size_t>(factor);
  if (bytesPerSample == 1) {
    Decimate(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), width, height, f);
  } else if (bytesPerSample == 2) {
    Decimate(static_cast<uint16_t*>(dst), static_cast<const uint16_t*>(src), width, height, f);
  } else {
    return 0;
  }
  return 1;
}
