// Creating and removing the one camera object: the model table, the board index, the one-camera
// rule, the start of the object and the global error pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ApiTestSupport.h"

namespace zq::driver::test {
namespace {

using CreateCameraTest = CameraApiTest;
using DeleteCameraTest = CameraApiTest;

// The handle value that CAM_DeleteCameraEx treats as "the current camera". With a camera present
// it deletes that camera. With none it answers 0 and leaves the global pair unchanged.
void* const kCurrentCameraHandle = reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF});

// A known name and an unknown name fail with the same mode-zero error, and nothing is constructed.
// This shows the mode is checked before the name is looked up.
TEST_F(CreateCameraTest, ModeZeroIsRefusedBeforeTheNameIsLookedAt) {
  PlugInAllModels();
  EXPECT_EQ(CAM_CreateCameraEx("ZQ10:1", 0), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(CAM_CreateCameraEx("nothing", 0), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR));
  EXPECT_TRUE(constructed.empty());
}

// The bad names are an unknown prefix, a lowercase prefix, a missing colon, an empty name and a
// bare word. All of them give kCAM_API_INVALID_CAMERA_ID, while a null name gives
// kCAM_API_INVALID_PARAM. constructedBytes stays empty, so the name is rejected before any model's
// factory is asked.
TEST_F(CreateCameraTest, AnUnknownPrefixOrNoNameCreatesNothing) {
  PlugInAllModels();
  for (const char* name : {"ZQ99:1", "zq10:1", "ZQ10", "", "Glimhorn"}) {
    EXPECT_EQ(CAM_CreateCameraEx(name, 1), nullptr) << name;
    EXPECT_EQ(GlobalPair(), IntPair(kCAM_INVALID_CAMERA_ID, kCAM_NO_DETAIL_ERROR)) << name;
  }
  EXPECT_EQ(CAM_CreateCameraEx(nullptr, 1), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR));
  EXPECT_TRUE(constructedBytes.empty());
  EXPECT_EQ(CurrentCamera(), nullptr);
}

// With every model's hooks emptied, each known prefix gives the pair
// (kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA) rather than the invalid-id error.
// That separates a known name with no class from an unknown name. TearDown puts the saved hooks
// back.
TEST_F(CreateCameraTest, AModelWithoutClassesCannotBeCreated) {
  // The generations register their models when the library loads; this test takes them away.
  for (int m = 0; m < static_cast<int>(CameraModel::Count); ++m) Unplug(static_cast<CameraModel>(m));
  for (const char* name :
       {"ZQ10:1", "ZQ40BW:1", "ZQ11:1", "ZQ12:1", "ZQ31:1", "Glimhorn:1", "ZQ36:1", "ZQ13:1", "ZQ20:1", "PCIF3:1"}) {
    EXPECT_EQ(CAM_CreateCameraEx(name, 1), nullptr) << name;
    EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA)) << name;
  }
  EXPECT_EQ(CurrentCamera(), nullptr);
}

