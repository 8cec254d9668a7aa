// The base camera object: its initial state, the error operations and their checks, the shared
// not-supported body, the camera type, and the error pair as the function interface reads it.
#include "driver/CameraZQ.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestModel.h"
#include "driver/CamApi.h"
#include "driver/CameraModels.h"
#include "driver/ErrorConverterZQ.h"

namespace zq::driver::test {
namespace {

// Turns each comparison side into a plain int pair, so error enums and raw codes compare with
// EXPECT_EQ and print as numbers on failure.
std::pair<int, int> IntPair(int first, int second) { return {first, second}; }

// Reads the camera's stored error and detail as one pair, so a test can check both halves after a
// call without passing output pointers.
std::pair<int, int> Pair(const CCameraZQ& camera) { return {camera.ErrorCode(), camera.DetailCode()}; }

TEST(CameraZQ, AFreshObjectIsPoweredOffWithoutAnError) {
  TestModel camera;
  EXPECT_EQ(camera.State(), kCamStatePoweredOff);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR));
  // The output is seeded with an error value, so reading back kCAM_NO_ERROR proves GetLastError
  // wrote it.
  tagCAM_ERROR error = kCAM_OUT_OF_MEMORY;
  EXPECT_EQ(camera.GetLastError(1, &error), 1);
  EXPECT_EQ(error, kCAM_NO_ERROR);
}

// Codes from the error range up to kCamErrorLast and from the warning range
// kCamWarningFirst..kCamWarningLast are stored and return 1. Codes just outside either range, -1
// and kCAM_NO_DETAIL_ERROR are refused with kCAM_INVALID_ERROR and return 0. Mode 0 is refused
// before the code is looked at: the last row has an invalid code, yet it stores
// kCAM_WRONG_SYNCHRONIZED_MODE rather than kCAM_INVALID_ERROR.
TEST(CameraZQ, SetLastErrorAcceptsErrorsAndWarningsOnly) {
  const struct {
    int mode;
    int code;
    int result;
    std::pair<int, int> stored;
  } cases[] = {
      {1, kCAM_CAMERA_ROM_ERASE_ERROR, 1, {kCAM_CAMERA_ROM_ERASE_ERROR, kCAM_NO_DETAIL_ERROR}},
      {1, kCAM_NO_ERROR, 1, {kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR}},
      {1, kCAM_OUT_OF_MEMORY, 1, {kCAM_OUT_OF_MEMORY, kCAM_NO_DETAIL_ERROR}},
      {1, kCAM_CANNOT_READ_DEFAULT_LUT, 1, {kCAM_CANNOT_READ_DEFAULT_LUT, kCAM_NO_DETAIL_ERROR}},
      {1, kCAM_LV_INVALID_FRAME, 1, {kCAM_LV_INVALID_FRAME, kCAM_NO_DETAIL_ERROR}},
      {1, kCamErrorLast + 1, 0, {kCAM_INVALID_ERROR, kCAM_NO_DETAIL_ERROR}},
      {1, -1, 0, {kCAM_INVALID_ERROR, kCAM_NO_DETAIL_ERROR}},
      {1, kCAM_NO_DETAIL_ERROR, 0, {kCAM_INVALID_ERROR, kCAM_NO_DETAIL_ERROR}},
      {1, kCamWarningFirst - 1, 0, {kCAM_INVALID_ERROR, kCAM_NO_DETAIL_ERROR}},
      {1, kCamWarningLast + 1, 0, {kCAM_INVALID_ERROR, kCAM_NO_DETAIL_ERROR}},
      {0, kCAM_API_LIB_INITIALIZE_ERROR, 0, {kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}},
      {0, kCamErrorLast + 1, 0, {kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}},
  };
  for (const auto& c : cases) {
    // A fresh camera per case, so one case's stored pair cannot leak into the next.
    TestModel camera;
    EXPECT_EQ(camera.SetLastError(c.mode, static_cast<tagCAM_ERROR>(c.code), nullptr), c.result) << c.code;
    EXPECT_EQ(Pair(camera), c.stored) << c.code;
  }
}

