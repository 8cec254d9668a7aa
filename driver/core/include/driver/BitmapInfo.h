#pragma once
// BITMAPINFOHEADER: the 40-byte description of a device-independent bitmap, laid out as the
// Windows record (the histogram routines read its width, height and bit count; the AVI writers
// store it in their stream format).
//
// Thread-safe: a plain type.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  uint32_t biSize;          // 0  40
  int32_t biWidth;          // 4  pixels
  int32_t biHeight;         // 8  rows; negative for a top-down bitmap
  uint16_t biPlanes;        // 12 1
  uint16_t biBitCount;      // 14 bits a pixel
  uint32_t biCompression;   // 16 0 (BI_RGB) for uncompressed pixels
  uint32_t biSizeImage;     // 20 bytes of pixels, may be 0 for BI_RGB
  int32_t biXPelsPerMeter;  // 24
  int32_t biYPelsPerMeter;  // 28
  uint32_t biClrUsed;       // 32
  uint32_t biClrImportant;  // 36
};
#pragma pack(pop)

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
