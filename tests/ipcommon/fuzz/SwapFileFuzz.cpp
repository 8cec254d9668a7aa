// libFuzzer target of the swap-file reload of the common image library's swap-memory blocks: a
// moveable record is evicted to its swap file, the file is replaced by the input, and locking
// the record reloads it. The reloaded record holds the file's first bytes, zeros past a short
// file, and its swap file is gone; a reload that fails leaves the record swapped out, and a
// later lock with the file back in place still succeeds.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "swap/SwapMem.h"

namespace {

constexpr uint32_t kBlockBytes = 4096;
constexpr uint32_t kRecordSizes[] = {3000, 2049, 2500};  // each too large for two to fit at once

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t recordSize = kRecordSizes[size % std::size(kRecordSizes)];
  std::vector<uint8_t> memory(kBlockBytes);
  plimmet::CSwapMem block;
  ZQ_FUZZ_CHECK(block.Setup(memory.data(), zq::fuzz::ScratchFolder(), kBlockBytes, 7) == plimmet::ZOV_OK);

  plimmet::SwapMemRecord* first = nullptr;
  plimmet::SwapMemRecord* second = nullptr;
  ZQ_FUZZ_CHECK(block.Alloc(&first, recordSize, plimmet::kAllocMoveable | plimmet::kAllocZeroFill, nullptr) ==
                plimmet::ZOV_OK);
  ZQ_FUZZ_CHECK(block.Alloc(&second, recordSize, plimmet::kAllocMoveable, nullptr) == plimmet::ZOV_OK);  // evicts first
  ZQ_FUZZ_CHECK((first->state & plimmet::kRecordSwappedOut) != 0);
  const std::string swapFile = block.SwapFilePath(first);
  ZQ_FUZZ_CHECK(access(swapFile.c_str(), F_OK) == 0);
  zq::fuzz::WriteBytes(swapFile, data, size);

  void* pointer = nullptr;
  ZQ_FUZZ_CHECK(block.Lock(&pointer, first) == plimmet::ZOV_OK);
  ZQ_FUZZ_CHECK(pointer != nullptr && pointer == first->data);
  const size_t copied = std::min<size_t>(size, recordSize);
  ZQ_FUZZ_CHECK(copied == 0 || std::memcmp(pointer, data, copied) == 0);
  for (size_t i = copied; i < recordSize; ++i) ZQ_FUZZ_CHECK(static_cast<const uint8_t*>(pointer)[i] == 0);
  ZQ_FUZZ_CHECK(access(swapFile.c_str(), F_OK) != 0);
  ZQ_FUZZ_CHECK((second->state & plimmet::kRecordSwappedOut) != 0);  // made room for the reload

  // The second record's file taken away: its reload fails and leaves it swapped out.
  const std::string secondFile = block.SwapFilePath(second);
  const std::string aside = secondFile + ".aside";
  ZQ_FUZZ_CHECK(std::rename(secondFile.c_str(), aside.c_str()) == 0);
  ZQ_FUZZ_CHECK(block.Free(first, true) == plimmet::ZOV_OK);
  ZQ_FUZZ_CHECK(block.Lock(&pointer, second) != plimmet::ZOV_OK && pointer == nullptr);
  ZQ_FUZZ_CHECK((second->state & plimmet::kRecordSwappedOut) != 0 && second->data == nullptr);
  ZQ_FUZZ_CHECK(std::rename(aside.c_str(), secondFile.c_str()) == 0);
  ZQ_FUZZ_CHECK(block.Lock(&pointer, second) == plimmet::ZOV_OK && pointer != nullptr);
  ZQ_FUZZ_CHECK(block.Free(second, true) == plimmet::ZOV_OK);
  return 0;
}
