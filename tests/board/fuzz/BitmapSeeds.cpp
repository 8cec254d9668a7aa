// Writes the seeds of the bitmap fuzz target into the folder given as argument: small pictures of
// every depth and row order, made by the image-source tests' bitmap writer.
#include <cstdio>
#include <string>

#include "../patterns/PictureFiles.h"
#include "FuzzSupport.h"

using namespace zq::board::pictest;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  auto ramp = [](int row, int byte) { return static_cast<uint8_t>(row * 16 + byte); };
  std::vector<Bytes> files;
  for (const uint16_t bits : {8, 16, 24, 32}) files.push_back(MakeBitmap(3, 2, bits, ramp));
  files.push_back(MakeBitmap(5, -3, 24, ramp));  // rows stored top-down
  files.push_back(MakeBitmap(1, 1, 8, ramp));
  for (size_t i = 0; i < files.size(); ++i) {
    if (!zq::fuzz::WriteSeed(argv[1], static_cast<int>(i), std::string(files[i].begin(), files[i].end()))) return 1;
  }
  return 0;
}
