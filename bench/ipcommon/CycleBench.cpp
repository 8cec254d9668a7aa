// Create / release cycles of arrays and images: memory from an active IP buffer against the
// heap. The IP buffer's swap folder is made under a private temporary folder. No ratio counters:
// the heap rows are the baseline, read beside the IP-buffer rows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ipcommon/Plimmet.h"

namespace {

enum Source { kHeap = 0, kIPBuffer = 1 };

// Points TMPDIR at a private folder for the life of the object, and activates an IP buffer of
// one 64 MiB block when asked.
class MemorySource {
 public:
  explicit MemorySource(bool ipBuffer) {
    if (!ipBuffer) return;
    std::string base = std::filesystem::temp_directory_path().string() + "/zqbench-XXXXXX";
    if (::mkdtemp(base.data()) == nullptr) return;
    folder_ = base;
    if (const char* previous = std::getenv("TMPDIR")) previous_ = previous;
    ::setenv("TMPDIR", (folder_ + "/").c_str(), 1);
    if (QelCreateIPBuffer(&buffer_) != S_OK) return;
    if (buffer_->AddBlock(64ull << 20, nullptr) != S_OK || buffer_->Activate() != S_OK) {
      buffer_->Release();
      buffer_ = nullptr;
    }
  }
  ~MemorySource() {
    if (buffer_ != nullptr) {
      buffer_->Deactivate();
      buffer_->RemoveAll();
      buffer_->Release();
    }
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
      if (previous_.empty()) {
        ::unsetenv("TMPDIR");
      } else {
        ::setenv("TMPDIR", previous_.c_str(), 1);
      }
    }
  }
  bool ok(bool ipBuffer) const { return !ipBuffer || buffer_ != nullptr; }

 private:
  std::string folder_;
  std::string previous_;
  IQelIPBuffer* buffer_ = nullptr;
};

void BM_ArrayCycle(benchmark::State& state) {
  const bool ipBuffer = state.range(0) == kIPBuffer;
  const auto count = static_cast<uint64_t>(state.range(1));
  MemorySource source(ipBuffer);
  if (!source.ok(ipBuffer)) {
    state.SkipWithError("IP buffer");
    return;
  }
  for (auto _ : state) {
    IQelArray<int32_t>* array = nullptr;
    QelCreateArray(IID_IQelArrayInt, reinterpret_cast<void**>(&array));
    if (array->Allocate(count) != S_OK) state.SkipWithError("Allocate");
    benchmark::DoNotOptimize(array->GetPointer());
    array->Release();
  }
  state.SetLabel(ipBuffer ? "ip-buffer" : "heap");
}
BENCHMARK(BM_ArrayCycle)->ArgsProduct({{kHeap, kIPBuffer}, {256, 65536}});

void BM_ImageCycle(benchmark::State& state) {
  const bool ipBuffer = state.range(0) == kIPBuffer;
  const auto zeroFill = static_cast<int32_t>(state.range(1));
  MemorySource source(ipBuffer);
  if (!source.ok(ipBuffer)) {
    state.SkipWithError("IP buffer");
    return;
  }
  for (auto _ : state) {
    IQelImage* image = nullptr;
    if (QelCreateImageEx(&image, QEL_SIGNAL_BGR, 640, 480, 16, 3, 12, zeroFill) != S_OK) {
      state.SkipWithError("QelCreateImageEx");
      break;
    }
    benchmark::DoNotOptimize(image->GetBuffer());
    image->Release();
  }
  state.SetLabel(std::string(ipBuffer ? "ip-buffer" : "heap") + (zeroFill ? ", zero fill" : ""));
}
BENCHMARK(BM_ImageCycle)->ArgsProduct({{kHeap, kIPBuffer}, {0, 1}});

}  // namespace
