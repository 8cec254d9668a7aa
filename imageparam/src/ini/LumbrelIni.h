#pragma once
// Where "Lumbrel.ini" is and the direct ways of reading its section [Simulator]: the file beside
// the library (found from an address inside it, no length limit), unless the environment variable
// ZQ_LUMBREL_INI names another file (testers with several configurations; tests, which must never
// write beside the library). The variable is read at every call and the file is checked for a
// change at every call, so a change of either is seen at once.
//
// Threads: any; the platform serialises the file reads.
#include <cstdint>
#include <optional>
#include <string>

namespace lumbrel {

inline constexpr const char* kLumbrelIniVariable = "ZQ_LUMBREL_INI";
inline constexpr const char* kLumbrelIniName = "Lumbrel.ini";
inline constexpr const char* kSimulatorSection = "Simulator";
inline constexpr const char* kSimulatorSwitchKey = "Simulator";
inline constexpr const char* kCameraTypeKey = "CameraTypeID";
inline constexpr const char* kColorAdjustEnableKey = "ColorAdjustEnable";

// The full path of Lumbrel.ini, or nullopt when the library's own path cannot be found.
std::optional<std::string> LumbrelIniPath();

// The platform's integer reader on [Simulator] key of Lumbrel.ini; the default when the path
// cannot be found, the file, section or key is missing.
int32_t ReadSimulatorInt(const char* key, int32_t defaultValue);

// The key's text as a signed 64-bit number, an absent key giving 0; fallback when the path
// cannot be found.
int64_t ReadSimulatorInt64(const char* key, int64_t fallback);

// The module's mode switch, read at every call (one stat while the file is unchanged): true for
// the simulator objects.
bool SimulatorModeOn();

}  // namespace lumbrel
