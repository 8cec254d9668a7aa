#pragma once
// Orientation of regions in live-view coordinates. A movie rectangle (inclusive edges) is turned
// into an unoriented region {x, y, w, h} of the image as captured, and back, for an image of
// W x H pixels and orientation 0 (as captured), 1 (flipped top to bottom), 2 (flipped left to
// right) or 3 (both); any other orientation is taken as 0.
#include <cstdint>
#include <cstdlib>

#include "driver/CamTypes.h"
#include "frame/PartsMath.h"

namespace zq::parts {

struct PlainRegion {
  int64_t x = 0;
  int64_t y = 0;
  int64_t w = 0;
  int64_t h = 0;
};

inline bool FlipsVertically(int32_t orientation) { return orientation == 1 || orientation == 3; }
inline bool FlipsHorizontally(int32_t orientation) { return orientation == 2 || orientation == 3; }

inline PlainRegion Unorient(const tagCAM_RECTANGLE_EX& rect, int64_t width, int64_t height, int32_t orientation) {
  PlainRegion r;
  r.x = FlipsHorizontally(orientation) ? width - rect.right - 1 : rect.left;
  r.y = FlipsVertically(orientation) ? height - rect.bottom - 1 : rect.top;
  r.w = std::llabs(static_cast<int64_t>(rect.right) - rect.left) + 1;
  r.h = std::llabs(static_cast<int64_t>(rect.top) - rect.bottom) + 1;
  return r;
}

inline tagCAM_RECTANGLE_EX Orient(const PlainRegion& r, int64_t width, int64_t height, int32_t orientation) {
  const int64_t left = FlipsHorizontally(orientation) ? width - r.w - r.x : r.x;
  const int64_t top = FlipsVertically(orientation) ? height - r.y - r.h : r.y;
  tagCAM_RECTANGLE_EX rect;
  rect.left = ClampToInt32(left);
  rect.top = ClampToInt32(top);
  rect.right = ClampToInt32(left + r.w - 1);
  rect.bottom = ClampToInt32(top + r.h - 1);
  return rect;
}

}  // namespace zq::parts
