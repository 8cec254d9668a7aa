// The exposure-mode table and the function-enable table of the exposure controllers.
#include <iterator>

#include "parts/ExposureController.h"

namespace zq::parts {
namespace {

// By mode value 0 to 12: family, one-time, auto pause, state after SetMode, adjustment mode.
constexpr ExpModeInfo kModes[kExpModeCount] = {
    {ExpFamily::kManual, false, false, kExpStateFixed, 0},
    {ExpFamily::kNormal, false, false, kExpStateContinuous, 1},
    {ExpFamily::kSfl, false, false, kExpStateContinuous, 2},
    {ExpFamily::kCustom, false, false, kExpStateContinuous, 1},
    {ExpFamily::kNormal, false, true, kExpStateContinuous, 1},
    {ExpFamily::kSfl, false, true, kExpStateContinuous, 2},
    {ExpFamily::kSfl, false, true, kExpStateContinuous, 2},
    {ExpFamily::kNormal, true, false, kExpStateOneTime, 1},
    {ExpFamily::kSfl, true, false, kExpStateOneTime, 2},
    {ExpFamily::kSfl2, false, false, kExpStateContinuous, 1},
    {ExpFamily::kSfl2, true, false, kExpStateOneTime, 1},
    {ExpFamily::kSfl2, false, true, kExpStateContinuous, 1},
    {ExpFamily::kSfl2, false, true, kExpStateContinuous, 1},
};
constexpr ExpModeInfo kUnknownMode = {ExpFamily::kNone, false, false, kExpStateFixed, 0};

// Function id x exposure state (fixed, one-time, continuous, locked). Ids: 1 SetAdjustment,
// 2 GetAdjustment, 3 RegisterEvaluateFunction, 4 SetRegion(2), 5 GetRegion(2), 6 SetMode,
// 7 GetMode, 8 SetLock, 9 GetLock, 10 SetTargetValue, 11 GetTargetValue, 12 GetExposedStatus,
// 13 SetAeShutterSpeed, 14 GetAeShutterSpeed, 15 SetManualShutterSpeed(2), 16
// GetManualShutterSpeed(2), 17 SetOneTimeAEConditions, 18 GetOneTimeAEConditions, 19 StopOneTime,
// 26 / 27 gained exposure, 28 / 29 CCD sensitivity, 30 / 31 real exposure limit, 32 / 33 rotation
// count, 34 SetSFL2Param, 35 SetHistRegion, 36 GetHistRegion and GetHistCoef, 37 SetHistCoef.
constexpr int kFuncEnable[39][4] = {
    {0, 0, 0, 0},  // 0
    {1, 1, 1, 1},  // 1
    {1, 1, 1, 1},  // 2
    {1, 1, 1, 1},  // 3
    {1, 1, 1, 1},  // 4
    {1, 1, 1, 1},  // 5
    {1, 1, 1, 0},  // 6 SetMode: not while locked
    {1, 1, 1, 1},  // 7
    {0, 0, 1, 1},  // 8 SetLock: continuous AE only
    {0, 1, 1, 1},  // 9
    {1, 1, 1, 1},  // 10
    {1, 1, 1, 1},  // 11
    {0, 1, 1, 1},  // 12
    {0, 1, 1, 1},  // 13
    {0, 1, 1, 1},  // 14
    {1, 1, 0, 0},  // 15 manual shutter: fixed or one-time
    {1, 1, 0, 0},  // 16
    {1, 0, 1, 1},  // 17 not while a one-time AE runs
    {1, 1, 1, 1},  // 18
    {0, 1, 0, 0},  // 19 StopOneTime: only while a one-time AE runs
    {1, 1, 1, 1},  // 20
    {1, 1, 1, 1},  // 21
    {1, 1, 1, 1},  // 22
    {1, 1, 1, 1},  // 23
    {1, 1, 1, 1},  // 24
    {1, 1, 1, 1},  // 25
    {1, 1, 1, 1},  // 26
    {1, 1, 1, 1},  // 27
    {1, 1, 1, 1},  // 28
    {1, 1, 1, 1},  // 29
    {1, 1, 1, 1},  // 30
    {1, 1, 1, 1},  // 31
    {1, 1, 1, 1},  // 32
    {1, 1, 1, 1},  // 33
    {1, 1, 1, 1},  // 34
    {1, 1, 1, 1},  // 35
    {1, 1, 1, 1},  // 36
    {1, 1, 1, 1},  // 37
    {1, 1, 1, 1},  // 38
};

}  // namespace

const ExpModeInfo& ExpModeOf(int32_t mode) { return mode >= 0 && mode < kExpModeCount ? kModes[mode] : kUnknownMode; }

int ExposureFuncEnable(int32_t functionId, int32_t state) {
  if (functionId < 0 || functionId >= static_cast<int32_t>(std::size(kFuncEnable))) return 0;
  if (state < 0 || state > kExpStateLocked) return 0;
  return kFuncEnable[functionId][state];
}

}  // namespace zq::parts
