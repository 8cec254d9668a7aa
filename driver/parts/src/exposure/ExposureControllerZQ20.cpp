// The exposure controller of a ZQ20 sensor channel.
//
// Threads: as CExposureControllerZQ13.
#include "parts/ExposureControllerZQ20.h"

CExposureControllerZQ20::CExposureControllerZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                                 int32_t sensor)
    : CExposureControllerZQ13(context, record), m_sensor(sensor) {
  SetShutterTable(&m_timeTable20);
}

CExposureControllerZQ20::~CExposureControllerZQ20() = default;
