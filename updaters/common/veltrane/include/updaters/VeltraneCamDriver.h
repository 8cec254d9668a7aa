#pragma once
// VeltraneCamDriver: the updaters' driver seam over the camera driver library's CAM_ exports,
// one call each, arguments unchanged. Kept in a library of its own so that the update-file
// readers and the updater cores link no driver.
//
// Threads: as the CAM_ functions (the updater's dialog thread).
#include "updaters/CamDriver.h"

namespace zq::updaters {

class VeltraneCamDriver final : public CamDriver {
 public:
  int EnumCameraEx(int mode, char** names, int count, int size) override;
  void* CreateCameraEx(const char* name, int mode) override;
  int DeleteCameraEx(void* camera, int mode) override;
  int GetLastErrorEx(void* camera, int mode, tagCAM_ERROR* error) override;
  int GetDetailErrorEx(void* camera, int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail) override;
  int RegisterCallbackEx(void* camera, CAM_CALLBACK_FUNC callback, void* userData) override;
  int SetTimeoutEx(void* camera, int mode, uint32_t timeoutMs) override;
  int GetVersionEx(void* camera, int mode, tagCAM_DEVICE_ID device, char* text) override;
  int GetSerialNumberEx(void* camera, int mode, tagCAM_DEVICE_ID device, char* text) override;
  int SetPowerStateEx(void* camera, int mode, tagCAM_POWER_STATE state) override;
  int SetBehaviorModeEx(void* camera, int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) override;
  int UpdateEx(void* camera, int mode, tagCAM_EST_UPDATE_DATA* data) override;
  int SetEepromDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint16_t* words) override;
  int GetEepromDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint16_t* words) override;
  int GetFWMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  int GetFWCPUMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  int GetFlsData(void* camera, int mode, uint32_t address, uint16_t* data) override;
};

}  // namespace zq::updaters
