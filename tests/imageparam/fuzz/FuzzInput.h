#pragma once
// The input of the image-parameter fuzz target: two control bytes, then the block.
// - byte 0, bit 0: simulator mode (Lumbrel.ini with Simulator=1 and a small geometry);
// - byte 1: how many bytes to cut from the end of the block before it is handed over, so that
//   every truncation is tried (the size given is never more than the bytes there are).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumbrel_fuzz {

inline constexpr size_t kControlBytes = 2;
inline constexpr uint8_t kSimulatorFlag = 0x01;

// The simulator section of the fuzz run: a geometry small enough for fuzz inputs.
inline constexpr const char* kSimulatorIni =
    "[Simulator]\nSimulator=1\nImageWidth=16\nImageHeight=8\nImageHeaderSize=64\nValidBitsPerPixel=12\n"
    "CameraTypeID=1\nManualShutterSpeed=2,3\nWBColorMatrix=1,2,3,4,5,6,7,8,9,10,11,12\n";

inline std::vector<uint8_t> FuzzSeed(uint8_t flags, uint8_t cut, const std::vector<uint8_t>& block) {
  std::vector<uint8_t> seed = {flags, cut};
  seed.insert(seed.end(), block.begin(), block.end());
  return seed;
}

}  // namespace lumbrel_fuzz
