#pragma once
// The documented ranges of the CAM_ functions' numeric arguments on the ZQ10 (the camera the sweep
// drives), one row per interval: the valid values of an argument are the union of its rows. The
// sweep takes its edge values from here (each limit, the values just outside it, and 0, -1,
// INT32_MIN and INT32_MAX; for real arguments the nearest doubles outside each limit, 0, -1, NaN
// and +-1e300), and a value outside every interval of its argument must be refused. Arguments
// without a row get the edges of their type.
//
// Threads: constant data.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/CamEnums.h"

namespace zq::driver::sweep {

struct ArgumentRange {
  std::string_view exportName;
  size_t argument;  // position after the camera handle; 0 is the call mode where there is one
  int64_t low;      // inclusive
  int64_t high;     // inclusive
};

inline constexpr ArgumentRange kArgumentRanges[] = {
    // The application's own reports: ids 0 to 20; error codes 0 to 187 and the warnings 10000 to
    // 10003.
    {"CAM_OnRegisteredCallbackEx", 0, kCAM_CALLBACK_INIT_COMPLETE, kCamCallbackIdLast},
    {"CAM_OnRegisteredCallbackEx", 3, kCamErrorFirst, kCamErrorLast},
    {"CAM_OnRegisteredCallbackEx", 3, kCamWarningFirst, kCamWarningLast},
    // General operations: the devices the ZQ10 knows (0 to 10 but 9), those with a serial number
    // (head 0, board 1), the power states (off 0, on 1), the ZQ10's CCD target temperature.
    {"CAM_GetVersionEx", 1, kCAM_DEVICE_HEAD, kCAM_DEVICE_BOARD_LIBRARY},
    {"CAM_GetVersionEx", 1, 10, 10},
    {"CAM_SetSerialNumberEx", 1, kCAM_DEVICE_HEAD, kCAM_DEVICE_PCI_BOARD},
    {"CAM_GetSerialNumberEx", 1, kCAM_DEVICE_HEAD, kCAM_DEVICE_PCI_BOARD},
    {"CAM_SetPowerStateEx", 1, kCAM_POWER_ON, kCAM_POWER_OFF},
    {"CAM_SetCCDTargetTemperatureEx", 1, -15, 15},
    // Exposure: adjustment -6 to +6, target value below 256, the one-time AE's count and
    // time-out (ms), the exposure modes the family admits.
    {"CAM_AE_SetAdjustmentEx", 1, -6, 6},
    {"CAM_AE_SetTargetValueEx", 1, 0, 255},
    {"CAM_EXP_SetOneTimeAEConditionsEx", 1, 1, 100},
    {"CAM_EXP_SetOneTimeAEConditionsEx", 2, 0, 100000},
    {"CAM_EXP_SetModeEx", 1, 0, 8},
    {"CAM_AE_SetLockEx", 1, 0, 1},
    {"CAM_EXP_SetGainedExposureModeEx", 1, 0, 0},  // the ZQ10 has no gained exposure
    // White balance: only the manual mode 2 can be set. Black balance: only mode 0.
    {"CAM_WB_SetModeEx", 1, 2, 2},
    {"CAM_BB_SetModeEx", 1, 0, 0},
    // Black balance: each offset below 1024.
    {"CAM_BB_SetRGBOffsetEx", 1, 0, 1023},
    {"CAM_BB_SetRGBOffsetEx", 2, 0, 1023},
    {"CAM_BB_SetRGBOffsetEx", 3, 0, 1023},
    // Image processor: orientation 0 to 3; the ZQ10's sharpness and contrast modes 0 to 2, colour
    // modes 0 and 1, colour space 0 only.
    {"CAM_IP_SetOrientationEx", 1, kCAM_IP_ORIENTATION_NONE, kCAM_IP_ORIENTATION_ROTATE180},
    {"CAM_IP_SetColorEx", 1, 0, 1},
    {"CAM_IP_SetColorSpace", 1, 0, 0},
    {"CAM_IP_SetSharpnessEx", 1, 0, 2},
    {"CAM_IP_SetContrastModeEx", 1, 0, 2},
    // Live view: the ZQ10's binnings 0 to 2, CCD image types 0 and 1.
    {"CAM_LV_SetBinningModeEx", 1, 0, 2},
    {"CAM_LV_SetCCDImageTypeEx", 1, 0, 1},
    // Recording: the live-view binnings; a frame time of 0 (the camera's own) or 15 to 1000 ms;
    // formats 0 to 3.
    {"CAM_REC_SetBinningModeEx", 1, 0, 2},
    {"CAM_REC_StartRecordEx", 3, 0, 0},
    {"CAM_REC_StartRecordEx", 3, 15, 1000},
    {"CAM_REC_StartRecordEx", 8, 0, 3},
    // Still images: accumulate mode 0 to 2 and times 1 to 64, bytes a channel 1 or 2, shift bits
    // -15 to 15; the ZQ10's binnings and CCD image types 0 to 2 and pre-capture modes 0 and 1.
    {"CAM_SIA_SetAccumulateModeEx", 1, 0, 2},
    {"CAM_SIA_SetAccumulateTimesEx", 1, 1, 64},
    {"CAM_SIA_SetBytesAChannelEx", 1, 1, 2},
    {"CAM_SIA_SetShiftBitsFor16Ex", 1, -15, 15},
    {"CAM_SIA_SetBinningModeEx", 1, 0, 2},
    {"CAM_SIA_SetCCDImageTypeEx", 1, 0, 2},
    {"CAM_SIA_SetPreCaptureModeEx", 1, 0, 1},
    // Service operations: EEPROM word addresses 0 to 0x3FFF, camera memory byte addresses 0 to
    // 0xFFFFF, debug registers 0 to 5.
    {"CAM_EST_SetEepromDataEx", 1, 0, 0x3FFF},
    {"CAM_EST_GetEepromDataEx", 1, 0, 0x3FFF},
    {"CAM_EST_SetMemoryDataEx", 1, 0, 0xFFFFF},
    {"CAM_EST_GetMemoryDataEx", 1, 0, 0xFFFFF},
    {"CAM_EST_SetCameraDebugRegEx", 1, 0, 5},
    {"CAM_EST_GetCameraDebugRegEx", 1, 0, 5},
};

// Real (double) arguments, with limits as doubles.
struct RealArgumentRange {
  std::string_view exportName;
  size_t argument;
  double low;   // inclusive
  double high;  // inclusive
};

inline constexpr RealArgumentRange kRealArgumentRanges[] = {
    // White-balance gains 0.1 to 5.0 each.
    {"CAM_WB_SetRGBGainEx", 1, 0.1, 5.0},
    {"CAM_WB_SetRGBGainEx", 2, 0.1, 5.0},
    {"CAM_WB_SetRGBGainEx", 3, 0.1, 5.0},
    // Live-view zoom rates: exactly 1, 2, 4 or 8.
    {"CAM_LV_SetZoomEx", 3, 1.0, 1.0},
    {"CAM_LV_SetZoomEx", 3, 2.0, 2.0},
    {"CAM_LV_SetZoomEx", 3, 4.0, 4.0},
    {"CAM_LV_SetZoomEx", 3, 8.0, 8.0},
};

}  // namespace zq::driver::sweep
