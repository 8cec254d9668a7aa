// The abstract camera interface: its destructor and the one member that is not an operation.
#include "driver/CameraCore.h"

CCameraCore::~CCameraCore() = default;

bool CCameraCore::StoreInternalError() noexcept {
  try {
    return SetLastError(1, kCAM_API_INTERNAL_ERROR, nullptr) != 0;
  } catch (...) {
    return false;
  }
}
