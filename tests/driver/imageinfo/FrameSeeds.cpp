// Writes the seed frames of the frame-reader fuzz target into the folder given as argument: the
// frames the reader tests build (valid live and still frames, and one failing each check).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameBuilder.h"

using namespace zq::driver::frametest;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::filesystem::create_directories(folder);
  std::vector<FrameFields> frames;
  FrameFields base;
  base.color = 1;  // one byte a pixel keeps the seeds small
  frames.push_back(base);
  FrameFields rich = RichLiveFields();
  rich.bit = 0;
  frames.push_back(rich);
  FrameFields still = rich;
  still.flags = 2;
  frames.push_back(still);
  auto changed = [&](auto change) {
    FrameFields s = base;
    change(s);
    frames.push_back(s);
  };
  changed([](FrameFields& s) { s.version = 50; });
  changed([](FrameFields& s) { s.color = 2; });
  changed([](FrameFields& s) { s.footMagic = 0; });
  changed([](FrameFields& s) { s.width = 1360, s.height = 512; });
  changed([](FrameFields& s) { s.headLength = 0; });
  changed([](FrameFields& s) { s.footLength = 0; });
  changed([](FrameFields& s) { s.flags = 3; });
  changed([](FrameFields& s) { s.headMagic = 0x44414548u; });
  int n = 0;
  for (const FrameFields& s : frames) {
    const std::vector<uint8_t> frame = BuildFrame(s);
    const std::string path = folder + "/seed" + std::to_string(n++) + ".bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(frame.data(), 1, frame.size(), f) != frame.size()) return 1;
    std::fclose(f);
  }
  return 0;
}
