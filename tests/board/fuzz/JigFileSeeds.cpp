// Writes the seeds of the jig-file fuzz target into the folder given as argument: jig files of
// both layouts made by the simulator's own jig writer (counts, several defects, a rewritten one).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "PixelDefectJig.h"
#include "platform/Path.h"

namespace sim = zq::board::simulator;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  zq::fuzz::ScratchFolder(true);
  int seeds = 0;
  for (const int32_t kind : {0, 1}) {
    uint16_t counts[8] = {3, 1, 0, 2, 0xFFFF, 7, 0, 1};
    uint16_t defects[6] = {0x1234, 0x8FFF, 0x0001, 0x0002, 0xFFFF, 0xFFFF};
    uint16_t rewritten[2] = {0x0100, 0x0200};
    const bool ok = sim::WritePixelDefects(kind, sim::kJigCountIndex, counts, 8) &&
                    sim::WritePixelDefects(kind, sim::kJigDefectFirstIndex, defects, 6) &&
                    sim::WritePixelDefects(kind, sim::kJigDefectFirstIndex + 2, rewritten, 2);
    if (!ok) return 1;
    std::ifstream in(zq::platform::ToNativePath(sim::JigFileOfKind(kind)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!zq::fuzz::WriteSeed(folder, seeds++, text.str())) return 1;
  }
  return 0;
}
