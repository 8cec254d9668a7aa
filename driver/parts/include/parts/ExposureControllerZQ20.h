#pragma once
// CExposureControllerZQ20: the exposure controller of one ZQ20 sensor channel (sensor 0 colour,
// 1 monochrome). ZQ13's controller with the ZQ20 shutter table, each sensor's own head parameter
// numbers, the monochrome sensor's ISO 6400, and the stored ISO and gained-exposure mode
// answered without a head read.
//
// Threads: as CExposureControllerZQ13. Both channels' controllers share the module-level memories
// of the automatic exposure; the camera steps only the active channel.
#include <cstdint>

#include "driver/CamTypes.h"
#include "parts/ExposureControllerZQ13.h"
#include "parts/ExposureTime.h"
#include "platform/Export.h"

class ZQ_EXPORT CExposureControllerZQ20 : public CExposureControllerZQ13 {
 public:
  CExposureControllerZQ20(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record, int32_t sensor);
  ~CExposureControllerZQ20() override;

  int32_t Sensor() const { return m_sensor; }

 protected:
  CExposureTimeZQ20 m_timeTable20;
  int32_t m_sensor;
};
