// The white and black balancers of the ZQ20 sensor channels: ZQ13's balancers with the ZQ20
// default region, the monochrome sensor's refusals (white balance) and head parameters (black
// balance).
//
// Threads: as the ZQ13 balancers.
#include "parts/BlackBalancer.h"
#include "parts/WhiteBalancer.h"

namespace {

// Adapts the ZQ13 white and black balancers to a channel whose sensor is picked by the `sensor`
// number given at construction, where kMonochromeSensor marks the monochrome one. Both
// constructors replace the inherited default region with the full 1360 x 1024 frame. On the
// monochrome sensor the white balancer turns down its colour calls with kCAM_NOT_SUPPORTED;
// otherwise it hands them to CWhiteBalancerZQ13. The black balancer keeps the ZQ13 behaviour but
// reads and writes the head through the parameter id row of its sensor.
constexpr int32_t kMonochromeSensor = 1;

// The default evaluation region of both sensors (the whole 1360 x 1024 frame).
constexpr tagCAM_RECTANGLE_EX kDefaultRegionZQ20{0, 0, 1359, 1023};

}  // namespace

// --- White balancer ---------------------------------------------------------------------------------

CWhiteBalancerZQ20::CWhiteBalancerZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                       int32_t acceptCount, int32_t sensor)
    : CWhiteBalancerZQ13(context, record, acceptCount), m_sensor(sensor) {
  // This is assigned in the body, so it replaces any default the base constructor stored.
  m_region = kDefaultRegionZQ20;
}

bool CWhiteBalancerZQ20::IsMonochrome() const { return m_sensor == kMonochromeSensor; }

// Records the refusal as the part's last error and returns 0, the failure value of the balancer
// calls.
int CWhiteBalancerZQ20::NotSupported() {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CWhiteBalancerZQ20::CalibrateBalance(int mode) {
  // The sensor test comes first, so on the monochrome sensor the base class's own state and mode
  // checks never run.
  return IsMonochrome() ? NotSupported() : CWhiteBalancerZQ13::CalibrateBalance(mode);
}
int CWhiteBalancerZQ20::SetMode(int mode, tagCAM_WB_MODE wbMode) {
  return IsMonochrome() ? NotSupported() : CWhiteBalancerZQ13::SetMode(mode, wbMode);
}
int CWhiteBalancerZQ20::GetMode(int mode, tagCAM_WB_MODE* wbMode) {
  return IsMonochrome() ? NotSupported() : CWhiteBalancerZQ13::GetMode(mode, wbMode);
}
int CWhiteBalancerZQ20::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  return IsMonochrome() ? NotSupported() : CWhiteBalancerZQ13::SetRegion(mode, region);
}
int CWhiteBalancerZQ20::GetRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  return IsMonochrome() ? NotSupported() : CWhiteBalancerZQ13::GetRegion(mode, region);
}
int CWhiteBalancerZQ20::GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) {
  // The qualified call skips this class's GetRegion override, so the stored region is returned on
  // either sensor.
  return CWhiteBalancerZQ13::GetRegion(mode, region);
}
int CWhiteBalancerZQ20::SetRGBGain(int mode, double red, double green, double blue) {
  return IsMonochrome() ? NotSupported() : CWhiteBalancerZQ13::SetRGBGain(mode, red, green, blue);
}
int CWhiteBalancerZQ20::GetRGBGain(int mode, double* red, double* green, double* blue) {
  return IsMonochrome() ? NotSupported() : CWhiteBalancerZQ13::GetRGBGain(mode, red, green, blue);
}
int CWhiteBalancerZQ20::AvePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  return IsMonochrome() ? NotSupported() : CWhiteBalancerZQ13::AvePixels(mode, average);
}

// --- Black balancer ---------------------------------------------------------------------------------

CBlackBalancerZQ20::CBlackBalancerZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                       int32_t acceptCount, int32_t sensor)
    : CBlackBalancerZQ13(context, record, acceptCount), m_sensor(sensor) {
  // Row 1 serves the monochrome sensor and row 0 every other value. Every area, target and offset
  // access of the base goes through these ids.
  m_paramIds = &zq::parts::kBlackBalanceParamIds[sensor == kMonochromeSensor ? 1 : 0];
  // Replaces the 1600 x 1200 default region that the CBlackBalancerZQ13 constructor stores.
  m_region = kDefaultRegionZQ20;
}
