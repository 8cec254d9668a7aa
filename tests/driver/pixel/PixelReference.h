/*
 * Scalar models of the trimmed rectangle copies: each walks the rectangle row by row and combines
 * one source sample with the destination sample already there, using small helpers for unaligned
 * access, shifting, saturation and the rounding forms of the averages. Every routine first checks
 * its operation code and frame count, and returns 0 without touching the destination when either
 * is refused. Otherwise it returns 1 after the last sample. Positions are given in pixels: a
 * sample sits at (y + row) * pitch + x + column, scaled by the samples per pixel, so pitches count
 * pixels. The one exception is the 24-bit destination of the BGRA32-to-RGB24 form, whose rows are
 * padded in bytes.
 */
#pragma once
// Scalar references of the trimmed copies: one sample at a time, straight from the definitions of
// the operations, with the same signatures as the routines. The table tests run both on the same
// random data and compare every byte of the destination buffers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zq::driver::pixeltest {

// Reads and writes samples of any width at byte addresses (buffers may be unaligned).
template <typename T>
T Get(const void* base, ptrdiff_t index) {
  T v;
  // The sample is copied byte by byte, so neither base nor index needs any alignment; index counts
  // samples of T, not bytes.
  std::memcpy(&v, static_cast<const uint8_t*>(base) + index * static_cast<ptrdiff_t>(sizeof(T)), sizeof(T));
  return v;
}
template <typename T>
void Put(void* base, ptrdiff_t index, T v) {
  // Mirror of Get: writes the sizeof(T) bytes of v at sample index `index`.
  std::memcpy(static_cast<uint8_t*>(base) + index * static_cast<ptrdiff_t>(sizeof(T)), &v, sizeof(T));
}

// (x << s) cut to 16 bits (0 for s >= 16); a negative s shifts right.
inline uint32_t CutShift(uint32_t x, int32_t s) {
  // A shift of 16 or more in either direction empties a value of at most 16 bits, so both cases
  // give 0 here.
  if (s >= 16 || s <= -16) return 0;
  // Example: CutShift(0xFFF, 6) is 0x3FFC0 cut to 0xFFC0, the same as CutShift(0x3FF, 6).
  if (s >= 0) return (x << s) & 0xFFFFu;
  return x >> -s;
}
// x << s without cutting, counts above 16 acting as 16; a negative s shifts right.
inline uint64_t WideShift(uint32_t x, int32_t s) {
  // The result can pass 16 bits (0xFFF << 16 is 0xFFF0000), so callers limit it through Sat or the
  // limit of FloatAvg; a count of 17 gives the same as 16.
  if (s >= 0) return static_cast<uint64_t>(x) << std::min(s, 16);
  return x >> std::min(-s, 16);
}

inline uint32_t FixedAvg(uint32_t d, uint32_t v, int64_t n) {
  // w is 2^18 / n truncated, the fixed-point weight of one part in n; the 131072 added below is
  // half of 2^18, so the shift rounds halves up. With n = 2, w = 131072 and the result is (d + v +
  // 1) >> 1.
  const uint64_t w = 262144 / n;
  return static_cast<uint32_t>((w * (static_cast<uint64_t>(n - 1) * d + v) + 131072) >> 18);
}
inline uint32_t FloatAvg(uint64_t d, uint64_t v, int64_t n, double limit) {
  // The same running average in double: ((n - 1) d + v) / n plus one half, limited to `limit`,
  // then truncated, which rounds halves up. Example: d = 10, v = 200, n = 3 gives 220 / 3 + 0.5 =
  // 73.83, stored as 73.
  const double r =
      (static_cast<double>(n - 1) * static_cast<double>(d) + static_cast<double>(v)) / static_cast<double>(n) + 0.5;
  return static_cast<uint32_t>(std::trunc(std::min(r, limit)));
}
// Sat clamps a wide sum or product at the sample maximum; Sub0 below stops a difference at zero
// instead of letting it wrap.
inline uint32_t Sat(uint64_t v, uint32_t limit) { return v > limit ? limit : static_cast<uint32_t>(v); }
inline uint32_t Sub0(uint64_t d, uint64_t v) { return v > d ? 0 : static_cast<uint32_t>(d - v); }

