// Resizing combined with an orientation change, orientation changes in place, and the
// nearest-neighbour resize between two described images.
//
// The resizing maps every destination pixel back to a source pixel in 16.16 fixed point; the
// floating-point work (scale factors and the four fixed-point values) is done once per call and
// the loops use only integer additions, shifts and comparisons.
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "driver/PixelRoutines.h"
#include "pixel/PixelKernels.h"
#include "pixel/PixelMoves.h"

namespace zq::driver::pixel {
namespace {

// A pixel of P bytes, copied as a whole; byte-aligned, so that images may start at any address.
template <size_t P>
struct Px {
  uint8_t b[P];
};
template <size_t P>
using PixelOf = Px<P>;

// Padded RGB24 pitch: ((3 width + 3) / 4) * 4 bytes.
ptrdiff_t PaddedPitch24(int32_t width) { return ((3 * static_cast<ptrdiff_t>(width) + 3) / 4) * 4; }

// Rows are moved in parts of about 1 KiB of destination pixels, a multiple of every vector and
// group of pixels the row moves take at once. Before each part, the matching bytes of the source
// row that the next destination row reads are asked for: their memory fetches then overlap the
// work on this row. Without that, a row walk that jumps between source rows (every second row of
// a halving, rows read right to left one below the other) waits at every row start until the
// processor's own prefetching has seen the new stream.
int32_t PartPixels(size_t px) { return static_cast<int32_t>(1024 / px) & ~31; }

// Asks for bytes [from, to) of a row ahead of their use.
void Prefetch(const uint8_t* row, size_t from, size_t to) {
  for (size_t k = from; k < to; k += 64) __builtin_prefetch(row + k);
  if (to > from) __builtin_prefetch(row + to - 1);
}

// --- In place -------------------------------------------------------------------------------

// Swaps row i with row height - 1 - i for i below height / 2 (rowBytes of each).
ZQ_PIXEL_CLONES void FlipRows(uint8_t* image, ptrdiff_t pitch, size_t rowBytes, int32_t height) {
  for (int32_t i = 0, k = height - 1; i < k; ++i, --k) {
    uint8_t* a = image + i * pitch;
    uint8_t* b = image + k * pitch;
    for (size_t j = 0; j < rowBytes; ++j) {
      const uint8_t t = a[j];
      a[j] = b[j];
      b[j] = t;
    }
  }
}

// Reverses every row.
void MirrorRows(size_t px, uint8_t* image, ptrdiff_t pitch, int32_t width, int32_t height) {
  for (int32_t i = 0; i < height; ++i) ReverseInPlace(px, image + i * pitch, width);
}

// Swaps pixel (i, j) with (height - 1 - i, width - 1 - j) for the first height / 2 rows, and mirrors
// the middle row of an odd height. With a packed pitch this reverses the whole pixel sequence.
void RotateRows(size_t px, uint8_t* image, ptrdiff_t pitch, int32_t width, int32_t height) {
  for (int32_t i = 0, k = height - 1; i < k; ++i, --k) SwapReversed(px, image + i * pitch, image + k * pitch, width);
  if (height % 2 != 0) ReverseInPlace(px, image + (height / 2) * pitch, width);
}

template <size_t P>
int OrientInPlace(void* image, int32_t width, int32_t height, int32_t code, ptrdiff_t pitch) {
  if (code == kPixelOrientNone) return 1;
  if (code != kPixelOrientMirror && code != kPixelOrientFlip && code != kPixelOrientRotate180) return 0;
  if (width < 1 || height < 1) return 0;
  auto* p = static_cast<uint8_t*>(image);
  switch (code) {
    case kPixelOrientMirror:
      MirrorRows(P, p, pitch, width, height);
      break;
    case kPixelOrientFlip:
      FlipRows(p, pitch, static_cast<size_t>(width) * P, height);
      break;
    default:
      RotateRows(P, p, pitch, width, height);
      break;
  }
  return 1;
}

// --- Equal sizes ----------------------------------------------------------------------------

// Row i of the destination is source row `first` + i `srcStep` (a byte distance, negative to walk
// the rows upwards) with its pixels in reverse order: a mirror walks down, a rotation up.
void ReversedCopy(size_t px, uint8_t* dst, ptrdiff_t pitch, const uint8_t* first, ptrdiff_t srcStep, int32_t width,
                  int32_t height) {
  const auto pixel = static_cast<ptrdiff_t>(px);
  const ptrdiff_t last = static_cast<ptrdiff_t>(width - 1) * pixel;
  // Walking up, the rows read right to left are one falling stream that the processor follows:
  // whole rows then.
  const int32_t part = srcStep > 0 ? PartPixels(px) : width;
  for (int32_t i = 0; i < height; ++i) {
    const uint8_t* row = first + i * srcStep;
    const uint8_t* next = i + 1 < height && srcStep > 0 ? row + srcStep : nullptr;
    uint8_t* d = dst + i * pitch;
    for (int32_t a = 0; a < width; a += part) {
      const int32_t b = a + part < width ? a + part : width;
      // Source pixels width - 1 - a down to width - b.
      if (next != nullptr) Prefetch(next, static_cast<size_t>(width - b) * px, static_cast<size_t>(width - a) * px);
      MoveReversed(px, d + a * pixel, row + last - a * pixel, b - a);
    }
  }
}

// Equal sizes with a known orientation; `pitch` is the row distance of codes 10, 11 and 12.
template <size_t P>
int OrientCopy(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t code, ptrdiff_t pitch) {
  if (code == kPixelOrientNone || code == kPixelOrientNoneResize) {
    if (dst == nullptr || src == nullptr) return 0;
    std::memmove(dst, src, static_cast<size_t>(width) * static_cast<size_t>(height) * P);
    return 1;
  }
  if (code != kPixelOrientMirror && code != kPixelOrientFlip && code != kPixelOrientRotate180) return 0;
  if (dst == src) return OrientInPlace<P>(dst, width, height, code, pitch);  // one buffer: swap in place
  switch (code) {
    case kPixelOrientMirror:
      ReversedCopy(P, dst, pitch, src, pitch, width, height);
      break;
    case kPixelOrientFlip:
      for (int32_t i = 0; i < height; ++i) {
        std::memcpy(dst + i * pitch, src + (height - 1 - i) * pitch, static_cast<size_t>(width) * P);
      }
      break;
    default:
      ReversedCopy(P, dst, pitch, src + (height - 1) * pitch, -pitch, width, height);
      break;
  }
  return 1;
}

// --- Other sizes ----------------------------------------------------------------------------

// v x 65536 truncated toward zero and held in the 32-bit range (NaN gives 0).
int32_t ToFixed(double v) {
  const double f = std::trunc(v * 65536.0);
  if (!(f == f)) return 0;
  if (f >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (f <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(f);
}

// The inverse mapping: destination (j, i) reads source (x >> 16, y >> 16) with x = xStart + j xStep
// and y = yStart + i yStep summed as 32-bit integers.
struct Mapping {
  int32_t xStart;
  int32_t xStep;
  int32_t yStart;
  int32_t yStep;
};

bool MakeMapping(int32_t dstWidth, int32_t dstHeight, int32_t srcWidth, int32_t srcHeight, int32_t code, Mapping* map) {
  double sx = static_cast<double>(dstWidth) / static_cast<double>(srcWidth);
  double sy = static_cast<double>(dstHeight) / static_cast<double>(srcHeight);
  double ox = 0.0;
  double oy = 0.0;
  switch (code) {
    case kPixelOrientNone:
    case kPixelOrientNoneResize:
      break;
    case kPixelOrientMirror:
      sx = -sx;
      ox = dstWidth - 1.0;
      break;
    case kPixelOrientFlip:
      sy = -sy;
      oy = dstHeight - 1.0;
      break;
    case kPixelOrientRotate180:
      sx = -sx;
      ox = dstWidth - 1.0;
      sy = -sy;
      oy = dstHeight - 1.0;
      break;
    default:
      return false;
  }
  const double det = sx * sy;
  map->xStep = ToFixed(sy / det);
  map->yStep = ToFixed(sx / det);
  map->xStart = ToFixed(-(ox * sy) / det);
  map->yStart = ToFixed(-(sx * oy) / det);
  return true;
}

ZQ_PIXEL_INLINE int32_t Step(int32_t start, int32_t step, int32_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(k) * static_cast<uint32_t>(step));
}

ZQ_PIXEL_INLINE bool Inside(int32_t v, int32_t limit) { return v >= 0 && (v >> 16) < limit; }

// The column patterns of a resize that have loops of their own: source column j k for a step k of
// 2, -1 or -2 (halving, mirroring, both), or j / 2 (doubling). Any other mapping reads the source
// column of each destination column from a table.
enum class Columns { kTable, kStep1, kStepMinus1, kStep2, kStepMinus2, kTwice };

// d[j] = s[table[j]] for `count` pixels.
template <size_t P>
ZQ_PIXEL_INLINE void TableRowOf(uint8_t* __restrict d, const uint8_t* __restrict s, const int32_t* table,
                                int32_t count) {
  using Pixel = PixelOf<P>;
  auto* dp = reinterpret_cast<Pixel*>(d);
  const auto* sp = reinterpret_cast<const Pixel*>(s);
  for (int32_t j = 0; j < count; ++j) dp[j] = sp[table[j]];
}

// The loops with the pixel size chosen outside them (function templates cannot be multiversioned
// everywhere).
#define ZQ_PIXEL_SIZES(call) \
  switch (px) { \
    case 1: \
      call(1); \
      break; \
    case 2: \
      call(2); \
      break; \
    case 3: \
      call(3); \
      break; \
    case 4: \
      call(4); \
      break; \
    default: \
      call(6); \
      break; \
  }

ZQ_PIXEL_CLONES void TableRow(size_t px, uint8_t* d, const uint8_t* s, const int32_t* table, int32_t count) {
#define ZQ_CALL(n) TableRowOf<n>(d, s, table, count)
  ZQ_PIXEL_SIZES(ZQ_CALL)
#undef ZQ_CALL
}

// The source columns of destination columns [lo, hi) (all inside the source), their pattern, and
// the source column of the first.
struct ColumnMap {
  Columns kind = Columns::kTable;
  int32_t first = 0;
  std::vector<int32_t> table;  // source column of lo + j, for kTable
};

ColumnMap Classify(std::vector<int32_t> table) {
  ColumnMap m;
  m.table = std::move(table);
  const auto n = static_cast<int32_t>(m.table.size());
  m.first = n > 0 ? m.table[0] : 0;
  const auto follows = [&](auto column) {
    for (int32_t j = 0; j < n; ++j) {
      if (m.table[static_cast<size_t>(j)] != column(j)) return false;
    }
    return true;
  };
  if (follows([&](int32_t j) { return m.first + j; })) {
    m.kind = Columns::kStep1;
  } else if (follows([&](int32_t j) { return m.first - j; })) {
    m.kind = Columns::kStepMinus1;
  } else if (follows([&](int32_t j) { return m.first + 2 * j; })) {
    m.kind = Columns::kStep2;
  } else if (follows([&](int32_t j) { return m.first - 2 * j; })) {
    m.kind = Columns::kStepMinus2;
  } else if (n % 2 == 0 && follows([&](int32_t j) { return m.first + j / 2; })) {
    m.kind = Columns::kTwice;
  }
  return m;
}

ColumnMap MapColumns(const Mapping& map, int32_t lo, int32_t hi) {
  std::vector<int32_t> table(static_cast<size_t>(hi - lo));
  for (int32_t j = lo; j < hi; ++j) table[static_cast<size_t>(j - lo)] = Step(map.xStart, map.xStep, j) >> 16;
  return Classify(std::move(table));
}

// Whether the byte ranges [a, a + aBytes) and [b, b + bBytes) are apart.
bool Apart(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  const auto x = reinterpret_cast<uintptr_t>(a);
  const auto y = reinterpret_cast<uintptr_t>(b);
  return x + aBytes <= y || y + bBytes <= x;
}

// The source column of destination column lo + j.
int32_t SourceColumn(const ColumnMap& m, int32_t j) {
  switch (m.kind) {
    case Columns::kStep1:
      return m.first + j;
    case Columns::kStepMinus1:
      return m.first - j;
    case Columns::kStep2:
      return m.first + 2 * j;
    case Columns::kStepMinus2:
      return m.first - 2 * j;
    case Columns::kTwice:
      return m.first + j / 2;
    default:
      return m.table[static_cast<size_t>(j)];
  }
}

// Destination columns [lo + a, lo + b) of one row from source row s, mapped by m (a even for
// kTwice). With `more`, column lo + b is part of the row too: the every-second moves then take it
// along (it gets the value its own part gives it again), so that their vector loops, which stop a
// vector early to stay inside the source, cover the whole part.
void MappedPart(size_t px, uint8_t* d, const uint8_t* s, const ColumnMap& m, int32_t lo, int32_t a, int32_t b,
                bool more) {
  const int32_t n = b - a;
  const int32_t alongside = more ? 1 : 0;
  uint8_t* out = d + static_cast<size_t>(lo + a) * px;
  const uint8_t* in = s + static_cast<ptrdiff_t>(SourceColumn(m, a)) * static_cast<ptrdiff_t>(px);
  switch (m.kind) {
    case Columns::kStep1:
      std::memcpy(out, in, static_cast<size_t>(n) * px);
      break;
    case Columns::kStepMinus1:
      MoveReversed(px, out, in, n);
      break;
    case Columns::kStep2:
      MoveEverySecond(px, out, in, n + alongside);
      break;
    case Columns::kStepMinus2:
      MoveEverySecondReversed(px, out, in, n + alongside);
      break;
    case Columns::kTwice:
      MoveTwice(px, out, in, n / 2);
      break;
    default:
      TableRow(px, out, s, m.table.data() + a, n);
      break;
  }
}

// One destination row from source row s: columns [lo, hi) mapped by m. When `next` (the source row
// of the next destination row) is given, the row is moved in parts, each after asking for the
// matching part of that row (see PartPixels).
void MappedRow(size_t px, uint8_t* d, const uint8_t* s, const ColumnMap& m, int32_t lo, int32_t hi,
               const uint8_t* next) {
  const int32_t n = hi - lo;
  if (next == nullptr) {
    MappedPart(px, d, s, m, lo, 0, n, false);
    return;
  }
  const int32_t part = PartPixels(px);
  for (int32_t a = 0; a < n; a += part) {
    const int32_t b = a + part < n ? a + part : n;
    const int32_t c0 = SourceColumn(m, a);
    const int32_t c1 = SourceColumn(m, b - 1);
    Prefetch(next, static_cast<size_t>(c0 < c1 ? c0 : c1) * px, static_cast<size_t>(c0 < c1 ? c1 : c0) * px + px);
    MappedPart(px, d, s, m, lo, a, b, b < n);
  }
}

// Pixel by pixel in reading order: the form that also serves one buffer holding both images.
template <size_t P>
void ResampleInOrder(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src, int32_t srcWidth,
                     int32_t srcHeight, const Mapping& map, int32_t lo, int32_t hi, int32_t inside) {
  using Pixel = PixelOf<P>;
  const bool oneRun = inside == hi - lo || inside == 0;
  const size_t dstRowBytes = static_cast<size_t>(dstWidth) * P;
  const size_t srcRowBytes = static_cast<size_t>(srcWidth) * P;
  Pixel zero;
  std::memset(&zero, 0, sizeof(zero));
  for (int32_t i = 0; i < dstHeight; ++i) {
    // Pixels are read and written in order (never ahead), so a shrinking resize may work in one
    // buffer: every source pixel is read before its place is written.
    uint8_t* dRow = dst + static_cast<size_t>(i) * dstRowBytes;
    const int32_t y = Step(map.yStart, map.yStep, i);
    if (!Inside(y, srcHeight) || inside == 0) {
      std::memset(dRow, 0, dstRowBytes);
      continue;
    }
    auto* d = reinterpret_cast<Pixel*>(dRow);
    const auto* s = reinterpret_cast<const Pixel*>(src + static_cast<size_t>(y >> 16) * srcRowBytes);
    if (oneRun) {
      for (int32_t j = 0; j < lo; ++j) d[j] = zero;
      uint32_t x = static_cast<uint32_t>(Step(map.xStart, map.xStep, lo));
      const uint32_t xStep = static_cast<uint32_t>(map.xStep);
      for (int32_t j = lo; j < hi; ++j, x += xStep) d[j] = s[static_cast<int32_t>(x) >> 16];
      for (int32_t j = hi; j < dstWidth; ++j) d[j] = zero;
    } else {
      for (int32_t j = 0; j < dstWidth; ++j) {
        const int32_t x = Step(map.xStart, map.xStep, j);
        d[j] = Inside(x, srcWidth) ? s[x >> 16] : zero;
      }
    }
  }
}

template <size_t P>
void Resample(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src, int32_t srcWidth,
              int32_t srcHeight, const Mapping& map) {
  // The destination columns whose source column lies inside the source: one run [lo, hi) unless
  // the 32-bit sums wrap, in which case every pixel is tested alone.
  int32_t lo = dstWidth;
  int32_t hi = 0;
  int32_t inside = 0;
  for (int32_t j = 0; j < dstWidth; ++j) {
    if (Inside(Step(map.xStart, map.xStep, j), srcWidth)) {
      if (lo == dstWidth) lo = j;
      hi = j + 1;
      ++inside;
    }
  }
  const size_t dstRowBytes = static_cast<size_t>(dstWidth) * P;
  const size_t srcRowBytes = static_cast<size_t>(srcWidth) * P;
  const size_t dstBytes = dstRowBytes * static_cast<size_t>(dstHeight);
  const size_t srcBytes = srcRowBytes * static_cast<size_t>(srcHeight);
  if (!Apart(dst, dstBytes, src, srcBytes) || inside != hi - lo || inside == 0) {
    ResampleInOrder<P>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, map, lo, hi, inside);
    return;
  }
  // Separate images and one run of columns: the column pattern is worked out once, and a
  // destination row whose source row is that of the row above is a copy of that row.
  const ColumnMap columns = MapColumns(map, lo, hi);
  int32_t previousRow = -1;
  for (int32_t i = 0; i < dstHeight; ++i) {
    uint8_t* dRow = dst + static_cast<size_t>(i) * dstRowBytes;
    const int32_t y = Step(map.yStart, map.yStep, i);
    if (!Inside(y, srcHeight)) {
      std::memset(dRow, 0, dstRowBytes);
      previousRow = -1;
      continue;
    }
    const int32_t row = y >> 16;
    if (row == previousRow) {
      std::memcpy(dRow, dRow - dstRowBytes, dstRowBytes);
      continue;
    }
    previousRow = row;
    // The source row of the next destination row, when it is another one.
    const int32_t nextY = Step(map.yStart, map.yStep, i + 1);
    const bool ahead = i + 1 < dstHeight && Inside(nextY, srcHeight) && (nextY >> 16) != row;
    const uint8_t* next = ahead ? src + static_cast<size_t>(nextY >> 16) * srcRowBytes : nullptr;
    std::memset(dRow, 0, static_cast<size_t>(lo) * P);
    MappedRow(P, dRow, src + static_cast<size_t>(row) * srcRowBytes, columns, lo, hi, next);
    std::memset(dRow + static_cast<size_t>(hi) * P, 0, static_cast<size_t>(dstWidth - hi) * P);
  }
}

template <size_t P>
int ResizeOrient(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t srcWidth, int32_t srcHeight,
                 int32_t code, ptrdiff_t orientPitch) {
  if (dstWidth < 1 || dstHeight < 1 || srcWidth < 1 || srcHeight < 1) return 0;
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  if (dstWidth == srcWidth && dstHeight == srcHeight)
    return OrientCopy<P>(d, s, dstWidth, dstHeight, code, orientPitch);
  Mapping map;
  if (!MakeMapping(dstWidth, dstHeight, srcWidth, srcHeight, code, &map)) return 0;
  Resample<P>(d, dstWidth, dstHeight, s, srcWidth, srcHeight, map);
  return 1;
}

// --- Nearest neighbour between two records --------------------------------------------------

// Pixels as byte groups: rows at any pitch may start at any address.
template <size_t P>
ZQ_PIXEL_INLINE void NearestOf(uint8_t* dst, ptrdiff_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                               const uint8_t* src, ptrdiff_t srcPitch, int64_t xStep, int64_t yStep) {
  using Pixel = Px<P>;
  int64_t y = 0;
  for (int32_t i = 0; i < dstHeight; ++i, y += yStep) {
    auto* d = reinterpret_cast<Pixel*>(dst + i * dstPitch);
    const auto* s = reinterpret_cast<const Pixel*>(src + (y >> 16) * srcPitch);
    int64_t x = 0;
    for (int32_t j = 0; j < dstWidth; ++j, x += xStep) d[j] = s[x >> 16];
  }
}

ZQ_PIXEL_CLONES void NearestInOrder(size_t px, uint8_t* dst, ptrdiff_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                    const uint8_t* src, ptrdiff_t srcPitch, int64_t xStep, int64_t yStep) {
#define ZQ_CALL(n) NearestOf<n>(dst, dstPitch, dstWidth, dstHeight, src, srcPitch, xStep, yStep)
  ZQ_PIXEL_SIZES(ZQ_CALL)
#undef ZQ_CALL
}

// Separate images: the column pattern is worked out once, and a row whose source row is that of
// the row above is a copy of that row. Overlapping images (or rows not laid out downwards) are
// taken pixel by pixel in reading order.
void Nearest(size_t px, uint8_t* dst, ptrdiff_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
             ptrdiff_t srcPitch, int32_t srcHeight, int64_t xStep, int64_t yStep) {
  const size_t rowBytes = static_cast<size_t>(dstWidth) * px;
  const bool downwards = dstPitch >= static_cast<ptrdiff_t>(rowBytes) && srcPitch > 0;
  const size_t dstSpan = static_cast<size_t>(dstHeight - 1) * static_cast<size_t>(dstPitch) + rowBytes;
  const size_t srcSpan = static_cast<size_t>(srcHeight) * static_cast<size_t>(srcPitch);
  if (!downwards || !Apart(dst, dstSpan, src, srcSpan)) {
    NearestInOrder(px, dst, dstPitch, dstWidth, dstHeight, src, srcPitch, xStep, yStep);
    return;
  }
  std::vector<int32_t> table(static_cast<size_t>(dstWidth));
  int64_t x = 0;
  for (auto& column : table) column = static_cast<int32_t>(x >> 16), x += xStep;
  const ColumnMap columns = Classify(std::move(table));
  int64_t y = 0;
  int64_t previousRow = -1;
  for (int32_t i = 0; i < dstHeight; ++i, y += yStep) {
    uint8_t* d = dst + i * dstPitch;
    const int64_t row = y >> 16;
    if (row == previousRow) {
      std::memcpy(d, d - dstPitch, rowBytes);
    } else {
      const int64_t nextRow = (y + yStep) >> 16;
      const bool ahead = i + 1 < dstHeight && nextRow != row && nextRow < srcHeight;
      MappedRow(px, d, src + row * srcPitch, columns, 0, dstWidth, ahead ? src + nextRow * srcPitch : nullptr);
      previousRow = row;
    }
  }
}

}  // namespace
}  // namespace zq::driver::pixel

