// The ZQ20's per-sensor operations reach the channel of the active sensor: a walk over every
// forwarded operation (function enable before anything, the call mode checked here or handed to
// the part, the channel's error pair copied, the armed software trigger paused and re-armed
// around the changes that need it), the re-evaluation of the trigger after still settings, and
// the operations with steps of their own on a camera whose channels have their parts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Cif3LiveSupport.h"
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "driver/CamError.h"
#include "driver/FunctionEnable.h"

namespace zq::driver::cif3test {
namespace {

// A ZQ20 whose channels the test makes (without parts unless a test adds them), whose software
// trigger only records its pauses ('P') and re-arms ('R'), and whose live-view restart records
// the live-view sub-state it found (a paused one is put back as it was).
class ForwardingProbe : public CCameraZQ20 {
 public:
  using CCameraZQ20::m_channels;
  using CCameraZQ20::m_colorMode;
  using CCameraZQ20::m_extendImageProcessor;
  using CCameraZQ20::m_lvState;
  using CCameraZQ20::m_recording;

  // Empties the test-made channels in the derived destructor body, which runs before the base
  // destructor, so the base destructor finds no channels left.
  ~ForwardingProbe() override { m_channels.clear(); }
  // Stands in for the real pause. Appends 'P' and, only when the state is armed, drops it to idle,
  // so a later check of State() shows whether a pause was left without a re-arm. It returns 1, so
  // callers see success.
  int PauseSWTrigger() override {
    trigger += 'P';
    if (State() == kCamStateSWTriggerArmed) SetState(kCamStateIdle);
    return 1;
  }
  // Appends 'R' and sets the armed state whatever the state was before. This is why the tests for
  // paired toggles can expect the armed state again after "PR".
  int RestartSWTrigger() override {
    trigger += 'R';
    SetState(kCamStateSWTriggerArmed);
    return 1;
  }
  // Records the live-view sub-state the restart found. Moving a paused-delivered state back to
  // delivered lets a test tell a restart that followed a pause (entry is paused-delivered) from
  // one that did not, while leaving the sub-state as it was before the pause.
  int RestartLVMovie() override {
    const int32_t found = m_lvState.load();
    restarts.push_back(found);
    if (found == E_CAMSTATE_LV_PAUSED_DELIVERED) m_lvState.store(E_CAMSTATE_LV_DELIVERED);
    return 1;
  }
  // Trigger history of this camera, one character per call: 'P' for a pause and 'R' for a re-arm.
  // Tests clear it before each call they check.
  std::string trigger;
  // Sub-states seen by each live-view restart, in call order.
  std::vector<int32_t> restarts;
};

// Channel type used by the forwarding tests. It exposes the still-capture mode and binning fields
// so the trigger re-evaluation test can set them directly, without calls that would need parts.
class OpenChannel : public CCameraZQ20Sub {
 public:
  using CCameraZQ20Sub::CCameraZQ20Sub;
  using CCameraZQ20Sub::m_siaBinning;
  using CCameraZQ20Sub::m_siaMode;
};

// How a row's operation treats an armed software trigger. kNone does not touch it, kAround pauses
// before the change and re-arms after it, and kAfter re-evaluates it after a successful change.
enum class Toggle { kNone, kAround, kAfter };

// One forwarded operation: its function id, whether the camera checks the call mode (the others
// hand it to the part), its trigger handling, whether it ends in a part call that a channel
// without parts refuses, and the call itself with the caller's mode.
struct Row {
  // Label printed by SCOPED_TRACE and failure messages.
  const char* name;
  // Id looked up with GetFuncEnable. Some getters and setters share one id (103, 181 and 202
  // appear twice), so ids are not unique across rows.
  int32_t function;
  // True when the camera itself refuses call mode 0 with kCAM_WRONG_SYNCHRONIZED_MODE. False when
  // the mode goes on to the part.
  bool modeChecked;
  // Expected trigger handling, checked only in the armed-trigger test.
  Toggle toggle;
  // False for operations the channel answers itself. The pair-copy test skips those rows because a
  // part-less channel need not refuse them.
  bool reachesPart;
  // Takes the camera and the call mode. Each lambda returns the operation's int result and
  // discards any out-values.
  std::function<int(CCameraZQ20&, int)> call;
};

// Shared arguments for the table's calls. The region covers 100 by 100 pixels from the origin, the
// shutter is 1/100, and the rest are zero-initialised.
tagCAM_RECTANGLE_EX g_region{0, 0, 99, 99};
tagCAM_RATIONAL g_shutter{1, 100};
tagCAM_ROTATE_RATIONALS g_rotation{};
tagCAM_AREA_AVE_EX g_average{};
tagCAM_IP_LEVEL_ADJUST_EX g_level{};
tagCAM_EST_DECIMAL g_matrix34[3][4]{};
tagCAM_EST_DECIMAL g_matrix2[3][2]{};
CAM_IP_NOISE_SUPPRESSION_INFO g_suppression{};
int16_t g_lutPlane[3][4096]{};
// Three plane pointers for SetIPLut and GetIPLut, each plane holding 4096 int16 entries.
int16_t* g_lut[3] = {g_lutPlane[0], g_lutPlane[1], g_lutPlane[2]};

// Casts a plain number to an enum type so that a row can pass an enumerator by its value.
template <typename E>
E As(int32_t value) {
  return static_cast<E>(value);
}

// clang-format off
std::vector<Row> ForwardingTable() {
  // Builds one Row. The call object is moved in rather than copied.
  const auto r = [](const char* name, int32_t function, bool mode, Toggle toggle, bool part,
                    std::function<int(CCameraZQ20&, int)> call) {
    return Row{name, function, mode, toggle, part, std::move(call)};
  };
  // Named flags that make the table readable: kMode and kCaller fill modeChecked, and kPart and
  // kChannel fill reachesPart.
  constexpr bool kMode = true;
  constexpr bool kCaller = false;
  constexpr bool kPart = true;
  constexpr bool kChannel = false;
  const Toggle none = Toggle::kNone;
  const Toggle around = Toggle::kAround;
  return {
      // Exposure and automatic exposure.
      r("SetEXPAdjustment", 72, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPAdjustment(m, 0); }),
      r("GetEXPAdjustment", 73, kMode, none, kPart, [](auto& c, int m) { int32_t v; return c.GetEXPAdjustment(m, &v); }),
      r("SetEXPAeRegion", 75, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPAeRegion(m, &g_region); }),
      r("GetEXPAeRegion", 76, kMode, none, kPart, [](auto& c, int m) { tagCAM_RECTANGLE_EX v; return c.GetEXPAeRegion(m, &v); }),
      r("SetEXPMode", 77, kCaller, around, kPart, [](auto& c, int m) { return c.SetEXPMode(m, As<tagCAM_EXP_MODE>(0)); }),
      r("GetEXPMode", 78, kMode, none, kPart, [](auto& c, int m) { tagCAM_EXP_MODE v; return c.GetEXPMode(m, &v); }),
      r("SetEXPAeLock", 79, kMode, none, kPart, [](auto& c, int m) { return c.SetEXPAeLock(m, As<tagCAM_AE_LOCK_STATE>(0)); }),
      r("GetEXPAeLock", 80, kMode, none, kPart, [](auto& c, int m) { tagCAM_AE_LOCK_STATE v; return c.GetEXPAeLock(m, &v); }),
      r("SetEXPTargetValue", 81, kMode, none, kChannel, [](auto& c, int m) { return c.SetEXPTargetValue(m, 100); }),
      r("GetEXPTargetValue", 82, kMode, none, kPart, [](auto& c, int m) { uint32_t v; return c.GetEXPTargetValue(m, &v); }),
      r("GetEXPExposedStatus", 83, kMode, none, kPart, [](auto& c, int m) { tagCAM_AE_STATUS v; return c.GetEXPExposedStatus(m, &v); }),
      r("StopExpOneTime", 84, kMode, none, kPart, [](auto& c, int m) { return c.StopExpOneTime(m); }),
      r("SetEXPAeShutterSpeed", 85, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPAeShutterSpeed(m, &g_shutter); }),
      r("GetEXPAeShutterSpeed", 86, kMode, none, kPart, [](auto& c, int m) { tagCAM_RATIONAL v; return c.GetEXPAeShutterSpeed(m, &v); }),
      r("SetEXPManualShutterSpeed", 87, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPManualShutterSpeed(m, &g_shutter); }),
      r("GetEXPManualShutterSpeed", 88, kMode, none, kPart, [](auto& c, int m) { tagCAM_RATIONAL v; return c.GetEXPManualShutterSpeed(m, &v); }),
      r("SetEXPIso", 89, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPIso(m, 200); }),
      r("GetEXPIso", 90, kMode, none, kPart, [](auto& c, int m) { int32_t v; return c.GetEXPIso(m, &v); }),
      r("SetEXPOneTimeAEConditions", 91, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPOneTimeAEConditions(m, 5, 1000); }),
      r("GetEXPOneTimeAEConditions", 92, kMode, none, kPart, [](auto& c, int m) { int32_t a, b; return c.GetEXPOneTimeAEConditions(m, &a, &b); }),
      r("GetEXPAeValue", 93, kMode, none, kPart, [](auto& c, int m) { uint32_t v; return c.GetEXPAeValue(m, &v); }),
      r("AveEXPAePixels", 94, kMode, none, kPart, [](auto& c, int m) { return c.AveEXPAePixels(m, &g_average); }),
      r("SetEXPIsoGain", 95, kMode, none, kPart, [](auto& c, int m) { return c.SetEXPIsoGain(m, 1, 1); }),
      r("GetEXPIsoGain", 96, kMode, none, kPart, [](auto& c, int m) { int32_t a, b; return c.GetEXPIsoGain(m, &a, &b); }),
      r("SetEXPGainedExposureMode", 97, kMode, none, kPart, [](auto& c, int m) { return c.SetEXPGainedExposureMode(m, As<tagCAM_EXP_GAINED_EXPOSURE_MODE>(0)); }),
      r("GetEXPGainedExposureMode", 98, kMode, none, kPart, [](auto& c, int m) { tagCAM_EXP_GAINED_EXPOSURE_MODE v; return c.GetEXPGainedExposureMode(m, &v); }),
      r("SetEXPRealExposureLimit", 101, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPRealExposureLimit(m, &g_shutter); }),
      r("GetEXPRealExposureLimit", 102, kMode, none, kPart, [](auto& c, int m) { tagCAM_RATIONAL v; return c.GetEXPRealExposureLimit(m, &v); }),
      r("SetEXPAeHistRegion", 203, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPAeHistRegion(m, &g_region); }),
      r("GetEXPAeHistRegion", 204, kMode, none, kPart, [](auto& c, int m) { tagCAM_RECTANGLE_EX v; return c.GetEXPAeHistRegion(m, &v); }),
      r("SetEXPAeHistCoef", 205, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPAeHistCoef(m, 1, 1, 1); }),
      r("GetEXPAeHistCoef", 206, kMode, none, kPart, [](auto& c, int m) { double a, b, e; return c.GetEXPAeHistCoef(m, &a, &b, &e); }),
      r("SetEXPSFL2Param", 229, kMode, around, kPart, [](auto& c, int m) { return c.SetEXPSFL2Param(m, As<tagCAM_AE_SFL2_MODE>(0), 1, 1); }),
      r("SetExposureRotation", 202, kMode, none, kPart, [](auto& c, int m) { return c.SetExposureRotation(m, 1, &g_rotation); }),
      r("GetExposureRotation", 202, kMode, none, kPart, [](auto& c, int m) { uint32_t n; return c.GetExposureRotation(m, &n, &g_rotation); }),
      r("SetAutoAETargetValueMode", 230, kMode, none, kPart, [](auto& c, int m) { return c.SetAutoAETargetValueMode(m, 0); }),
      r("GetAutoAETargetValueMode", 231, kMode, none, kPart, [](auto& c, int m) { int v; return c.GetAutoAETargetValueMode(m, &v); }),
      // White balance, black balance, focus.
      r("CalibrateWBBalance", 110, kCaller, none, kPart, [](auto& c, int m) { return c.CalibrateWBBalance(m); }),
      r("SetWBMode", 111, kMode, none, kPart, [](auto& c, int m) { return c.SetWBMode(m, As<tagCAM_WB_MODE>(2)); }),
      r("GetWBMode", 112, kMode, none, kPart, [](auto& c, int m) { tagCAM_WB_MODE v; return c.GetWBMode(m, &v); }),
      r("SetWBRegion", 113, kMode, none, kPart, [](auto& c, int m) { return c.SetWBRegion(m, &g_region); }),
      r("GetWBRegion", 114, kMode, none, kPart, [](auto& c, int m) { tagCAM_RECTANGLE_EX v; return c.GetWBRegion(m, &v); }),
      r("SetWBRGBGain", 115, kMode, none, kPart, [](auto& c, int m) { return c.SetWBRGBGain(m, 1, 1, 1); }),
      r("GetWBRGBGain", 116, kMode, none, kPart, [](auto& c, int m) { double a, b, e; return c.GetWBRGBGain(m, &a, &b, &e); }),
      r("AveWBPixels", 117, kMode, none, kPart, [](auto& c, int m) { return c.AveWBPixels(m, &g_average); }),
      r("CalibrateBBBalance", 118, kCaller, none, kPart, [](auto& c, int m) { return c.CalibrateBBBalance(m); }),
      r("SetBBMode", 119, kMode, none, kPart, [](auto& c, int m) { return c.SetBBMode(m, As<tagCAM_BB_MODE>(0)); }),
      r("GetBBMode", 120, kMode, none, kPart, [](auto& c, int m) { tagCAM_BB_MODE v; return c.GetBBMode(m, &v); }),
      r("SetBBRegion", 121, kMode, none, kPart, [](auto& c, int m) { return c.SetBBRegion(m, &g_region); }),
      r("GetBBRegion", 122, kMode, none, kPart, [](auto& c, int m) { tagCAM_RECTANGLE_EX v; return c.GetBBRegion(m, &v); }),
      r("SetBBRGBOffset", 123, kMode, none, kPart, [](auto& c, int m) { return c.SetBBRGBOffset(m, 0, 0, 0); }),
      r("GetBBRGBOffset", 124, kMode, none, kPart, [](auto& c, int m) { int16_t a, b, e; return c.GetBBRGBOffset(m, &a, &b, &e); }),
      r("AveBBPixels", 125, kMode, none, kPart, [](auto& c, int m) { return c.AveBBPixels(m, &g_average); }),
      r("GetFCSIndicatorValue", 103, kMode, none, kPart, [](auto& c, int m) { int32_t a, b, e, f; return c.GetFCSIndicatorValue(m, &a, &b, &e, &f); }),
      r("GetFCSIndicator32Value", 103, kMode, none, kPart, [](auto& c, int m) { int32_t a, b; uint32_t e, f; return c.GetFCSIndicator32Value(m, &a, &b, &e, &f); }),
      r("SetFCSRegion", 104, kMode, none, kPart, [](auto& c, int m) { return c.SetFCSRegion(m, &g_region); }),
      r("GetFCSRegion", 105, kMode, none, kPart, [](auto& c, int m) { tagCAM_RECTANGLE_EX v; return c.GetFCSRegion(m, &v); }),
      r("ResetFCS", 106, kCaller, none, kPart, [](auto& c, int m) { return c.ResetFCS(m); }),
      r("StartFCS", 107, kCaller, none, kPart, [](auto& c, int m) { return c.StartFCS(m); }),
      r("StopFCS", 108, kCaller, none, kPart, [](auto& c, int m) { return c.StopFCS(m); }),
      r("AveFCSPixels", 109, kMode, none, kPart, [](auto& c, int m) { return c.AveFCSPixels(m, &g_average); }),
      // Image processing.
      r("SetIPOrientation", 126, kMode, around, kChannel, [](auto& c, int m) { return c.SetIPOrientation(m, As<tagCAM_IP_ORIENTATION>(0), 0); }),
      r("GetIPOrientation", 127, kMode, none, kPart, [](auto& c, int m) { tagCAM_IP_ORIENTATION v; int32_t f; return c.GetIPOrientation(m, &v, &f); }),
      r("SetIPSharpness", 128, kMode, around, kPart, [](auto& c, int m) { return c.SetIPSharpness(m, As<tagCAM_IP_SHARPNESS>(2)); }),
      r("GetIPSharpness", 129, kMode, none, kPart, [](auto& c, int m) { tagCAM_IP_SHARPNESS v; return c.GetIPSharpness(m, &v); }),
      r("SetIPLuminanceLevel", 132, kMode, none, kPart, [](auto& c, int m) { return c.SetIPLuminanceLevel(m, &g_level); }),
      r("GetIPLuminanceLevel", 133, kMode, none, kPart, [](auto& c, int m) { tagCAM_IP_LEVEL_ADJUST_EX v; return c.GetIPLuminanceLevel(m, &v); }),
      r("SetIPContrastMode", 134, kMode, around, kChannel, [](auto& c, int m) { return c.SetIPContrastMode(m, As<tagCAM_IP_CONTRAST_MODE>(1)); }),
      r("GetIPContrastMode", 135, kMode, none, kPart, [](auto& c, int m) { tagCAM_IP_CONTRAST_MODE v; return c.GetIPContrastMode(m, &v); }),
      r("SetIPLut", 136, kMode, none, kPart, [](auto& c, int m) { return c.SetIPLut(m, g_lut); }),
      r("GetIPLut", 137, kMode, none, kPart, [](auto& c, int m) { return c.GetIPLut(m, g_lut); }),
      r("SetIP3x4Matrix", 138, kMode, none, kPart, [](auto& c, int m) { return c.SetIP3x4Matrix(m, g_matrix34); }),
      r("GetIP3x4Matrix", 139, kMode, none, kPart, [](auto& c, int m) { return c.GetIP3x4Matrix(m, g_matrix34); }),
      r("SetIPChromaKeyMatrix", 140, kMode, none, kPart, [](auto& c, int m) { return c.SetIPChromaKeyMatrix(m, g_matrix2); }),
      r("GetIPChromaKeyMatrix", 141, kMode, none, kPart, [](auto& c, int m) { return c.GetIPChromaKeyMatrix(m, g_matrix2); }),
      r("GetIPOBClamp", 150, kMode, none, kPart, [](auto& c, int m) { int32_t v; return c.GetIPOBClamp(m, &v); }),
      r("SetIPColorSpace", 181, kMode, around, kPart, [](auto& c, int m) { return c.SetIPColorSpace(m, As<tagCAM_IP_COLOR_SPACE_MODE>(0)); }),
      r("GetIPColorSpace", 181, kMode, none, kPart, [](auto& c, int m) { tagCAM_IP_COLOR_SPACE_MODE v; return c.GetIPColorSpace(m, &v); }),
      r("SetAntiHalationMode", 209, kMode, around, kPart, [](auto& c, int m) { return c.SetAntiHalationMode(m, As<tagCAM_IP_ANTI_HALATION_MODE>(0), 0, 0, 0); }),
      r("GetAntiHalationMode", 210, kMode, none, kPart, [](auto& c, int m) { tagCAM_IP_ANTI_HALATION_MODE v; int32_t a, b, e; return c.GetAntiHalationMode(m, &v, &a, &b, &e, &g_suppression); }),
      r("SetDevNoiseReductionMode", 211, kMode, around, kPart, [](auto& c, int m) { return c.SetDevNoiseReductionMode(m, As<tagCAM_IP_DEV_NR_MODE>(0)); }),
      r("GetDevNoiseReductionMode", 212, kMode, none, kPart, [](auto& c, int m) { tagCAM_IP_DEV_NR_MODE v; return c.GetDevNoiseReductionMode(m, &v); }),
      r("SetBleachCorrectionMode", 213, kMode, none, kChannel, [](auto& c, int m) { return c.SetBleachCorrectionMode(m, As<tagCAM_IP_BLEACH_CORRECTION_MODE>(0)); }),
      r("GetBleachCorrectionMode", 214, kMode, none, kChannel, [](auto& c, int m) { tagCAM_IP_BLEACH_CORRECTION_MODE v; return c.GetBleachCorrectionMode(m, &v); }),
      r("Set8ColorAdjustmentMode", 217, kMode, around, kPart, [](auto& c, int m) { return c.Set8ColorAdjustmentMode(m, As<tagCAM_IP_8COLOR_ADJUSTMENT_MODE>(1), 0, 0, 0, 0); }),
      r("SetIPPixelDefectsMode", 236, kMode, none, kChannel, [](auto& c, int m) { return c.SetIPPixelDefectsMode(m, As<tagCAM_IP_PIXEC_DEFECTS_MODE>(1)); }),
      r("GetIPPixelDefectsMode", 237, kMode, none, kChannel, [](auto& c, int m) { tagCAM_IP_PIXEC_DEFECTS_MODE v; return c.GetIPPixelDefectsMode(m, &v); }),
      // Recording and still image.
      r("SetRECBinningMode", 36, kMode, none, kChannel, [](auto& c, int m) { return c.SetRECBinningMode(m, As<tagCAM_REC_BINNING_MODE>(0)); }),
      r("GetRECBinningMode", 37, kMode, none, kChannel, [](auto& c, int m) { tagCAM_REC_BINNING_MODE v; return c.GetRECBinningMode(m, &v); }),
      r("SetRECImageSize", 39, kMode, none, kChannel, [](auto& c, int m) { return c.SetRECImageSize(m, 1360, 1024); }),
      r("GetRECImageSize", 40, kMode, none, kChannel, [](auto& c, int m) { int32_t w, h; return c.GetRECImageSize(m, &w, &h); }),
      r("SetRECTrimmingRegion", 46, kMode, none, kChannel, [](auto& c, int m) { return c.SetRECTrimmingRegion(m, 0, &g_region); }),
      r("GetRECTrimmingRegion", 47, kMode, none, kChannel, [](auto& c, int m) { tagCAM_RECTANGLE_EX v; return c.GetRECTrimmingRegion(m, 0, &v); }),
      r("SetSIAAccumulateMode", 51, kMode, none, kChannel, [](auto& c, int m) { return c.SetSIAAccumulateMode(m, As<tagCAM_SIA_ACCUMULATE_MODE>(0)); }),
      r("GetSIAAccumulateMode", 52, kMode, none, kChannel, [](auto& c, int m) { tagCAM_SIA_ACCUMULATE_MODE v; return c.GetSIAAccumulateMode(m, &v); }),
      r("SetSIAAccumulateTimes", 53, kMode, none, kChannel, [](auto& c, int m) { return c.SetSIAAccumulateTimes(m, 1); }),
      r("GetSIAAccumulateTimes", 54, kMode, none, kChannel, [](auto& c, int m) { int32_t v; return c.GetSIAAccumulateTimes(m, &v); }),
      r("SetSIABytesAChannel", 55, kMode, around, kChannel, [](auto& c, int m) { return c.SetSIABytesAChannel(m, 1); }),
      r("GetSIABytesAChannel", 56, kMode, none, kChannel, [](auto& c, int m) { int32_t v; return c.GetSIABytesAChannel(m, &v); }),
      r("SetSIAShiftBitsFor16", 57, kMode, none, kChannel, [](auto& c, int m) { return c.SetSIAShiftBitsFor16(m, 2); }),
      r("GetSIAShiftBitsFor16", 58, kMode, none, kChannel, [](auto& c, int m) { int32_t v; return c.GetSIAShiftBitsFor16(m, &v); }),
      r("SetSIABinningMode", 61, kMode, around, kChannel, [](auto& c, int m) { return c.SetSIABinningMode(m, As<tagCAM_SIA_BINNING_MODE>(0)); }),
      r("GetSIABinningMode", 62, kMode, none, kChannel, [](auto& c, int m) { tagCAM_SIA_BINNING_MODE v; return c.GetSIABinningMode(m, &v); }),
      r("SetSIATrimmingRegion", 63, kMode, none, kChannel, [](auto& c, int m) { return c.SetSIATrimmingRegion(m, nullptr); }),
      r("GetSIATrimmingRegion", 64, kMode, none, kChannel, [](auto& c, int m) { tagCAM_RECTANGLE_EX v; return c.GetSIATrimmingRegion(m, &v); }),
      r("GetSIACaptureImageSize", 65, kMode, none, kChannel, [](auto& c, int m) { int32_t w, h; return c.GetSIACaptureImageSize(m, &w, &h, nullptr, nullptr); }),
      r("SetSIACCDImageType", 70, kMode, none, kChannel, [](auto& c, int m) { return c.SetSIACCDImageType(m, As<tagCAM_SIA_CCD_IMAGE_TYPE>(0)); }),
      r("GetSIACCDImageType", 71, kMode, none, kChannel, [](auto& c, int m) { tagCAM_SIA_CCD_IMAGE_TYPE v; return c.GetSIACCDImageType(m, &v); }),
      r("SetSIAImageSizeAndMode", 221, kMode, Toggle::kAfter, kChannel, [](auto& c, int m) { return c.SetSIAImageSizeAndMode(m, 1360, 1024, As<tagCAM_SIA_SHIFT_MODE>(0)); }),
      r("GetSIAImageSizeAndMode", 222, kMode, none, kChannel, [](auto& c, int m) { int32_t w, h; tagCAM_SIA_SHIFT_MODE v; return c.GetSIAImageSizeAndMode(m, &w, &h, &v); }),
      // Live-view settings.
      r("SetLVImageSize", 22, kMode, none, kChannel, [](auto& c, int m) { return c.SetLVImageSize(m, 1360, 1024); }),
      r("GetLVImageSize", 23, kMode, none, kChannel, [](auto& c, int m) { int32_t w, h; return c.GetLVImageSize(m, &w, &h); }),
      r("SetLVBinningMode", 24, kMode, none, kChannel, [](auto& c, int m) { return c.SetLVBinningMode(m, As<tagCAM_LV_BINNING_MODE>(0)); }),
      r("GetLVBinningMode", 25, kMode, none, kChannel, [](auto& c, int m) { tagCAM_LV_BINNING_MODE v; return c.GetLVBinningMode(m, &v); }),
      r("SetLVCCDImageType", 32, kMode, none, kChannel, [](auto& c, int m) { return c.SetLVCCDImageType(m, As<tagCAM_LV_CCD_IMAGE_TYPE>(0)); }),
      r("GetLVCCDImageType", 33, kMode, none, kChannel, [](auto& c, int m) { tagCAM_LV_CCD_IMAGE_TYPE v; return c.GetLVCCDImageType(m, &v); }),
      r("SetLVROI", 195, kMode, none, kChannel, [](auto& c, int m) { return c.SetLVROI(m, nullptr); }),
      r("GetLVROI", 196, kMode, none, kChannel, [](auto& c, int m) { tagCAM_RECTANGLE_EX v; return c.GetLVROI(m, &v); }),
      r("SetLVShiftBitsFor16", 166, kMode, none, kChannel, [](auto& c, int m) { return c.SetLVShiftBitsFor16(m, 2); }),
      r("GetLVShiftBitsFor16", 167, kMode, none, kChannel, [](auto& c, int m) { int32_t v; return c.GetLVShiftBitsFor16(m, &v); }),
      r("SetLVBytesAChannel", 168, kMode, none, kChannel, [](auto& c, int m) { return c.SetLVBytesAChannel(m, 1); }),
      r("GetLVBytesAChannel", 169, kMode, none, kChannel, [](auto& c, int m) { int32_t v; return c.GetLVBytesAChannel(m, &v); }),
  };
}
// clang-format on

