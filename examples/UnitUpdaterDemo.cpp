// Part of the example: the camera-unit updater's core (the one behind Haddrin64) on the board
// simulator with its CIF3 extension, through the driver's CAM_ exports, with a console in place of
// its window. The "unitupdate" command works in "UnitUpdate/", a folder that holds one update file,
// the EEPROM data "PNEEP_0102.TXT" (a TG program there would start an 894-packet update, or close
// the dialog when it is not newer), and the driver configuration "Veltrane-unit.ini" (a ZQ13 head
// on a CIF3 board). It picks the camera as "Haddrin.ini" says ("ZQ13"), shows the versions, writes
// every EEPROM word with its read-back check, prints the log, and reads the words back once more.
// Threads: the main thread; the driver's reports (none for the EEPROM) would reach it through the
// core's queue.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoCommands.h"
#include "SimulatorIniScope.h"
#include "driver/CamApi.h"
#include "updaters/FileIo.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/HaddrinDlg.h"
#include "updaters/HeadData.h"
#include "updaters/VeltraneCamDriver.h"

namespace fs = std::filesystem;
using namespace zq::updaters;

namespace {

constexpr const char* kFolder = "UnitUpdate";
constexpr const char* kEepromFile = "PNEEP_0102.TXT";
constexpr const char* kIniFile = "Veltrane-unit.ini";
// The head's EEPROM version 7, older than the file's 0102.
constexpr const char* kVeltraneIni =
    "[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ13\n[Simulator]\nCIF3Extension=1\n"
    "Version0=7\nVersion15=100\n";

class FolderScope {
 public:
  FolderScope() : previous_(fs::current_path()) {
    fs::create_directories(kFolder);
    fs::current_path(kFolder);
  }
  ~FolderScope() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  FolderScope(const FolderScope&) = delete;
  FolderScope& operator=(const FolderScope&) = delete;

 private:
  fs::path previous_;
};

bool WriteText(const char* path, const std::string& text) {
  return ReplaceFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The folder's only update file: the header (family, ZQ13, version 0102) and 29 data words.
std::vector<EepromPair> EepromData() {
  std::vector<EepromPair> pairs = {
      {0x0000, CCamaraHeadData::kFamilyWord}, {0x0001, CCamaraHeadData::kModelWordZQ13}, {0x0002, 0x0102}};
  for (uint16_t i = 0; i < 29; ++i)
    pairs.push_back({static_cast<uint16_t>(0x0040 + i), static_cast<uint16_t>(0x1000 + i * 0x0101)});
  return pairs;
}

// The updater's window as console lines: each log text, messages with their kind; the first
// camera, Yes, and no file chosen.
class ConsoleUi : public haddrin::HaddrinUi {
 public:
  void ShowLog(const std::string& text) override {
    std::string shown = text;
    for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n")) shown.replace(at, 2, " | ");
    std::printf("unit update: log> %s\n", shown.c_str());
  }
  void SetStatus(const std::string&) override {}
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override {
    static const char* const kKinds[] = {"message", "error", "question", "information"};
    std::string shown = text;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    std::printf("unit update: [%s] %s%s\n", kKinds[static_cast<int>(icon)], shown.c_str(),
                buttons == MessageButtons::YesNo ? " -> Yes" : "");
    return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  }
  int Choose(const std::vector<std::string>& names) override { return names.empty() ? -1 : 0; }
  void SetButtons(bool, bool) override {}
  void Pump() override {}
  void CloseOk() override { std::printf("unit update: the window closes\n"); }
  std::string ChooseSaveFile(const std::string&) override { return ""; }
};

int RunUnitUpdate(const DemoArguments&) {
  FolderScope folder;
  // Just the EEPROM file: no program file of an earlier run.
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("TGM", 0) == 0 || name.rfind("MC_", 0) == 0) fs::remove(entry.path());
  }
  const std::vector<EepromPair> pairs = EepromData();
  if (!WriteText(kEepromFile, WithCrLf(MakeEepromDataText(pairs))) ||
      !WriteText("Haddrin.ini", "[Enum]\r\nMode=1\r\nCameraName=ZQ13\r\n")) {
    std::printf("unit update: the folder cannot be written\n");
    return 1;
  }
  SimulatorIniScope ini((fs::current_path() / kIniFile).c_str(), kVeltraneIni);
  VeltraneCamDriver driver;
  ConsoleUi ui;
  const haddrin::StartupResult chosen = haddrin::ChooseCamera(driver, ui);
  if (chosen.outcome != haddrin::StartupOutcome::Chosen) return 1;
  std::printf("unit update: camera %s, update file %s (%zu words)\n", chosen.cameraName.c_str(), kEepromFile,
              pairs.size());
  haddrin::CHaddrinDlg dialog(driver, ui, chosen.cameraName);
  dialog.Initialize();
  if (dialog.State() != haddrin::HaddrinState::Ready) return 1;
  dialog.Update();
  // Once more, outside the updater: every word as the file has it.
  int same = 0;
  driver.SetPowerStateEx(dialog.Camera(), 1, kCAM_POWER_ON);
  for (const EepromPair& pair : pairs) {
    uint16_t word = 0;
    if (driver.GetEepromDataEx(dialog.Camera(), 1, pair.address, 1, &word) == 1 && word == pair.value) ++same;
  }
  driver.SetPowerStateEx(dialog.Camera(), 1, kCAM_POWER_OFF);
  std::printf("unit update: read back %d of %zu EEPROM words: %s\n", same, pairs.size(),
              same == static_cast<int>(pairs.size()) ? "the same" : "DIFFERENT");
  dialog.Close();
  return same == static_cast<int>(pairs.size()) ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("unitupdate", "",
                "the camera-unit updater's core on a simulated ZQ13 head: the camera chosen by Haddrin.ini, the "
                "versions, every EEPROM word of the data file written and checked, the log",
                77, 0, 0, &RunUnitUpdate);
