#pragma once
// The camera-unit updater without its windows: the start-up (CHaddrinApp's enumeration and choice
// of the camera) and the update dialog CHaddrinDlg, which opens the camera, finds the update files
// in the current folder, compares their versions with the head's and updates the timing-generator
// program (TG), the microcontroller program (MC) and the EEPROM data. The window (Qt, a console, a
// test) is the HaddrinUi it is given; the driver is the CamDriver seam.
//
// Threads: one dialog thread calls every member; Callback runs on the driver's delivery thread
// and only queues the report.
#include <cstdint>
#include <map>
#include <string>

#include "updaters/CamDriver.h"
#include "updaters/ReportQueue.h"
#include "updaters/UpdaterUi.h"

class CCamaraHeadData;

namespace zq::updaters::haddrin {

// What the camera-unit updater asks of its window beyond the shared UpdaterUi: the save-file
// chooser of the EEPROM backup and compare.
class HaddrinUi : public UpdaterUi {
 public:
  // The path the user chose for a new text file (default extension "txt"), proposedName offered;
  // "" when the chooser was cancelled.
  virtual std::string ChooseSaveFile(const std::string& proposedName) = 0;
};

// --- Start-up ---

// True when the first argument begins with "/C" or "/c".
bool CommandLineSwitch(int argc, const char* const* argv);

enum class StartupOutcome {
  Chosen,       // the update dialog runs with the chosen camera
  NoHead,       // message 113 was shown
  NoZQ13,       // message 112 was shown
  Mismatch,     // CameraName named no listed camera (the Japanese literal was shown)
  NotSelected,  // the chosen name holds no "ZQ13" ("ZQ13 Camera is not selected." was shown)
  Silent,       // the chooser was cancelled or Enum/Mode is neither 0 nor 1
};

struct StartupResult {
  StartupOutcome outcome = StartupOutcome::Silent;
  std::string cameraName;
};

// The enumeration and the choice of the camera (after the notice dialog), with ".\Haddrin.ini"
// at iniPath.
StartupResult ChooseCamera(CamDriver& driver, UpdaterUi& ui, const std::string& iniPath = "./Haddrin.ini");

// --- The update dialog ---

enum class ModelKind { ZQ13 = 0, ZQ20 = 1, Other = 2 };

// Where the dialog stands.
enum class HaddrinState {
  Initialising,
  NoCamera,      // opening the camera failed: the dialog stays open without a summary
  Ready,         // the summary is shown; Update and Exit work
  ExitOnly,      // a model other than ZQ13 and ZQ20: only Exit works
  NotNecessary,  // the installed TG is not older than the file's: message 102, closed
  NoFiles,       // no update file: message 103, closed
  Updating,
  Finished,  // Update ran its parts; closed
};

// What an update part came to. Declined counts as nonzero for the original's message 104; only
// Done shows it here.
enum class PartResult { Failed, Declined, Done };

// The version cells, by the ids of the hidden table's controls.
enum : int32_t {
  kCellTg3Kind1Installed = 1006,
  kCellTg3Kind1File = 1007,
  kCellTg4Kind1Installed = 1008,
  kCellTg4Kind1File = 1009,
  kCellTg3Kind2Installed = 1015,
  kCellTg3Kind2File = 1016,
  kCellTg4Kind2Installed = 1017,
  kCellTg4Kind2File = 1018,
  kCellEepromInstalled = 1020,
  kCellEepromFile = 1021,
  kCellMcInstalled = 1028,
  kCellMcFile = 1029,
};

struct HaddrinOptions {
  // The command-line switch "/C": the backup's proposed name then names the head.
  bool commandLineSwitch = false;
  // A wait longer than this without any report fails the part (the driver has no time-out
  // between a head's packets).
  uint64_t reportTimeoutMs = 300000;
};

class CHaddrinDlg {
 public:
  static constexpr uint32_t kTgLength = 236016;
  static constexpr uint32_t kTgKind2Offset = 0x8400;
  static constexpr uint32_t kMcLength = 129024;
  static constexpr uint32_t kImageBufferBytes = 0x400000;
  static constexpr uint32_t kLastEepromAddress = 0x3FFF;

  CHaddrinDlg(CamDriver& driver, HaddrinUi& ui, std::string cameraName, HaddrinOptions options = {});
  // Deletes the camera when Close has not (without the error box: the window is gone).
  ~CHaddrinDlg();
  CHaddrinDlg(const CHaddrinDlg&) = delete;
  CHaddrinDlg& operator=(const CHaddrinDlg&) = delete;

  // The dialog's initialisation: the camera, the files, the versions and the summary.
  void Initialize();
  // Button 3: every present part in order (TG, MC, EEPROM), then message 104 and the close.
  void Update();
  // The hidden buttons 5 and 4.
  void Backup();
  void Compare();
  // The version report that nothing calls: the texts of the head, board and driver versions.
  std::string VersionReport();
  // Closing the window: deletes the camera (a failure gets the error box); once.
  void Close();

  HaddrinState State() const { return state_; }
  ModelKind Kind() const { return kind_; }
  const std::string& LogText() const { return log_; }
  // The text of a version cell ("" when it was never written).
  std::string Cell(int32_t id) const;
  void* Camera() const { return camera_; }
  const std::string& TgFile() const { return tgFile_; }
  bool TgKind1() const { return tgKind1_; }
  const std::string& McFile() const { return mcFile_; }
  int EepromPairs() const { return eepromPairs_; }
  ReportQueue& Reports() { return reports_; }

  // The application callback (user data: the CHaddrinDlg).
  static void Callback(void* camera, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error,
                       void* userData);
  static ModelKind KindOf(const std::string& modelPrefix);

  PartResult TgPart();
  PartResult McPart();
  PartResult EepromPart();

 private:
  bool OpenCamera();
  void FindFiles();
  void ReadVersions();
  std::string Summary() const;
  // Shows the error box for a failed driver call.
  void ErrorBox(const char* function);
  // A version query into text; the error box on failure (text left as it was).
  bool QueryVersion(tagCAM_DEVICE_ID device, std::string& text);
  void Power(bool on);
  void SetLog(const std::string& text);
  void SetCell(int32_t id, const std::string& text) { cells_[id] = text; }
  std::string EepromPattern() const;
  // The data version of the EEPROM file for this model, or -1 when the header does not hold one.
  int32_t EepromDataVersion(const CCamaraHeadData& data) const;
  // Follows the reports of one started update; false on a failure.
  bool FollowReports(const char* progressFormat);
  bool ExpectReport(int32_t id, Report& report);
  // The TG cells of the model kind and TG kind (installed, file).
  std::pair<int32_t, int32_t> TgCells() const;
  bool AskOlder(int32_t installedCell, int32_t fileCell);
  void DumpEeprom(bool backup);

  CamDriver& driver_;
  HaddrinUi& ui_;
  std::string cameraName_;
  HaddrinOptions options_;
  HaddrinState state_ = HaddrinState::Initialising;
  void* camera_ = nullptr;
  std::string modelPrefix_;
  ModelKind kind_ = ModelKind::Other;
  std::string tgFile_;
  uint64_t tgSize_ = 0;
  std::string tgPrefix_;
  std::string tgKind_;
  bool tgKind1_ = false;
  std::string mcFile_;
  uint64_t mcSize_ = 0;
  std::string eepromFile_;
  int eepromPairs_ = 0;
  std::map<int32_t, std::string> cells_;
  std::string log_;
  ReportQueue reports_;
};

}  // namespace zq::updaters::haddrin
