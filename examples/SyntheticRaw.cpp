// The raw still-image block writer.
#include "SyntheticRaw.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "imageparam/RawBlockLayout.h"

namespace layout = Lumbrel::rawblock;

// Writes the low `bytes` bytes of value, least significant first, without a bounds check: 0x1234
// with 2 bytes gives 0x34 then 0x12, and any higher bytes are dropped.
void PutLittleEndian(std::vector<uint8_t>& block, uint64_t offset, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t SyntheticRawTrailerOffset(const SyntheticRawSpec& spec) {
  return layout::TrailerOffset(spec.width, spec.height, spec.colourMode, spec.validBits);
}

// Phase 0 is an even row and column (R), 1 Gr, 2 Gb, 3 B. A valid-bit count outside 1..16 is taken
// as 16. The ramp stays below the top because x + y + 1 is at most span - 1. With 14 bits in 64 x
// 48, (0, 0) gives 16383 / 112 = 146, and R keeps 146 * 3 / 4 = 109.
uint16_t SyntheticBayerSample(const SyntheticRawSpec& spec, uint32_t x, uint32_t y) {
  // Phase levels: R 3/4, Gr and Gb 1, B 1/2 of the ramp.
  static constexpr uint32_t kPhaseQuarters[4] = {3, 4, 4, 2};
  const uint32_t phase = (y % 2) * 2 + (x % 2);
  const uint32_t bits = spec.validBits >= 1 && spec.validBits <= 16 ? spec.validBits : 16;
  const uint64_t top = (uint64_t{1} << bits) - 1;
  const uint64_t span = uint64_t{spec.width} + spec.height;
  const uint64_t ramp = span == 0 ? 0 : top * (uint64_t{x} + y + 1) / span;
  return static_cast<uint16_t>(ramp * kPhaseQuarters[phase] / 4);
}

SyntheticRawSpec SyntheticDevelopmentSpec(bool eightAxis) {
  SyntheticRawSpec spec;
  spec.width = 1688;
  spec.height = 1248;
  spec.colourMode = 0;
  spec.validBits = 14;
  spec.outputArea = {26, 28, 1600, 1200};
  spec.developmentScene = true;
  spec.developmentFields = true;
  spec.eightAxis = eightAxis;
  return spec;
}

SyntheticRawSpec SyntheticThreePlaneSpec(bool eightAxis) {
  SyntheticRawSpec spec = SyntheticDevelopmentSpec(eightAxis);
  // Three planes of 1248 rows make 3744, which still fits the 16-bit height.
  spec.height = static_cast<uint16_t>(3 * spec.height);
  spec.stackedPlanes = true;
  return spec;
}

// The frame is split into a top quarter of bars and a second quarter of grey ramp. The lower half
// holds the zone plate on the left and the lines on the right. All three channels are set, and
// they are equal everywhere outside the bars.
void SyntheticSceneColour(uint32_t width, uint32_t height, uint32_t x, uint32_t y, int32_t rgb[3]) {
  constexpr int32_t kTop = 16383;
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (y < height / 4) {
    // Eight colour bars at three quarters: white, yellow, cyan, green, magenta, red, blue, black.
    static constexpr uint8_t kBars[8] = {7, 3, 6, 2, 5, 1, 4, 0};  // bit 0 red, 1 green, 2 blue
    const uint32_t bar = std::min<uint32_t>(x * 8 / std::max<uint32_t>(width, 1), 7);
    // Each set bit of the bar's pattern gives 16383 * 3 / 4 = 12287 in that channel.
    for (int c = 0; c < 3; ++c) rgb[c] = (kBars[bar] >> c) & 1 ? kTop * 3 / 4 : 0;
  } else if (y < height / 2) {
    // A grey ramp from black to full scale.
    const int32_t v = static_cast<int32_t>(uint64_t{kTop} * x / std::max<uint32_t>(width - 1, 1));
    rgb[0] = rgb[1] = rgb[2] = v;
  } else if (x < width / 2) {
    // A zone plate whose rings reach the sampling limit at the edge of its square.
    const double size = std::max<double>(std::min(width / 2, height / 2), 1.0);
    // The plate is centred in the lower-left quadrant, and its value swings 8192 ± 7000, from 1192
    // to 15192.
    const double dx = x - width / 4.0;
    const double dy = y - height * 3.0 / 4.0;
    const double phase = 3.14159265358979 * (dx * dx + dy * dy) / (2.0 * size);
    const int32_t v = static_cast<int32_t>(8192.0 + 7000.0 * std::cos(phase));
    rgb[0] = rgb[1] = rgb[2] = v;
  } else {
    // Fine lines: vertical ones of period 2, 3 and 4 in the upper half, horizontal ones below.
    const uint32_t u = x - width / 2;
    const uint32_t v = y - height / 2;
    const bool upper = v < height / 4;
    const uint32_t along = upper ? u : v;
    const uint32_t across = upper ? u : x - width / 2;
    // Both choices of across equal u, so in both halves the period grows with the distance from
    // the half's left edge. At width 1688 the half is 844 wide: u below 282 gives 2, up to 562
    // gives 3, and above that 4.
    const uint32_t period = 2 + (across * 3 / std::max<uint32_t>(width / 2, 1));
    const bool on = along % period == 0;
    rgb[0] = rgb[1] = rgb[2] = on ? 14000 : 2000;
  }
}

// In stacked mode each third of the rows renders the scene at plane height and keeps one channel;
// rows past the third plane still take blue through the clamp to 2. Either way a sample is clipped
// to the valid-bit maximum, for example 4095 at 12 bits.
uint16_t SyntheticSceneSample(const SyntheticRawSpec& spec, uint32_t x, uint32_t y) {
  int32_t rgb[3];
  if (spec.stackedPlanes) {
    const uint32_t planeHeight = std::max<uint32_t>(spec.height / 3, 1);
    SyntheticSceneColour(spec.width, planeHeight, x, y % planeHeight, rgb);
    const int32_t top = spec.validBits >= 1 && spec.validBits <= 16 ? (1 << spec.validBits) - 1 : 65535;
    return static_cast<uint16_t>(std::min(rgb[std::min<uint32_t>(y / planeHeight, 2)], top));
  }
  SyntheticSceneColour(spec.width, spec.height, x, y, rgb);
  // Site 0 (even row and column) takes red, site 3 takes blue, and sites 1 and 2 take green.
  const uint32_t site = (x % 2) + 2 * (y % 2);
  const int32_t value = site == 0 ? rgb[0] : (site == 3 ? rgb[2] : rgb[1]);
  const int32_t top = spec.validBits >= 1 && spec.validBits <= 16 ? (1 << spec.validBits) - 1 : 65535;
  return static_cast<uint16_t>(std::min(value, top));
}

// put cuts a signed value to its field width through the unsigned cast. putList first masks each
// entry and writes the entries stride bytes apart, so -60 with mask 0x1FFF is stored as 0x1FC4 and
// -14 with 0xFF as 0xF2.
void PutDevelopmentFields(std::vector<uint8_t>& block, bool eightAxis) {
  namespace l = Lumbrel::rawblock;
  const auto put = [&block](uint64_t offset, int64_t value, unsigned bytes) {
    PutLittleEndian(block, offset, static_cast<uint64_t>(value), bytes);
  };
  const auto putList = [&](uint16_t offset, std::initializer_list<int32_t> values, unsigned bytes, unsigned stride,
                           uint32_t mask) {
    unsigned i = 0;
    for (const int32_t v : values) put(offset + stride * i++, static_cast<uint32_t>(v) & mask, bytes);
  };
  put(l::kLumaWeights, 77, 2);
  put(l::kLumaWeights + 2, 150, 2);
  put(l::kLumaWeights + 4, 29, 2);
  put(l::kGGapCorrectValue, 100, 2);
  putList(l::kYCLPF, {92, 54, 32, 8, 5, 1}, 1, 1, 0xFF);
  put(l::kFCSLMT, 1023, 2);
  putList(l::kFCSCA, {24, 0}, 1, 4, 0x3F);
  putList(l::kFCSCB, {-60, 0}, 2, 4, 0x1FFF);
  // -55 taken as one byte is stored as 0xC9.
  put(l::kFCSSA, static_cast<uint8_t>(-55), 1);
  put(l::kFCSSB, 341, 2);
  // The kernels' coefficients as their placements take them from the simulator's kernels.
  putList(l::kGGapDetectLPFCoef, {28, 21, 18, 14, 12, 8, 7, 6, 4, 2, 1}, 1, 1, 0xFF);
  put(l::kGGapLimit, 0, 1);
  putList(l::kHomoLPFCoef, {36, 24, 16, 6, 4, 1}, 1, 1, 0x3F);
  put(l::kGNP, 16, 2);
  putList(l::kNyquistBPF_CoefH, {64, 2, -14, -2, -1, 0}, 1, 1, 0xFF);
  putList(l::kNyquistBPF_CoefV, {0, -30, 30, 0, -2, 2, -1, 1, 0}, 1, 1, 0xFF);
  putList(l::kNyquist0BPF_CoefH, {0, 0, -10, -34, -17, 0, 5, -2, -1, 0, 0, 0, 0}, 2, 2, 0x3FF);
  putList(l::kNyquist0BPF_CoefV, {0, 0, 46, 0, -34, 0, -17, 17, 10, 0, 5, -5, -2, 0, -1, 0}, 2, 2, 0x3FF);
  put(l::kEdgeHGain, 256, 2);
  put(l::kEdgeVGain, 256, 2);
  put(l::kEdgeHVGain, 256, 2);
  put(l::kEdgeDGain, 192, 1);
  put(l::kYNP, 100, 2);
  putList(l::kYEdgeBPFCoef1, {-8, -2, 0, 2, 1, 0}, 1, 1, 0x1F);
  putList(l::kYEdgeBPFCoef2, {0, 0, -4, 4, 0, -1, 1, 0}, 1, 1, 0x1F);
  put(l::kBNP, 250, 2);
  put(l::kOBOffset, 16, 2);
  put(l::kYCKCoring, 9, 2);
  put(l::kYCKEdge, 32, 2);
  put(l::kYCEdgeTH, 1023, 2);
  put(l::kYCEdgeTH + 2, 512, 2);
  put(l::kYCCSK, 1, 1);
  put(l::kYCCSK + 2, 48, 2);
  put(l::kYCCSK + 4, 16, 1);
  put(l::kYCCSK + 6, 4, 1);
  // The switch byte is 0 when the eight-axis adjustment is wanted and 1 otherwise.
  block[l::kColorAdjustSwitch] = eightAxis ? 0 : 1;
  putList(l::kColorAdjustAngle, {14, 40, 95, 167, 220, 275, 311, 347}, 2, 2, 0x3FF);
}

// Header fields are written first, the optional development fields next, then the rows from
// kHeaderBytes at rowBytes each, and the trailer's AE sums and area last. The trailer offset comes
// from the same layout helpers that give the block size.
std::vector<uint8_t> WriteSyntheticRaw(const SyntheticRawSpec& spec) {
  std::vector<uint8_t> block(layout::BlockBytes(spec.width, spec.height, spec.colourMode, spec.validBits));
  // An output width or height of 0 is written as the full image width or height.
  const uint16_t outputWidth = spec.outputArea[2] != 0 ? spec.outputArea[2] : spec.width;
  const uint16_t outputHeight = spec.outputArea[3] != 0 ? spec.outputArea[3] : spec.height;

  PutLittleEndian(block, layout::kEepWBGain5000K, spec.eepWBGain5000K[0], 2);
  PutLittleEndian(block, layout::kEepWBGain5000K + 2, spec.eepWBGain5000K[1], 2);
  PutLittleEndian(block, layout::kManualShutterSpeed, spec.manualShutterSpeed[0], 2);
  PutLittleEndian(block, layout::kManualShutterSpeed + 2, spec.manualShutterSpeed[1], 2);
  PutLittleEndian(block, layout::kOutputArea, spec.outputArea[0], 2);
  PutLittleEndian(block, layout::kOutputArea + 2, spec.outputArea[1], 2);
  PutLittleEndian(block, layout::kOutputArea + 4, outputWidth, 2);
  PutLittleEndian(block, layout::kOutputArea + 6, outputHeight, 2);
  PutLittleEndian(block, layout::kWidth, spec.width, 2);
  PutLittleEndian(block, layout::kHeight, spec.height, 2);
  block[layout::kColourMode] = spec.colourMode;
  block[layout::kValidBits] = spec.validBits;
  block[layout::kCameraType] = spec.cameraType;
  for (unsigned i = 0; i < 4; ++i) PutLittleEndian(block, layout::kWBGain + 2 * i, spec.wbGain[i], 2);
  PutLittleEndian(block, layout::kExpGain, spec.expGain, 4);
  for (unsigned i = 0; i < 12; ++i) {
    // Each signed entry is cast and kept to 10 bits: 128 stays 0x080, and -1 becomes 0x3FF.
    PutLittleEndian(block, layout::kWBColorMatrix + 2 * i, static_cast<uint16_t>(spec.colourMatrix[i]) & 0x3FF, 2);
  }

  if (spec.developmentFields) PutDevelopmentFields(block, spec.eightAxis);

  const uint64_t rowBytes = layout::RowBytes(spec.width, spec.colourMode, spec.validBits);
  const uint64_t trailer = SyntheticRawTrailerOffset(spec);
  uint64_t sums[4] = {};
  for (uint32_t y = 0; y < spec.height; ++y) {
    const uint64_t row = layout::kHeaderBytes + rowBytes * y;
    if (spec.colourMode == 0) {
      for (uint32_t x = 0; x < spec.width; ++x) {
        const uint16_t sample =
            spec.developmentScene ? SyntheticSceneSample(spec, x, y) : SyntheticBayerSample(spec, x, y);
        PutLittleEndian(block, row + 2 * x, sample, 2);
        // Sums are indexed by the same phase as the Bayer ramp; in the other colour modes they
        // stay zero but are still written.
        sums[(y % 2) * 2 + (x % 2)] += sample;
      }
    } else {
      // Rows in the other colour modes hold (i + y) mod 256 in every byte.
      for (uint64_t i = 0; i < rowBytes; ++i) block[row + i] = static_cast<uint8_t>(i + y);
    }
  }
  // Each phase sum takes eight bytes, so the four sums fill 32 bytes from kAESum.
  for (unsigned i = 0; i < 4; ++i) PutLittleEndian(block, trailer + layout::kAESum + 8 * i, sums[i], 8);
  // The AE area covers the whole image; stored as y, x, height, width.
  PutLittleEndian(block, trailer + layout::kAESumArea, 0, 2);
  PutLittleEndian(block, trailer + layout::kAESumArea + 2, 0, 2);
  PutLittleEndian(block, trailer + layout::kAESumArea + 4, spec.height, 2);
  PutLittleEndian(block, trailer + layout::kAESumArea + 6, spec.width, 2);
  return block;
}
