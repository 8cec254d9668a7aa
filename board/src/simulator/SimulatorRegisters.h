#pragma once
// The head parameters that the simulator's frame flow and update handshake read and write, by
// parameter id. Their register-map keys are the ids' read codes in the head protocol table, so
// the codes have one source.
//
// Thread-safe: constants and a table lookup.
#include <cstdint>

#include "board/HeadProtocol.h"

namespace zq::board::simulator {

enum RegisterId : int32_t {
  kIdCameraError = 1,
  kIdGainStep = 19,
  kIdAeRegion = 21,
  kIdAeAmplitude = 23,
  kIdAeValue = 24,
  kIdExposure = 27,  // two u16: denominator, numerator (one such entry per cycle frame)
  kIdLiveExposureOn = 28,
  kIdLiveExposure = 29,
  kIdCycleLength = 30,
  kIdWbRegion = 34,
  kIdWbValue = 36,
  kIdWhiteGains = 37,
  kIdBbRegion = 41,
  kIdBbValue = 43,
  kIdBlackLevels = 44,
  kIdFocusRegion = 48,
  kIdFocusValue = 49,
  kIdSharpness = 54,
  kIdSensitivity = 60,
  kIdNoiseReduction = 61,
  kIdObLevel = 63,
  kIdLiveReadout = 71,
  kIdLiveBinning = 72,
  kIdLiveFormat = 73,
  kIdLiveDepth = 74,
  kIdLiveDirection = 75,
  kIdZoomOrigin = 76,
  kIdZoom = 77,
  kIdLiveWindow = 79,    // u16 first row, u16 height
  kIdStillMode = 81,     // F
  kIdStillBinning = 82,  // B
  kIdStillFormat = 83,   // D
  kIdStillDepth = 84,    // E
  kIdStillDirection = 85,
  kIdPreCapture = 86,
  kIdTriggerSize = 93,
  kIdCcdTemperature = 97,
  kIdRawCapture = 106,  // T
  kIdDefect = 107,
  kIdFrameMarker = 113,
  kIdMonoCoefficients = 117,
  kIdOpenDelay = 118,  // two u16: denominator, numerator
  kIdUpdateArea = 119,
  kIdUpdatePacketSize = 120,
  kIdUpdateState = 121,
  kIdUpdateChecksum = 122,
  kIdUpdateAddress = 124,
  kIdShutterControl = 130,
  kIdBoostedGreen = 134,
};

// The register-map key of a parameter id (its read code).
inline uint16_t Reg(int32_t id) { return ParameterCodes(id)->readCode; }

}  // namespace zq::board::simulator
