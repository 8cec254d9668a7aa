#pragma once
// The board framework's shared vocabulary: operation results, message numbers, the callback
// type and the records that carry callback requests between threads.
//
// The result and message numbers are kept once, as the tables below; the enumerations and the
// name lookups are generated from them.
//
// Thread-safe: plain types and constant lookups.
#include <cstddef>
#include <cstdint>

#include "platform/Export.h"

// Results of every framework operation: X(name, value, meaning).
#define ZQ_VREL_RESULT_TABLE(X) \
  X(VREL_OK, 0, "success") \
  X(VREL_FAILED, 1, "failure, or the thing asked for does not exist") \
  X(VREL_NOT_SUPPORTED, 2, "not supported, or refused in the current mode") \
  X(VREL_INVALID_ARG, 3, "invalid argument, or a parameter was rejected") \
  X(VREL_NOT_READY, 4, "not ready (no device)") \
  X(VREL_IO_ERROR, 5, "device I/O failure, or the board mutex was not taken") \
  X(VREL_NO_RESOURCES, 6, "out of memory or of system resources") \
  X(VREL_TIMEOUT, 7, "time-out")

// Message numbers with a fixed meaning: X(name, value, meaning). They are thread or window
// message numbers as well as callback message ids. Numbers 0 to 25 are the board's own callback
// messages (their meanings belong to the boards).
#define ZQ_VREL_MESSAGE_TABLE(X) \
  X(VRELMSG_BOARD_FIRST, 0, "first callback message raised by a board") \
  X(VRELMSG_BOARD_LAST, 25, "last callback message raised by a board") \
  X(VRELMSG_INIT_COMPLETE, 0, "the head finished its initialisation or an update-mode change (0x0001)") \
  X(VRELMSG_HEAD_ERROR, 1, "the head reports an error (0x0005)") \
  X(VRELMSG_SINGLE_EXPOSURE_DONE, 2, "a single still exposure is done; CIF3: any still exposure (0x0202)") \
  X(VRELMSG_SHIFT_EXPOSURE_DONE, 3, "a pixel-shift exposure is done (0x0203)") \
  X(VRELMSG_EXT_TRIGGER, 4, "an external trigger arrived (0x0200)") \
  X(VRELMSG_DARK_CAPTURE_START, 5, "the dark image of a still starts (0x0209)") \
  X(VRELMSG_LIGHT_PATH_SHUTTER_DONE, 6, "the light-path shutter has moved (0x0006)") \
  X(VRELMSG_UPDATE_AREA_PREPARED, 7, "update: the write area is prepared (0x0F00)") \
  X(VRELMSG_UPDATE_PACKET_WRITTEN, 8, "update: a packet was written (0x0F01)") \
  X(VRELMSG_UPDATE_PACKET_RESENT, 9, "update: a packet was written again (0x0F02)") \
  X(VRELMSG_UPDATE_WRITE_FAILED, 10, "update: a packet write failed (0x0F03)") \
  X(VRELMSG_UPDATE_MODE_ENTERED, 11, "update mode entered; ZQ12: update-start acknowledgement (0x0F04)") \
  X(VRELMSG_UPDATE_MODE_LEFT, 12, "update mode left; ZQ12: update-end acknowledgement (0x0F05)") \
  X(VRELMSG_HEAD_INITIALISED, 13, "ZQ12: the head was initialised (0x000A)") \
  X(VRELMSG_POWER_ON_DONE, 14, "the head is powered on (0x0008, or 0x0014 with the default EEPROM)") \
  X(VRELMSG_POWER_OFF_DONE, 15, "the head is powered off (0x0009)") \
  X(VRELMSG_LINK_OPEN_DONE, 16, "serial link opened (0x000B)") \
  X(VRELMSG_LINK_CLOSE_DONE, 17, "serial link closed (0x000C)") \
  X(VRELMSG_LINK_FRAME_READY, 18, "serial link: the requested frame is ready (0x000F)") \
  X(VRELMSG_LINK_FRAME_SENT, 19, "serial link: a frame was sent (0x000D)") \
  X(VRELMSG_LINK_FRAME_WAITING, 20, "serial link: a frame waits at the head (asynchronous 0x000E)") \
  X(VRELMSG_INIT_CAMERA_DONE, 21, "CIF3: the head was initialised (0x0010)") \
  X(VRELMSG_MODEL_EVENT_22, 22, "not raised by the boards; passed to the model's events") \
  X(VRELMSG_INIT_CAMERA_MONO_DONE, 23, "CIF3: the head was initialised for monochrome (0x0012)") \
  X(VRELMSG_MODEL_EVENT_24, 24, "not raised by the boards; passed to the model's events") \
  X(VRELMSG_HEAD_UPDATE_STARTED, 25, "CIF3: a head program entered its update mode (0x0F06)") \
  X(VRELMSG_REQUEST_CALLBACK, 1122, "request a callback (record in lParam)") \
  X(VRELMSG_WINDOW_CALLBACK, 1123, "window callback (record in wParam)") \
  X(VRELMSG_STOP, 1125, "stop an event-wait, indirect-call or board thread") \
  X(VRELMSG_FLUSH_LOG, 1126, "flush the log") \
  X(VRELMSG_LOG_LINE, 1129, "one log line") \
  X(VRELMSG_AD_DATA_READY, 1224, "A/D data block ready") \
  X(VRELMSG_CAMERA_NOTIFY, 1231, "camera notification") \
  X(VRELMSG_ASYNC_COMPLETE, 1233, "asynchronous completion")

