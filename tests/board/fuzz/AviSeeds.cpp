// Writes the seeds of the video fuzz target into the folder given as argument: small videos of
// every depth and index form (idx1 from the movi list or the file start, no index with record
// lists, a compressed stream), made by the image-source tests' AVI writer.
#include <cstdio>
#include <string>
#include <vector>

#include "../patterns/PictureFiles.h"
#include "FuzzSupport.h"

using namespace zq::board::pictest;

namespace {

std::vector<Bytes> Frames(int32_t width, int32_t height, uint16_t bits, int count) {
  std::vector<Bytes> frames;
  for (int k = 0; k < count; ++k) {
    frames.push_back(StoredRows(width, height, bits,
                                [k](int row, int byte) { return static_cast<uint8_t>((row + k) * 16 + byte); }));
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  std::vector<Bytes> files;
  files.push_back(MakeAvi(3, 2, 24, Frames(3, 2, 24, 2)));
  files.push_back(MakeAvi(4, 2, 8, Frames(4, 2, 8, 3)));
  files.push_back(MakeAvi(2, 2, 32, Frames(2, 2, 32, 2), AviOptions{.absoluteIndex = true}));
  files.push_back(MakeAvi(3, 1, 24, Frames(3, 1, 24, 2), AviOptions{.index = false, .recordLists = true}));
  files.push_back(MakeAvi(2, 2, 24, Frames(2, 2, 24, 1), AviOptions{.compression = 0x47504A4D}));
  for (size_t i = 0; i < files.size(); ++i) {
    if (!zq::fuzz::WriteSeed(argv[1], static_cast<int>(i), std::string(files[i].begin(), files[i].end()))) return 1;
  }
  return 0;
}
