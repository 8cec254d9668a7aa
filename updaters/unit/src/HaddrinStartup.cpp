// The camera-unit updater's start-up after the notice: the switch, the enumeration, the ini
// file's Enum section and the choice of the camera. Threads: the program's main thread.
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Ini.h"
#include "updaters/HaddrinDlg.h"
#include "updaters/HaddrinStrings.h"

namespace zq::updaters::haddrin {

namespace {

// Tells whether the program was started with the "/C" switch, and picks the camera to update.
// ChooseCamera asks the driver for up to ten names and stops with an error if there is no camera
// or no name starting with "ZQ13". It then reads Mode and CameraName from the ini file's Enum
// section. Mode 0 lets the user pick from the list, mode 1 takes the listed name that matches the
// ini name, and any other mode ends with no message. A choice without "ZQ13" in it is refused.
constexpr int kCallMode = 1;
constexpr int kNameCount = 10;
constexpr int kNameSize = 33;
constexpr size_t kComparedCharacters = 4;
constexpr const char* kModelZQ13 = "ZQ13";

}  // namespace

bool CommandLineSwitch(int argc, const char* const* argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return false;
  // Only the first argument counts: "/C" and "/c" both match, and characters after the second, as
  // in "/Cx", are ignored.
  return argv[1][0] == '/' && (argv[1][1] == 'C' || argv[1][1] == 'c');
}

StartupResult ChooseCamera(CamDriver& driver, UpdaterUi& ui, const std::string& iniPath) {
  // Ten zeroed 33-byte buffers, with names holding a pointer into each, in the pointer-array shape
  // the driver call takes.
  std::array<std::array<char, kNameSize>, kNameCount> buffers{};
  std::array<char*, kNameCount> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = buffers[i].data();
  const int listed = driver.EnumCameraEx(kCallMode, names.data(), kNameCount, kNameSize);
  // A name that filled its buffer is cut there.
  for (auto& buffer : buffers) buffer[kNameSize - 1] = '\0';
  // The list ends at the first empty name, so an empty first entry means no camera even when
  // listed is nonzero.
  if (listed == 0 || names[0][0] == '\0') {
    ui.ShowMessage(Strings().Text(kIdsNoHead), MessageIcon::Error, MessageButtons::Ok);
    return {StartupOutcome::NoHead, ""};
  }
  std::vector<std::string> shown;
  bool hasZQ13 = false;
  for (char* name : names) {
    if (name[0] == '\0') break;
    shown.emplace_back(name);
    // Comparing only strlen("ZQ13") characters makes this a prefix test: "ZQ13A" counts, "XZQ13"
    // does not.
    hasZQ13 = hasZQ13 || std::strncmp(name, kModelZQ13, std::strlen(kModelZQ13)) == 0;
  }
  if (!hasZQ13) {
    ui.ShowMessage(Strings().Text(kIdsNoZQ13), MessageIcon::Error, MessageButtons::Ok);
    return {StartupOutcome::NoZQ13, ""};
  }

  const int mode = static_cast<int>(zq::platform::GetPrivateProfileInt("Enum", "Mode", 0, iniPath.c_str()));
  char cameraName[kNameSize] = {};
  zq::platform::GetPrivateProfileString("Enum", "CameraName", "NG", cameraName, sizeof(cameraName), iniPath.c_str());
  std::string chosen;
  if (mode == 0) {
    const int index = ui.Choose(shown);
    // An index outside the list, such as a negative value, ends start-up with no message.
    if (index < 0 || index >= static_cast<int>(shown.size())) return {StartupOutcome::Silent, ""};
    chosen = shown[static_cast<size_t>(index)];
  } else if (mode == 1) {
    bool found = false;
    for (char* name : names) {
      // Only the first four characters are compared, so an ini name "ZQ13X" selects a listed
      // "ZQ13A".
      if (std::strncmp(name, cameraName, kComparedCharacters) == 0) {
        chosen = name;
        found = true;
        break;
      }
    }
    if (!found) {
      ui.ShowMessage(kCameraMismatchText, MessageIcon::Error, MessageButtons::Ok);
      return {StartupOutcome::Mismatch, ""};
    }
  } else {
    return {StartupOutcome::Silent, ""};
  }
  // Mode 1 can match a name that lacks "ZQ13", because the ini name decides the match; this
  // substring check rejects it.
  if (chosen.find(kModelZQ13) == std::string::npos) {
    ui.ShowMessage(kNotSelectedText, MessageIcon::None, MessageButtons::Ok);
    return {StartupOutcome::NotSelected, ""};
  }
  return {StartupOutcome::Chosen, chosen};
}

}  // namespace zq::updaters::haddrin
