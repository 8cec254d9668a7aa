// The raw still-image block writer.
#include "SyntheticRaw.h"

#include "imageparam/RawBlockLayout.h"

namespace layout = Lumbrel::rawblock;

void PutLittleEndian(std::vector<uint8_t>& block, uint64_t offset, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t SyntheticRawTrailerOffset(const SyntheticRawSpec& spec) {
  return layout::TrailerOffset(spec.width, spec.height, spec.colourMode, spec.validBits);
}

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

std::vector<uint8_t> WriteSyntheticRaw(const SyntheticRawSpec& spec) {
  std::vector<uint8_t> block(layout::BlockBytes(spec.width, spec.height, spec.colourMode, spec.validBits));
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
    PutLittleEndian(block, layout::kWBColorMatrix + 2 * i, static_cast<uint16_t>(spec.colourMatrix[i]) & 0x3FF, 2);
  }

  const uint64_t rowBytes = layout::RowBytes(spec.width, spec.colourMode, spec.validBits);
  const uint64_t trailer = SyntheticRawTrailerOffset(spec);
  uint64_t sums[4] = {};
  for (uint32_t y = 0; y < spec.height; ++y) {
    const uint64_t row = layout::kHeaderBytes + rowBytes * y;
    if (spec.colourMode == 0) {
      for (uint32_t x = 0; x < spec.width; ++x) {
        const uint16_t sample = SyntheticBayerSample(spec, x, y);
        PutLittleEndian(block, row + 2 * x, sample, 2);
        sums[(y % 2) * 2 + (x % 2)] += sample;
      }
    } else {
      for (uint64_t i = 0; i < rowBytes; ++i) block[row + i] = static_cast<uint8_t>(i + y);
    }
  }
  for (unsigned i = 0; i < 4; ++i) PutLittleEndian(block, trailer + layout::kAESum + 8 * i, sums[i], 8);
  // The AE area covers the whole image; stored as y, x, height, width.
  PutLittleEndian(block, trailer + layout::kAESumArea, 0, 2);
  PutLittleEndian(block, trailer + layout::kAESumArea + 2, 0, 2);
  PutLittleEndian(block, trailer + layout::kAESumArea + 4, spec.height, 2);
  PutLittleEndian(block, trailer + layout::kAESumArea + 6, spec.width, 2);
  return block;
}