constexpr int32_t kSentinelError = 123;
// Like kSentinelError, this is a value the tests seed into an error pair. Finding it unchanged
// afterwards shows that the call did not overwrite the pair.
constexpr int32_t kSentinelDetail = 1017;
// Colour-mode value with no channel behind it. Calls that pass the camera's own checks then have
// no channel to reach.
constexpr int32_t kNoSuchSensor = 7;

// Both channels without parts; the extended image processor fitted so that the halation and
// noise-reduction operations reach their channel.
class ZQ20ForwardingTableTest : public ::testing::Test {
 protected:
  // Creates both channels part-less and the camera in idle, so each test starts from the same
  // camera.
  void SetUp() override {
    // Both channels receive info_'s address, which is why info_ is declared before camera_ and is
    // destroyed after it.
    camera_.m_channels[CCameraZQ20::kColorSensor] = std::make_unique<OpenChannel>(0, nullptr, &info_);
    camera_.m_channels[CCameraZQ20::kMonoSensor] = std::make_unique<OpenChannel>(1, nullptr, &info_);
    camera_.m_extendImageProcessor = 1;
    camera_.SetState(kCamStateIdle);
  }
  // The camera's own error and detail codes, compared as one value.
  std::pair<int32_t, int32_t> Pair() const { return {camera_.ErrorCode(), camera_.DetailCode()}; }
  // Puts the camera in the first of ready, live view and recording that allows the row's function
  // (the one-time AE stop and the calibrations need live frames).
  void EnableState(const Row& row) {
    // Tries idle, then live view, then recording, and keeps the first state whose enable column
    // allows the function. This way the function-enable check cannot be the reason a row's call
    // fails.
    for (int32_t state : {kCamStateIdle, kCamStateLiveView, kCamStateRecording}) {
      if (camera_.GetFuncEnable(row.function, state) != 0) {
        camera_.SetState(state);
        return;
      }
    }
    // ADD_FAILURE does not stop the test, so the row's call still runs in the last state that was
    // tried.
    ADD_FAILURE() << row.name << " is allowed in none of states 4 to 6";
  }
  // The colour channel. The tests seed its error pair and then expect to see it copied into the
  // camera's pair when a call reaches it with mode 1.
  CCameraZQ20Sub& Colour() { return *camera_.m_channels[CCameraZQ20::kColorSensor]; }

