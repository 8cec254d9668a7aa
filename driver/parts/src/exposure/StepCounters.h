#pragma once
// The step counters of the exposure families: each model restarts the counter of the manual,
// normal, SFL and custom families (in the order of ExpFamily) from start values of its own. The
// SFL2 modes keep counters of their own models and are left alone.
//
// Threads: as the controller that owns the counters.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "parts/ExposureController.h"

namespace zq::parts {

// Start values by family: manual, normal, SFL, custom.
using StepCounterStarts = int32_t[4];

inline void RestartStepCounters(std::atomic<int32_t>* counters, const StepCounterStarts& starts) {
  for (size_t f = 0; f < std::size(starts); ++f) counters[f].store(starts[f]);
}

inline void RestartStepCounter(std::atomic<int32_t>* counters, const StepCounterStarts& starts, ExpFamily family) {
  const auto f = static_cast<size_t>(family);
  if (f < std::size(starts)) counters[f].store(starts[f]);
}

}  // namespace zq::parts
