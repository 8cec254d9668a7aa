// Writes the seeds of the image-parameter fuzz target into the folder argv[1]: blocks of every
// colour mode from the project's raw-block writer, whole and cut, in raw-block and simulator mode.
#include <cstdio>
#include <string>

#include "FuzzInput.h"
#include "../../../examples/SyntheticRaw.h"

// Exits with 2 when no folder is given, with 1 as soon as a seed file cannot be opened or fully
// written, and with 0 after every seed is on disk.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  struct Shape {
    uint8_t colourMode, validBits, cameraType;
    uint16_t width, height;
  };
  // Fourteen shapes, each giving six seeds (two flag values times three cut values), so a full run
  // leaves 84 files, lumbrel-0.bin to lumbrel-83.bin. The last rows carry colour mode 9, valid-bit
  // counts of 0 and 17, and a zero width.
  const Shape shapes[] = {{0, 14, 0, 8, 4}, {0, 12, 1, 16, 8}, {1, 8, 2, 4, 2},  {1, 12, 0, 4, 2}, {2, 8, 0, 4, 2},
                          {3, 10, 0, 4, 2}, {4, 8, 0, 2, 2},   {5, 8, 0, 2, 2},  {6, 8, 0, 8, 4},  {6, 10, 0, 8, 4},
                          {9, 8, 0, 2, 1},  {0, 0, 0, 2, 1},   {0, 17, 0, 2, 1}, {0, 12, 0, 0, 4}};
  int written = 0;
  for (const Shape& shape : shapes) {
    SyntheticRawSpec spec;
    spec.colourMode = shape.colourMode;
    spec.validBits = shape.validBits;
    spec.cameraType = shape.cameraType;
    spec.width = shape.width;
    spec.height = shape.height;
    const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
    for (const uint8_t flags : {uint8_t{0}, lumbrel_fuzz::kSimulatorFlag}) {
      for (const uint8_t cut : {uint8_t{0}, uint8_t{1}, uint8_t{200}}) {
        const std::vector<uint8_t> seed = lumbrel_fuzz::FuzzSeed(flags, cut, block);
        // The counter goes up after its value is used, so the names run without gaps from 0.
        const std::string path = std::string(argv[1]) + "/lumbrel-" + std::to_string(written++) + ".bin";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return 1;
        // A short write counts as a failure, but the file is closed before returning so the handle
        // is not left open.
        const bool whole = std::fwrite(seed.data(), 1, seed.size(), file) == seed.size();
        std::fclose(file);
        if (!whole) return 1;
      }
    }
  }
  return 0;
}
