// Writes the seeds of the ZQ20 display-area fuzz target into the folder given as argument: the
// settings byte followed by the display-area blocks the still tests use, for both sensors, every
// binning and both size families.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../ZQ20DisplayArea.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::filesystem::create_directories(folder);
  int index = 0;
  for (int settings = 0; settings < 32; ++settings) {
    if (((settings >> 1) & 3) == 3) continue;  // binnings 0 to 2
    const std::vector<uint16_t> words = zq::driver::cif3test::DisplayAreaWords((settings & 1) != 0);
    std::vector<uint8_t> seed{static_cast<uint8_t>(settings)};
    for (uint16_t word : words) {
      seed.push_back(static_cast<uint8_t>(word));
      seed.push_back(static_cast<uint8_t>(word >> 8));
    }
    const std::string path = folder + "/seed" + std::to_string(index++);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), file);
      std::fclose(file);
    }
  }
  return 0;
}