  CAM_IMAGE_INFO_V2 info_{};
  ForwardingProbe camera_;
};

// The initializing state must be refused for every id. Otherwise the next test, which relies on
// that refusal, would be checking nothing for that row.
TEST_F(ZQ20ForwardingTableTest, TheTableMatchesTheFunctionIds) {
  // A row whose id the state-3 column allowed would not test the refusal below.
  for (const Row& row : ForwardingTable()) {
    EXPECT_EQ(camera_.GetFuncEnable(row.function, kCamStateInitializing), 0) << row.name;
  }
}

// A trigger request is set so that any pause or re-arm would show in the trigger history. The
// colour channel's pair is seeded so that any copy would show in the camera's pair.
TEST_F(ZQ20ForwardingTableTest, ARefusedFunctionGivesFourBeforeAnythingElse) {
  camera_.SetSWTriggerRequest(true);
  for (const Row& row : ForwardingTable()) {
    SCOPED_TRACE(row.name);
    camera_.SetState(kCamStateInitializing);
    camera_.SetErrors(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR);
    Colour().SetErrors(kSentinelError, kSentinelDetail);
    camera_.trigger.clear();
    // Call mode 0 as well: the state is refused first.
    EXPECT_EQ(row.call(camera_, 0), 0);
    // The camera's own refusal: an invalid-state error with no detail, and neither the channel's
    // pair nor the trigger touched.
    EXPECT_EQ(Pair(), std::make_pair(int32_t{kCAM_API_CALLED_IN_INVALID_STATE}, int32_t{kCAM_NO_DETAIL_ERROR}));
    EXPECT_EQ(camera_.trigger, "");
    // The refusal must not change the state either.
    EXPECT_EQ(camera_.State(), kCamStateInitializing);
  }
}

