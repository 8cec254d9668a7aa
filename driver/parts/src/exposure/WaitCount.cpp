// The auto pause's wait count after a change of the live-view condition.
#include "exposure/WaitCount.h"

#include <algorithm>

#include "parts/CoordinatesConverter.h"
#include "parts/ExposureController.h"
#include "platform/Clock.h"

namespace zq::parts {
namespace {

// The colour mode whose luminance weights the application sets.
constexpr int32_t kCustomWeightColorMode = 5;
// More than this many milliseconds between two calls means live view was stopped in between.
constexpr uint32_t kIdleGapMs = 2000;

}  // namespace

int32_t CompareWaitCountConditions(ae::WaitCountMemory& memory, const WaitCountInputs& in,
                                   const WaitCountRules& rules) {
  int32_t count = 0;
  if (in.width != memory.width || in.height != memory.height || in.orientation != memory.orientation ||
      in.zoomX != memory.zoomX || in.zoomY != memory.zoomY || in.zoomRate != memory.zoomRate) {
    count = std::max(count, 2);
  }
  if (rules.colorMode && in.colorMode != memory.colorMode) count = std::max(count, 4);
  if (in.iso != memory.iso || in.binning != memory.binning || in.effectiveTarget != memory.effectiveTarget ||
      in.adjustment != memory.adjustment) {
    count = std::max(count, 12);
  }
  if (rules.weights && in.colorMode == kCustomWeightColorMode &&
      (in.weights[0] != memory.weights[0] || in.weights[1] != memory.weights[1] ||
       in.weights[2] != memory.weights[2])) {
    count = std::max(count, 12);
  }
  const uint32_t gap = in.tick >= memory.tick ? in.tick - memory.tick : memory.tick - in.tick;
  if (gap > kIdleGapMs) count = std::max(count, 16);
  if (rules.ccdSensitivity && in.ccdSensitivity != memory.ccdSensitivity) count = std::max(count, 16);

  memory = in;
  return count;
}

}  // namespace zq::parts

// --- The family's part of the inputs ----------------------------------------------------------

void CExposureControllerZQ::FillWaitCountInputs(int width, int height, zq::parts::WaitCountInputs* inputs) const {
  inputs->width = width;
  inputs->height = height;
  // A converter query that cannot be made counts as 0.
  if (m_converter != nullptr) {
    tagCAM_IP_ORIENTATION orientation{};
    tagCAM_LV_ZOOM_RATE_VALUE rate{};
    tagCAM_LV_BINNING_MODE binning{};
    if (m_converter->GetLVOrientation(&orientation) != 0) inputs->orientation = orientation;
    if (m_converter->GetLVZoom(&inputs->zoomX, &inputs->zoomY, &rate) != 0) inputs->zoomRate = rate;
    if (m_converter->GetLVBinningMode(&binning) != 0) inputs->binning = binning;
  }
  inputs->colorMode = m_colorMode.load();
  inputs->iso = m_iso.load();
  inputs->effectiveTarget = m_effectiveTarget.load();
  inputs->adjustment = m_adjustment.load();
  inputs->tick = zq::platform::GetTickCount();
}
