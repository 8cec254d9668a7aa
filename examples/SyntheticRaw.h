#pragma once
// The project's writer of raw still-image blocks (the CIF3 cameras' still format and the
// driver's dump files): a header with the geometry, output area and gains, the pixel rows, and a
// trailer with the AE sums and areas. The example turns such a block into an image; the tests
// and the fuzz seeds of the image-parameter module are made with it too.
// Threads: any; the writer keeps no state.
#include <array>
#include <cstdint>
#include <vector>

struct SyntheticRawSpec {
  uint16_t width = 64;
  uint16_t height = 48;
  uint8_t colourMode = 0;  // 0: one-channel Bayer raw; 6: monochrome; others four bytes a pixel
  uint8_t validBits = 14;
  uint8_t cameraType = 0;
  // Output area (x, y, width, height); a width or height of 0 stands for the whole image.
  std::array<uint16_t, 4> outputArea = {0, 0, 0, 0};
  std::array<uint16_t, 4> wbGain = {128, 128, 128, 128};  // R, Gr, Gb, B; 10 bits
  // Rows R, G, B of four entries (R, Gr, Gb, B), 128 standing for 1.0; stored in 10 bits.
  std::array<int16_t, 12> colourMatrix = {128, 0, 0, 0, 0, 64, 64, 0, 0, 0, 0, 128};
  std::array<uint16_t, 2> eepWBGain5000K = {153, 216};
  std::array<uint16_t, 2> manualShutterSpeed = {1, 15000};
  uint32_t expGain = 256;
  // The development scene (colour bars, grey ramp, zone plate, fine lines) in place of the ramp
  // (colour mode 0 only), and the development fields of the header at the simulator's defaults
  // where their encoding allows.
  bool developmentScene = false;
  bool developmentFields = false;
  // Header byte 590: whether the eight-axis adjustment runs (with the development fields).
  bool eightAxis = true;
  // With the development scene: height is three planes of height / 3 rows stacked (red, green,
  // blue of the same scene, rows 0 .. H-1, H .. 2H-1, 2H .. 3H-1), as the pixel-shift conversion
  // lays out a three-plane image; the output area lies inside one plane.
  bool stackedPlanes = false;
};

// The full synthetic frame of raw development: 1688 x 1248 14-bit samples, red at even rows and
// columns, output area (26, 28, 1600, 1200), the development scene and fields.
SyntheticRawSpec SyntheticDevelopmentSpec(bool eightAxis = true);

// The stacked three-plane block of raw development: 1688 x 3744 (three planes of 1688 x 1248, red,
// green and blue of the development scene), output area (26, 28, 1600, 1200) in each plane.
SyntheticRawSpec SyntheticThreePlaneSpec(bool eightAxis = true);

// The colour (R, G, B, 14 bits) of the development scene at (x, y) of a frame of width x height.
void SyntheticSceneColour(uint32_t width, uint32_t height, uint32_t x, uint32_t y, int32_t rgb[3]);

// Sample (x, y) of the development scene in a frame of spec.width x spec.height: the mosaic colour of the
// site ((x mod 2) + 2 (y mod 2): red, green, green, blue) of the scene's colour there.
uint16_t SyntheticSceneSample(const SyntheticRawSpec& spec, uint32_t x, uint32_t y);

// Writes the development fields into a header (block of at least the header's size).
void PutDevelopmentFields(std::vector<uint8_t>& block, bool eightAxis);

// Writes value as `bytes` little-endian bytes at offset; the block must hold them.
void PutLittleEndian(std::vector<uint8_t>& block, uint64_t offset, uint64_t value, unsigned bytes);

// Where the trailer of the block these settings describe starts.
uint64_t SyntheticRawTrailerOffset(const SyntheticRawSpec& spec);

// The whole block. Colour mode 0 holds a Bayer ramp (R, Gr, Gb, B phases at different levels,
// rising to the right and downwards, within the valid bits) and its AE sums over the whole image;
// other modes hold a byte ramp.
std::vector<uint8_t> WriteSyntheticRaw(const SyntheticRawSpec& spec);

// Sample (x, y) of the Bayer ramp of colour mode 0.
uint16_t SyntheticBayerSample(const SyntheticRawSpec& spec, uint32_t x, uint32_t y);
