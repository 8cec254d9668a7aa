#pragma once
// The six-sector hue and saturation correction of the colour steps, shared by the Bayer and the
// three-plane pipelines. Pure arithmetic; any thread.
#include <cstdint>

namespace keddrin {

// The six-sector correction of one colour (scaled by 128 on the way out). H and S are in the
// order red, green, blue, yellow, cyan, magenta.
inline void SixSector(int64_t r, int64_t g, int64_t b, const int64_t h[6], const int64_t s[6], int64_t out[3]) {
  if (r >= g && r >= b) {
    if (g < b) {
      out[0] = 128 * r + s[0] * (r - b) + (s[5] - h[5]) * (b - g);
      out[1] = 128 * g - h[0] * (r - b);
      out[2] = 128 * b + h[0] * (r - b) + (s[5] + h[5]) * (b - g);
    } else {
      out[0] = 128 * r + s[0] * (r - g) + (s[3] + h[3]) * (g - b);
      out[1] = 128 * g - h[0] * (r - g) + (s[3] - h[3]) * (g - b);
      out[2] = 128 * b + h[0] * (r - g);
    }
  } else if (b > r && b > g) {
    if (r < g) {
      out[0] = 128 * r - h[2] * (b - g);
      out[1] = 128 * g + h[2] * (b - g) + (s[4] + h[4]) * (g - r);
      out[2] = 128 * b + s[2] * (b - g) + (s[4] - h[4]) * (g - r);
    } else {
      out[0] = 128 * r - h[2] * (b - r) + (s[5] - h[5]) * (r - g);
      out[1] = 128 * g + h[2] * (b - r);
      out[2] = 128 * b + s[2] * (b - r) + (s[5] + h[5]) * (r - g);
    }
  } else if (r < b) {
    out[0] = 128 * r + h[1] * (g - b);
    out[1] = 128 * g + s[1] * (g - b) + (s[4] + h[4]) * (b - r);
    out[2] = 128 * b - h[1] * (g - b) + (s[4] - h[4]) * (b - r);
  } else {
    out[0] = 128 * r + h[1] * (g - r) + (s[3] + h[3]) * (r - b);
    out[1] = 128 * g + s[1] * (g - r) + (s[3] - h[3]) * (r - b);
    out[2] = 128 * b - h[1] * (g - r);
  }
}

}  // namespace keddrin
