// Part of the example: the board updater's core (the one behind Moskel64) on the board simulator
// with its CIF3 extension, through the driver's CAM_ exports, with a console in place of its
// window. The "boardupdate" command works in "BoardUpdate/": it takes the sample package that
// the "updatefiles" step wrote ("UpdateFiles/ZQ13Update-1.zq", made afresh when missing), points
// the driver at "Veltrane-board.ini" (a simulated CIF3 board with its versions), opens the first
// board, answers Yes to every question, prints the log and the percentages, and then reads every
// written component back from the board. "_FWorFPGAMemory.mem" holds the last area written.
// Threads: the main thread; the driver's reports reach it through the core's queue.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoCommands.h"
#include "updaters/FileIo.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/NextDlg.h"
#include "updaters/UpdatePackage.h"
#include "updaters/VeltraneCamDriver.h"

namespace fs = std::filesystem;
using namespace zq::updaters;

namespace {

constexpr const char* kFolder = "BoardUpdate";
constexpr const char* kSamplePackage = "../UpdateFiles/ZQ13Update-1.zq";
constexpr const char* kPackage = "ZQ13Update-1.zq";
constexpr const char* kIniFile = "Veltrane-board.ini";

// The board's own versions: older than the package's components, so every one is taken.
constexpr const char* kVeltraneIni =
    "[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ13\n[Simulator]\nCIF3Extension=1\n"
    "Version0=100\nVersion3=101\nVersion5=104\nVersion9=1\nVersion12=6\nVersion15=1\nVersion17=1\n";

class Scope {
 public:
  Scope() : previous_(fs::current_path()) {
    fs::create_directories(kFolder);
    fs::current_path(kFolder);
    if (const char* ini = std::getenv("ZQ_VELTRANE_INI")) previousIni_ = ini;
    const std::string text = kVeltraneIni;
    ReplaceFile(kIniFile, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    setenv("ZQ_VELTRANE_INI", (fs::current_path() / kIniFile).c_str(), 1);
  }
  ~Scope() {
    if (previousIni_.empty()) {
      unsetenv("ZQ_VELTRANE_INI");
    } else {
      setenv("ZQ_VELTRANE_INI", previousIni_.c_str(), 1);
    }
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  fs::path previous_;
  std::string previousIni_;
};

// The sample package, or one like it: FPGA1 0102 and the CPU firmware 0105.
bool PreparePackage() {
  std::error_code error;
  if (fs::exists(kSamplePackage) &&
      fs::copy_file(kSamplePackage, kPackage, fs::copy_options::overwrite_existing, error)) {
    std::printf("board update: the sample package %s\n", kSamplePackage);
    return true;
  }
  std::vector<uint8_t> fpga(0x10000);
  std::vector<uint8_t> firmware(0xC000);
  for (size_t i = 0; i < fpga.size(); ++i) fpga[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<uint8_t>(i * 13 + 5);
  const std::string srec = WithCrLf(MakeSRecordText(firmware, 0x10000, "PCICPU-PN_0105", 32));
  if (!ReplaceFile("PDIP-PDIP3-1_0102.RBF", std::span<const uint8_t>(fpga)) ||
      !ReplaceFile("PCICPU-PN_0105.mot",
                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(srec.data()), srec.size()))) {
    return false;
  }
  CUpdatePackage writer;
  writer.SetBoardName("PCIF3");
  const bool written = writer.Write() == 1;
  fs::remove("PDIP-PDIP3-1_0102.RBF");
  fs::remove("PCICPU-PN_0105.mot");
  if (!written) return false;
  fs::rename("ZQ13Update.zq", kPackage, error);
  std::printf("board update: made %s\n", kPackage);
  return !error;
}

// The updater's window as console lines: the log as it grows, every tenth percentage, messages
// with their kind; the first board and Yes.
class ConsoleUi : public UpdaterUi {
 public:
  void ShowLog(const std::string& text) override {
    if (text.compare(0, printed_.size(), printed_) != 0) printed_.clear();
    std::string fresh = text.substr(printed_.size());
    const size_t percent = fresh.find("[%]");
    if (percent != std::string::npos) {  // the percentage shown after the log, not part of it
      const int value = std::atoi(fresh.c_str());
      if (value / 10 != lastTenth_) std::printf("board update:   %d%%\n", value);
      lastTenth_ = value / 10;
      return;
    }
    lastTenth_ = -1;
    printed_ = text;
    while (!fresh.empty() && (fresh.back() == '\n' || fresh.back() == '\r')) fresh.pop_back();
    for (char& c : fresh) c = c == '\r' || c == '\n' ? ' ' : c;
    std::printf("board update: log> %s\n", fresh.c_str());
  }
  void SetStatus(const std::string& text) override {
    if (!text.empty()) std::printf("board update: status: %s\n", text.c_str());
  }
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override {
    static const char* const kKinds[] = {"message", "error", "question", "information"};
    std::printf("board update: [%s] %s%s\n", kKinds[static_cast<int>(icon)], text.c_str(),
                buttons == MessageButtons::YesNo ? " -> Yes" : "");
    return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  }
  int Choose(const std::vector<std::string>& names) override {
    std::printf("board update: boards:");
    for (const std::string& name : names) std::printf(" %s", name.c_str());
    std::printf(" -> %s\n", names.empty() ? "none" : names.front().c_str());
    return names.empty() ? -1 : 0;
  }
  void SetButtons(bool, bool) override {}
  void Pump() override {}
  void CloseOk() override { std::printf("board update: the window closes\n"); }

 private:
  std::string printed_;
  int lastTenth_ = -1;
};

int RunBoardUpdate(const DemoArguments&) {
  Scope scope;
  if (!PreparePackage()) {
    std::printf("board update: no package\n");
    return 1;
  }
  ReplaceFile("Moskel.ini", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("[Enum]\nMode=0\n"), 14));
  VeltraneCamDriver driver;
  ConsoleUi ui;
  moskel::CNextDlg dialog(driver, ui);
  dialog.Initialize();
  if (dialog.State() != moskel::NextDlgState::Ready) return 1;
  dialog.Start();
  if (dialog.State() != moskel::NextDlgState::Finished) return 1;
  bool allRead = true;
  for (int entry = 0; entry < dialog.Package().ComponentCount(); ++entry) {
    const tagCAM_EST_UPDATE_DATA record = dialog.Package().GetComponentEntry(entry);
    if (record.length == 0) continue;
    const bool same = moskel::CheckReadBack(driver, dialog.Camera(), dialog.BoardName(), record) == 1;
    std::printf("board update: read back %s (target %d, %u bytes): %s\n", moskel::CNextDlg::RetryKey(entry),
                static_cast<int>(record.target), record.length, same ? "the same" : "DIFFERENT");
    allRead = allRead && same;
  }
  std::printf("board update: the last area written is in %s\n", (fs::current_path() / "_FWorFPGAMemory.mem").c_str());
  return allRead ? 0 : 1;
}

}  // namespace

ZQ_DEMO_COMMAND("boardupdate", "",
                "the board updater's core on a simulated CIF3 board: the sample package checked, every "
                "component written with its log and percentages, and read back",
                76, 0, 0, &RunBoardUpdate);
