// The FireWire models' lifecycle: the model error cell, the SDK functions, opening the adapters,
// enumerating and opening a camera, deleting it, the callback trampoline, the live restart
// interval and the bus-reset recovery (see CameraZQ31.h).
//
// Threads: the application's thread; OnIeee1394BusReset on the 1394 library's notification
// thread; CallbackTrampoline on the camera object's threads.
#include "firewire/CameraZQ31.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/CamError.h"
#include "firewire/NodeTable.h"
#include "platform/Clock.h"
#include "platform/Ini.h"

// The path of the settings file the constructor reads.
std::string FwDriverIniPath();

namespace {

constexpr const char* kVendorText = "KESTROM";
constexpr const char* kSection1394 = "1394";
constexpr const char* kKeyLegacyMode = "LegacyMode";
constexpr const char* kSectionInterval = "Interval";
constexpr const char* kKeyLiveRestartInterval = "LiveRestartInterval";

// The heads a name can open: its prefix, the model text its ROM shows, the head type.
struct FwHeadName {
  const char* prefix;
  const char* model;
  uint8_t headType;
};
// OpenIeee1394Camera keeps the last row whose prefix matches. EnumIeee1394Cameras numbers each
// row's heads separately.
constexpr FwHeadName kHeadNames[] = {{"ZQ31:", "ZQ31", kFwHeadZq31Alt}, {"ZQ36:", "ZQ36", kFwHeadZq36}};
// The length of each prefix above ("ZQ31:" and "ZQ36:"). The camera number is read starting at
// name + kPrefixLength.
constexpr size_t kPrefixLength = 5;

// Limits on the number of name buffers passed to EnumIeee1394Cameras and on the size of each.
constexpr int kEnumMinNames = 2;
constexpr int kEnumMaxNames = 253;
constexpr int kEnumMinNameSize = 2;
constexpr int kEnumMaxNameSize = 33;

// Three tries with 500 ms between them, so the recovery sleeps at most twice, for 1000 ms in all,
// before raising an error.
constexpr int kBusResetTries = 3;
constexpr uint32_t kBusResetRetryMs = 500;
constexpr uint32_t kLiveRestartSettleMs = 500;
// The callback id raised when the bus-reset recovery cannot find the camera again.
constexpr uint32_t kCallbackError = 1;

// The error cell used when no camera object is open. It is atomic because the application's thread
// and the callback paths both reach it.
std::atomic<int32_t> g_modelError{0};

// The camera whose callback this thread is running (null outside callbacks).
thread_local const CCameraZQ31* t_callbackOf = nullptr;

// The camera number of a name after its prefix, as atol reads it; 0 when it is not a positive
// number that fits.
long CameraNumber(const char* text) {
  // errno is cleared so an ERANGE left by earlier code cannot reject a valid number. "12" gives
  // 12; "3x" gives 3 because strtoll stops at x; "abc", "0" and "-4" give 0.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || value < 1 || value > INT32_MAX) return 0;
  return static_cast<long>(value);
}

// Compares only as many characters as the prefix holds, so "ZQ31:7" starts with "ZQ31".
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// What the bus-reset recovery changes in a camera object: its view of the bus.
struct FwBusAccess : CBrambelCameraObj {
  static void SetOwnNodeId(CBrambelCameraObj& c, uint8_t id) { c.*(&FwBusAccess::m_ownNodeId) = id; }
  static void SetGuid(CBrambelCameraObj& c, uint64_t guid) { c.*(&FwBusAccess::m_adapterGuid) = guid; }
  static void SetSpeed(CBrambelCameraObj& c, uint8_t speed) { c.*(&FwBusAccess::m_speedCode) = speed; }
  static void SetManager(CBrambelCameraObj& c, uint8_t id) { c.*(&FwBusAccess::m_managerNodeId) = id; }
  static uint16_t Destination(const CBrambelCameraObj& c) { return c.*(&FwBusAccess::m_destination); }
  static void SetDestination(CBrambelCameraObj& c, uint16_t id) { c.*(&FwBusAccess::m_destination) = id; }
  static K1394AdapterHandle Adapter(const CBrambelCameraObj& c) { return c.*(&FwBusAccess::m_adapter); }
  static void StopInitTimer(CBrambelCameraObj& c) {
    (c.*(&FwBusAccess::StopTimer))(&(c.*(&FwBusAccess::m_initTimerId)));
  }
  // The recovery's error callback carries both values as zero.
  static void Raise(CBrambelCameraObj& c, uint32_t id, int32_t error) {
    (c.*(&FwBusAccess::RaiseCallback))(id, 0, 0, error);
  }
};

}  // namespace

