// CCameraBoardZQSimulator: frame processing (effect stage, frame marker, mosaic, packing) and the
// evaluation values a head reports with every frame (AE, focus, white and black balance).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "CaptureResources.h"
#include "SimulatorRegisters.h"
#include "board/CameraBoardZQSimulator.h"
#include "platform/Clock.h"
#include "platform/Ini.h"

namespace sim = zq::board::simulator;
using sim::Reg;
using zq::board::simulator::Reg;

namespace {

constexpr size_t kIniTextBytes = 260;
constexpr int32_t kFocusReferenceWidth = 1360;

// The packers: width x height four-byte pixels into 8, 16 or 30-bit samples, in order (the
// destination may be the source: every pixel is read before its output is written).
size_t Pack8(const uint8_t* source, uint8_t* destination, size_t pixels) {
  for (size_t k = 0; k < pixels; ++k) destination[k] = source[4 * k];
  return pixels;
}

size_t Pack16(const uint8_t* source, uint8_t* destination, size_t pixels) {
  for (size_t k = 0; k < pixels; ++k) {
    const uint16_t value = static_cast<uint16_t>(source[4 * k] << 2);
    destination[2 * k] = static_cast<uint8_t>(value);
    destination[2 * k + 1] = static_cast<uint8_t>(value >> 8);
  }
  return pixels * 2;
}

size_t Pack30(const uint8_t* source, uint8_t* destination, size_t pixels) {
  for (size_t k = 0; k < pixels; ++k) {
    const uint32_t value = static_cast<uint32_t>(source[4 * k]) << 2 | static_cast<uint32_t>(source[4 * k + 1]) << 12 |
                           static_cast<uint32_t>(source[4 * k + 2]) << 22;
    for (int b = 0; b < 4; ++b) destination[4 * k + b] = static_cast<uint8_t>(value >> (8 * b));
  }
  return pixels * 4;
}

// 8 or 16-bit by the depth byte (formats 1 and 5).
size_t PackMono(const uint8_t* source, uint8_t* destination, size_t pixels, uint8_t depth) {
  return depth != 0 ? Pack16(source, destination, pixels) : Pack8(source, destination, pixels);
}

// Three sine-driven bytes into a register (balance and AE values), kept as one change.
void StoreThreeBytes(CSimulatorRegisterMap& map, uint16_t code, const uint8_t values[3]) {
  map.Update(code, [values](CSimulatorRegisterMap::Bytes& bytes) {
    if (bytes.size() < 3) bytes.resize(3, 0);
    std::copy(values, values + 3, bytes.begin());
  });
}

uint8_t SineByte(double amplitude, double period) {
  const double t = static_cast<double>(zq::platform::GetTickCount());
  return static_cast<uint8_t>(static_cast<int32_t>(amplitude * std::sin(t / period)));
}

}  // namespace

// --- Getters of the effect stage ---

int32_t CCameraBoardZQSimulator::GetSharpness() const {
  const int32_t kind = CurrentBoardKind();
  // On ZQ40 the sharpness byte maps 0, 2, 3, 4 and 5 to 0, -1, 1, 2 and 3; every other value, 1
  // included, gives -2.
  if (kind == kBoardKindZQ40) {
    switch (g_clPCIRegister.Byte(Reg(E_PRMID_SHARPNESS), 0)) {
      case 0:
        return 0;
      case 2:
        return -1;
      case 3:
        return 1;
      case 4:
        return 2;
      case 5:
        return 3;
      default:
        return -2;
    }
  }
  // Pendrix heads read the byte through DetectRegID and map 0, 2 and 3 to -1, 1 and 2; anything
  // else gives 0.
  if (IsPendrix() != 0) {
    switch (g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_SHARPNESS)), 0)) {
      case 0:
        return -1;
      case 2:
        return 1;
      case 3:
        return 2;
      default:
        return 0;
    }
  }
  // Other heads know only two settings: 0 gives -1 and 0x20 gives 1; every other value gives 0.
  const uint8_t setting = g_clPCIRegister.Byte(Reg(E_PRMID_SHARPNESS), 0);
  return setting == 0 ? -1 : setting == 0x20 ? 1 : 0;
}

