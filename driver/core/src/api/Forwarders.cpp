// The CAM_ functions that pass their arguments on to one camera operation: those that pass them
// unchanged come from the operation table; the few that shape their arguments follow.
#include "api/ApiState.h"
#include "driver/CamApi.h"
#include "driver/CameraCore.h"

using zq::driver::api::ValidCamera;

#define ZQ_UNPAREN(...) __VA_ARGS__
#define ZQ_NO_FORWARDER(slot, name, params, args)
#define ZQ_FORWARDER(slot, name, params, args, exported)       \
  int exported(void* handle, ZQ_UNPAREN params) {               \
    CCameraCore* camera = ValidCamera(handle);                  \
    return camera != nullptr ? camera->name args : 0;           \
  }
ZQ_CAMERA_OPERATIONS(ZQ_NO_FORWARDER, ZQ_FORWARDER)
#undef ZQ_FORWARDER
#undef ZQ_NO_FORWARDER
#undef ZQ_UNPAREN

namespace {
// The second serial-link value that CAM_LNK_Open passes.
constexpr uint32_t kLinkOpenDefaultOption = 0xFFFFFFFF;
}  // namespace

int CAM_FCS_GetIndicatorValueEx(void* handle, int mode, int32_t* value, int32_t* maximum) {
  CCameraCore* camera = ValidCamera(handle);
  return camera != nullptr ? camera->GetFCSIndicatorValue(mode, value, maximum, nullptr, nullptr)
                           : 0;
}

int CAM_FCS_GetRealIndicatorValueEx(void* handle, int mode, int32_t* realValue,
                                    int32_t* realMaximum) {
  CCameraCore* camera = ValidCamera(handle);
  if (camera == nullptr) return 0;
  int32_t value = 0;
  int32_t maximum = 0;
  return camera->GetFCSIndicatorValue(mode, &value, &maximum, realValue, realMaximum);
}

int CAM_FCS_GetRealIndicatorValue32Ex(void* handle, int mode, uint32_t* realValue,
                                      uint32_t* realMaximum) {
  CCameraCore* camera = ValidCamera(handle);
  if (camera == nullptr) return 0;
  int32_t value = 0;
  int32_t maximum = 0;
  return camera->GetFCSIndicator32Value(mode, &value, &maximum, realValue, realMaximum);
}

int CAM_EST_SetCameraEx(void* handle, int /*mode*/, uint32_t code, uint16_t* data,
                        int32_t length) {
  CCameraCore* camera = ValidCamera(handle);
  return camera != nullptr ? camera->SetCameraParam(code, data, length) : 0;
}

int CAM_EST_GetCameraEx(void* handle, int /*mode*/, uint32_t code, uint16_t* data,
                        int32_t* length) {
  CCameraCore* camera = ValidCamera(handle);
  return camera != nullptr ? camera->GetCameraParam(code, data, length) : 0;
}

int CAM_EST_SetCameraEx2(void* handle, int /*mode*/, uint32_t code, uint16_t* data,
                         int32_t length, uint16_t index) {
  CCameraCore* camera = ValidCamera(handle);
  return camera != nullptr ? camera->SetCameraParam(code, data, length, index) : 0;
}

int CAM_EST_GetCameraEx2(void* handle, int /*mode*/, uint32_t code, uint16_t* data,
                         int32_t* length, uint16_t index) {
  CCameraCore* camera = ValidCamera(handle);
  return camera != nullptr ? camera->GetCameraParam(code, data, length, index) : 0;
}

int CAM_EST_GetInternalParameterEx(void* handle, int /*mode*/, int32_t id, int32_t* value) {
  CCameraCore* camera = ValidCamera(handle);
  return camera != nullptr ? camera->GetInternalParam(id, value) : 0;
}

int CAM_LNK_Open(void* handle, int mode, uint32_t baudRate) {
  CCameraCore* camera = ValidCamera(handle);
  return camera != nullptr ? camera->LnkUartOpen(mode, baudRate, kLinkOpenDefaultOption) : 0;
}

int CAM_SIA_StopSWTrigger(void* handle, int mode) {
  CCameraCore* camera = ValidCamera(handle);
  return camera != nullptr ? camera->StopSWTrigger(mode, 0) : 0;
}
