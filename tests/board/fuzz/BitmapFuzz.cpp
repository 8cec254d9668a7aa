// libFuzzer target of the simulator's bitmap image source: any bytes as a ".bmp" file, loaded
// and drawn every way the capture thread draws it. A refused file leaves both outputs empty; a
// loaded one holds the rows its header promises.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zq::fuzz::ScratchFolder() + "picture.bmp";
  zq::fuzz::WriteBytes(path, data, size);

  std::unique_ptr<uint8_t[]> header;
  std::unique_ptr<uint8_t[]> bits;
  size_t bitsBytes = 99;
  if (CTestPattern::LoadBitmap(path.c_str(), header, bits, bitsBytes) == 1) {
    ZQ_FUZZ_CHECK(header && bits && bitsBytes > 0 && bitsBytes <= size);
  } else {
    ZQ_FUZZ_CHECK(!header && !bits && bitsBytes == 0);
  }
  zq::board::fuzztest::DrawFileEveryWay(path);
  return 0;
}
