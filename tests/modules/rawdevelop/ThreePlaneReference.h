#pragma once
// A plain scalar transcription of the three-plane pipeline (eight-axis step off), written sample
// by sample from the arithmetic the steps are defined by: every output sample is computed from the
// input planes on its own (the band-pass takes its 81 taps one by one through the table of
// symmetry classes). The module's output is compared with it.
// Threads: test thread only.
#include <cstdint>
#include <vector>

#include "imageparam/Lumbrel.h"

namespace keddrin::reference {

struct ThreePlaneCase {
  int64_t W = 0, H = 0;                // plane width and height (the image is W x 3H)
  int64_t x = 0, y = 0, w = 0, h = 0;  // output area, or the region's place in the plane
  int mode = 1, flag = 0;
  bool whiteBalance = false;
  std::vector<uint16_t> samples;  // W x 3H
};

// The developer's output samples (w x h x 3, 16-bit values as stored) for the case.
std::vector<uint16_t> DevelopThreePlanes(const ThreePlaneCase& c, Lumbrel::IQelZQImageParam* p);

}  // namespace keddrin::reference
