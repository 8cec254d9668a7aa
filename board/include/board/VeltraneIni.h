#pragma once
// Where the configuration file "Veltrane.ini" is: beside the library that reads it (the board
// library for the simulator; the camera driver asks with an address inside its own library).
//
// Every reader finds the file through here, so that one redirection reaches all of them: a
// process-wide override (tests) or, without one, the environment variable ZQ_VELTRANE_INI
// (tools and testers who keep several configurations). Tests that run side by side point it at a
// file in their own temporary folder and never meet in the shared one beside the libraries.
//
// Thread-safe.
#include <string>

#include "platform/Export.h"

namespace zq::board {

// Name of the environment variable that redirects the file.
inline constexpr const char* kVeltraneIniVariable = "ZQ_VELTRANE_INI";

// The path of "Veltrane.ini": the override, else ZQ_VELTRANE_INI when set and not empty, else the
// file beside the library that holds address (the board library for nullptr). "" when the
// library's folder cannot be found.
ZQ_EXPORT std::string VeltraneIniPath(const void* addressInLibrary = nullptr);

namespace testing {
// Redirects every VeltraneIniPath() to path, for the whole process; "" removes the override.
ZQ_EXPORT void SetVeltraneIniPath(const std::string& path);
}  // namespace testing

}  // namespace zq::board
