// Writes the seeds of the board-memory fuzz target into the folder given as argument: images the
// simulator stored (its own memory-file writer), each as the target reads its input: a length byte
// (see MemoryFileFuzz.cpp) and the start of the stored file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "platform/Path.h"

// The simulator's memory-file reader and writer, which it keeps to itself and its tests.
struct MemoryFiles : CCameraBoardZQSimulator {
  using CCameraBoardZQSimulator::LoadPCIMemory;
  using CCameraBoardZQSimulator::StorePCIMemory;
};

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  zq::fuzz::ScratchFolder(true);
  constexpr size_t kImage = CCameraBoardZQSimulator::kBoardMemoryBytes;
  std::vector<uint8_t> image(kImage);
  for (size_t i = 0; i < kImage; ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  if (!MemoryFiles::StorePCIMemory(image.data())) return 1;
  std::ifstream in(zq::platform::ToNativePath(CCameraBoardZQSimulator::kPCIMemoryFile), std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (stored.size() != kImage) return 1;
  int seeds = 0;
  for (const char mode : {'\0', '\1', '\2', '\3'}) {
    if (!zq::fuzz::WriteSeed(folder, seeds++, std::string(1, mode) + stored.substr(0, 1024))) return 1;
  }
  return 0;
}