// Each row gives the expected model, buffer size and start path for one name. "Glimhorn:1" maps to
// the ZQ31 model. The FireWire models get a zero buffer and are the only ones whose Open hook
// receives the full name. Only "PCIF3" starts through InitializeBoard instead of InitializeCamera.
TEST_F(CreateCameraTest, ThePrefixSelectsTheModelItsBufferSizeAndHowItStarts) {
  struct Row {
    const char* name;
    CameraModel model;
    uint32_t bytes;
    bool fireWire;
    bool startedAsBoard;
  };
  const Row rows[] = {
      {"ZQ10:1", CameraModel::ZQ10, 0x550000, false, false}, {"ZQ40BW:1", CameraModel::ZQ40, 0x550000, false, false},
      {"ZQ11:1", CameraModel::ZQ11, 0xAA0000, false, false}, {"ZQ12:1", CameraModel::ZQ12, 0xAB0000, false, false},
      {"ZQ31:1", CameraModel::ZQ31, 0, true, false},         {"Glimhorn:1", CameraModel::ZQ31, 0, true, false},
      {"ZQ36:1", CameraModel::ZQ36, 0, true, false},         {"ZQ13:1", CameraModel::ZQ13, 0x75F000, false, false},
      {"ZQ20:1", CameraModel::ZQ20, 0x55C000, false, false}, {"PCIF3:1", CameraModel::CIF3Board, 0x550000, false, true},
  };
  // Each row deletes its camera at the end; otherwise the one-camera rule would refuse the next
  // row.
  for (const Row& row : rows) {
    // Only the row's model is plugged in, so a wrong match creates nothing.
    for (int m = 0; m < static_cast<int>(CameraModel::Count); ++m) Unplug(static_cast<CameraModel>(m));
    PlugIn(row.model);
    constructed.clear();
    void* handle = CAM_CreateCameraEx(row.name, 1);
    ASSERT_NE(handle, nullptr) << row.name;
    ASSERT_EQ(constructed.size(), 1u);
    FakeCamera* camera = constructed[0];
    EXPECT_EQ(camera->frameBufferBytes, row.bytes) << row.name;
    EXPECT_EQ(camera->openedName, row.fireWire ? row.name : "") << row.name;
    EXPECT_EQ(camera->startedAsBoard, row.startedAsBoard) << row.name;
    EXPECT_EQ(GlobalPair(), IntPair(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR));
    EXPECT_EQ(CAM_DeleteCameraEx(handle, 1), 1);
  }
}

// The index is the last character's digit minus one, and anything outside 1 to 9 gives 0. So
// "ZQ11:12" ends in '2' and gives 1, "ZQ11:x", "ZQ11:0" and "ZQ11:" give 0, "ZQ10:99" gives 8, and
// the bare "PCIF3" gives 2.
TEST_F(CreateCameraTest, TheBoardIndexComesFromTheLastCharacterOnly) {
  PlugInAllModels();
  const std::pair<const char*, int32_t> cases[] = {
      {"ZQ11:2", 1}, {"ZQ11:12", 1}, {"ZQ11:", 0},   {"ZQ11:1", 0}, {"ZQ11:0", 0},
      {"ZQ11:9", 8}, {"ZQ11:x", 0},  {"PCIF3:4", 3}, {"PCIF3", 2},  // the last character of the bare board prefix is
                                                                    // its own "3"
  };
  for (const auto& [name, index] : cases) {
    void* handle = CAM_CreateCameraEx(name, 1);
    ASSERT_NE(handle, nullptr) << name;
    // constructed keeps growing across iterations here, so back() is the camera made by this pass.
    EXPECT_EQ(constructed.back()->startedBoardIndex, index) << name;
    EXPECT_EQ(CAM_DeleteCameraEx(handle, 1), 1);
  }
  EXPECT_EQ(BoardIndexFromCameraName("ZQ10:99"), 8);
  EXPECT_EQ(BoardIndexFromCameraName(nullptr), 0);
}

// CAM_CreateCameraEx2 passes its third argument through unchanged, while CAM_CreateCameraEx passes
// 0. The second handle is left for TearDown to delete.
TEST_F(CreateCameraTest, TheOptionReachesInitializeCamera) {
  PlugInAllModels();
  void* handle = CAM_CreateCameraEx2("ZQ13:1", 1, 42);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(constructed.back()->startedOption, 42);
  EXPECT_EQ(CAM_DeleteCameraEx(handle, 1), 1);
  handle = CAM_CreateCameraEx("ZQ13:1", 1);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(constructed.back()->startedOption, 0);
}

