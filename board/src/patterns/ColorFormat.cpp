// CColorFormat: B, G, R pixels to and from packed 4:2:2 groups. Any thread: the tables are only
// read after the constructor.
#include "board/ColorFormat.h"

#include <algorithm>
#include <cstddef>

#include "patterns/YCbCrRuns.h"

namespace {

// Clamps v into [low, high]; low must not exceed high.
int32_t Limit(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

// 254.9 gives 254, and anything at or above 255.0 gives 255.
uint8_t LimitByte(double v) {
  if (v <= 0.0) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);  // truncated toward zero
}

// The width must be even because each 4-byte group carries two pixels.
bool Usable(const void* source, int32_t width, int32_t height, const void* destination) {
  return source != nullptr && destination != nullptr && width > 0 && height > 0 && width % 2 == 0;
}

// Pixel pairs of the whole image (the group conversions carry on from row to row).
size_t PairCount(int32_t width, int32_t height) { return static_cast<size_t>(width / 2) * static_cast<size_t>(height); }

// One group to two pixels, floating point, with the chroma already centred.
void GroupToPixelsFloat(uint8_t y0, uint8_t y1, double cb, double cr, uint8_t* out) {
  // Writes B, G and R of pixel p at out[4p], out[4p+1] and out[4p+2]; the fourth byte of each
  // output pixel is left as it was.
  const uint8_t luma[2] = {y0, y1};
  for (int p = 0; p < 2; ++p) {
    const double y = luma[p];
    out[4 * p + 0] = LimitByte(y + 1.7734375 * cb);
    out[4 * p + 1] = LimitByte(y - 0.34423828125 * cb - 0.71435546875 * cr);
    out[4 * p + 2] = LimitByte(y + 1.40234375 * cr);
  }
}

}  // namespace

// Builds the lookup tables, with 65536 green entries on the heap. The clamp table maps k < 127 to
// 0, 127..382 to k - 127 and larger k to 255, so k = 200 gives 73.
CColorFormat::CColorFormat() : m_green(new int32_t[256 * 256]) {
  for (int32_t k = 0; k < kClampBytes; ++k) {
    m_clamp[k] = static_cast<uint8_t>(k < 127 ? 0 : (k <= 382 ? k - 127 : 255));
  }
  for (int32_t c = 0; c < 256; ++c) {
    // Each table index is read as a signed byte. For c = 100, red is 35900 >> 8 = 140 and blue is
    // 22700 >> 7 = 177.
    const int32_t s = static_cast<int8_t>(static_cast<uint8_t>(c));
    m_red[c] = (s * 359) >> 8;
    m_blue[c] = (s * 227) >> 7;
  }
  for (int32_t r = 0; r < 256; ++r) {
    const int32_t sr = static_cast<int8_t>(static_cast<uint8_t>(r));
    for (int32_t b = 0; b < 256; ++b) {
      const int32_t sb = static_cast<int8_t>(static_cast<uint8_t>(b));
      // Indexed as cr*256 + cb, the same order GreenTerm uses. For r = b = 10 the entry is 21680
      // >> 11 = 10.
      m_green[r * 256 + b] = (sr * 1463 + sb * 705) >> 11;
    }
  }
}

CColorFormat::~CColorFormat() = default;

// An index outside the table gives 0 rather than reading past it.
uint8_t CColorFormat::ClampEntry(int32_t k) const { return k >= 0 && k < kClampBytes ? m_clamp[k] : 0; }
int32_t CColorFormat::RedTerm(uint8_t cr) const { return m_red[cr]; }
int32_t CColorFormat::BlueTerm(uint8_t cb) const { return m_blue[cb]; }
int32_t CColorFormat::GreenTerm(uint8_t cr, uint8_t cb) const { return m_green[cr * 256 + cb]; }

