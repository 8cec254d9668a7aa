// CCameraZQ20: the sensor switch and its initialisation-complete variant, the software trigger
// of the monochrome sensor and the armed still capture.
//
// Threads: the application's thread; the switch polls the camera state under the live-view
// mutex while meExecInitComplete (task thread) sets it. StopSWTrigger holds the still-image
// mutex.
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"

// Placeholders until the model's work lands: each answers failure (the events and the capture
// go to the CIF3 base).
int CCameraZQ20::SetIPColor(int, tagCAM_IP_COLOR_MODE) { return 0; }
int CCameraZQ20::SwitchSensor(int32_t) { return 0; }
tagVRELNCODE CCameraZQ20::meExecInitComplete(int32_t index, int64_t value, void* data) {
  return CCameraZQCIF3::meExecInitComplete(index, value, data);
}
int CCameraZQ20::StartSWTrigger(int) { return 0; }
int CCameraZQ20::StopSWTrigger(int, int) { return 0; }
int CCameraZQ20::RestartSWTrigger() { return 0; }
int CCameraZQ20::PauseSWTrigger() { return 0; }
int CCameraZQ20::CheckSWTriggerShutterSpeed() { return 0; }
int CCameraZQ20::CanStartSWTrigger() { return 0; }
int CCameraZQ20::CaptureSIA(int mode, void* buffer) { return CCameraZQCIF3::CaptureSIA(mode, buffer); }
int CCameraZQ20::StopSIA(int mode) { return CCameraZQCIF3::StopSIA(mode); }
void CCameraZQ20::MirrorStillSettings() {}
