#pragma once
// CExposureControllerZQ20: the exposure controller of one ZQ20 sensor channel (sensor 0 colour,
// 1 monochrome). ZQ13's controller with:
//   - the ZQ20 shutter table (the same times as ZQ13's);
//   - each sensor's own head parameter numbers (kExposureParamIds by sensor);
//   - ISO 6400 (code 6) on the monochrome sensor; codes turn back through the ZQ13 list, and the
//     ISO and the gained-exposure mode are answered from what was stored, never read back;
//   - the family's AE parameters (block size 32, not ZQ13's 75), movement reference width 680;
//   - on the monochrome sensor every histogram-coefficient update writes (1.0, 0, 0);
//   - its own start: ISO 200, automatic target value on, AE region (0, 0, 1359, 1023), contrast 1
//     and colour 0 on the colour sensor, contrast 3 and colour 1 on the monochrome one.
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

  int GetGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) override;

  int32_t Sensor() const { return m_sensor; }
  int32_t ContrastMode() const { return m_contrastMode.load(); }
  int32_t ColorMode() const { return m_colorMode.load(); }
  int32_t AutoTargetMode() const { return m_autoTargetMode.load(); }

 protected:
  int UpdateHistCoefForSFLAuto2() override;
  int SetAeParam(tagCAM_EXP_MODE mode) override;
  int CheckGetISOValue(int32_t iso, uint16_t* code) const override;

  CExposureTimeZQ20 m_timeTable20;
  int32_t m_sensor;
};
