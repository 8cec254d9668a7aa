// No exception leaves a CAM_ function: an operation that throws fails its call with
// (kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR) in the camera's pair (the global pair when no
// camera is addressed or the camera cannot take it). A creation or an enumeration probe that
// throws half-way deletes its camera and leaves nothing current. Also the C++ view of the
// interface types: every enumeration keeps its 32-bit size and its values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "../camera/TestModel.h"
#include "ApiTestSupport.h"
#include "driver/CameraCore.h"

// --- The interface types as C++ sees them ----------------------------------------------------

#define ZQ_EXPECT_32_BITS(type) \
  static_assert(sizeof(type) == 4 && std::is_signed_v<std::underlying_type_t<type>>, #type);
ZQ_EXPECT_32_BITS(tagCAM_ERROR)
ZQ_EXPECT_32_BITS(tagCAM_CALLBACK_ID)
ZQ_EXPECT_32_BITS(tagCAM_DEVICE_ID)
ZQ_EXPECT_32_BITS(tagCAM_POWER_STATE)
ZQ_EXPECT_32_BITS(tagCAM_CONNECT_STATUS)
ZQ_EXPECT_32_BITS(tagCAM_IP_ORIENTATION)
ZQ_EXPECT_32_BITS(tagCAM_SIA_SHIFT_MODE)
ZQ_EXPECT_32_BITS(tagCAM_EST_UPDATE_TARGET)
ZQ_EXPECT_32_BITS(tagCAM_LNK_STATUS)
ZQ_EXPECT_32_BITS(tagCAM_EXP_MODE)
ZQ_EXPECT_32_BITS(tagCAM_LV_BINNING_MODE)
ZQ_EXPECT_32_BITS(tagCAM_SIA_PRECAPTUREMODE)
ZQ_EXPECT_32_BITS(tagCAM_LNK_ERROR_STATUS)
#undef ZQ_EXPECT_32_BITS
// An enumeration without enumerators stays a type of its own in C++.
static_assert(!std::is_same_v<tagCAM_LV_BINNING_MODE, tagCAM_REC_BINNING_MODE>);
// A sample of the values, first and last of each table included.
static_assert(kCAM_NO_ERROR == 0 && kCAM_API_INTERNAL_ERROR == 6 && kCAM_OUT_OF_MEMORY == 187);
static_assert(kCAM_NO_DETAIL_ERROR == 1000 && kCAM_CAMERA_CABLE_SNAP_ERROR == 1034);
static_assert(kCAM_CANNOT_READ_DEFAULT_LUT == 10000 && kCAM_LV_INVALID_FRAME == 10003);
static_assert(kCAM_SW_TRIGGER_SHUTTER_TOO_SHORT == 189);
static_assert(kCAM_CALLBACK_INIT_COMPLETE == 0 && kCAM_CALLBACK_SIA_IDLE_TRANSFER_TIMEOUT == 20);
static_assert(kCamCallbackIdLast == 20 && kCamExpModeLast == 12);
static_assert(kCAM_DEVICE_HEAD_MICROCONTROLLER == 17 && kCAM_EST_UPDATE_TG2 == 8);
static_assert(kCAM_SIA_SHIFT_FOUR_SECOND_PATTERN == 4 && kCAM_LNK_ERROR == 4);
static_assert(kCamUpdateMagic == 0x5A415655u && kCamPhaseCount == 4);
static_assert(std::is_same_v<CAM_REC_FRAME_INFO, CAM_FRAME_INFO>);

namespace zq::driver::test {
namespace {

// A fake camera whose operations throw on request. Its SetLastError keeps the code with detail
// 1000, as the cameras do, unless told to refuse.
class ThrowingCamera : public FakeCamera {
 public:
  std::function<void()> thrower;  // called by the operations below
  bool refuseSetLastError = false;

  int GetVersion(int mode, tagCAM_DEVICE_ID device, char* text) override {
    Throw();
    return FakeCamera::GetVersion(mode, device, text);
  }
  int GetCCDTemperature(int mode, double* temperature) override {
    Throw();
    return RecordingCamera::GetCCDTemperature(mode, temperature);
  }
  int SetTimeout(int mode, uint32_t timeoutMs) override {
    Throw();
    return RecordingCamera::SetTimeout(mode, timeoutMs);
  }
  int SetEXPIso(int mode, int32_t iso) override {
    Throw();
    return RecordingCamera::SetEXPIso(mode, iso);
  }
  int StartLVMovie(int mode, unsigned char* buffer) override {
    Throw();
    return RecordingCamera::StartLVMovie(mode, buffer);
  }
  int CalibrateWBBalance(int mode) override {
    Throw();
    return RecordingCamera::CalibrateWBBalance(mode);
  }
  int GetFCSIndicatorValue(int mode, int32_t* value, int32_t* maximum, int32_t* realValue,
                           int32_t* realMaximum) override {
    Throw();
    return RecordingCamera::GetFCSIndicatorValue(mode, value, maximum, realValue, realMaximum);
  }
  int GetLastError(int mode, tagCAM_ERROR* errorOut) override {
    if (throwOnGetLastError) Throw();
    return FakeCamera::GetLastError(mode, errorOut);
  }
  int SetLastError(int mode, tagCAM_ERROR code, void* reserved) override {
    RecordingCamera::SetLastError(mode, code, reserved);
    if (refuseSetLastError) return 0;
    error = code;
    detail = kCAM_NO_DETAIL_ERROR;
    return 1;
  }
  bool throwOnGetLastError = false;

 private:
  void Throw() {
    if (thrower) thrower();
  }
};

// Ways an operation can fail by throwing.
const std::vector<std::pair<std::string, std::function<void()>>> kThrowers = {
    {"bad_alloc", [] { throw std::bad_alloc(); }},
    {"runtime_error", [] { throw std::runtime_error("operation failed"); }},
    {"int", [] { throw 42; }},
};

// Representative CAM_ functions of each kind: getters, setters, asynchronous calls (mode 0) and
// one that shapes its arguments.
struct GuardedCall {
  const char* name;
  std::function<int(void*)> call;
};
const std::vector<GuardedCall> kGuardedCalls = {
    {"CAM_GetVersionEx",
     [](void* h) {
       char text[256] = {};
       return CAM_GetVersionEx(h, 1, kCAM_DEVICE_DRIVER_LIBRARY, text);
     }},
    {"CAM_GetCCDTemperatureEx",
     [](void* h) {
       double temperature = 0;
       return CAM_GetCCDTemperatureEx(h, 1, &temperature);
     }},
    {"CAM_SetTimeoutEx", [](void* h) { return CAM_SetTimeoutEx(h, 1, 5000); }},
    {"CAM_EXP_SetIsoEx", [](void* h) { return CAM_EXP_SetIsoEx(h, 1, 200); }},
    {"CAM_LV_StartMovieEx (asynchronous)",
     [](void* h) {
       static unsigned char buffer[16];
       return CAM_LV_StartMovieEx(h, 0, buffer);
     }},
    {"CAM_WB_CalibrateBalanceEx (asynchronous)", [](void* h) { return CAM_WB_CalibrateBalanceEx(h, 0); }},
    {"CAM_FCS_GetRealIndicatorValueEx (shaped)",
     [](void* h) {
       int32_t value = 0;
       int32_t maximum = 0;
       return CAM_FCS_GetRealIndicatorValueEx(h, 1, &value, &maximum);
     }},
};

class GuardTest : public CameraApiTest {
 protected:
  ThrowingCamera* CreateThrowing() {
    make = [](uint32_t) -> FakeCamera* { return new ThrowingCamera; };
    return static_cast<ThrowingCamera*>(CreateCurrent());
  }
  static std::pair<int, int> CameraPair(void* handle) {
    tagCAM_ERROR error = kCAM_NO_ERROR;
    tagCAM_ERROR detail = kCAM_NO_ERROR;
    CAM_EST_GetDetailErrorEx(handle, 1, &error, &detail);
    return {error, detail};
  }
};

TEST_F(GuardTest, AThrowingOperationFailsWithTheInternalErrorInTheCamerasPair) {
  ThrowingCamera* camera = CreateThrowing();
  ASSERT_NE(camera, nullptr);
  for (const auto& [kind, thrower] : kThrowers) {
    for (const GuardedCall& call : kGuardedCalls) {
      SCOPED_TRACE(std::string(call.name) + " throwing " + kind);
      camera->thrower = thrower;
      camera->error = kCAM_NO_ERROR;
      camera->detail = kCAM_NO_ERROR;
      EXPECT_EQ(call.call(camera), 0);
      camera->thrower = nullptr;
      EXPECT_EQ(CameraPair(camera), IntPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR));
      // The camera stays usable: the same call succeeds once the operation stops throwing.
      EXPECT_EQ(call.call(camera), 1);
    }
  }
}

TEST_F(GuardTest, ACameraThatCannotTakeTheCodeLeavesItInTheGlobalPair) {
  ThrowingCamera* camera = CreateThrowing();
  ASSERT_NE(camera, nullptr);
  camera->refuseSetLastError = true;
  camera->thrower = [] { throw std::runtime_error("operation failed"); };
  EXPECT_EQ(CAM_SetTimeoutEx(camera, 1, 5000), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR));
}

TEST_F(GuardTest, TheErrorFunctionsAreGuardedToo) {
  ThrowingCamera* camera = CreateThrowing();
  ASSERT_NE(camera, nullptr);
  camera->thrower = [] { throw std::bad_alloc(); };
  camera->throwOnGetLastError = true;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  EXPECT_EQ(CAM_GetLastErrorEx(camera, 1, &error), 0);
  EXPECT_EQ(camera->error, kCAM_API_INTERNAL_ERROR);
  EXPECT_EQ(camera->detail, kCAM_NO_DETAIL_ERROR);
}

// A fake camera that throws from one step of its creation or of an enumeration probe.
enum class Step { Start, StartBoard, ReadPair, Connection, Version, Delete, None };

class StepThrowingCamera : public FakeCamera {
 public:
  inline static Step throwing = Step::None;

  int InitializeCamera(int32_t boardIndex, int32_t* result, int option) override {
    ThrowAt(Step::Start);
    return FakeCamera::InitializeCamera(boardIndex, result, option);
  }
  int InitializeBoard(int32_t boardIndex, int32_t* result) override {
    ThrowAt(Step::StartBoard);
    return FakeCamera::InitializeBoard(boardIndex, result);
  }
  int GetDetailError(int mode, tagCAM_ERROR* errorOut, tagCAM_ERROR* detailOut) override {
    ThrowAt(Step::ReadPair);
    return FakeCamera::GetDetailError(mode, errorOut, detailOut);
  }
  int GetCameraConnectionStatus(int mode, tagCAM_CONNECT_STATUS* status) override {
    ThrowAt(Step::Connection);
    return FakeCamera::GetCameraConnectionStatus(mode, status);
  }
  int GetVersion(int mode, tagCAM_DEVICE_ID device, char* text) override {
    ThrowAt(Step::Version);
    return FakeCamera::GetVersion(mode, device, text);
  }
  int DeleteCamera(int mode) override {
    ThrowAt(Step::Delete);
    return FakeCamera::DeleteCamera(mode);
  }

 private:
  static void ThrowAt(Step step) {
    if (step == throwing) throw std::runtime_error("step failed");
  }
};

class HalfMadeTest : public GuardTest {
 protected:
  void SetUp() override {
    GuardTest::SetUp();
    PlugInAllModels();
    make = [](uint32_t) -> FakeCamera* { return new StepThrowingCamera; };
  }
  void TearDown() override {
    StepThrowingCamera::throwing = Step::None;
    GuardTest::TearDown();
  }
};

// A creation that throws after its camera was made deletes that camera: nothing stays current,
// and the next creation succeeds.
TEST_F(HalfMadeTest, ACreationThatThrowsHalfWayDeletesItsCameraAndLeavesNothingCurrent) {
  const struct {
    const char* name;
    Step step;
  } kCases[] = {
      {"ZQ10:1", Step::Start},        // the start itself
      {"PCIF3:1", Step::StartBoard},  // a board-only start
      {"ZQ10:1", Step::ReadPair},     // after the start, while the camera is current
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.name);
    FakeCamera::destroyed = 0;
    StepThrowingCamera::throwing = each.step;
    EXPECT_EQ(CAM_CreateCameraEx(each.name, 1), nullptr);
    EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR));
    EXPECT_EQ(CurrentCamera(), nullptr);
    EXPECT_EQ(FakeCamera::destroyed, 1);
    EXPECT_EQ(CAM_DeleteCameraEx(reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF}), 1), 0);

    StepThrowingCamera::throwing = Step::None;
    void* handle = CAM_CreateCameraEx(each.name, 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(CAM_DeleteCameraEx(handle, 1), 1);
  }
}