int32_t FwModelError() { return g_modelError.load(); }
void SetFwModelError(int32_t error) { g_modelError.store(error); }

// --- SDK functions ---------------------------------------------------------------------------

BOOL InitializeIeee1394Sdk() { return K1394Initialize() == K1394_SUCCESS ? TRUE : FALSE; }

BOOL TerminateIeee1394Sdk() {
  K1394Terminate();
  return TRUE;
}

// Adapters are numbered from 1 and capped at kFwMaxDevices, so the caller's array of that size is
// enough. Adapters that fail to open are deleted, and the rest are packed from index 0. Returns
// FALSE when none opened.
BOOL OpenIeee1394Devices(CIeee1394NodeTable** devices, uint32_t* count) {
  if (devices == nullptr || count == nullptr) return FALSE;
  *count = 0;
  uint32_t adapters = 0;
  if (K1394GetAdapters(&adapters) != K1394_SUCCESS) return FALSE;
  adapters = std::min(adapters, kFwMaxDevices);
  for (uint32_t number = 1; number <= adapters; ++number) {
    auto* table = new CIeee1394NodeTable;
    if (table->Open(number)) {
      devices[(*count)++] = table;
    } else {
      delete table;
    }
  }
  return *count > 0 ? TRUE : FALSE;
}

// Null entries are skipped. Entries are nulled and the count zeroed, so a second call does
// nothing.
void CloseIeee1394Devices(CIeee1394NodeTable** devices, uint32_t* count) {
  for (uint32_t i = 0; i < *count; ++i) {
    if (devices[i] == nullptr) continue;
    devices[i]->Close();
    delete devices[i];
    devices[i] = nullptr;
  }
  *count = 0;
}

// names must point to count buffers of size bytes each. Only mode 1 is accepted.
BOOL EnumIeee1394Cameras(int mode, char** names, int count, int size) {
  if (mode != 1) {
    SetFwModelError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return FALSE;
  }
  if (count < kEnumMinNames || count > kEnumMaxNames || size < kEnumMinNameSize || size > kEnumMaxNameSize) {
    SetFwModelError(kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID);
    return FALSE;
  }
  if (names == nullptr || std::any_of(names, names + count, [](char* name) { return name == nullptr; })) {
    SetFwModelError(kCAM_API_INVALID_PARAM);
    return FALSE;
  }
  CIeee1394NodeTable* devices[kFwMaxDevices] = {};
  uint32_t deviceCount = 0;
  if (!OpenIeee1394Devices(devices, &deviceCount)) {
    SetFwModelError(kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID);
    return FALSE;
  }
  int written = 0;
  // budget caps the nodes examined over all adapters at count, whether or not they turn out to be
  // heads. With count 4 and adapters of 3 and 5 nodes, 3 nodes are examined, then 1.
  int budget = count;
  // Each head type is numbered on its own in adapter-then-node order: two ZQ31 heads and one ZQ36
  // give "ZQ31:1", "ZQ31:2" and "ZQ36:1".
  int counters[std::size(kHeadNames)] = {};
  for (uint32_t d = 0; d < deviceCount && written < count; ++d) {
    if (devices[d] == nullptr) continue;
    int nodeCount = 0;
    uint8_t nodes[CIeee1394NodeTable::kSlots] = {};
    if (!devices[d]->ListNodes(&nodeCount, nodes)) continue;
    const int examined = std::min(nodeCount, budget);
    budget -= examined;
    for (int j = 0; j < examined && written < count; ++j) {
      char vendor[kFwTextBytes + 1] = {};
      char model[kFwTextBytes + 1] = {};
      if (!devices[d]->ReadIdentity(nodes[j], vendor, model) || !StartsWith(vendor, kVendorText)) continue;
      for (size_t h = 0; h < std::size(kHeadNames); ++h) {
        if (!StartsWith(model, kHeadNames[h].model)) continue;
        std::snprintf(names[written++], static_cast<size_t>(size), "%s%d", kHeadNames[h].prefix, ++counters[h]);
        break;
      }
    }
  }
  // The tables are closed before the result is checked; the names are already copied.
  CloseIeee1394Devices(devices, &deviceCount);
  if (written == 0) {
    SetFwModelError(kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID);
    return FALSE;
  }
  // Unused buffers are emptied, so the list ends at the first empty name.
  for (int i = written; i < count; ++i) names[i][0] = '\0';
  return TRUE;
}

