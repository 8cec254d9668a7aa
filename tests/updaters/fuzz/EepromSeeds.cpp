// Seeds of the EEPROM data fuzz target, made by the EEPROM data writer: a ZQ13 and a ZQ20 file.
#include <vector>

#include "SeedFiles.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/HeadData.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  using namespace zq::updaters;
  std::vector<EepromPair> pairs = {
      {0, CCamaraHeadData::kFamilyWord}, {1, CCamaraHeadData::kModelWordZQ13}, {2, 0x0102}};
  for (uint16_t address = 0x10; address < 0x20; ++address)
    pairs.push_back({address, static_cast<uint16_t>(address * 257)});
  bool ok = fuzz::WriteSeed(argv[1], "zq13.txt", MakeEepromDataText(pairs));
  pairs[1].value = CCamaraHeadData::kModelWordZQ20;
  ok &= fuzz::WriteSeed(argv[1], "zq20-crlf.txt", WithCrLf(MakeEepromDataText(pairs)));
  ok &= fuzz::WriteSeed(argv[1], "blanks.txt", "  0, 515a\n\t1,3331  \n2,1\n");
  return ok ? 0 : 1;
}