using namespace zq::driver::pixel;

int ResizeOrient32(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t srcWidth, int32_t srcHeight,
                   int32_t orientation) {
  return ResizeOrient<4>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, orientation,
                         4 * static_cast<ptrdiff_t>(dstWidth));
}

int ResizeOrient16(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t srcWidth, int32_t srcHeight,
                   int32_t orientation) {
  return ResizeOrient<2>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, orientation,
                         2 * static_cast<ptrdiff_t>(dstWidth));
}

int ResizeOrient24(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t srcWidth, int32_t srcHeight,
                   int32_t orientation) {
  return ResizeOrient<3>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, orientation, PaddedPitch24(dstWidth));
}

int ResizeOrient48(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t srcWidth, int32_t srcHeight,
                   int32_t orientation) {
  return ResizeOrient<6>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, orientation,
                         6 * static_cast<ptrdiff_t>(dstWidth));
}

int Orient32InPlace(void* image, int32_t width, int32_t height, int32_t code) {
  return OrientInPlace<4>(image, width, height, code, 4 * static_cast<ptrdiff_t>(width));
}

int OrientRGB24InPlace(void* image, int32_t width, int32_t height, int32_t code) {
  return OrientInPlace<3>(image, width, height, code, PaddedPitch24(width));
}

int OrientRGB48InPlace(void* image, int32_t width, int32_t height, int32_t code) {
  return OrientInPlace<6>(image, width, height, code, 6 * static_cast<ptrdiff_t>(width));
}

