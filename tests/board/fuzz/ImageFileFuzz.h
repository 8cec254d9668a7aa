#pragma once
// The drawing both image-source fuzz targets do once the input sits in a picture file: a fresh
// colour and monochrome pattern object draw it at several sizes, origins, zooms and tilings (the
// values the simulator's capture thread passes), into buffers of exactly the size asked for, so
// that AddressSanitizer sees any write past them.
#include <cstdint>
#include <string>
#include <vector>

#include "board/TestPattern.h"

namespace zq::board::fuzztest {

struct DrawCase {
  int width, height;
  double x, y, zoom;
  int shotCount, shot;
};

// Still frames (origin 0, zoom 0), live view (zoom 1 or 2, origins below 1) and multi-shot tiles.
constexpr DrawCase kDrawCases[] = {
    {1, 1, 0.0, 0.0, 0.0, 1, 0},       {5, 3, 0.0, 0.0, 0.0, 1, 0},     {64, 40, 0.5, 0.25, 2.0, 2, 1},
    {33, 17, 0.999, 0.999, 2.0, 2, 0}, {48, 36, 0.0, 0.0, 0.0, 15, 14}, {12, 9, 0.3, 0.0, 1.0, 12, 5},
    {16, 16, 0.0, 0.0, 0.0, 7, 0},
};

inline void DrawFileEveryWay(const std::string& path) {
  for (const int monochrome : {0, 1}) {
    CTestPattern pattern(monochrome);
    const size_t bytesPerPixel = static_cast<size_t>(pattern.GetBytesPerPixel());
    for (const DrawCase& c : kDrawCases) {
      std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * bytesPerPixel);
      pattern.DrawImageFile(path.c_str(), pixels.data(), c.width, c.height, c.x, c.y, c.zoom, c.shotCount, c.shot);
    }
    std::vector<uint8_t> bayer(24 * 10 * 4);
    pattern.DrawBayerImageFile(path.c_str(), bayer.data(), 24, 10, 0.0, 0.0, 0.0, 1, 0);
  }
}

}  // namespace zq::board::fuzztest
