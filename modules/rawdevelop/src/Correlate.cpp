// Tap lists of the window sums (see Correlate.h).
#include "Correlate.h"

#include <algorithm>

namespace keddrin {

// The class of an offset depends only on |r| and |c|. For example, (1, -2) has a sum of 3 and gets
// class 4, and (2, 2) falls through to class 5. Taps come out in row-major order, and offsets
// whose class weight is 0 are dropped.
std::vector<Tap> FiveByFiveTaps(const int32_t w[6]) {
  std::vector<Tap> taps;
  for (int32_t r = -2; r <= 2; ++r) {
    for (int32_t c = -2; c <= 2; ++c) {
      const int32_t ar = std::abs(r), ac = std::abs(c);
      int cls;
      if (ar == 0 && ac == 0) {
        cls = 0;
      } else if (ar + ac == 1) {
        cls = 1;
      } else if (ar == 1 && ac == 1) {
        cls = 2;
      } else if (ar + ac == 2) {
        cls = 3;
      } else if (ar + ac == 3) {
        cls = 4;
      } else {
        cls = 5;
      }
      if (w[cls] != 0) taps.push_back({r, c, w[cls]});
    }
  }
  return taps;
}

std::vector<Tap> MaskTaps(const int32_t mask[81], bool (*keep)(int32_t c)) {
  std::vector<Tap> taps;
  for (int32_t r = -4; r <= 4; ++r) {
    for (int32_t c = -4; c <= 4; ++c) {
      // The mask is laid out row by row, so offset (-4, -4) reads entry 0 and (0, 0) reads entry
      // 40.
      const int32_t w = mask[(r + 4) * 9 + (c + 4)];
      if (w != 0 && keep(c)) taps.push_back({r, c, w});
    }
  }
  return taps;
}

// Groups appear in the order their weight is first seen, and offsets keep their input order within
// each group. The search is linear over the groups found so far.
std::vector<TapGroup> GroupTaps(const std::vector<Tap>& taps) {
  std::vector<TapGroup> groups;
  for (const Tap& tap : taps) {
    auto found = std::find_if(groups.begin(), groups.end(), [&](const TapGroup& g) { return g.w == tap.w; });
    if (found == groups.end()) {
      groups.push_back({tap.w, {}});
      found = groups.end() - 1;
    }
    found->offsets.push_back({tap.r, tap.c});
  }
  return groups;
}

FoldedTaps FoldTaps(const std::vector<Tap>& taps) {
  FoldedTaps result;
  // rows becomes the largest |r| among the taps, which sizes the seen table.
  for (const Tap& t : taps) result.rows = std::max(result.rows, std::abs(t.r));
  const int32_t width = 2 * 64 + 1;  // column offsets stay within -64 .. 64
  // Taps that repeat an offset are added together here, so duplicates merge.
  const auto weight = [&](int32_t r, int32_t c) {
    int32_t w = 0;
    for (const Tap& t : taps) {
      if (t.r == r && t.c == c) w += t.w;
    }
    return w;
  };
  std::vector<Tap> folded, unfolded;
  std::vector<bool> seen(static_cast<size_t>((result.rows + 1) * width), false);
  for (const Tap& t : taps) {
    const int32_t r = std::abs(t.r);
    // Each (|r|, c) pair is handled once. For example, (1, -2) has key 1 x 129 + 62 = 191.
    const size_t key = static_cast<size_t>(r * width + t.c + 64);
    if (seen[key]) continue;
    seen[key] = true;
    if (r == 0) {
      const int32_t w = weight(0, t.c);
      if (w != 0) unfolded.push_back({0, t.c, w});
      continue;
    }
    const int32_t above = weight(-r, t.c), below = weight(r, t.c);
    if (above != 0) folded.push_back({r, t.c, above});
    // For taps (-1, 0, 3) and (1, 0, 5), the folded weight 3 applies to X(-1) + X(1) and the
    // unfolded weight 2 applies to X(1). Together they give 3 X(-1) + 5 X(1).
    if (below - above != 0) unfolded.push_back({r, t.c, below - above});
  }
  result.folded = GroupTaps(folded);
  result.unfolded = GroupTaps(unfolded);
  return result;
}

}  // namespace keddrin
