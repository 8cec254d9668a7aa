// libFuzzer target of the correction engine: any record (valid or not) over a small image, the
// whole-image pass and the strips must never read or write outside the record, the tables, the
// planes or the image. Input layout: HalationEngineInput.h.
#include <algorithm>
#include <cstring>
#include <vector>

#include "EngineSupport.h"
#include "HalationEngineInput.h"
#include "DRCorrection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace halationtest;
  if (size < halationfuzz::kHeaderBytes) return 0;
  const DrDomain domain = data[0] % 2 == 0 ? DrDomain::k8bit : DrDomain::k14bit;
  const int width = 121 + data[1] % 64;
  const int height = 91 + data[2] % 32;
  const int count = 1 + data[3] % 4;
  VeskalParam record = DefaultRecord(width, height, domain);
  size_t offset = halationfuzz::kHeaderBytes;
  for (int index = halationfuzz::kFirstRecordValue; index < veskal::kValues && offset + 4 <= size; ++index) {
    uint32_t value = 0;
    std::memcpy(&value, data + offset, 4);
    record[index] = static_cast<int32_t>(value);
    offset += 4;
  }
  const size_t sampleBytes = size - offset;
  const int maxValue = domain == DrDomain::k8bit ? 255 : 16383;
  std::vector<int16_t> image = MakeImage(width, height, [&](int x, int y, int c) {
    if (sampleBytes == 0) return (x + 2 * y + c) % (maxValue + 1);
    const size_t i = (static_cast<size_t>(y) * width + x) * 3 + c;
    return static_cast<int>(data[offset + i % sampleBytes]) * (maxValue + 1) / 256;
  });
  // Strips of the custom plan: the last one ends at the bottom and may overlap.
  const int rows = count == 1 ? height : height / count + 1;
  qelmodule::ErrorLogList lines;
  pavvick::CCrdcVeskDRCorrection engine;
  engine.AttachErrorLog(&lines);
  if (!engine.WholeImagePass(domain, image.data(), record)) return 0;
  for (int k = 1; k <= count; ++k) {
    const int first = k == count ? height - rows : rows * (k - 1);
    std::vector<int16_t> strip(image.begin() + static_cast<ptrdiff_t>(first) * width * 3,
                               image.begin() + static_cast<ptrdiff_t>(first + rows) * width * 3);
    if (!engine.StripPass(domain, strip.data(), record, count, k, rows)) break;
  }
  return 0;
}
