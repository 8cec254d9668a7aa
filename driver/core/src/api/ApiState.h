#pragma once
// Process-wide state of the function interface: the current camera object and the global error
// pair. Create, delete and enumerate run on one application thread at a time; the values are
// atomics so that the forwarding functions may read the current camera from any thread.
#include <cstdint>

#include "driver/CamError.h"
#include "driver/CameraModels.h"

class CCameraCore;

namespace zq::driver::api {

CCameraCore* Current();
void SetCurrent(CCameraCore* camera);

int32_t GlobalError();
int32_t GlobalDetail();
void SetGlobalPair(int32_t error, int32_t detail = kCAM_NO_DETAIL_ERROR);
void SetGlobalError(int32_t error);

// The camera behind a handle: the current camera when handle is it, else null with
// (1, 1000) in the global pair (a null, stale or foreign handle).
CCameraCore* ValidCamera(void* handle);

// The generations' enumeration and SDK hooks (null members when a generation is absent).
Cif3EnumerationProbe RegisteredCif3Probe();
FireWireServices RegisteredFireWireServices();

}  // namespace zq::driver::api