// In the initialising state each error operation returns 0 and replaces the stored pair with
// kCAM_API_CALLED_IN_INVALID_STATE and a cleared detail, even for a harmless
// SetLastError(kCAM_NO_ERROR).
TEST(CameraZQ, ErrorOperationsAreRefusedWhileInitialising) {
  TestModel camera;
  camera.SetErrors(kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE);
  camera.SetState(kCamStateInitializing);

  EXPECT_EQ(camera.SetLastError(1, kCAM_NO_ERROR, nullptr), 0);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR));

  // The pair is seeded again before each call because the previous refusal overwrote it; otherwise
  // the check could pass on the old refusal.
  camera.SetErrors(kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE);
  tagCAM_ERROR error = kCAM_NO_ERROR;
  // The getter both stores the refusal and writes it to its output, so a caller sees why the read
  // failed.
  EXPECT_EQ(camera.GetLastError(1, &error), 0);
  EXPECT_EQ(error, kCAM_API_CALLED_IN_INVALID_STATE);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR));

  camera.SetErrors(kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE);
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  EXPECT_EQ(camera.GetDetailError(1, &error, &detail), 0);
  EXPECT_EQ(IntPair(error, detail), IntPair(kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR));
}

// Mode 1 reads the stored pair unchanged. Mode 0 is refused, and the refusal overwrites the stored
// pair, so the earlier error is lost to any later read.
TEST(CameraZQ, ErrorGettersNeedTheSynchronousMode) {
  TestModel camera;
  camera.SetErrors(kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE);
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  EXPECT_EQ(camera.GetDetailError(1, &error, &detail), 1);
  EXPECT_EQ(IntPair(error, detail), IntPair(kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE));

  EXPECT_EQ(camera.GetDetailError(0, &error, &detail), 0);
  EXPECT_EQ(IntPair(error, detail), IntPair(kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(Pair(camera), IntPair(kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR));

  camera.SetError(kCAM_LV_MOVIE_ERROR);
  EXPECT_EQ(camera.GetLastError(0, &error), 0);
  EXPECT_EQ(error, kCAM_WRONG_SYNCHRONIZED_MODE);
}

// A null output pointer makes the getter return 0 and store kCAM_API_INVALID_PARAM with a cleared
// detail, in place of the error it was asked to read.
TEST(CameraZQ, NullOutputsOfTheErrorGettersGiveError2) {
  TestModel camera;
  camera.SetError(kCAM_LV_MOVIE_ERROR);
  EXPECT_EQ(camera.GetLastError(1, nullptr), 0);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR));

  tagCAM_ERROR error = kCAM_NO_ERROR;
  camera.SetError(kCAM_LV_MOVIE_ERROR);
  // A null detail pointer alone is enough for the refusal, even with a valid error pointer.
  EXPECT_EQ(camera.GetDetailError(1, &error, nullptr), 0);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(camera.GetDetailError(1, nullptr, nullptr), 0);

  // Refusals still store their own error and write what they can.
  EXPECT_EQ(camera.GetDetailError(0, &error, nullptr), 0);
  // With mode 0 and a null detail, the mode refusal wins: error holds
  // kCAM_WRONG_SYNCHRONIZED_MODE, not kCAM_API_INVALID_PARAM.
  EXPECT_EQ(error, kCAM_WRONG_SYNCHRONIZED_MODE);
  // The mode is checked before the null pointer here as well, since the stored pair becomes the
  // mode error.
  EXPECT_EQ(camera.GetLastError(0, nullptr), 0);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR));
}

