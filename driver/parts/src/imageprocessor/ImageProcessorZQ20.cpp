// The image processor of a ZQ20 sensor channel.
//
// Threads: as CImageProcesserZQ13.
#include "parts/ImageProcessorZQ20.h"

CImageProcesserZQ20::CImageProcesserZQ20(const tagCAM_PARTS_CONTEXT* context, int32_t sensor)
    : CImageProcesserZQ13(context), m_sensor(sensor) {
  m_lastLevel = -1;
  m_lastSaturation = -1;
  m_lastStrength = -1;
}

CImageProcesserZQ20::~CImageProcesserZQ20() = default;
