#pragma once
// The baseline the pixel benchmarks divide by: the best time of one memcpy of `bytes` over a few
// batches of about 10 ms, measured in the same run as the routine it is compared with.
// Threads: the benchmark's thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

inline double MemcpySeconds(size_t bytes) {
  std::vector<unsigned char> from(bytes, 0x5A), to(bytes);
  double best = 1e9;
  for (int batch = 0; batch < 5; ++batch) {
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    auto now = start;
    do {
      std::memcpy(to.data(), from.data(), bytes);
      benchmark::ClobberMemory();
      ++calls;
      now = std::chrono::steady_clock::now();
    } while (now - start < std::chrono::milliseconds(10));
    best = std::min(best, std::chrono::duration<double>(now - start).count() / calls);
  }
  return best;
}
