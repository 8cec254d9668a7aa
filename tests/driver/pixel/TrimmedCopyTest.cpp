// The trimmed copies against their scalar references on random data, and the value cases of the
// operations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PixelReference.h"
#include "SimdTargets.h"
#include "driver/PixelRoutines.h"

namespace zq::driver::pixeltest {
namespace {

using Copy = int (*)(void*, int32_t, int32_t, int32_t, const void*, int32_t, int32_t, int32_t, int32_t, int32_t,
                     int32_t, int32_t, int32_t);

// The 12-argument forms (no shift) seen through the 13-argument signature.
#define ZQ_NO_SHIFT(fn) \
  [](void* d, int32_t dp, int32_t dx, int32_t dy, const void* s, int32_t sp, int32_t sx, int32_t sy, int32_t w, \
     int32_t h, int32_t op, int32_t, int32_t n) { return fn(d, dp, dx, dy, s, sp, sx, sy, w, h, op, n); }

// One trimmed copy with its scalar reference, both called through the 13-argument signature; the
// pixel sizes set the buffer sizes, and `ops` lists the codes that must return 1.
struct Routine {
  const char* name;
  Copy real;
  Copy reference;
  int dstPixelBytes;
  int srcPixelBytes;
  bool paddedRgb24;  // destination rows padded to 4 bytes
  // When false, the wrapper drops the shift argument, so the tests skip nonzero shifts for this
  // routine.
  bool takesShift;
  std::vector<int32_t> ops;  // the operations the routine knows
};

// Routines without a shift parameter are wrapped by ZQ_NO_SHIFT, a captureless lambda that
// converts to the Copy pointer.
const Routine kRoutines[] = {
    {"Bytes", ZQ_NO_SHIFT(CopyTrimmedBytes), ZQ_NO_SHIFT(RefCopyTrimmedBytes), 1, 1, false, false, {1, 3, 7}},
    {"Mono12", CopyTrimmedMono12, RefCopyTrimmedMono12, 2, 2, false, true, {1, 3, 8}},
    {"Mono10ToRGB48",
     CopyTrimmedMono10ToRGB48,
     RefCopyTrimmedMono10ToRGB48,
     6,
     2,
     false,
     true,
     {1, 3, 4, 5, 6, 7, 8, 9}},
    {"Packed30ToRGB48",
     CopyTrimmedPacked30ToRGB48,
     RefCopyTrimmedPacked30ToRGB48,
     6,
     4,
     false,
     true,
     {1, 3, 4, 5, 6, 7, 8, 9}},
    {"BGRA32",
     ZQ_NO_SHIFT(CopyTrimmedBGRA32),
     ZQ_NO_SHIFT(RefCopyTrimmedBGRA32),
     4,
     4,
     false,
     false,
     {1, 2, 3, 4, 5, 7}},
    {"BGRA32ToRGB24",
     ZQ_NO_SHIFT(CopyTrimmedBGRA32ToRGB24),
     ZQ_NO_SHIFT(RefCopyTrimmedBGRA32ToRGB24),
     3,
     4,
     true,
     false,
     {1, 3, 4, 5, 7, 9}},
    {"RGB24", ZQ_NO_SHIFT(CopyTrimmedRGB24), ZQ_NO_SHIFT(RefCopyTrimmedRGB24), 3, 3, false, false, {1, 3, 4, 5, 7}},
    {"RGB48", CopyTrimmedRGB48, RefCopyTrimmedRGB48, 6, 6, false, true, {1, 3, 8}},
};

// Widths that reach every tail of the vector loops (1-, 2-, 4-, 8-, 16- and 32-byte steps), runs
// of 256 pixels and more, and the widest frame of the models. The rectangles start 0 to 3 pixels
// into their rows, so rows start at every offset from a vector boundary.
const int32_t kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 63, 64, 65, 129, 257, 4800};
// Shifts of 16 and more, and negative ones, reach the cut-to-zero and right-shift cases of the
// references.
const int32_t kShifts[] = {0, 1, 2, 4, 6, 15, 16, 17, -2, -16};
// Counts around the limits of the arithmetic forms of the averages (16-bit fixed point up to 257,
// integer division up to 16383).
const int32_t kCounts[] = {1, 2, 3, 4, 7, 256, 257, 258, 16383, 16384, 70000, 2000000000, 0, -1};
// Besides the known codes, -1, 0, 10 and 333, and any code a routine does not list, must be
// refused.
const int32_t kOps[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 333};
// Bytes of random data before and after each buffer; Check compares them too, so stray writes
// fail.
constexpr size_t kGuard = 64;

// One random placement of a rectangle for one routine: the offsets and slack are drawn once in the
// constructor, and Check then compares the routine with its reference on that source and starting
// destination.
class Case {
 public:
  Case(const Routine& r, std::mt19937& rng, int32_t width, int32_t height, int32_t op)
      : r_(r), width_(width), height_(height) {
    std::uniform_int_distribution<int32_t> small(0, 3);
    // A 2 x 2 enlarge writes twice the width and height, so the destination is sized for that.
    const int32_t scale = op == kPixelOpEnlarge2 ? 2 : 1;
    srcX_ = small(rng);
    srcY_ = small(rng);
    // Source and destination start 0 to 3 pixels into their rows and 0 to 3 rows down, with 0 to 3
    // pixels of slack after each row.
    srcPitch_ = srcX_ + width + small(rng);
    dstX_ = small(rng);
    dstY_ = small(rng);
    dstPitch_ = dstX_ + scale * width + small(rng);
    const size_t srcBytes = static_cast<size_t>(srcPitch_) * (srcY_ + height) * r.srcPixelBytes;
    // For the padded 24-bit destination, the pitch in pixels becomes 3 * pitch bytes rounded up to
    // 4, as in the reference.
    const size_t dstRow = r.paddedRgb24 ? ((3 * static_cast<size_t>(dstPitch_) + 3) / 4) * 4
                                        : static_cast<size_t>(dstPitch_) * r.dstPixelBytes;
    const size_t dstBytes = dstRow * (dstY_ + scale * height);
    src_.resize(srcBytes + 2 * kGuard);
    dst_.resize(dstBytes + 2 * kGuard);
    for (auto& b : src_) b = static_cast<uint8_t>(rng());
    for (auto& b : dst_) b = static_cast<uint8_t>(rng());
  }