// --- The model -----------------------------------------------------------------------------

CCameraZQ31::CCameraZQ31() {
  // Both settings default to 0 when absent. An interval of 0 turns WaitLiveRestartInterval into a
  // no-op.
  const std::string ini = FwDriverIniPath();
  m_legacyMode = zq::platform::ReadIniInt(ini, kSection1394, kKeyLegacyMode, 0);
  m_liveRestartInterval =
      static_cast<uint32_t>(zq::platform::ReadIniInt(ini, kSectionInterval, kKeyLiveRestartInterval, 0));
}

CCameraZQ31::~CCameraZQ31() { CloseDevices(); }

// Clears m_camera and m_cameraDevice along with the tables, so neither points into a deleted table
// afterwards.
void CCameraZQ31::CloseDevices() {
  // No bus-reset handler may run on a camera object the tables are about to delete.
  for (uint32_t i = 0; i < m_deviceCount; ++i) {
    if (m_devices[i] != nullptr && m_devices[i]->Adapter() != nullptr) {
      K1394NotifyBusResetComplete(m_devices[i]->Adapter(), nullptr, nullptr);
    }
  }
  CloseIeee1394Devices(m_devices, &m_deviceCount);
  m_camera = nullptr;
  m_cameraDevice = nullptr;
}

// Finds the open table whose adapter handle matches the camera's; null when no camera is open or
// none matches.
CIeee1394NodeTable* CCameraZQ31::DeviceOfCamera() const {
  if (m_camera == nullptr) return nullptr;
  const K1394AdapterHandle adapter = FwBusAccess::Adapter(*m_camera);
  for (uint32_t i = 0; i < m_deviceCount; ++i) {
    if (m_devices[i] != nullptr && m_devices[i]->Adapter() == adapter) return m_devices[i];
  }
  return nullptr;
}

// Does nothing without a camera's table. On registers the recovery; off clears the adapter's
// notification.
void CCameraZQ31::SwitchBusResetNotification(bool on) {
  if (m_cameraDevice == nullptr) return;
  if (on) {
    m_cameraDevice->RegisterBusResetCallback(&CCameraZQ31::Ieee1394BusResetCallback, this);
  } else {
    K1394NotifyBusResetComplete(m_cameraDevice->Adapter(), nullptr, nullptr);
  }
}

