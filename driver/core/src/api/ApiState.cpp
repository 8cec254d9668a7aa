// The current camera, the global error pair and the guard's fallback.
#include "api/ApiState.h"

#include <atomic>

#include "api/ApiGuard.h"
#include "driver/CameraCore.h"
#include "driver/CameraModels.h"

namespace zq::driver::api {
namespace {

// The camera handed out by create, or null; ValidCamera and AddressedCamera accept a handle only
// when it equals this pointer.
std::atomic<CCameraCore*> g_current{nullptr};
std::atomic<int32_t> g_error{kCAM_NO_ERROR};
std::atomic<int32_t> g_detail{kCAM_NO_DETAIL_ERROR};

}  // namespace

CCameraCore* Current() { return g_current.load(); }
void SetCurrent(CCameraCore* camera) { g_current.store(camera); }

int32_t GlobalError() { return g_error.load(); }
int32_t GlobalDetail() { return g_detail.load(); }

void SetGlobalPair(int32_t error, int32_t detail) {
  g_error.store(error);
  g_detail.store(detail);
}

void SetGlobalError(int32_t error) { g_error.store(error); }

// A handle passes only when non-null and equal to the current camera, so a handle kept after
// delete fails here once the current camera is cleared or replaced.
CCameraCore* ValidCamera(void* handle) {
  CCameraCore* current = Current();
  if (handle == nullptr || handle != static_cast<void*>(current)) {
    SetGlobalPair(kCAM_API_INVALID_OBJECT);
    return nullptr;
  }
  return current;
}

// Falls back to the global pair when no camera is given or the camera reports that it could not
// store the error.
void StoreInternalError(CCameraCore* camera) noexcept {
  if (camera != nullptr && camera->StoreInternalError()) return;
  SetGlobalPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR);
}

}  // namespace zq::driver::api

// Returns the interface to its start state: no current camera and a cleared global pair.
void ResetCameraApiForTests() {
  zq::driver::api::SetCurrent(nullptr);
  zq::driver::api::SetGlobalPair(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR);
}

CCameraCore* CurrentCamera() { return zq::driver::api::Current(); }