// 32-bit unsigned running average of packed 10-bit components (operation 7 without shift).
inline uint32_t PackedAvg(uint32_t d, uint32_t c, int64_t n) {
  // bits ends as floor(log2(1023 n)): the loop stops at the first power of two above the range.
  int bits = 0;
  const uint64_t range = 1023u * static_cast<uint64_t>(n);
  while ((uint64_t{2} << bits) <= range) ++bits;  // floor(log2(range))
  // m is the number of fraction bits of the reciprocal t; it shrinks as the range grows and never
  // falls below 1, so h = 2^(m-1) is always a whole rounding half.
  int32_t m = 31 - bits;
  if (m < 1) m = 1;
  const uint32_t t = static_cast<uint32_t>((uint64_t{1} << m) / static_cast<uint64_t>(n));
  const uint32_t h = 1u << (m - 1);
  // Worked case: d = 0, c = 1023, n = 2 gives bits 10, m 21, t = h = 2^20, x = 1023, and (2^20 +
  // 2^20 * 1023) >> 21 = 512.
  const uint32_t x = static_cast<uint32_t>(n - 1) * d + c;
  return (h + t * x) >> m;
}

// One byte per pixel: op 1 stores, op 3 adds with a limit of 255 and op 7 takes the fixed-point
// running average over n frames.
inline int RefCopyTrimmedBytes(void* dst, int32_t dp, int32_t dx, int32_t dy, const void* src, int32_t sp, int32_t sx,
                               int32_t sy, int32_t w, int32_t h, int32_t op, int32_t n) {
  // Refused operations, and a running average over fewer than one frame, return 0 before any byte
  // is touched.
  if (op != 1 && op != 3 && op != 7) return 0;
  if (op == 7 && n < 1) return 0;
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      // Pitches count pixels; with one byte per pixel the index is also the byte offset.
      const ptrdiff_t di = static_cast<ptrdiff_t>(dy + j) * dp + dx + i;
      const uint32_t d = Get<uint8_t>(dst, di);
      const uint32_t v = Get<uint8_t>(src, static_cast<ptrdiff_t>(sy + j) * sp + sx + i);
      const uint32_t r = op == 1 ? v : op == 3 ? Sat(d + v, 255) : FixedAvg(d, v, n);
      Put<uint8_t>(dst, di, static_cast<uint8_t>(r));
    }
  }
  return 1;
}

// 16-bit grey samples: only the low 12 bits of the source count, shifted by s, before op 1 stores,
// op 3 adds with a limit of 65535 or op 8 averages in double.
inline int RefCopyTrimmedMono12(void* dst, int32_t dp, int32_t dx, int32_t dy, const void* src, int32_t sp, int32_t sx,
                                int32_t sy, int32_t w, int32_t h, int32_t op, int32_t s, int32_t n) {
  if (op != 1 && op != 3 && op != 8) return 0;
  if (op == 8 && n < 1) return 0;
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const ptrdiff_t di = static_cast<ptrdiff_t>(dy + j) * dp + dx + i;
      const uint32_t d = Get<uint16_t>(dst, di);
      // Example: a source of 0xF123 with s = 2 becomes 0x123 << 2 = 0x48C.
      const uint32_t v = CutShift(Get<uint16_t>(src, static_cast<ptrdiff_t>(sy + j) * sp + sx + i) & 0x0FFFu, s);
      const uint32_t r = op == 1 ? v : op == 3 ? Sat(d + v, 65535) : FloatAvg(d, v, n, 65535);
      Put<uint16_t>(dst, di, static_cast<uint16_t>(r));
    }
  }
  return 1;
}

// Each 16-bit grey source sample feeds three consecutive 16-bit destination words; every op from 1
// to 9 except 2 is known.
inline int RefCopyTrimmedMono10ToRGB48(void* dst, int32_t dp, int32_t dx, int32_t dy, const void* src, int32_t sp,
                                       int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t op, int32_t s,
                                       int32_t nf) {
  if (op < 1 || op > 9 || op == 2) return 0;
  // Op 7 averages without the shift, so it accepts only s = 0; ops 7 and 8 also need at least one
  // frame.
  if (op == 7 && (s != 0 || nf < 1)) return 0;
  if (op == 8 && nf < 1) return 0;
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const uint32_t x = Get<uint16_t>(src, static_cast<ptrdiff_t>(sy + j) * sp + sx + i);
      // Store, add, subtract and multiply use the low 10 bits shifted; the averages use the low 12
      // bits, unshifted for op 7. Example: 0x0FFF with s = 6 stores 0x3FF << 6 = 0xFFC0, while op
      // 8 with s = 0 and n = 1 stores 0x0FFF.
      const uint64_t ten = WideShift(x & 0x03FFu, s);
      const uint64_t twelve = WideShift(x & 0x0FFFu, op == 7 ? 0 : s);
      for (int k = 0; k < 3; ++k) {
        // Destination index in 16-bit words, three per pixel, so dp and dx still count pixels.
        const ptrdiff_t di = 3 * (static_cast<ptrdiff_t>(dy + j) * dp + dx + i) + k;
        const uint32_t d = Get<uint16_t>(dst, di);
        uint32_t r = 0;
        switch (op) {
          case 1:
            r = Sat(ten, 65535);
            break;
          case 3:
            r = Sat(d + ten, 65535);
            break;
          case 4:
            r = Sub0(d, ten);
            break;
          case 5:
          // Ops 5 and 6 both average with the current word as if n were 2, rounding halves up.
          case 6:
            r = FloatAvg(d, twelve, 2, 65535);
            break;
          case 9:
            // A negative factor counts as 0, and the product is limited to 65535.
            r = Sat(static_cast<uint64_t>(std::max(nf, 0)) * ten, 65535);
            break;
          // Only ops 7 and 8 reach here: the double running average over nf frames.
          default:
            r = FloatAvg(d, twelve, nf, 65535);
            break;
        }
        Put<uint16_t>(dst, di, static_cast<uint16_t>(r));
      }
    }
  }
  return 1;
}

