#pragma once
// Taking one of the camera's own mutexes (live view, still image, recording).
#include <mutex>

#include "platform/Mutex.h"

// Waits without a time-out; an empty lock when the camera has not made its mutexes yet (it was
// never initialised), so that the callers need no special case.
using CameraLock = std::unique_lock<zq::platform::RecursiveTimedMutex>;
inline CameraLock LockCameraMutex(zq::platform::RecursiveTimedMutex* mutex) {
  return mutex != nullptr ? CameraLock(*mutex) : CameraLock();
}
