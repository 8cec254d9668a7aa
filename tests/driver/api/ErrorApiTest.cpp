// The error functions: the global pair for a null handle, and the camera's pair copied into the
// global pair when read through a camera.
#include <gtest/gtest.h>

#include "ApiTestSupport.h"

namespace zq::driver::test {
namespace {

using ErrorApiTest = CameraApiTest;

TEST_F(ErrorApiTest, TheGlobalPairStartsWithoutAnError) {
  // The output is preset to another code so that the write of kCAM_NO_ERROR is visible.
  tagCAM_ERROR error = kCAM_OUT_OF_MEMORY;
  EXPECT_EQ(CAM_GetLastErrorEx(nullptr, 1, &error), 1);
  EXPECT_EQ(error, kCAM_NO_ERROR);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR));
}

TEST_F(ErrorApiTest, ANullHandleStoresAnyCodeInTheGlobalPair) {
  // With a null handle every mode, including 0 and 7, and any code, even 99999 or -5 which lie
  // outside the named values, is stored with success. The detail half is reset to none each time.
  const struct {
    int mode;
    int code;
  } cases[] = {{1, 150}, {0, 150}, {1, 188}, {7, 99999}, {0, -5}};
  for (const auto& c : cases) {
    EXPECT_EQ(CAM_SetLastErrorEx(nullptr, c.mode, static_cast<tagCAM_ERROR>(c.code), nullptr), 1);
    EXPECT_EQ(GlobalPair(), IntPair(c.code, kCAM_NO_DETAIL_ERROR));
  }
}

// A null output pointer is refused with kCAM_API_INVALID_PARAM whether the handle is null or a
// real camera. The detail read needs both of its pointers.
TEST_F(ErrorApiTest, NullOutputsGiveError2InsteadOfACrash) {
  tagCAM_ERROR error = kCAM_NO_ERROR;
  EXPECT_EQ(CAM_GetLastErrorEx(nullptr, 1, nullptr), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(CAM_EST_GetDetailErrorEx(nullptr, 1, &error, nullptr), 0);
  EXPECT_EQ(CAM_EST_GetDetailErrorEx(nullptr, 1, nullptr, &error), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR));

  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(CAM_GetLastErrorEx(camera, 1, nullptr), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(CAM_EST_GetDetailErrorEx(camera, 1, nullptr, nullptr), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR));
}

TEST_F(ErrorApiTest, TheGlobalErrorFollowsTheCamerasErrorWhenReadThroughIt) {
  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  camera->error = kCAM_LV_MOVIE_TIMEOUT;
  camera->detail = kCAM_API_CANNOT_ALLOCATE_LUT;

  tagCAM_ERROR error = kCAM_NO_ERROR;
  // This read copies the camera's code into the global pair but resets the detail half. The detail
  // read below copies both halves.
  EXPECT_EQ(CAM_GetLastErrorEx(camera, 1, &error), 1);
  EXPECT_EQ(error, kCAM_LV_MOVIE_TIMEOUT);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_LV_MOVIE_TIMEOUT, kCAM_NO_DETAIL_ERROR)) << "only the code is copied";

  tagCAM_ERROR detail = kCAM_NO_ERROR;
  EXPECT_EQ(CAM_EST_GetDetailErrorEx(camera, 1, &error, &detail), 1);
  EXPECT_EQ(IntPair(error, detail), IntPair(kCAM_LV_MOVIE_TIMEOUT, kCAM_API_CANNOT_ALLOCATE_LUT));
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_LV_MOVIE_TIMEOUT, kCAM_API_CANNOT_ALLOCATE_LUT));

  // A refused read writes its own error, and the global error follows it.
  EXPECT_EQ(CAM_GetLastErrorEx(camera, 0, &error), 0);
  // The refusal is written into the output as well as into the pair.
  EXPECT_EQ(error, kCAM_WRONG_SYNCHRONIZED_MODE);
  EXPECT_EQ(GlobalPair().first, kCAM_WRONG_SYNCHRONIZED_MODE);
}

TEST_F(ErrorApiTest, SetLastErrorWithACameraGoesToTheCamera) {
  // With a real handle the call goes to slot 3 of the camera, with mode, code and the reserved
  // pointer passed unchanged. The camera's result 1 is returned.
  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  camera->result = 1;
  int reserved = 0;
  EXPECT_EQ(CAM_SetLastErrorEx(camera, 1, kCAM_UPDATE_ERROR, &reserved), 1);
  ASSERT_EQ(camera->calls.size(), 1u);
  EXPECT_EQ(camera->calls[0].slot, 3);
  EXPECT_EQ(camera->calls[0].args, Bits(1, kCAM_UPDATE_ERROR, &reserved));
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR)) << "the global pair is not touched";
}

TEST_F(ErrorApiTest, AStaleHandleReportsAnInvalidObject) {
  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  // An object that was not made through the API counts as invalid. Each call returns 0 and records
  // kCAM_API_INVALID_OBJECT with no detail, and the object itself receives no call.
  FakeCamera stale;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  EXPECT_EQ(CAM_GetLastErrorEx(&stale, 1, &error), 0);
  EXPECT_EQ(error, kCAM_API_INVALID_OBJECT);
  EXPECT_EQ(CAM_EST_GetDetailErrorEx(&stale, 1, &error, &detail), 0);
  EXPECT_EQ(IntPair(error, detail), IntPair(kCAM_API_INVALID_OBJECT, kCAM_NO_DETAIL_ERROR));
  EXPECT_EQ(CAM_SetLastErrorEx(&stale, 1, kCAM_NO_ERROR, nullptr), 0);
  EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_OBJECT, kCAM_NO_DETAIL_ERROR));
  EXPECT_TRUE(stale.calls.empty());
}

}  // namespace
}  // namespace zq::driver::test
