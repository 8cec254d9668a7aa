#pragma once
// Frames with a header and a footer, laid out byte by byte at the offsets of the format (written
// here on their own, not through the driver's layout table, so that a wrong table shows).
#include <cstdint>
#include <cstring>
#include <vector>

namespace zq::driver::frametest {

struct FrameFields {
  // Header.
  uint32_t headMagic = 0x48454144u;
  uint16_t headLength = 4096;
  uint8_t version = 49;
  uint8_t flags = 1;  // byte 8: bit 0 LV, bit 1 ST
  uint8_t binning = 0;
  uint8_t color = 0;
  uint8_t direction = 0;
  uint8_t defect = 0;
  uint8_t bit = 0;
  uint8_t cs = 0;
  uint16_t width = 340;
  uint16_t height = 256;
  uint16_t exposure1 = 0;
  uint16_t exposure2 = 0;
  // Footer.
  uint32_t footMagic = 0x464F4F54u;
  uint16_t footLength = 4096;
  uint16_t redFactor = 128;
  uint16_t blueFactor = 128;
  uint32_t focusScale = 128;
  uint32_t aeSum[4] = {};
  uint16_t aeTop = 0, aeLeft = 0, aeHeight = 0, aeWidth = 0;
  uint32_t wbSum[4] = {};
  uint16_t wbTop = 0, wbLeft = 0, wbHeight = 0, wbWidth = 0;
  uint32_t focusSum = 0;
  uint16_t focusTop = 0, focusLeft = 0, focusHeight = 0, focusWidth = 0;
  uint32_t extraSum[4] = {};
  uint16_t extraTop = 0, extraLeft = 0, extraHeight = 0, extraWidth = 0;
  uint32_t frameCount = 0;
  uint8_t transferSecond = 0;  // footer byte 104
  uint8_t transferFirst = 0;   // footer byte 106
  uint8_t mc = 0;
  uint32_t exposureScale = 1;
};

// Bytes per pixel by colour mode and sample size; 0 for the modes without a pixel size.
inline uint32_t PixelBytes(uint8_t color, uint8_t bit) {
  switch (color) {
    case 0:
      return 4;
    case 1:
    case 5:
      return bit == 0 ? 1 : 2;
    case 4:
      return 2;
    default:
      return 0;
  }
}

inline void Put8(std::vector<uint8_t>& f, size_t at, uint32_t v) { f[at] = static_cast<uint8_t>(v); }
inline void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline size_t FooterOffset(const FrameFields& s) {
  return 4096 + static_cast<size_t>(s.width) * s.height * PixelBytes(s.color, s.bit);
}

// The whole frame; the header and footer bytes the format does not name get `filler`.
inline std::vector<uint8_t> BuildFrame(const FrameFields& s, uint8_t filler = 0) {
  const size_t foot = FooterOffset(s);
  std::vector<uint8_t> f(foot + 4096, filler);
  Put32(f, 0, s.headMagic);
  Put16(f, 4, s.headLength);
  Put8(f, 6, s.version);
  Put8(f, 8, s.flags);
  Put8(f, 9, s.binning);
  Put8(f, 10, s.color);
  Put8(f, 11, s.direction | (s.defect << 2));
  Put8(f, 12, s.bit);
  Put8(f, 13, s.cs);
  Put16(f, 16, s.width);
  Put16(f, 20, s.height);
  Put16(f, 36, s.exposure1);
  Put16(f, 40, s.exposure2);
  Put32(f, foot + 0, s.footMagic);
  Put16(f, foot + 4, s.footLength);
  Put16(f, foot + 8, s.redFactor);
  Put16(f, foot + 10, s.blueFactor);
  Put32(f, foot + 12, s.focusScale);
  for (int k = 0; k < 4; ++k) Put32(f, foot + 16 + 4 * k, s.aeSum[k]);
  Put16(f, foot + 32, s.aeTop);
  Put16(f, foot + 34, s.aeLeft);
  Put16(f, foot + 36, s.aeHeight);
  Put16(f, foot + 38, s.aeWidth);
  for (int k = 0; k < 4; ++k) Put32(f, foot + 40 + 4 * k, s.wbSum[k]);
  Put16(f, foot + 56, s.wbTop);
  Put16(f, foot + 58, s.wbLeft);
  Put16(f, foot + 60, s.wbHeight);
  Put16(f, foot + 62, s.wbWidth);
  Put32(f, foot + 64, s.focusSum);
  Put16(f, foot + 68, s.focusTop);
  Put16(f, foot + 70, s.focusLeft);
  Put16(f, foot + 72, s.focusHeight);
  Put16(f, foot + 74, s.focusWidth);
  for (int k = 0; k < 4; ++k) Put32(f, foot + 76 + 4 * k, s.extraSum[k]);
  Put16(f, foot + 92, s.extraTop);
  Put16(f, foot + 94, s.extraLeft);
  Put16(f, foot + 96, s.extraHeight);
  Put16(f, foot + 98, s.extraWidth);
  Put32(f, foot + 100, s.frameCount);
  Put8(f, foot + 104, s.transferSecond);
  Put8(f, foot + 106, s.transferFirst);
  Put8(f, foot + 108, s.mc);
  Put32(f, foot + 112, s.exposureScale);
  return f;
}

// A live frame whose every footer field has a distinct value.
inline FrameFields RichLiveFields() {
  FrameFields s;
  s.binning = 2;
  s.color = 1;
  s.direction = 3;
  s.defect = 1;
  s.bit = 1;
  s.cs = 1;
  s.exposure1 = 0x1234;
  s.exposure2 = 0x5678;
  s.redFactor = 140;
  s.blueFactor = 150;
  s.focusScale = 200;
  for (int k = 0; k < 4; ++k) {
    s.aeSum[k] = 100000u * (k + 1);
    s.wbSum[k] = 2000u * (k + 1);
    s.extraSum[k] = 0xA0000000u + k;
  }
  s.aeTop = 10, s.aeLeft = 20, s.aeHeight = 30, s.aeWidth = 40;
  s.wbTop = 11, s.wbLeft = 21, s.wbHeight = 31, s.wbWidth = 41;
  s.focusSum = 0x0F0F0F0Fu;
  s.focusTop = 12, s.focusLeft = 22, s.focusHeight = 32, s.focusWidth = 42;
  s.extraTop = 13, s.extraLeft = 23, s.extraHeight = 33, s.extraWidth = 43;
  s.frameCount = 77777;
  s.transferSecond = 3;
  s.transferFirst = 9;
  s.mc = 1;
  s.exposureScale = 4096;
  return s;
}

}  // namespace zq::driver::frametest