// Each 32-bit source word holds three 10-bit components at bits 0, 10 and 20, written to words 0,
// 1 and 2 of the destination pixel.
inline int RefCopyTrimmedPacked30ToRGB48(void* dst, int32_t dp, int32_t dx, int32_t dy, const void* src, int32_t sp,
                                         int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t op, int32_t s,
                                         int32_t nf) {
  if (op < 1 || op > 9 || op == 2) return 0;
  if (op == 7 && (s != 0 || nf < 1)) return 0;
  if (op == 8 && nf < 1) return 0;
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const uint32_t x = Get<uint32_t>(src, static_cast<ptrdiff_t>(sy + j) * sp + sx + i);
      for (int k = 0; k < 3; ++k) {
        const uint32_t c = (x >> (10 * k)) & 0x3FFu;
        // Unlike the grey widening, the shifted component is cut to 16 bits, so no operand passes
        // 65535.
        const uint32_t v = CutShift(c, s);
        const ptrdiff_t di = 3 * (static_cast<ptrdiff_t>(dy + j) * dp + dx + i) + k;
        const uint32_t d = Get<uint16_t>(dst, di);
        uint32_t r = 0;
        switch (op) {
          case 1:
            r = v;
            break;
          case 3:
            r = Sat(d + v, 65535);
            break;
          case 4:
            r = Sub0(d, v);
            break;
          case 5:
          case 6:
            r = FloatAvg(d, v, 2, 65535);
            break;
          case 7:
            // Op 7 averages the raw component (s is 0 here) through the integer reciprocal, not
            // through the double form of op 8.
            r = PackedAvg(d, c, nf);
            break;
          case 9:
            r = Sat(static_cast<uint64_t>(std::max(nf, 0)) * v, 65535);
            break;
          default:
            r = FloatAvg(d, v, nf, 65535);
            break;
        }
        Put<uint16_t>(dst, di, static_cast<uint16_t>(r));
      }
    }
  }
  return 1;
}

// Four bytes per pixel: op 2 copies each source pixel into a 2 x 2 block, the other known ops work
// byte by byte, and op 6 is refused.
inline int RefCopyTrimmedBGRA32(void* dst, int32_t dp, int32_t dx, int32_t dy, const void* src, int32_t sp, int32_t sx,
                                int32_t sy, int32_t w, int32_t h, int32_t op, int32_t n) {
  if (op < 1 || op > 7 || op == 6) return 0;
  if (op == 7 && n < 1) return 0;
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const ptrdiff_t si = static_cast<ptrdiff_t>(sy + j) * sp + sx + i;
      if (op == 2) {
        const uint32_t px = Get<uint32_t>(src, si);
        for (int b = 0; b < 4; ++b) {
          // Block b lies at row offset b / 2 and column offset b % 2 from (dx + 2i, dy + 2j); dx
          // and dy are not doubled, so a pixel placed at dx = 1, dy = 1 fills columns 1 and 2 of
          // rows 1 and 2.
          Put<uint32_t>(dst, static_cast<ptrdiff_t>(dy + 2 * j + b / 2) * dp + dx + 2 * i + b % 2, px);
        }
        continue;
      }
      const ptrdiff_t di = static_cast<ptrdiff_t>(dy + j) * dp + dx + i;
      for (int k = 0; k < 4; ++k) {
        const uint32_t d = Get<uint8_t>(dst, 4 * di + k);
        const uint32_t v = Get<uint8_t>(src, 4 * si + k);
        uint32_t r = d;
        switch (op) {
          case 1:
            r = v;
            break;
          case 3:
            r = Sat(d + v, 255);
            break;
          case 4:
            r = Sub0(d, v);
            break;
          case 5:
            // Rounds halves up: 3 and 4 give 4.
            r = (d + v + 1) / 2;
            break;
          default:
            // Only op 7 reaches here; byte 3 of each pixel keeps its destination value, and the
            // other three take the fixed-point running average.
            r = k == 3 ? d : FixedAvg(d, v, n);
            break;
        }
        Put<uint8_t>(dst, 4 * di + k, static_cast<uint8_t>(r));
      }
    }
  }
  return 1;
}