// The second create still constructs an object, then destroys it before it is started, so its
// startedBoardIndex stays -1. The one-camera check therefore sits between construction and
// InitializeCamera.
TEST_F(CreateCameraTest, ASecondCameraIsRefusedAndTheFirstStaysUsable) {
  PlugInAllModels();
  void* first = CAM_CreateCameraEx("ZQ11:1", 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CAM_CreateCameraEx("ZQ12:1", 1), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_OBJECT_ALREADY_CREATED, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(constructed.size(), 2u);
  ASSERT_EQ(FakeCamera::destroyedLog.size(), 1u) << "the second object is destroyed";
  EXPECT_EQ(FakeCamera::destroyedLog[0].startedBoardIndex, -1) << "and never started";

  EXPECT_EQ(CAM_IsCameraObjectValidEx(first), 1);
  // The call answers 1 because that is RecordingCamera's default result, which shows calls still
  // reach the first object.
  EXPECT_EQ(CAM_LV_StopMovieEx(first, 1), 1);
  EXPECT_EQ(CAM_DeleteCameraEx(first, 1), 1);
}

// Success is judged by the camera's own error pair, read after the start. A real error such as
// NOHEAD is copied into the global pair, and the object is destroyed.
TEST_F(CreateCameraTest, AStartThatReportsAnErrorDestroysTheObject) {
  PlugInAllModels();
  make = [](uint32_t) {
    auto* camera = new FakeCamera;
    camera->error = kCAM_CAMERA_NOHEAD;
    camera->detail = kCAM_API_CANNOT_INITIALIZE_CAMERA_BOARD;
    return camera;
  };
  EXPECT_EQ(CAM_CreateCameraEx("ZQ10:1", 1), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_CAMERA_NOHEAD, kCAM_API_CANNOT_INITIALIZE_CAMERA_BOARD));
  EXPECT_EQ(FakeCamera::destroyed, 1);
  EXPECT_EQ(CurrentCamera(), nullptr);

  // With a null handle, CAM_GetLastErrorEx reads the global pair, so the error outlives the
  // deleted object.
  tagCAM_ERROR error = kCAM_NO_ERROR;
  EXPECT_EQ(CAM_GetLastErrorEx(nullptr, 1, &error), 1);
  EXPECT_EQ(error, kCAM_CAMERA_NOHEAD);
}

// The camera's error kCAM_LV_MISSED_FRAME is treated as a warning. The camera is kept, and the
// global pair still holds the value set before creation.
TEST_F(CreateCameraTest, AWarningKeepsTheCameraAndLeavesTheGlobalPair) {
  PlugInAllModels();
  CAM_SetLastErrorEx(nullptr, 1, kCAM_REC_INVALID_TIME, nullptr);
  make = [](uint32_t) {
    auto* camera = new FakeCamera;
    camera->error = kCAM_LV_MISSED_FRAME;
    return camera;
  };
  void* handle = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_REC_INVALID_TIME, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(CAM_IsCameraObjectValidEx(handle), 1);
}

// A null from the factory and a thrown std::bad_alloc both end in the same error pair; the
// exception does not leave the function interface.
TEST_F(CreateCameraTest, AConstructionThatFailsOrThrowsCreatesNothing) {
  PlugInAllModels();
  make = [](uint32_t) -> FakeCamera* { return nullptr; };
  EXPECT_EQ(CAM_CreateCameraEx("ZQ10:1", 1), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA));
  make = [](uint32_t) -> FakeCamera* { throw std::bad_alloc(); };
  EXPECT_EQ(CAM_CreateCameraEx("ZQ11:1", 1), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA));
  EXPECT_EQ(CurrentCamera(), nullptr);
}