TEST_F(ZQ20ForwardingTableTest, CallModeZeroIsRefusedHereOrHandedToThePart) {
  // Without a channel for the colour mode a call that passes the camera's checks ends with
  // FALSE and the camera's pair untouched: only the camera's own refusal of mode 0 shows.
  camera_.m_colorMode = kNoSuchSensor;
  for (const Row& row : ForwardingTable()) {
    SCOPED_TRACE(row.name);
    // Puts the camera in an allowed state first, so that only the mode check or the missing
    // channel can end the call.
    EnableState(row);
    camera_.SetErrors(kSentinelError, kSentinelDetail);
    EXPECT_EQ(row.call(camera_, 0), 0);
    // Rows checked here report the wrong-mode error. The other rows pass mode 0 on, find no
    // channel, and leave the seeded pair as it was.
    if (row.modeChecked) {
      EXPECT_EQ(camera_.ErrorCode(), kCAM_WRONG_SYNCHRONIZED_MODE);
    } else {
      EXPECT_EQ(Pair(), std::make_pair(kSentinelError, kSentinelDetail));
    }
  }
}

TEST_F(ZQ20ForwardingTableTest, WithoutTheActiveChannelNothingIsTouched) {
  camera_.m_colorMode = kNoSuchSensor;
  for (const Row& row : ForwardingTable()) {
    SCOPED_TRACE(row.name);
    // The recorder refuses first (there is none here); halation and noise reduction refuse
    // any sensor but the colour one.
    if (row.function == kFuncSetRECTrimmingRegion || row.function == kFuncSetAntiHalationMode ||
        row.function == kFuncSetDevNoiseReductionMode) {
      continue;
    }
    EnableState(row);
    camera_.SetErrors(kSentinelError, kSentinelDetail);
    // Mode 1 passes any mode check, so the missing channel is the only possible reason for the
    // FALSE result.
    EXPECT_EQ(row.call(camera_, 1), 0);
    EXPECT_EQ(Pair(), std::make_pair(kSentinelError, kSentinelDetail));
  }
}

