// Fuzzes the default-LUT readers (the family reader and the 14-bit reader) with file text: no
// input may read or write outside the planes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "parts/DefaultLut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/zq_default_lut_fuzz_" + std::to_string(getpid()) + ".dat";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::vector<int16_t> base(4 * 16384), hardware(4 * 4096);
  int16_t* basePlanes[4] = {&base[0], &base[16384], &base[2 * 16384], &base[3 * 16384]};
  int16_t* hardwarePlanes[4] = {&hardware[0], &hardware[4096], &hardware[2 * 4096], &hardware[3 * 4096]};
  zq::parts::ReadDefaultLutLines14(path, basePlanes, hardwarePlanes);
  zq::parts::ReadDefaultLutLines(path, 4096, 4095, hardwarePlanes);
  std::remove(path.c_str());
  return 0;
}
