// The plain conversions: the part copy of a divided live frame, the 12-bit extraction from 32-bit
// words and the in-place widening of 8-bit grey samples to 32-bit pixels.
#include <cstring>

#include "driver/PixelRoutines.h"
#include "pixel/PixelKernels.h"

namespace zq::driver::pixel {
namespace {

ZQ_PIXEL_CLONES void Low12Rows(uint16_t* d, ptrdiff_t dp, const uint32_t* s, int32_t rows, int32_t width) {
  for (int32_t j = 0; j < rows; ++j, d += dp, s += width) {
    for (int32_t i = 0; i < width; ++i) d[i] = static_cast<uint16_t>(s[i] & 0x0FFFu);
  }
}

// Widens `count` samples into pixels that do not overlap them.
ZQ_PIXEL_INLINE void WidenRun(const uint8_t* __restrict in, uint8_t* __restrict out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t pixel = in[i] * 0x00010101u;
    std::memcpy(out + 4 * i, &pixel, 4);
  }
}

// In place, from the last sample to the first. The samples [f, end) become the pixels at bytes
// [4 f, 4 end), which lie above the samples when f >= end / 4: each step widens the upper three
// quarters (at most a run of 16384 samples) of what is left, the last few samples one by one.
ZQ_PIXEL_CLONES void WidenInPlace(uint8_t* buffer, size_t count) {
  constexpr size_t kRun = 16384;
  size_t end = count;
  while (end >= 4) {
    size_t first = (end + 3) / 4;
    if (end - first > kRun) first = end - kRun;
    WidenRun(buffer + first, buffer + 4 * first, end - first);
    end = first;
  }
  for (size_t i = end; i-- > 0;) {
    const uint32_t pixel = buffer[i] * 0x00010101u;
    std::memcpy(buffer + 4 * i, &pixel, 4);
  }
}

}  // namespace
}  // namespace zq::driver::pixel

using namespace zq::driver::pixel;

int CopyLVPart32(void* dst, int32_t x, int32_t y, int32_t pitch, const void* src, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 1;
  auto* d = static_cast<uint32_t*>(dst) + Index(x, y, pitch);
  const auto* s = static_cast<const uint32_t*>(src);
  const size_t rowBytes = static_cast<size_t>(width) * 4u;
  for (int32_t j = 0; j < height; ++j, d += pitch, s += width) std::memmove(d, s, rowBytes);
  return 1;
}

int CopyMono12From32(void* dst, int32_t x, int32_t y, int32_t pitch, const void* src, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 1;
  Low12Rows(static_cast<uint16_t*>(dst) + Index(x, y, pitch), pitch, static_cast<const uint32_t*>(src), height, width);
  return 1;
}

int ExpandGray8ToBGRA32(void* buffer, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 1;
  WidenInPlace(static_cast<uint8_t*>(buffer), static_cast<size_t>(width) * static_cast<size_t>(height));
  return 1;
}
