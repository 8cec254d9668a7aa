// The error functions: with a null handle they use the global pair; with a camera they ask the
// camera and copy what it reports into the global pair. Each runs under the interface's guard
// (api/ApiGuard.h).
#include "api/ApiGuard.h"
#include "api/ApiState.h"
#include "driver/CamApi.h"
#include "driver/CameraCore.h"

using namespace zq::driver::api;

namespace {

// With no handle, the given code goes straight into the global pair with no detail and without the
// camera's IsStorableCamError filter, and the call succeeds. With a handle, the camera's own
// SetLastError decides.
int SetLastErrorExWork(void* handle, int mode, tagCAM_ERROR error, void* reserved) {
  if (handle == nullptr) {
    SetGlobalPair(error);
    return 1;
  }
  CCameraCore* camera = ValidCamera(handle);
  return camera != nullptr ? camera->SetLastError(mode, error, reserved) : 0;
}

// Seeds the output with the global error so that it holds a value even if the camera writes
// nothing. Whatever the camera wrote is then copied back into the global error; the global detail
// is left as it was.
int GetLastErrorExWork(void* handle, int mode, tagCAM_ERROR* error) {
  if (handle == nullptr) {
    if (error == nullptr) {
      SetGlobalPair(kCAM_API_INVALID_PARAM);
      return 0;
    }
    *error = static_cast<tagCAM_ERROR>(GlobalError());
    return 1;
  }
  CCameraCore* camera = ValidCamera(handle);
  // ValidCamera has already put the invalid-object code into the global pair.
  if (camera == nullptr) {
    if (error != nullptr) *error = kCAM_API_INVALID_OBJECT;
    return 0;
  }
  // The camera is still asked with null so that it can record its own invalid-parameter code; the
  // global pair then gets the same code.
  if (error == nullptr) {
    camera->GetLastError(mode, nullptr);
    SetGlobalPair(kCAM_API_INVALID_PARAM);
    return 0;
  }
  auto global = static_cast<tagCAM_ERROR>(GlobalError());
  const int result = camera->GetLastError(mode, &global);
  SetGlobalError(global);
  *error = global;
  return result;
}

// Works like GetLastErrorExWork but for the whole pair, so both halves of the global pair are
// overwritten with what the camera reports.
int EST_GetDetailErrorExWork(void* handle, int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  if (handle == nullptr) {
    if (error == nullptr || detail == nullptr) {
      SetGlobalPair(kCAM_API_INVALID_PARAM);
      return 0;
    }
    *error = static_cast<tagCAM_ERROR>(GlobalError());
    *detail = static_cast<tagCAM_ERROR>(GlobalDetail());
    return 1;
  }
  CCameraCore* camera = ValidCamera(handle);
  if (camera == nullptr) {
    if (error != nullptr) *error = kCAM_API_INVALID_OBJECT;
    if (detail != nullptr) *detail = kCAM_NO_DETAIL_ERROR;
    return 0;
  }
  if (error == nullptr || detail == nullptr) {
    camera->GetDetailError(mode, error, detail);
    SetGlobalPair(kCAM_API_INVALID_PARAM);
    return 0;
  }
  auto globalError = static_cast<tagCAM_ERROR>(GlobalError());
  auto globalDetail = static_cast<tagCAM_ERROR>(GlobalDetail());
  const int result = camera->GetDetailError(mode, &globalError, &globalDetail);
  SetGlobalPair(globalError, globalDetail);
  *error = globalError;
  *detail = globalDetail;
  return result;
}

}  // namespace

// With the camera's handle, an exception lands in the camera's pair; otherwise in the global one.
int CAM_SetLastErrorEx(void* handle, int mode, tagCAM_ERROR error, void* reserved) {
  // AddressedCamera only chooses where an exception is stored; handle validity is checked inside
  // the body by ValidCamera.
  return Guarded(AddressedCamera(handle), 0, [&] { return SetLastErrorExWork(handle, mode, error, reserved); });
}

int CAM_GetLastErrorEx(void* handle, int mode, tagCAM_ERROR* error) {
  return Guarded(AddressedCamera(handle), 0, [&] { return GetLastErrorExWork(handle, mode, error); });
}

int CAM_EST_GetDetailErrorEx(void* handle, int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  return Guarded(AddressedCamera(handle), 0, [&] { return EST_GetDetailErrorExWork(handle, mode, error, detail); });
}