// Any open camera and tables are dropped first, so every failure below leaves the model with no
// camera. The mode and name are checked before any adapter is opened.
BOOL CCameraZQ31::OpenIeee1394Camera(const char* name, int mode) {
  if (m_camera != nullptr) DeleteCamera(1);
  if (m_deviceCount != 0) CloseDevices();
  if (mode != 1) {
    SetFwModelError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return FALSE;
  }
  const FwHeadName* head = nullptr;
  for (const FwHeadName& each : kHeadNames) {
    // A null name matches no prefix and is refused as an invalid id.
    if (name != nullptr && StartsWith(name, each.prefix)) head = &each;
  }
  if (head == nullptr) {
    SetFwModelError(kCAM_INVALID_CAMERA_ID);
    return FALSE;
  }
  const long number = CameraNumber(name + kPrefixLength);
  if (number < 1) {
    SetFwModelError(kCAM_INVALID_CAMERA_ID);
    return FALSE;
  }

  auto fail = [this](int32_t error) {
    SetFwModelError(error);
    CloseDevices();
    return FALSE;
  };
  if (!OpenIeee1394Devices(m_devices, &m_deviceCount) || m_deviceCount == 0) {
    return fail(kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID);
  }
  // The number counts matches across adapters in order. For "ZQ31:5" with 3 matches on adapter 1
  // and 4 on adapter 2: after adapter 1, seen is 3 (3 < 5); on adapter 2, 3 + 4 >= 5, so slot = 5
  // - 3 - 1 = 1, its second match.
  long seen = 0;
  CIeee1394NodeTable* device = nullptr;
  uint32_t slot = 0;
  for (uint32_t d = 0; d < m_deviceCount && device == nullptr; ++d) {
    if (m_devices[d] == nullptr) continue;
    int matches = 0;
    if (!m_devices[d]->FindCameraNodes(kVendorText, head->model, &matches)) continue;
    if (seen + matches >= number) {
      device = m_devices[d];
      slot = static_cast<uint32_t>(number - seen - 1);
    }
    seen += matches;
  }
  // No match on any adapter means no head. Matches that fall short of the number mean an invalid
  // id.
  if (device == nullptr) return fail(seen == 0 ? kCAM_CAMERA_NOHEAD : kCAM_INVALID_CAMERA_ID);
  if (device->GetCameraObject(slot) != nullptr) return fail(kCAM_API_OBJECT_ALREADY_CREATED);

  CBrambelCameraObj* camera = device->CreateCameraObject(slot, head->headType, m_legacyMode);
  if (camera == nullptr) return fail(kCAM_API_CANNOT_CREATE_CAMERA);
  // m_camera and m_cameraDevice are set before Initialize, so a failure closes through
  // CloseDevices like any other.
  camera->SetCameraHandle(this);
  m_camera = camera;
  m_cameraDevice = device;
  if (!camera->Initialize() || !device->RegisterBusResetCallback(&CCameraZQ31::Ieee1394BusResetCallback, this)) {
    return fail(kCAM_API_CANNOT_CREATE_CAMERA);
  }
  return TRUE;
}

// True only on a thread currently running CallbackTrampoline for this model.
bool CCameraZQ31::InsideOwnCallback() const { return t_callbackOf == this; }

BOOL CCameraZQ31::DeleteOpenCamera() {
  // From inside one of its own callbacks the camera would wait for, or free, the thread it runs on.
  if (InsideOwnCallback()) {
    m_camera->SetLastError(kCAM_API_CALLED_IN_INVALID_STATE);
    return FALSE;
  }
  CIeee1394NodeTable* device = DeviceOfCamera();
  if (device == nullptr) {
    SetFwModelError(kCAM_API_INVALID_OBJECT);
    return FALSE;
  }
  // Notification goes off before m_operationLock is taken, because the recovery takes the same
  // lock. A failed delete turns it back on.
  SwitchBusResetNotification(false);
  std::lock_guard lock(m_operationLock);
  if (!m_camera->DeleteCamera()) {
    SwitchBusResetNotification(true);
    return FALSE;
  }
  device->DeleteCameraObject(m_camera);
  m_camera = nullptr;
  m_cameraDevice = nullptr;
  // Cleared so nothing later reuses the deleted camera's live buffer.
  m_liveDestination = nullptr;
  return TRUE;
}

// A null callback is passed to the camera as null, so the trampoline stops being called; the
// stored pair is left as it was. Otherwise the new pair is stored, the trampoline is registered
// with this model as its user, and a failed registration restores the previous pair.
BOOL CCameraZQ31::RegisterApplicationCallback(CBrambelCameraObj& camera, CAM_CALLBACK_FUNC callback, void* user) {
  if (callback == nullptr) return camera.RegisterCallback(nullptr, user);
  const CAM_CALLBACK_FUNC previous = m_appCallback.exchange(callback);
  void* previousUser = m_appUser.exchange(user);
  if (camera.RegisterCallback(&CCameraZQ31::CallbackTrampoline, this)) return TRUE;
  m_appCallback = previous;
  m_appUser = previousUser;
  return FALSE;
}

// t_callbackOf is saved and restored around the call, so a callback that runs inside another
// model's callback leaves the outer mark in place.
void CCameraZQ31::CallbackTrampoline(void* camera, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2,
                                     tagCAM_ERROR error, void* user) {
  auto* model = static_cast<CCameraZQ31*>(user);
  const CAM_CALLBACK_FUNC callback = model->m_appCallback.load();
  if (callback == nullptr) return;
  const CCameraZQ31* outer = t_callbackOf;
  t_callbackOf = model;
  callback(camera, id, value, value2, error, model->m_appUser.load());
  t_callbackOf = outer;
}

