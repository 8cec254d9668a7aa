// Creation, enumeration and removal of the camera object, and the FireWire SDK functions. Each
// exported function runs its work under the interface's guard (api/ApiGuard.h); the work itself
// is in the unnamed namespace below.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>

#include "api/ApiGuard.h"
#include "api/ApiState.h"
#include "driver/CamApi.h"
#include "driver/CameraCore.h"
#include "driver/CameraModels.h"

using namespace zq::driver::api;

namespace {

// The handle value that stands for the current camera in CAM_DeleteCameraEx.
constexpr uintptr_t kCurrentCameraHandle = 0xFFFFFFFF;
// Enumeration limits.
constexpr int kMinNames = 2;
constexpr int kMaxNames = 10;
constexpr int kMinNameSize = 7;
constexpr int kMaxNameSize = 33;
constexpr int kMaxProbedBoards = 5;
constexpr uint32_t kEnumerationProbeBytes = 0x550000;
constexpr size_t kProbeTextBytes = 256;
constexpr char kBoardModeMarker[] = "__BOARD__";

CCameraCore* Construct(CameraFactory factory, uint32_t frameBufferBytes) {
  if (factory == nullptr) return nullptr;
  try {
    return factory(frameBufferBytes);
  } catch (...) {
    return nullptr;
  }
}

// Reads a camera's error pair into the given variables (left as they are when it writes none).
void ReadPair(CCameraCore* camera, tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  camera->GetDetailError(1, error, detail);
}

// The caller's name buffers: names are appended in order, each cut to size bytes, and the
// buffer after the last name is emptied when it exists.
class NameList {
 public:
  NameList(char** names, int count, int size) : m_names(names), m_count(count), m_size(size) {}

  void Add(const char* name) {
    if (m_written >= m_count) return;
    const size_t length = std::min(std::strlen(name), static_cast<size_t>(m_size) - 1);
    std::memcpy(m_names[m_written], name, length);
    m_names[m_written][length] = '\0';
    ++m_written;
    ClearNext();
  }
  void ClearNext() {
    if (m_written < m_count) m_names[m_written][0] = '\0';
  }
  int Written() const { return m_written; }

 private:
  char** m_names;
  int m_count;
  int m_size;
  int m_written = 0;
};

bool IsBoardMode(const char* first, int size) {
  const size_t markerLength = sizeof(kBoardModeMarker) - 1;
  if (static_cast<size_t>(size) < markerLength) return false;
  for (size_t i = 0; i < markerLength; ++i) {
    if (first[i] != kBoardModeMarker[i]) return false;
  }
  return true;
}

// The camera name of a PCI-board head from its identification text ("M7720Q" ...).
void NameFromIdentification(const char* text, int32_t probeIndex, char* name, size_t size) {
  struct Identification {
    const char* text;
    const char* prefix;
  };
  static constexpr Identification kHeads[] = {
      {"M7720Q", "ZQ10:"}, {"M7721Q", "ZQ40BW:"}, {"M7722Q", "ZQ11:"}, {"M7723Q", "ZQ12:"}};
  for (const Identification& head : kHeads) {
    if (std::strcmp(text, head.text) == 0) {
      std::snprintf(name, size, "%s%ld", head.prefix, static_cast<long>(probeIndex + 1));
      return;
    }
  }
  std::snprintf(name, size, "%s", "ZQ10:");
}

enum class ProbeOutcome { Next, Abort };

// A camera that an exception interrupted before it was handed out: forgotten if it is the current
// camera, then deleted (its destructor runs Exit, which ends whatever its start began).
void DiscardHalfMade(CCameraCore* camera) {
  if (camera == nullptr) return;
  if (Current() == camera) SetCurrent(nullptr);
  delete camera;
}

// Probes the PCI-board head with a constructed ZQ10 object; deletes it unless it refuses.
ProbeOutcome ProbeConstructed(CCameraCore* camera, int mode, bool boardMode, int32_t index, NameList& list) {
  camera->InitializeCamera(index, nullptr, 0);
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  ReadPair(camera, &error, &detail);
  if (boardMode && error == kCAM_CANNOT_READ_DEFAULT_LUT) error = kCAM_NO_ERROR;
  if (error == kCAM_NO_ERROR) {
    SetGlobalPair(kCAM_NO_ERROR);
  } else if (!IsCamWarning(error)) {
    SetGlobalPair(error, detail);
    delete camera;
    return ProbeOutcome::Next;
  }

  tagCAM_CONNECT_STATUS status = kCAM_CONNECTED;
  char text[kProbeTextBytes] = {};
  if (camera->GetCameraConnectionStatus(mode, &status) == 0 ||
      camera->GetVersion(1, kCAM_DEVICE_IDENTIFICATION, text) == 0) {
    error = kCAM_NO_ERROR;
    detail = kCAM_NO_DETAIL_ERROR;
    ReadPair(camera, &error, &detail);
    SetGlobalPair(error, detail);
    // An object that refuses to be deleted may still have work running on its threads; it is
    // left alone rather than destroyed under them.
    if (camera->DeleteCamera(mode) == 0) return ProbeOutcome::Abort;
    delete camera;
    return ProbeOutcome::Next;
  }
  text[kProbeTextBytes - 1] = '\0';

  if (!boardMode && status != kCAM_CONNECTED) {
    list.ClearNext();
  } else {
    char name[kProbeTextBytes];
    NameFromIdentification(text, index, name, sizeof(name));
    list.Add(name);
  }
  if (camera->DeleteCamera(mode) != 0) delete camera;
  return ProbeOutcome::Next;
}

// Probes the PCI-board head on one board with a ZQ10 object. A probe that throws deletes its
// object before the exception goes on to the guard.
ProbeOutcome ProbePciHead(CameraFactory factory, int mode, bool boardMode, int32_t index, NameList& list) {
  CCameraCore* camera = Construct(factory, kEnumerationProbeBytes);
  if (camera == nullptr) {
    SetGlobalPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA);
    return ProbeOutcome::Next;
  }
  try {
    return ProbeConstructed(camera, mode, boardMode, index, list);
  } catch (...) {
    DiscardHalfMade(camera);
    throw;
  }
}

