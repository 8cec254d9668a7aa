#pragma once
// Helpers shared by the platform sources (not exported).
#include <string>

namespace zq::platform {

// Absolute path of the running program (from /proc/self/exe); "" if unknown.
std::string RunningProgramPath();

}  // namespace zq::platform
