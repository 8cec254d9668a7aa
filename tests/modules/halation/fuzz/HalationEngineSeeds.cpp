// Seeds of the correction engine's fuzz target: the module's default records at several levels
// in both domains, with and without sample bytes. Layout: HalationEngineInput.h.
#include <cstdio>
#include <string>
#include <vector>

#include "EngineSupport.h"
#include "HalationEngineInput.h"

// Writes six seed inputs, record-0 to record-5, into the folder named by argv[1]. It returns 2
// without a folder and 1 at the first file that will not open; files written before that stay.
int main(int argc, char** argv) {
  using namespace halationtest;
  if (argc < 2) return 2;
  int written = 0;
  for (int domainByte = 0; domainByte < 2; ++domainByte) {
    for (int level : {0, 50, 100}) {
      const DrDomain domain = domainByte == 0 ? DrDomain::k8bit : DrDomain::k14bit;
      const VeskalParam record = DefaultRecord(121, 91, domain, level);
      // The header bytes follow the level. Level 100 gives bytes 1, 10, 5, 3, which the target
      // reads as a 14-bit image 131 by 96 in four strips (1 + 3 % 4). Level 0 gives 121 by 91 in
      // one strip.
      std::vector<uint8_t> input = {static_cast<uint8_t>(domainByte), static_cast<uint8_t>(level / 10),
                                    static_cast<uint8_t>(level / 20), static_cast<uint8_t>(level / 30)};
      // Width and height at indices 0 and 1 are not written, so the target's own DefaultRecord
      // supplies them for the size it derives.
      for (int index = halationfuzz::kFirstRecordValue; index < veskal::kValues; ++index) {
        const uint32_t value = static_cast<uint32_t>(record[index]);
        // Low byte first, as the layout asks.
        for (int b = 0; b < 4; ++b) input.push_back(static_cast<uint8_t>(value >> (8 * b)));
      }
      // level / 50 gives 0, 1 or 2, so 0, 300 or 600 sample bytes. The level-0 seeds carry none,
      // so the target fills the image with its gradient.
      for (int i = 0; i < 300 * (level / 50); ++i) input.push_back(static_cast<uint8_t>(i * 37 + level));
      // written counts across both loops, so the six names never repeat.
      const std::string path = std::string(argv[1]) + "/record-" + std::to_string(written++);
      FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr) return 1;
      std::fwrite(input.data(), 1, input.size(), file);
      std::fclose(file);
    }
  }
  return 0;
}
