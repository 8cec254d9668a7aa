// The focus indicator of the CIF3-generation heads (ZQ13, and each sensor channel of ZQ20):
// measurement and area averages from the 64-bit focus sum of the footer record, the sensor area
// written only when it changed.
//
// Threads: as CFocusIndicatorZQ (MeasureRaw on the task thread, the region on application
// threads).
#include "balance/RegionCondition.h"
#include "parts/CoordinatesConverter.h"
#include "parts/FocusIndicator.h"

namespace {

// The raw value is the 32-bit value / 8 below this, 255 from it on.
constexpr uint64_t kRawSaturation = 2048;

}  // namespace

CFocusIndicatorZQ13::CFocusIndicatorZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record)
    : CFooterRegionPart(record, context, nullptr) {}

int CFocusIndicatorZQ13::SetRegionWith(int mode, const tagCAM_RECTANGLE_EX* region, int ignoreOrientation,
                                       bool cached) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  tagCAM_RECTANGLE_EX wanted{};
  tagCAM_CCD_REGION sensor{};
  if (!zq::parts::ResolveRegion(m_converter, region, &wanted, &sensor, ignoreOrientation)) {
    SetError(kCAM_FCS_INVALID_REGION);
    return 0;
  }
  // SetRegion2's area is sent without being remembered.
  if (!zq::parts::SendAreaIfChanged(sensor, cached, false, m_lastArea,
                                    [this](uint16_t* words) { return SetFcsAreaToFW(words, 8) != 0; })) {
    return 0;
  }
  m_region = wanted;
  m_condition = zq::parts::CurrentLVCondition(m_converter);
  m_maximum = 0;
  m_waiting = true;
  return 1;
}

int CFocusIndicatorZQ13::MeasureRaw(uint32_t* raw, bool* measured) {
  *measured = false;
  if (!m_started.load() || m_recordV2 == nullptr) return 1;
  const uint64_t area = static_cast<uint64_t>(m_recordV2->focusW) * m_recordV2->focusH;
  const auto value = static_cast<uint32_t>(area == 0 ? 0 : m_recordV2->focusSum / area);
  RecordValue(value);
  *raw = value < kRawSaturation ? value >> 3 : 255;
  *measured = true;
  return 1;
}

int CFocusIndicatorZQ13::AvePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  // Without a record there is nothing to average (checked before the call mode).
  if (m_recordV2 == nullptr) return 0;
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (average == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  const uint64_t area = static_cast<uint64_t>(m_recordV2->focusW) * m_recordV2->focusH;
  if (area == 0) {
    *average = {0, 0, 0};
    return 1;
  }
  const uint64_t y = ((m_recordV2->focusSum / area) * static_cast<uint32_t>(m_recordV2->expGain)) >> 7;
  const int32_t level = y > 2047 ? 255 : static_cast<int32_t>(y >> 3);
  *average = {level, level, level};
  return 1;
}

// --- ZQ20 ---------------------------------------------------------------------------------------

CFocusIndicatorZQ20::CFocusIndicatorZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                         int32_t sensor)
    : CFocusIndicatorZQ13(context, record), m_sensor(sensor) {
  m_areaParam = zq::parts::kFocusAreaParamIds[sensor == 1 ? 1 : 0];
  m_region = tagCAM_RECTANGLE_EX{0, 0, 1359, 1023};
}