// A probe that throws at any step deletes its camera; the enumeration fails with the internal
// error, leaves nothing current, and works again once nothing throws.
TEST_F(HalfMadeTest, AnEnumerationProbeThatThrowsDeletesItsCamera) {
  char first[16] = {};
  char second[16] = {};
  char* names[] = {first, second};
  for (const Step step : {Step::Start, Step::ReadPair, Step::Connection, Step::Version, Step::Delete}) {
    SCOPED_TRACE(static_cast<int>(step));
    FakeCamera::destroyed = 0;
    constructed.clear();
    StepThrowingCamera::throwing = step;
    EXPECT_EQ(CAM_EnumCameraEx(1, names, 2, sizeof(first)), 0);
    EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR));
    EXPECT_EQ(constructed.size(), 1u) << "the first probe's exception ends the enumeration";
    EXPECT_EQ(FakeCamera::destroyed, 1);
    EXPECT_EQ(CurrentCamera(), nullptr);
  }
  StepThrowingCamera::throwing = Step::None;
  FakeCamera::destroyed = 0;
  EXPECT_EQ(CAM_EnumCameraEx(1, names, 2, sizeof(first)), 1);
  EXPECT_STREQ(first, "ZQ10:1");
  EXPECT_STREQ(second, "ZQ10:2");
  EXPECT_EQ(FakeCamera::destroyed, 2);
}

