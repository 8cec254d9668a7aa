// CCameraZQ20Sub: the default settings of each sensor after the camera's initialisation -- the
// colour and the monochrome sequence, each ending with the sensor's display area read from the
// head.
//
// Threads: the camera's default initialisation (the task core's delivery thread, before the
// application hears of the completed initialisation).
#include <initializer_list>

#include "cif3/CameraZQ20Sub.h"

namespace {

// Applies each sensor's default settings after initialisation. InitDefaultZQ chooses the colour or
// monochrome sequence by m_sensor. Each sequence first runs InitDefaultCommon, which covers the
// shared live-view, still-image, recording and exposure settings, then adds its own settings and
// ends by reading the display area. RunInOrder chains the setters as lambdas, so a sequence halts
// at the first setter that returns zero and leaves every later setting unapplied.
constexpr int32_t kColourSensor = 0;
constexpr int32_t kMonoSensor = 1;
constexpr int32_t kFullWidth = 1360;
constexpr int32_t kFullHeight = 1024;
constexpr uint32_t kColourTarget = 87;
constexpr uint32_t kMonoTarget = 160;

// Runs the steps in order and stops at the first that fails (its error pair stays).
template <typename... Steps>
int RunInOrder(Steps&&... steps) {
  // Starts nonzero so the first step always runs. The comma fold evaluates left to right, and once
  // ok is zero the remaining steps are skipped without being called. If all steps succeed, the
  // result is the last step's own return value, so a final step returning 2 makes RunInOrder
  // return 2.
  int ok = 1;
  ((ok = ok != 0 ? steps() : 0), ...);
  return ok;
}

}  // namespace

int CCameraZQ20Sub::InitDefaultZQ() {
  if (m_sensor == kColourSensor) return InitDefaultColor();
  if (m_sensor == kMonoSensor) return InitDefaultMono();
  // Any other m_sensor value applies nothing and reports failure.
  return 0;
}

int CCameraZQ20Sub::InitDefaultCommon() {
  const bool mono = m_sensor == kMonoSensor;
  // Right and bottom are the last column and row (1359 and 1023), so the rectangle spans the full
  // 1360 by 1024 frame; it is passed to SetEXPAeRegion.
  const tagCAM_RECTANGLE_EX whole{0, 0, kFullWidth - 1, kFullHeight - 1};
  // The mono flag changes only two values here: still-image shift bits (2 for mono, 4 for colour)
  // and the exposure target (160 for mono, 87 for colour).
  return RunInOrder(
      [&] { return SetLVCCDImageType(0); }, [&] { return SetLVBinningMode(0); },
      [&] { return SetLVImageSize(kFullWidth, kFullHeight); }, [&] { return SetLVBytesAChannel(1); },
      [&] { return SetLVROI(nullptr); },
      // Still image.
      [&] { return SetSIACCDImageType(0); }, [&] { return SetSIABinningMode(0); },
      [&] { return SetSIAImageSizeAndMode(kFullWidth, kFullHeight, 0); }, [&] { return SetSIABytesAChannel(1); },
      [&] { return SetSIATrimmingRegion(nullptr); }, [&] { return SetSIAShiftBitsFor16(mono ? 2 : 4); },
      [&] { return SetSIAAccumulateMode(0); }, [&] { return SetSIAAccumulateTimes(1); },
      // Recording.
      [&] { return SetRECBinningMode(0); }, [&] { return SetRECImageSize(kFullWidth, kFullHeight); },
      // Exposure.
      [&] { return SetEXPAdjustment(0); }, [&] { return SetEXPTargetValue(mono ? kMonoTarget : kColourTarget); },
      [&] { return SetEXPAeRegion(&whole); }, [&] { return SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)); },
      [&] {
        // The rotation is zeroed and only its first rational is set, to 1/15000. It is written
        // between SetEXPMode with mode 0 and with mode 1, so mode 0 is current when it is applied.
        tagCAM_ROTATE_RATIONALS rotation{};
        rotation.rationals[0] = {1, 15000};
        return SetExposureRotation(1, &rotation);
      },
      [&] { return SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(1)); },
      [&] { return SetEXPAeLock(static_cast<tagCAM_AE_LOCK_STATE>(1)); }, [&] { return SetEXPIso(200); });
}

int CCameraZQ20Sub::InitDefaultColor() {
  const tagCAM_RECTANGLE_EX whole{0, 0, kFullWidth - 1, kFullHeight - 1};
  // InitDefaultCommon runs first inside the chain, so a failure there skips all colour-specific
  // settings.
  return RunInOrder(
      [&] { return InitDefaultCommon(); }, [&] { return SetEXPOneTimeAEConditions(5, 10000); },
      [&] { return SetEXPGainedExposureMode(static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(0)); },
      [&] {
        tagCAM_RATIONAL limit{1, 4};
        return SetEXPRealExposureLimit(&limit);
      },
      [&] { return SetBBMode(static_cast<tagCAM_BB_MODE>(0)); }, [&] { return SetBBRegion(nullptr); },
      [&] { return SetBBRGBOffset(0, 0, 0); }, [&] { return SetWBMode(static_cast<tagCAM_WB_MODE>(2)); },
      [&] { return SetWBRegion(nullptr); }, [&] { return SetWBRGBGain(1.0, 1.0, 1.0); },
      [&] { return SetFCSRegion(&whole); }, [&] { return SetIPSharpness(static_cast<tagCAM_IP_SHARPNESS>(2)); },
      [&] { return SetIPContrastMode(static_cast<tagCAM_IP_CONTRAST_MODE>(1)); },
      [&] { return SetIPColorSpace(static_cast<tagCAM_IP_COLOR_SPACE_MODE>(0)); },
      [&] { return Set8ColorAdjustmentMode(static_cast<tagCAM_IP_8COLOR_ADJUSTMENT_MODE>(1), 0, 0, 0, 0); },
      [&] {
        tagCAM_IP_LEVEL_ADJUST_EX level{0, 0, 4095, 1.0, 0, 1023};
        return SetIPLuminanceLevel(&level);
      },
      [&] { return SetIPPixelDefectsMode(static_cast<tagCAM_IP_PIXEC_DEFECTS_MODE>(1)); },
      [&] { return ReadDisplayArea(); });
}

int CCameraZQ20Sub::InitDefaultMono() {
  const tagCAM_RECTANGLE_EX whole{0, 0, kFullWidth - 1, kFullHeight - 1};
  // Unlike colour, this sequence sets no one-time AE conditions, white balance, sharpness,
  // contrast, colour space or luminance level, and it sets the pixel-defects mode to 0 instead of
  // 1.
  return RunInOrder([&] { return InitDefaultCommon(); },
                    [&] { return SetEXPGainedExposureMode(static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(0)); },
                    [&] {
                      tagCAM_RATIONAL limit{1, 4};
                      return SetEXPRealExposureLimit(&limit);
                    },
                    [&] { return SetIPPixelDefectsMode(static_cast<tagCAM_IP_PIXEC_DEFECTS_MODE>(0)); },
                    [&] { return SetBBMode(static_cast<tagCAM_BB_MODE>(0)); }, [&] { return SetBBRegion(nullptr); },
                    [&] { return SetBBRGBOffset(0, 0, 0); }, [&] { return SetFCSRegion(&whole); },
                    [&] { return ReadDisplayArea(); });
}
