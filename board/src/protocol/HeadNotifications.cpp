// The head's notification and asynchronous completion codes with their board messages, as data.
#include "HeadNotifications.h"

#include <algorithm>
#include <iterator>

namespace zq::board {

namespace {

// One row of the lookup tables: a head code and the board message it raises. Several codes may
// share a message; 0x0008 and 0x0014 both raise VRELMSG_POWER_ON_DONE.
struct CodeMessage {
  uint16_t code;
  tagVREL_MESSAGE message;
};

// Codes 0x0003 and 0x0004 (read and write done) have no row here, so they never raise a message.
// The two link codes do have rows; they are used only when no link thread takes the code.
constexpr CodeMessage kNotifications[] = {
    {0x0001, VRELMSG_INIT_COMPLETE},
    {0x0005, VRELMSG_HEAD_ERROR},
    {0x0202, VRELMSG_SINGLE_EXPOSURE_DONE},
    {0x0203, VRELMSG_SHIFT_EXPOSURE_DONE},
    {0x0200, VRELMSG_EXT_TRIGGER},
    {0x0209, VRELMSG_DARK_CAPTURE_START},
    {0x0006, VRELMSG_LIGHT_PATH_SHUTTER_DONE},
    {0x0F00, VRELMSG_UPDATE_AREA_PREPARED},
    {0x0F01, VRELMSG_UPDATE_PACKET_WRITTEN},
    {0x0F02, VRELMSG_UPDATE_PACKET_RESENT},
    {0x0F03, VRELMSG_UPDATE_WRITE_FAILED},
    {0x0F04, VRELMSG_UPDATE_MODE_ENTERED},
    {0x0F05, VRELMSG_UPDATE_MODE_LEFT},
    {kNotifyHeadUpdateStarted, VRELMSG_HEAD_UPDATE_STARTED},
    {0x000A, VRELMSG_HEAD_INITIALISED},
    {0x0008, VRELMSG_POWER_ON_DONE},
    {0x0014, VRELMSG_POWER_ON_DONE},
    {0x0009, VRELMSG_POWER_OFF_DONE},
    {0x000B, VRELMSG_LINK_OPEN_DONE},
    {0x000C, VRELMSG_LINK_CLOSE_DONE},
    {kNotifyLinkFrameReady, VRELMSG_LINK_FRAME_READY},
    {kNotifyLinkFrameSent, VRELMSG_LINK_FRAME_SENT},
    {0x0010, VRELMSG_INIT_CAMERA_DONE},
    {0x0012, VRELMSG_INIT_CAMERA_MONO_DONE},
};

// Four of these codes are also notification codes and give the same messages. Which table a code
// is looked up in depends only on which function is called.
constexpr CodeMessage kAsyncCompletions[] = {
    {0x0005, VRELMSG_HEAD_ERROR},
    {0x0202, VRELMSG_SINGLE_EXPOSURE_DONE},
    {0x0203, VRELMSG_SHIFT_EXPOSURE_DONE},
    {0x0200, VRELMSG_EXT_TRIGGER},
    {kAsyncLinkFrameWaiting, VRELMSG_LINK_FRAME_WAITING},
};

// Scans the rows in order and returns the first match, so a code listed twice would always give
// its first message. A code with no row gives std::nullopt.
template <size_t N>
std::optional<tagVREL_MESSAGE> Find(const CodeMessage (&table)[N], uint16_t code) {
  const auto found =
      std::find_if(std::begin(table), std::end(table), [&](const CodeMessage& row) { return row.code == code; });
  if (found == std::end(table)) return std::nullopt;
  return found->message;
}

}  // namespace

std::optional<tagVREL_MESSAGE> MessageOfNotification(uint16_t code) { return Find(kNotifications, code); }
std::optional<tagVREL_MESSAGE> MessageOfAsyncCompletion(uint16_t code) { return Find(kAsyncCompletions, code); }

}  // namespace zq::board