int32_t CCameraBoardZQSimulator::GetNoiseReduction() const {
  // Only the first character of the ini key "Noise" counts: '0' turns noise reduction off, and
  // anything else, including the default "1", goes on to the registers.
  char text[kIniTextBytes] = {};
  const std::string ini = IniPath();
  zq::platform::GetPrivateProfileString(kIniSection, "Noise", "1", text, sizeof(text), ini.c_str());
  if (text[0] == '0') return 0;
  // A sharpness byte other than 1 gives 5; with 1, a noise-reduction byte of 1 or 2 gives 0 and
  // any other value gives 2.
  if (g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_SHARPNESS)), 0) != 1) return 5;
  const uint8_t reduction = g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_NOISE_REDUCTION)), 0);
  return reduction == 1 || reduction == 2 ? 0 : 2;
}

// This value is the base gain of the monochrome path in ZQEeffect; bytes other than 1 and 2 add
// nothing.
int32_t CCameraBoardZQSimulator::GetCCDSensibility() const {
  switch (g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_CCD_SENSITIVITY)), 0)) {
    case 1:
      return 100;
    case 2:
      return 200;
    default:
      return 0;
  }
}

void CCameraBoardZQSimulator::GetBlackBalance(int32_t& r, int32_t& g, int32_t& b) const {
  const uint16_t code = DetectRegID(Reg(E_PRMID_BB_OFFSET));
  // Each of the three words at byte offsets 0, 2 and 4 keeps bits 4 to 15, a range of 0 to 4095;
  // for example a word of 0x1230 gives 0x123 = 291.
  r = (g_clPCIRegister.Word(code, 0) >> 4) & 0xFFF;
  g = (g_clPCIRegister.Word(code, 2) >> 4) & 0xFFF;
  b = (g_clPCIRegister.Word(code, 4) >> 4) & 0xFFF;
}

void CCameraBoardZQSimulator::GetWhiteBalance(double& r, double& g, double& b) const {
  // A gain the driver has not written yet stays 1.0.
  CSimulatorRegisterMap::Bytes gains;
  g_clPCIRegister.Find(Reg(E_PRMID_WB_GAINS), &gains);
  auto gain = [&gains](size_t word) {
    if (gains.size() < 2 * word + 2) return 1.0;
    // The second byte of a word is the whole part and the first is in 128ths: bytes {0x40, 0x01}
    // give 1 + 64/128 = 1.5.
    return gains[2 * word + 1] + gains[2 * word] / 128.0;
  };
  r = gain(0);
  g = gain(1);
  b = gain(2);
}

void CCameraBoardZQSimulator::GetZoom(double& x, double& y, double& zoom) const {
  // The position words are turned into fractions, so an x word of 680 gives 0.5; a position at or
  // past 1.0 falls back to 0, and zoom is 2.0 only for code byte 1.
  x = g_clPCIRegister.Word(Reg(E_PRMID_LV_ZOOM_POSITION), 0) / 1360.0;
  y = g_clPCIRegister.Word(Reg(E_PRMID_LV_ZOOM_POSITION), 2) / 1024.0;
  if (x >= 1.0) x = 0.0;
  if (y >= 1.0) y = 0.0;
  zoom = g_clPCIRegister.Byte(Reg(E_PRMID_LV_ZOOM_CODE), 0) == 1 ? 2.0 : 1.0;
}

uint32_t CCameraBoardZQSimulator::MaxRGB(uint8_t a, uint8_t b, uint8_t c) {
  const uint64_t largest = std::max({a, b, c});
  // The largest byte is scaled onto the full 32-bit range, and the 64-bit product keeps 255 *
  // 4294967295 from overflowing: 255 gives 0xFFFFFFFF and 128 gives 128 * 16843009 = 2155905152.
  return static_cast<uint32_t>(largest * 4294967295ull / 255ull);
}

// --- Effect stage ---

