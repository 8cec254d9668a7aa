#pragma once
// Test doubles for the function interface: a camera that records every operation called on it
// (slot and arguments), scriptable answers for the operations that creation, enumeration and
// the error functions use, and a fixture that plugs such cameras in as camera models.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/CamApi.h"
#include "driver/CameraCore.h"
#include "driver/CameraModels.h"

namespace zq::driver::test {

// An argument as 64 bits, so that calls of any signature can be compared.
template <class T>
uint64_t ToBits(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return std::bit_cast<uint64_t>(static_cast<double>(value));
  } else {
    return static_cast<uint64_t>(value);
  }
}

template <class... T>
std::vector<uint64_t> Bits(T... values) {
  return {ToBits(values)...};
}

inline std::pair<int, int> IntPair(int first, int second) { return {first, second}; }

struct RecordedCall {
  int slot;
  std::vector<uint64_t> args;
};

// Implements every operation: records the call and answers `result`.
class RecordingCamera : public CCameraCore {
 public:
  std::vector<RecordedCall> calls;
  int result = 1;

#define ZQ_RECORD_OP(slot, name, params, args) \
  int name params override { return Record(slot, Bits args); }
#define ZQ_RECORD_OP_EXPORTED(slot, name, params, args, exported) ZQ_RECORD_OP(slot, name, params, args)
  ZQ_CAMERA_OPERATIONS(ZQ_RECORD_OP, ZQ_RECORD_OP_EXPORTED)
#undef ZQ_RECORD_OP_EXPORTED
#undef ZQ_RECORD_OP

 protected:
  int Record(int slot, std::vector<uint64_t> args) {
    calls.push_back({slot, std::move(args)});
    return result;
  }
};

// A camera whose start, error pair, deletion and probe answers are scripted.
class FakeCamera : public RecordingCamera {
 public:
  // What each destroyed camera was made and started with, in the order they went.
  struct Snapshot {
    uint32_t frameBufferBytes;
    int32_t startedBoardIndex;
    int startedOption;
    std::vector<int> slots;  // the operations called on it
  };
  inline static int destroyed = 0;
  inline static std::vector<Snapshot> destroyedLog;
  ~FakeCamera() override {
    ++destroyed;
    std::vector<int> slots;
    for (const RecordedCall& call : calls) slots.push_back(call.slot);
    destroyedLog.push_back({frameBufferBytes, startedBoardIndex, startedOption, slots});
  }

  uint32_t frameBufferBytes = 0;
  std::string openedName;
  int openResult = 1;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  int deleteResult = 1;
  tagCAM_CONNECT_STATUS connection = kCAM_CONNECTED;
  int connectionResult = 1;
  std::string identification = "M7720Q";
  int versionResult = 1;
  int32_t startedBoardIndex = -1;
  int startedOption = -1;
  bool startedAsBoard = false;
  // Set while the test calls operations with made-up arguments: then GetVersion only records.
  bool recordOnly = false;

  int InitializeCamera(int32_t boardIndex, int32_t* result, int option) override {
    startedBoardIndex = boardIndex;
    startedOption = option;
    return RecordingCamera::InitializeCamera(boardIndex, result, option);
  }
  int InitializeBoard(int32_t boardIndex, int32_t* result) override {
    startedBoardIndex = boardIndex;
    startedAsBoard = true;
    return RecordingCamera::InitializeBoard(boardIndex, result);
  }
  int GetDetailError(int mode, tagCAM_ERROR* errorOut, tagCAM_ERROR* detailOut) override {
    RecordingCamera::GetDetailError(mode, errorOut, detailOut);
    if (errorOut != nullptr) *errorOut = error;
    if (detailOut != nullptr) *detailOut = detail;
    return 1;
  }
  int GetLastError(int mode, tagCAM_ERROR* errorOut) override {
    RecordingCamera::GetLastError(mode, errorOut);
    if (mode == 0) {
      error = kCAM_WRONG_SYNCHRONIZED_MODE;
      detail = kCAM_NO_DETAIL_ERROR;
      if (errorOut != nullptr) *errorOut = error;
      return 0;
    }
    if (errorOut != nullptr) *errorOut = error;
    return 1;
  }
  int DeleteCamera(int mode) override {
    RecordingCamera::DeleteCamera(mode);
    return deleteResult;
  }
  int GetCameraConnectionStatus(int mode, tagCAM_CONNECT_STATUS* status) override {
    RecordingCamera::GetCameraConnectionStatus(mode, status);
    *status = connection;
    return connectionResult;
  }
  int GetVersion(int mode, tagCAM_DEVICE_ID device, char* text) override {
    const int recorded = RecordingCamera::GetVersion(mode, device, text);
    if (recordOnly) return recorded;
    if (versionResult == 0) return 0;
    std::strcpy(text, identification.c_str());
    return 1;
  }
};

