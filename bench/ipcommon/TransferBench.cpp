// GetData / SetData of a 16-bit, three-channel 1600 x 1200 image, at shift 0 (one block copy)
// and -2 / +2 (the shift kernel), against a plain memcpy of the same bytes in the same run. No
// ratio counters: the memcpy is a row of its own (BM_Memcpy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ipcommon/Plimmet.h"

namespace {

constexpr uint32_t kWidth = 1600, kHeight = 1200, kChannels = 3;
constexpr size_t kBytes = size_t{kWidth} * kHeight * kChannels * 2;

IQelImage* MakeImage() {
  IQelImage* image = nullptr;
  if (QelCreateImage(&image, QEL_SIGNAL_BGR, kWidth, kHeight, 16, kChannels, 14) != S_OK) {
    return nullptr;
  }
  return image;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> source(kBytes, 0x3C), destination(kBytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), kBytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy);

void BM_GetData(benchmark::State& state) {
  const auto shift = static_cast<int32_t>(state.range(0));
  IQelImage* image = MakeImage();
  if (image == nullptr) {
    state.SkipWithError("image");
    return;
  }
  std::vector<uint8_t> destination(kBytes);
  for (auto _ : state) {
    if (image->GetData(destination.data(), shift, 0) != S_OK) state.SkipWithError("GetData");
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  image->Release();
}
BENCHMARK(BM_GetData)->Arg(0)->Arg(-2)->Arg(2);

void BM_SetData(benchmark::State& state) {
  const auto shift = static_cast<int32_t>(state.range(0));
  IQelImage* image = MakeImage();
  if (image == nullptr) {
    state.SkipWithError("image");
    return;
  }
  std::vector<uint8_t> source(kBytes, 0x3C);
  for (auto _ : state) {
    if (image->SetData(source.data(), shift, 0) != S_OK) state.SkipWithError("SetData");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  image->Release();
}
BENCHMARK(BM_SetData)->Arg(0)->Arg(-2)->Arg(2);

// Rows into a wider caller buffer (16 bytes of padding per row), without and with a shift.
void BM_GetDataStrided(benchmark::State& state) {
  const auto shift = static_cast<int32_t>(state.range(0));
  IQelImage* image = MakeImage();
  if (image == nullptr) {
    state.SkipWithError("image");
    return;
  }
  const uint32_t stride = image->GetLineBytes() + 16;
  std::vector<uint8_t> destination(size_t{stride} * kHeight);
  for (auto _ : state) {
    if (image->GetData(destination.data(), shift, stride) != S_OK) state.SkipWithError("GetData");
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  image->Release();
}
BENCHMARK(BM_GetDataStrided)->Arg(0)->Arg(-2);

}  // namespace
