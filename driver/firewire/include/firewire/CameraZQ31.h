#pragma once
// CCameraZQ31 and CCameraZQ36: the FireWire camera models that an application holds as its camera
// handle. They implement the camera interface directly and forward each supported operation to
// the FireWire camera object of the opened head, after two checks (a camera object is open, the
// call mode is the one the operation requires). The rule of every slot is one table
// (FwModelSlotRule); the ZQ36 model differs only in the rows of its areas, regions of interest
// and YUV gains. The model owns the adapter node tables through which its camera was found,
// recovers the camera after a bus reset, spaces live-view restarts, and keeps the errors of calls
// that cannot reach a camera object in the process-wide model error cell.
//
// Also here: the three plain functions behind CAM_InitializeSDK, CAM_TerminateSDK and
// CAM_Enum1394CameraEx, and the opening of every adapter.
//
// Threads: operations run on the application's thread. OnIeee1394BusReset runs on the 1394
// library's notification thread; it and the forwarded operations take the model's operation lock
// (not between the recovery's looks for the head, nor while it reports), so a recovery never
// interleaves with the application's live-view stop or start; deletion switches that notification off (which waits for
// a running handler) before the camera object goes. Callbacks arrive on the camera object's threads with the model as
// the camera handle; deleting the camera from inside one of them is refused.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "driver/CameraCore.h"
#include "firewire/BrambelCameraObj.h"
#include "ieee1394/K1394.h"
#include "platform/Export.h"
#include "platform/Types.h"

class CIeee1394NodeTable;
struct FwModelOps;

// How a model answers one slot of the camera interface.
enum class FwSlotKind : uint8_t {
  Forward,       // checks, then the camera object's operation
  ModelAnswer,   // answered by the model itself (its own body)
  ModelRefuses,  // error 10 in the model cell, FALSE, the camera object not looked at
  Silent,        // FALSE, no error recorded
  Unsupported,   // error 10: on the camera object when one is open, else in the model cell
};
// The call mode a forwarded slot requires.
constexpr int8_t kFwAnyMode = -1;
struct FwSlotRule {
  FwSlotKind kind;
  int8_t mode;  // 0 asynchronous, 1 synchronous, kFwAnyMode: not checked
};
// The rule of a slot (0..262) for the ZQ31 (zq36 false) or ZQ36 model.
ZQ_EXPORT FwSlotRule FwModelSlotRule(bool zq36, int slot);

// The model error cell (process-wide, shared by both models).
ZQ_EXPORT int32_t FwModelError();
ZQ_EXPORT void SetFwModelError(int32_t error);

// The SDK functions behind CAM_InitializeSDK, CAM_TerminateSDK and CAM_Enum1394CameraEx.
ZQ_EXPORT BOOL InitializeIeee1394Sdk();
ZQ_EXPORT BOOL TerminateIeee1394Sdk();
ZQ_EXPORT BOOL EnumIeee1394Cameras(int mode, char** names, int count, int size);

// Opens a node table on each adapter (at most kFwMaxDevices): the opened tables first, in
// adapter order; count is the number of entries to visit. TRUE when at least one opened.
constexpr uint32_t kFwMaxDevices = 4;
ZQ_EXPORT BOOL OpenIeee1394Devices(CIeee1394NodeTable** devices, uint32_t* count);
// Closes and deletes the tables and sets count to 0.
ZQ_EXPORT void CloseIeee1394Devices(CIeee1394NodeTable** devices, uint32_t* count);

class ZQ_EXPORT CCameraZQ31 : public CCameraCore {
 public:
  CCameraZQ31();
  ~CCameraZQ31() override;
  CCameraZQ31(const CCameraZQ31&) = delete;
  CCameraZQ31& operator=(const CCameraZQ31&) = delete;

#define ZQ_FW_MODEL_DECLARE(slot, name, params, args) int name params override;
#define ZQ_FW_MODEL_DECLARE_EXPORTED(slot, name, params, args, exported) int name params override;
  ZQ_CAMERA_OPERATIONS(ZQ_FW_MODEL_DECLARE, ZQ_FW_MODEL_DECLARE_EXPORTED)
#undef ZQ_FW_MODEL_DECLARE
#undef ZQ_FW_MODEL_DECLARE_EXPORTED

  // Finds the named head ("ZQ31:n" or "ZQ36:n") and creates, initialises and registers its camera
  // object. FALSE with the cause in the model error cell.
  BOOL OpenIeee1394Camera(const char* name, int mode);
  // The end of a bus reset on one adapter (the notification thread).
  void OnIeee1394BusReset(K1394AdapterHandle adapter);
  static void Ieee1394BusResetCallback(K1394AdapterHandle adapter, void* context);

  CBrambelCameraObj* CameraObject() const { return m_camera; }
  int32_t LegacyMode() const { return m_legacyMode; }
  uint32_t LiveRestartInterval() const { return m_liveRestartInterval; }
  uint32_t DeviceCount() const { return m_deviceCount; }

 protected:
  friend struct FwModelOps;
  // The slot rules of this model.
  virtual bool IsZq36() const { return false; }
  // Checks 1 and 2 of the forwarding rule; FALSE with the model cell set.
  BOOL Enter(int slot, int mode);
  // Runs a slot by its rule: forward (through `call`), or the answer of the other kinds.
  template <typename Forward, typename Answer>
  int Route(int slot, int mode, Forward forward, Answer answer);
  BOOL Unsupported();
  // The device holding the camera object (null when none).
  CIeee1394NodeTable* DeviceOfCamera() const;
  void CloseDevices();
  // Switches the bus-reset notification of the camera's device off (waiting for a running
  // handler) or on again.
  void SwitchBusResetNotification(bool on);

  // DeleteCamera once the camera object is open and the mode checked: refused inside one of the
  // camera's callbacks; else the notification goes off first, then the object.
  BOOL DeleteOpenCamera();
  // Registers the application's callback behind the model's trampoline.
  BOOL RegisterApplicationCallback(CBrambelCameraObj& camera, CAM_CALLBACK_FUNC callback, void* user);
  // Sleeps for what is left of the live restart interval since the last stop.
  void WaitLiveRestartInterval();

  // The application's callback, which the camera object reaches through CallbackTrampoline.
  static void CallbackTrampoline(void* camera, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2,
                                 tagCAM_ERROR error, void* user);
  bool InsideOwnCallback() const;

  uint32_t m_deviceCount = 0;
  CIeee1394NodeTable* m_devices[kFwMaxDevices] = {};
  CBrambelCameraObj* m_camera = nullptr;
  int32_t m_legacyMode = 0;
  uint32_t m_liveRestartInterval = 0;
  uint32_t m_lastStopTick = 0;
  CIeee1394NodeTable* m_cameraDevice = nullptr;
  // The live-view destination the application gave last (a bus reset restarts into it).
  std::atomic<unsigned char*> m_liveDestination{nullptr};
  // Keeps the bus-reset recovery and the application's forwarded calls apart (calls from inside
  // the camera's own callbacks do not take it: the recovery never waits for them).
  std::recursive_mutex m_operationLock;
  std::atomic<CAM_CALLBACK_FUNC> m_appCallback{nullptr};
  std::atomic<void*> m_appUser{nullptr};
};

class ZQ_EXPORT CCameraZQ36 : public CCameraZQ31 {
 protected:
  bool IsZq36() const override { return true; }
};
