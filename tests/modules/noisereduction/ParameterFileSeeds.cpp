// Writes seed parameter files into the folder argv[1]: the built-in default set written key by
// key from the loader's own key table, and the odd lines the loader's tests use.
#include <cstring>
#include <fstream>
#include <string>

#include "NoiseReductionParam.h"
#include "NrTestSets.h"

namespace {

// One line per key: key=value,value,... with every entry of the field.
std::string Write(const nostrid::NrVarnParam& param) {
  std::string text = "; noise-reduction parameters\n";
  for (const nostrid::NrParamKey& key : nostrid::NrParamKeys()) {
    text += key.key;
    text += " = ";
    const auto* base = reinterpret_cast<const unsigned char*>(&param) + key.offset;
    for (int i = 0; i < key.entries; ++i) {
      int value;
      if (key.entryBytes == 1) {
        int8_t v;
        std::memcpy(&v, base + i, 1);
        value = v;
      } else {
        int16_t v;
        std::memcpy(&v, base + 2 * i, 2);
        value = v;
      }
      text += (i ? "," : "") + std::to_string(value);
    }
    text += "\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = std::string(argv[1]) + "/";
  std::ofstream(folder + "default.txt") << Write(nrtest::DefaultSet());
  nostrid::NrVarnParam five = nrtest::DefaultSet();
  for (int s = 0; s < 3; ++s) five.cKerSize[s] = 5;
  std::ofstream(folder + "five.txt") << Write(five);
  std::ofstream(folder + "odd.txt") << "stageNum = 2\r\npKerSize=5,5,3\r\npVarThY=1.5\npCrThY=-1\npSmtThY=,,9,\n"
                                    << std::string(280, ' ') << "adpcMode=2\n";
  return 0;
}