#define ZQ_VREL_ENUMERATOR(name, value, meaning) name = value,

enum tagVRELRESULT : int32_t { ZQ_VREL_RESULT_TABLE(ZQ_VREL_ENUMERATOR) };

// Message numbers travel as this type; any 32-bit value may be carried (board callback
// messages, the driver's own thread messages, camera callback ids).
enum tagVREL_MESSAGE : int32_t { ZQ_VREL_MESSAGE_TABLE(ZQ_VREL_ENUMERATOR) };

#undef ZQ_VREL_ENUMERATOR

// 0: no log lines; 1: no lines raised on an object's own event-wait or indirect-call thread;
// any other value: every line.
enum tagVREL_LOGGINGLEVEL : int32_t {
  VREL_LOGGING_OFF = 0,
  VREL_LOGGING_OTHER_THREADS = 1,
  VREL_LOGGING_ALL = 2,
};

// The permission argument of SetCallbackCondition; its values belong to the A/D layer.
enum tagVREL_PERMITION : int32_t {};

// The callback form: (message, wParam, lParam, p1, p2, userData). For events raised by the
// framework, p1 is the event's data and p2 the framework object that raised it; userData is the
// pointer given at registration. The result is ignored by the framework.
using VRELCALLBACK = tagVRELRESULT (*)(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                       void* userData);

// Special targets of a callback request: every registered callback, or the first of the list.
inline const VRELCALLBACK kVrelCallbackAll = reinterpret_cast<VRELCALLBACK>(~uintptr_t{0});
inline const VRELCALLBACK kVrelCallbackFirst = reinterpret_cast<VRELCALLBACK>(uintptr_t{1});

// One entry of an object's callback list.
struct tagCALLBACK_FUNC {
  VRELCALLBACK callback;
  void* userData;
};

// A callback request that travels between threads; made by the framework (CreateCallbackExMsg)
// and freed by the thread that delivers it.
struct tagCALLBACK_EX_MSG {
  tagVREL_MESSAGE message;
  uint64_t wParam;
  int64_t lParam;
  void* p1;
  void* p2;
  void* userData;       // 0 when made; the delivering thread fills in the registered userData
  VRELCALLBACK target;  // a callback, kVrelCallbackAll or kVrelCallbackFirst
};

struct VrelTableEntry {
  const char* name;
  int32_t value;
  const char* meaning;
};

// The result and message tables as data, and lookups by value (nullptr for a value without a
// fixed meaning).
ZQ_EXPORT const VrelTableEntry* VrelResultTable(size_t* count);
ZQ_EXPORT const VrelTableEntry* VrelMessageTable(size_t* count);
ZQ_EXPORT const char* VrelResultName(int32_t value);
ZQ_EXPORT const char* VrelMessageName(int32_t value);
