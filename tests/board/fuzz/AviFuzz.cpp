// libFuzzer target of the simulator's video image source: any bytes as an ".avi" file, read
// frame by frame by the AVI reader and drawn every way the capture thread draws it (each draw
// takes the next frame). Every frame the reader gives has the size its format promises.
#include <string>
#include <vector>

#include "AviFile.h"
#include "FuzzSupport.h"
#include "ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zq::fuzz::ScratchFolder() + "video.avi";
  zq::fuzz::WriteBytes(path, data, size);

  zq::board::patterns::AviFile video;
  if (video.Open(path)) {
    const auto& format = video.FrameFormat();
    ZQ_FUZZ_CHECK(format.width > 0 && format.height > 0 && format.frameBytes <= size);
    std::vector<uint8_t> pixels;
    const size_t frames = video.FrameCount();
    for (size_t k = 0; k < frames + 1 && k < 16; ++k) {
      if (video.ReadFrame(k, pixels)) ZQ_FUZZ_CHECK(pixels.size() == format.frameBytes);
    }
    ZQ_FUZZ_CHECK(!video.ReadFrame(frames, pixels));
  }
  zq::board::fuzztest::DrawFileEveryWay(path);
  return 0;
}