// Each pixel gets its own luma, while the chroma of the group comes from the pair's averages.
// Bytes are written as Y0, Cb, Y1, Cr. For a white pair, y = 256*255 >> 8 = 255 and cb = 0.
bool CColorFormat::BGRAToYCbCr422(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) const {
  if (!Usable(source, width, height, destination)) return false;
  const size_t pairs = PairCount(width, height);
  for (size_t k = 0; k < pairs; ++k, source += 8, destination += 4) {
    const int32_t b0 = source[0], g0 = source[1], r0 = source[2];
    const int32_t b1 = source[4], g1 = source[5], r1 = source[6];
    const int32_t y0 = (77 * r0 + 150 * g0 + 29 * b0) >> 8;
    const int32_t y1 = (77 * r1 + 150 * g1 + 29 * b1) >> 8;
    const int32_t ya = (y0 + y1) >> 1;
    // Both chroma values are kept inside the signed-byte range before the int8 cast; the cast then
    // stores -3 as 253.
    const int32_t cb = Limit((9 * ((b0 + b1) >> 1) - 9 * ya) >> 4, -128, 127);
    const int32_t cr = Limit((91 * (((r0 + r1) >> 1) - ya)) >> 7, -128, 127);
    destination[0] = static_cast<uint8_t>(y0);
    destination[1] = static_cast<uint8_t>(static_cast<int8_t>(cb));
    destination[2] = static_cast<uint8_t>(y1);
    destination[3] = static_cast<uint8_t>(static_cast<int8_t>(cr));
  }
  return true;
}

// Luma is the plain mean of B, G and R, and each chroma is an average difference offset by 128.
// For two pixels (B,G,R) = (30,60,90), y = 60, Cb = 98 and Cr = 158.
bool CColorFormat::BGRAToColorDifference(const uint8_t* source, int32_t width, int32_t height,
                                         uint8_t* destination) const {
  if (!Usable(source, width, height, destination)) return false;
  const size_t pairs = PairCount(width, height);
  for (size_t k = 0; k < pairs; ++k, source += 8, destination += 4) {
    const int32_t b0 = source[0], g0 = source[1], r0 = source[2];
    const int32_t b1 = source[4], g1 = source[5], r1 = source[6];
    const int32_t y0 = (b0 + g0 + r0) / 3;
    const int32_t y1 = (b1 + g1 + r1) / 3;
    const int32_t ya = (y0 + y1) >> 1;
    destination[0] = static_cast<uint8_t>(y0);
    destination[1] = static_cast<uint8_t>(Limit(((b0 + b1) >> 1) - ya + 128, 0, 255));
    destination[2] = static_cast<uint8_t>(y1);
    destination[3] = static_cast<uint8_t>(Limit(((r0 + r1) >> 1) - ya + 128, 0, 255));
  }
  return true;
}

// Same as BGRAToColorDifference, except that the chroma comes from the first pixel of each pair
// alone.
bool CColorFormat::BGRAToColorDifferenceFirst(const uint8_t* source, int32_t width, int32_t height,
                                              uint8_t* destination) const {
  if (!Usable(source, width, height, destination)) return false;
  const size_t pairs = PairCount(width, height);
  for (size_t k = 0; k < pairs; ++k, source += 8, destination += 4) {
    const int32_t b0 = source[0], g0 = source[1], r0 = source[2];
    const int32_t y0 = (b0 + g0 + r0) / 3;
    const int32_t y1 = (source[4] + source[5] + source[6]) / 3;
    destination[0] = static_cast<uint8_t>(y0);
    destination[1] = static_cast<uint8_t>(Limit(b0 - y0 + 128, 0, 255));
    destination[2] = static_cast<uint8_t>(y1);
    destination[3] = static_cast<uint8_t>(Limit(r0 - y0 + 128, 0, 255));
  }
  return true;
}