void CCameraBoardZQSimulator::ZQEeffect(uint8_t* pixels, int32_t width, int32_t height) {
  // When the stage is disabled or the frame is empty, the pixels are left untouched.
  if (pixels == nullptr || width <= 0 || height <= 0 || m_bEffectStageEnabled.load() == 0) return;
  const CSimulatorRegisterMap& map = g_clPCIRegister;
  const int32_t kind = CurrentBoardKind();
  const bool monochrome = kind == kBoardKindZQ40 || kind == kBoardKindZQ20Mono;
  const uint8_t gainStep = map.Byte(DetectRegID(Reg(E_PRMID_ISO)), 0);

  int32_t type = 0, gain = 0, noise = 0;
  if (monochrome) {
    // Monochrome gain is the CCD sensitivity plus 5 for each ISO step from 1 to 6; for example,
    // sensitivity byte 1 (100) with step 3 gives 115. The type stays 0, so no black-and-white
    // coefficients are read.
    gain = GetCCDSensibility() + (gainStep >= 1 && gainStep <= 6 ? 5 * gainStep : 0);
    noise = GetNoiseReduction();
  } else if (IsPendrix() != 0) {
    // On Pendrix the format and the gain table both start one step later than on the other colour
    // heads, and any step of 5 or more gives no gain.
    type = map.Byte(DetectRegID(Reg(E_PRMID_LV_FORMAT)), 0);
    static constexpr int32_t kGains[5] = {0, 0, 20, 40, 80};
    gain = gainStep < 5 ? kGains[gainStep] : 0;
  } else {
    type = map.Byte(Reg(E_PRMID_LV_FORMAT), 0);
    static constexpr int32_t kGains[5] = {0, 20, 40, 80, 160};
    gain = gainStep < 5 ? kGains[gainStep] : 0;
  }
  // One sixteenth of the OB clamp byte is added and the sum is capped at 255 (gain 40 with clamp
  // 0x50 gives 45). The Pendrix term of 10 per live frame after the first comes after the cap, so
  // it can lift the gain above 255.
  gain = std::min(gain + map.Byte(DetectRegID(Reg(E_PRMID_OB_CLAMP)), 0) / 16, 255);
  if (IsPendrix() != 0) gain += 10 * (m_nLiveFrameNumber.load() - 1);
  const int32_t sharpness = GetSharpness();

  CTestPattern::CBalance balance;
  GetBlackBalance(balance.m_lBlackR, balance.m_lBlackG, balance.m_lBlackB);
  // Monochrome heads skip white balance, so the balance keeps whatever CBalance starts with.
  if (!monochrome) GetWhiteBalance(balance.m_dWhiteR, balance.m_dWhiteG, balance.m_dWhiteB);

  double coefficients[3] = {0.0, 0.0, 0.0};
  if (type == 5) {
    const uint16_t code = DetectRegID(Reg(E_PRMID_BW_COEFFICIENTS));
    for (int i = 0; i < 3; ++i) {
      const uint16_t word = map.Word(code, 2 * static_cast<size_t>(i));
      // Bit 8 is the whole part and the low byte is in 256ths: the word 0x0180 gives 1.5. Types
      // other than 5 pass 0.0 for all three coefficients.
      coefficients[i] = ((word >> 8) & 1) + (word & 0xFF) / 256.0;
    }
  }

  char effect[kIniTextBytes] = {};
  const std::string ini = IniPath();
  // Only the first character of "Effect" is checked. On monochrome heads anything other than '1'
  // skips the stage.
  zq::platform::GetPrivateProfileString(kIniSection, "Effect", "1", effect, sizeof(effect), ini.c_str());

  // The stage works on copies of the tables: a LUT written meanwhile changes the next frame.
  uint8_t luts[4][kDerivedLutBytes];
  {
    // The lock covers only the copy, so a CopyLUT running at the same time is seen either whole or
    // not at all. The boosted table takes the place of table 1 while the colour-space byte is 1.
    zq::platform::MutexLock lock(m_lutMutex);
    const bool boosted = map.Byte(Reg(E_PRMID_COLOR_SPACE), 0) == 1;
    for (int i = 0; i < 4; ++i) {
      const uint8_t* table = (i == 1 && boosted) ? m_pLutBoosted.get() : m_pLut[i].get();
      if (table == nullptr) return;  // after Exit
      std::memcpy(luts[i], table, kDerivedLutBytes);
    }
  }

  CTestPattern stage(monochrome ? 1 : 0);
  if (monochrome) {
    // A nonzero SIA CCD type also skips the stage. Monochrome frames use table 0 for all three
    // colour slots and table 3 for the last.
    if (map.Byte(Reg(E_PRMID_SIA_CCD_TYPE), 0) != 0 || effect[0] != '1') return;
    stage.ApplyEffect(pixels, width, height, type, gain, noise, sharpness, balance, coefficients[0], coefficients[1],
                      coefficients[2], luts[0], luts[0], luts[0], luts[3]);
    return;
  }
  if (effect[0] == '1') noise = 0;
  stage.ApplyEffect(pixels, width, height, type, gain, noise, sharpness, balance, coefficients[0], coefficients[1],
                    coefficients[2], luts[0], luts[1], luts[2], luts[3]);
}