int ResizeImageNearest(const ImagePlaneRecord* dst, const ImagePlaneRecord* src) {
  if (dst == nullptr || src == nullptr) return 0;
  if (dst->bytesPerChannel != src->bytesPerChannel || dst->channels != src->channels) return 1;
  const int32_t bytes = src->bytesPerChannel;
  const int32_t channels = src->channels;
  const bool supported = (bytes == 1 && (channels == 1 || channels == 3 || channels == 4)) ||
                         (bytes == 2 && (channels == 1 || channels == 3));
  if (!supported) return 0;
  if (dst->width < 1 || dst->height < 1 || src->width < 1 || src->height < 1) return 0;
  const int64_t xStep = (static_cast<int64_t>(src->width) * 65536) / dst->width;
  const int64_t yStep = (static_cast<int64_t>(src->height) * 65536) / dst->height;
  const ptrdiff_t pixelBytes = static_cast<ptrdiff_t>(bytes) * channels;
  // Rows at the record's pitch for 1-byte channels, packed for 2-byte channels.
  const ptrdiff_t dstPitch = bytes == 1 ? dst->pitch : dst->width * pixelBytes;
  const ptrdiff_t srcPitch = bytes == 1 ? src->pitch : src->width * pixelBytes;
  auto* d = static_cast<uint8_t*>(dst->data);
  const auto* s = static_cast<const uint8_t*>(src->data);
  Nearest(static_cast<size_t>(pixelBytes), d, dstPitch, dst->width, dst->height, s, srcPitch, src->height, xStep,
          yStep);
  return 1;
}
