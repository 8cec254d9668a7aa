#include "driver/CameraCore.h"

CCameraCore::~CCameraCore() = default;
