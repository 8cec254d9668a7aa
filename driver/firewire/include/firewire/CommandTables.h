#pragma once
// The fixed tables of the FireWire camera objects: command ids, the command-permission table
// (84 commands by 5 camera states, with the recording exceptions), the exposure-command table
// (16 commands by 3 exposure states) and the 53 shutter times with the nearest-entry lookup.
//
// Threads: constant data and pure functions.
#include <array>
#include <cstdint>

#include "platform/Export.h"
#include "platform/Types.h"

// Camera states of a FireWire camera object.
enum FwCameraState : int32_t {
  kFwStateUninitialised = 0,
  kFwStateInitialising = 1,
  kFwStateIdle = 2,
  kFwStateMovie = 3,
  kFwStateStill = 4,
};
constexpr int32_t kFwCameraStates = 5;

// Exposure states.
enum FwExposureState : int32_t { kFwExposureManual = 0, kFwExposureAeLocked = 1, kFwExposureAeRunning = 2 };

// Command ids, one a row of the permission table.
// clang-format off
enum FwCommand : int32_t {
  DELETE_CAMERA, INIT_CAMERA, SET_LASTERROR, GET_LASTERROR, ON_REGISTEREDCALLBACK, REGISTER_CALLBACK,
  GET_REGISTEREDCALLBACK, SET_TIMEOUT, GET_TIMEOUT, SET_EXP_AESHUTTERSPEED, GET_EXP_AESHUTTERSPEED, SET_EXP_ISO,
  GET_EXP_ISO, SET_EXP_MANUALSHUTTERSPEED, GET_EXP_MANUALSHUTTERSPEED, SET_EXP_MODE, GET_EXP_MODE,
  SET_AE_ADJUSTMENT, GET_AE_ADJUSTMENT, SET_AE_LOCK, GET_AE_LOCK, SET_AE_MODE, GET_AE_MODE, GET_AE_REGION,
  GET_FCS_INDICATORVALUE, GET_FCS_REALINDICATORVALUE, GET_FCS_REGION, RESET_FCS, START_FCS, STOP_FCS, SET_WB_MODE,
  GET_WB_MODE, SET_WB_COLOR_TEMPERATURE, GET_WB_COLOR_TEMPERATURE, SET_WB_RGB_GAIN, GET_WB_RGB_GAIN,
  SET_WB_GAIN_OTWB, SET_IP_COLOR, GET_IP_COLOR, SET_IP_IMAGETRANSFER, GET_IP_IMAGETRANSFER, SET_IP_ORIENTATION,
  GET_IP_ORIENTATION, SET_IP_SHARPNESS, GET_IP_SHARPNESS, SET_LV_IMAGESIZE, GET_LV_IMAGESIZE, SET_LV_BINNINGMODE,
  GET_LV_BINNINGMODE, CONTINUE_LV, GET_LV_MOVIESTATE, START_LV, STOP_LV, SET_REC_IMAGESIZE, GET_REC_IMAGESIZE,
  SET_REC_BINNINGMODE, GET_REC_BINNINGMODE, CONTINUE_REC, START_REC, GET_REC_PROGRESS, STOP_REC, SET_SIA_IMAGESIZE,
  GET_SIA_IMAGESIZE, SET_SIA_BINNINGMODE, GET_SIA_BINNINGMODE, CAPTURE_SIA, GET_SERIALNUMBER, GET_VERSION,
  GET_IMAGE_PIXELSIZE, GET_SIAIMAGEINFO, SET_CAMERADEBUGREG, GET_CAMERADEBUGREG, SET_AE_REGION, SET_FCS_REGION,
  SET_WB_REGION, GET_WB_REGION, SET_LV_ROI, GET_LV_ROI, SET_REC_ROI, GET_REC_ROI, SET_SIA_ROI, GET_SIA_ROI,
  SET_WB_YUVGAIN, GET_WB_YUVGAIN,
  kFwCommandCount
};
// clang-format on
static_assert(kFwCommandCount == 84);

using FwPermissionTable = std::array<std::array<uint8_t, kFwCameraStates>, kFwCommandCount>;
using FwExposureTable = std::array<std::array<uint8_t, 3>, 16>;

// A shutter time as an unreduced fraction of seconds.
struct FwFraction {
  uint32_t numerator;
  uint32_t denominator;
  friend bool operator==(const FwFraction&, const FwFraction&) = default;
};
constexpr int kFwShutterEntries = 53;

ZQ_EXPORT const FwPermissionTable& FwCommandPermissions();
ZQ_EXPORT const FwExposureTable& FwExposurePermissions();
// The exposure-table rows: commands 9 to 23, then 72.
ZQ_EXPORT const std::array<int32_t, 16>& FwExposureCommands();
ZQ_EXPORT const std::array<FwFraction, kFwShutterEntries>& FwShutterTable();

// The permission of a command in a camera state, with the recording exceptions.
ZQ_EXPORT BOOL FwCommandAllowed(int32_t command, int32_t cameraState, bool recording);
ZQ_EXPORT BOOL FwExposureCommandAllowed(int32_t command, int32_t exposureState);
// The nearest table entry to a shutter time in seconds (a boundary goes to the larger entry).
ZQ_EXPORT void LookupShutterSpeed(double seconds, FwFraction* out);