inline int RefCopyTrimmedBGRA32ToRGB24(void* dst, int32_t dp, int32_t dx, int32_t dy, const void* src, int32_t sp,
                                       int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t op, int32_t nf) {
  if (op != 1 && op != 3 && op != 4 && op != 5 && op != 7 && op != 9) return 0;
  if (op == 7 && nf < 1) return 0;
  // Destination rows are 3 * dp bytes rounded up to a multiple of 4: dp = 5 gives 16, and byte 15
  // of each row is never written.
  const ptrdiff_t rowBytes = ((3 * static_cast<ptrdiff_t>(dp) + 3) / 4) * 4;
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const ptrdiff_t si = static_cast<ptrdiff_t>(sy + j) * sp + sx + i;
      for (int k = 0; k < 3; ++k) {
        const ptrdiff_t di = (dy + j) * rowBytes + 3 * static_cast<ptrdiff_t>(dx + i) + k;
        const uint32_t d = Get<uint8_t>(dst, di);
        // Only bytes 0 to 2 of the source pixel are read; byte 3 has no place in the 3-byte
        // destination.
        const uint32_t v = Get<uint8_t>(src, 4 * si + k);
        uint32_t r = 0;
        switch (op) {
          case 1:
            r = v;
            break;
          case 3:
            r = Sat(d + v, 255);
            break;
          case 4:
            r = Sub0(d, v);
            break;
          case 5:
            // With n = 2 the fixed-point form is (d + v + 1) >> 1, so this average rounds halves
            // up.
            r = FixedAvg(d, v, 2);
            break;
          case 7:
            r = FixedAvg(d, v, nf);
            break;
          default:
            // Only op 9 reaches here: the byte times nf, with a negative nf counting as 0, limited
            // to 255.
            r = Sat(static_cast<uint64_t>(std::max(nf, 0)) * v, 255);
            break;
        }
        Put<uint8_t>(dst, di, static_cast<uint8_t>(r));
      }
    }
  }
  return 1;
}

// Three bytes per pixel, handled as a flat run of 3 * w bytes per row starting at byte 3 * (row *
// pitch + x); these destination rows are not padded.
inline int RefCopyTrimmedRGB24(void* dst, int32_t dp, int32_t dx, int32_t dy, const void* src, int32_t sp, int32_t sx,
                               int32_t sy, int32_t w, int32_t h, int32_t op, int32_t n) {
  if (op != 1 && op != 3 && op != 4 && op != 5 && op != 7) return 0;
  if (op == 7 && n < 1) return 0;
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < 3 * w; ++i) {
      const ptrdiff_t di = 3 * (static_cast<ptrdiff_t>(dy + j) * dp + dx) + i;
      const uint32_t d = Get<uint8_t>(dst, di);
      const uint32_t v = Get<uint8_t>(src, 3 * (static_cast<ptrdiff_t>(sy + j) * sp + sx) + i);
      uint32_t r = 0;
      switch (op) {
        case 1:
          r = v;
          break;
        case 3:
          r = Sat(d + v, 255);
          break;
        case 4:
          r = Sub0(d, v);
          break;
        case 5:
          // Halves round down: 3 and 4 give 3, unlike the 32-bit forms.
          r = (d + v) / 2;
          break;
        default:
          // Only op 7 reaches here: the double average limited to 255.
          r = FloatAvg(d, v, n, 255);
          break;
      }
      Put<uint8_t>(dst, di, static_cast<uint8_t>(r));
    }
  }
  return 1;
}

// Three 16-bit words per pixel, each shifted by s and cut to 16 bits with no mask, then stored,
// added with a limit, or averaged in double over n frames.
inline int RefCopyTrimmedRGB48(void* dst, int32_t dp, int32_t dx, int32_t dy, const void* src, int32_t sp, int32_t sx,
                               int32_t sy, int32_t w, int32_t h, int32_t op, int32_t s, int32_t n) {
  if (op != 1 && op != 3 && op != 8) return 0;
  if (op == 8 && n < 1) return 0;
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < 3 * w; ++i) {
      const ptrdiff_t di = 3 * (static_cast<ptrdiff_t>(dy + j) * dp + dx) + i;
      const uint32_t d = Get<uint16_t>(dst, di);
      const uint32_t v = CutShift(Get<uint16_t>(src, 3 * (static_cast<ptrdiff_t>(sy + j) * sp + sx) + i), s);
      const uint32_t r = op == 1 ? v : op == 3 ? Sat(d + v, 65535) : FloatAvg(d, v, n, 65535);
      Put<uint16_t>(dst, di, static_cast<uint16_t>(r));
    }
  }
  return 1;
}

}  // namespace zq::driver::pixeltest
