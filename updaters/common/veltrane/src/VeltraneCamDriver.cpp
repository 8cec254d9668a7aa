// The driver seam over the CAM_ exports. Threads: as the exports.
#include "updaters/VeltraneCamDriver.h"

#include "driver/CamApi.h"

namespace zq::updaters {

// Each method hands its arguments unchanged to one driver export and returns that export's result.
// The class keeps no state, so calls can be made in any order the driver accepts.
int VeltraneCamDriver::EnumCameraEx(int mode, char** names, int count, int size) {
  return CAM_EnumCameraEx(mode, names, count, size);
}
// The handle comes back from the export untouched; the same pointer is what DeleteCameraEx and
// every per-camera call below expect as camera.
void* VeltraneCamDriver::CreateCameraEx(const char* name, int mode) { return CAM_CreateCameraEx(name, mode); }
int VeltraneCamDriver::DeleteCameraEx(void* camera, int mode) { return CAM_DeleteCameraEx(camera, mode); }
int VeltraneCamDriver::GetLastErrorEx(void* camera, int mode, tagCAM_ERROR* error) {
  return CAM_GetLastErrorEx(camera, mode, error);
}
// The detail-error call goes to the CAM_EST_ export, not a CAM_ one, as do the behaviour, update,
// EEPROM, memory and Fls calls below.
int VeltraneCamDriver::GetDetailErrorEx(void* camera, int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  return CAM_EST_GetDetailErrorEx(camera, mode, error, detail);
}
// Both callback and userData are passed straight through; this class stores neither, so the caller
// keeps userData valid for as long as the driver may use it.
int VeltraneCamDriver::RegisterCallbackEx(void* camera, CAM_CALLBACK_FUNC callback, void* userData) {
  return CAM_RegisterCallbackEx(camera, callback, userData);
}
int VeltraneCamDriver::SetTimeoutEx(void* camera, int mode, uint32_t timeoutMs) {
  return CAM_SetTimeoutEx(camera, mode, timeoutMs);
}
int VeltraneCamDriver::GetVersionEx(void* camera, int mode, tagCAM_DEVICE_ID device, char* text) {
  return CAM_GetVersionEx(camera, mode, device, text);
}
int VeltraneCamDriver::GetSerialNumberEx(void* camera, int mode, tagCAM_DEVICE_ID device, char* text) {
  return CAM_GetSerialNumberEx(camera, mode, device, text);
}
int VeltraneCamDriver::SetPowerStateEx(void* camera, int mode, tagCAM_POWER_STATE state) {
  return CAM_SetPowerStateEx(camera, mode, state);
}
int VeltraneCamDriver::SetBehaviorModeEx(void* camera, int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) {
  return CAM_EST_SetBehaviorModeEx(camera, mode, behavior, value);
}
int VeltraneCamDriver::UpdateEx(void* camera, int mode, tagCAM_EST_UPDATE_DATA* data) {
  return CAM_EST_UpdateEx(camera, mode, data);
}
// words is caller-owned storage for count words starting at address; no length is checked here, so
// sizing it is up to the caller and the driver.
int VeltraneCamDriver::SetEepromDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint16_t* words) {
  return CAM_EST_SetEepromDataEx(camera, mode, address, count, words);
}
int VeltraneCamDriver::GetEepromDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint16_t* words) {
  return CAM_EST_GetEepromDataEx(camera, mode, address, count, words);
}
// Unlike the EEPROM calls, the two firmware-memory reads fill a byte buffer rather than 16-bit
// words.
int VeltraneCamDriver::GetFWMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count,
                                         unsigned char* data) {
  return CAM_EST_GetFWMemoryDataEx(camera, mode, address, count, data);
}
int VeltraneCamDriver::GetFWCPUMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count,
                                            unsigned char* data) {
  return CAM_EST_GetFWCPUMemoryDataEx(camera, mode, address, count, data);
}
// The only read without a count: one address and one uint16_t destination.
int VeltraneCamDriver::GetFlsData(void* camera, int mode, uint32_t address, uint16_t* data) {
  return CAM_EST_GetFlsData(camera, mode, address, data);
}

}  // namespace zq::updaters