// --- Frame marker ---

void CCameraBoardZQSimulator::RectPaint(uint8_t* pixels, uint16_t imageWidth, uint16_t imageHeight, int32_t x,
                                        int32_t y, int32_t width, int32_t height, uint8_t value) const {
  if (pixels == nullptr) return;
  const int32_t left = std::max(x, 0), top = std::max(y, 0);
  const int32_t right = std::min(x + width, static_cast<int32_t>(imageWidth));
  const int32_t bottom = std::min(y + height, static_cast<int32_t>(imageHeight));
  // ZQ40 frames have one byte per pixel and the others four. The rectangle is clipped to the
  // image, so a negative or zero size, or one lying wholly outside, paints nothing.
  const size_t p = CurrentBoardKind() == kBoardKindZQ40 ? 1 : 4;
  for (int32_t row = top; row < bottom; ++row) {
    for (int32_t column = left; column < right; ++column) {
      uint8_t* pixel = pixels + (static_cast<size_t>(row) * imageWidth + static_cast<size_t>(column)) * p;
      if (p == 1) {
        pixel[0] = value;
      } else {
        // On four-byte pixels the value goes into the first three bytes and the fourth is cleared.
        pixel[0] = pixel[1] = pixel[2] = value;
        pixel[3] = 0;
      }
    }
  }
}

void CCameraBoardZQSimulator::Overlay19bitFrameMarker(uint8_t* pixels, uint16_t width, uint16_t height) {
  const int32_t kind = CurrentBoardKind();
  if (pixels == nullptr || (kind != kBoardKindZQ40 && kind != kBoardKindZQ11 && kind != kBoardKindZQ12)) return;
  // The marker is painted only when the low two bits of the frame-marker byte are 2.
  if ((g_clPCIRegister.Byte(Reg(E_PRMID_FRAME_MARKER), 0) & 3) != 2) return;
  const bool zq11Field = kind == kBoardKindZQ11 && g_clPCIRegister.Byte(Reg(E_PRMID_SIA_FORMAT), 0) == 0;
  if (width == 1360) {
    // On ZQ11 with SIA format 0, a full-width frame is marked only when the fourth byte of its
    // first pixel is 128.
    if (zq11Field && pixels[3] != 128) return;
  } else if (width != 170 && width != 340 && width != 680) {
    return;
  }
  // c scales the layout by width: 170, 340, 680 and 1360 give 1, 2, 4 and 8.
  const int32_t c = width / 170;
  // For width 340 (c = 2) the blocks sit at row 190 and the bit row at 194. A ZQ11 field at 1360
  // moves both up 512 rows, from 760 and 776 to 248 and 264.
  int32_t y0 = 95 * c, y1 = 97 * c;
  if (zq11Field && width == 1360) {
    y0 -= 512;
    y1 -= 512;
  }
  const uint32_t marker = g_dwFrameMarker.load();
  // Five black blocks, each 8c wide and 6c high, cover x = 15c to 55c. Nineteen 2c squares, most
  // significant bit first, then show the counter from 17c to 55c. Four white one-pixel lines at
  // 23c - 1, 31c - 1, 39c - 1 and 47c - 1 mark the joins between the blocks.
  for (int32_t k = 0; k < 5; ++k) RectPaint(pixels, width, height, 15 * c + 8 * c * k, y0, 8 * c, 6 * c, 0);
  for (int32_t k = 0; k < 19; ++k) {
    const uint8_t value = ((marker >> (18 - k)) & 1) != 0 ? 255 : 0;
    RectPaint(pixels, width, height, 17 * c + 2 * c * k, y1, 2 * c, 2 * c, value);
  }
  for (int32_t k = 0; k < 4; ++k) RectPaint(pixels, width, height, 23 * c - 1 + 8 * c * k, y0, 1, 6 * c, 255);
  // The counter moves on only when a marker was painted; just its low 19 bits are ever shown.
  g_dwFrameMarker.fetch_add(1);
}

