#pragma once
// Holds a camera's still-image mutex through its ExclusiveSIAStart / ExclusiveSIAEnd for a
// scope; the still captures of every generation take it the same way.
//
// Threads: used on the thread that takes it (the application's or the board callback thread).
#include "driver/CameraZQ.h"

class StillImageLock {
 public:
  explicit StillImageLock(CCameraZQ& camera) : camera_(camera), held_(camera.ExclusiveSIAStart() != 0) {}
  ~StillImageLock() { Release(); }
  StillImageLock(const StillImageLock&) = delete;
  StillImageLock& operator=(const StillImageLock&) = delete;
  void Release() {
    if (held_) {
      held_ = false;
      camera_.ExclusiveSIAEnd();
    }
  }

 private:
  CCameraZQ& camera_;
  bool held_;
};
