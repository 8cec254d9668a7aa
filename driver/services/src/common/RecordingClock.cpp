#include "RecordingClock.h"

#include "driver/TimeOut.h"

namespace zq::services {

uint32_t RecordingNowMs() {
  // Whole milliseconds, kept as 32 bits (the times of a recording are differences).
  return static_cast<uint32_t>(static_cast<uint64_t>(GetPerformanceCounterTime()));
}

}  // namespace zq::services