TEST_F(ZQ20ForwardingTableTest, ARefusingChannelHandsOverItsPair) {
  // A channel without parts refuses every call that ends in a part and keeps its pair.
  for (const Row& row : ForwardingTable()) {
    // Rows the channel answers itself may succeed without parts, so only rows ending in a part are
    // checked.
    if (!row.reachesPart) continue;
    SCOPED_TRACE(row.name);
    EnableState(row);
    // The camera's pair is cleared and the channel's is seeded. Afterwards the camera's pair equal
    // to the seed proves it was copied from the channel.
    camera_.SetErrors(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR);
    Colour().SetErrors(kSentinelError, kSentinelDetail);
    EXPECT_EQ(row.call(camera_, 1), 0);
    EXPECT_EQ(Pair(), std::make_pair(kSentinelError, kSentinelDetail));
  }
}

TEST_F(ZQ20ForwardingTableTest, AnArmedTriggerIsPausedAndReArmedAroundTheChangesThatNeedIt) {
  camera_.SetSWTriggerRequest(true);
  for (const Row& row : ForwardingTable()) {
    SCOPED_TRACE(row.name);
    // Every row starts from an armed trigger with an empty history.
    camera_.SetState(kCamStateSWTriggerArmed);
    camera_.trigger.clear();
    // Enablement is read from the armed-state column itself, because that column decides whether
    // the call gets past the function check.
    const bool enabled = camera_.GetFuncEnable(row.function, kCamStateSWTriggerArmed) != 0;
    const int result = row.call(camera_, 1);
    // A call refused by the armed state must fail before any pause.
    if (!enabled) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(camera_.ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
      EXPECT_EQ(camera_.trigger, "");
      continue;
    }
    switch (row.toggle) {
      case Toggle::kAround:
        // Also when the channel refused the value.
        EXPECT_EQ(camera_.trigger, "PR");
        // After "PR" the probe's re-arm has set the armed state again, and the check after the
        // switch confirms it.
        break;
      case Toggle::kAfter:
        // The colour sensor is active: a successful change finds the trigger armed and pauses it.
        EXPECT_EQ(camera_.trigger, result != 0 ? "P" : "");
        // A kAfter pause leaves the probe idle, so the armed-state check after the switch is
        // skipped for these rows.
        continue;
      case Toggle::kNone:
        EXPECT_EQ(camera_.trigger, "");
        break;
    }
    EXPECT_EQ(camera_.State(), kCamStateSWTriggerArmed);
  }
}