// openResult 0 makes the Open hook fail, so the constructed object is destroyed and creation
// reports the library-initialize pair.
TEST_F(CreateCameraTest, AFireWireCameraThatCannotBeOpenedIsNotKept) {
  PlugInAllModels();
  make = [](uint32_t) {
    auto* camera = new FakeCamera;
    camera->openResult = 0;
    return camera;
  };
  EXPECT_EQ(CAM_CreateCameraEx("ZQ36:1", 1), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA));
  EXPECT_EQ(FakeCamera::destroyed, 1);

  // The opening comes before the one-camera test: with a camera present the answer is the same.
  make = [](uint32_t) { return new FakeCamera; };
  void* first = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(first, nullptr);
  make = [](uint32_t) {
    auto* camera = new FakeCamera;
    camera->openResult = 0;
    return camera;
  };
  // ZQ10 is current here, yet a failing ZQ31 open still gives the creation error, not
  // kCAM_API_OBJECT_ALREADY_CREATED, and the current camera is untouched.
  EXPECT_EQ(CAM_CreateCameraEx("ZQ31:1", 1), nullptr);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA));
  EXPECT_EQ(CurrentCamera(), static_cast<CCameraCore*>(first));
}

// With no camera, both null and the current-camera handle answer 0. The pair set beforehand
// survives, so these refusals write no error.
TEST_F(DeleteCameraTest, NullAndTheCurrentCameraHandleWithoutACameraChangeNothing) {
  CAM_SetLastErrorEx(nullptr, 1, kCAM_REC_INVALID_TIME, nullptr);
  EXPECT_EQ(CAM_DeleteCameraEx(nullptr, 1), 0);
  EXPECT_EQ(CAM_DeleteCameraEx(kCurrentCameraHandle, 1), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_REC_INVALID_TIME, kCAM_NO_DETAIL_ERROR));
}

// CreateCurrent plugs in all models, clears the recorded calls and returns the live object. After
// deletion, the validity check answers 0 for that object's old pointer.
TEST_F(DeleteCameraTest, TheCurrentCameraHandleDeletesTheCurrentCamera) {
  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(CAM_DeleteCameraEx(kCurrentCameraHandle, 1), 1);
  EXPECT_EQ(FakeCamera::destroyed, 1);
  EXPECT_EQ(CurrentCamera(), nullptr);
  EXPECT_EQ(CAM_IsCameraObjectValidEx(camera), 0);
}

// Unlike creation, delete passes mode 0 through to DeleteCamera, which appears as slot 2 with
// argument 0. With deleteResult set to 0 the object stays current and is not destroyed.
TEST_F(DeleteCameraTest, ARefusedDeleteKeepsTheCameraCurrent) {
  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  camera->deleteResult = 0;
  EXPECT_EQ(CAM_DeleteCameraEx(camera, 0), 0);
  ASSERT_EQ(camera->calls.size(), 1u);
  EXPECT_EQ(camera->calls[0].slot, 2);
  EXPECT_EQ(camera->calls[0].args, Bits(0));
  EXPECT_EQ(FakeCamera::destroyed, 0);
  EXPECT_EQ(CAM_IsCameraObjectValidEx(camera), 1);

  camera->deleteResult = 1;
  EXPECT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
  EXPECT_EQ(FakeCamera::destroyed, 1);
  // A new camera can be made once the old one is gone.
  EXPECT_NE(CAM_CreateCameraEx("ZQ10:1", 1), nullptr);
}

// A stack FakeCamera that is not the current camera is refused with kCAM_API_INVALID_OBJECT, and
// none of its operations run. Its destructor still adds to FakeCamera::destroyed when the test
// ends, after these checks.
TEST_F(DeleteCameraTest, AStaleHandleIsRefusedWithoutTouchingIt) {
  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  FakeCamera stale;
  EXPECT_EQ(CAM_DeleteCameraEx(&stale, 1), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_OBJECT, kCAM_NO_DETAIL_ERROR));
  EXPECT_TRUE(stale.calls.empty());
  EXPECT_EQ(CAM_IsCameraObjectValidEx(camera), 1);
  EXPECT_EQ(CAM_IsCameraObjectValidEx(nullptr), 0);
  EXPECT_EQ(CAM_IsCameraObjectValidEx(&stale), 0);
}

}  // namespace
}  // namespace zq::driver::test