// --- Mosaic ---

void CCameraBoardZQSimulator::ZQ_Filter(uint8_t* pixels, uint16_t width, uint16_t height) {
  if (pixels == nullptr || width == 0 || height == 0) return;
  const std::string ini = IniPath();
  const int32_t size =
      static_cast<int32_t>(zq::platform::GetPrivateProfileInt(kIniSection, "MosaicFilterSize", 0, ini.c_str()));
  // The ini default of 0, or a size of 1, leaves the frame as it is.
  if (size < 2) return;
  const size_t p = static_cast<size_t>(FrameBytesPerPixel());
  // At most three samples per pixel are averaged, so the fourth byte of a four-byte pixel is left
  // untouched.
  const size_t samples = std::min<size_t>(p, 3);
  for (int32_t top = 0; top < height; top += size) {
    const int32_t bottom = std::min(top + size, static_cast<int32_t>(height));
    for (int32_t left = 0; left < width; left += size) {
      // Blocks at the right and bottom edges are cut short: size 4 on width 10 gives columns 0-3,
      // 4-7 and 8-9. count is never 0, because every block has at least one row and one column.
      const int32_t right = std::min(left + size, static_cast<int32_t>(width));
      const uint64_t count = static_cast<uint64_t>(bottom - top) * static_cast<uint64_t>(right - left);
      for (size_t s = 0; s < samples; ++s) {
        uint64_t sum = 0;
        for (int32_t row = top; row < bottom; ++row) {
          for (int32_t column = left; column < right; ++column) {
            sum += pixels[(static_cast<size_t>(row) * width + static_cast<size_t>(column)) * p + s];
          }
        }
        // The mean is truncated, and every byte of that sample in the block takes it.
        const uint8_t mean = static_cast<uint8_t>(sum / count);
        for (int32_t row = top; row < bottom; ++row) {
          for (int32_t column = left; column < right; ++column) {
            pixels[(static_cast<size_t>(row) * width + static_cast<size_t>(column)) * p + s] = mean;
          }
        }
      }
    }
  }
}

// --- Evaluation values ---

