// libFuzzer target of the simulator's board-memory file "_PCIMemory.mem". The input's first byte
// picks the file's length: 0 the rest of the input as it is, 1 to 3 the rest repeated to the image
// size, one byte short of it, or one byte past it (a fuzzer rarely reaches a megabyte by itself).
// A file shorter than the image is refused and leaves the image untouched; a long enough one
// loads its first megabyte, and a stored image loads back the same.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "platform/Path.h"

// The simulator's memory-file reader and writer, which it keeps to itself and its tests.
struct MemoryFiles : CCameraBoardZQSimulator {
  using CCameraBoardZQSimulator::LoadPCIMemory;
  using CCameraBoardZQSimulator::StorePCIMemory;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = (zq::fuzz::ScratchFolder(true), true);
  (void)entered;
  constexpr size_t kImage = CCameraBoardZQSimulator::kBoardMemoryBytes;
  const uint8_t mode = size == 0 ? 0 : data[0] % 4;
  std::vector<uint8_t> file(data + (size == 0 ? 0 : 1), data + size);
  if (mode != 0 && !file.empty()) {
    const size_t length = mode == 1 ? kImage : mode == 2 ? kImage - 1 : kImage + 1;
    // Doubling copies: a byte-by-byte loop over a megabyte would cost more than the reader.
    file.reserve(length);
    while (file.size() < length)
      file.insert(file.end(), file.begin(), file.begin() + std::min(file.size(), length - file.size()));
  }
  const std::string path = zq::platform::ToNativePath(CCameraBoardZQSimulator::kPCIMemoryFile);
  zq::fuzz::WriteBytes(path, file.data(), file.size());

  static const std::vector<uint8_t> untouched(kImage, 0xA5);
  std::vector<uint8_t> image = untouched;
  const bool loaded = MemoryFiles::LoadPCIMemory(image.data());
  ZQ_FUZZ_CHECK(loaded == (file.size() >= kImage));
  if (!loaded) {
    ZQ_FUZZ_CHECK(image == untouched);
    return 0;
  }
  ZQ_FUZZ_CHECK(std::memcmp(image.data(), file.data(), kImage) == 0);
  image[kImage - 1] ^= 0xFF;
  ZQ_FUZZ_CHECK(MemoryFiles::StorePCIMemory(image.data()));
  std::vector<uint8_t> again(kImage);
  ZQ_FUZZ_CHECK(MemoryFiles::LoadPCIMemory(again.data()) && again == image);
  return 0;
}