// The constructor takes a cache size, a family and a class name. CheckFuncEnable looks up the
// family's table at the camera's current state, which is powered off for a fresh object. A refusal
// stores kCAM_API_CALLED_IN_INVALID_STATE. kFuncUpdate shows the family deciding: ZQ1X allows it
// in this state and ZQ40 does not.
TEST(CameraZQ, TheEnableTableOfTheFamilyDecides) {
  TestModel zq10(0x550000, TestModel::Family::ZQ1X);
  TestModel zq40(0x550000, TestModel::Family::ZQ40, "CCameraZQ40");
  EXPECT_TRUE(zq10.CheckFuncEnable(kFuncGetVersion));
  EXPECT_FALSE(zq10.CheckFuncEnable(kFuncStartLVMovie));
  EXPECT_EQ(Pair(zq10), IntPair(kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR));
  EXPECT_TRUE(zq10.CheckFuncEnable(kFuncUpdate));
  EXPECT_FALSE(zq40.CheckFuncEnable(kFuncUpdate));
  EXPECT_EQ(Pair(zq40), IntPair(kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR));
  // After moving to idle, the same live-view function becomes allowed, so the state is part of the
  // lookup.
  zq10.SetState(kCamStateIdle);
  EXPECT_TRUE(zq10.IsFuncEnabled(kFuncStartLVMovie));
}

TEST(CameraZQ, CallModeAndCallbackChecks) {
  TestModel camera;
  // Any nonzero mode counts as synchronous, including -3; only 0 fails.
  EXPECT_TRUE(camera.CheckSyncMode(1));
  EXPECT_TRUE(camera.CheckSyncMode(-3));
  EXPECT_FALSE(camera.CheckSyncMode(0));
  EXPECT_EQ(Pair(camera), IntPair(kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR));
  // The pair is cleared so the next failure's store can be observed.
  camera.SetError(kCAM_NO_ERROR);
  EXPECT_TRUE(camera.CheckAsyncMode(0));
  EXPECT_FALSE(camera.CheckAsyncMode(1));
  EXPECT_EQ(Pair(camera), IntPair(kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR));
  // An empty m_userCallback fails the check and stores kCAM_NO_CALLBACK_FUNC.
  EXPECT_FALSE(camera.CheckCallbackRegistered());
  EXPECT_EQ(Pair(camera), IntPair(kCAM_NO_CALLBACK_FUNC, kCAM_NO_DETAIL_ERROR));
  camera.m_userCallback = [](void*, tagCAM_CALLBACK_ID, uint64_t, int64_t, tagCAM_ERROR, void*) {};
  EXPECT_TRUE(camera.CheckCallbackRegistered());
}

// Each listed operation returns 0 and stores kCAM_NOT_SUPPORTED, whatever its arguments, null
// buffers included.
TEST(CameraZQ, SharedOperationsAnswerNotSupported) {
  TestModel camera;
  uint64_t bytes = 0;
  void* buffer = nullptr;
  tagCAM_RECTANGLE_EX roi{};
  int32_t a = 0, b = 0, c = 0, d = 0;
  double effect = 0;
  const std::function<int()> calls[] = {
      [&] { return camera.SetRECWorkBuffer(1, nullptr, 0); },
      [&] { return camera.SetIPSharpnessEffect(1, 1.0); },
      [&] { return camera.GetIPSharpnessEffect(1, &effect); },
      [&] { return camera.SetAeMode(1, static_cast<tagCAM_AE_MODE>(0)); },
      [&] { return camera.SetLVROI(1, &roi); },
      [&] { return camera.AttachSIAWorkBuffer(1, 10, &bytes, &buffer); },
      [&] { return camera.GetActualImageInfo(1, &a, &b, &c, &d); },
      [&] { return camera.GetSIAActualImageInfo(1, &a, &b, &c, &d); },
      [&] { return camera.GetFlsData(1, 0, nullptr); },
      [&] { return camera.GetImageInformation2(1, nullptr, nullptr); },
      [&] { return camera.StopSWTrigger(1, 0); },
      [&] { return camera.GetIPPixelDefectsMode(1, nullptr); },
  };
  for (const auto& call : calls) {
    // The detail is seeded with a non-zero value, so the expected kCAM_NO_DETAIL_ERROR proves the
    // shared body clears the detail and does not just set the error.
    camera.SetErrors(kCAM_NO_ERROR, kCAM_API_CANNOT_CREATE_CAMERA);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(Pair(camera), IntPair(kCAM_NOT_SUPPORTED, kCAM_NO_DETAIL_ERROR));
  }
}

