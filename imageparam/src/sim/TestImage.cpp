// The built-in test image, computed once.
#include "sim/TestImage.h"

#include <cmath>

namespace lumbrel {
namespace {

std::vector<uint16_t> MakeTestImage() {
  std::vector<uint16_t> samples(size_t{kTestImageWidth} * kTestImageHeight);
  const int32_t cx = kTestImageWidth / 2, cy = kTestImageHeight / 2;
  for (uint32_t y = 0; y < kTestImageHeight; ++y) {
    for (uint32_t x = 0; x < kTestImageWidth; ++x) {
      // A ramp from the top left to the bottom right, with rings of 64 pixels around the centre.
      const uint32_t ramp = (x + y) * 3072 / (kTestImageWidth + kTestImageHeight);
      const int32_t dx = static_cast<int32_t>(x) - cx, dy = static_cast<int32_t>(y) - cy;
      const auto radius = static_cast<uint32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
      const uint32_t ring = (radius / 64) % 2 == 0 ? 1023 * (radius % 64) / 63 : 1023 * (63 - radius % 64) / 63;
      samples[size_t{y} * kTestImageWidth + x] = static_cast<uint16_t>((ramp + ring) & 0xFFF);
    }
  }
  return samples;
}

}  // namespace

const std::vector<uint16_t>& TestImageSamples() {
  static const std::vector<uint16_t> samples = MakeTestImage();
  return samples;
}

}  // namespace lumbrel
