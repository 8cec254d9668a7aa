#pragma once
// The head's notification codes and asynchronous completion codes, and the board message each
// one raises: one table for the real board and the simulator. The codes a board handles itself
// before the table (read and write done, and the link codes it routes to the driver's link
// threads when they run) are named here too.
// Thread-safe: constant data.
#include <cstdint>
#include <optional>

#include "board/VrelTypes.h"

namespace zq::board {

// Notifications.
constexpr uint16_t kNotifyReadDone = 0x0003;
constexpr uint16_t kNotifyWriteDone = 0x0004;
constexpr uint16_t kNotifyLinkFrameSent = 0x000D;   // "done" to the downlink thread when it runs
constexpr uint16_t kNotifyLinkFrameReady = 0x000F;  // "done" to the uplink thread when it runs
constexpr uint16_t kNotifyHeadUpdateStarted = 0x0F06;
// Asynchronous completions.
constexpr uint16_t kAsyncLinkFrameWaiting = 0x000E;  // to the uplink thread when it runs

// The board message of a notification or of an asynchronous completion; none for a code
// without one.
std::optional<tagVREL_MESSAGE> MessageOfNotification(uint16_t code);
std::optional<tagVREL_MESSAGE> MessageOfAsyncCompletion(uint16_t code);

}  // namespace zq::board
