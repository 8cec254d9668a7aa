// The white and black balancers of the ZQ20 sensor channels: ZQ13's balancers with the ZQ20
// default region, the monochrome sensor's refusals (white balance) and head parameters (black
// balance).
//
// Threads: as the ZQ13 balancers.
#include "parts/BlackBalancer.h"
#include "parts/WhiteBalancer.h"

namespace {

// The default evaluation region of both sensors (the whole 1360 x 1024 frame).
constexpr tagCAM_RECTANGLE_EX kDefaultRegionZQ20{0, 0, 1359, 1023};

}  // namespace

CWhiteBalancerZQ20::CWhiteBalancerZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                       int32_t acceptCount, int32_t sensor)
    : CWhiteBalancerZQ13(context, record, acceptCount), m_sensor(sensor) {
  m_region = kDefaultRegionZQ20;
}

CBlackBalancerZQ20::CBlackBalancerZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                       int32_t acceptCount, int32_t sensor)
    : CBlackBalancerZQ13(context, record, acceptCount), m_sensor(sensor) {
  m_region = kDefaultRegionZQ20;
}
