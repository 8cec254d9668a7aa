// CTestPattern: the synthetic patterns and the effect stage.
#include "board/TestPattern.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "AviFile.h"
#include "TileMemory.h"

namespace zq::board::patterns {

namespace {

std::atomic<uint8_t> g_byPatternBase{0};

// The effect stage's noise generator: one sequence for the process, stepped pixel by pixel. A
// frame holds the lock while it draws from the sequence, so frames made at the same time on two
// threads still take consecutive runs of it.
std::mutex g_noiseMutex;
uint32_t g_dwNoiseState = 1;

}  // namespace

}  // namespace zq::board::patterns

namespace pat = zq::board::patterns;

namespace {

uint8_t LimitByte(double v) {
  if (v <= 0.0) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

uint8_t LimitInt(int32_t v) { return static_cast<uint8_t>(std::min(std::max(v, 0), 255)); }

bool Drawable(const uint8_t* pixels, int width, int height) { return pixels != nullptr && width > 0 && height > 0; }

// The synthetic patterns over byte columns 0 to width x P - 2 of every row.
void DrawNumberedPattern(int number, uint8_t* pixels, int width, int height, int bytesPerPixel, uint8_t b) {
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  const size_t n = rowBytes - 1;
  for (size_t j = 0; j < static_cast<size_t>(height); ++j) {
    uint8_t* row = pixels + j * rowBytes;
    switch (number) {
      case 0:
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(b + j + (static_cast<uint64_t>(i) * j) / 2);
        break;
      case 1:
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(b + 2 * j + i / 2);
        break;
      default:
        for (size_t i = 0; i < n; ++i) {
          const size_t base = b + 4 * j;
          switch (i % 4) {
            case 0:
              row[i] = static_cast<uint8_t>(base + i / 2);
              break;
            case 1:
              row[i] = static_cast<uint8_t>(base + i);
              break;
            case 2:
              row[i] = static_cast<uint8_t>(base + i / 3);
              break;
            default:
              row[i] = 0;
              break;
          }
        }
        break;
    }
  }
}

}  // namespace

// --- CBalance ---

CTestPattern::CBalance::CBalance() = default;
CTestPattern::CBalance::CBalance(const CBalance&) = default;
CTestPattern::CBalance& CTestPattern::CBalance::operator=(const CBalance&) = default;
CTestPattern::CBalance::~CBalance() = default;

// --- Object ---

CTestPattern::CTestPattern(int monochrome)
    : m_bMonochrome(monochrome != 0 ? 1 : 0), m_pVideo(std::make_unique<pat::AviFile>()) {}

CTestPattern::~CTestPattern() = default;

int CTestPattern::GetBytesPerPixel() const { return m_bMonochrome != 0 ? 1 : 4; }

// --- Patterns ---

void CTestPattern::DrawPattern(int number, uint8_t* pixels, int width, int height) {
  DrawCyclePattern(number, pixels, width, height, 1);
}

void CTestPattern::DrawCyclePattern(int number, uint8_t* pixels, int width, int height, int lastOfCycle) {
  if (!Drawable(pixels, width, height) || number < 0 || number > 2) return;
  const uint8_t b = pat::g_byPatternBase.load();
  DrawNumberedPattern(number, pixels, width, height, GetBytesPerPixel(), b);
  if (lastOfCycle != 0) pat::g_byPatternBase.store(static_cast<uint8_t>(b + 4));
}

void CTestPattern::DrawBayerPattern(int number, uint8_t* pixels, int width, int height) {
  if (!Drawable(pixels, width, height) || number < 0 || number > 2) return;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  const size_t n = rowBytes - 1;
  // The running value carries on through the image, one step after every byte written.
  uint32_t g = pat::g_byPatternBase.load();
  for (size_t j = 0; j < static_cast<size_t>(height); ++j) {
    uint8_t* row = pixels + j * rowBytes;
    for (size_t i = 0; i < n; ++i) {
      switch (number) {
        case 0:
          row[i] = static_cast<uint8_t>(g + (static_cast<uint64_t>(i) * j) / 2);
          g += 1;
          break;
        case 1:
          row[i] = static_cast<uint8_t>(g + i / 2 + j);
          g += 1;
          break;
        default:
          switch (i % 4) {
            case 0:
              row[i] = static_cast<uint8_t>(g + j + i / 2);
              break;
            case 1:
              row[i] = static_cast<uint8_t>(g + i + j);
              break;
            case 2:
              row[i] = static_cast<uint8_t>(g + j + i / 3);
              break;
            default:
              row[i] = 0;
              break;
          }
          g += 3;
          break;
      }
    }
  }
  pat::g_byPatternBase.store(static_cast<uint8_t>(g + 4));
}

// --- Effect stage ---

void CTestPattern::ApplyEffect(uint8_t* pixels, int width, int height, int type, int gain, int noiseMask, int sharpness,
                               CBalance balance, double cR, double cG, double cB, const uint8_t* lutR,
                               const uint8_t* lutG, const uint8_t* lutB, const uint8_t* /*lutExtra*/) {
  if (!Drawable(pixels, width, height)) return;
  const size_t p = static_cast<size_t>(GetBytesPerPixel());
  const size_t rowBytes = static_cast<size_t>(width) * p;
  const size_t frameBytes = rowBytes * static_cast<size_t>(height);
  const int32_t m = 40 * sharpness;

  // The balance step of each sample as tables, one set per noise offset (gain + 0 to the mask):
  // the same arithmetic as per pixel, done once per frame. A mask beyond a byte is worked out per
  // pixel instead.
  const bool tabled = noiseMask >= 0 && noiseMask < 256;
  const int offsets = tabled ? noiseMask + 1 : 0;
  std::vector<uint8_t> balanceTables(static_cast<size_t>(offsets) * 3 * 256);
  auto balanced = [&](int channel, int32_t o, uint8_t v) -> uint8_t {
    switch (channel) {
      case 0:
        return LimitByte(v * balance.m_dWhiteB + o - balance.m_lBlackB);
      case 1:
        return LimitByte(v * balance.m_dWhiteG + o - balance.m_lBlackG);
      default:
        return LimitByte(v * balance.m_dWhiteR + o - balance.m_lBlackR);
    }
  };
  for (int n = 0; n < offsets; ++n) {
    for (int channel = 0; channel < 3; ++channel) {
      uint8_t* table = balanceTables.data() + (static_cast<size_t>(n) * 3 + channel) * 256;
      for (int v = 0; v < 256; ++v) table[v] = balanced(channel, gain + n, static_cast<uint8_t>(v));
    }
  }

  std::unique_lock<std::mutex> noiseLock(pat::g_noiseMutex, std::defer_lock);
  uint32_t state = 0;
  if (noiseMask != 0) {
    noiseLock.lock();
    state = pat::g_dwNoiseState;
  }
  // A sample next to a strong edge in the row below moves by m; neighbours beyond the frame
  // (the last pixel's right-hand one) leave the sample alone.
  auto sharpen = [&](uint8_t& sample, size_t neighbour) {
    if (neighbour >= frameBytes) return;
    if (std::abs(static_cast<int32_t>(pixels[neighbour]) - static_cast<int32_t>(sample)) > 30) {
      sample = LimitInt(sample + m);
    }
  };
  for (size_t j = 0; j < static_cast<size_t>(height); ++j) {
    const bool sharpenRow = m != 0 && j + 1 != static_cast<size_t>(height);
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      const size_t at = j * rowBytes + x * p;
      uint8_t* px = pixels + at;
      if (lutB != nullptr) px[0] = lutB[px[0]];
      if (p != 1) {
        if (lutG != nullptr) px[1] = lutG[px[1]];
        if (lutR != nullptr) px[2] = lutR[px[2]];
      }
      if (sharpenRow) {
        const size_t left = at + rowBytes - p;   // one row down, one column left
        const size_t right = at + rowBytes + p;  // one row down, one column right
        sharpen(px[0], left);
        if (p != 1) {
          sharpen(px[2], left + 2);
          sharpen(px[1], right + 1);
        }
      }
      int32_t n = 0;
      if (noiseMask != 0) {
        state = state * 214013u + 2531011u;
        n = (static_cast<int32_t>(state) >> 16) & noiseMask;
      }
      const uint8_t* tables = tabled ? balanceTables.data() + static_cast<size_t>(n) * 3 * 256 : nullptr;
      auto channel = [&](int c, uint8_t v) {
        return tables != nullptr ? tables[c * 256 + v] : balanced(c, gain + n, v);
      };
      if (p == 1) {
        px[0] = channel(0, px[0]);
        continue;
      }
      const uint8_t b = channel(0, px[0]);
      const uint8_t g = channel(1, px[1]);
      const uint8_t r = channel(2, px[2]);
      if (type == 1) {
        const uint8_t y = static_cast<uint8_t>(0.299 * r + 0.587 * g + 0.114 * b);
        px[0] = px[1] = px[2] = y;
      } else if (type == 5) {
        const uint8_t y = LimitByte(cR * r + cG * g + cB * b);
        px[0] = px[1] = px[2] = y;
      } else {
        px[0] = b;
        px[1] = g;
        px[2] = r;
      }
    }
  }
  if (noiseMask != 0) pat::g_dwNoiseState = state;
}

// --- Process-wide state ---

uint8_t CTestPattern::PatternBase() { return pat::g_byPatternBase.load(); }
void CTestPattern::SetPatternBase(uint8_t base) { pat::g_byPatternBase.store(base); }

uint32_t CTestPattern::NoiseState() {
  std::lock_guard lock(pat::g_noiseMutex);
  return pat::g_dwNoiseState;
}

void CTestPattern::SetNoiseState(uint32_t state) {
  std::lock_guard lock(pat::g_noiseMutex);
  pat::g_dwNoiseState = state;
}

void CTestPattern::ResetProcessStateForTests() {
  SetPatternBase(0);
  SetNoiseState(1);
  pat::ResetTileMemory();
}
