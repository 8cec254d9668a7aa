#pragma once
// The rounding and the phase counts shared by the two image-information readers (the frame
// reader of the header-carrying heads and the raw still-image block reader).
// Thread-safe: pure functions.
#include <cstdint>

namespace zq::driver::frame {

// a / n rounded half up: the quotient, plus 1 when the remainder is at least n / 2 (integer
// halving); 0 for n = 0.
inline uint64_t Quotient(uint64_t a, uint64_t n) {
  if (n == 0) return 0;
  return a / n + (a % n >= n / 2 ? 1 : 0);
}

// Even and odd columns and rows of an area, by the sensor parity of its left and top.
struct Phases {
  uint64_t evenColumns;
  uint64_t oddColumns;
  uint64_t evenRows;
  uint64_t oddRows;

  // Pixel counts of the four colour phases, in phase order (red, green in red rows, green in
  // blue rows, blue).
  uint64_t Count(int phase) const {
    const uint64_t columns = (phase % 2 == 0) ? evenColumns : oddColumns;
    const uint64_t rows = (phase < 2) ? evenRows : oddRows;
    return columns * rows;
  }
};

inline Phases PhasesOf(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  return {(w + 1 - (x % 2)) / 2, (w + (x % 2)) / 2, (h + 1 - (y % 2)) / 2, (h + (y % 2)) / 2};
}

}  // namespace zq::driver::frame