// Opens (FireWire models) and starts a constructed camera and makes it current; the camera is
// deleted on every failure it reports.
void* StartConstructed(CCameraCore* camera, const CameraModelRow& row, const CameraModelHooks& hooks, const char* name,
                       int mode, int option) {
  if (row.fireWire && camera != nullptr) {
    if (hooks.open == nullptr || hooks.open(camera, name, mode) == 0) {
      delete camera;
      SetGlobalPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA);
      return nullptr;
    }
  }
  if (Current() != nullptr) {
    delete camera;
    SetGlobalPair(kCAM_API_OBJECT_ALREADY_CREATED);
    return nullptr;
  }
  if (camera == nullptr) {
    SetGlobalPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA);
    return nullptr;
  }

  SetCurrent(camera);
  const int32_t index = BoardIndexFromCameraName(name);
  if (row.start == CameraStart::InitializeBoard) {
    camera->InitializeBoard(index, nullptr);
  } else {
    camera->InitializeCamera(index, nullptr, option);
  }
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  ReadPair(camera, &error, &detail);
  if (error == kCAM_NO_ERROR) {
    SetGlobalPair(kCAM_NO_ERROR);
    return camera;
  }
  if (IsCamWarning(error)) return camera;
  SetGlobalPair(error, detail);
  SetCurrent(nullptr);
  delete camera;
  return nullptr;
}

void* CreateCameraEx2Work(const char* name, int mode, int option) {
  if (mode == 0) {
    SetGlobalPair(kCAM_WRONG_SYNCHRONIZED_MODE);
    return nullptr;
  }
  if (name == nullptr) {
    SetGlobalPair(kCAM_API_INVALID_PARAM);
    return nullptr;
  }
  const CameraModelRow* row = MatchCameraModel(name);
  if (row == nullptr) {
    SetGlobalPair(kCAM_INVALID_CAMERA_ID);
    return nullptr;
  }
  const CameraModelHooks hooks = GetCameraModelHooks(row->model);
  CCameraCore* camera = Construct(hooks.create, row->frameBufferBytes);
  try {
    return StartConstructed(camera, *row, hooks, name, mode, option);
  } catch (...) {
    DiscardHalfMade(camera);  // nothing half-made stays current
    throw;
  }
}

