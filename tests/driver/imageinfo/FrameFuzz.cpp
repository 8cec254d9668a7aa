// libFuzzer target of the frame reader and the log formatters: any bytes, any length. Nothing may
// read outside the input (AddressSanitizer) or crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/FrameFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CAM_IMAGE_INFO info{};
  int bits = 0;
  const int valid = CImageInfo::ParseFrameHeaderFooter(data, size, &info, &bits);
  if ((valid == 1) != (bits == 0)) __builtin_trap();
  CImageInfo::CalcFrameAreaAverages(&info);
  CAM_LV_FRAME_INFO live;
  CAM_FRAME_INFO recording;
  CImageInfo::FillLvFrameInfo(info, &live);
  CImageInfo::FillRecFrameInfo(info, &recording);
  const std::string dump = CImageInfo::FormatFrameDump(data, size);
  const std::string line = CImageInfo::FormatFrameCsvLine(info, bits, 1.0, 2.0);
  if (size >= 4) (void)CImageInfo::SkipFrameHeader(static_cast<const void*>(data));
  return dump.size() + line.size() == 0 ? 1 : 0;
}
