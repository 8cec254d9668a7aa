#pragma once
// CImageProcesserZQ20: the image processor of one ZQ20 sensor channel (sensor 0 colour,
// 1 monochrome). The colour sensor's is ZQ13's. The monochrome sensor's refuses the tone, colour,
// anti-halation, noise-reduction and eight-colour settings as not supported, reads no default LUT,
// and keeps its switch array, still colour-development value and optical-black clamp in head
// parameters of its own.
//
// Threads: as CImageProcesserZQ13.
#include <cstdint>

#include "parts/ImageProcessorZQ13.h"
#include "platform/Export.h"

class ZQ_EXPORT CImageProcesserZQ20 : public CImageProcesserZQ13 {
 public:
  CImageProcesserZQ20(const tagCAM_PARTS_CONTEXT* context, int32_t sensor);
  ~CImageProcesserZQ20() override;

  int32_t Sensor() const { return m_sensor; }

 private:
  int32_t m_sensor;
};
