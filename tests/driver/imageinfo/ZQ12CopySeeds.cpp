// Writes the seeds of the ZQ12 copy fuzz target into the folder given as argument: settings bytes
// followed by frames of the tests' frame builder that the copies take (live grey and colour, a
// still shot and a pixel-shift shot).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameBuilder.h"

using namespace zq::driver::frametest;

namespace {

void Write(const std::string& folder, int index, std::vector<uint8_t> settings, const FrameFields& fields) {
  const std::vector<uint8_t> frame = BuildFrame(fields);
  settings.insert(settings.end(), frame.begin(), frame.end());
  const std::string path = folder + "/seed" + std::to_string(index);
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(settings.data(), 1, settings.size(), file);
    std::fclose(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::filesystem::create_directories(folder);
  FrameFields grey;
  grey.binning = 2;
  grey.color = 1;
  Write(folder, 0, {0, 0x01, 2}, grey);  // 340 x 256 grey of 1 byte
  FrameFields wide = grey;
  wide.bit = 1;
  Write(folder, 1, {0, 0x05, 2}, wide);  // 2 bytes a sample
  FrameFields colour;
  colour.width = 680;
  colour.height = 512;
  Write(folder, 2, {0, 0x00, 0}, colour);
  FrameFields still = colour;
  still.flags = 2;
  still.transferFirst = 1;
  Write(folder, 3, {1, 0x00, 0}, still);
  FrameFields shot = still;
  shot.width = 690;
  shot.height = 1548;
  shot.transferFirst = 2;
  Write(folder, 4, {1, 0x02, 0}, shot);  // a pixel-shift shot of 2040 x 1536
  return 0;
}
