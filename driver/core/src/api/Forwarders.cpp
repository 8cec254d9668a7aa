// The CAM_ functions that pass their arguments on to one camera operation: those that pass them
// unchanged come from the operation table; the few that shape their arguments follow. Each runs
// its operation under the interface's guard (api/ApiGuard.h).
#include "api/ApiGuard.h"
#include "driver/CamApi.h"
#include "driver/CameraCore.h"

using zq::driver::api::Forward;

// ZQ_CAMERA_OPERATIONS calls its first argument for operations that have no plain forwarder and
// its second for the rest. ZQ_UNPAREN strips the parentheses around a parameter list so that the
// list can follow the handle.
#define ZQ_UNPAREN(...) __VA_ARGS__
#define ZQ_NO_FORWARDER(slot, name, params, args)
// Each generated function returns 0 without calling the camera when the handle is not the current
// camera; otherwise it returns the operation's own result.
#define ZQ_FORWARDER(slot, name, params, args, exported) \
  int exported(void* handle, ZQ_UNPAREN params) { \
    return Forward(handle, [&](CCameraCore& camera) { return camera.name args; }); \
  }
ZQ_CAMERA_OPERATIONS(ZQ_NO_FORWARDER, ZQ_FORWARDER)
#undef ZQ_FORWARDER
#undef ZQ_NO_FORWARDER
#undef ZQ_UNPAREN

namespace {
// The second serial-link value that CAM_LNK_Open passes.
constexpr uint32_t kLinkOpenDefaultOption = 0xFFFFFFFF;
}  // namespace

// Both real-value outputs are passed as null, so only value and maximum reach the caller.
int CAM_FCS_GetIndicatorValueEx(void* handle, int mode, int32_t* value, int32_t* maximum) {
  return Forward(
      handle, [&](CCameraCore& camera) { return camera.GetFCSIndicatorValue(mode, value, maximum, nullptr, nullptr); });
}

// The reverse of the previous function: value and maximum go to locals that are discarded, so only
// the real pair reaches the caller.
int CAM_FCS_GetRealIndicatorValueEx(void* handle, int mode, int32_t* realValue, int32_t* realMaximum) {
  return Forward(handle, [&](CCameraCore& camera) {
    int32_t value = 0;
    int32_t maximum = 0;
    return camera.GetFCSIndicatorValue(mode, &value, &maximum, realValue, realMaximum);
  });
}

// Same shape as the previous function, but it goes through the 32-bit operation with unsigned real
// outputs.
int CAM_FCS_GetRealIndicatorValue32Ex(void* handle, int mode, uint32_t* realValue, uint32_t* realMaximum) {
  return Forward(handle, [&](CCameraCore& camera) {
    int32_t value = 0;
    int32_t maximum = 0;
    return camera.GetFCSIndicator32Value(mode, &value, &maximum, realValue, realMaximum);
  });
}

// The mode argument is part of the exported signature but is not passed to the camera; the same
// holds for the three functions that follow.
int CAM_EST_SetCameraEx(void* handle, int /*mode*/, uint32_t code, uint16_t* data, int32_t length) {
  return Forward(handle, [&](CCameraCore& camera) { return camera.SetCameraParam(code, data, length); });
}

int CAM_EST_GetCameraEx(void* handle, int /*mode*/, uint32_t code, uint16_t* data, int32_t* length) {
  return Forward(handle, [&](CCameraCore& camera) { return camera.GetCameraParam(code, data, length); });
}

int CAM_EST_SetCameraEx2(void* handle, int /*mode*/, uint32_t code, uint16_t* data, int32_t length, uint16_t index) {
  return Forward(handle, [&](CCameraCore& camera) { return camera.SetCameraParam(code, data, length, index); });
}

int CAM_EST_GetCameraEx2(void* handle, int /*mode*/, uint32_t code, uint16_t* data, int32_t* length, uint16_t index) {
  return Forward(handle, [&](CCameraCore& camera) { return camera.GetCameraParam(code, data, length, index); });
}

int CAM_EST_GetInternalParameterEx(void* handle, int /*mode*/, int32_t id, int32_t* value) {
  return Forward(handle, [&](CCameraCore& camera) { return camera.GetInternalParam(id, value); });
}

// The caller chooses only the baud rate; the second option is always kLinkOpenDefaultOption.
int CAM_LNK_Open(void* handle, int mode, uint32_t baudRate) {
  return Forward(handle,
                 [&](CCameraCore& camera) { return camera.LnkUartOpen(mode, baudRate, kLinkOpenDefaultOption); });
}

// Always passes 0 as the operation's second argument.
int CAM_SIA_StopSWTrigger(void* handle, int mode) {
  return Forward(handle, [&](CCameraCore& camera) { return camera.StopSWTrigger(mode, 0); });
}
