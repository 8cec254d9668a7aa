// What every part shares: the context copied at construction, and the error pair (own codes with
// detail 1000, board results through the error converter, kept until the next failure).
#include <gtest/gtest.h>

#include "PartsRig.h"
#include "parts/ExposureControllerModels.h"
#include "parts/ROIController.h"

namespace zq::parts::test {
namespace {

// The shared base on its own, with its helpers open.
class TestPart : public CCameraPartBase {
 public:
  using CCameraPartBase::CCameraPartBase;
  using CCameraPartBase::ConvertCameraBoardFuncError;
  using CCameraPartBase::CopyDetailError;
  using CCameraPartBase::CopyLastError;
  using CCameraPartBase::SetError;
};

TEST(PartsFrame, PartsCopyTheContextWhenTheyAreBuilt) {
  // Two channels fill one record in turn before building their parts.
  PartsRig<CCoordinatesConverterZQ20> first;
  PartsRig<CCoordinatesConverterZQ20> second;
  tagCAM_PARTS_CONTEXT shared = first.context;
  CExposureControllerZQ10 firstExposure(&shared);
  CROIControllerZQ20 firstRoi(&shared, 0);
  shared = second.context;
  CExposureControllerZQ10 secondExposure(&shared);
  CROIControllerZQ20 secondRoi(&shared, 1);
  shared = {nullptr, nullptr, nullptr};

  EXPECT_EQ(firstExposure.Board(), &first.board);
  EXPECT_EQ(firstExposure.Converter(), &first.converter);
  EXPECT_EQ(firstExposure.ErrorConverter(), &first.errors);
  EXPECT_EQ(firstRoi.Board(), &first.board);
  EXPECT_EQ(secondExposure.Board(), &second.board);
  EXPECT_EQ(secondExposure.Converter(), &second.converter);
  EXPECT_EQ(secondRoi.ErrorConverter(), &second.errors);

  TestPart none(nullptr);
  EXPECT_EQ(none.Board(), nullptr);
  EXPECT_EQ(none.Converter(), nullptr);
}

TEST(PartsFrame, TheErrorPairKeepsTheLastFailure) {
  TestPart part(nullptr);
  tagCAM_ERROR error = kCAM_OUT_OF_MEMORY;
  tagCAM_ERROR detail = kCAM_OUT_OF_MEMORY;
  ASSERT_EQ(part.CopyDetailError(&error, &detail), 1);
  EXPECT_EQ(error, kCAM_NO_ERROR);
  EXPECT_EQ(detail, kCAM_NO_DETAIL_ERROR);
  part.SetError(kCAM_EXP_INVALID_ISO);
  ASSERT_EQ(part.CopyLastError(&error), 1);
  EXPECT_EQ(error, kCAM_EXP_INVALID_ISO);
  EXPECT_EQ(part.CopyLastError(nullptr), 0);
  EXPECT_EQ(part.CopyDetailError(&error, nullptr), 0);
  EXPECT_EQ(Pair(part), Error(kCAM_EXP_INVALID_ISO));

  // Through a real part: a success after a failure leaves the failure in place.
  PartsRig<CCoordinatesConverterZQ10> rig;
  CExposureControllerZQ10 exposure(&rig.context);
  EXPECT_EQ(exposure.SetIso(1, 100), 0);
  ASSERT_EQ(exposure.SetIso(1, 200), 1);
  ASSERT_EQ(exposure.GetDetailError(&error, &detail), 1);
  EXPECT_EQ(error, kCAM_EXP_INVALID_ISO);
  EXPECT_EQ(detail, kCAM_NO_DETAIL_ERROR);
}

TEST(PartsFrame, BoardResultsGoThroughTheErrorConverter) {
  const struct {
    tagVRELRESULT result;
    int32_t headError;
    tagVRELRESULT headRead;
    int error;
  } cases[] = {
      {VREL_FAILED, 0, VREL_OK, kCAM_IFCARD_COMMINUCATION_ERROR},
      {VREL_IO_ERROR, 0, VREL_OK, kCAM_WINAPI_ERROR},
      {VREL_TIMEOUT, 0, VREL_OK, kCAM_COM_TIMEOUT},
      {VREL_NOT_SUPPORTED, 0, VREL_OK, kCAM_API_INTERNAL_ERROR},
      {VREL_INVALID_ARG, 0, VREL_OK, kCAM_API_INTERNAL_ERROR},  // the head reports no error
      {VREL_INVALID_ARG, 0, VREL_TIMEOUT, kCAM_COM_TIMEOUT},
  };
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ10> rig;
    rig.board.cameraError = c.headError;
    rig.board.cameraErrorResult = c.headRead;
    TestPart withConverter(&rig.context);
    withConverter.ConvertCameraBoardFuncError(c.result);
    EXPECT_EQ(Pair(withConverter), Error(c.error)) << c.result;
    // A part given no error converter converts the same way.
    tagCAM_PARTS_CONTEXT bare{&rig.board, &rig.converter, nullptr};
    TestPart without(&bare);
    without.ConvertCameraBoardFuncError(c.result);
    EXPECT_EQ(Pair(without), Error(c.error)) << c.result;
  }
}

}  // namespace
}  // namespace zq::parts::test