// This fixture sets no trigger request here, so no row may pause or re-arm, whatever its Toggle
// value.
TEST_F(ZQ20ForwardingTableTest, WithoutATriggerRequestNothingIsToggled) {
  for (const Row& row : ForwardingTable()) {
    SCOPED_TRACE(row.name);
    EnableState(row);
    camera_.trigger.clear();
    // Only the trigger history matters here, so the result is not checked.
    row.call(camera_, 1);
    EXPECT_EQ(camera_.trigger, "");
  }
}

// Each case gives the active sensor, the still-capture mode, the binning and whether the trigger
// starts armed, with the expected history. For example, sensor 1, mode 0 and binning 0 from idle
// gives "R" (restarted); the same sensor already armed with binning 1 gives "" (left running);
// mode 1 or binning 3 while armed gives "P". Sensor 0 pauses an armed trigger and does not restart
// an idle one.
TEST_F(ZQ20ForwardingTableTest, StillSettingsDecideWhetherTheTriggerRuns) {
  struct Case {
    int32_t sensor;
    int32_t captureMode;
    int32_t binning;
    bool armed;
    const char* expected;
  };
  const Case cases[] = {
      {1, 0, 0, false, "R"}, {1, 0, 2, false, "R"}, {1, 0, 1, true, ""},  {1, 1, 0, true, "P"},
      {1, 4, 0, false, ""},  {1, 0, 3, true, "P"},  {0, 0, 0, true, "P"}, {0, 0, 0, false, ""},
  };
  camera_.SetSWTriggerRequest(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sensor << " " << c.captureMode << " " << c.binning << " " << c.armed);
    camera_.m_colorMode = c.sensor;
    // m_channels is indexed by the sensor value, so the case's settings go into the channel the
    // camera will consult.
    auto* channel = static_cast<OpenChannel*>(camera_.m_channels[c.sensor].get());
    channel->m_siaMode = c.captureMode;
    channel->m_siaBinning = c.binning;
    // The start state decides which change is possible: only an armed trigger can be paused, and a
    // restart is seen from idle.
    camera_.SetState(c.armed ? kCamStateSWTriggerArmed : kCamStateIdle);
    camera_.trigger.clear();
    // Argument 0 is used for every case here; the no-request part of the test also calls with
    // argument 1.
    EXPECT_EQ(camera_.PauseOrRestartSWTrigger(0), 1);
    EXPECT_EQ(camera_.trigger, c.expected);
  }
  // No request: nothing to re-evaluate.
  camera_.SetSWTriggerRequest(false);
  camera_.trigger.clear();
  EXPECT_EQ(camera_.PauseOrRestartSWTrigger(0), 1);
  EXPECT_EQ(camera_.PauseOrRestartSWTrigger(1), 1);
  EXPECT_EQ(camera_.trigger, "");
}

// Sensor 1 is made active, with live view delivered and the trigger armed, so that any pause,
// restart or toggle would show.
TEST_F(ZQ20ForwardingTableTest, TheMonochromeSensorRefusesHalationAndNoiseReductionBeforeAnyPause) {
  camera_.m_colorMode = CCameraZQ20::kMonoSensor;
  camera_.m_lvState.store(E_CAMSTATE_LV_DELIVERED);
  camera_.SetSWTriggerRequest(true);
  camera_.SetState(kCamStateSWTriggerArmed);
  EXPECT_EQ(camera_.SetAntiHalationMode(1, As<tagCAM_IP_ANTI_HALATION_MODE>(1), 0, 0, 0), 0);
  EXPECT_EQ(camera_.ErrorCode(), kCAM_NOT_SUPPORTED);
  EXPECT_EQ(camera_.SetDevNoiseReductionMode(1, As<tagCAM_IP_DEV_NR_MODE>(1)), 0);
  EXPECT_EQ(camera_.ErrorCode(), kCAM_NOT_SUPPORTED);
  // The live-view sub-state, the restart list and the trigger history are all untouched, which
  // shows the refusal came before any pause.
  EXPECT_EQ(camera_.m_lvState.load(), E_CAMSTATE_LV_DELIVERED);
  EXPECT_TRUE(camera_.restarts.empty());
  EXPECT_EQ(camera_.trigger, "");
  // Without the extended image processor even the colour sensor refuses, the getters too.
  camera_.m_colorMode = CCameraZQ20::kColorSensor;
  // The colour sensor is made active again and the extended image processor is removed, to check
  // the getters too.
  camera_.m_extendImageProcessor = 0;
  tagCAM_IP_DEV_NR_MODE nr{};
  EXPECT_EQ(camera_.GetDevNoiseReductionMode(1, &nr), 0);
  EXPECT_EQ(camera_.ErrorCode(), kCAM_NOT_SUPPORTED);
}

