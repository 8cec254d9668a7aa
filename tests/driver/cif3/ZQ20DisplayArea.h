#pragma once
// The display-area block a ZQ20 head answers for parameter 96 (colour, 44 words) or 167
// (monochrome, 24 words), as the still tests and the fuzz target's seeds write it: the full
// read-outs 1360 x 1024, 680 x 512, 340 x 256 at a margin inside the transfer, the trimmed ones
// centred, and for the colour sensor the pixel-shift regions at three times the size.
// Threads: plain data.
#include <cstdint>
#include <vector>

namespace zq::driver::cif3test {

inline std::vector<uint16_t> DisplayAreaWords(bool monochrome) {
  const uint16_t full[3][4] = {{8, 8, 1360, 1024}, {4, 4, 680, 512}, {2, 2, 340, 256}};
  const uint16_t trimmed[3][4] = {{80, 64, 1216, 912}, {40, 32, 608, 456}, {20, 16, 304, 228}};
  std::vector<uint16_t> words;
  for (const auto& r : full) words.insert(words.end(), r, r + 4);
  if (monochrome) {
    for (const auto& r : trimmed) words.insert(words.end(), r, r + 4);
    return words;
  }
  const uint16_t second[4] = {24, 24, 4080, 3072};
  const uint16_t secondTrimmed[4] = {240, 192, 3648, 2736};
  words.insert(words.end(), second, second + 4);
  words.insert(words.end(), 8, 0);
  for (const auto& r : trimmed) words.insert(words.end(), r, r + 4);
  words.insert(words.end(), secondTrimmed, secondTrimmed + 4);
  words.insert(words.end(), 4, 0);
  return words;
}

}  // namespace zq::driver::cif3test
