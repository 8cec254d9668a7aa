// Writes seed inputs for the configuration-ROM fuzz target into the folder argv[1]: the ROMs of
// the simulated ZQ31 and ZQ36 heads, as big-endian quadlets from CSR offset 0x400.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fw1394/SimulatedCameraHead.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  namespace fw = zq::fw1394;
  const fw::HeadModel models[] = {fw::HeadModel::ZQ31, fw::HeadModel::ZQ36};
  for (int i = 0; i < 2; ++i) {
    const fw::SimulatedCameraHead head(fw::HeadOptions{models[i], 0x0000B0C0D0012345ull});
    const std::string path = std::string(argv[1]) + "/rom" + std::to_string(i);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 1;
    for (uint32_t offset = 0x400; offset < 0x640; offset += 4) {
      const uint32_t value = head.Register(offset);
      const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                      static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
      std::fwrite(bytes, 1, 4, file);
    }
    std::fclose(file);
  }
  return 0;
}
