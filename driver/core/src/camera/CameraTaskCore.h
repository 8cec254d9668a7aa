#pragma once
// The camera's task core: a CVrelTaskCore whose handlers run on the camera object. The camera
// owns it (rather than deriving from it) so that the camera's own RegisterCallback and the
// framework's never meet in one class.
//
// Threads: as CVrelTaskCore; ExecEventFunc runs on the task thread.
#include "core/VrelTaskCore.h"
#include "driver/CameraZQ.h"

class CCameraTaskCore final : public CVrelTaskCore {
 public:
  explicit CCameraTaskCore(CCameraZQ& camera) : m_camera(camera) {}

  tagVRELNCODE ExecEventFunc(int32_t handler, int32_t index, int64_t value, void* data) override {
    return m_camera.ExecEventFunc(handler, index, value, data);
  }
  // The framework's process-wide log file, as the camera names it.
  static void UseCameraLogFile() { SetLogFileName(".\\ZqTestLog.txt"); }
  // Pure in the framework core; the task core has no device to open.
  tagVRELRESULT Initialize(int32_t, int32_t* const) override { return VREL_OK; }
  tagVRELRESULT Exit() override { return VREL_OK; }

 private:
  CCameraZQ& m_camera;
};