// Plugs FakeCameras in as camera models. Each construction asks `make` for the next camera
// (null: construction fails); the models' previous hooks and the process-wide state of the
// function interface are restored afterwards.
class CameraApiTest : public ::testing::Test {
 protected:
  inline static std::function<FakeCamera*(uint32_t)> make;
  inline static std::vector<FakeCamera*> constructed;
  inline static std::vector<uint32_t> constructedBytes;

  static CCameraCore* Factory(uint32_t frameBufferBytes) {
    constructedBytes.push_back(frameBufferBytes);
    FakeCamera* camera = make ? make(frameBufferBytes) : nullptr;
    if (camera != nullptr) {
      camera->frameBufferBytes = frameBufferBytes;
      constructed.push_back(camera);
    }
    return camera;
  }
  static int Open(CCameraCore* camera, const char* name, int /*mode*/) {
    auto* fake = static_cast<FakeCamera*>(camera);
    fake->openedName = name;
    return fake->openResult;
  }

  void SetUp() override {
    ResetCameraApiForTests();
    FakeCamera::destroyed = 0;
    FakeCamera::destroyedLog.clear();
    constructed.clear();
    constructedBytes.clear();
    make = [](uint32_t) { return new FakeCamera; };
    for (int m = 0; m < static_cast<int>(CameraModel::Count); ++m) {
      saved_[m] = GetCameraModelHooks(static_cast<CameraModel>(m));
    }
    savedProbe_ = RegisterCif3EnumerationProbe(nullptr);
    savedFireWire_ = RegisterFireWireServices({});
  }

  void TearDown() override {
    if (CurrentCamera() != nullptr) delete CurrentCamera();
    ResetCameraApiForTests();
    for (int m = 0; m < static_cast<int>(CameraModel::Count); ++m) {
      RegisterCameraModel(static_cast<CameraModel>(m), saved_[m]);
    }
    RegisterCif3EnumerationProbe(savedProbe_);
    RegisterFireWireServices(savedFireWire_);
    make = nullptr;
  }

  // Plugs the fake in as every model (or only the given one).
  static void PlugInAllModels() {
    for (int m = 0; m < static_cast<int>(CameraModel::Count); ++m) PlugIn(static_cast<CameraModel>(m));
  }
  static void PlugIn(CameraModel model) { RegisterCameraModel(model, {&Factory, &Open}); }
  static void Unplug(CameraModel model) { RegisterCameraModel(model, {}); }

  static std::pair<int, int> GlobalPair() {
    tagCAM_ERROR error = kCAM_NO_ERROR;
    tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
    CAM_EST_GetDetailErrorEx(nullptr, 1, &error, &detail);
    return {error, detail};
  }
  // Creates a fake camera as the current camera.
  FakeCamera* CreateCurrent(const char* name = "ZQ10:1") {
    PlugInAllModels();
    void* handle = CAM_CreateCameraEx(name, 1);
    EXPECT_NE(handle, nullptr);
    auto* camera = static_cast<FakeCamera*>(static_cast<CCameraCore*>(handle));
    if (camera != nullptr) {
      camera->calls.clear();
      camera->recordOnly = true;
    }
    return camera;
  }

 private:
  CameraModelHooks saved_[static_cast<int>(CameraModel::Count)]{};
  Cif3EnumerationProbe savedProbe_ = nullptr;
  FireWireServices savedFireWire_{};
};

}  // namespace zq::driver::test
