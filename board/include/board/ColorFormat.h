#pragma once
// CColorFormat: conversions between 32-bit B, G, R pixels and packed 4:2:2 luma/chroma groups, in
// which two horizontally adjacent pixels share one pair of chroma samples (4 bytes: Y0, C1, Y1,
// C2; C1 the blue chroma, C2 the red chroma). The board simulator packs its YCbCr live format with
// it, and the camera driver unpacks live frames with it: both libraries use this one class.
//
// Two chroma conventions:
//   - colour difference: C1 = B - Y + 128, C2 = R - Y + 128, unscaled;
//   - YCbCr: chroma as in ITU-R BT.601, as signed bytes (0 = no colour) or with an offset of 128.
//
// Every conversion takes (source, width, height, destination), works through width / 2 pixel
// pairs per row and carries straight on from one row to the next. Results are clamped to 0 to
// 255. A 32-bit output pixel gets its B, G and R bytes; its fourth byte is never written. A
// conversion returns false, touching nothing, for a null buffer, a width or height of 0 or less,
// or an odd width.
//
// Thread-safe: the tables are built by the constructor and only read afterwards; any thread may
// convert with a shared object.
#include <cstdint>
#include <memory>

#include "platform/Export.h"

class ZQ_EXPORT CColorFormat {
 public:
  CColorFormat();
  virtual ~CColorFormat();
  CColorFormat(const CColorFormat&) = delete;
  CColorFormat& operator=(const CColorFormat&) = delete;

  // 32-bit pixels (rows of width x 4 bytes) to YCbCr groups with signed chroma.
  bool BGRAToYCbCr422(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) const;
  // 32-bit pixels to colour-difference groups; chroma averaged over the pair.
  bool BGRAToColorDifference(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) const;
  // 32-bit pixels to colour-difference groups; chroma of the pair's first pixel.
  bool BGRAToColorDifferenceFirst(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) const;
  // Colour-difference groups to 32-bit pixels.
  bool ColorDifferenceToBGRA(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) const;
  // YCbCr groups with chroma offset 128 to 32-bit pixels (floating point, truncated).
  bool YCbCr422ToBGRAOffset(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) const;
  // YCbCr groups whose chroma bytes are taken as unsigned values without offset.
  bool YCbCr422ToBGRAUnsigned(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) const;
  // YCbCr groups with signed chroma to 32-bit pixels in place: buffer holds the width x height x 2
  // bytes of groups and receives width x height x 4 bytes of pixels. width x height must also be a
  // multiple of 4. The chroma terms are those of the tables.
  bool YCbCr422ToBGRA(uint8_t* buffer, int32_t width, int32_t height) const;

  // Where the pixels of a frame land in a destination of the same size: as they are, each row
  // mirrored, the rows in reverse order, or both (the frame turned by half a turn).
  enum class Placement { kAsIs, kMirrored, kFlipped, kTurned };
  // The in-place conversion's result without touching the frame: frame holds width x height x 4
  // bytes whose first half are the groups, and destination (width x height x 4 bytes, apart from
  // the frame) receives the pixels that YCbCr422ToBGRA(frame, ...) would leave in the frame (the
  // fourth bytes included: those of the frame at the same places), placed as asked. Refuses what
  // the in-place conversion refuses, touching nothing.
  bool YCbCr422ToBGRA(const uint8_t* frame, int32_t width, int32_t height, uint8_t* destination,
                      Placement placement) const;

  // The tables (for tests): clamp entry k (0 to 511) and the chroma terms of a chroma byte c.
  uint8_t ClampEntry(int32_t k) const;
  int32_t RedTerm(uint8_t cr) const;
  int32_t BlueTerm(uint8_t cb) const;
  int32_t GreenTerm(uint8_t cr, uint8_t cb) const;

 private:
  static constexpr int32_t kClampBytes = 512;

  uint8_t m_clamp[kClampBytes];
  int32_t m_red[256];
  int32_t m_blue[256];
  std::unique_ptr<int32_t[]> m_green;  // 256 x 256, [cr][cb]
};
