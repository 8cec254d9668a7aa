// The white balancer of the CIF3-generation head (ZQ13): averages and the one-push calibration
// from the white-balance sums of the footer record, the area written only when it changed.
//
// Threads: as CWhiteBalancerZQ10.
#include <algorithm>

#include "balance/RegionCondition.h"
#include "parts/CoordinatesConverter.h"
#include "parts/WhiteBalancer.h"

namespace {

constexpr int32_t kAreaParam = 34;

}  // namespace

CWhiteBalancerZQ13::CWhiteBalancerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                       int32_t acceptCount)
    : CWhiteBalancerZQ10(context, acceptCount), m_recordV2(record) {}

int CWhiteBalancerZQ13::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  return SetRegionWith(mode, region, 0, true);
}

int CWhiteBalancerZQ13::SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) {
  return SetRegionWith(mode, region, 1, false);
}

int CWhiteBalancerZQ13::GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) { return GetRegion(mode, region); }

int CWhiteBalancerZQ13::SetRegionWith(int mode, const tagCAM_RECTANGLE_EX* region, int ignoreOrientation,
                                      bool cached) {
  if (!CheckCall(BalanceOperation::kSetRegion, mode)) return 0;
  tagCAM_RECTANGLE_EX wanted{};
  tagCAM_CCD_REGION sensor{};
  bool resolved = region != nullptr;
  if (resolved) {
    wanted = *region;
  } else if (m_converter != nullptr && m_converter->GetMovieFullRegion(&wanted) != 0) {
    resolved = true;
  }
  if (!resolved || m_converter == nullptr ||
      m_converter->ConvertToCCDCoordinates(&wanted, &sensor, ignoreOrientation) == 0) {
    SetError(kCAM_WB_INVALID_REGION);
    return 0;
  }
  // The remembered words are always the area last sent: SetRegion skips an unchanged area,
  // SetRegion2 always writes.
  zq::parts::AreaWords area = zq::parts::ToAreaWords(sensor);
  const bool same = std::equal(area.words, area.words + 4, m_lastArea);
  if (!(cached && same)) {
    if (m_board != nullptr && !WriteHeadChecked(kAreaParam, area.words, 8)) return 0;
    std::copy(area.words, area.words + 4, m_lastArea);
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
