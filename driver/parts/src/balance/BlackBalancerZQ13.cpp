// The black balancer of the CIF3-generation head (ZQ13): 12-bit offsets, levels from the
// black-balance averages of the footer record, the area written only when it changed, and a
// calibration in 1/64 steps that fails when the target lies above the level.
//
// Threads: as CBlackBalancerZQ.
#include <algorithm>

#include "balance/RegionCondition.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"

namespace {

// The largest offset plus one, and the scale of levels and target in the calibration.
constexpr uint16_t kOffsetLimitZQ13 = 4096;
constexpr int32_t kCalibrationScaleZQ13 = 64;

}  // namespace

CBlackBalancerZQ13::CBlackBalancerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                       int32_t acceptCount)
    : CFooterRegionPart(record, context, acceptCount) {
  m_offsetLimit = kOffsetLimitZQ13;
  m_region = {0, 0, 1599, 1199};
}

int CBlackBalancerZQ13::SetRegionWith(int mode, const tagCAM_RECTANGLE_EX* region, int ignoreOrientation, bool cached) {
  if (!CheckCall(BalanceOperation::kSetRegion, mode)) return 0;
  tagCAM_RECTANGLE_EX wanted{};
  tagCAM_CCD_REGION sensor{};
  if (!zq::parts::ResolveRegion(m_converter, region, &wanted, &sensor, ignoreOrientation)) {
    SetError(kCAM_BB_INVALID_REGION);
    return 0;
  }
  if (!zq::parts::SendAreaIfChanged(sensor, cached, true, m_lastArea,
                                    [this](uint16_t* words) { return SetBBAreaToFW(words, 8) != 0; })) {
    return 0;
  }
  m_region = wanted;
  m_condition = zq::parts::CurrentLVCondition(m_converter);
  return 1;
}

int CBlackBalancerZQ13::AvePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  if (average == nullptr || m_recordV2 == nullptr) return 0;
  if (!CheckCall(BalanceOperation::kAvePixels, mode)) return 0;
  tagCAM_AREA_AVE_EX levels{static_cast<int32_t>(m_recordV2->bbAverage[kCamPhaseRed]),
                            static_cast<int32_t>(std::max(m_recordV2->bbAverage[kCamPhaseGreenRed],
                                                          m_recordV2->bbAverage[kCamPhaseGreenBlue])),
                            static_cast<int32_t>(m_recordV2->bbAverage[kCamPhaseBlue])};
  GetBBValueAvePixels(&levels);
  *average = levels;
  return 1;
}

int CBlackBalancerZQ13::CalibrateBalance() {
  if (m_recordV2 == nullptr) return 0;
  if (m_board == nullptr) {
    SetError(kCAM_API_INVALID_OBJECT);
    return 0;
  }
  uint16_t target = 0;
  int32_t bytes = 2;
  if (!GetBBTargetValue(&target, &bytes)) return 0;
  tagCAM_AREA_AVE_EX levels{static_cast<int32_t>(m_recordV2->bbAverage[kCamPhaseRed]),
                            static_cast<int32_t>(std::max(m_recordV2->bbAverage[kCamPhaseGreenRed],
                                                          m_recordV2->bbAverage[kCamPhaseGreenBlue])),
                            static_cast<int32_t>(m_recordV2->bbAverage[kCamPhaseBlue])};
  GetBBValueAvePixels(&levels);
  // No clamp at 0: a target above the level gives an offset out of range, reported as a failed
  // calibration.
  return ApplyCalibrationOffset(static_cast<int16_t>(CalibrationOffset(levels, target, kCalibrationScaleZQ13)));
}