// The limit is checked only while a trigger is requested. With a request, 1/20000 and 1/40000 are
// refused, 1/19999 passes the check, and a zero numerator is refused. Without a request, 1/20000
// passes the check. Passing cases still end in FALSE, because the part-less channel refuses them.
TEST_F(ZQ20ForwardingTableTest, ShutterSpeedsOfAnArmedTriggerMustBeLongerThanOneTwentyThousandth) {
  struct Case {
    bool requested;
    tagCAM_RATIONAL speed;
    bool refused;
  };
  const Case cases[] = {{true, {1, 20000}, true},
                        {true, {1, 40000}, true},
                        {true, {1, 19999}, false},
                        {false, {1, 20000}, false},
                        {true, {0, 1}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requested << " " << c.speed.numerator << "/" << c.speed.denominator);
    camera_.SetSWTriggerRequest(c.requested);
    camera_.SetState(kCamStateIdle);
    // The camera's pair is cleared and the channel's seeded, so the final error tells a camera
    // refusal (the trigger shutter error) from a channel refusal (the seeded value).
    camera_.SetErrors(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR);
    Colour().SetErrors(kSentinelError, kSentinelDetail);
    tagCAM_RATIONAL speed = c.speed;
    EXPECT_EQ(camera_.SetEXPManualShutterSpeed(1, &speed), 0);
    // Both shutter setters must fail. The error check that follows reads the pair left by this
    // second call.
    EXPECT_EQ(camera_.SetEXPAeShutterSpeed(1, &speed), 0);
    // A refusal here comes before the channel; otherwise the part-less channel refuses.
    EXPECT_EQ(camera_.ErrorCode(), c.refused ? int32_t{kCAM_SW_TRIGGER_SHUTTER_TOO_SHORT} : kSentinelError);
  }
  // A null speed is refused as an invalid parameter before any other check.
  EXPECT_EQ(camera_.SetEXPManualShutterSpeed(1, nullptr), 0);
  EXPECT_EQ(camera_.ErrorCode(), kCAM_API_INVALID_PARAM);
}

// With recording on, even mode 0 gets the invalid-state error. With recording off, the same call
// falls through to the mode check, so the recording check comes first.
TEST_F(ZQ20ForwardingTableTest, RecordingSizeCannotChangeWhileRecording) {
  camera_.m_recording.store(1);
  EXPECT_EQ(camera_.SetRECImageSize(0, 1360, 1024), 0);
  EXPECT_EQ(camera_.ErrorCode(), kCAM_API_CALLED_IN_INVALID_STATE);
  camera_.m_recording.store(0);
  EXPECT_EQ(camera_.SetRECImageSize(0, 1360, 1024), 0);
  EXPECT_EQ(camera_.ErrorCode(), kCAM_WRONG_SYNCHRONIZED_MODE);
}

// --- A ZQ20 whose channels have their parts, on the scripted board -------------------------------

// The camera's live-view restart records the sub-state it found; a paused one is put back.
class LiveProbe : public CCameraZQ20 {
 public:
  using CCameraZQ20::m_colorMode;
  using CCameraZQ20::m_lvState;
  // Shuts the camera down before the base destructor runs.
  ~LiveProbe() override { this->Exit(); }
  // Records the sub-state the same way as the forwarding probe.
  int RestartLVMovie() override {
    const int32_t found = m_lvState.load();
    restarts.push_back(found);
    if (found == E_CAMSTATE_LV_PAUSED_DELIVERED) m_lvState.store(E_CAMSTATE_LV_DELIVERED);
    return 1;
  }
  std::vector<int32_t> restarts;
};

// The camera is not connected to the board's events and has no callback.
class ZQ20ForwardingCameraTest : public ScriptedCameraTest<LiveBoard, LiveProbe> {
 protected:
  void SetUp() override {
    ScriptedCameraTest::SetUp();
    // The idle state is set only when the base set-up had no fatal failure.
    if (!HasFatalFailure()) camera_->SetState(kCamStateIdle);
  }
  // Live view running with the application holding its buffer: a pause shows in the sub-state.
  void LiveViewDelivered() { camera_->m_lvState.store(E_CAMSTATE_LV_DELIVERED); }
};

TEST_F(ZQ20ForwardingCameraTest, RegionsAreRelativeToTheLiveViewROI) {
  // An ROI from (100,100) to (739,611), which is 640 by 512.
  tagCAM_RECTANGLE_EX roi{100, 100, 739, 611};
  ASSERT_EQ(camera_->SetLVROI(1, &roi), 1) << Pair().first;
  ASSERT_EQ(camera_->IsLVROIEnabled(), 1);
  // Reads the ROI back, so width and height follow what the camera actually holds.
  ASSERT_EQ(camera_->GetLVROI(1, &roi), 1);
  const int32_t width = roi.right - roi.left + 1;
  const int32_t height = roi.bottom - roi.top + 1;

  // Region relative to the ROI. It comes back unchanged from the camera, while the part holds it
  // shifted by the ROI origin, here (110,120).
  tagCAM_RECTANGLE_EX inside{10, 20, 109, 119};
  ASSERT_EQ(camera_->SetEXPAeRegion(1, &inside), 1) << Pair().first;
  tagCAM_RECTANGLE_EX back{};
  ASSERT_EQ(camera_->GetEXPAeRegion(1, &back), 1);
  EXPECT_EQ(back.left, inside.left);
  EXPECT_EQ(back.top, inside.top);
  EXPECT_EQ(back.right, inside.right);
  EXPECT_EQ(back.bottom, inside.bottom);
  // The part holds the region in whole-sensor coordinates.
  tagCAM_RECTANGLE_EX held{};
  ASSERT_EQ(camera_->ActiveChannel()->GetEXPAeRegion(&held), 1);
  EXPECT_EQ(held.left, roi.left + inside.left);
  EXPECT_EQ(held.top, roi.top + inside.top);

  // A region leaving the ROI is refused with each part's own error and changes nothing.
  struct Case {
    const char* what;
    std::function<int(tagCAM_RECTANGLE_EX*)> set;
    int error;
  };
  const std::vector<Case> cases = {
      {"AE", [&](tagCAM_RECTANGLE_EX* r) { return camera_->SetEXPAeRegion(1, r); }, kCAM_AE_INVALID_REGION},
      {"white balance", [&](tagCAM_RECTANGLE_EX* r) { return camera_->SetWBRegion(1, r); }, kCAM_WB_INVALID_REGION},
      {"black balance", [&](tagCAM_RECTANGLE_EX* r) { return camera_->SetBBRegion(1, r); }, kCAM_BB_INVALID_REGION},
      {"focus", [&](tagCAM_RECTANGLE_EX* r) { return camera_->SetFCSRegion(1, r); }, kCAM_FCS_INVALID_REGION},
  };
  for (const Case& c : cases) {
    // With a 640-wide ROI this spans 590 to 689, crossing the right edge.
    tagCAM_RECTANGLE_EX outside{width - 50, 10, width + 49, 109};
    EXPECT_EQ(c.set(&outside), 0) << c.what;
    EXPECT_EQ(Pair().first, c.error) << c.what;
    // With a 512-high ROI this spans rows 507 to 606, crossing the bottom edge. Only the FALSE
    // result is checked for it.
    tagCAM_RECTANGLE_EX below{10, height - 5, 109, height + 94};
    EXPECT_EQ(c.set(&below), 0) << c.what;
  }
  // After all the refusals, the AE region is still the one set before them.
  ASSERT_EQ(camera_->GetEXPAeRegion(1, &back), 1);
  EXPECT_EQ(back.left, inside.left);
  EXPECT_EQ(back.right, inside.right);
}

