/*
 * Queues the driver's reports under a mutex as they arrive and lets the main thread take the one
 * it waits for.
 */
#include "CameraEvents.h"

void CameraEvents::Callback(void*, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error,
                            void* user) {
  auto* events = static_cast<CameraEvents*>(user);
  // The delivery thread and WaitFor share the queue, so the push and the wake-up happen under the
  // same mutex.
  std::lock_guard lock(events->mutex_);
  events->reports_.push_back({id, value, value2, error});
  events->arrived_.notify_all();
}

std::optional<CameraReport> CameraEvents::WaitFor(tagCAM_CALLBACK_ID id, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<CameraReport> found;
  // The predicate runs before the first wait, so an already queued report returns at once; the
  // scan takes the oldest match and leaves other ids queued.
  arrived_.wait_for(lock, limit, [&] {
    for (auto it = reports_.begin(); it != reports_.end(); ++it) {
      if (it->id == id) {
        found = *it;
        reports_.erase(it);
        return true;
      }
    }
    return false;
  });
  return found;
}

void CameraEvents::Clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
}

int LastError(void* camera) {
  tagCAM_ERROR error = kCAM_NO_ERROR;
  CAM_GetLastErrorEx(camera, 1, &error);
  return static_cast<int>(error);
}
