// The white balancer of the CIF3-generation head (ZQ13): averages and the one-push calibration
// from the white-balance sums of the footer record, the area written only when it changed.
//
// Threads: as CWhiteBalancerZQ10.
#include "balance/RegionCondition.h"
#include "parts/CoordinatesConverter.h"
#include "parts/WhiteBalancer.h"

CWhiteBalancerZQ13::CWhiteBalancerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                       int32_t acceptCount)
    : CFooterRegionPart(record, context, acceptCount) {}

int CWhiteBalancerZQ13::SetRegionWith(int mode, const tagCAM_RECTANGLE_EX* region, int ignoreOrientation, bool cached) {
  if (!CheckCall(BalanceOperation::kSetRegion, mode)) return 0;
  tagCAM_RECTANGLE_EX wanted{};
  tagCAM_CCD_REGION sensor{};
  if (!zq::parts::ResolveRegion(m_converter, region, &wanted, &sensor, ignoreOrientation)) {
    SetError(kCAM_WB_INVALID_REGION);
    return 0;
  }
  // The remembered words are always the area last sent: SetRegion skips an unchanged area,
  // SetRegion2 always writes.
  if (!zq::parts::SendAreaIfChanged(sensor, cached, true, m_lastArea, [this](uint16_t* words) {
        return m_board == nullptr || WriteHeadChecked(E_PRMID_WB_AREA, words, 8);
      })) {
    return 0;
  }
  m_region = wanted;
  m_condition = zq::parts::CurrentLVCondition(m_converter);
  return 1;
}

int CWhiteBalancerZQ13::AvePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (average == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *average = {0, 0, 0};
  if (m_recordV2 == nullptr) return 1;
  const uint64_t sums[4] = {m_recordV2->wbSum[0], m_recordV2->wbSum[1], m_recordV2->wbSum[2], m_recordV2->wbSum[3]};
  *average = zq::parts::WbAveragesFromSums(sums);
  return 1;
}

int CWhiteBalancerZQ13::CalibrateBalance() {
  if (m_recordV2 == nullptr) return 0;
  const uint64_t sums[4] = {m_recordV2->wbSum[0], m_recordV2->wbSum[1], m_recordV2->wbSum[2], m_recordV2->wbSum[3]};
  return CalibrateFromSums(sums);
}
