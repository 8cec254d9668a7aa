// libFuzzer target of the noise-reduction parameter file: the input is written as a parameter
// file and loaded; a set that passes the range check then runs on a small image, so fuzzed
// parameters also drive the algorithm.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "NoiseReductionParam.h"
#include "NrAlgorithm.h"
#include "platform/Path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zq::platform::TempFolder() + "zq_nr_fuzz_" + std::to_string(getpid()) + ".txt";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  nostrid::CNoiseReductionParam param;
  if (param.Load(path.c_str()) != S_OK) return 0;
  qelmodule::ErrorLogList log;
  nostrid::NrWork work(&log);
  if (!nostrid::IsValidParam(&work, param.Param())) return 0;
  const uint32_t w = 9 + size % 7, h = 5 + size % 5;
  std::vector<int16_t> in(size_t{w} * h * 3), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(data[i % size] * 61 - (i % 3 ? 8000 : 0));
  nostrid::NrImage image{w, h, 3, 14, 1, 1, 0, 0, in.data()};
  nostrid::NrImage result{};
  result.data = out.data();
  nostrid::NoiseReductionVarn(&work, &image, param.Param(), &result);
  return 0;
}
