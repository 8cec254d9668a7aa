// Plugs the FireWire generation into the function interface when the driver library loads: the
// create and open hooks of the ZQ31 and ZQ36 models and the three SDK functions.
//
// Threads: runs once, from the library's static initialisation.
#include "driver/CameraModels.h"
#include "firewire/CameraZQ31.h"

namespace {

CCameraCore* MakeZQ31(uint32_t /*frameBufferBytes*/) { return new CCameraZQ31; }
CCameraCore* MakeZQ36(uint32_t /*frameBufferBytes*/) { return new CCameraZQ36; }

int OpenFireWireCamera(CCameraCore* camera, const char* name, int mode) {
  auto* model = dynamic_cast<CCameraZQ31*>(camera);
  return model != nullptr ? model->OpenIeee1394Camera(name, mode) : 0;
}

int Initialize() { return InitializeIeee1394Sdk(); }
int Terminate() { return TerminateIeee1394Sdk(); }
int Enumerate(int mode, char** names, int count, int size) { return EnumIeee1394Cameras(mode, names, count, size); }

[[maybe_unused]] const CameraModelHooks kPreviousZQ31 =
    RegisterCameraModel(CameraModel::ZQ31, {&MakeZQ31, &OpenFireWireCamera});
[[maybe_unused]] const CameraModelHooks kPreviousZQ36 =
    RegisterCameraModel(CameraModel::ZQ36, {&MakeZQ36, &OpenFireWireCamera});
[[maybe_unused]] const FireWireServices kPreviousServices =
    RegisterFireWireServices({&Initialize, &Terminate, &Enumerate});

}  // namespace