// These return 0 but leave the seeded pair untouched, so a caller's error read shows nothing about
// the failure. EstEventFunc returns 1 with null arguments.
TEST(CameraZQ, BoardOnlyAndTriggerRestartOperationsFailWithoutAnError) {
  TestModel camera;
  camera.SetErrors(kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE);
  int32_t result = 0;
  EXPECT_EQ(camera.InitializeBoard(0, &result), 0);
  EXPECT_EQ(camera.RestartSWTrigger(), 0);
  EXPECT_EQ(camera.PauseSWTrigger(), 0);
  EXPECT_EQ(camera.PauseOrRestartSWTrigger(1), 0);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE));
  EXPECT_EQ(camera.EstEventFunc(0, 0, nullptr), 1);
}

// The type and board index follow only an exact class name. "CCameraZQ10X", "CCameraZQ1" and ""
// all fall back to ZQ40 with board 1. ZQ12 and ZQ31 share board 3. Every case uses family ZQ1X, so
// the family argument plays no part.
TEST(CameraZQ, TheCameraTypeAndBoardKindComeFromTheClassName) {
  const struct {
    const char* className;
    tagCAMTYPRE type;
    int32_t board;
  } cases[] = {
      {"CCameraZQ10", kCamTypeZQ10, 0}, {"CCameraZQ40", kCamTypeZQ40, 1},
      {"CCameraZQ11", kCamTypeZQ11, 2}, {"CCameraZQ12", kCamTypeZQ12, 3},
      {"CCameraZQ31", kCamTypeZQ31, 3}, {"CCameraZQ13", kCamTypeZQ13, 4},
      {"CCameraZQ20", kCamTypeZQ20, 5}, {"CCameraZQ10X", kCamTypeZQ40, 1},
      {"CCameraZQ1", kCamTypeZQ40, 1},  {"", kCamTypeZQ40, 1},
  };
  for (const auto& c : cases) {
    TestModel camera(0x550000, TestModel::Family::ZQ1X, c.className);
    EXPECT_EQ(camera.GetCameraType(), c.type) << c.className;
    EXPECT_EQ(camera.GetBoard(), c.board) << c.className;
  }
}

TEST(CameraZQ, SmallInternalAnswers) {
  TestModel camera;
  // A default-built TestModel reports 0x550000, the same size the other tests pass explicitly.
  EXPECT_EQ(camera.GetRecCacheSize(), 0x550000u);
  // Each expected value equals status & 0x000C, so only two bits survive: 0x0A2D & 0x000C =
  // 0x000C, while 0x0073 has neither bit and gives 0.
  for (auto [status, bits] : {std::pair<uint16_t, uint16_t>{0xFFFF, 0x000C},
                              {0x0008, 0x0008},
                              {0x0004, 0x0004},
                              {0x0073, 0x0000},
                              {0x0A2D, 0x000C}}) {
    EXPECT_EQ(camera.CheckCamInitStatus(status), bits) << status;
  }
}

TEST(CameraZQ, BoardErrorsGoThroughTheErrorConverter) {
  TestModel camera;
  // Board success returns 1 and leaves the fresh pair at no error.
  EXPECT_EQ(camera.ConvertCameraBoardFuncError(VREL_OK), 1);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR));
  // Before a converter is set, any non-OK result returns 0 and stores kCAM_API_INTERNAL_ERROR.
  EXPECT_EQ(camera.ConvertCameraBoardFuncError(VREL_TIMEOUT), 0) << "no converter yet";
  EXPECT_EQ(Pair(camera), IntPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR));

  camera.SetErrorConverter(std::make_unique<CErrorConverterZQ>(nullptr));
  // With a converter, a timeout returns 1 while storing kCAM_COM_TIMEOUT. Here 1 means the result
  // was converted into a pair, not that the board call succeeded.
  EXPECT_EQ(camera.ConvertCameraBoardFuncError(VREL_TIMEOUT), 1);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_COM_TIMEOUT, kCAM_NO_DETAIL_ERROR));
  camera.SetErrors(kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE);
  EXPECT_EQ(camera.ConvertCameraBoardFuncError(VREL_OK), 1);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_LV_MOVIE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE)) << "success leaves the pair";
  // An unmapped board result still ends as kCAM_API_INTERNAL_ERROR with 0, as it did without a
  // converter.
  EXPECT_EQ(camera.ConvertCameraBoardFuncError(VREL_NO_RESOURCES), 0);
  EXPECT_EQ(Pair(camera), IntPair(kCAM_API_INTERNAL_ERROR, kCAM_NO_DETAIL_ERROR));
}

