#pragma once
// The one guard of the exported CAM_ functions: no exception leaves the library through them.
// An exception that arises inside a call fails it with (kCAM_API_INTERNAL_ERROR,
// kCAM_NO_DETAIL_ERROR), stored in the addressed camera's error pair, or in the global pair when
// no camera is addressed or the camera cannot take it.
//
// Threads: whichever thread calls the exported function.
#include "api/ApiState.h"
#include "driver/CameraCore.h"

namespace zq::driver::api {

// Stores the internal-error pair as described above.
void StoreInternalError(CCameraCore* camera) noexcept;

// The current camera when handle is it, else null; sets no error.
inline CCameraCore* AddressedCamera(void* handle) noexcept {
  CCameraCore* current = Current();
  return handle != nullptr && handle == static_cast<void*>(current) ? current : nullptr;
}

// Runs body() and returns its result; `failed` after an exception.
template <class Result, class Body>
Result Guarded(CCameraCore* camera, Result failed, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    StoreInternalError(camera);
    return failed;
  }
}

// The body of a function that addresses a camera: the camera behind handle (0 when there is
// none, with the global pair set by ValidCamera), then call(camera) under the guard.
template <class Call>
int Forward(void* handle, Call&& call) noexcept {
  CCameraCore* camera = ValidCamera(handle);
  if (camera == nullptr) return 0;
  return Guarded(camera, 0, [&] { return call(*camera); });
}

}  // namespace zq::driver::api
