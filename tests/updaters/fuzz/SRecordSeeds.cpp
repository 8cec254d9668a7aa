// Seeds of the S-record fuzz target, made by the S-record writer: each address width, CR LF.
#include <cstdint>
#include <vector>

#include "SeedFiles.h"
#include "updaters/FirmwareWriters.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  using namespace zq::updaters;
  std::vector<uint8_t> data(96);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 5);
  bool ok = fuzz::WriteSeed(argv[1], "s1.mot", MakeSRecordText(data, 0x40, "s1", 16));
  ok &= fuzz::WriteSeed(argv[1], "s2.mot", MakeSRecordText(data, 0x10F00, "s2", 32));
  ok &= fuzz::WriteSeed(argv[1], "s3-crlf.mot", WithCrLf(MakeSRecordText(data, 0x1000000, "", 24)));
  ok &= fuzz::WriteSeed(argv[1], "header-only.mot", MakeSRecordText({}, 0, "empty"));
  return ok ? 0 : 1;
}