// Through the function interface: a model on the base class, created by name.
class CameraZQThroughApi : public ::testing::Test {
 protected:
  // Returns a TestModel behind the base pointer, so the test can cast the handle back to reach
  // SetState.
  static CCameraCore* MakeZQ10(uint32_t bytes) { return new TestModel(bytes); }
  // The interface's global state is reset before and after each test. The ZQ10 hook is swapped for
  // this factory, and the previous hooks are kept in saved_.
  void SetUp() override {
    ResetCameraApiForTests();
    saved_ = RegisterCameraModel(CameraModel::ZQ10, {&MakeZQ10, nullptr});
  }
  void TearDown() override {
    // A camera still open is deleted while the test's hook is still registered, before the saved
    // hooks are restored.
    if (CurrentCamera() != nullptr) CAM_DeleteCameraEx(CurrentCamera(), 1);
    RegisterCameraModel(CameraModel::ZQ10, saved_);
    ResetCameraApiForTests();
  }
  CameraModelHooks saved_;
};

TEST_F(CameraZQThroughApi, ReadingTheErrorCopiesItIntoTheGlobalPair) {
  // "ZQ10:1" selects the ZQ10 model, which SetUp bound to MakeZQ10.
  void* handle = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(handle, nullptr);
  // The handle is the CCameraCore pointer returned by the factory, so it is cast back through that
  // type to the TestModel it really is.
  auto* camera = static_cast<TestModel*>(static_cast<CCameraCore*>(handle));

  EXPECT_EQ(CAM_SetLastErrorEx(handle, 1, kCAM_INITIALIZE_TIMEOUT, nullptr), 1);
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  EXPECT_EQ(CAM_EST_GetDetailErrorEx(handle, 1, &error, &detail), 1);
  EXPECT_EQ(IntPair(error, detail), IntPair(kCAM_INITIALIZE_TIMEOUT, kCAM_NO_DETAIL_ERROR));

  // The state is forced directly so the next read through the interface is refused.
  camera->SetState(kCamStateInitializing);
  EXPECT_EQ(CAM_GetLastErrorEx(handle, 1, &error), 0);
  EXPECT_EQ(error, kCAM_API_CALLED_IN_INVALID_STATE);
  // A null handle reads the global pair. It returns 1 and shows the refusal just made through the
  // handle, so every per-camera read also copies its outcome into the global pair.
  EXPECT_EQ(CAM_GetLastErrorEx(nullptr, 1, &error), 1);
  EXPECT_EQ(error, kCAM_API_CALLED_IN_INVALID_STATE) << "the global error followed";

  camera->SetState(kCamStatePoweredOff);
  // The camera goes back to powered off so the error calls work again. The out-of-range code is
  // then refused and read back as kCAM_INVALID_ERROR.
  EXPECT_EQ(CAM_SetLastErrorEx(handle, 1, static_cast<tagCAM_ERROR>(kCamErrorLast + 1), nullptr), 0);
  EXPECT_EQ(CAM_GetLastErrorEx(handle, 1, &error), 1);
  EXPECT_EQ(error, kCAM_INVALID_ERROR);

  // An operation with the shared not-supported body.
  EXPECT_EQ(CAM_REC_SetWorkBuffer(handle, 1, nullptr, 0), 0);
  // The read succeeds, which shows the refused operation left kCAM_NOT_SUPPORTED in the camera's
  // pair.
  EXPECT_EQ(CAM_EST_GetDetailErrorEx(handle, 1, &error, &detail), 1);
  EXPECT_EQ(IntPair(error, detail), IntPair(kCAM_NOT_SUPPORTED, kCAM_NO_DETAIL_ERROR));
}

}  // namespace
}  // namespace zq::driver::test