  // Runs the routine and its reference on copies of the same destination; compares every byte of
  // both buffers, the guard bytes around them included.
  void Check(int32_t op, int32_t shift, int32_t n) {
    // Both sides start from the same destination bytes; the source is kept in a copy to catch any
    // write into it.
    std::vector<uint8_t> actual = dst_;
    std::vector<uint8_t> expected = dst_;
    const std::vector<uint8_t> source = src_;
    // Each call gets the buffer start kGuard bytes in, so the guard bytes on both sides are
    // compared like any other byte.
    const int want = r_.reference(expected.data() + kGuard, dstPitch_, dstX_, dstY_, src_.data() + kGuard, srcPitch_,
                                  srcX_, srcY_, width_, height_, op, shift, n);
    const int got = r_.real(actual.data() + kGuard, dstPitch_, dstX_, dstY_, src_.data() + kGuard, srcPitch_, srcX_,
                            srcY_, width_, height_, op, shift, n);
    ASSERT_EQ(got, want);
    ASSERT_EQ(source, src_) << "the source changed";
    for (size_t i = 0; i < actual.size(); ++i) {
      // Reports the byte position relative to the destination start, negative inside the leading
      // guard.
      ASSERT_EQ(actual[i], expected[i]) << "byte " << static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(kGuard)
                                        << " of the destination (" << dst_[i] << " before)";
    }
  }

