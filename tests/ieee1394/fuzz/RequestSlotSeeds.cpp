// Writes seed inputs for the request-slot fuzz target into the folder argv[1]: one request of
// each kind the library answers, laid out as the target reads them, from the driver's records.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fw1394/Fw1394DriverInterface.h"

namespace {

namespace fw = zq::fw1394;

// Builds one input in the layout the fuzz target parses: byte 0 is the range, so 0 is answered by
// the library and 1 is handed to the caller. Then come the raw header bytes, eight zero bytes for
// the two slot values, a response flag, and the payload. The destination always points 8 bytes
// into the chosen range; for range 1 that is 0x0000FFFF00001008.
std::vector<uint8_t> Seed(uint8_t range, uint8_t code, uint32_t offset, std::vector<uint8_t> payload,
                          uint8_t extended = 0, uint32_t length = 0xFFFFFFFF) {
  fw::RequestHeader header{};
  header.transactionCode = code;
  header.dataOffset = offset;
  // The default 0xFFFFFFFF means the header length is the payload size. Reads pass an explicit
  // length with no payload, so the ReadBlock seed claims 32 bytes while carrying none.
  header.dataLength = length != 0xFFFFFFFF ? length : static_cast<uint32_t>(payload.size());
  header.destination = 0x0000FFFF00000000ull + range * 0x1000 + 8;
  header.extendedCode = extended;
  std::vector<uint8_t> seed{range};
  const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
  seed.insert(seed.end(), bytes, bytes + sizeof(header));
  // Fills value32 and value36, both zero.
  seed.insert(seed.end(), 8, 0);
  // The target reads only bit 0 of this byte, so every seed asks for a response.
  seed.push_back(1);
  seed.insert(seed.end(), payload.begin(), payload.end());
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  // Without a folder argument, nothing is written and the exit code is 2.
  if (argc < 2) return 2;
  // Index i in this list becomes file seed-i. The last seed sends range 1 a ReadBlock whose
  // dataOffset is 4100 and whose length is 40.
  const std::vector<std::vector<uint8_t>> seeds = {
      Seed(0, fw::kTcodeWriteQuadlet, 0, {1, 2, 3, 4}),
      Seed(0, fw::kTcodeWriteBlock, 0, std::vector<uint8_t>(16, 7)),
      Seed(0, fw::kTcodeReadQuadlet, 0, {}),
      Seed(0, fw::kTcodeReadBlock, 0, {}, 0, 32),
      Seed(0, fw::kTcodeLock, 0, {0, 0, 0, 0, 0, 0, 0, 9}, fw::kLockCompareSwap),
      Seed(0, fw::kTcodeLock, 0, std::vector<uint8_t>(16, 1), fw::kLockWrapAdd),
      Seed(1, fw::kTcodeWriteBlock, 0, std::vector<uint8_t>(8, 3)),
      Seed(1, fw::kTcodeLock, 0, {0, 0, 0, 1, 0, 0, 0, 2}, fw::kLockMaskSwap),
      Seed(1, fw::kTcodeReadBlock, 4100, {}, 0, 40),
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i);
    FILE* file = std::fopen(path.c_str(), "wb");
    // If one file cannot be opened, the program stops with exit code 1; seeds written before it
    // stay on disk.
    if (file == nullptr) return 1;
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
    std::fclose(file);
  }
  return 0;
}