// The real camera class: a start that throws deletes the camera, whose destructor ends what the
// start began.
class ThrowingStartModel : public TestModel {
 public:
  int InitializeCamera(int32_t, int32_t*, int) override { throw std::bad_alloc(); }
};

TEST_F(GuardTest, TheCameraClassWhoseStartThrowsIsDeleted) {
  RegisterCameraModel(CameraModel::ZQ10, {[](uint32_t) -> CCameraCore* { return new ThrowingStartModel; }, nullptr});
  EXPECT_EQ(CAM_CreateCameraEx("ZQ10:1", 1), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(CurrentCamera(), nullptr);
}

// A camera model on the real camera class whose version query throws: the camera's own pair
// holds the internal error whatever state it is in.
class ThrowingModel : public TestModel {
 public:
  int GetVersion(int, tagCAM_DEVICE_ID, char*) override { throw std::bad_alloc(); }
};

TEST_F(GuardTest, TheCameraClassKeepsTheInternalErrorInItsPair) {
  RegisterCameraModel(CameraModel::ZQ10, {[](uint32_t) -> CCameraCore* { return new ThrowingModel; }, nullptr});
  void* handle = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(handle, nullptr);
  char text[256] = {};
  EXPECT_EQ(CAM_GetVersionEx(handle, 1, kCAM_DEVICE_DRIVER_LIBRARY, text), 0);
  EXPECT_EQ(CameraPair(handle), IntPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR));
  tagCAM_ERROR last = kCAM_NO_ERROR;
  EXPECT_EQ(CAM_GetLastErrorEx(handle, 1, &last), 1);
  EXPECT_EQ(last, kCAM_API_INTERNAL_ERROR);
  EXPECT_EQ(CAM_DeleteCameraEx(handle, 1), 1);
}

}  // namespace
}  // namespace zq::driver::test
