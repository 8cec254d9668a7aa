// Regression tests of what the argument sweep found, each named after what it guards.
#include "../bringup/BringupSupport.h"

namespace zq::driver::sweep {
namespace {

using SweepFindingsTest = bringup::SimulatorTest;

// Found by the sweep: CAM_EST_GetInternalParameterEx with a null output refused the call without
// setting an error.
TEST_F(SweepFindingsTest, InternalParameterReadWithoutAnOutputIsRefusedWithAnError) {
  void* handle = CAM_CreateCameraEx("ZQ10:1", 1);
  ASSERT_NE(handle, nullptr);
  for (const int32_t id : {2, 4, 9, -1}) {
    CAM_SetLastErrorEx(handle, 1, kCAM_NO_ERROR, nullptr);
    EXPECT_EQ(CAM_EST_GetInternalParameterEx(handle, 1, id, nullptr), 0) << id;
    EXPECT_EQ(Pair(handle).first, kCAM_API_INVALID_PARAM) << id;
  }
  int32_t type = -1;
  EXPECT_EQ(CAM_EST_GetInternalParameterEx(handle, 1, 2, &type), 1);
  EXPECT_NE(type, -1);
}

}  // namespace
}  // namespace zq::driver::sweep
