// Writes the seeds of the swap-file fuzz target into the folder given as argument: swap files
// that a swap-memory block wrote when it evicted records of the sizes the target uses.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "swap/SwapMem.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  int seeds = 0;
  for (const uint32_t size : {3000u, 2049u, 40u}) {
    std::vector<uint8_t> memory(4096);
    plimmet::CSwapMem block;
    if (block.Setup(memory.data(), zq::fuzz::ScratchFolder(), 4096, 7) != plimmet::ZOV_OK) return 1;
    plimmet::SwapMemRecord* record = nullptr;
    // Left unlocked, so that it can be evicted; its bytes filled in place.
    if (block.Alloc(&record, size, plimmet::kAllocMoveable, nullptr) != plimmet::ZOV_OK) return 1;
    for (uint32_t i = 0; i < size; ++i) record->data[i] = static_cast<uint8_t>(i * 13 + 1);
    plimmet::SwapMemRecord* other = nullptr;
    if (block.Alloc(&other, 4096 - 32, plimmet::kAllocMoveable, nullptr) != plimmet::ZOV_OK) return 1;
    std::ifstream in(block.SwapFilePath(record), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (written.size() != size || !zq::fuzz::WriteSeed(argv[1], seeds++, written)) return 1;
  }
  return 0;
}