 private:
  const Routine& r_;
  int32_t width_, height_;
  int32_t srcX_, srcY_, srcPitch_, dstX_, dstY_, dstPitch_;
  std::vector<uint8_t> src_;
  std::vector<uint8_t> dst_;
};

// True when the code is in the routine's list of known operations.
bool Knows(const Routine& r, int32_t op) {
  for (int32_t o : r.ops) {
    if (o == op) return true;
  }
  return false;
}

class TrimmedCopyTable : public ::testing::TestWithParam<size_t> {};

// The reference itself knows exactly the documented operations (so that agreeing with it means
// something for the unknown ones).
TEST_P(TrimmedCopyTable, ReferenceKnowsTheDocumentedOperations) {
  const Routine& r = kRoutines[GetParam()];
  uint8_t dst[64] = {};
  uint8_t src[64] = {};
  for (int32_t op : kOps) {
    // A 1 x 1 copy with shift 0 and n = 2 meets every parameter rule, so only the operation
    // decides the result.
    EXPECT_EQ(r.reference(dst, 1, 0, 0, src, 1, 0, 0, 1, 1, op, 0, 2), Knows(r, op) ? 1 : 0) << "op " << op;
  }
}

// Every code, the refused ones included, at every width, with heights 1 and 3, shifts 0 and 4 and
// frame counts 1 and 3; each pass draws a new placement.
void CheckEveryWidth(const Routine& r, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t op : kOps) {
    for (int32_t width : kWidths) {
      for (int32_t height : {1, 3}) {
        for (int32_t shift : {0, 4}) {
          if (!r.takesShift && shift != 0) continue;
          for (int32_t n : {1, 3}) {
            SCOPED_TRACE(std::string(r.name) + " op " + std::to_string(op) + " width " + std::to_string(width) +
                         " height " + std::to_string(height) + " shift " + std::to_string(shift) + " n " +
                         std::to_string(n));
            Case c(r, rng, width, height, op);
            c.Check(op, shift, n);
            // An ASSERT inside Check only leaves Check, so the loops stop here on the first fatal
            // failure.
            if (::testing::Test::HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// Widths 1, 17 and 65 with every shift and count, including 0, -1 and counts far past the
// fixed-point ranges; the routine must refuse exactly as the reference does or agree with it.
void CheckEveryShiftAndCount(const Routine& r, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t op : kOps) {
    for (int32_t shift : kShifts) {
      if (!r.takesShift && shift != 0) continue;
      for (int32_t n : kCounts) {
        for (int32_t width : {1, 17, 65}) {
          SCOPED_TRACE(std::string(r.name) + " op " + std::to_string(op) + " width " + std::to_string(width) +
                       " shift " + std::to_string(shift) + " n " + std::to_string(n));
          Case c(r, rng, width, 2, op);
          c.Check(op, shift, n);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Every operation at every width (tails), with typical parameters.
TEST_P(TrimmedCopyTable, EveryWidthMatchesTheReference) {
  const Routine& r = kRoutines[GetParam()];
  // The seed depends on the routine index, so each routine sees different data but every run is
  // the same.
  CheckEveryWidth(r, 1234 + static_cast<uint32_t>(GetParam()));
}

// Every operation with every shift and count, including the bad ones.
TEST_P(TrimmedCopyTable, EveryShiftAndCountMatchesTheReference) {
  const Routine& r = kRoutines[GetParam()];
  CheckEveryShiftAndCount(r, 99 + static_cast<uint32_t>(GetParam()));
}

// The same on every instruction set the vector kernels are built for, with fewer widths and
// parameters (the default run above takes the machine's best).
TEST_P(TrimmedCopyTable, EveryInstructionSetMatchesTheReference) {
  const Routine& r = kRoutines[GetParam()];
  ForEachSimdTarget([&] {
    std::mt19937 rng(7 + static_cast<uint32_t>(GetParam()));
    // Only the known operations are run here.
    for (int32_t op : r.ops) {
      for (int32_t width : {1, 31, 33, 257, 4800}) {
        for (int32_t shift : {0, 4, -2, 16}) {
          if (!r.takesShift && shift != 0) continue;
          SCOPED_TRACE(std::string(r.name) + " op " + std::to_string(op) + " width " + std::to_string(width) +
                       " shift " + std::to_string(shift));
          Case c(r, rng, width, 2, op);
          // The multiply op gets a factor of 300, which takes most products past the 8- and 16-bit
          // limits; the other ops average over 3 frames or ignore the count.
          c.Check(op, shift, op == kPixelOpMultiply ? 300 : 3);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  });
}

std::string RoutineName(const ::testing::TestParamInfo<size_t>& info) { return kRoutines[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Routines, TrimmedCopyTable, ::testing::Range<size_t>(0, std::size(kRoutines)), RoutineName);

// The floating-point running average over every pair of byte values, and over every 16-bit
// destination value, for many counts: the rounding boundaries (x / n exactly a half) all occur.
TEST(TrimmedCopyAverages, FloatingPointAverageIsExactAtEveryBoundary) {
  // Each pixel of the 256 x 256 RGB24 grid holds one pair, destination d in pixel row d and source
  // v in column v, in all three bytes.
  std::vector<uint8_t> src(256 * 256 * 3), dst(256 * 256 * 3);
  for (int32_t d = 0; d < 256; ++d) {
    for (int32_t v = 0; v < 256; ++v) {
      for (int k = 0; k < 3; ++k) {
        dst[(d * 256 + v) * 3 + k] = static_cast<uint8_t>(d);
        src[(d * 256 + v) * 3 + k] = static_cast<uint8_t>(v);
      }
    }
  }
  // Counts 1 to 40, then larger counts at and around powers of two and the 16-bit limits.
  std::vector<int32_t> counts;
  for (int32_t n = 1; n <= 40; ++n) counts.push_back(n);
  for (int32_t n :
       {64, 98, 127, 196, 206, 255, 256, 1000, 16383, 16384, 32767, 65535, 65536, 1 << 20, (1 << 20) + 1, 1 << 30})
    counts.push_back(n);
  for (int32_t n : counts) {
    std::vector<uint8_t> actual = dst, expected = dst;
    ASSERT_EQ(CopyTrimmedRGB24(actual.data(), 256, 0, 0, src.data(), 256, 0, 0, 256, 256, kPixelOpRunningAverage, n),
              1);
    RefCopyTrimmedRGB24(expected.data(), 256, 0, 0, src.data(), 256, 0, 0, 256, 256, kPixelOpRunningAverage, n);
    ASSERT_EQ(actual, expected) << "n " << n;
  }
  std::mt19937 rng(17);
  std::vector<uint16_t> grey(65536), words(65536);
  // The destination words take every 16-bit value once over the 256 x 256 picture; the grey source
  // is random and is shifted by 4.
  for (int32_t d = 0; d < 65536; ++d) words[d] = static_cast<uint16_t>(d);
  for (int32_t n : counts) {
    for (auto& g : grey) g = static_cast<uint16_t>(rng());
    std::vector<uint16_t> actual = words, expected = words;
    ASSERT_EQ(CopyTrimmedMono12(actual.data(), 256, 0, 0, grey.data(), 256, 0, 0, 256, 256, kPixelOpRunningAverageShift,
                                4, n),
              1);
    RefCopyTrimmedMono12(expected.data(), 256, 0, 0, grey.data(), 256, 0, 0, 256, 256, kPixelOpRunningAverageShift, 4,
                         n);
    ASSERT_EQ(actual, expected) << "n " << n;
  }
}

// Every 16-bit destination value against random samples, for many counts, on every instruction
// set: the 16-bit averages run on 32-bit vector lanes; the grey routine takes them from the
// samples, the widening from its converted values (up to 2^28 before the limit).
TEST(TrimmedCopyAverages, SixteenBitAverageIsExactOnEveryInstructionSet) {
  const int32_t counts[] = {1, 2, 3, 5, 7, 16, 17, 255, 257, 16383, 16384, 1 << 20};
  std::vector<uint16_t> grey(65536), words(65536), wide(3 * 65536);
  for (int32_t d = 0; d < 65536; ++d) words[d] = static_cast<uint16_t>(d);
  // The widening's destination words are d * 40503 cut to 16 bits, spread over the whole range
  // rather than in order.
  for (int32_t d = 0; d < 3 * 65536; ++d) wide[d] = static_cast<uint16_t>(d * 40503);
  ForEachSimdTarget([&] {
    std::mt19937 rng(17);
    for (int32_t n : counts) {
      for (auto& g : grey) g = static_cast<uint16_t>(rng());
      std::vector<uint16_t> actual = words, expected = words;
      ASSERT_EQ(CopyTrimmedMono12(actual.data(), 256, 0, 0, grey.data(), 256, 0, 0, 256, 256,
                                  kPixelOpRunningAverageShift, 4, n),
                1);
      RefCopyTrimmedMono12(expected.data(), 256, 0, 0, grey.data(), 256, 0, 0, 256, 256, kPixelOpRunningAverageShift, 4,
                           n);
      ASSERT_EQ(actual, expected) << "Mono12 n " << n;
      std::vector<uint16_t> actualWide = wide, expectedWide = wide;
      // 256 x 64 pixels of 3 words fill 49152 of the wide words; shift 16 turns each 12-bit sample
      // into up to 0xFFF0000 before the average limits it.
      ASSERT_EQ(CopyTrimmedMono10ToRGB48(actualWide.data(), 256, 0, 0, grey.data(), 256, 0, 0, 256, 64,
                                         kPixelOpRunningAverageShift, 16, n),
                1);
      RefCopyTrimmedMono10ToRGB48(expectedWide.data(), 256, 0, 0, grey.data(), 256, 0, 0, 256, 64,
                                  kPixelOpRunningAverageShift, 16, n);
      ASSERT_EQ(actualWide, expectedWide) << "Mono10ToRGB48 n " << n;
    }
    // Large counts with every destination value and sources across the range: the sums pass
    // 2^24, where the single-precision quotient is sometimes one below or above the exact one.
    for (int32_t n : {257, 16383}) {
      // Seventeen source values, 0 to 4080 in steps of 255, each over the whole picture.
      for (int32_t x = 0; x < 4096; x += 255) {
        const std::vector<uint16_t> same(65536, static_cast<uint16_t>(x));
        std::vector<uint16_t> actual = words, expected = words;
        ASSERT_EQ(CopyTrimmedMono12(actual.data(), 256, 0, 0, same.data(), 256, 0, 0, 256, 256,
                                    kPixelOpRunningAverageShift, 4, n),
                  1);
        RefCopyTrimmedMono12(expected.data(), 256, 0, 0, same.data(), 256, 0, 0, 256, 256, kPixelOpRunningAverageShift,
                             4, n);
        ASSERT_EQ(actual, expected) << "Mono12 n " << n << " source " << x;
      }
    }
  });
}

// Every pair of byte values through the byte averages and the limited product, for counts and
// factors at the limits of their 16-bit forms, on every instruction set. Each grid holds the
// destination byte d and the source byte v at byte d * 256 + v (32-bit pixels keep byte 3).
TEST(TrimmedCopyAverages, ByteOperationsAreExactOnEveryInstructionSet) {
  std::vector<uint8_t> dst(65536), src(65536), bgra(4 * 65536);
  for (int32_t i = 0; i < 65536; ++i) {
    // Byte i holds destination i >> 8 and source i & 255, so the 65536 bytes cover every pair
    // once.
    dst[i] = static_cast<uint8_t>(i >> 8);
    src[i] = static_cast<uint8_t>(i);
  }
  // The 32-bit source grid for the 24-bit conversion: i / 3 + 7 cut to a byte.
  for (int32_t i = 0; i < 4 * 65536; ++i) bgra[i] = static_cast<uint8_t>(i / 3 + 7);
  struct Grid {
    const char* name;
    Copy real;
    Copy reference;
    int32_t width;  // of the 256-row picture, in pixels
    int32_t op;
    std::vector<int32_t> counts;
    bool fromBgra;  // the source is the 32-bit grid (widths in 32-bit pixels)
  };
  const std::vector<int32_t> fixedCounts = {1, 2, 3, 5, 7, 100, 255, 256, 257, 258};
  // The widths keep each picture inside the 65536-byte destination: 256 bytes per row for Bytes
  // and BGRA32 (64 pixels), 255 for RGB24 (85 pixels) and 252 for the 24-bit conversion (84
  // pixels, already a multiple of 4).
  const Grid grids[] = {
      {"Bytes", ZQ_NO_SHIFT(CopyTrimmedBytes), ZQ_NO_SHIFT(RefCopyTrimmedBytes), 256, kPixelOpRunningAverage,
       fixedCounts, false},
      {"RGB24",
       ZQ_NO_SHIFT(CopyTrimmedRGB24),
       ZQ_NO_SHIFT(RefCopyTrimmedRGB24),
       85,
       kPixelOpRunningAverage,
       {2, 3, 4, 7, 40, 255, 1000, 16383},
       false},
      {"BGRA32", ZQ_NO_SHIFT(CopyTrimmedBGRA32), ZQ_NO_SHIFT(RefCopyTrimmedBGRA32), 64, kPixelOpRunningAverage,
       fixedCounts, false},
      {"BGRA32ToRGB24 average", ZQ_NO_SHIFT(CopyTrimmedBGRA32ToRGB24), ZQ_NO_SHIFT(RefCopyTrimmedBGRA32ToRGB24), 84,
       kPixelOpRunningAverage, fixedCounts, true},
      {"BGRA32ToRGB24 average2",
       ZQ_NO_SHIFT(CopyTrimmedBGRA32ToRGB24),
       ZQ_NO_SHIFT(RefCopyTrimmedBGRA32ToRGB24),
       84,
       kPixelOpAverage2,
       {0},
       true},
      {"BGRA32ToRGB24 multiply",
       ZQ_NO_SHIFT(CopyTrimmedBGRA32ToRGB24),
       ZQ_NO_SHIFT(RefCopyTrimmedBGRA32ToRGB24),
       84,
       kPixelOpMultiply,
       {0, 1, 2, 3, 100, 254, 255, 256},
       true},
  };
  ForEachSimdTarget([&] {
    for (const Grid& g : grids) {
      const uint8_t* source = g.fromBgra ? bgra.data() : src.data();
      for (int32_t n : g.counts) {
        std::vector<uint8_t> actual = dst, expected = dst;
        // The pitch equals the width, so the rows are packed.
        ASSERT_EQ(g.real(actual.data(), g.width, 0, 0, source, g.width, 0, 0, g.width, 256, g.op, 0, n), 1);
        g.reference(expected.data(), g.width, 0, 0, source, g.width, 0, 0, g.width, 256, g.op, 0, n);
        ASSERT_EQ(actual, expected) << g.name << " n " << n;
      }
    }
  });
}

// --- Value cases --------------------------------------------------------------------------------

TEST(TrimmedCopyValues, ByteRunningAverageOfThreeFrames) {
  uint8_t d = 10;
  const uint8_t v = 200;
  ASSERT_EQ(CopyTrimmedBytes(&d, 1, 0, 0, &v, 1, 0, 0, 1, 1, kPixelOpRunningAverage, 3), 1);
  EXPECT_EQ(d, 73);  // (87381 x 220 + 131072) >> 18
}

TEST(TrimmedCopyValues, AverageOfTwoRoundsUpInBgra32AndDownInRgb24) {
  uint8_t bgra[4] = {3, 3, 3, 3};
  const uint8_t bgraSrc[4] = {4, 4, 4, 4};
  ASSERT_EQ(CopyTrimmedBGRA32(bgra, 1, 0, 0, bgraSrc, 1, 0, 0, 1, 1, kPixelOpAverage2, 0), 1);
  // The 32-bit average of two rounds 3 and 4 up to 4 in every byte, byte 3 included.
  EXPECT_EQ(std::vector<uint8_t>(bgra, bgra + 4), std::vector<uint8_t>({4, 4, 4, 4}));
  uint8_t rgb[3] = {3, 3, 3};
  const uint8_t rgbSrc[3] = {4, 4, 4};
  ASSERT_EQ(CopyTrimmedRGB24(rgb, 1, 0, 0, rgbSrc, 1, 0, 0, 1, 1, kPixelOpAverage2, 0), 1);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), std::vector<uint8_t>({3, 3, 3}));
}

TEST(TrimmedCopyValues, AddSaturatesAndSubtractStopsAtZero) {
  uint8_t d = 200;
  const uint8_t v = 100;
  ASSERT_EQ(CopyTrimmedBytes(&d, 1, 0, 0, &v, 1, 0, 0, 1, 1, kPixelOpAdd, 0), 1);
  EXPECT_EQ(d, 255);
  uint8_t rgb[3] = {50, 50, 50};
  const uint8_t hundred[3] = {100, 100, 100};
  ASSERT_EQ(CopyTrimmedRGB24(rgb, 1, 0, 0, hundred, 1, 0, 0, 1, 1, kPixelOpSubtract, 0), 1);
  // The sum shows that all three bytes stopped at 0 instead of wrapping.
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  uint16_t rgb48[3] = {50, 50, 50};
  const uint16_t grey = 100;
  ASSERT_EQ(CopyTrimmedMono10ToRGB48(rgb48, 1, 0, 0, &grey, 1, 0, 0, 1, 1, kPixelOpSubtract, 0, 0), 1);
  EXPECT_EQ(rgb48[0] + rgb48[1] + rgb48[2], 0);
  uint16_t packedDst[3] = {50, 50, 50};
  const uint32_t packed = 100u | (100u << 10) | (100u << 20);
  ASSERT_EQ(CopyTrimmedPacked30ToRGB48(packedDst, 1, 0, 0, &packed, 1, 0, 0, 1, 1, kPixelOpSubtract, 0, 0), 1);
  EXPECT_EQ(packedDst[0] + packedDst[1] + packedDst[2], 0);
}

TEST(TrimmedCopyValues, Mono10StoreKeepsTenBitsButAveragesUseTwelve) {
  const uint16_t sample = 0x0FFF;
  uint16_t d[3] = {1, 2, 3};
  ASSERT_EQ(CopyTrimmedMono10ToRGB48(d, 1, 0, 0, &sample, 1, 0, 0, 1, 1, kPixelOpStore, 6, 0), 1);
  // 0x0FFF keeps its low 10 bits, 0x3FF, shifted left by 6 to 0xFFC0.
  EXPECT_EQ(d[0], 0xFFC0);
  EXPECT_EQ(d[1], 0xFFC0);
  EXPECT_EQ(d[2], 0xFFC0);
  ASSERT_EQ(CopyTrimmedMono10ToRGB48(d, 1, 0, 0, &sample, 1, 0, 0, 1, 1, kPixelOpRunningAverageShift, 0, 1), 1);
  // The average over one frame stores the unshifted 12-bit sample, 0x0FFF, in place of 0xFFC0.
  EXPECT_EQ(d[0], 0x0FFF);
  EXPECT_EQ(d[2], 0x0FFF);
}

TEST(TrimmedCopyValues, RunningAverageWithoutShiftRefusesAShiftInTheWidenings) {
  const uint16_t grey = 201;
  uint16_t d[3] = {100, 100, 100};
  // The running average without shift is refused when a shift of 2 is passed, and the words keep
  // 100.
  EXPECT_EQ(CopyTrimmedMono10ToRGB48(d, 1, 0, 0, &grey, 1, 0, 0, 1, 1, kPixelOpRunningAverage, 2, 2), 0);
  EXPECT_EQ(d[0], 100);
  ASSERT_EQ(CopyTrimmedMono10ToRGB48(d, 1, 0, 0, &grey, 1, 0, 0, 1, 1, kPixelOpRunningAverage, 0, 2), 1);
  EXPECT_EQ(d[0], 151);  // (100 + 201) / 2 + 0.5, truncated

  const uint32_t packed = 201u | (202u << 10) | (1023u << 20);
  uint16_t p[3] = {100, 100, 0};
  EXPECT_EQ(CopyTrimmedPacked30ToRGB48(p, 1, 0, 0, &packed, 1, 0, 0, 1, 1, kPixelOpRunningAverage, 2, 2), 0);
  EXPECT_EQ(p[0], 100);
  ASSERT_EQ(CopyTrimmedPacked30ToRGB48(p, 1, 0, 0, &packed, 1, 0, 0, 1, 1, kPixelOpRunningAverage, 0, 2), 1);
  EXPECT_EQ(p[0], 151);  // (d + c + 1) / 2 for n = 2
  EXPECT_EQ(p[1], 151);
  // The third component, 1023, against 0 with n = 2: the integer reciprocal gives (2^20 + 2^20 *
  // 1023) >> 21 = 512.
  EXPECT_EQ(p[2], 512);
}

TEST(TrimmedCopyValues, RunningAverageOfOneFrameStoresTheConvertedSource) {
  const uint8_t byte = 77;
  uint8_t d8 = 5;
  ASSERT_EQ(CopyTrimmedBytes(&d8, 1, 0, 0, &byte, 1, 0, 0, 1, 1, kPixelOpRunningAverage, 1), 1);
  EXPECT_EQ(d8, 77);
  const uint16_t grey = 0xF123;
  uint16_t d16 = 5;
  ASSERT_EQ(CopyTrimmedMono12(&d16, 1, 0, 0, &grey, 1, 0, 0, 1, 1, kPixelOpRunningAverageShift, 2, 1), 1);
  // Only the low 12 bits, 0x123, are shifted by 2.
  EXPECT_EQ(d16, 0x123 << 2);
  const uint8_t bgra[4] = {1, 2, 3, 4};
  uint8_t dBgra[4] = {9, 9, 9, 9};
  ASSERT_EQ(CopyTrimmedBGRA32(dBgra, 1, 0, 0, bgra, 1, 0, 0, 1, 1, kPixelOpRunningAverage, 1), 1);
  EXPECT_EQ(std::vector<uint8_t>(dBgra, dBgra + 4), std::vector<uint8_t>({1, 2, 3, 9}));  // byte 3 kept
}

TEST(TrimmedCopyValues, Rgb24RowsOfAFivePixelDestinationAreSixteenBytesApart) {
  std::vector<uint8_t> src(5 * 2 * 4, 0x11);
  std::vector<uint8_t> dst(16 * 2, 0xEE);
  // A destination pitch of 5 pixels gives 15 bytes of pixels per row, padded to 16.
  ASSERT_EQ(CopyTrimmedBGRA32ToRGB24(dst.data(), 5, 0, 0, src.data(), 5, 0, 0, 5, 2, kPixelOpStore, 1), 1);
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 15; ++i) EXPECT_EQ(dst[16 * row + i], 0x11) << row << " " << i;
    EXPECT_EQ(dst[16 * row + 15], 0xEE) << "padding byte of row " << row;
  }
}

TEST(TrimmedCopyValues, EnlargeOfOnePixelWritesFourPixels) {
  std::vector<uint32_t> dst(4 * 4, 0xDEADBEEF);
  const uint32_t px = 0x01020304;
  // Placed at x = 1, y = 1 of a destination 4 pixels wide; the offsets are not doubled.
  ASSERT_EQ(CopyTrimmedBGRA32(dst.data(), 4, 1, 1, &px, 1, 0, 0, 1, 1, kPixelOpEnlarge2, 0), 1);
  int written = 0;
  // Exactly four words may change; the other twelve keep their fill value.
  for (size_t i = 0; i < dst.size(); ++i) written += dst[i] == px;
  EXPECT_EQ(written, 4);
  EXPECT_EQ(dst[1 * 4 + 1], px);
  EXPECT_EQ(dst[1 * 4 + 2], px);
  EXPECT_EQ(dst[2 * 4 + 1], px);
  EXPECT_EQ(dst[2 * 4 + 2], px);
}

TEST(TrimmedCopyValues, UnknownOperationsWriteNothing) {
  uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t s[8] = {};
  // Each call is refused before writing; the last one only because of the zero frame count.
  EXPECT_EQ(CopyTrimmedBytes(d, 8, 0, 0, s, 8, 0, 0, 8, 1, kPixelOpEnlarge2, 1), 0);
  EXPECT_EQ(CopyTrimmedBGRA32(d, 2, 0, 0, s, 2, 0, 0, 2, 1, kPixelOpMultiply, 1), 0);
  EXPECT_EQ(CopyTrimmedBytes(d, 8, 0, 0, s, 8, 0, 0, 8, 1, kPixelOpRunningAverage, 0), 0);  // no frames
  EXPECT_EQ(std::vector<uint8_t>(d, d + 8), std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
}

// --- Plain conversions ------------------------------------------------------------------------

TEST(PlainConversion, ExpandGray8WidensInPlace) {
  // The two grey samples sit at the start of the buffer and grow in place into two 4-byte pixels
  // with byte 3 zero.
  uint8_t buffer[8] = {1, 2, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  ASSERT_EQ(ExpandGray8ToBGRA32(buffer, 2, 1), 1);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>({1, 1, 1, 0, 2, 2, 2, 0}));
}

TEST(PlainConversion, ExpandGray8OfEveryLengthKeepsEverySample) {
  std::mt19937 rng(7);
  for (int32_t count = 1; count <= 100; ++count) {
    std::vector<uint8_t> buffer(4 * count + 2 * kGuard);
    for (auto& b : buffer) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> expected = buffer;
    for (int32_t i = 0; i < count; ++i) {
      // The grey samples come from the first `count` bytes, which the routine overwrites with the
      // wider pixels.
      const uint8_t g = buffer[kGuard + i];
      const uint8_t px[4] = {g, g, g, 0};
      std::memcpy(expected.data() + kGuard + 4 * i, px, 4);
    }
    // A width x height split of the count (the routine only uses the product).
    const int32_t width = count % 3 == 0 ? count / 3 : count;
    const int32_t height = count / width;
    ASSERT_EQ(ExpandGray8ToBGRA32(buffer.data() + kGuard, width, height), 1);
    ASSERT_EQ(buffer, expected) << count << " samples";
  }
}

TEST(PlainConversion, Mono12From32KeepsTheLowTwelveBits) {
  const uint32_t words[6] = {0xABCD1234u, 0xFFFFFFFFu, 0, 0x00000FFFu, 0x0000F000u, 0x12345678u};
  std::vector<uint16_t> dst(5 * 4, 0xEEEE);
  // The 3 x 2 source of packed 32-bit words lands at column 1 of rows 1 and 2, with rows 5 words
  // apart.
  ASSERT_EQ(CopyMono12From32(dst.data(), 1, 1, 5, words, 3, 2), 1);
  std::vector<uint16_t> expected(5 * 4, 0xEEEE);
  // The low 12 bits of each word: 0xABCD1234 gives 0x234, and 0x0000F000 gives 0.
  const uint16_t low[6] = {0x0234, 0x0FFF, 0, 0x0FFF, 0, 0x0678};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 3; ++i) expected[(1 + j) * 5 + 1 + i] = low[j * 3 + i];
  }
  EXPECT_EQ(dst, expected);
}

TEST(PlainConversion, PartCopyPlacesPackedRowsAtThePitch) {
  std::vector<uint32_t> src(3 * 2);
  for (size_t i = 0; i < src.size(); ++i) src[i] = 0x100 + static_cast<uint32_t>(i);
  std::vector<uint32_t> dst(6 * 4, 0);
  // The packed 3 x 2 source lands at column 2 of rows 1 and 2, with rows 6 words apart; every
  // other word stays 0.
  ASSERT_EQ(CopyLVPart32(dst.data(), 2, 1, 6, src.data(), 3, 2), 1);
  std::vector<uint32_t> expected(6 * 4, 0);
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 3; ++i) expected[(1 + j) * 6 + 2 + i] = 0x100 + j * 3 + i;
  }
  EXPECT_EQ(dst, expected);
}

}  // namespace
}  // namespace zq::driver::pixeltest
