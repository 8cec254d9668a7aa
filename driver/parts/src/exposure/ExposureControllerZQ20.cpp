// The exposure controller of a ZQ20 sensor channel: ZQ13's controller on the sensor's own head
// parameters, with the monochrome sensor's ISO 6400 and fixed histogram coefficients.
//
// Threads: as CExposureControllerZQ13.
#include "parts/ExposureControllerZQ20.h"

#include "exposure/IsoCodes.h"

namespace {

// Sensor number that selects the monochrome path. Every other sensor takes index 0 in the
// per-sensor tables below.
constexpr int32_t kMonochromeSensor = 1;
constexpr int32_t kFnGetGainedExposure = 27;

// The codes the monochrome sensor adds to the ZQ13 list.
constexpr zq::parts::IsoCode kIsoCodesMonochromeOnly[] = {{6400, 6}};

// Starting values.
constexpr int32_t kStartIso = 200;
constexpr double kMovementReferenceWidthZQ20 = 680.0;
constexpr tagCAM_RECTANGLE_EX kStartRegion{0, 0, 1359, 1023};
struct SensorStart {
  int32_t contrast;
  int32_t color;
};
// Indexed by whether the sensor is monochrome. Index 0 starts contrast 1 and color 0, and index 1
// starts contrast 3 and color 1.
constexpr SensorStart kSensorStarts[2] = {{1, 0}, {3, 1}};

}  // namespace

CExposureControllerZQ20::CExposureControllerZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                                 int32_t sensor)
    : CExposureControllerZQ13(context, record), m_sensor(sensor) {
  // Points the shared shutter lookups at this controller's own ZQ20 table.
  SetShutterTable(&m_timeTable20);
  const bool monochrome = sensor == kMonochromeSensor;
  // Head parameter ids come from entry 1 of kExposureParamIds for the monochrome sensor and entry
  // 0 otherwise, so later reads and writes address that sensor's parameters.
  m_paramIds = &zq::parts::kExposureParamIds[monochrome ? 1 : 0];
  m_autoTargetMode.store(1);
  m_movementReferenceWidth = kMovementReferenceWidthZQ20;
  m_iso.store(kStartIso);
  const SensorStart& start = kSensorStarts[monochrome ? 1 : 0];
  m_contrastMode.store(start.contrast);
  m_colorMode.store(start.color);
  m_region = kStartRegion;
}

CExposureControllerZQ20::~CExposureControllerZQ20() = default;

int CExposureControllerZQ20::GetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) {
  // Answers from the cached mode only, with no head read. A rejected call or null pointer returns
  // 0 and leaves *gained unset.
  if (!CheckCallNonNull(kFnGetGainedExposure, mode, gained != nullptr)) return 0;
  *gained = static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(m_gainedExposureMode.load());
  return 1;
}

int CExposureControllerZQ20::UpdateHistCoefForSFLAuto2() {
  // The monochrome sensor gets fixed coefficients (1.0, 0.0, 0.0). Any other sensor keeps the ZQ13
  // rule.
  if (m_sensor == kMonochromeSensor) return SetHistCoef(1, 1.0, 0.0, 0.0);
  return CExposureControllerZQ13::UpdateHistCoefForSFLAuto2();
}

// Goes straight to CExposureControllerZQ's SetAeParam rather than any CExposureControllerZQ13
// version of it.
int CExposureControllerZQ20::SetAeParam(tagCAM_EXP_MODE mode) { return CExposureControllerZQ::SetAeParam(mode); }

int CExposureControllerZQ20::CheckGetISOValue(int32_t iso, uint16_t* code) const {
  // The monochrome sensor tries its extra list first. For example, ISO 6400 on sensor 1 yields
  // code 6 and returns 1. Any other ISO, or any ISO on another sensor, falls through to the ZQ13
  // list.
  if (m_sensor == kMonochromeSensor && zq::parts::IsoCodeOf(kIsoCodesMonochromeOnly, iso, code) != 0) return 1;
  return CExposureControllerZQ13::CheckGetISOValue(iso, code);
}