int DeleteCameraExWork(void* handle, int mode) {
  if (handle == nullptr) return 0;
  if (reinterpret_cast<uintptr_t>(handle) == kCurrentCameraHandle) {
    handle = Current();
    if (handle == nullptr) return 0;
  }
  CCameraCore* camera = ValidCamera(handle);
  if (camera == nullptr) return 0;
  if (camera->DeleteCamera(mode) == 0) return 0;
  // Forgotten first, so that calls arriving while the object winds down are refused.
  SetCurrent(nullptr);
  delete camera;
  return 1;
}

int IsCameraObjectValidExWork(void* handle) {
  return handle != nullptr && handle == static_cast<void*>(Current()) ? 1 : 0;
}

int EnumCameraExWork(int mode, char** names, int count, int size) {
  if (mode == 0) {
    SetGlobalPair(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (Current() != nullptr) {
    SetGlobalPair(kCAM_API_CALLED_IN_INVALID_STATE);
    return 0;
  }
  if (count < kMinNames || count > kMaxNames || size < kMinNameSize || size > kMaxNameSize) {
    SetGlobalPair(kCAM_CANNOT_COPY_ENUMERATED_CAMERA_ID);
    return 0;
  }
  if (names == nullptr) {
    SetGlobalPair(kCAM_API_INVALID_PARAM);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    if (names[i] == nullptr) {
      SetGlobalPair(kCAM_API_INVALID_PARAM);
      return 0;
    }
  }

  const bool boardMode = IsBoardMode(names[0], size);
  NameList list(names, count, size);
  const int probes = count < kMaxProbedBoards ? count : kMaxProbedBoards;

  const CameraFactory pciProbe = GetCameraModelHooks(CameraModel::ZQ10).create;
  for (int32_t p = 0; pciProbe != nullptr && p < probes; ++p) {
    if (ProbePciHead(pciProbe, mode, boardMode, p, list) == ProbeOutcome::Abort) return 0;
  }

  const Cif3EnumerationProbe cif3Probe = RegisteredCif3Probe();
  for (int32_t j = 0; cif3Probe != nullptr && j < probes; ++j) {
    char text[kProbeTextBytes] = {};
    CameraProbeResult result = CameraProbeResult::NotFound;
    try {
      result = cif3Probe(boardMode, static_cast<uint32_t>(j), text, sizeof(text));
    } catch (...) {
      result = CameraProbeResult::CannotCreate;
    }
    if (result == CameraProbeResult::CannotCreate) {
      SetGlobalPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA);
    } else if (result == CameraProbeResult::Found) {
      text[sizeof(text) - 1] = '\0';
      list.Add(text);
    }
  }
  return list.Written() > 0 ? 1 : 0;
}

int InitializeSDKWork() {
  const FireWireServices services = RegisteredFireWireServices();
  return services.initialize != nullptr ? services.initialize() : 0;
}

int TerminateSDKWork() {
  const FireWireServices services = RegisteredFireWireServices();
  return services.terminate != nullptr ? services.terminate() : 1;
}

int Enum1394CameraExWork(int mode, char** names, int count, int size) {
  const FireWireServices services = RegisteredFireWireServices();
  return services.enumerate != nullptr ? services.enumerate(mode, names, count, size) : 0;
}

}  // namespace

void* CAM_CreateCameraEx(const char* name, int mode) { return CAM_CreateCameraEx2(name, mode, 0); }

void* CAM_CreateCameraEx2(const char* name, int mode, int option) {
  return Guarded<void*>(nullptr, nullptr, [&] { return CreateCameraEx2Work(name, mode, option); });
}

int CAM_DeleteCameraEx(void* handle, int mode) {
  // An exception while the camera winds down lands in the camera's pair.
  return Guarded(Current(), 0, [&] { return DeleteCameraExWork(handle, mode); });
}

int CAM_IsCameraObjectValidEx(void* handle) {
  return Guarded(nullptr, 0, [&] { return IsCameraObjectValidExWork(handle); });
}

int CAM_EnumCameraEx(int mode, char** names, int count, int size) {
  return Guarded(nullptr, 0, [&] { return EnumCameraExWork(mode, names, count, size); });
}

int CAM_InitializeSDK() {
  return Guarded(nullptr, 0, [] { return InitializeSDKWork(); });
}

int CAM_TerminateSDK() {
  return Guarded(nullptr, 0, [] { return TerminateSDKWork(); });
}

int CAM_Enum1394CameraEx(int mode, char** names, int count, int size) {
  return Guarded(nullptr, 0, [&] { return Enum1394CameraExWork(mode, names, count, size); });
}
