#pragma once
// The recording services' clock: the driver's millisecond clock truncated to 32 bits, as the
// recorder, the recording servers and the writers keep their times. It follows the platform
// clock, so tests drive it with a manual clock.
//
// Threads: any thread.
#include <cstdint>

namespace zq::services {

uint32_t RecordingNowMs();

}  // namespace zq::services
