#pragma once
// A driver configuration for one demonstration: writes the given "Veltrane.ini" text into a file,
// points ZQ_VELTRANE_INI at it and gives back the previous setting when it goes.
// Threads: the example's main thread, before and after the driver runs.
#include <cstdio>
#include <cstdlib>
#include <string>

class SimulatorIniScope {
 public:
  SimulatorIniScope(const char* path, const char* text) {
    if (const char* previous = std::getenv("ZQ_VELTRANE_INI")) previous_ = previous;
    if (FILE* file = std::fopen(path, "w")) {
      std::fputs(text, file);
      std::fclose(file);
    }
    setenv("ZQ_VELTRANE_INI", path, 1);
  }
  ~SimulatorIniScope() {
    if (previous_.empty()) {
      unsetenv("ZQ_VELTRANE_INI");
    } else {
      setenv("ZQ_VELTRANE_INI", previous_.c_str(), 1);
    }
  }
  SimulatorIniScope(const SimulatorIniScope&) = delete;
  SimulatorIniScope& operator=(const SimulatorIniScope&) = delete;

 private:
  std::string previous_;
};

// Board 0 a simulated ZQ13 head on a CIF3 board, with the simulator's CIF3 extension.
inline constexpr const char* kCif3SimulatorIni =
    "[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ13\n[Simulator]\nCIF3Extension=1\n";
