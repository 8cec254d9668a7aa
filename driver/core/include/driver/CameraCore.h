#pragma once
// CCameraCore: the abstract camera interface. One pure operation for each operation of the
// function interface, in slot order (driver/CameraOperations.h). Every camera class implements
// it; the camera handle an application holds is a pointer to this interface.
//
// Threads: as each implementation documents; the interface itself holds no state.
#include "driver/CameraOperations.h"
#include "platform/Export.h"

class ZQ_EXPORT CCameraCore {
 public:
  CCameraCore() = default;
  CCameraCore(const CCameraCore&) = default;
  CCameraCore& operator=(const CCameraCore&) = default;
  virtual ~CCameraCore();

#define ZQ_CAMERA_CORE_DECLARE(slot, name, params, args) virtual int name params = 0;
#define ZQ_CAMERA_CORE_DECLARE_EXPORTED(slot, name, params, args, exported) virtual int name params = 0;
  ZQ_CAMERA_OPERATIONS(ZQ_CAMERA_CORE_DECLARE, ZQ_CAMERA_CORE_DECLARE_EXPORTED)
#undef ZQ_CAMERA_CORE_DECLARE
#undef ZQ_CAMERA_CORE_DECLARE_EXPORTED

  // Not an operation (it follows the last slot): the function interface calls it when an
  // operation ended in an exception. Stores (kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR) as the
  // camera's error pair; false when the camera could not take it. The default stores the code
  // through SetLastError.
  virtual bool StoreInternalError() noexcept;
};