void CCameraBoardZQSimulator::CalcFCSValue(const uint8_t* pixels, int32_t width, int32_t height) {
  // Pendrix heads never write the focus register here. With "FocusTest" set, "FocusValue" is
  // stored as it is, cut to its low byte.
  if (IsPendrix() != 0 || pixels == nullptr || width <= 0 || height <= 0) return;
  const std::string ini = IniPath();
  uint8_t value = 0;
  if (zq::platform::GetPrivateProfileInt(kIniSection, "FocusTest", 0, ini.c_str()) != 0) {
    value = static_cast<uint8_t>(zq::platform::GetPrivateProfileInt(kIniSection, "FocusValue", 0, ini.c_str()));
  } else {
    // The region is given on the 1360-wide sensor; it is cut to the frame.
    const int32_t d = std::max(kFocusReferenceWidth / width, 1);
    // min(x, width) keeps width - x from going negative, so a region starting past the frame gets
    // w <= 0 and the value stays 0.
    const uint16_t code = Reg(E_PRMID_FOCUS_AREA);
    const int32_t x = g_clPCIRegister.Word(code, 0) / d;
    const int32_t y = g_clPCIRegister.Word(code, 2) / d;
    const int32_t w = std::min(g_clPCIRegister.Word(code, 4) / d, width - std::min(x, width));
    const int32_t h = std::min(g_clPCIRegister.Word(code, 6) / d, height - std::min(y, height));
    // Regions smaller than 4 x 4 report 0. Larger ones skip their border, so column - 1 and row -
    // 1 stay at 0 or more and column + 1 stays inside the frame.
    if (w >= 4 && h >= 4) {
      const size_t p = static_cast<size_t>(FrameBytesPerPixel());
      const size_t frameBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * p;
      // The first three bytes from each pixel, as the head reads them (on a one-byte frame its
      // right-hand neighbours); a byte past the frame reads as 0.
      auto sample = [&](int32_t column, int32_t row, size_t k) -> int32_t {
        const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * p + k;
        return at < frameBytes ? pixels[at] : 0;
      };
      uint64_t best = 0;
      for (size_t k = 0; k < 3; ++k) {
        uint64_t sum = 0;
        for (int32_t row = y + 1; row <= y + h - 2; ++row) {
          for (int32_t column = x + 1; column <= x + w - 2; ++column) {
            const int32_t centre = sample(column, row, k);
            // Each inner pixel adds the truncated mean of its absolute differences from its four
            // neighbours, and the channel with the largest sum wins.
            sum += static_cast<uint64_t>(
                (std::abs(sample(column - 1, row, k) - centre) + std::abs(sample(column, row - 1, k) - centre) +
                 std::abs(sample(column + 1, row, k) - centre) + std::abs(sample(column, row + 1, k) - centre)) /
                4);
          }
        }
        best = std::max(best, sum);
      }
      // Dividing by the inner pixel count (4 for a 4 x 4 region) gives a mean no larger than 255,
      // so it fits the byte.
      value = static_cast<uint8_t>(best / (static_cast<uint64_t>(w - 2) * static_cast<uint64_t>(h - 2)));
    }
  }
  const uint8_t bytes[3] = {value, value, value};
  StoreThreeBytes(g_clPCIRegister, Reg(E_PRMID_FOCUS_VALUE), bytes);
}

void CCameraBoardZQSimulator::CalcAEValue(int32_t range) {
  const double t = static_cast<double>(zq::platform::GetTickCount());
  const double amplitude = g_clPCIRegister.Byte(Reg(E_PRMID_AE_AMPLITUDE), 0) / 0.2;
  // The amplitude byte is multiplied by 5 (byte 20 swings the value between -100 and 100). A
  // negative value wraps when it is stored as a byte.
  int32_t value = static_cast<int32_t>(std::sin(t / 3000.0) * amplitude);
  const uint16_t denominator = g_clPCIRegister.Word(Reg(E_PRMID_SHUTTER), 0);
  if (range != 0 && denominator != 0) {
    // e is the second shutter word divided by the first: words 1000 and 50 give 0.05, which reads
    // 200 in range 1. An e of exactly 0.02 keeps the sine value.
    const double e = static_cast<double>(g_clPCIRegister.Word(Reg(E_PRMID_SHUTTER), 2)) / denominator;
    if (range == 1) {
      if (e > 0.02) value = 200;
      if (e < 0.02) value = 10;
    } else if (range == 2) {
      if (e > 3.0) value = 200;
      // Range 0, another range value, or a zero first word leaves the sine value in place.
      if (e <= 1.0 / 44000.0) value = 10;
    }
  }
  const uint8_t bytes[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value), static_cast<uint8_t>(value)};
  StoreThreeBytes(g_clPCIRegister, Reg(E_PRMID_AE_AVERAGES), bytes);
}

void CCameraBoardZQSimulator::CalcWBValue() {
  // Each channel swings with its own period, and negative sine values wrap to high bytes (for
  // example, -10 gives 246).
  const uint8_t bytes[3] = {SineByte(256.0, 1000.0), SineByte(256.0, 2000.0), SineByte(256.0, 3000.0)};
  StoreThreeBytes(g_clPCIRegister, Reg(E_PRMID_WB_AVERAGES), bytes);
}