TEST_F(ZQ20ForwardingCameraTest, SettingTheActiveROIAgainPausesNothing) {
  tagCAM_RECTANGLE_EX roi{100, 100, 739, 611};
  ASSERT_EQ(camera_->SetLVROI(1, &roi), 1) << Pair().first;
  // The ROI is read back so the second call passes exactly the values the camera holds.
  ASSERT_EQ(camera_->GetLVROI(1, &roi), 1);
  LiveViewDelivered();
  // Drops restarts from earlier calls, so that only the repeat call is counted.
  camera_->restarts.clear();
  EXPECT_EQ(camera_->SetLVROI(1, &roi), 1);
  EXPECT_TRUE(camera_->restarts.empty());
  EXPECT_EQ(camera_->m_lvState.load(), E_CAMSTATE_LV_DELIVERED);
  // Another ROI is a held setting: paused, changed, restarted.
  tagCAM_RECTANGLE_EX other{0, 0, 679, 511};
  // A 680 by 512 ROI differs from the current one. The single restart found the paused-delivered
  // sub-state, which shows the pause came before the change.
  EXPECT_EQ(camera_->SetLVROI(1, &other), 1) << Pair().first;
  ASSERT_EQ(camera_->restarts.size(), 1u);
  EXPECT_EQ(camera_->restarts[0], E_CAMSTATE_LV_PAUSED_DELIVERED);
}

TEST_F(ZQ20ForwardingCameraTest, ThreeBytesAChannelLeave147AfterAPause) {
  LiveViewDelivered();
  // Three bytes is refused, but only after the pause. The restart still runs and finds the paused
  // sub-state, and the held value remains 1.
  EXPECT_EQ(camera_->SetLVBytesAChannel(1, 3), 0);
  EXPECT_EQ(Pair(), std::make_pair(int{kCAM_LV_INVALID_BYTES_A_CHANNEL}, int{kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->restarts, std::vector<int32_t>{E_CAMSTATE_LV_PAUSED_DELIVERED});
  int32_t bytes = 0;
  ASSERT_EQ(camera_->GetLVBytesAChannel(1, &bytes), 1);
  EXPECT_EQ(bytes, 1);
}

TEST_F(ZQ20ForwardingCameraTest, AnUnsetOrEmptyRecordingTrimmingIsTheWholeLiveImage) {
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(camera_->GetLVImageSize(1, &width, &height), 1);
  // The whole live image in inclusive corners, for example 0..width-1 by 0..height-1.
  const tagCAM_RECTANGLE_EX whole{0, 0, width - 1, height - 1};
  const auto expectRegion = [&](uint32_t key, const tagCAM_RECTANGLE_EX& expected) {
    // Filled with -1 first, so a getter that wrote nothing could not match.
    tagCAM_RECTANGLE_EX region{-1, -1, -1, -1};
    ASSERT_EQ(camera_->GetRECTrimmingRegion(1, key, &region), 1) << key;
    EXPECT_EQ(region.left, expected.left) << key;
    EXPECT_EQ(region.top, expected.top) << key;
    EXPECT_EQ(region.right, expected.right) << key;
    EXPECT_EQ(region.bottom, expected.bottom) << key;
  };
  // The channel keeps regions in the live-view condition they were given in.
  ASSERT_EQ(camera_->ActiveChannel()->SaveLVCondition(), 1);
  // Key 3 was never set, so it reads back as the whole image.
  expectRegion(3, whole);
  // Zero width (left equals right), so it is stored as empty and reads back as the whole image.
  const tagCAM_RECTANGLE_EX flat{10, 10, 10, 50};
  ASSERT_EQ(camera_->SetRECTrimmingRegion(1, 1, &flat), 1) << Pair().first;
  expectRegion(1, whole);
  const tagCAM_RECTANGLE_EX kept{16, 8, 335, 247};
  ASSERT_EQ(camera_->SetRECTrimmingRegion(1, 2, &kept), 1) << Pair().first;
  expectRegion(2, kept);
  // A null output is refused with an invalid-parameter error.
  EXPECT_EQ(camera_->GetRECTrimmingRegion(1, 2, nullptr), 0);
  EXPECT_EQ(Pair().first, kCAM_API_INVALID_PARAM);
}

TEST_F(ZQ20ForwardingCameraTest, EachSensorKeepsItsOwnSettings) {
  // Sets 2 on one sensor. The other sensor still reads its own value of 0, and after each sensor
  // sets its own value, switching back shows neither overwrote the other.
  ASSERT_EQ(camera_->SetEXPAdjustment(1, 2), 1) << Pair().first;
  camera_->m_colorMode = CCameraZQ20::kMonoSensor;
  int32_t adjustment = -1;
  ASSERT_EQ(camera_->GetEXPAdjustment(1, &adjustment), 1);
  EXPECT_EQ(adjustment, 0);
  ASSERT_EQ(camera_->SetEXPAdjustment(1, 1), 1) << Pair().first;
  camera_->m_colorMode = CCameraZQ20::kColorSensor;
  ASSERT_EQ(camera_->GetEXPAdjustment(1, &adjustment), 1);
  EXPECT_EQ(adjustment, 2);
  camera_->m_colorMode = CCameraZQ20::kMonoSensor;
  ASSERT_EQ(camera_->GetEXPAdjustment(1, &adjustment), 1);
  EXPECT_EQ(adjustment, 1);
}

}  // namespace
}  // namespace zq::driver::cif3test