// With an interval of 1000 ms, a stop at tick 5000 and a start at 5300, since is 300 and the call
// sleeps 700 ms. A tick of 0 means no stop has been noted. The unsigned subtraction still works
// across a tick wrap.
void CCameraZQ31::WaitLiveRestartInterval() {
  if (m_liveRestartInterval == 0 || m_lastStopTick == 0) return;
  const uint32_t since = zq::platform::GetTickCount() - m_lastStopTick;
  if (since < m_liveRestartInterval) zq::platform::Sleep(m_liveRestartInterval - since);
}

// --- Bus reset -----------------------------------------------------------------------------

void CCameraZQ31::Ieee1394BusResetCallback(K1394AdapterHandle adapter, void* context) {
  // A null adapter or context is ignored.
  if (adapter == nullptr || context == nullptr) return;
  static_cast<CCameraZQ31*>(context)->OnIeee1394BusReset(adapter);
}

// Runs on the notification thread under m_operationLock. Recording and both timers stop before the
// adapter is read again. If the adapter info cannot be read, the function returns without raising
// a callback.
void CCameraZQ31::OnIeee1394BusReset(K1394AdapterHandle adapter) {
  CIeee1394NodeTable* device = nullptr;
  for (uint32_t i = 0; i < m_deviceCount; ++i) {
    if (m_devices[i] != nullptr && m_devices[i]->Adapter() == adapter) device = m_devices[i];
  }
  CBrambelCameraObj* camera = m_camera;
  if (device == nullptr || camera == nullptr) return;

  std::unique_lock lock(m_operationLock);
  camera->StopRecording(0, 0);
  FwBusAccess::StopInitTimer(*camera);
  camera->StopTransferTimer();

  // Taken before ReadAdapterInfo, so only values that changed are pushed into the camera.
  const uint8_t previousOwnId = device->OwnNodeId();
  const uint64_t previousGuid = device->Guid();
  const uint8_t previousSpeed = device->SpeedCode();
  const uint8_t previousManager = device->ManagerNodeId();
  if (!device->ReadAdapterInfo()) return;

  // The lock is released during each 500 ms sleep, so application operations can run between
  // tries.
  for (int attempt = 0; attempt < kBusResetTries; ++attempt) {
    if (attempt > 0) {
      lock.unlock();
      zq::platform::Sleep(kBusResetRetryMs);
      lock.lock();
    }
    uint8_t node = 0;
    // The vendor, model and serial number identify this camera's new node after the reset.
    if (!device->FindCameraNode(camera->VendorText(), camera->ModelText(), static_cast<int>(camera->SerialNumber()),
                                &node)) {
      continue;
    }
    if (device->OwnNodeId() != previousOwnId) FwBusAccess::SetOwnNodeId(*camera, device->OwnNodeId());
    if (device->Guid() != previousGuid) FwBusAccess::SetGuid(*camera, device->Guid());
    if (device->SpeedCode() != previousSpeed) FwBusAccess::SetSpeed(*camera, device->SpeedCode());
    if (device->ManagerNodeId() != previousManager) FwBusAccess::SetManager(*camera, device->ManagerNodeId());
    // Only the low six bits are compared; the destination is rebuilt from kFwLocalBus and those
    // bits. Node 5 against a destination ending in 3 is rewritten with 5.
    if ((FwBusAccess::Destination(*camera) & 0x3F) != (node & 0x3F)) {
      FwBusAccess::SetDestination(*camera, static_cast<uint16_t>(kFwLocalBus | (node & 0x3F)));
    }
    if (camera->State() == kFwStateMovie) {
      // Live view stops before the settings go back, so that no frame is converted while the
      // geometry is read again; it starts once the bus has settled, into the same buffer.
      camera->StopLiveAndSave();
      camera->RestoreCameraSettings();
      zq::platform::Sleep(kLiveRestartSettleMs);
      camera->StartLVMovie(m_liveDestination.load(), nullptr);
    } else {
      camera->RestoreCameraSettings();
      // A stop made between the reset and now went to the node's old id: the head may still send.
      if (camera->State() == kFwStateIdle) camera->WriteCommand(fwreg::kIsoEnable, 0);
    }
    return;
  }
  // The lock is released before the error callback, so that callback does not run under
  // m_operationLock.
  lock.unlock();
  FwBusAccess::Raise(*camera, kCallbackError, kCAM_CAMERA_NOHEAD);
}