void CCameraBoardZQSimulator::CalcBBValue() {
  // The black-balance evaluation swings within ±64, with the periods in the opposite order to
  // white balance.
  const uint8_t bytes[3] = {SineByte(64.0, 3000.0), SineByte(64.0, 2000.0), SineByte(64.0, 1000.0)};
  StoreThreeBytes(g_clPCIRegister, Reg(E_PRMID_BB_EVALUATION), bytes);
}

// --- Packing ---

size_t CCameraBoardZQSimulator::ZQLVFormat(uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
  const int32_t kind = CurrentBoardKind();
  // A return of 0 means nothing was packed: ZQ10, ZQ40 and ZQ20Mono never pack, and neither does
  // bad input.
  if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || kind == kBoardKindZQ10 ||
      kind == kBoardKindZQ40 || kind == kBoardKindZQ20Mono) {
    return 0;
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint8_t format = g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_LV_FORMAT)), 0);
  // Pendrix packs formats 6 and 7 as 30-bit whatever the depth byte says. Otherwise format 0 packs
  // only at depth 1: 640 x 480 then gives 1228800 bytes.
  if (IsPendrix() != 0 && (format == 6 || format == 7)) return Pack30(source, destination, pixels);
  const uint8_t depth = g_clPCIRegister.Byte(Reg(E_PRMID_LV_BYTES_A_CHANNEL), 0);
  switch (format) {
    case 0:
      return depth == 1 ? Pack30(source, destination, pixels) : 0;
    case 1:
    case 5:
      return PackMono(source, destination, pixels, depth);
    case 4: {
      // YCbCr 4:2:2 in its own frame, then back over the source (the first width x height x 2
      // bytes) and, in the full-frame readout, into the destination as well.
      // The frame's own buffers when a frame is being built (never renewed in the middle of it).
      sim::CaptureResources& r = m_pCapture ? *m_pCapture : CaptureBuffers();
      // A null reservation or a failed conversion returns 0 before the source is touched.
      uint8_t* packed = r.packing.Reserve(pixels * 4);
      if (packed == nullptr || !r.colorFormat.BGRAToYCbCr422(source, width, height, packed)) return 0;
      std::memcpy(source, packed, pixels * 2);
      if (destination == source) return pixels * 2;
      // When the destination is a separate buffer and the full-size byte is not 1, the source has
      // already been overwritten but 0 is returned.
      if (g_clPCIRegister.Byte(Reg(E_PRMID_LV_FULL_SIZE), 0) != 1) return 0;
      std::memcpy(destination, packed, pixels * 2);
      return pixels * 2;
    }
    default:
      return 0;
  }
}

size_t CCameraBoardZQSimulator::ZQSIAFormat(uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
  // These are the same gates as in ZQLVFormat, but the format and depth come from the SIA
  // registers.
  const int32_t kind = CurrentBoardKind();
  if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || kind == kBoardKindZQ10 ||
      kind == kBoardKindZQ40 || kind == kBoardKindZQ20Mono) {
    return 0;
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint8_t depth = g_clPCIRegister.Byte(Reg(E_PRMID_SIA_BYTES_A_CHANNEL), 0);
  if (IsPendrix() == 0) {
    // Non-Pendrix heads read the SIA format directly. Pendrix heads read it through DetectRegID
    // and have no format 0.
    switch (g_clPCIRegister.Byte(Reg(E_PRMID_SIA_FORMAT), 0)) {
      case 0:
        return depth == 1 ? Pack30(source, destination, pixels) : 0;
      case 1:
      case 5:
        return PackMono(source, destination, pixels, depth);
      default:
        return 0;
    }
  }
  switch (g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_SIA_FORMAT)), 0)) {
    case 1:
    case 5:
      return PackMono(source, destination, pixels, depth);
    case 6:
    case 7:
      // While a trigger capture is flagged, Pendrix formats 6 and 7 return 0 and the destination
      // is not written.
      return m_bTriggerCapture.load() != 0 ? 0 : Pack30(source, destination, pixels);
    default:
      return 0;
  }
}
