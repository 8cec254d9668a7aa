#pragma once
// A message target in the form of a window: the framework can send events to one as text
// (window-text mode), forward indirect events to one, and deliver callbacks through its own
// hidden callback window (window mode). An application supplies its own implementation.
//
// Thread-safety is the implementation's: SendMessage is called on the framework's threads.
#include <cstdint>

#include "platform/Export.h"

// The window-text message: lParam points to a terminated text.
constexpr uint32_t kVrelWindowTextMessage = 12;

class ZQ_EXPORT IVrelWindow {
 public:
  virtual ~IVrelWindow() = default;
  // Handles the message now, on the calling thread, and returns its result.
  virtual intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Queues the message for the window's own thread; false when it cannot be queued.
  virtual bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};
