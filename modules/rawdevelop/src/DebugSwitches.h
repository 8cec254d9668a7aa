#pragma once
// The debug switches of the Bayer developers: "Keddrin.ini" beside the module, section Debug, one
// integer key per dump, read at each step of each run. A nonzero key makes its step write a text
// dump into the folder of that file: one line per sample, planes as tab-separated columns in
// lower-case hexadecimal, signed values in 32-bit two's complement. A dump that cannot be created
// is skipped.
//
// The file can be redirected, like the configuration file of the driver: a process-wide override
// (tests), else the environment variable ZQ_KEDDRIN_INI when set and not empty.
//
// Threads: the switches and dumps are read and written by the thread that calls Develop; the
// override is set by tests before a run.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace keddrin {

inline constexpr const char* kKeddrinIniVariable = "ZQ_KEDDRIN_INI";
inline constexpr const char* kKeddrinIniName = "Keddrin.ini";
inline constexpr const char* kDebugSection = "Debug";

// The switch file now: the override, else ZQ_KEDDRIN_INI, else "Keddrin.ini" in the module's
// folder; "" when the module's folder cannot be found (every switch then reads 0).
std::string KeddrinIniPath();

namespace testing {
// Redirects KeddrinIniPath() for the whole process; "" removes the override.
void SetKeddrinIniPath(const std::string& path);
}  // namespace testing

// A column of a dump: the value of sample i as the 32 bits it prints.
using DumpColumn = std::function<uint32_t(uint64_t)>;

class DebugSwitches {
 public:
  // Fixes the switch file and the dump folder for a run.
  DebugSwitches();
  // The key of section Debug, 0 without the file or the key.
  bool On(const char* key) const;
  // Writes count lines of the columns to the file name in the dump folder; skipped when it cannot
  // be created.
  void Dump(const char* fileName, uint64_t count, const std::vector<DumpColumn>& columns) const;
  const std::string& IniPath() const { return iniPath_; }

 private:
  std::string iniPath_;
  std::string folder_;
};

}  // namespace keddrin