// Inverts the colour-difference packing. With y = 60, c1 = 98 and c2 = 158 it gives B = 30, G = 60
// - 98 - 158 + 256 = 60 and R = 90, the pixel the example above packed.
bool CColorFormat::ColorDifferenceToBGRA(const uint8_t* source, int32_t width, int32_t height,
                                         uint8_t* destination) const {
  if (!Usable(source, width, height, destination)) return false;
  const size_t pairs = PairCount(width, height);
  for (size_t k = 0; k < pairs; ++k, source += 4, destination += 8) {
    const int32_t c1 = source[1], c2 = source[3];
    const int32_t luma[2] = {source[0], source[2]};
    for (int p = 0; p < 2; ++p) {
      const int32_t y = luma[p];
      destination[4 * p + 0] = static_cast<uint8_t>(Limit(y + c1 - 128, 0, 255));
      destination[4 * p + 1] = static_cast<uint8_t>(Limit(y - c1 - c2 + 256, 0, 255));
      destination[4 * p + 2] = static_cast<uint8_t>(Limit(y + c2 - 128, 0, 255));
    }
  }
  return true;
}

// The chroma bytes are centred on 128 before the float conversion; YCbCr422ToBGRAUnsigned below
// passes them uncentred, as 0..255.
bool CColorFormat::YCbCr422ToBGRAOffset(const uint8_t* source, int32_t width, int32_t height,
                                        uint8_t* destination) const {
  if (!Usable(source, width, height, destination)) return false;
  const size_t pairs = PairCount(width, height);
  for (size_t k = 0; k < pairs; ++k, source += 4, destination += 8) {
    GroupToPixelsFloat(source[0], source[2], source[1] - 128.0, source[3] - 128.0, destination);
  }
  return true;
}

bool CColorFormat::YCbCr422ToBGRAUnsigned(const uint8_t* source, int32_t width, int32_t height,
                                          uint8_t* destination) const {
  if (!Usable(source, width, height, destination)) return false;
  const size_t pairs = PairCount(width, height);
  for (size_t k = 0; k < pairs; ++k, source += 4, destination += 8) {
    GroupToPixelsFloat(source[0], source[2], source[1], source[3], destination);
  }
  return true;
}

// The decoding runs on vectors from the last group to the first (patterns/YCbCrRuns.h), so the
// output never overwrites groups still to be read; each pixel keeps the fourth byte the buffer
// held at its place.
bool CColorFormat::YCbCr422ToBGRA(uint8_t* buffer, int32_t width, int32_t height) const {
  // A pixel count that is not a multiple of 4 is refused: 6x3 = 18 pixels fails, while 6x2 passes
  // as 6 groups.
  if (!Usable(buffer, width, height, buffer)) return false;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels % 4 != 0) return false;
  zq::board::DecodeYCbCrRun(buffer, buffer, buffer, pixels / 2, false);
  return true;
}

// kAsIs decodes all groups in one run. Every other placement decodes row by row: kMirrored and
// kTurned pass mirrored to each row, and kFlipped and kTurned write the rows bottom up.
bool CColorFormat::YCbCr422ToBGRA(const uint8_t* frame, int32_t width, int32_t height, uint8_t* destination,
                                  Placement placement) const {
  if (!Usable(frame, width, height, destination)) return false;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels % 4 != 0) return false;
  if (placement == Placement::kAsIs) {
    zq::board::DecodeYCbCrRun(frame, frame, destination, pixels / 2, false);
    return true;
  }
  const bool mirrored = placement == Placement::kMirrored || placement == Placement::kTurned;
  const bool flipped = placement == Placement::kFlipped || placement == Placement::kTurned;
  const size_t columns = static_cast<size_t>(width);
  const size_t rows = static_cast<size_t>(height);
  for (size_t row = 0; row < rows; ++row) {
    // When flipped, source row 0 lands in the last output row.
    const size_t to = flipped ? rows - 1 - row : row;
    // Packed rows are 2*columns bytes and output rows 4*columns; at width 640, row 3 is read from
    // byte 3840 and written at 2560*to.
    zq::board::DecodeYCbCrRun(frame + 2 * columns * row, frame + 4 * columns * row, destination + 4 * columns * to,
                              columns / 2, mirrored);
  }
  return true;
}
