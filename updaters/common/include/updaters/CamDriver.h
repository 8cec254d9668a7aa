#pragma once
// CamDriver: the camera driver's CAM_ functions that the updater programs call, as one interface,
// so that the programs run on the driver (VeltraneCamDriver, in a library of its own) and the
// tests on a scripted fake. Each member has the signature and meaning of its CAM_ function.
//
// Threads: the updater's dialog thread; the callback registered through RegisterCallbackEx is
// called on the driver's delivery thread.
#include <cstdint>

#include "driver/CamEnums.h"
#include "driver/CamError.h"

namespace zq::updaters {

class CamDriver {
 public:
  virtual ~CamDriver() = default;
  virtual int EnumCameraEx(int mode, char** names, int count, int size) = 0;
  virtual void* CreateCameraEx(const char* name, int mode) = 0;
  virtual int DeleteCameraEx(void* camera, int mode) = 0;
  virtual int GetLastErrorEx(void* camera, int mode, tagCAM_ERROR* error) = 0;
  virtual int GetDetailErrorEx(void* camera, int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail) = 0;
  virtual int RegisterCallbackEx(void* camera, CAM_CALLBACK_FUNC callback, void* userData) = 0;
  virtual int SetTimeoutEx(void* camera, int mode, uint32_t timeoutMs) = 0;
  virtual int GetVersionEx(void* camera, int mode, tagCAM_DEVICE_ID device, char* text) = 0;
  virtual int GetSerialNumberEx(void* camera, int mode, tagCAM_DEVICE_ID device, char* text) = 0;
  virtual int SetPowerStateEx(void* camera, int mode, tagCAM_POWER_STATE state) = 0;
  virtual int SetBehaviorModeEx(void* camera, int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) = 0;
  virtual int UpdateEx(void* camera, int mode, tagCAM_EST_UPDATE_DATA* data) = 0;
  virtual int SetEepromDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint16_t* words) = 0;
  virtual int GetEepromDataEx(void* camera, int mode, uint32_t address, uint32_t count, uint16_t* words) = 0;
  virtual int GetFWMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count, unsigned char* data) = 0;
  virtual int GetFWCPUMemoryDataEx(void* camera, int mode, uint32_t address, uint32_t count, unsigned char* data) = 0;
  virtual int GetFlsData(void* camera, int mode, uint32_t address, uint16_t* data) = 0;
};

}  // namespace zq::updaters
