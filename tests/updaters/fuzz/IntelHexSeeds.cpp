// Seeds of the Intel HEX fuzz target, made by the Intel HEX writer: plain, across a 64 KiB
// boundary (04 records), CR LF.
#include <cstdint>
#include <vector>

#include "SeedFiles.h"
#include "updaters/FirmwareWriters.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  using namespace zq::updaters;
  std::vector<uint8_t> data(80);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 11 + 3);
  bool ok = fuzz::WriteSeed(argv[1], "plain.mcs", MakeIntelHexText(data, 0x10));
  ok &= fuzz::WriteSeed(argv[1], "boundary.mcs", MakeIntelHexText(data, 0xFFE0, 32));
  ok &= fuzz::WriteSeed(argv[1], "crlf.mcs", WithCrLf(MakeIntelHexText(data, 0x10000, 8)));
  ok &= fuzz::WriteSeed(argv[1], "segment.mcs", ":020000021000EC\n:0400100001020304E2\n:00000001FF\n");
  return ok ? 0 : 1;
}
